// The two loops that touch every byte of a savegame: the search for island
// markers and the bad-tile test over runs of 8-byte tile entries. A portable
// form always exists; on x86 the SSE2 and AVX2 forms are chosen when the
// processor has them. Every form gives the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harlequay {

// The 6 bytes that start every island chunk.
inline constexpr char IslandMarker[] = "INSEL5";
inline constexpr std::size_t IslandMarkerLength = sizeof IslandMarker - 1;

constexpr std::size_t TileEntrySize = 8;
// The most entries one tile mask covers: one bit each.
constexpr std::size_t TileMaskWidth = 32;

// A dispatch table of SIMD kernels, chosen at run time by the processor's
// features (function multiversioning by hand).
struct Kernels {
    const char* Name;

    // Appends to `found`, in ascending order, every position p from `from`
    // up to (not including) `stop` at which the IslandMarker stands. Reads
    // nothing at or beyond data + stop + 5 (the end of a marker at stop - 1).
    void (*FindMarkers)(const std::uint8_t* data, std::size_t from, std::size_t stop,
                        std::vector<std::size_t>& found);

    // The tile test has no branch on the entries' bytes, so its speed does
    // not depend on how many ids or flags come close to a bad tile.

    // The number of bad entries among the `count` entries at `entries`
    // (fewer than 2^28: an image is under 2^31 bytes).
    std::size_t (*CountBadTiles)(const std::uint8_t* entries, std::size_t count);
    // Bit k set when entry k of the `count` (at most TileMaskWidth) entries
    // at `entries` is bad.
    std::uint32_t (*MaskBadTiles)(const std::uint8_t* entries, std::size_t count);
};

// The little-endian 32-bit number at `p`.
inline std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A tile is bad when its id is one of the BadIds from FirstBadId and field
// A of its flag word, or field B, holds 7.
inline constexpr std::uint32_t FirstBadId = 421;
inline constexpr std::uint32_t BadIds = 4;
inline constexpr std::uint32_t FieldA = 7u << 14;
inline constexpr std::uint32_t FieldB = 15u << 22;
inline constexpr std::uint32_t FieldBBad = 7u << 22;

// 1 when the tile entry at `entry` is bad, else 0, computed without a
// branch: the id test wraps ids below 421 round to large numbers, and the
// three tests are combined bit by bit.
inline std::uint32_t BadTileBit(const std::uint8_t* entry) {
    const auto id = static_cast<std::uint32_t>(entry[0] | (entry[1] << 8));
    const std::uint32_t flags = ReadLe32(entry + 4);
    const std::uint32_t badId = id - FirstBadId < BadIds;
    const std::uint32_t badA = (flags & FieldA) == FieldA;
    const std::uint32_t badB = (flags & FieldB) == FieldBBad;
    return badId & (badA | badB);
}

inline bool IsBadTile(const std::uint8_t* entry) {
    return BadTileBit(entry) != 0;
}

// The fastest forms this build holds and this processor runs.
const Kernels& BestKernels();

// Every form this build holds and this processor runs, the portable one first.
std::vector<Kernels> AvailableKernels();

} // namespace harlequay
