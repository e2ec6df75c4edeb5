// The island index of a savegame image.
#pragma once

#include "Insel.h"
#include "platform/ImageMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace harlequay {

// A packed array of records (five bytes each, decoded on access): the
// islands of one image, in the order they were added, read as Insel values. Each is kept as its
// body's offset and its number's byte, five bytes where a whole Insel takes sixteen: an image of
// back-to-back markers has an island for every six bytes, and faulting in an index of whole records
// took longer than the rest of the load. Its members read as a vector's do.
class IslandList {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Insel;
        using difference_type = std::ptrdiff_t;
        using reference = Insel;
        using pointer = void;

        Iterator() = default;
        Iterator(const IslandList* list, std::size_t index) : list_(list), index_(index) {}
        Insel operator*() const { return (*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const IslandList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    // Empties the list, with its memory, for the image of `size` bytes at
    // `image`.
    void Reset(std::uint8_t* image, std::size_t size);

    // Adds the island of each marker position that `visit` hands to the
    // function it is given, as AddIsland makes it from the marker at that
    // position of the image; room for `expected` of them is made at once.
    // For the many markers of a load, without a call for each.
    template <typename Visit> void AddMarkers(std::size_t expected, Visit visit) {
        if (expected > capacity_ - count_) {
            Reserve(std::max(count_ + expected, capacity_ * 2));
        }
        std::uint8_t* at = kept_.get() + count_ * Kept;
        std::uint8_t* limit = kept_.get() + capacity_ * Kept;
        visit([&](std::size_t marker) {
            if (at == limit) {
                count_ = capacity_;
                Reserve(std::max<std::size_t>(16, capacity_ * 2));
                at = kept_.get() + count_ * Kept;
                limit = kept_.get() + capacity_ * Kept;
            }
            Put(at, marker);
            at += Kept;
        });
        count_ = static_cast<std::size_t>(at - kept_.get()) / Kept;
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Insel operator[](std::size_t index) const {
        const std::uint32_t body = Body(index);
        return Insel(image_ + body, body == size_ ? -1 : kept_[index * Kept + sizeof body]);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, count_); }

    // True when the islands stand in ascending order of position.
    bool Ascending() const;

private:
    // Bytes per island: the body's offset, then the number's byte.
    static constexpr std::size_t Kept = sizeof(std::uint32_t) + 1;

    // Room for exactly `count` islands in all, when there is less.
    void Reserve(std::size_t count);

    // The island of the marker at `marker`: its body 20 bytes on, with its
    // first byte as the number; with no body inside the image, no number,
    // and the end of the image as its body.
    void Put(std::uint8_t* at, std::size_t marker) const {
        const bool inside = size_ - marker > ChunkHeaderSize;
        const auto body = static_cast<std::uint32_t>(inside ? marker + ChunkHeaderSize : size_);
        std::memcpy(at, &body, sizeof body);
        at[sizeof body] = inside ? image_[body] : 0;
    }

    std::uint32_t Body(std::size_t index) const {
        std::uint32_t body;
        std::memcpy(&body, kept_.get() + index * Kept, sizeof body);
        return body;
    }

    std::uint8_t* image_ = nullptr;
    std::size_t size_ = 0;
    ImageBuffer kept_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace harlequay
