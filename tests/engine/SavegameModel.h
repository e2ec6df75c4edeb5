// The savegame format's island scan and tile walk written out the plain,
// slow way, to hold the engine to: no memory of earlier walks, no skipping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harlequay::test {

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
