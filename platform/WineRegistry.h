// HKEY_CURRENT_USER as the Wine prefix that runs the game keeps it: the text
// file user.reg, and drive letters mapped through the prefix's dosdevices.
#pragma once

#include "FileSystem.h"
#include "Registry.h"
#include "WineDrives.h"

#include <string>

namespace harlequay {

class WineRegistry : public Registry {
public:
    // `prefix`: the Wine prefix folder. Its user.reg is read anew on every
    // lookup, so a change made by Wine meanwhile is seen.
    WineRegistry(std::string prefix, FileSystem& files);

    // The key does not open when user.reg is missing, unreadable, not a Wine
    // registry file, or holds neither the key nor anything below it.
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override;

    // The folder a Windows path names inside the prefix (see WineDrives).
    std::string NativePath(const std::string& registryPath) override;

private:
    std::string prefix_;
    FileSystem& files_;
    WineDrives drives_;
};

} // namespace harlequay
