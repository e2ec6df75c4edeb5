#include "TestSupport.h"
#include "install/GameRegistry.h"
#include "platform/Wide_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <stdexcept>

namespace harlequay::test {

FileHolder::FileHolder(const std::string& path) {
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FileHolder::~FileHolder() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

HistoryEditionInDocuments::HistoryEditionInDocuments() {
    namespace fs = std::filesystem;
    PWSTR known = nullptr;
    const HRESULT asked = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known);
    const std::string documents = SUCCEEDED(asked) ? Narrow(known) : std::string();
    CoTaskMemFree(known);
    if (documents.empty()) {
        throw std::runtime_error("the shell names no Documents folder");
    }
    const std::string folder = documents + "\\Anno 1602 History Edition";
    if (fs::exists(PathFromUtf8(folder))) {
        throw std::runtime_error("the prefix has a History Edition of its own: " + folder);
    }
    fs::create_directories(PathFromUtf8(folder + "\\Savegame"));
    folder_ = folder;
}

HistoryEditionInDocuments::~HistoryEditionInDocuments() {
    std::error_code ignored;
    std::filesystem::remove_all(PathFromUtf8(folder_), ignored);
}

std::string HistoryEditionInDocuments::Save(const std::string& name,
                                            const std::string& bytes) const {
    const std::string path = folder_ + "\\Savegame\\" + name;
    TempDir::Overwrite(path, bytes);
    return path;
}

namespace {

REGSAM Flag(MadeMachineKeys::View view) {
    return view == MadeMachineKeys::View::Bits32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

} // namespace

MadeMachineKeys::~MadeMachineKeys() {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, made->Path.c_str(), Flag(made->In), 0);
    }
}

void MadeMachineKeys::SetText(const std::string& path, const std::string& name,
                              const std::string& text, View view) {
    const std::wstring widePath = Wide(path);
    HKEY key = nullptr;
    for (std::size_t end = 0; end != std::wstring::npos;) {
        end = widePath.find(L'\\', end + 1);
        const std::wstring part = widePath.substr(0, end);
        if (key != nullptr) {
            RegCloseKey(key);
            key = nullptr;
        }
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, part.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | Flag(view), nullptr, &key, &disposition),
                  ERROR_SUCCESS)
            << Narrow(part);
        if (disposition == REG_CREATED_NEW_KEY) {
            made_.push_back({part, view});
        }
    }
    const std::wstring data = Wide(text);
    const LSTATUS set = RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);
}

FreshGameKey::FreshGameKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, GameKey);
}

FreshGameKey::~FreshGameKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, GameKey);
}

} // namespace harlequay::test
