#include "TestSupport.h"
#include "install/GameRegistry.h"
#include "platform/Wide_windows.h"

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

FreshGameKey::FreshGameKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, GameKey);
}

FreshGameKey::~FreshGameKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, GameKey);
}

} // namespace harlequay::test
