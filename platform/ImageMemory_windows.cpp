#include "ImageMemory.h"
#include "PlatformError.h"

#include <cstdint>
#include <cstdlib>

namespace harlequay {

// The heap serves every size: address space, not speed, is what a 32-bit
// process runs short of.
ImageBuffer AllocateImage(std::size_t size) {
    if (size == 0) {
        return ImageBuffer(nullptr, ImageDeleter{0});
    }
    auto* data = static_cast<std::uint8_t*>(std::malloc(size));
    if (data == nullptr) {
        throw PlatformError("Out of memory");
    }
    return ImageBuffer(data, ImageDeleter{size});
}

ImageBuffer AllocateZeroed(std::size_t size) {
    if (size == 0) {
        return ImageBuffer(nullptr, ImageDeleter{0});
    }
    auto* data = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (data == nullptr) {
        throw PlatformError("Out of memory");
    }
    return ImageBuffer(data, ImageDeleter{size});
}

void ImageDeleter::operator()(std::uint8_t* data) const noexcept {
    std::free(data);
}

} // namespace harlequay
