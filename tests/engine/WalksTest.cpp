// Counting and repairing when the islands' walks meet: chains that merge,
// chunks that lie over each other at every alignment, walks that change what
// later walks read. Each result is held to the plain model of the format.
#include "SavegameBuilder.h"
#include "SavegameModel.h"
#include "TestSupport.h"
#include "engine/Analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>

namespace harlequay::test {
namespace {

// A building chunk's header declaring `length` bytes of entries.
std::string HouseHeader(std::uint32_t length) {
    return SavegameBuilder().Chunk("INSELHAUS", length, "").Build();
}

// An image put together byte range by byte range, refusing to put a range
// over one put before unless told that it is meant to.
class Canvas {
public:
    explicit Canvas(std::size_t size) : bytes_(size, '\0'), taken_(size, false) {}

    void Put(std::size_t at, const std::string& bytes) {
        if (!Fits(at, bytes.size())) {
            throw std::logic_error("ranges of the image overlap at " + std::to_string(at));
        }
        Over(at, bytes);
    }
    // Puts `bytes` whatever stands there.
    void Over(std::size_t at, const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        std::fill_n(taken_.begin() + static_cast<std::ptrdiff_t>(at), bytes.size(), true);
    }
    bool Fits(std::size_t at, std::size_t length) const {
        if (at + length > bytes_.size()) {
            return false;
        }
        for (std::size_t k = at; k < at + length; ++k) {
            if (taken_[k]) {
                return false;
            }
        }
        return true;
    }

    // An island marker: its walk starts FirstHouseOffset bytes later.
    void Marker(std::size_t at) { Put(at, "INSEL5"); }
    void House(std::size_t at, std::uint32_t length) { Put(at, HouseHeader(length)); }
    void Tile(std::size_t at, const harlequay::test::Tile& tile) {
        Put(at, SavegameBuilder::Entry(tile));
    }
    // An island whose first building chunk ends at `to`.
    void Island(std::size_t marker, std::size_t to) {
        Marker(marker);
        House(marker + FirstHouseOffset,
              static_cast<std::uint32_t>(to - marker - FirstHouseOffset - HeaderSize));
    }
    // A chunk of two entries whose second, id 422, is bad; its repair (0x47
    // at `at` + 28) sets bits 6 and 7 of byte 5 of the entry six bytes
    // before it, id 421 at `at` + 22: that entry turns bad.
    void ChangingChunk(std::size_t at) {
        House(at, 2 * 8);
        Put(at + HeaderSize, std::string("\x00\x00\xA5\x01\x00\x00\x00\xC0", 8));
        Put(at + HeaderSize + 8, std::string("\xA6\x01\x00\x00\x00\xC0\x01\x00", 8));
    }

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::vector<bool> taken_;
};

const Tile BadA{421, TileFlags(7, 0)};
const Tile BadB{424, TileFlags(0, 7)};
const Tile Nearly{423, TileFlags(6, 6)};

class WalksTest : public ::testing::Test {
protected:
    void LoadImage(const std::string& image) {
        ASSERT_TRUE(analyser_.Load(dir_.WriteFile("walks.gam", image)));
    }
    std::vector<std::uint8_t> Image() const {
        return {analyser_.Data, analyser_.Data + analyser_.Size};
    }
    // The markers of the islands, in the order of the list.
    std::vector<std::size_t> IslandMarkers() const {
        std::vector<std::size_t> markers;
        for (const Insel& island : analyser_.Islands) {
            markers.push_back(static_cast<std::size_t>(island.Data - analyser_.Data) - HeaderSize);
        }
        return markers;
    }

    // Counts, repairs, counts and repairs again, each held to the model; the
    // model's counts as reached.
    std::pair<std::int64_t, std::int64_t> ExpectAsTheModel() {
        std::vector<std::uint8_t> model = Image();
        const std::vector<std::size_t> markers = IslandMarkers();
        const std::int64_t counted = ModelSoften(model, markers, false).Count;
        EXPECT_EQ(analyser_.SoftenTiles(false), Clamp32(counted));
        const std::int64_t repaired = ModelSoften(model, markers, true).Count;
        EXPECT_EQ(analyser_.SoftenTiles(true), Clamp32(repaired));
        EXPECT_TRUE(Image() == model) << "the repaired image differs from the model's";
        EXPECT_EQ(analyser_.SoftenTiles(false), Clamp32(ModelSoften(model, markers, false).Count));
        EXPECT_EQ(analyser_.SoftenTiles(true), Clamp32(ModelSoften(model, markers, true).Count));
        EXPECT_TRUE(Image() == model) << "the second repair differs from the model's";
        return {counted, repaired};
    }

