#include "ImageMemory.h"
#include "PlatformError.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace harlequay {
namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// Tables from this size on get a mapping of their own in huge pages: a fault
// for each of their 64 or more small pages costs more than zeroing one huge
// page.
constexpr std::size_t LargeTable = std::size_t{256} << 10;

std::size_t RoundUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

} // namespace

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

ImageBuffer AllocateZeroed(std::size_t size) {
    if (size == 0) {
        return ImageBuffer(nullptr, ImageDeleter{0});
    }
    if (size < LargeTable) {
        auto* data = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (data == nullptr) {
            throw PlatformError("Out of memory");
        }
        return ImageBuffer(data, ImageDeleter{size});
    }
    // Fresh mappings read as zeros.
    return AllocateImage(std::max(size, HugePage));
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
