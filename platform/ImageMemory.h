// The memory that holds a savegame image.
#pragma once

#include "PlatformError.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace harlequay {

// The memory of a savegame image. Large images are faulted in much faster
// when backed by huge pages, which is why this is the platform's business.
struct ImageDeleter {
    std::size_t Size = 0;
    void operator()(std::uint8_t* data) const noexcept;
};
using ImageBuffer = std::unique_ptr<std::uint8_t[], ImageDeleter>;

// Throws PlatformError("Out of memory") when the memory cannot be had.
ImageBuffer AllocateImage(std::size_t size);

// Memory that reads as zeros, for a table beside the image that is filled
// sparsely: zeroed by the system, and in huge pages where it has them, so
// that neither a fill nor a fault per small page is paid.
ImageBuffer AllocateZeroed(std::size_t size);

} // namespace harlequay