    TempDir dir_;
    FakeServices services_;
    Analyser analyser_{services_.Get()};
};

// `islands` islands whose building chunks each end on the next island's
// first building chunk, the last one on a chain of `shared` chunks: every
// walk runs through all the islands after its own, then along the chain.
std::string MergingChains(std::size_t islands, std::size_t shared) {
    constexpr std::size_t Stride = FirstHouseOffset + HeaderSize;
    Canvas image(islands * Stride + FirstHouseOffset + shared * (HeaderSize + 8 * 8) + 64);
    for (std::size_t i = 0; i < islands; ++i) {
        const std::size_t at = i * Stride;
        image.Marker(at);
        // Read as entries of the chunk before: one bad tile, one nearly.
        image.Tile(at + 24, i % 2 == 0 ? BadA : BadB);
        image.Tile(at + 32, Nearly);
        image.House(at + FirstHouseOffset, FirstHouseOffset);
    }
    std::size_t at = islands * Stride + FirstHouseOffset;
    for (std::size_t c = 0; c < shared; ++c) {
        image.House(at, 8 * 8);
        for (std::size_t k = 0; k < 8; ++k) {
            image.Tile(at + HeaderSize + 8 * k, k % 3 == c % 3 ? BadA : Nearly);
        }
        at += HeaderSize + 8 * 8;
    }
    return image.Bytes();
}

TEST_F(WalksTest, MergingChainsAreCountedPerWalkAndRepairedOnce) {
    LoadImage(MergingChains(40, 6));
    ASSERT_EQ(analyser_.Islands.size(), 40u);
    const auto [counted, repaired] = ExpectAsTheModel();
    // Island i meets the 39 - i bad tiles of the islands after it, and the
    // 16 of the chain's chunks (3, 3, 2, 3, 3, 2).
    EXPECT_EQ(counted, 40 * 39 / 2 + 40 * 16);
    EXPECT_EQ(repaired, 39 + 16);
}

// Islands packed as tightly as their markers and headers fit, the tile
// entries of each starting at the next of the eight alignments, each chunk
// running to the end, past it or nearly to it (or, with `islandsIn`, only
// the islands in that many first bytes, their chunks ending anywhere after
// them, in the last 2000 bytes, or past the end); tiles with bad ids at
// every alignment wherever there is room.
std::string OverlappingChunks(std::size_t size, std::uint32_t seed, std::size_t islandsIn = 0) {
    Canvas image(size);
    std::mt19937 random(seed);
    std::size_t alignment = 0;
    std::size_t kind = 0;
    const std::size_t islandsEnd = islandsIn == 0 ? size : islandsIn;
    for (std::size_t at = 0; at + FirstHouseOffset + HeaderSize + 64 <= islandsEnd; ++at) {
        const std::size_t body = at + FirstHouseOffset + HeaderSize;
        if (body % 8 != alignment || !image.Fits(at, 6) ||
            !image.Fits(at + FirstHouseOffset, HeaderSize)) {
            continue;
        }
        image.Marker(at);
        const std::uint32_t lengths[] = {static_cast<std::uint32_t>(size - body), 0xFFFFFFFFu,
                                         static_cast<std::uint32_t>(size - body - 40)};
        const std::uint32_t spread[] = {static_cast<std::uint32_t>(random() % (size - body)),
                                        static_cast<std::uint32_t>(size - body - random() % 2000),
                                        0xFFFFFFFFu};
        image.House(at + FirstHouseOffset, islandsIn == 0 ? lengths[kind] : spread[kind]);
        alignment = (alignment + 1) % 8;
        kind = (kind + 1) % 3;
    }
    for (std::size_t at = 0; at + 8 <= size; at += 1 + random() % 12) {
        if (image.Fits(at, 8)) {
            const Tile tiles[] = {BadA, BadB, Nearly};
            image.Tile(at, tiles[random() % 3]);
        }
    }
    return image.Bytes();
}

TEST_F(WalksTest, ChunksLyingOverEachOtherAtEveryAlignment) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        LoadImage(OverlappingChunks(3000, seed));
        ASSERT_GT(analyser_.Islands.size(), 40u);
        const auto [counted, repaired] = ExpectAsTheModel();
        EXPECT_GT(counted, 3 * repaired) << "the walks should cover each other";
    }
}

