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

// True when a building chunk's whole header lies at `cursor`.
bool AtHouseChunk(const std::uint8_t* cursor, const std::uint8_t* end) {
    return HeaderFits(cursor, end) && std::memcmp(cursor, HouseName, HouseNameLength) == 0;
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

// Repairs the bad tiles of the building chunk whose whole header lies at
// `cursor`, appending each repair to `log` when one is given, and moves
// `cursor` past its whole entries (to `end` when they run past it).
std::int32_t RepairHouseChunk(std::uint8_t*& cursor, std::uint8_t* image, std::uint8_t* end,
                              std::vector<Repair>* log) {
    std::uint8_t* body = cursor + HeaderSize;
    const auto [entries, cut] = EntriesOf(cursor, end);
    cursor = cut ? end : body + entries * EntrySize;
    const Kernels& kernels = BestKernels();
    std::int32_t count = 0;
    for (std::size_t first = 0; first < entries; first += TileMaskWidth) {
        // The whole mask is taken before its entries change; they do not
        // overlap, so this repairs exactly what one entry after another would.
        std::uint32_t mask = kernels.MaskBadTiles(body + first * EntrySize,
                                                  std::min(TileMaskWidth, entries - first));
        for (; mask != 0; mask &= mask - 1) {
            std::uint8_t* entry =
                body + (first + static_cast<std::size_t>(std::countr_zero(mask))) * EntrySize;
            if (log != nullptr) {
                log->push_back({static_cast<std::uint32_t>(entry - image), Read16(entry)});
            }
            entry[0] = static_cast<std::uint8_t>(SoftTile & 0xFF);
            entry[1] = static_cast<std::uint8_t>(SoftTile >> 8);
            ++count;
        }
    }
    return count;
}

} // namespace

std::int32_t Insel::SoftenTiles(std::uint8_t* image, std::uint8_t* end, bool apply,
                                std::vector<Repair>* log) const {
    if (!apply) {
        // Counting is the walk a load makes while reading, run at once.
        CountingWalk walk(*this, end);
        walk.Advance(end);
        return walk.Count;
    }
    if (static_cast<std::size_t>(end - Data) < BodySize) {
        return 0;
    }
    std::uint8_t* cursor = Data + BodySize;
    std::int32_t total = 0;
    while (AtHouseChunk(cursor, end)) {
        total += RepairHouseChunk(cursor, image, end, log);
    }
    return total;
}

CountingWalk::CountingWalk(const Insel& island, const std::uint8_t* end)
    : end_(end), cursor_(static_cast<std::size_t>(end - island.Data) < Insel::BodySize
                             ? end
                             : island.Data + Insel::BodySize) {}

bool CountingWalk::Advance(const std::uint8_t* landed) {
    const Kernels& kernels = BestKernels();
    for (;;) {
        if (entries_ > 0) {
            const std::size_t ready =
                landed > cursor_ ? static_cast<std::size_t>(landed - cursor_) / EntrySize : 0;
            const std::size_t now = std::min(entries_, ready);
            // A walk covers at most 2^28 entries: the count fits.
            Count += static_cast<std::int32_t>(kernels.CountBadTiles(cursor_, now));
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
