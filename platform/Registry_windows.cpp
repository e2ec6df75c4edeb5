#include "Registry_windows.h"
#include "MachineRegistry.h"

#include "Wide_windows.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace harlequay {
namespace {

RegistryLookup ReadValueBelow(HKEY root, REGSAM view, const std::string& keyPath,
                              const std::string& valueName) {
    RegistryLookup lookup;
    const OpenedKey opened = OpenKeyForReading(root, keyPath, view);
    if (!opened.Key) {
        return lookup;
    }
    lookup.KeyOpened = true;
    const std::wstring name = Wide(valueName);
    lookup.Value = ReadRegistryValue(valueName, [&](DWORD* type, BYTE* data, DWORD* size) {
        return RegQueryValueExW(opened.Key.get(), name.c_str(), nullptr, type, data, size);
    });
    return lookup;
}

class WindowsRegistry : public Registry {
public:
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        return ReadValueBelow(HKEY_CURRENT_USER, 0, keyPath, valueName);
    }

    // A Windows path is already one this process can open.
    std::string NativePath(const std::string& registryPath) override { return registryPath; }
};

// The 32-bit view whatever this program's own width, where the launchers of
// a 32-bit game write.
class WindowsMachineRegistry : public MachineRegistry {
public:
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        try {
            return ReadValueBelow(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, keyPath, valueName);
        } catch (const PlatformError&) {
            // Changed while it was read: another program's record, not ours
            // to report.
            return {true, std::nullopt};
        }
    }

    std::vector<std::string> Subkeys(const std::string& keyPath) override {
        std::vector<std::string> names;
        const OpenedKey opened = OpenKeyForReading(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
        if (!opened.Key || (opened.Access & KEY_ENUMERATE_SUB_KEYS) == 0) {
            return names;
        }
        // A key's name holds at most 255 characters.
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(std::size(name));
            const LSTATUS status = RegEnumKeyExW(opened.Key.get(), index, name, &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (status == ERROR_SUCCESS) {
                names.push_back(Narrow(std::wstring_view(name, length)));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

OpenedKey OpenKeyForReading(HKEY root, const std::string& path, REGSAM view) {
    const std::wstring widePath = Wide(path);
    for (const REGSAM access : ReadAccessCascade) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, widePath.c_str(), 0, access | view, &key) == ERROR_SUCCESS) {
            return {RegistryKey(key), access};
        }
    }
    return {};
}

std::optional<RegistryValue> ReadRegistryValue(const std::string& valueName,
                                               const ValueQuery& query) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (query(&type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegistryValue value;
    value.Type = type;
    if (size == 0) {
        return value;
    }
    value.Data.resize(size);
    if (query(&type, reinterpret_cast<BYTE*>(value.Data.data()), &size) != ERROR_SUCCESS) {
        throw PlatformError("Failed to get data for '" + valueName + "'");
    }
    // The value may have shrunk, or changed its type, in between.
    value.Type = type;
    value.Data.resize(std::min<std::size_t>(size, value.Data.size()));
    return value;
}

std::unique_ptr<Registry> CreateNativeRegistry(FileSystem&, FolderEntry) {
    return std::make_unique<WindowsRegistry>();
}

std::unique_ptr<MachineRegistry> CreateNativeMachineRegistry() {
    return std::make_unique<WindowsMachineRegistry>();
}

} // namespace harlequay
