// One island of a savegame image and the repair of its building tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace harlequay {

// Every chunk header, an island's or a building chunk's: its name and its
// body's length.
inline constexpr std::size_t ChunkHeaderSize = 20;

// Where a repair changed a tile id, and what the id was before.
struct Repair {
    std::uint32_t Offset; // from the start of the image
    std::uint16_t Original;
};

// The repairs made, in order. A repair may make one for every two bytes of
// the image: the log grows a block at a time, never to twice its size.
using RepairLog = std::deque<Repair>;

class Insel {
public:
    // Length of the island chunk's body; the building chunks follow it.
    static constexpr std::size_t BodySize = 116;

    // `data` is the first byte of the island chunk's body, at most the end of
    // the image.
    Insel(std::uint8_t* data, std::int32_t number) : Data(data), Number(number) {}

    // Counts (and with `apply`, repairs) the bad tiles of every building
    // chunk that follows the island. `image` and `end` delimit the image;
    // each repair is appended to `log` when one is given.
    std::int32_t SoftenTiles(std::uint8_t* image, std::uint8_t* end, bool apply,
                             RepairLog* log = nullptr) const;

    std::uint8_t* Data;
    std::int32_t Number;
};

} // namespace harlequay
