// Read-only access to the machine's registry, where launchers record the
// games they installed for every user.
#pragma once

#include "Registry.h"

#include <memory>
#include <string>
#include <vector>

namespace harlequay {

// HKEY_LOCAL_MACHINE as a 32-bit program sees it: on 64-bit Windows its
// 32-bit view (Software\Wow6432Node), where the game's launchers write.
// Paths are backslash separated, relative to the root, and compare
// case-insensitively. Nothing here throws for a value or key that cannot be
// read: another program's record that cannot be had is simply not there.
class MachineRegistry {
public:
    virtual ~MachineRegistry() = default;
    // Looks up `valueName` below the key `keyPath`.
    virtual RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) = 0;
    // The names of the keys directly below `keyPath`, in byte order; none
    // when the key cannot be opened.
    virtual std::vector<std::string> Subkeys(const std::string& keyPath) = 0;
};

// Windows' own. On Linux none is read: the machine's registry of a Wine
// prefix is not searched, so it holds nothing.
std::unique_ptr<MachineRegistry> CreateNativeMachineRegistry();

} // namespace harlequay
