// HKEY_CURRENT_USER as the Wine prefix that runs the game keeps it: the text
// file user.reg, and drive letters mapped through the prefix's dosdevices.
#pragma once

#include "Platform.h"

#include <memory>
#include <string>
#include <string_view>

namespace harlequay {

class WineRegistry : public Registry {
public:
    // `prefix`: the Wine prefix folder. Its user.reg is read anew on every
    // lookup, so a change made by Wine meanwhile is seen.
    explicit WineRegistry(std::string prefix);

    // The key does not open when user.reg is missing, unreadable, not a Wine
    // registry file, or holds neither the key nor anything below it.
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override;

    // "C:\Games\ANNO1602" -> the folder that dosdevices/c: leads to, plus
    // "Games/ANNO1602", each name resolved as Windows would: exact first,
    // else ignoring case; a name that is not on disk stays as written. A path
    // that starts with "\" is taken from "/"; any other path without a drive
    // letter stays relative, with "/" for "\". A trailing "\" stays as "/".
    std::string NativePath(const std::string& registryPath) override;

    // Looks up one value in the text of a user.reg file. Never throws on any
    // input and never reads outside `fileText`.
    static RegistryLookup Lookup(std::string_view fileText, const std::string& keyPath,
                                 const std::string& valueName);

private:
    std::string DriveRoot(char letter);

    std::string prefix_;
    std::unique_ptr<FileSystem> files_;
};

} // namespace harlequay