TEST_F(WalksTest, HeaderThatReadsAsABadTile) {
    // The header at 400 holds id 421 in its unexamined name bytes 12 and 13,
    // and its length, 0x1C008, reads as flags with field A at 7: the 8 bytes
    // from 412 are a bad tile at the alignment of the chunk's own entries,
    // which the chunk's walk does not meet, but the walk of a chunk covering
    // the header does.
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered);
        Canvas image(1200);
        image.Marker(400 - FirstHouseOffset);
        image.Put(400, std::string("INSELHAUS", 9) + std::string(3, '\0') +
                           std::string("\xA5\x01\0\0", 4) + LittleEndian32(0x1C008));
        image.Tile(400 + HeaderSize + 8 * 3, BadA);
        if (covered) {
            // An island before it whose chunk covers the header at the same
            // alignment and ends where the header does.
            image.Marker(0);
            image.House(FirstHouseOffset, 400 + HeaderSize - (FirstHouseOffset + HeaderSize));
        }
        LoadImage(image.Bytes());
        const auto [counted, repaired] = ExpectAsTheModel();
        EXPECT_EQ(counted, covered ? 2 : 1);
        EXPECT_EQ(repaired, covered ? 2 : 1);
    }
}

TEST_F(WalksTest, ManyWalksWaitingAtOnce) {
    // A thousand islands whose chunks end all over the rest of the image,
    // hundreds of them in its last 2000 bytes, many on the same bytes: more
    // walks wait to reach positions ahead than a few, as no ordinary
    // savegame has them.
    LoadImage(OverlappingChunks(81920, 5, 56000));
    ASSERT_GT(analyser_.Islands.size(), 1000u);
    ExpectAsTheModel();
}

TEST_F(WalksTest, BackToBackMarkers) {
    // 400 markers back to back, whose walks start inside other markers, but
    // for one: the marker at 2268 starts its walk at 2404, on a chunk with
    // two bad tiles.
    std::string image;
    while (image.size() < 2400) {
        image += "INSEL5";
    }
    Canvas tail(100);
    tail.House(0, 8 * 3);
    tail.Tile(HeaderSize, BadA);
    tail.Tile(HeaderSize + 8, BadB);
    tail.Tile(HeaderSize + 16, Nearly);
    image += std::string(4, '\0') + tail.Bytes();
    LoadImage(image);
    ASSERT_EQ(analyser_.Islands.size(), 400u);
    const auto [counted, repaired] = ExpectAsTheModel();
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(repaired, 2);
}

// Layout shared by the cases where a repair changes what a later walk reads:
// island C walks first, from `first` over one long chunk to `target`; island
// D joins it on the way (so that its walk is the one remembered); island A's
// chunk, at another alignment, holds a bad tile whose repair writes into
// what C and D read; island B's walk starts at `target` last.
struct Meeting {
    Canvas Image;
    std::size_t Target;
};

Meeting MeetAt(std::size_t target, std::size_t aMarker, std::uint32_t aLength,
               std::size_t size = 2048) {
    Meeting m{Canvas(size), target};
    m.Image.Island(0, target);   // C
    m.Image.Island(160, target); // D, whose chunk from 296 also ends at the target
    m.Image.Marker(aMarker);     // A
    m.Image.House(aMarker + FirstHouseOffset, aLength);
    m.Image.Marker(target - FirstHouseOffset); // B
    return m;
}

// Loads a meeting of four islands in which A's one bad tile, counted once,
// makes B's walk repair a second tile, at `later`.
class MeetingTest : public WalksTest {
protected:
    void ExpectMeetingRepairs(const Meeting& m, std::size_t later) {
        LoadImage(m.Image.Bytes());
        ASSERT_EQ(analyser_.Islands.size(), 4u);
        const auto [counted, repaired] = ExpectAsTheModel();
        EXPECT_EQ(counted, 1);
        EXPECT_EQ(repaired, 2);
        const std::string image(analyser_.Data, analyser_.Data + analyser_.Size);
        EXPECT_EQ(ReadLittleEndian16(image, later), SoftTile);
    }
};

