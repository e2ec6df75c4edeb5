// HKEY_CURRENT_USER on Windows, and the steps of a lookup that
// HKEY_LOCAL_MACHINE's form shares and tests reach on their own: opening a
// key and reading one value.
#pragma once

#include "Registry.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace harlequay {

// An open registry key, closed on every way out of its scope; null when the
// key could not be opened.
struct RegistryKeyCloser {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

// The rights asked for in turn when a key is opened for reading: a key whose
// security refuses the whole of KEY_READ may still grant less, and reading
// one value needs only KEY_QUERY_VALUE.
inline constexpr REGSAM ReadAccessCascade[] = {
    KEY_READ,
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
    KEY_QUERY_VALUE,
};

struct OpenedKey {
    RegistryKey Key;   // empty when every request was refused
    REGSAM Access = 0; // the request that succeeded
};

// Opens `path` (backslash separated, UTF-8) below `root` with the first
// request of ReadAccessCascade that succeeds, each with the registry view
// `view` (KEY_WOW64_32KEY, say; 0 for this program's own).
OpenedKey OpenKeyForReading(HKEY root, const std::string& path, REGSAM view = 0);

// Looks up `valueName` below `path` of `root` (UTF-8), the key opened as
// OpenKeyForReading opens it, the value read as ReadRegistryValue reads it.
RegistryLookup ReadValueBelow(HKEY root, const std::string& path, const std::string& valueName,
                              REGSAM view = 0);

// One call of RegQueryValueExW for the value being read: `data` null asks
// for the type and size alone.
using ValueQuery = std::function<LSTATUS(DWORD* type, BYTE* data, DWORD* size)>;

// Reads a value through `query`: its type and size first, then its data.
// Nothing when the value cannot be had at the first step (it is missing).
// Throws PlatformError("Failed to get data for '<valueName>'") when the data
// cannot be read after the size was taken, as when the value grew meanwhile.
std::optional<RegistryValue> ReadRegistryValue(const std::string& valueName,
                                               const ValueQuery& query);

} // namespace harlequay
