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

#include <cerrno>
#include <cstdlib>
#include <map>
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

    bool EntryExists(const std::string& path) override {
        struct stat info {};
        return !path.empty() && ::lstat(path.c_str(), &info) == 0;
    }

    std::string Join(const std::string& folder, const std::string& name) override {
        return JoinEach(folder, {name}).front();
    }

    std::vector<std::string> JoinEach(const std::string& folder,
                                      const std::vector<std::string>& names) override {
        const std::string prefix = WithSlash(folder);
        std::vector<std::string> joined;
        std::vector<std::size_t> missing;
        for (const std::string& name : names) {
            if (!EntryExists(prefix + name)) {
                missing.push_back(joined.size());
            }
            joined.push_back(prefix + name);
        }
        const Directory dir(missing.empty() ? nullptr : ::opendir(prefix.c_str()));
        if (!dir) {
            return joined;
        }
        // Several entries may differ only in case; the first in byte order
        // is taken, so that the choice does not depend on the directory's.
        std::map<std::u32string, std::string> first;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            const auto [at, added] = first.emplace(FoldedKey(name), name);
            if (!added && name < at->second) {
                at->second = name;
            }
        }
        for (const std::size_t k : missing) {
            const auto found = first.find(FoldedKey(names[k]));
            if (found != first.end()) {
                joined[k] = prefix + found->second;
            }
        }
        return joined;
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

    // The exclusive open's looks, one by one, each telling its own reason.
    Refusal WhyNotExclusive(const std::string& path) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return errno == ENOENT || errno == ENOTDIR ? Refusal::Missing : Refusal::Unknown;
        }
        if (!S_ISREG(info.st_mode)) {
            return Refusal::NotAFile;
        }
        const int opened = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        const int error = errno;
        const Descriptor fd(opened);
        if (!fd) {
            if (error == EROFS) {
                return Refusal::ReadOnlyMedium;
            }
            return error == EACCES || error == EPERM ? Refusal::ReadOnly : Refusal::Unknown;
        }
        // Our flock goes when the descriptor closes.
        if (RecordLockedElsewhere(fd.Get()) || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            return Refusal::Locked;
        }
        return OpenInAnotherProcess(fd.Get()) ? Refusal::OpenElsewhere : Refusal::Unknown;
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

    std::optional<std::int64_t> LastWritten(const std::string& path) override {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
               status.st_mtim.tv_nsec;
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
