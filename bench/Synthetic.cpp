#include "Synthetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace harlequay::bench {
namespace {

// splitmix64: fast and good enough to fill hundreds of MiB.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to bound - 1.
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

private:
    std::uint64_t state_;
};

constexpr std::size_t HeaderSize = 20;
constexpr std::size_t IslandBody = 116;
constexpr std::size_t EntrySize = 8;
constexpr char IslandMarker[] = "INSEL5";
constexpr std::size_t MarkerLength = sizeof IslandMarker - 1;
constexpr char HouseName[] = "INSELHAUS";
constexpr std::size_t FirstHouse = HeaderSize + IslandBody;
void Put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void Header(std::string& out, const char* name, std::size_t length) {
    char raw[16] = {};
    std::memcpy(raw, name, std::strlen(name));
    out.append(raw, sizeof raw);
    Put32(out, static_cast<std::uint32_t>(length));
}

void RandomBytes(std::string& out, Random& random, std::size_t count) {
    for (std::size_t done = 0; done < count; done += 8) {
        const std::uint64_t bits = random.Next();
        for (std::size_t k = 0; k < 8 && done + k < count; ++k) {
            out.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
        }
    }
}

bool IsBad(std::uint16_t id, std::uint32_t flags) {
    return id >= 421 && id <= 424 && (((flags >> 14) & 7u) == 7u || ((flags >> 22) & 15u) == 7u);
}

// One island with its building chunks and one other chunk.
void AppendIsland(std::string& out, Random& random, std::size_t number, std::uint32_t badIdShare,
                  SyntheticContents& contents) {
    Header(out, IslandMarker, IslandBody);
    out.push_back(static_cast<char>(number & 0xFF));
    RandomBytes(out, random, IslandBody - 1);
    ++contents.Islands;

    const std::uint32_t houses = 1 + random.Below(4);
    for (std::uint32_t h = 0; h < houses; ++h) {
        const std::uint32_t entries = 64 + random.Below(961);
        Header(out, HouseName, entries * EntrySize);
        for (std::uint32_t k = 0; k < entries; ++k) {
            // `badIdShare` tiles in a hundred have one of the ids that can go bad.
            const auto id = static_cast<std::uint16_t>(
                random.Below(100) < badIdShare ? 421 + random.Below(4) : random.Below(2631));
            const auto flags = static_cast<std::uint32_t>(random.Next());
            Put16(out, id);
            Put16(out, static_cast<std::uint16_t>(random.Next()));
            Put32(out, flags);
            if (IsBad(id, flags)) {
                ++contents.BadTiles;
            }
        }
        ++contents.HouseChunks;
        contents.Tiles += entries;
    }
    static constexpr const char* Others[] = {"SCHIFF4", "KONTOR2", "MARKT2", "PRODLIST2"};
    const std::size_t other = 256 + random.Below(3841);
    Header(out, Others[random.Below(4)], other);
    RandomBytes(out, random, other);
}

} // namespace

std::string MakeSavegame(std::size_t size, SyntheticContents* contents, BadIdShare share) {
    // The largest island group AppendIsland makes, with room for a last header.
    constexpr std::size_t LargestGroup = HeaderSize + IslandBody +
                                         4 * (HeaderSize + 1024 * EntrySize) + HeaderSize + 4096 +
                                         HeaderSize;
    SyntheticContents counted;
    Random random(size);
    std::string out;
    out.reserve(size);
    Header(out, "SZENE", 64);
    RandomBytes(out, random, 64);
    while (out.size() + LargestGroup <= size) {
        AppendIsland(out, random, counted.Islands, share == BadIdShare::Many ? 30 : 1, counted);
    }
    // Fill up to the exact size with one last chunk.
    if (out.size() + HeaderSize <= size) {
        const std::size_t rest = size - out.size() - HeaderSize;
        Header(out, "ENDE", rest);
        RandomBytes(out, random, rest);
    }
    out.resize(size, '\0');
    if (contents != nullptr) {
        *contents = counted;
    }
    return out;
}

