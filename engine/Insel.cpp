#include "Insel.h"
#include "Walks.h"

namespace harlequay {

std::int32_t Insel::SoftenTiles(std::uint8_t* image, std::uint8_t* end, bool apply,
                                RepairLog* log) const {
    const auto size = static_cast<std::size_t>(end - image);
    // A walk covers at most 2^28 entries: the count fits.
    return static_cast<std::int32_t>(
        PlainWalk(image, size, WalkStart(*this, image, size), apply, log));
}

} // namespace harlequay
