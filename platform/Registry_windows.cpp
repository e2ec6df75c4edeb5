#include "Registry_windows.h"

#include "Wide_windows.h"

#include <algorithm>

namespace harlequay {
namespace {

class WindowsRegistry : public Registry {
public:
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        return ReadValueBelow(HKEY_CURRENT_USER, keyPath, valueName);
    }

    // A Windows path is already one this process can open.
    std::string NativePath(const std::string& registryPath) override { return registryPath; }
};

} // namespace

RegistryLookup ReadValueBelow(HKEY root, const std::string& keyPath, const std::string& valueName,
                              REGSAM view) {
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

} // namespace harlequay
