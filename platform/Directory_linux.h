// An open folder listing on Linux, closed on every way out.
#pragma once

#include <dirent.h>

#include <memory>

namespace harlequay {

struct DirectoryCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
// Null when the folder could not be opened.
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

} // namespace harlequay