namespace {

// Writes a chunk header over the bytes at `at`.
void PutHeader(std::string& image, std::size_t at, const char* name, std::uint32_t length) {
    std::string header;
    Header(header, name, length);
    image.replace(at, header.size(), header);
}

// A tile entry at `at`: bad, or one with a bad id but no flag at 7.
void PutTile(std::string& image, std::size_t at, Random& random, bool bad) {
    std::string entry;
    Put16(entry, static_cast<std::uint16_t>(421 + random.Below(4)));
    Put16(entry, static_cast<std::uint16_t>(random.Next()));
    const auto noise = static_cast<std::uint32_t>(random.Next()) & ~((7u << 14) | (15u << 22));
    Put32(entry, noise | (bad ? (random.Below(2) == 0 ? 7u << 14 : 7u << 22) : 0u));
    image.replace(at, entry.size(), entry);
}

std::string MergingSavegame(std::size_t size) {
    constexpr std::size_t Stride = FirstHouse + HeaderSize; // marker chunk and one header
    Random random(size + 1);
    std::string image;
    RandomBytes(image, random, size);
    // A quarter of the file is the chain that every walk ends in.
    const std::size_t islands = size < 4 * Stride ? 0 : (size - size / 4) / Stride - 1;
    for (std::size_t i = 0; i < islands; ++i) {
        const std::size_t at = i * Stride;
        PutHeader(image, at, IslandMarker, IslandBody);
        image[at + HeaderSize] = static_cast<char>(i & 0xFF);
        // The previous island's chunk reads this island's chunk as its
        // entries: one of them is a bad tile, the others nearly are.
        for (std::size_t entry = 3; entry < FirstHouse / EntrySize; ++entry) {
            PutTile(image, at + entry * EntrySize, random, entry == 3);
        }
        PutHeader(image, at + FirstHouse, HouseName, FirstHouse);
    }
    // The last island's chunk ends where the shared chain starts.
    std::size_t at = islands * Stride + FirstHouse;
    while (at + HeaderSize + 1024 * EntrySize + HeaderSize <= size) {
        const std::uint32_t entries = 64 + random.Below(961);
        PutHeader(image, at, HouseName, entries * EntrySize);
        for (std::uint32_t k = 0; k < entries; ++k) {
            PutTile(image, at + HeaderSize + k * EntrySize, random, random.Below(20) == 0);
        }
        at += HeaderSize + entries * EntrySize;
    }
    if (at + HeaderSize <= size) {
        PutHeader(image, at, "ENDE", static_cast<std::uint32_t>(size - at - HeaderSize));
    }
    return image;
}

std::string OverlappingSavegame(std::size_t size) {
    Random random(size + 2);
    std::string image;
    RandomBytes(image, random, size);
    std::vector<bool> taken(size, false);
    auto isFree = [&](std::size_t from, std::size_t length) {
        for (std::size_t k = from; k < from + length; ++k) {
            if (taken[k]) {
                return false;
            }
        }
        return true;
    };
    auto take = [&](std::size_t from, std::size_t length) {
        std::fill_n(taken.begin() + static_cast<std::ptrdiff_t>(from), length, true);
    };
    // Each island's tile entries start at the next of the eight alignments.
    const std::size_t last = size < 1024 ? 0 : size - 512;
    std::size_t alignment = 0;
    std::size_t kind = 0;
    for (std::size_t at = 0; at + FirstHouse + HeaderSize <= last; ++at) {
        const std::size_t body = at + FirstHouse + HeaderSize;
        if (body % EntrySize != alignment || !isFree(at, MarkerLength) ||
            !isFree(at + FirstHouse, HeaderSize)) {
            continue;
        }
        image.replace(at, MarkerLength, IslandMarker);
        take(at, MarkerLength);
        // To the very end, past it, or a little short of it.
        const std::uint32_t lengths[] = {static_cast<std::uint32_t>(size - body), 0xFFFFFFF8u,
                                         static_cast<std::uint32_t>(size - body - 64)};
        PutHeader(image, at + FirstHouse, HouseName, lengths[kind]);
        take(at + FirstHouse, HeaderSize);
        alignment = (alignment + 1) % EntrySize;
        kind = (kind + 1) % 3;
    }
    // Tiles with bad ids wherever eight bytes are still free, at every
    // alignment, about as many bad ones as in an ordinary savegame with many.
    for (std::size_t at = 0; at + EntrySize <= size; at += 1 + random.Below(180)) {
        if (isFree(at, EntrySize)) {
            PutTile(image, at, random, random.Below(2) == 0);
        }
    }
    return image;
}

std::string MarkersSavegame(std::size_t size) {
    std::string image;
    image.reserve(size + sizeof IslandMarker);
    while (image.size() < size) {
        image += IslandMarker;
    }
    image.resize(size);
    return image;
}

// An island marker at `marker` whose first building chunk ends at `to`.
void PutIsland(std::string& image, std::size_t marker, std::size_t to) {
    image.replace(marker, MarkerLength, IslandMarker);
    PutHeader(image, marker + FirstHouse, HouseName,
              static_cast<std::uint32_t>(to - marker - FirstHouse - HeaderSize));
}

// A building chunk at `at` whose second entry is bad with the id 422 and
// whose repair, 0x47 0x0A, completes with its first byte field A of the
// entry six bytes before it, which has the id 421 and stands in the chunk's
// first entry (its unexamined half-word and flags).
void PutChangingChunk(std::string& image, std::size_t at) {
    PutHeader(image, at, HouseName, 2 * EntrySize);
    image.replace(at + HeaderSize, 2 * EntrySize,
                  std::string("\x00\x00\xA5\x01\x00\x00\x00\xC0"
                              "\xA6\x01\x00\x00\x00\xC0\x01\x00",
                              2 * EntrySize));
}

std::string RewalkingSavegame(std::size_t size) {
    // Island 0's one chunk, at alignment 4, walks the region where the other
    // islands' chunks lie, so that its blocks are known clean there. Each
    // other island k has a changing chunk at alignment 2, whose repair turns
    // an entry at alignment 4 bad. A chunk at alignment 6 then leads each
    // island to the chain, past all later islands. Islands stand 64 bytes
    // apart, each marker in the gap after the island three before it.
    constexpr std::size_t Start = 326;
    constexpr std::size_t Stride = 64;
    constexpr std::size_t Gap = 56; // an island's chunks take its first 56 bytes
    std::string image(size, '\0');
    const std::size_t half = size / 2;
    const std::size_t islands = half > Start + Stride ? (half - Start) / Stride : 0;
    const std::size_t walkedEnd = Start + islands * Stride + 6; // alignment 4
    const std::size_t chain = walkedEnd + 2;                    // alignment 6
    if (islands == 0 || chain + HeaderSize + 4 > size) {
        return MarkersSavegame(size);
    }
    PutIsland(image, 0, walkedEnd);
    for (std::size_t k = 1; k <= islands; ++k) {
        const std::size_t at = Start + (k - 1) * Stride;
        image.replace(at - FirstHouse, MarkerLength, IslandMarker);
        PutChangingChunk(image, at);
        const std::size_t lead = at + HeaderSize + 2 * EntrySize;
        PutHeader(image, lead, HouseName, static_cast<std::uint32_t>(chain - lead - HeaderSize));
    }
    static_assert(HeaderSize + 2 * EntrySize + HeaderSize == Gap);
    std::size_t at = chain;
    for (; at + 2 * HeaderSize <= size; at += HeaderSize) {
        PutHeader(image, at, HouseName, 0);
    }
    image.replace(at, 4, "ENDE");
    return image;
}

std::string CoveredSavegame(std::size_t size) {
    // Islands in pairs 64 bytes apart. The first of a pair leads its walk to
    // a chain of empty building chunks that ends on one chunk, at alignment
    // 4, over the region at the end where the second islands' walks lead:
    // each to a changing chunk at alignment 2 whose repair turns an entry of
    // that chunk's bad. So every walk along the chain ends in a chunk that
    // has changed since the walk before.
    constexpr std::size_t Stride = 64;
    constexpr std::size_t Changer = 30; // the second island of a pair, at 2 (mod 8)
    constexpr std::size_t Target = 40;  // a changing chunk and its room
    std::string image(size, '\0');
    const std::size_t pairs = size * 2 / 5 / Stride;
    const std::size_t islandsEnd = 4 + pairs * Stride + FirstHouse + HeaderSize;
    const std::size_t region = size - pairs * Target - 64; // the changing chunks, at 6 (mod 8)
    const std::size_t regionStart = region - region % EntrySize + 6;
    // The chain's empty chunks, an even number, from 0 (mod 8), so that the
    // last ends on the covering chunk's header, also at 0 (mod 8).
    const std::size_t chain = islandsEnd + EntrySize - islandsEnd % EntrySize;
    if (pairs == 0 || regionStart < chain + 4 * HeaderSize) {
        return MarkersSavegame(size);
    }
    const std::size_t links = (regionStart - chain - HeaderSize) / (2 * HeaderSize) * 2;
    const std::size_t covering = chain + links * HeaderSize;
    for (std::size_t at = chain; at < covering; at += HeaderSize) {
        PutHeader(image, at, HouseName, 0);
    }
    const std::size_t coveredEnd = regionStart + pairs * Target;
    PutHeader(image, covering, HouseName,
              static_cast<std::uint32_t>(coveredEnd - covering - HeaderSize));
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t walker = 4 + k * Stride;
        PutIsland(image, walker, chain);
        const std::size_t target = regionStart + k * Target;
        PutIsland(image, walker + Changer, target);
        PutChangingChunk(image, target);
    }
    image.replace(coveredEnd, 4, "ENDE");
    return image;
}

