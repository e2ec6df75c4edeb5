#include "IslandList.h"

#include <limits>
#include <new>

namespace harlequay {

void IslandList::Reset(std::uint8_t* image, std::size_t size) {
    kept_.reset();
    count_ = 0;
    capacity_ = 0;
    image_ = image;
    size_ = size;
}

void IslandList::Reserve(std::size_t count) {
    if (count <= capacity_) {
        return;
    }
    if (count > std::numeric_limits<std::size_t>::max() / Kept) {
        throw std::bad_array_new_length();
    }
    ImageBuffer grown = AllocateZeroed(count * Kept);
    if (count_ > 0) {
        std::memcpy(grown.get(), kept_.get(), count_ * Kept);
    }
    kept_ = std::move(grown);
    capacity_ = count;
}

bool IslandList::Ascending() const {
    for (std::size_t index = 1; index < count_; ++index) {
        if (Body(index) < Body(index - 1)) {
            return false;
        }
    }
    return true;
}

} // namespace harlequay