TEST_F(MeetingTest, RepairThatTurnsAnEntryBadForALaterWalk) {
    // The target chunk's entries stand at alignment 0. Its entry at `entry`
    // has id 421 and field A at 3: bits 6 and 7 of its byte 5 set, bit 0 of
    // its byte 6 clear. That byte 6 is the low byte of A's bad tile (id 422,
    // alignment 6). Repairing it writes 0x47 there, which sets the bit: the
    // entry turns bad, and B, walking the target chunk last, must repair it
    // although D walked that chunk, clean, since. In a short chunk; in one
    // that covers the end of a block of 64 entries of its alignment, where
    // the entry stands; and deep in a long one, where whole blocks were found
    // clean before.
    struct Case {
        std::uint32_t targetEntries;
        std::size_t entry;
    };
    for (const Case c : {Case{8, 640}, Case{60, 640}, Case{180, 1200}}) {
        SCOPED_TRACE(c.entry);
        const std::size_t aBody = 358; // A's marker at 202
        const auto aLength = static_cast<std::uint32_t>(c.entry + 6 + 8 - aBody);
        Meeting m = MeetAt(604, 202, aLength, 2200);
        m.Image.House(604, 8 * c.targetEntries);
        m.Image.Put(c.entry, std::string("\xA5\x01\x00\x00\x00\xC0", 6));
        m.Image.Put(c.entry + 6, std::string("\xA6\x01\x00\x00\x00\xC0\x01\x00", 8));
        ExpectMeetingRepairs(m, c.entry);
    }
}

TEST_F(WalksTest, RepairThatChangesAChunkLengthForALaterWalk) {
    // The target chunk declares 421 bytes: its length field's low half is a
    // tile id 421, at alignment 4, which A's chunk covers, and the target's
    // first entry supplies field A = 7. Repairing it makes the length 2631,
    // so B's walk of the target chunk runs on past its old end, over a bad
    // tile at 1600 that no walk met before.
    Meeting m = MeetAt(700, 200, 368); // A's entries from 356 to 724
    m.Image.House(700, 421);
    m.Image.Put(720, std::string("\x00\xC0\x01\x00", 4)); // the target's first entry, not bad
    m.Image.House(700 + HeaderSize + 416, 0);             // where the chain went before
    m.Image.Tile(1600, BadB);
    LoadImage(m.Image.Bytes());
    ASSERT_EQ(analyser_.Islands.size(), 4u);
    const auto [counted, repaired] = ExpectAsTheModel();
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(repaired, 2);
}

TEST_F(MeetingTest, RepairInAnyByteOfALengthFieldForALaterWalk) {
    // As above, with A's bad tile standing `offset` bytes into the target's
    // header, so that its repair writes 0x47, 0x0A over the length's bytes
    // from there: over byte 15 (the name's last) and the length's low byte,
    // or over its second and third byte. The new length takes B's walk on
    // to a bad tile at `extra` that no walk met before. (Over the third and
    // fourth byte, the old length is over 27 MiB; over the fourth and the
    // body, both lengths run past the end of any image under 1.1 GiB.)
    struct Case {
        std::size_t offset;
        std::uint32_t length; // with the bad id's bytes in it
        std::size_t extra;    // from the target's body
        std::size_t size;
    };
    constexpr std::size_t Target = 700;
    for (const Case c : {Case{15, 0x101, 256, 2048}, Case{17, 0x1A500, 0x1A500 + 8, 0x1A600}}) {
        SCOPED_TRACE(c.offset);
        Meeting m = MeetAt(Target, 184 + c.offset, 368, Target + c.size);
        std::string header = HouseHeader(c.length);
        header[c.offset] = '\xA5';
        header[c.offset + 1] = '\x01';
        m.Image.Put(Target, header);
        // Field A of the bad tile, in the bytes after the header.
        std::string flags(8, '\0');
        flags[c.offset - 15] = '\xC0';
        flags[c.offset - 14] = '\x01';
        m.Image.Put(Target + HeaderSize, flags);
        m.Image.Tile(Target + HeaderSize + c.extra, BadB);
        ExpectMeetingRepairs(m, Target + HeaderSize + c.extra);
    }
}

