#include "File_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace harlequay {
namespace {

class PosixFile : public File {
public:
    explicit PosixFile(Descriptor fd) : fd_(std::move(fd)) {}

    std::int64_t Length() override {
        struct stat info {};
        if (::fstat(fd_.Get(), &info) != 0) {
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
    bool Flush() override { return ::fdatasync(fd_.Get()) == 0; }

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
            const ssize_t moved = call(fd_.Get(), bytes + done, ask,
                                       static_cast<off_t>(offset) + static_cast<off_t>(done));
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

    Descriptor fd_;
};

} // namespace

Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Descriptor OpenRegular(const std::string& path, int flags) {
    Descriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return {};
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return fd;
}

std::unique_ptr<File> MakePosixFile(Descriptor fd) {
    return std::make_unique<PosixFile>(std::move(fd));
}

} // namespace harlequay
