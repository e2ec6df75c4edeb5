// Loading a savegame into the image, the island index, and writing it back.
#include "engine/Analyser.h"
#include "SavegameBuilder.h"
#include "TestSupport.h"
#include "install/GameRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <utility>

namespace harlequay::test {
namespace {

using ::testing::ElementsAre;

class AnalyserTest : public ::testing::Test {
protected:
    // Built from pointer and size, since a savegame holds zero bytes that would end a C string.
    // The result is a copy, so it keeps the present state when the image changes later.
    std::string Image() const {
        return {reinterpret_cast<const char*>(analyser_.Data),
                static_cast<std::size_t>(analyser_.Size)};
    }
    // A savegame with two islands and three bad tiles.
    static std::string Savegame() {
        // Id 421 with flags (7, 0) counts as bad and {1, 0} does not. That makes two bad tiles in
        // the first house and one in the second, the 3 that the tests expect from SoftenTiles.
        const Tile bad{421, TileFlags(7, 0)};
        SavegameBuilder save;
        save.Chunk("HEADER", 4, "abcd").Island(7).House({bad, {1, 0}, bad}).Island(9).House({bad});
        return save.Build();
    }

    // The savegame of Savegame() loaded from a file and repaired in the
    // image, with the file's writes limited to end right after the first
    // repaired byte, which is inside a tile id: the write of the repairs
    // starts at the first repaired id.
    struct CutShort {
        std::string path, original, repaired;
        std::size_t first = 0; // the first byte the repair changed
    };
    void RepairAndCutAfterTheFirstChange(CutShort& cut) {
        cut.original = Savegame();
        cut.path = dir_.WriteFile("a.gam", cut.original);
        ASSERT_TRUE(analyser_.Load(cut.path));
        ASSERT_EQ(analyser_.SoftenTiles(true), 3);
        cut.repaired = Image();
        while (cut.original[cut.first] == cut.repaired[cut.first]) {
            ++cut.first;
        }
        services_.files.WriteLimit = 1;
    }

    // An analyser of its own, with `bytes` loaded from a.gam and its `bad`
    // tiles repaired in the image, for the cases of a table.
    struct Repaired {
        std::string path;
        FakeServices services;
        Analyser analyser{services.Get()};
    };
    void LoadAndRepair(Repaired& fresh, const std::string& bytes, std::int32_t bad) {
        fresh.path = dir_.WriteFile("a.gam", bytes);
        ASSERT_TRUE(fresh.analyser.Load(fresh.path));
        ASSERT_EQ(fresh.analyser.SoftenTiles(true), bad);
    }

