// The least a whole process must do to count the island markers of a file:
// open, take the size, one 2 MiB-aligned buffer advised for huge pages, one
// read, a memchr count. Timed beside harlequay-cli count.
#include "Synthetic.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reference_count FILE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    constexpr std::size_t HugePage = std::size_t{2} << 20;
    const std::size_t length = (size + HugePage - 1) / HugePage * HugePage;
    // Over-allocate by one huge page and start at the first aligned byte.
    void* raw = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    auto* buffer = reinterpret_cast<std::uint8_t*>((start + HugePage - 1) / HugePage * HugePage);
    ::madvise(buffer, length, MADV_HUGEPAGE);
    if (::read(fd, buffer, size) != static_cast<ssize_t>(size)) {
        std::perror(argv[1]);
        return 1;
    }
    ::close(fd);
    std::printf("%s: %zu islands\n", argv[1], harlequay::bench::MemchrMarkerCount(buffer, size));
    return 0;
}
