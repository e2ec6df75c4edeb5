// The file system, image memory and registry on Linux, where the game runs
// under Wine.
#include "CaseFold.h"
#include "CodePage.h"
#include "Cp1252.h"
#include "Dialogs.h"
#include "FileSystem.h"
#include "ImageMemory.h"
#include "Registry.h"
#include "Sharing_linux.h"
#include "WinePrefix.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace harlequay {
namespace {

class PosixFile : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    std::int64_t Length() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return -1;
        }
        return static_cast<std::int64_t>(info.st_size);
    }

    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) override {
        return Transfer(::pread, static_cast<char*>(buffer), count, offset, nullptr);
    }

    std::size_t ReadAtObserved(void* buffer, std::size_t count, std::int64_t offset,
                               ReadObserver& observer) override {
        return Transfer(::pread, static_cast<char*>(buffer), count, offset, &observer);
    }

    std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) override {
        return Transfer(::pwrite, static_cast<const char*>(buffer), count, offset, nullptr);
    }

    // The data alone: the file keeps its length, and its times need not
    // survive a power cut.
    bool Flush() override { return ::fdatasync(fd_) == 0; }

private:
    // Small enough to stay in the processor's second-level cache until the
    // observer has worked on it; large enough that the calls cost nothing.
    static constexpr std::size_t ObservedSlice = std::size_t{256} << 10;

    // The kernel moves at most about 2 GiB per call, so a whole-file transfer
    // is one request to us but may take several calls; an observed one is
    // made in slices.
    template <typename Call, typename Bytes>
    std::size_t Transfer(Call call, Bytes* bytes, std::size_t count, std::int64_t offset,
                         ReadObserver* observer) {
        std::size_t done = 0;
        while (done < count) {
            const std::size_t ask =
                observer != nullptr ? std::min(count - done, ObservedSlice) : count - done;
            const ssize_t moved =
                call(fd_, bytes + done, ask, static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            if (moved <= 0) {
                break;
            }
            done += static_cast<std::size_t>(moved);
            if (observer != nullptr) {
                observer->Landed(done);
            }
        }
        return done;
    }

    int fd_;
};

bool StatMode(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    mode = info.st_mode;
    return true;
}

// Opens `path` without blocking (a FIFO is not waited on) and accepts it only
// when it is a regular file.
int OpenRegular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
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
        DIR* dir = ::opendir(prefix.c_str());
        if (dir == nullptr) {
            return exact;
        }
        // Several entries may differ only in case; take the first in byte
        // order so that the choice does not depend on the directory's order.
        std::string best;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string candidate = entry->d_name;
            if (EqualsIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
                best = candidate;
            }
        }
        ::closedir(dir);
        return best.empty() ? exact : prefix + best;
    }

    std::unique_ptr<File> OpenRead(const std::string& path) override {
        const int fd = OpenRegular(path, O_RDONLY);
        if (fd < 0) {
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd);
    }

    std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) override {
        return OpenRead(path);
    }

    std::unique_ptr<File> OpenExclusive(const std::string& path) override {
        const int fd = OpenRegular(path, O_RDWR);
        if (fd < 0) {
            return nullptr;
        }
        // Linux has no open that keeps others out, so what Windows' would
        // refuse is looked for: a lock of any kind that someone holds, and
        // another process that has the file open. Our own flock comes last,
        // so that whoever sees it held knows the rest was looked at.
        if (RecordLockedElsewhere(fd) || OpenInAnotherProcess(fd) ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        // Back to blocking transfers: O_NONBLOCK only guarded the open.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        return std::make_unique<PosixFile>(fd);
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
        std::vector<std::string> names;
        DIR* dir = path.empty() ? nullptr : ::opendir(path.c_str());
        if (dir == nullptr) {
            return names;
        }
        const std::string prefix = WithSlash(path);
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && DirectoryExists(prefix + name)) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        return names;
    }
};

// The home folder from HOME, else from the account's entry in the password
// database.
std::string HomeFolder() {
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        return env;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// What WINEPREFIX and the home folder say, read anew on each call.
WineEnvironment Environment() {
    WineEnvironment environment;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr) {
        environment.WinePrefix = prefix;
    }
    environment.Home = HomeFolder();
    return environment;
}

constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

} // namespace

std::unique_ptr<FileSystem> CreateNativeFileSystem() {
    return std::make_unique<LinuxFileSystem>();
}

std::unique_ptr<Registry> CreateNativeRegistry(FileSystem& files, RegistryEntry installDir) {
    return std::make_unique<ChosenWineRegistry>(Environment(), std::move(installDir), files);
}

std::vector<std::string> FolderBrowserPlaces(FileSystem& files) {
    std::vector<std::string> places;
    for (const std::string& prefix : FindWinePrefixes(Environment(), files)) {
        places.push_back(files.Join(prefix, "drive_c"));
    }
    return places;
}

std::string AnsiToUtf8(std::string_view bytes) {
    return Cp1252ToUtf8(bytes);
}

// Images get whole 2 MiB-aligned pages advised for transparent huge pages:
// faulting in a large buffer page by page costs more than reading and
// scanning it.
ImageBuffer AllocateImage(std::size_t size) {
    if (size == 0) {
        return ImageBuffer(nullptr, ImageDeleter{0});
    }
    if (size < HugePage) {
        // Small images come from the heap, where the sanitizers watch their
        // bounds byte for byte.
        auto* data = static_cast<std::uint8_t*>(std::malloc(size));
        if (data == nullptr) {
            throw PlatformError("Out of memory");
        }
        return ImageBuffer(data, ImageDeleter{size});
    }
    const std::size_t length = RoundUp(size, HugePage);
    void* raw = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw PlatformError("Out of memory");
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, HugePage);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    const std::uintptr_t tail = aligned + length;
    const std::uintptr_t mappedEnd = start + length + HugePage;
    if (mappedEnd > tail) {
        ::munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
    }
    auto* data = reinterpret_cast<std::uint8_t*>(aligned);
    ::madvise(data, length, MADV_HUGEPAGE);
    return ImageBuffer(data, ImageDeleter{size});
}

void ImageDeleter::operator()(std::uint8_t* data) const noexcept {
    if (data == nullptr) {
        return;
    }
    if (Size < HugePage) {
        std::free(data);
    } else {
        ::munmap(data, RoundUp(Size, HugePage));
    }
}

} // namespace harlequay