// `pairs` pairs of islands, 64 bytes apart. The first of each pair walks
// along a chain of empty chunks to one long chunk, at alignment 4, followed
// by `after` more empty chunks; the second walks to a chunk of its own in
// the region that the long chunk covers, whose repair (id 422 at alignment
// 2) turns the entry 6 bytes before it bad, in the long chunk's alignment.
std::string ChangesAhead(std::size_t pairs, std::size_t after) {
    constexpr std::size_t Stride = 64;
    const std::size_t chain = Stride * pairs + 200;            // 0 (mod 8)
    const std::size_t covering = chain + 6 * HeaderSize;       // 0 (mod 8)
    const std::size_t region = covering + 32 * HeaderSize + 6; // 6 (mod 8)
    const std::size_t regionEnd = region + 40 * pairs + 6;     // 4 (mod 8), as the long chunk's end
    Canvas image(regionEnd + (after + 2) * HeaderSize + 64);
    for (std::size_t at = chain; at < covering; at += HeaderSize) {
        image.House(at, 0);
    }
    image.House(covering, static_cast<std::uint32_t>(regionEnd - covering - HeaderSize));
    for (std::size_t k = 0; k < after; ++k) {
        image.House(regionEnd + k * HeaderSize, 0);
    }
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t walker = 4 + k * Stride;
        image.Island(walker, chain);
        const std::size_t target = region + k * 40;
        image.Island(walker + 30, target); // 2 (mod 8)
        image.ChangingChunk(target);
    }
    return image.Bytes();
}

TEST_F(WalksTest, ChangesFarAlongRememberedPaths) {
    // Every walk along the chain meets a change that the walk before did not
    // see, inside the long chunk at the end of the path or with more chunks
    // after it. Each second island repairs its tile, each first the tile the
    // island before it turned bad; the last one turned bad is left for none.
    for (const std::size_t after : {0u, 5u}) {
        SCOPED_TRACE(after);
        LoadImage(ChangesAhead(12, after));
        ASSERT_EQ(analyser_.Islands.size(), 24u);
        const auto [counted, repaired] = ExpectAsTheModel();
        EXPECT_EQ(counted, 12);
        EXPECT_EQ(repaired, 2 * 12 - 1);
    }
}

TEST_F(WalksTest, ChangeLeftPendingBesideOneRepaired) {
    // Two changes in one block of 64 bytes, both inside a long chunk at the
    // end of a chain: a short chunk then repairs the first, and the last
    // walk along the chain must still repair the second. Before them, one
    // change and one more walk, so that the chain's walk is remembered.
    constexpr std::size_t Chain = 360;  // 0 (mod 8), six empty chunks
    constexpr std::size_t Long = 480;   // entries at 4 (mod 8), up to 780
    constexpr std::size_t Short = 560;  // entries at 4 (mod 8), over the first change only
    constexpr std::size_t First = 622;  // changing chunks, at 6 (mod 8)
    constexpr std::size_t Second = 662; // both turn an entry bad in the block from 640
    constexpr std::size_t WarmUp = 742;
    Canvas image(800);
    for (std::size_t at = Chain; at < Long; at += HeaderSize) {
        image.House(at, 0);
    }
    image.House(Long, 780 - Long - HeaderSize);
    image.House(Short, static_cast<std::uint32_t>(First + 30 - Short - HeaderSize));
    image.Island(4, Chain);
    using Changer = std::pair<std::size_t, std::size_t>; // marker, changing chunk
    for (const auto& [marker, target] :
         {Changer{34, WarmUp}, Changer{98, First}, Changer{130, Second}}) {
        image.Island(marker, target);
        image.ChangingChunk(target);
    }
    image.Island(68, Chain);
    image.Island(164, Short);
    image.Island(196, Chain);
    LoadImage(image.Bytes());
    ASSERT_EQ(analyser_.Islands.size(), 7u);
    const auto [counted, repaired] = ExpectAsTheModel();
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(repaired, 6);
    const std::string bytes(analyser_.Data, analyser_.Data + analyser_.Size);
    EXPECT_EQ(ReadLittleEndian16(bytes, Second + 22), SoftTile);
}

