// Large synthetic savegames for the benchmarks: many islands, each followed
// by building chunks of random tiles, and other chunks of random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace harlequay::bench {

// How often a tile carries one of the ids that can go bad (421 to 424); the
// flag words are random either way.
enum class BadIdShare {
    Rare, // about one tile in a hundred, as in a savegame after a conquest or two
    Many, // about 30 in a hundred: no branch predictor guesses these
};

struct SyntheticContents {
    std::size_t Islands = 0;
    std::size_t HouseChunks = 0;
    std::size_t Tiles = 0;
    std::size_t BadTiles = 0;
};

// An image of exactly `size` bytes, the same for the same arguments on every
// run.
std::string MakeSavegame(std::size_t size, SyntheticContents* contents = nullptr,
                         BadIdShare share = BadIdShare::Rare);

// Savegames made to be slow or large to walk, each as dense as the format
// allows for its kind.
enum class Crafted {
    // Each island's building chunk ends on the next island's chunk, so every
    // island's walk runs through all the islands after it, and then along one
    // long chain of ordinary building chunks that all walks share.
    Merging,
    // Islands packed as tightly as their markers and chunk headers fit, each
    // with one building chunk that runs to the end of the file (or claims to
    // run past it): every walk covers nearly the whole file, at all eight
    // alignments of its tile entries.
    Overlapping,
    // Nothing but back-to-back island markers: as many islands as the file
    // can hold, none with a building chunk.
    Markers,
    // Islands whose repairs each turn an entry of another alignment bad
    // where a walk has been, and whose walks then all run along one long
    // chain of empty building chunks: a repair that walked the whole chain
    // again after each such change would take time with the square of the
    // size.
    Rewalking,
    // The same changes, but inside one chunk that a long chain ends on, and
    // the chain walked between every two changes: a repair that walked a
    // path again from the first header that could reach a change would take
    // time with the square of the size.
    Covered,
    // Separate paths that each run over the same regions, changes made in
    // every region between two walks of each path: a repair that made each
    // path look at each change once would take time with the rounds times
    // the paths times the regions, n^1.5. The changes are at the paths'
    // alignment, and the first path to come repairs each.
    Lanes,
    // The same, with the paths at another alignment than the changes, which
    // stay bad for one chunk over all regions that no walk takes again.
    MisalignedLanes,
};

// A crafted image of exactly `size` bytes, the same for the same arguments
// on every run.
std::string MakeCraftedSavegame(Crafted kind, std::size_t size);

// How often the 6 bytes "INSEL5" occur in `image`, found with memchr for
// the first byte and a compare of the other five: the practical limit for
// the island scan.
std::size_t MemchrMarkerCount(const std::uint8_t* image, std::size_t size);

} // namespace harlequay::bench
