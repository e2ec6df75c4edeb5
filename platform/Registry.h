// Read-only access to the current user's registry, where the game names its
// installation folder. Windows has its own; on Linux it is a Wine prefix's.
#pragma once

#include "FileSystem.h"
#include "PlatformError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harlequay {

// Registry value types, numbered as Windows numbers them.
enum RegistryType : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
};

struct RegistryValue {
    std::uint32_t Type = RegNone;
    // The value's data as Windows stores it: text values are UTF-16LE and
    // include their closing NUL.
    std::string Data;
};

struct RegistryLookup {
    bool KeyOpened = false;
    std::optional<RegistryValue> Value; // empty when the key has no such value
};

// Read-only access to HKEY_CURRENT_USER.
class Registry {
public:
    virtual ~Registry() = default;
    // Looks up `valueName` below the key `keyPath` (backslash separated,
    // relative to HKEY_CURRENT_USER). Names compare case-insensitively.
    virtual RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) = 0;
    // Turns a folder as stored in the registry (a Windows path) into a folder
    // this process can open.
    virtual std::string NativePath(const std::string& registryPath) = 0;
};

// A value of the registry: its key's path below HKEY_CURRENT_USER and its
// name.
struct RegistryEntry {
    std::string Key;
    std::string Value;
};

// A registry value that names a folder, and what that folder must hold to be
// the one sought. The registry knows where a value leads; what must be there
// is for the caller to say.
struct FolderEntry {
    RegistryEntry Entry;
    // Given the value's folder as a native path, never empty.
    std::function<bool(FileSystem& files, const std::string& folder)> Holds;
};

// The registry the game reads, reached through `files`. On Linux it is the
// registry of a Wine prefix: WINEPREFIX when it is set, else the first prefix
// found whose registry holds the value `installDir`, naming a folder that
// `installDir.Holds`, else ~/.wine. The environment is read when this is
// called; the prefix is chosen once, when the registry is first asked for
// something, so a program that never needs it never searches. Windows has one
// registry and needs no `installDir`.
std::unique_ptr<Registry> CreateNativeRegistry(FileSystem& files, FolderEntry installDir);

} // namespace harlequay
