// The savegame format's island scan and tile walk written out the plain,
// slow way, to hold the engine to: no memory of earlier walks, no skipping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harlequay::test {

// What the model knows of the format that tests of it share: the size of
// every chunk header, where an island's first building chunk lies from its
// marker (header and 116-byte body), and the id a repair writes.
inline constexpr std::size_t HeaderSize = 20;
inline constexpr std::size_t FirstHouseOffset = 136;
inline constexpr std::uint16_t SoftTile = 2631;

// The little-endian 16-bit number at `p`, and whether it is a bad tile's id.
std::uint16_t Read16(const std::uint8_t* p);
bool IsBadId(std::uint16_t id);

// A count as the engine gives it: at most the largest 32-bit value.
std::int32_t Clamp32(std::int64_t count);

// Every position holding the island marker, found by comparing at each one.
std::vector<std::size_t> MarkerPositions(const std::vector<std::uint8_t>& image);

struct ModelRun {
    std::int64_t Count = 0;
    // True when the walks of two islands read or wrote a common byte. Only
    // then may a repair count other than the count did (a shared chunk is
    // counted per walk but repaired once, a repaired id may be another
    // walk's chunk length) or leave work for a second repair.
    bool WalksOverlap = false;
};

// The tile walk of the islands whose markers stand at `islands`, in that
// order, one island after another, straight on `image`: counts the bad tiles
// and, with `apply`, repairs them.
ModelRun ModelSoften(std::vector<std::uint8_t>& image, const std::vector<std::size_t>& islands,
                     bool apply);

} // namespace harlequay::test
