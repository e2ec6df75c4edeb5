// An open file on Linux: its descriptor, closed on every way out, and the
// File that reads and writes through it.
#pragma once

#include "FileSystem.h"

#include <memory>
#include <string>
#include <utility>

namespace harlequay {

// A file descriptor, closed when this goes; none when negative.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens `path` without blocking (a FIFO is not waited on) and accepts it only
// when it is a regular file; none otherwise.
Descriptor OpenRegular(const std::string& path, int flags);

// The File that reads and writes through `fd`, which it closes.
std::unique_ptr<File> MakePosixFile(Descriptor fd);

} // namespace harlequay