TEST_F(WalksTest, LengthChangedOnARememberedPath) {
    // A chain ends on a long chunk that declares 421 bytes: its length
    // field's low half reads as a tile id 421 at alignment 0, with field A
    // at 7 from the chunk's first entry. Once the chain's walk is remembered
    // (after a first change and one more walk), an island's chunk at that
    // alignment repairs it, so the long chunk now declares 2631 bytes; the
    // last walk along the chain must go on over its new length to a bad tile
    // that no walk met before.
    constexpr std::size_t Chain = 360;
    constexpr std::size_t Long = 480;
    Canvas image(3200);
    for (std::size_t at = Chain; at < Long; at += HeaderSize) {
        image.House(at, 0);
    }
    image.House(Long, 421);
    image.Put(Long + HeaderSize, std::string("\x00\xC0\x01\x00", 4));
    image.Tile(1604, BadB);
    image.Island(4, Chain);
    image.Island(34, 622); // a changing chunk inside the long one, for the first change
    image.ChangingChunk(622);
    image.Island(68, Chain);
    image.Island(100, Long + 24); // over the long chunk's length field
    image.Island(132, Chain);
    LoadImage(image.Bytes());
    ASSERT_EQ(analyser_.Islands.size(), 5u);
    ExpectAsTheModel();
    const std::string bytes(analyser_.Data, analyser_.Data + analyser_.Size);
    EXPECT_EQ(ReadLittleEndian16(bytes, Long + 16), SoftTile);
    EXPECT_EQ(ReadLittleEndian16(bytes, 1604), SoftTile);
}

TEST_F(WalksTest, DenseRandomSavegamesAsTheModel) {
    // Markers, chunk headers of every length and bad tiles thrown in at
    // random, at every alignment, so that walks merge, overlap and change
    // each other's bytes in every way the format allows.
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::size_t size = 1500 + random() % 2500;
        Canvas image(size);
        for (int n = 0; n < 300; ++n) {
            const std::size_t at = random() % size;
            switch (random() % 4) {
            case 0:
                if (image.Fits(at, 6)) {
                    image.Marker(at);
                }
                break;
            case 1:
                if (image.Fits(at, HeaderSize)) {
                    const auto length = static_cast<std::uint32_t>(
                        random() % 4 == 0 ? random() : 8 * (random() % 40) + random() % 12);
                    image.House(at, length);
                }
                break;
            default:
                if (image.Fits(at, 8)) {
                    const Tile tiles[] = {
                        BadA, BadB, Nearly, {422, TileFlags(3, 0)}, {424, TileFlags(7, 7)}};
                    image.Tile(at, tiles[random() % 5]);
                    // Bits that a repair nearby can complete into field A.
                    image.Over(at + 5,
                               std::string(1, static_cast<char>(random() % 2 == 0 ? 0xC0 : 0)));
                }
                break;
            }
        }
        LoadImage(image.Bytes());
        ExpectAsTheModel();
    }
}

TEST_F(WalksTest, IslandsOutOfOrder) {
    // Islands added after the load, in any order: a count is the same in
    // any order, a repair takes the islands in the order of the list.
    LoadImage(OverlappingChunks(2000, 7));
    const std::vector<std::size_t> markers = IslandMarkers();
    ASSERT_GT(markers.size(), 10u);
    for (std::size_t k = markers.size(); k-- > 0;) {
        analyser_.AddIsland(analyser_.Data + markers[k]);
    }
    analyser_.AddIsland(analyser_.Data + markers[markers.size() / 2]);
    ExpectAsTheModel();
}

TEST_F(WalksTest, CountStopsAtTheLargest32BitValue) {
    // Islands whose walks all merge into one chunk of 65536 bad tiles: 32767
    // of them count 2^31 - 65536, 32768 of them 2^31, one beyond the largest
    // 32-bit value. A repair repairs each tile once.
    for (const std::size_t islands : {32767u, 32768u}) {
        SCOPED_TRACE(islands);
        constexpr std::size_t Stride = FirstHouseOffset + HeaderSize;
        constexpr std::size_t Tiles = 65536;
        std::string image(islands * Stride + FirstHouseOffset, '\0');
        for (std::size_t i = 0; i < islands; ++i) {
            image.replace(i * Stride, 6, "INSEL5");
            image.replace(i * Stride + FirstHouseOffset, HeaderSize, HouseHeader(FirstHouseOffset));
        }
        image += HouseHeader(Tiles * 8);
        for (std::size_t k = 0; k < Tiles; ++k) {
            image += SavegameBuilder::Entry(BadA);
        }
        LoadImage(image);
        ASSERT_EQ(analyser_.Islands.size(), islands);
        const auto expected = static_cast<std::int64_t>(islands * Tiles);
        EXPECT_EQ(analyser_.SoftenTiles(false), Clamp32(expected));
        EXPECT_EQ(analyser_.SoftenTiles(true), static_cast<std::int32_t>(Tiles));
        EXPECT_EQ(analyser_.SoftenTiles(false), 0);
    }
}

