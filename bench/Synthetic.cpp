#include "Synthetic.h"

#include <cstring>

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
    Header(out, "INSEL5", IslandBody);
    out.push_back(static_cast<char>(number & 0xFF));
    RandomBytes(out, random, IslandBody - 1);
    ++contents.Islands;

    const std::uint32_t houses = 1 + random.Below(4);
    for (std::uint32_t h = 0; h < houses; ++h) {
        const std::uint32_t entries = 64 + random.Below(961);
        Header(out, "INSELHAUS", entries * EntrySize);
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
