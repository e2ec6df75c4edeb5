// The drives of a Wine prefix: its dosdevices folder links each drive letter
// to a folder of the host.
#pragma once

#include "FileSystem.h"

#include <string>

namespace harlequay {

class WineDrives {
public:
    WineDrives(std::string prefix, FileSystem& files);

    // "C:\Games\ANNO1602" -> the folder that dosdevices/c: leads to, plus
    // "Games/ANNO1602", each name resolved as Windows would: exact first,
    // else ignoring case; a name that is not on disk stays as written. A path
    // that starts with "\" is taken from "/"; any other path without a drive
    // letter stays relative, with "/" for "\". A trailing "\" stays as "/".
    std::string NativePath(const std::string& windowsPath);

private:
    std::string DriveRoot(char letter);

    std::string prefix_;
    FileSystem& files_;
};

} // namespace harlequay