std::string LanesSavegame(std::size_t size, bool misaligned) {
    // K lanes, separate paths of building chunks, each with one long chunk
    // over each of M regions, the lanes' chunks over a region lying over
    // each other at one alignment, with an empty chunk between two of a
    // lane's long ones to keep it. The islands come in R rounds: K whose
    // walks lead each to its lane, then M whose walks lead each to a changing
    // chunk (at 0 mod 8) of its own in one region, whose repair turns an
    // entry at alignment 6 bad there. So in every round each lane's walk
    // meets a change in every region. The lanes' long chunks are at that
    // alignment, and only the first lane's walk has a tile to repair; or,
    // `misaligned`, at alignment 2, after a first island's chunk at 6 over
    // all regions, and the changes stay, bad for that chunk's path alone.
    constexpr std::size_t Stride = 40; // from island to island, markers at 2, 4 or 6 (mod 8)
    constexpr std::size_t Slot = 48;   // per lane in a gap: an empty chunk and the next long one
    constexpr std::size_t Target = 40; // a changing chunk and its room
    const auto lanes = static_cast<std::size_t>(std::sqrt(static_cast<double>(size) / 144));
    const std::size_t regions = lanes;
    const std::size_t fixed = (regions + 1) * lanes * Slot + 8 * regions + 256;
    const std::size_t perRound = Stride * (lanes + regions) + Target * regions;
    const std::size_t rounds = size > fixed + Stride ? (size - fixed - Stride) / perRound : 0;
    if (lanes < 2 || rounds < 3) {
        return MarkersSavegame(size);
    }
    std::string image(size, '\0');
    const std::size_t first = misaligned ? 1 : 0; // islands before the rounds
    const std::size_t islands = first + rounds * (lanes + regions);
    const std::size_t islandsEnd = Stride * islands + FirstHouse + HeaderSize + 8;
    const std::size_t regionLength = rounds * Target + EntrySize;
    const std::size_t laneAt = misaligned ? 6 : 2; // the long chunks' headers (mod 8)
    const std::size_t gapAt = (laneAt + EntrySize - HeaderSize % EntrySize) % EntrySize;
    const std::size_t gapsStart =
        islandsEnd + (EntrySize + gapAt - islandsEnd % EntrySize) % EntrySize;
    const auto gap = [&](std::size_t j) { return gapsStart + j * (lanes * Slot + regionLength); };
    // A lane's long chunk over region j, ending on the empty chunk before its next one.
    for (std::size_t j = 0; j < regions; ++j) {
        for (std::size_t k = 0; k < lanes; ++k) {
            const std::size_t at = gap(j) + k * Slot + HeaderSize;
            const std::size_t end = gap(j + 1) + k * Slot;
            PutHeader(image, at, HouseName, static_cast<std::uint32_t>(end - at - HeaderSize));
            if (j + 1 < regions) {
                PutHeader(image, end, HouseName, 0);
            }
        }
    }
    // The changing chunks at 0 (mod 8).
    const std::size_t targetFrom = (EntrySize - gapAt) % EntrySize;
    const auto target = [&](std::size_t round, std::size_t j) {
        return gap(j) + lanes * Slot + targetFrom + round * Target;
    };
    if (misaligned) {
        PutIsland(image, 2, gap(regions) + lanes * Slot + 4);
    }
    const std::size_t walkerAt = (laneAt + EntrySize - 4) % EntrySize;
    std::size_t at = Stride * first;
    for (std::size_t round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < lanes; ++k, at += Stride) {
            PutIsland(image, at + walkerAt, gap(0) + k * Slot + HeaderSize);
        }
        for (std::size_t j = 0; j < regions; ++j, at += Stride) {
            PutIsland(image, at + 4, target(round, j));
            PutChangingChunk(image, target(round, j));
        }
    }
    return image;
}

} // namespace

std::string MakeCraftedSavegame(Crafted kind, std::size_t size) {
    switch (kind) {
    case Crafted::Merging:
        return MergingSavegame(size);
    case Crafted::Overlapping:
        return OverlappingSavegame(size);
    case Crafted::Rewalking:
        return RewalkingSavegame(size);
    case Crafted::Covered:
        return CoveredSavegame(size);
    case Crafted::Lanes:
        return LanesSavegame(size, false);
    case Crafted::MisalignedLanes:
        return LanesSavegame(size, true);
    case Crafted::Markers:
        break;
    }
    return MarkersSavegame(size);
}

std::size_t MemchrMarkerCount(const std::uint8_t* image, std::size_t size) {
    if (size < 6) {
        return 0;
    }
    std::size_t found = 0;
    const std::uint8_t* const last = image + size - 6;
    const std::uint8_t* at = image;
    while (at <= last) {
        const auto* hit = static_cast<const std::uint8_t*>(
            std::memchr(at, 'I', static_cast<std::size_t>(last - at) + 1));
        if (hit == nullptr) {
            break;
        }
        if (std::memcmp(hit + 1, "NSEL5", 5) == 0) {
            ++found;
        }
        at = hit + 1;
    }
    return found;
}

} // namespace harlequay::bench
