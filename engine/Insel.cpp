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

std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// True when a building chunk's whole header lies at `cursor`.
bool AtHouseChunk(const std::uint8_t* cursor, const std::uint8_t* end) {
    return static_cast<std::size_t>(end - cursor) >= HeaderSize &&
           std::memcmp(cursor, HouseName, HouseNameLength) == 0;
}

} // namespace

std::int32_t Insel::SoftenHouseChunk(std::uint8_t*& cursor, std::uint8_t* image, std::uint8_t* end,
                                     bool apply, std::vector<Repair>* log) {
    if (static_cast<std::size_t>(end - cursor) < HeaderSize) {
        cursor = end;
        return 0;
    }
    std::uint8_t* body = cursor + HeaderSize;
    const std::size_t declared = Read32(cursor + 16) / EntrySize;
    const std::size_t room = static_cast<std::size_t>(end - body) / EntrySize;
    const std::size_t entries = declared <= room ? declared : room;

    cursor = declared <= room ? body + entries * EntrySize : end;
    const Kernels& kernels = BestKernels();
    if (!apply) {
        // At most 2^29 entries: the count fits.
        return static_cast<std::int32_t>(kernels.CountBadTiles(body, entries));
    }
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

std::int32_t Insel::SoftenTiles(std::uint8_t* image, std::uint8_t* end, bool apply,
                                std::vector<Repair>* log) const {
    if (static_cast<std::size_t>(end - Data) < BodySize) {
        return 0;
    }
    std::uint8_t* cursor = Data + BodySize;
    std::int32_t total = 0;
    while (AtHouseChunk(cursor, end)) {
        total += SoftenHouseChunk(cursor, image, end, apply, log);
    }
    return total;
}

} // namespace harlequay