TEST_F(WalksTest, CountMadeWhileLoadingInSlices) {
    // However the read lands, the count made on the way is the model's.
    const std::string images[] = {MergingChains(30, 4), OverlappingChunks(2500, 4)};
    for (const std::string& image : images) {
        std::vector<std::uint8_t> model(image.begin(), image.end());
        const std::int64_t expected = ModelSoften(model, MarkerPositions(model), false).Count;
        for (const std::optional<std::size_t> slice :
             {std::optional<std::size_t>{}, std::optional<std::size_t>{1},
              std::optional<std::size_t>{7}, std::optional<std::size_t>{150},
              std::optional<std::size_t>{1000}}) {
            SCOPED_TRACE(slice ? std::to_string(*slice) : "native slices");
            services_.files.ObservedSlice = slice;
            LoadImage(image);
            EXPECT_EQ(analyser_.SoftenTiles(false), Clamp32(expected));
        }
    }
}

TEST_F(WalksTest, CountMadeWhileLoadingInSlicesOfEveryLength) {
    // A walk along a chain of empty chunks to one of two entries, with bad
    // tiles after it at its alignment: whatever the slices, a chunk ending
    // where the landed bytes stop is taken, not read on into a header, or a
    // name, that has not landed whole.
    Canvas image(320);
    image.Marker(0);
    for (std::size_t at = FirstHouseOffset; at < 196; at += HeaderSize) {
        image.House(at, 0);
    }
    image.House(196, 2 * 8);
    image.Tile(216, BadA);
    image.Tile(224, Nearly);
    image.Tile(232, BadB);
    image.Tile(240, BadA);
    std::vector<std::uint8_t> model(image.Bytes().begin(), image.Bytes().end());
    ASSERT_EQ(ModelSoften(model, MarkerPositions(model), false).Count, 1);
    for (std::size_t slice = 1; slice <= model.size(); ++slice) {
        SCOPED_TRACE(slice);
        services_.files.ObservedSlice = slice;
        LoadImage(image.Bytes());
        EXPECT_EQ(analyser_.SoftenTiles(false), 1);
    }
}

TEST_F(WalksTest, CountMadeWhileLoadingInSlicesOfManyScanPieces) {
    // Each slice lands several of the pieces the marker search goes by:
    // the count goes no further than the walks found so far have started.
    const std::string image = MergingChains(1300, 4);
    std::vector<std::uint8_t> model(image.begin(), image.end());
    const std::int64_t expected = ModelSoften(model, MarkerPositions(model), false).Count;
    for (const std::size_t slice : {100000u, 150000u}) {
        SCOPED_TRACE(slice);
        services_.files.ObservedSlice = slice;
        LoadImage(image);
        EXPECT_EQ(analyser_.SoftenTiles(false), Clamp32(expected));
    }
}

TEST_F(WalksTest, CountOfIslandsAddedAfterTheLoadReachesTheImagesEnd) {
    // A count made anew, not while loading, over a chunk that ends on the
    // image's last byte: declared so, or declared past the end.
    for (const std::uint32_t length : {3u * 8u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(length);
        Canvas image(FirstHouseOffset + HeaderSize + 3 * 8);
        image.Marker(0);
        image.House(FirstHouseOffset, length);
        image.Tile(FirstHouseOffset + HeaderSize, Nearly);
        image.Tile(FirstHouseOffset + HeaderSize + 8, BadB);
        image.Tile(FirstHouseOffset + HeaderSize + 16, BadA);
        LoadImage(image.Bytes());
        analyser_.AddIsland(analyser_.Data);
        const auto [counted, repaired] = ExpectAsTheModel();
        EXPECT_EQ(counted, 4);
        EXPECT_EQ(repaired, 2);
    }
}

} // namespace
} // namespace harlequay::test
