// An open file on Windows, and the opening that accepts only a file on a
// disk.
#pragma once

#include "FileSystem.h"

#include <windows.h>

#include <memory>
#include <string>

namespace harlequay {

// Opens an existing file and accepts it only when it is a file on a disk:
// not a folder, a device or a pipe. Null when it cannot be opened or is not
// one.
std::unique_ptr<File> OpenDiskFile(const std::string& path, DWORD access, DWORD sharing);

} // namespace harlequay