    TempDir dir_;
    FakeServices services_;
    // Must stay below services_: members are constructed in the order of declaration, and this one
    // is built from services_.Get().
    Analyser analyser_{services_.Get()};
};

TEST_F(AnalyserTest, ScanIndexesEveryMarkerWhereverItStands) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::size_t> markers;
    };
    // The scan goes by bytes, not by chunk structure, so a marker inside another chunk's body
    // counts: 20 header bytes plus "ab" put it at 22. In the overlapping case the match begun at 0
    // fails at byte 4, which is itself the start of a marker and must not be skipped.
    const Case cases[] = {
        {"empty file", "", {}},
        {"shorter than a marker", "INSEL", {}},
        {"marker is the whole file", "INSEL5", {0}},
        {"marker ends the file", "xyzINSEL5", {3}},
        {"other digit", "INSEL4INSELS", {}},
        {"overlapping candidates", "INSEINSEL5INSEL5", {4, 10}},
        {"inside another chunk's body",
         SavegameBuilder().Chunk("OTHER", 10, "abINSEL5cd").Build(),
         {22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.WriteFile("scan.gam", c.bytes);
        ASSERT_TRUE(analyser_.Load(path));
        EXPECT_EQ(analyser_.FileName, path);
        EXPECT_EQ(analyser_.Size, static_cast<std::int32_t>(c.bytes.size()));
        EXPECT_EQ(Image(), c.bytes);
        // A marker is indexed even when the file ends right after it and leaves no room for a
        // body.
        EXPECT_EQ(analyser_.Islands.size(), c.markers.size());

        // With room after it, each island's body is found 20 bytes on.
        ASSERT_TRUE(analyser_.Load(dir_.WriteFile("scan.gam", c.bytes + std::string(20, '\0'))));
        std::vector<std::size_t> found;
        for (const Insel& island : analyser_.Islands) {
            // Data points at the body, so the marker stands 20 bytes before it. This holds just
            // for islands that have a body, hence the padding.
            found.push_back(static_cast<std::size_t>(island.Data - analyser_.Data) - 20);
        }
        EXPECT_EQ(found, c.markers);
    }
    EXPECT_TRUE(services_.messages.Shown.empty());
}

// `size` bytes thick with parts of the marker, and whole markers at `markers`.
std::string MarkerSoup(std::size_t size, const std::vector<std::size_t>& markers) {
    // The seed is the size, so a given size yields the same bytes on each run and a failure can be
    // repeated.
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    constexpr char Letters[] = "INSEL5INSEL5x";
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // The array also holds the terminating NUL; subtracting 1 keeps it out of the draw.
        byte = Letters[random() % (sizeof Letters - 1)];
    }
    for (const std::size_t at : markers) {
        bytes.replace(at, 6, "INSEL5");
    }
    return bytes;
}

// Compares the index with a plain search at every offset, for slices from a single byte up to more
// than the whole file.
TEST_F(AnalyserTest, ScanFindsTheSameIslandsHoweverTheReadLandsInSlices) {
    // Each slice is scanned as it lands; a marker or its number byte may lie
    // across the end of a slice, and the last slice ends with the image.
    std::vector<std::size_t> nearBoundaries{0, 599994};
    for (const std::size_t boundary : {65536u, 131072u, 262144u, 524288u}) {
        // At 26 bytes before the boundary, marker and number byte both lie ahead of it. At 20 the
        // number is the first byte of the next slice, at 14 it lies 6 bytes into it, and at 3 the
        // marker itself is split in half.
        for (const std::size_t before : {26u, 20u, 14u, 3u}) {
            nearBoundaries.push_back(boundary - before);
        }
    }
    // The marker at 394 fills the last 6 of the 400 bytes and so has no body. The number byte of
    // the one at 100 is at 120, directly before the next marker.
    const std::string small = MarkerSoup(400, {0, 30, 57, 100, 121, 200, 394});
    const std::string large = MarkerSoup(600000, nearBoundaries);
    std::vector<std::pair<const std::string*, std::optional<std::size_t>>> cases{
        {&large, std::nullopt}, {&large, 4093}, {&large, std::size_t{1} << 30}};
    // From marker start to number byte is 21 bytes, so these slices run from far shorter than that
    // span to a little longer.
    for (std::size_t slice = 1; slice <= 25; ++slice) {
        cases.emplace_back(&small, slice);
    }
    for (const auto& [bytes, slice] : cases) {
        SCOPED_TRACE(::testing::Message() << bytes->size() << " bytes in slices of "
                                          << (slice ? std::to_string(*slice) : "the native"));
        std::vector<std::pair<std::size_t, std::int32_t>> expected;
        // The expected islands are searched for rather than taken from the planted positions,
        // because the random letters can spell a marker by chance.
        for (std::size_t at = 0; at + 6 <= bytes->size(); ++at) {
            if (bytes->compare(at, 6, "INSEL5") == 0) {
                const std::size_t body = at + 20;
                expected.emplace_back(
                    at, body < bytes->size() ? static_cast<std::uint8_t>((*bytes)[body]) : -1);
            }
        }
        services_.files.ObservedSlice = slice;
        ASSERT_TRUE(analyser_.Load(dir_.WriteFile("sliced.gam", *bytes)));
        EXPECT_EQ(Image(), *bytes);
        std::vector<std::pair<std::size_t, std::int32_t>> found;
        for (const Insel& island : analyser_.Islands) {
            // A body position gives back its marker, but an island numbered -1 does not tell where
            // its marker stood. It is taken to be the one planted in the last 6 bytes.
            const auto at = static_cast<std::size_t>(island.Data - analyser_.Data);
            // An island without a body points at the end of the image.
            found.emplace_back(island.Number == -1 ? bytes->size() - 6 : at - 20, island.Number);
        }
        EXPECT_EQ(found, expected);
    }
}

TEST_F(AnalyserTest, IslandNumberIsTheFirstByteOfItsBody) {
    // The first body is the byte at 20, and C8 must read as 200, not as a negative char. The
    // second marker starts at 21, so its body would start at 41, which is the size of the file.
    const std::string path = dir_.WriteFile("n.gam", "INSEL5" + std::string(14, '\0') + "\xC8" +
                                                         "INSEL5" + std::string(14, '\0'));
    ASSERT_TRUE(analyser_.Load(path));
    ASSERT_EQ(analyser_.Islands.size(), 2u);
    EXPECT_EQ(analyser_.Islands[0].Number, 200);
    EXPECT_EQ(analyser_.Islands[1].Number, -1) << "its body starts at the end of the image";

    // The number is the byte as it was when the island was indexed, and
    // islands added later go after those of the load, in any number.
    analyser_.Data[20] = 7;
    for (int k = 0; k < 100; ++k) {
        // AddIsland takes the address of the marker, not of the body: 0 leads to the body at 20,
        // and 21 to the end of the image at 41.
        analyser_.AddIsland(analyser_.Data + (k % 2 == 0 ? 0 : 21));
    }
    ASSERT_EQ(analyser_.Islands.size(), 102u);
    EXPECT_EQ(analyser_.Islands[0].Number, 200);
    // The load left two islands, so index k has the same parity as the loop counter that added it.
    // The even ones read the changed byte, 7, while island 0 above still has 200.
    for (std::size_t k = 2; k < analyser_.Islands.size(); ++k) {
        const Insel island = analyser_.Islands[k];
        EXPECT_EQ(island.Data, analyser_.Data + (k % 2 == 0 ? 20 : 41)) << k;
        EXPECT_EQ(island.Number, k % 2 == 0 ? 7 : -1) << k;
    }
}

TEST_F(AnalyserTest, BareNameIsCompletedWithTheSavegameFolder) {
    const std::string install = dir_.MakeDir("Anno");
    const std::string path = dir_.WriteFile("Anno/savegame/game00.gam", Savegame());
    // The folder is stored with a trailing backslash, and FileName must still equal the path that
    // WriteFile returned.
    services_.registry.SetString(GameKey, InstallDirValue, install + "\\");

    ASSERT_TRUE(analyser_.Load("game00.gam"));
    EXPECT_EQ(analyser_.FileName, path);
    EXPECT_EQ(analyser_.Islands.size(), 2u);
    EXPECT_TRUE(services_.messages.Shown.empty());
}

TEST_F(AnalyserTest, BareNameWithoutInstallationIsLookedForInTheRoot) {
    // With no folder in the registry the user is asked for one, and cancelling leaves the root as
    // the place to look. Both messages are expected, in this order.
    services_.browser.AnswerCancel();
    EXPECT_FALSE(analyser_.Load("no-such-savegame-here.gam"));
    EXPECT_THAT(services_.messages.Shown,
                ElementsAre("Cannot find your 1602 installation directory",
                            std::string("Cannot open savegame: ") + RootFolder +
                                "no-such-savegame-here.gam"));
}

TEST_F(AnalyserTest, FailedOpenLeavesThePreviousImage) {
    const std::string a = dir_.WriteFile("a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(a));
    const std::uint8_t* data = analyser_.Data;

    const std::string missing = dir_ / "b.gam";
    const std::string folder = dir_.MakeDir("c.gam");
    // A folder that bears a savegame's name must fail just like a missing file. Data is compared
    // as a pointer, so the old buffer itself has to survive.
    for (const std::string& path : {missing, folder}) {
        EXPECT_FALSE(analyser_.Load(path));
        EXPECT_EQ(services_.messages.Shown.back(), "Cannot open savegame: " + path);
        EXPECT_EQ(analyser_.FileName, a);
        EXPECT_EQ(analyser_.Data, data);
        EXPECT_EQ(analyser_.Islands.size(), 2u);
        // With false, SoftenTiles counts and changes nothing, which is why the second pass of the
        // loop gets 3 again.
        EXPECT_EQ(analyser_.SoftenTiles(false), 3);
    }
}

TEST_F(AnalyserTest, ShortReadLeavesTheAnalyserCleared) {
    ASSERT_TRUE(analyser_.Load(dir_.WriteFile("a.gam", Savegame())));
    const std::string b = dir_.WriteFile("b.gam", Savegame());
    // Set after the first load, so it cuts the read of b alone. Unlike a failed open, a read that
    // breaks off has already given up the previous image, and the analyser must end up empty
    // rather than half filled.
    services_.files.ReadLimit = 100;

    EXPECT_FALSE(analyser_.Load(b));
    EXPECT_THAT(services_.messages.Shown, ElementsAre("Cannot read savegame: " + b));
    EXPECT_TRUE(analyser_.FileName.empty());
    EXPECT_TRUE(analyser_.Islands.empty());
    EXPECT_EQ(analyser_.SoftenTiles(true), 0);

    EXPECT_FALSE(analyser_.WriteBack());
    EXPECT_EQ(services_.messages.Shown.back(), "Cannot write back the savegame");
}

TEST_F(AnalyserTest, FileTooLargeForTheImageIsRefusedUntouched) {
    const std::string a = dir_.WriteFile("a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(a));
    const std::int32_t size = analyser_.Size;
    const std::string huge = dir_.WriteFile("huge.gam", "");
    // 2^31 bytes is one more than the largest std::int32_t, the type that holds Size. The refusal
    // has to come before the previous image is dropped.
    std::filesystem::resize_file(PathFromUtf8(huge),
                                 std::uintmax_t{1} << 31); // sparse: no disk used

    EXPECT_FALSE(analyser_.Load(huge));
    EXPECT_THAT(services_.messages.Shown, ElementsAre("Cannot read savegame: " + huge));
    EXPECT_EQ(analyser_.FileName, a);
    EXPECT_EQ(analyser_.Size, size);
    EXPECT_EQ(analyser_.Islands.size(), 2u);
}

TEST_F(AnalyserTest, LoadsAFileThatAnotherProgramHoldsOpenForWriting) {
    const std::string path = dir_.WriteFile("a.gam", Savegame());
    // The holder stays open through the load. Reading is allowed here, whereas WriteBack refuses a
    // file held this way.
    const FileHolder game(path);
    ASSERT_TRUE(analyser_.Load(path));
    EXPECT_EQ(analyser_.SoftenTiles(false), 3);
    EXPECT_TRUE(services_.messages.Shown.empty());
}

TEST_F(AnalyserTest, WriteBackStoresTheRepairInPlace) {
    const std::string original = Savegame();
    const std::string path = dir_.WriteFile("a.gam", original);
    ASSERT_TRUE(analyser_.Load(path));
    ASSERT_EQ(analyser_.SoftenTiles(true), 3);
    const std::string repaired = Image();

    // Only the ids of the bad tiles change.
    std::string expected = original;
    const std::string bad = SavegameBuilder::Entry({421, TileFlags(7, 0)});
    // Searching again from the same position is enough, since the replaced entry no longer
    // matches. The search is for the whole entry with its flags, so an id alone does not match.
    for (auto at = expected.find(bad); at != std::string::npos; at = expected.find(bad, at)) {
        expected.replace(at, 2, LittleEndian16(2631));
    }
    ASSERT_EQ(repaired, expected);

    ASSERT_TRUE(analyser_.WriteBack());
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_TRUE(services_.messages.Shown.empty());

    // Written once, the file is the baseline for the next write.
    ASSERT_TRUE(analyser_.WriteBack());
    ASSERT_TRUE(analyser_.Load(path));
    EXPECT_EQ(analyser_.SoftenTiles(false), 0);
}

TEST_F(AnalyserTest, WriteBackOfARepairAcrossTheCheckedBlocks) {
    // The file is checked against the image a MiB at a time: a repaired id
    // whose two bytes lie either side of a MiB's end is the file's as loaded.
    constexpr std::size_t Mib = std::size_t{1} << 20;
    constexpr std::size_t Body = 3 + 20 + 116 + 20; // three bytes before the island
    const Tile bad{422, TileFlags(0, 7)};
    std::vector<Tile> tiles((Mib - Body) / 8 + 2, Tile{1, 0});
    tiles[(Mib - 1 - Body) / 8] = bad;
    SavegameBuilder save;
    save.Bytes("abc").Island(1).House(tiles);
    const std::string original = save.Build();
    ASSERT_EQ(original.substr(Mib - 1, 2), LittleEndian16(422));
    const std::string path = dir_.WriteFile("a.gam", original);
    ASSERT_TRUE(analyser_.Load(path));
    ASSERT_EQ(analyser_.SoftenTiles(true), 1);
    ASSERT_TRUE(analyser_.WriteBack());
    std::string expected = original;
    expected.replace(Mib - 1, 2, LittleEndian16(2631));
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(AnalyserTest, ReloadDropsARepairThatWasNotWritten) {
    const std::string path = dir_.WriteFile("a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(path));
    ASSERT_EQ(analyser_.SoftenTiles(true), 3);
    ASSERT_TRUE(analyser_.Load(path));
    EXPECT_EQ(analyser_.SoftenTiles(false), 3);
}

TEST_F(AnalyserTest, WriteBackRefusesAndKeepsTheFile) {
    using Holder = std::optional<FileHolder>;
    struct Case {
        const char* what;
        std::function<void(const std::string& path, Holder& holder)> arrange;
    };
    // Each case runs between the repair and the write-back. The file must then match what was
    // loaded in every byte and in length, even where no tile is touched.
    const Case cases[] = {
        {"file removed",
         [](const std::string& path, Holder&) { std::filesystem::remove(PathFromUtf8(path)); }},
        {"file held open by another program",
         [](const std::string& path, Holder& holder) { holder.emplace(path); }},
        {"saved again with a changed byte",
         [](const std::string& path, Holder&) {
             std::string bytes = ReadFileBytes(path);
             bytes[1] ^= 1;
             TempDir::Overwrite(path, bytes);
         }},
        {"saved again longer",
         [](const std::string& path, Holder&) {
             TempDir::Overwrite(path, ReadFileBytes(path) + "x");
         }},
        {"saved again shorter",
         [](const std::string& path, Holder&) {
             const std::string bytes = ReadFileBytes(path);
             TempDir::Overwrite(path, bytes.substr(0, bytes.size() - 1));
         }},
        {"a repaired tile changed by the game",
         [](const std::string& path, Holder&) {
             std::string bytes = ReadFileBytes(path);
             const auto at = bytes.find(SavegameBuilder::Entry({421, TileFlags(7, 0)}));
             // 421 is 0x01A5 with the low byte first, so A6 in the first byte makes it 422.
             // Writing the repair now would overwrite the game's newer tile.
             bytes[at] = static_cast<char>(0xA6); // 421 became 422
             TempDir::Overwrite(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.WriteFile("a.gam", Savegame());
        ASSERT_TRUE(analyser_.Load(path));
        ASSERT_EQ(analyser_.SoftenTiles(true), 3);
        // Lives for one pass of the loop, so the file is released before the next case writes it
        // again.
        Holder holder;
        ASSERT_NO_FATAL_FAILURE(c.arrange(path, holder));
        const bool existed = std::filesystem::exists(PathFromUtf8(path));
        const std::string before = existed ? ReadFileBytes(path) : "";
        // Messages pile up over the cases, and the check below expects exactly one.
        services_.messages.Shown.clear();

        EXPECT_FALSE(analyser_.WriteBack());
        EXPECT_THAT(services_.messages.Shown, ElementsAre("Cannot write back the savegame"));
        EXPECT_EQ(std::filesystem::exists(PathFromUtf8(path)), existed) << "never created";
        if (existed) {
            EXPECT_EQ(ReadFileBytes(path), before);
        }
    }
}

// Success means the repair is on the disk, where a power cut cannot undo it.
TEST_F(AnalyserTest, WriteBackFailsWhenTheDiskDoesNotConfirmTheWrite) {
    const std::string path = dir_.WriteFile("a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(path));
    ASSERT_EQ(analyser_.SoftenTiles(true), 3);
    services_.files.FailFlush = true;

    EXPECT_FALSE(analyser_.WriteBack());
    EXPECT_THAT(services_.messages.Shown, ElementsAre("Cannot write back the savegame"));

    // The repair stays in the image and lands once the disk takes it.
    services_.files.FailFlush = false;
    // The failed attempt may already have put the repaired bytes in the file, so the retry must
    // not take them for another program's change.
    EXPECT_TRUE(analyser_.WriteBack());
    ASSERT_TRUE(analyser_.Load(path));
    EXPECT_EQ(analyser_.SoftenTiles(false), 0);
}

TEST_F(AnalyserTest, WriteThatFailsPartWayCanBeRetried) {
    CutShort cut;
    ASSERT_NO_FATAL_FAILURE(RepairAndCutAfterTheFirstChange(cut));
    const auto& [path, original, repaired, first] = cut;

    EXPECT_FALSE(analyser_.WriteBack());
    EXPECT_THAT(services_.messages.Shown, ElementsAre("Cannot write back the savegame"));
    // The half-written id got its old byte back: every id is old or repaired.
    EXPECT_EQ(ReadFileBytes(path), repaired.substr(0, first) + original.substr(first));
    EXPECT_EQ(analyser_.LastWriteBack().TilesWritten, 0u);
    EXPECT_FALSE(analyser_.LastWriteBack().TileCut);

    // The image keeps its repair; nothing new to soften, and the retry lands.
    services_.files.WriteLimit.reset();
    EXPECT_EQ(analyser_.SoftenTiles(true), 0);
    EXPECT_TRUE(analyser_.WriteBack());
    EXPECT_EQ(ReadFileBytes(path), repaired);
}

// When even the old byte cannot be put back, the half-written id is told of.
TEST_F(AnalyserTest, WriteCutInsideAnIdThatCannotBeMendedSaysSo) {
    CutShort cut;
    ASSERT_NO_FATAL_FAILURE(RepairAndCutAfterTheFirstChange(cut));
    const auto& [path, original, repaired, first] = cut;
    services_.files.WriteCalls = 1;

    EXPECT_FALSE(analyser_.WriteBack());
    EXPECT_EQ(ReadFileBytes(path), repaired.substr(0, first + 1) + original.substr(first + 1));
    EXPECT_EQ(analyser_.LastWriteBack().Outcome, WriteBackOutcome::ShortWrite);
    EXPECT_EQ(analyser_.LastWriteBack().TilesWritten, 0u);
    EXPECT_TRUE(analyser_.LastWriteBack().TileCut);
}

// Linux keeps no one out of a file opened exclusively who ignores its lock:
// a program that changes the file while the repair is written loses nothing
// but the repaired ids' bytes, and a change to those stops the write there.
TEST_F(AnalyserTest, AChangeMadeWhileTheRepairIsWrittenIsNotWrittenOver) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps every other writer out of a file opened exclusively";
#endif
    const Tile bad{421, TileFlags(7, 0)};
    SavegameBuilder save;
    save.Chunk("HEADER", 4, "abcd").Island(1).House({bad});
    const std::size_t first = save.Offset() - 8;
    save.Chunk("FILLER", 8000, std::string(8000, 'f')).Island(2).House({bad});
    const std::size_t second = save.Offset() - 8;
    const std::string original = save.Build();

    const struct {
        const char* What;
        std::size_t Changed; // the byte the other program changes
        bool Written;
        std::size_t Tiles;
    } cases[] = {
        {"outside the repaired ids", 0, true, 2},
        {"inside a repaired id not yet written", second + 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Repaired fresh;
        ASSERT_NO_FATAL_FAILURE(LoadAndRepair(fresh, original, 2));
        auto& [path, services, analyser] = fresh;
        std::string expected = original;
        expected[first] = static_cast<char>(2631 & 0xFF);
        expected[first + 1] = static_cast<char>(2631 >> 8);
        if (c.Written) {
            expected[second] = expected[first];
            expected[second + 1] = expected[first + 1];
        }
        expected[c.Changed] ^= 0x40;
        bool changed = false;
        services.files.BeforeWrite = [&](std::int64_t) {
            if (!std::exchange(changed, true)) {
                std::string theirs = original;
                theirs[c.Changed] ^= 0x40;
                TempDir::Overwrite(path, theirs);
            }
        };

        EXPECT_EQ(analyser.WriteBack(), c.Written);
        EXPECT_EQ(analyser.LastWriteBack().Outcome,
                  c.Written ? WriteBackOutcome::Written : WriteBackOutcome::Changed);
        EXPECT_EQ(analyser.LastWriteBack().TilesWritten, c.Tiles);
        EXPECT_EQ(ReadFileBytes(path), expected);
    }
}

// The reports behind the messages, for a caller that words its own: what
// failed and the path, with no message shown.
TEST_F(AnalyserTest, LoadAndWriteBackReportWithoutAMessage) {
    const std::string path = dir_.WriteFile("a.gam", Savegame());
    const std::string missing = dir_ / "missing.gam";
    EXPECT_EQ(analyser_.LoadFrom(missing).Outcome, LoadOutcome::NotOpened);
    EXPECT_EQ(analyser_.LoadFrom(missing).Path, missing);
    services_.files.ReadLimit = 10;
    EXPECT_EQ(analyser_.LoadFrom(path).Outcome, LoadOutcome::ShortRead);
    services_.files.ReadLimit.reset();
    const LoadReport loaded = analyser_.LoadFrom(path);
    EXPECT_EQ(loaded.Outcome, LoadOutcome::Loaded);
    EXPECT_EQ(loaded.Path, path);
    EXPECT_EQ(analyser_.FileName, path);

    ASSERT_EQ(analyser_.SoftenTiles(true), 3);
    services_.files.FailOpenExclusive = true;
    services_.files.ExclusiveRefusal = Refusal::ReadOnlyMedium;
    EXPECT_EQ(analyser_.WriteRepairs().Outcome, WriteBackOutcome::NotOpened);
    EXPECT_EQ(analyser_.LastWriteBack().Refused, Refusal::ReadOnlyMedium);
    EXPECT_EQ(analyser_.LastWriteBack().Path, path);
    services_.files.FailOpenExclusive = false;
    EXPECT_EQ(analyser_.WriteRepairs().TilesWritten, 3u);
    EXPECT_TRUE(services_.messages.Shown.empty());
}

// How a write-back ended, for a caller that explains more than the message.
TEST_F(AnalyserTest, WriteBackTellsHowItEnded) {
    const std::string original = Savegame();
    const struct {
        const char* What;
        std::function<void(FaultyFileSystem&, const std::string& path)> Arrange;
        WriteBackOutcome Outcome;
        std::size_t Written; // tiles
    } cases[] = {
        {"written", [](FaultyFileSystem&, const std::string&) {}, WriteBackOutcome::Written, 3},
        {"not opened",
         [](FaultyFileSystem& files, const std::string&) { files.FailOpenExclusive = true; },
         WriteBackOutcome::NotOpened, 0},
        {"unreadable", [](FaultyFileSystem& files, const std::string&) { files.ReadLimit = 10; },
         WriteBackOutcome::Unreadable, 0},
        {"saved again with a changed byte",
         [&original](FaultyFileSystem&, const std::string& path) {
             std::string changed = original;
             changed[0] ^= 1;
             TempDir::Overwrite(path, changed);
         },
         WriteBackOutcome::Changed, 0},
        {"saved again longer",
         [&original](FaultyFileSystem&, const std::string& path) {
             TempDir::Overwrite(path, original + "x");
         },
         WriteBackOutcome::Changed, 0},
        {"nothing written",
         [](FaultyFileSystem& files, const std::string&) { files.WriteLimit = 0; },
         WriteBackOutcome::ShortWrite, 0},
        // The write stops right after the first id, whole.
        {"stopped after an id",
         [](FaultyFileSystem& files, const std::string&) { files.WriteLimit = 2; },
         WriteBackOutcome::ShortWrite, 1},
        // The first island's two ids lie within 33 bytes of the first.
        {"written part way",
         [](FaultyFileSystem& files, const std::string&) { files.WriteLimit = 33; },
         WriteBackOutcome::ShortWrite, 2},
        {"not confirmed",
         [](FaultyFileSystem& files, const std::string&) { files.FailFlush = true; },
         WriteBackOutcome::NotFlushed, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Repaired fresh;
        ASSERT_NO_FATAL_FAILURE(LoadAndRepair(fresh, original, 3));
        auto& [path, services, analyser] = fresh;
        c.Arrange(services.files, path);

        EXPECT_EQ(analyser.WriteBack(), c.Outcome == WriteBackOutcome::Written);
        EXPECT_EQ(analyser.LastWriteBack().Outcome, c.Outcome);
        EXPECT_EQ(analyser.LastWriteBack().TilesWritten, c.Written);
        // The window's one message, whatever happened.
        const std::vector<std::string> message{"Cannot write back the savegame"};
        EXPECT_EQ(services.messages.Shown,
                  c.Outcome == WriteBackOutcome::Written ? std::vector<std::string>{} : message);

        // Once the fault is gone, the next write puts in the tiles still
        // missing, and says so; a changed file stays refused.
        if (c.Outcome != WriteBackOutcome::Changed) {
            services.files = FaultyFileSystem();
            EXPECT_TRUE(analyser.WriteBack());
            EXPECT_EQ(analyser.LastWriteBack().TilesWritten, 3 - c.Written);
        }
    }
}

} // namespace
} // namespace harlequay::test
