// Counting and repairing bad tiles, and the bounds of the chunk walk.
#include "SavegameBuilder.h"
#include "TestSupport.h"
#include "engine/Analyser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace harlequay::test {
namespace {

constexpr std::uint16_t Soft = 2631;

class SoftenTilesTest : public ::testing::Test {
protected:
    // Loads `image` through a file, as the program does.
    void LoadImage(const std::string& image) {
        path_ = dir_.WriteFile("island.gam", image);
        ASSERT_TRUE(analyser_.Load(path_));
    }
    std::string Image() const {
        return {reinterpret_cast<const char*>(analyser_.Data),
                static_cast<std::size_t>(analyser_.Size)};
    }

    TempDir dir_;
    FakeServices services_;
    Analyser analyser_{services_.Get()};
    std::string path_;
};

TEST_F(SoftenTilesTest, TileIsBadByIdAndEitherFlagField) {
    struct Case {
        std::uint16_t id;
        std::uint32_t a;
        std::uint32_t b;
        bool bad;
    };
    const Case cases[] = {
        {420, 7, 7, false},  {421, 7, 0, true},  {422, 0, 7, true},   {423, 7, 7, true},
        {424, 7, 15, true},  {425, 7, 0, false}, {421, 0, 0, false},  {424, 3, 15, false},
        {422, 0, 15, false}, {423, 6, 6, false}, {2631, 7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " A " << c.a << " B " << c.b);
        // Set every unexamined bit so that only the two fields can matter.
        const std::uint32_t others = ~TileFlags(7, 15);
        const Tile tile{c.id, TileFlags(c.a, c.b) | others, 0xBEEF};
        SavegameBuilder save;
        save.Island(3).House({tile}).Bytes("END!");
        const std::size_t entry = save.Offset() - 4 - 8;
        LoadImage(save.Build());
        const std::string before = Image();

        EXPECT_EQ(analyser_.SoftenTiles(false), c.bad ? 1 : 0);
        EXPECT_EQ(Image(), before);
        EXPECT_EQ(analyser_.SoftenTiles(true), c.bad ? 1 : 0);
        std::string expected = before;
        if (c.bad) {
            expected.replace(entry, 2, LittleEndian16(Soft));
        }
        EXPECT_EQ(Image(), expected);
        EXPECT_EQ(analyser_.SoftenTiles(true), 0);
    }
}

TEST_F(SoftenTilesTest, CountsEveryIslandAndEveryBuildingChunk) {
    const Tile bad{422, TileFlags(7, 0)};
    const Tile good{422, TileFlags(1, 1)};
    SavegameBuilder save;
    save.Island(1).House({bad, good, bad}).House({bad});
    save.Chunk("OTHER", 8, SavegameBuilder::Entry(bad)); // ends the first island's walk
    save.Island(2).House({}).House({bad, bad});
    save.Island(3).Chunk("inselhaus", 8, SavegameBuilder::Entry(bad)); // lower case: no building
    save.Island(4).House({bad}, std::string("INSELHAUSxyz\x01\x02\x03", 15));
    LoadImage(save.Build());

    ASSERT_EQ(analyser_.Islands.size(), 4u);
    EXPECT_EQ(analyser_.Islands[0].Number, 1);
    EXPECT_EQ(analyser_.Islands[3].Number, 4);
    EXPECT_EQ(analyser_.SoftenTiles(false), 6);
    EXPECT_EQ(analyser_.SoftenTiles(false), 6);
    EXPECT_EQ(analyser_.SoftenTiles(true), 6);
    EXPECT_EQ(analyser_.SoftenTiles(true), 0);
    EXPECT_EQ(analyser_.SoftenTiles(false), 0);
}

// Bad tiles in a building chunk of declared length `length` and `entries`
// whole bad entries actually present after it, then `tail`.
std::string OneChunk(std::uint32_t length, std::size_t entries, const std::string& tail = "") {
    std::string body;
    for (std::size_t k = 0; k < entries; ++k) {
        body += SavegameBuilder::Entry({424, TileFlags(0, 7)});
    }
    SavegameBuilder save;
    save.Island().Chunk("INSELHAUS", length, body + tail);
    return save.Build();
}

TEST_F(SoftenTilesTest, WalkStaysInsideTheImage) {
    const std::string nextChunk =
        SavegameBuilder().House({{421, TileFlags(7, 7)}, {421, TileFlags(7, 7)}}).Build();
    struct Case {
        const char* what;
        std::string image;
        std::int32_t count;
    };
    const Case cases[] = {
        {"length 0 reads the next header at once", OneChunk(0, 0, nextChunk), 2},
        {"length 12 has one entry, the next header 8 bytes on", OneChunk(12, 1, nextChunk), 3},
        {"length 13 also has one entry", OneChunk(13, 1, nextChunk), 3},
        {"entries running past the end: only whole ones", OneChunk(80, 3, "xyz"), 3},
        {"length near 2^32", OneChunk(0xFFFFFFF8u, 2, "1234567"), 2},
        {"length 2^32 - 1", OneChunk(0xFFFFFFFFu, 1), 1},
        {"header cut short",
         SavegameBuilder().Island().Bytes(std::string("INSELHAUS\0\0\0\0\0\0\0\x08\0", 18)).Build(),
         0},
        {"name without a header", SavegameBuilder().Island().Bytes("INSELHAUS").Build(), 0},
        {"island body cut short",
         SavegameBuilder()
             .Bytes(std::string(10, 'x'))
             .Chunk("INSEL5", 116, std::string(50, '\0'))
             .Build(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadImage(c.image);
        ASSERT_EQ(analyser_.Islands.size(), 1u);
        EXPECT_EQ(analyser_.SoftenTiles(false), c.count);
        EXPECT_EQ(analyser_.SoftenTiles(true), c.count);
        EXPECT_EQ(analyser_.SoftenTiles(false), 0);
    }
}

TEST_F(SoftenTilesTest, MarkerTooCloseToTheEndContributesNothing) {
    // The building chunk's header starts 136 bytes after the marker and needs
    // 20 bytes: cut anywhere inside it, the island contributes nothing.
    const std::string chunk = SavegameBuilder().House({{421, TileFlags(7, 0)}}).Build();
    const std::string island = "INSEL5" + std::string(130, '\x07');
    for (std::size_t cut = 0; cut < 20; ++cut) {
        LoadImage(island + chunk.substr(0, cut));
        ASSERT_EQ(analyser_.Islands.size(), 1u);
        EXPECT_EQ(analyser_.SoftenTiles(true), 0) << cut;
    }
    LoadImage(island + chunk);
    EXPECT_EQ(analyser_.SoftenTiles(false), 1) << "the whole chunk fits";

    for (const std::size_t size : {6u, 20u, 21u, 135u}) {
        LoadImage(std::string("INSEL5") + std::string(size - 6, 'I'));
        EXPECT_EQ(analyser_.SoftenTiles(true), 0) << size;
    }
}

TEST_F(SoftenTilesTest, IslandsSharingAChunkCountItPerWalkButRepairOnce) {
    // The second marker opens the first island's body, so its walk starts 20
    // bytes later: right after the first island's empty building chunk, on
    // the chunk both walks then reach.
    const Tile bad{423, TileFlags(7, 0)};
    SavegameBuilder save;
    save.Chunk("INSEL5", 116, "INSEL5" + std::string(110, '\0')).House({}).House({bad, bad});
    LoadImage(save.Build());
    ASSERT_EQ(analyser_.Islands.size(), 2u);

    EXPECT_EQ(analyser_.SoftenTiles(false), 4);
    EXPECT_EQ(analyser_.SoftenTiles(true), 2);
    EXPECT_EQ(analyser_.SoftenTiles(false), 0);
}

TEST_F(SoftenTilesTest, CountMadeWhileLoadingIsTheWalkOfTheWholeImage) {
    // Load counts each slice as it lands, so chunks and entries lie across
    // slice ends; the count must be the walk of the whole image until the
    // islands change.
    const Tile bad{423, TileFlags(7, 0)};
    const Tile good{421, TileFlags(1, 1)};
    std::vector<Tile> alternating;
    for (int k = 0; k < 37; ++k) {
        alternating.push_back(k % 2 == 0 ? bad : good);
    }
    std::string tenBad;
    for (int k = 0; k < 10; ++k) {
        tenBad += SavegameBuilder::Entry(bad);
    }
    SavegameBuilder save;
    save.Island(1).House({bad, good, bad, bad}).House(alternating); // 3 + 19
    save.Chunk("INSEL5", 116, "INSEL5" + std::string(110, '\0'))
        .House({})
        .House({bad, bad});                                                       // 2 twice
    save.Island(3).Chunk("INSELHAUS", 13, SavegameBuilder::Entry(bad) + "xxxxx"); // 1
    save.Island(4).Chunk("INSELHAUS", 800, tenBad + "xyz"); // 10 whole entries before the end
    constexpr std::int32_t Expected = 22 + 4 + 1 + 10;

    std::vector<std::optional<std::size_t>> slices{std::nullopt, std::size_t{1} << 30};
    for (std::size_t slice = 1; slice <= 45; ++slice) {
        slices.emplace_back(slice);
    }
    for (const std::optional<std::size_t>& slice : slices) {
        SCOPED_TRACE(slice ? std::to_string(*slice) : "native slices");
        services_.files.ObservedSlice = slice;
        LoadImage(save.Build());
        ASSERT_EQ(analyser_.Islands.size(), 5u);
        std::int32_t walked = 0;
        for (const Insel& island : analyser_.Islands) {
            walked += island.SoftenTiles(analyser_.Data, analyser_.Data + analyser_.Size, false);
        }
        EXPECT_EQ(walked, Expected);
        EXPECT_EQ(analyser_.SoftenTiles(false), Expected);

        // A further island counts from then on.
        analyser_.AddIsland(analyser_.Data);
        EXPECT_EQ(analyser_.SoftenTiles(false), Expected + 22);
    }
}

} // namespace
} // namespace harlequay::test
