// The file system on Linux, where the game runs under Wine: its names are
// found as Windows would find them, ignoring case.
#include "CaseFold.h"
#include "Directory_linux.h"
#include "FileSystem.h"
#include "File_linux.h"
#include "Sharing_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace harlequay {
namespace {

bool StatMode(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    mode = info.st_mode;
    return true;
}

// The folder with one "/" at its end: an empty folder is the root, and a
// folder that already ends in "/" (the root itself) gets no second one.
std::string WithSlash(const std::string& folder) {
    return (!folder.empty() && folder.back() == '/') ? folder : folder + "/";
}

class LinuxFileSystem : public FileSystem {
public:
    bool DirectoryExists(const std::string& path) override {
        mode_t mode = 0;
        return !path.empty() && StatMode(path, mode) && S_ISDIR(mode);
    }

    bool FileExists(const std::string& path) override {
        mode_t mode = 0;
        return !path.empty() && StatMode(path, mode) && !S_ISDIR(mode);
    }

    bool HasFolderPart(const std::string& path) override {
        return path.find('/') != std::string::npos;
    }

    std::string Join(const std::string& folder, const std::string& name) override {
        const std::string prefix = WithSlash(folder);
        const std::string exact = prefix + name;
        struct stat info {};
        if (::lstat(exact.c_str(), &info) == 0) {
            return exact;
        }
        const Directory dir(::opendir(prefix.c_str()));
        if (!dir) {
            return exact;
        }
        // Several entries may differ only in case; take the first in byte
        // order so that the choice does not depend on the directory's order.
        std::string best;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string candidate = entry->d_name;
            if (EqualsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
                best = candidate;
            }
        }
        return best.empty() ? exact : prefix + best;
    }

    std::unique_ptr<File> OpenRead(const std::string& path) override {
        Descriptor fd = OpenRegular(path, O_RDONLY);
        if (!fd) {
            return nullptr;
        }
        return MakePosixFile(std::move(fd));
    }

    std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) override {
        return OpenRead(path);
    }

    std::unique_ptr<File> OpenExclusive(const std::string& path) override {
        Descriptor fd = OpenRegular(path, O_RDWR);
        if (!fd) {
            return nullptr;
        }
        // Linux has no open that keeps others out, so what Windows' would
        // refuse is looked for: a lock of any kind that someone holds, and
        // another process that has the file open. Our own flock comes last,
        // so that whoever sees it held knows the rest was looked at.
        if (RecordLockedElsewhere(fd.Get()) || OpenInAnotherProcess(fd.Get()) ||
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return nullptr;
        }
        // Back to blocking transfers: O_NONBLOCK only guarded the open.
        const int flags = ::fcntl(fd.Get(), F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
        }
        return MakePosixFile(std::move(fd));
    }

    std::string CanonicalPath(const std::string& path) override {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            return path;
        }
        std::string canonical(resolved);
        std::free(resolved);
        return canonical;
    }

    std::vector<std::string> Subfolders(const std::string& path) override {
        return Entries(path, [](mode_t mode) { return S_ISDIR(mode); });
    }

    std::vector<std::string> Files(const std::string& path) override {
        return Entries(path, [](mode_t mode) { return S_ISREG(mode); });
    }

private:
    // The names inside `path` whose entries, links followed, are of a kind
    // that `wanted` takes.
    template <typename Wanted>
    static std::vector<std::string> Entries(const std::string& path, Wanted wanted) {
        std::vector<std::string> names;
        const Directory dir(path.empty() ? nullptr : ::opendir(path.c_str()));
        if (!dir) {
            return names;
        }
        const std::string prefix = WithSlash(path);
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            mode_t mode = 0;
            if (name != "." && name != ".." && StatMode(prefix + name, mode) && wanted(mode)) {
                names.push_back(name);
            }
        }
        return names;
    }
};

} // namespace

std::unique_ptr<FileSystem> CreateNativeFileSystem() {
    return std::make_unique<LinuxFileSystem>();
}

} // namespace harlequay
