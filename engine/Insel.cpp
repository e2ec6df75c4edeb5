#include "Insel.h"
#include "Kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace harlequay {
namespace {

constexpr char HouseName[] = "INSELHAUS";
constexpr std::size_t HouseNameLength = sizeof HouseName - 1;
constexpr std::size_t HeaderSize = 20;
constexpr std::size_t EntrySize = TileEntrySize;
constexpr std::uint16_t SoftTile = 2631;

std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// True when a whole chunk header fits between `cursor` and `end`.
bool HeaderFits(const std::uint8_t* cursor, const std::uint8_t* end) {
    return static_cast<std::size_t>(end - cursor) >= HeaderSize;
}

// The whole entries of the building chunk whose header lies at `cursor`, as
// many as it declares or, when they run past `end`, as many as fit (`Cut`).
struct ChunkEntries {
    std::size_t Count;
    bool Cut;
};

ChunkEntries EntriesOf(const std::uint8_t* cursor, const std::uint8_t* end) {
    const std::size_t declared = ReadLe32(cursor + 16) / EntrySize;
    const std::size_t room = static_cast<std::size_t>(end - (cursor + HeaderSize)) / EntrySize;
    return declared <= room ? ChunkEntries{declared, false} : ChunkEntries{room, true};
}

// The walk of SoftenTiles(true): it repairs each bad tile it takes in.
class RepairingWalk : public CountingWalk {
public:
    RepairingWalk(const Insel& island, std::uint8_t* image, std::uint8_t* end,
                  std::vector<Repair>* log)
        : CountingWalk(island, end), image_(image), log_(log) {}

private:
    std::size_t Visit(const std::uint8_t* entries, std::size_t count) override {
        // The entries lie in the image, which this walk may change.
        std::uint8_t* const body = image_ + (entries - image_);
        const Kernels& kernels = BestKernels();
        std::size_t repaired = 0;
        for (std::size_t first = 0; first < count; first += TileMaskWidth) {
            // The whole mask is taken before its entries change; they do not
            // overlap, so this repairs exactly what one entry after another
            // would.
            std::uint32_t mask = kernels.MaskBadTiles(body + first * EntrySize,
                                                      std::min(TileMaskWidth, count - first));
            for (; mask != 0; mask &= mask - 1) {
                std::uint8_t* entry =
                    body + (first + static_cast<std::size_t>(std::countr_zero(mask))) * EntrySize;
                if (log_ != nullptr) {
                    log_->push_back({static_cast<std::uint32_t>(entry - image_), Read16(entry)});
                }
                entry[0] = static_cast<std::uint8_t>(SoftTile & 0xFF);
                entry[1] = static_cast<std::uint8_t>(SoftTile >> 8);
                ++repaired;
            }
        }
        return repaired;
    }

    std::uint8_t* image_;
    std::vector<Repair>* log_;
};

} // namespace

std::int32_t Insel::SoftenTiles(std::uint8_t* image, std::uint8_t* end, bool apply,
                                std::vector<Repair>* log) const {
    // The walk a load makes while reading, run at once over the whole image.
    const auto walkToEnd = [end](CountingWalk&& walk) {
        walk.Advance(end);
        return walk.Count;
    };
    return apply ? walkToEnd(RepairingWalk(*this, image, end, log))
                 : walkToEnd(CountingWalk(*this, end));
}

CountingWalk::CountingWalk(const Insel& island, const std::uint8_t* end)
    : end_(end), cursor_(static_cast<std::size_t>(end - island.Data) < Insel::BodySize
                             ? end
                             : island.Data + Insel::BodySize) {}

std::size_t CountingWalk::Visit(const std::uint8_t* entries, std::size_t count) {
    return BestKernels().CountBadTiles(entries, count);
}

bool CountingWalk::Advance(const std::uint8_t* landed) {
    for (;;) {
        if (entries_ > 0) {
            const std::size_t ready =
                landed > cursor_ ? static_cast<std::size_t>(landed - cursor_) / EntrySize : 0;
            const std::size_t now = std::min(entries_, ready);
            // A walk covers at most 2^28 entries: the count fits.
            Count += static_cast<std::int32_t>(Visit(cursor_, now));
            cursor_ += now * EntrySize;
            entries_ -= now;
            if (entries_ > 0) {
                return false;
            }
            cursor_ = next_;
        }
        if (!HeaderFits(cursor_, end_)) {
            return true;
        }
        if (landed < cursor_ || !HeaderFits(cursor_, landed)) {
            return false;
        }
        if (std::memcmp(cursor_, HouseName, HouseNameLength) != 0) {
            return true;
        }
        const auto [entries, cut] = EntriesOf(cursor_, end_);
        cursor_ += HeaderSize;
        entries_ = entries;
        next_ = cut ? end_ : cursor_ + entries * EntrySize;
        if (entries_ == 0) {
            cursor_ = next_;
        }
    }
}

} // namespace harlequay
