#include "Sharing_linux.h"

#include "Directory_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace harlequay {
namespace {

// Whether a write lock on the whole file, from its start to beyond its end,
// would conflict with a lock that someone holds, asked with `command`.
bool WouldConflict(int fd, int command, bool& conflict) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, command, &probe) != 0) {
        return false;
    }
    conflict = probe.l_type != F_UNLCK;
    return true;
}

// True when the folder `fds` (a process's /proc/PID/fd) holds a descriptor
// of the file `file`.
bool HoldsFile(DIR* fds, const struct stat& file) {
    const int folder = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
        struct stat opened {};
        // Each entry leads to the open file itself, whatever its name now.
        if (entry->d_name[0] != '.' && ::fstatat(folder, entry->d_name, &opened, 0) == 0 &&
            opened.st_dev == file.st_dev && opened.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

} // namespace

bool RecordLockedElsewhere(int fd) {
    // An open file description lock probe sees both kinds, this process's
    // own POSIX locks included.
    bool conflict = false;
    if (WouldConflict(fd, F_OFD_GETLK, conflict)) {
        return conflict;
    }
    // Kernels before 3.15 know only POSIX locks, and do not report the ones
    // this process holds itself.
    if (errno == EINVAL && WouldConflict(fd, F_GETLK, conflict)) {
        return conflict;
    }
    return true;
}

bool OpenInAnotherProcess(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
        return true;
    }
    const Directory processes(::opendir("/proc"));
    if (!processes) {
        return false; // nothing can be seen without /proc
    }
    const std::string self = std::to_string(::getpid());
    while (const dirent* entry = ::readdir(processes.get())) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos || name == self) {
            continue;
        }
        // Another user's process, or one that has just ended, cannot be
        // looked into.
        const Directory fds(::opendir(("/proc/" + name + "/fd").c_str()));
        if (fds && HoldsFile(fds.get(), file)) {
            return true;
        }
    }
    return false;
}

} // namespace harlequay
