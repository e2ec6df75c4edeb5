#include "SavegameModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace harlequay::test {
namespace {

constexpr char IslandMarker[] = "INSEL5";
constexpr std::size_t MarkerLength = 6;
constexpr char HouseName[] = "INSELHAUS";
constexpr std::size_t HouseNameLength = 9;
constexpr std::size_t EntrySize = 8;

std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool IsBadId(std::uint16_t id) {
    return id >= 421 && id <= 424;
}

std::int32_t Clamp32(std::int64_t count) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

std::vector<std::size_t> MarkerPositions(const std::vector<std::uint8_t>& image) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i + MarkerLength <= image.size(); ++i) {
        if (std::memcmp(image.data() + i, IslandMarker, MarkerLength) == 0) {
            positions.push_back(i);
        }
    }
    return positions;
}

ModelRun ModelSoften(std::vector<std::uint8_t>& image, const std::vector<std::size_t>& islands,
                     bool apply) {
    ModelRun run;
    const std::size_t size = image.size();
    std::vector<int> walker(size, -1);
    auto claim = [&](std::size_t from, std::size_t length, int island) {
        for (std::size_t i = from; i < from + length; ++i) {
            if (walker[i] != -1 && walker[i] != island) {
                run.WalksOverlap = true;
            }
            walker[i] = island;
        }
    };
    for (std::size_t n = 0; n < islands.size(); ++n) {
        const int island = static_cast<int>(n);
        std::size_t cursor = islands[n] + FirstHouseOffset;
        while (cursor <= size && size - cursor >= HeaderSize &&
               std::memcmp(image.data() + cursor, HouseName, HouseNameLength) == 0) {
            claim(cursor, HeaderSize, island);
            const std::size_t body = cursor + HeaderSize;
            const std::size_t declared = Read32(image.data() + cursor + 16) / EntrySize;
            const std::size_t room = (size - body) / EntrySize;
            const std::size_t entries = std::min(declared, room);
            for (std::size_t k = 0; k < entries; ++k) {
                std::uint8_t* entry = image.data() + body + k * EntrySize;
                claim(body + k * EntrySize, EntrySize, island);
                const std::uint32_t flags = Read32(entry + 4);
                const std::uint16_t id = Read16(entry);
                if (IsBadId(id) && (((flags >> 14) & 7u) == 7u || ((flags >> 22) & 15u) == 7u)) {
                    ++run.Count;
                    if (apply) {
                        entry[0] = static_cast<std::uint8_t>(SoftTile & 0xFF);
                        entry[1] = static_cast<std::uint8_t>(SoftTile >> 8);
                    }
                }
            }
            cursor = declared <= room ? body + entries * EntrySize : size;
        }
    }
    return run;
}

} // namespace harlequay::test
