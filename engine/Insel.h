// One island of a savegame image and the repair of its building tiles.
#pragma once

#include <cstdint>
#include <vector>

namespace harlequay {

// Where a repair changed a tile id, and what the id was before.
struct Repair {
    std::uint32_t Offset; // from the start of the image
    std::uint16_t Original;
};

class Insel {
public:
    // Length of the island chunk's body; the building chunks follow it.
    static constexpr std::size_t BodySize = 116;

    // `data` is the first byte of the island chunk's body, at most `end`.
    Insel(std::uint8_t* data, std::int32_t number) : Data(data), Number(number) {}

    // Counts (and with `apply`, repairs) the bad tiles of every building
    // chunk that follows the island. `image` and `end` delimit the image;
    // each repair is appended to `log` when one is given.
    std::int32_t SoftenTiles(std::uint8_t* image, std::uint8_t* end, bool apply,
                             std::vector<Repair>* log = nullptr) const;

    std::uint8_t* Data;
    std::int32_t Number;
};

// The walk of SoftenTiles for one island, able to run while the image
// is still being read: each call goes as far as the bytes that have landed
// allow, and the next call goes on from there. Reads and counts exactly what
// one walk over the whole image would.
class CountingWalk {
public:
    // `end` is the end of the whole image, landed or not.
    CountingWalk(const Insel& island, const std::uint8_t* end);
    virtual ~CountingWalk() = default;
    CountingWalk(const CountingWalk&) = default;
    CountingWalk(CountingWalk&&) = default;
    CountingWalk& operator=(const CountingWalk&) = default;
    CountingWalk& operator=(CountingWalk&&) = default;

    // Walks on through the bytes before `landed`. True once the walk has
    // ended, which it always has when `landed` is the image's end.
    bool Advance(const std::uint8_t* landed);

    std::int32_t Count = 0;

protected:
    // Takes in the `count` whole entries at `entries`, one chunk's or part
    // of one, and gives how many of them are bad.
    virtual std::size_t Visit(const std::uint8_t* entries, std::size_t count);

private:
    const std::uint8_t* end_;
    const std::uint8_t* cursor_;         // the next chunk header, or the next entry to count
    std::size_t entries_ = 0;            // entries of the current chunk still to count
    const std::uint8_t* next_ = nullptr; // where the walk goes after them
};

} // namespace harlequay
