// harlequay-cli's commands run in this process through cli::Run, with the
// game's registry entry held in memory and savegames in a temporary folder.
#include "Savegames.h"
#include "TestSupport.h"
#include "cli/Cli.h"
#include "install/GameRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

namespace harlequay::test {
namespace {

constexpr const char* Usage = "usage: harlequay-cli [--game-dir DIR] list\n";

// A registry held in memory that counts how often it is read.
class CountingRegistry : public FakeRegistry {
public:
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        ++Reads;
        return FakeRegistry::ReadValue(keyPath, valueName);
    }
    int Reads = 0;
};

// A file whose reads throw, as when memory runs out while its islands are
// indexed.
class ThrowingFile : public File {
public:
    explicit ThrowingFile(std::function<void()> raise) : raise_(std::move(raise)) {}
    std::int64_t Length() override { return 64; }
    std::size_t ReadAt(void*, std::size_t, std::int64_t) override {
        raise_();
        return 0;
    }
    std::size_t ReadAtObserved(void*, std::size_t, std::int64_t, ReadObserver&) override {
        raise_();
        return 0;
    }
    std::size_t WriteAt(const void*, std::size_t, std::int64_t) override { return 0; }
    bool Flush() override { return false; }

private:
    std::function<void()> raise_;
};

// The real file system with more faults to switch on.
class TestFileSystem : public FaultyFileSystem {
public:
    // Reading a file whose path holds ThrowFor runs Raise.
    std::string ThrowFor;
    std::function<void()> Raise;
    // A file opened for writing back cannot be read.
    bool FailReadBack = false;

    // Exclusive opens fail, and the system tells `why`.
    void Refuse(Refusal why) {
        FailOpenExclusive = true;
        ExclusiveRefusal = why;
    }

    std::unique_ptr<File> OpenRead(const std::string& path) override {
        return Throws(path) ? std::make_unique<ThrowingFile>(Raise)
                            : FaultyFileSystem::OpenRead(path);
    }
    std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) override {
        return Throws(path) ? std::make_unique<ThrowingFile>(Raise)
                            : FaultyFileSystem::OpenReadDenyWrite(path);
    }
    std::unique_ptr<File> OpenExclusive(const std::string& path) override {
        const std::optional<std::size_t> readLimit = ReadLimit;
        if (FailReadBack) {
            ReadLimit = 0;
        }
        std::unique_ptr<File> file = FaultyFileSystem::OpenExclusive(path);
        ReadLimit = readLimit;
        return file;
    }

private:
    bool Throws(const std::string& path) const {
        return Raise && !ThrowFor.empty() && path.find(ThrowFor) != std::string::npos;
    }
};

struct RunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

class RunTest : public ::testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args, bool terminal = false) {
        std::ostringstream out;
        std::ostringstream err;
        RunResult result;
        result.Status = cli::Run(args, registry_, files_, documents_, machine_, {out, terminal},
                                 {err, terminal});
        result.Out = out.str();
        result.Err = err.str();
        return result;
    }

    // Installs the game in the temporary folder, as the registry names it.
    void Install() {
        registry_.SetString(GameKey, InstallDirValue, temp_ / "game");
        temp_.MakeDir("game/savegame");
    }
    std::string Catalogue(const std::vector<std::string>& names) const {
        std::string text = "Objekt:   SPIELNAME\r\n";
        for (const std::string& name : names) {
            text += "  Name: \"" + name + "\",\r\n";
        }
        return temp_.WriteFile("game/GAME.DAT", text + "EndObj\r\n");
    }
    std::string InSavegameFolder(const std::string& name, const std::string& bytes) const {
        return temp_.WriteFile("game/savegame/" + name, bytes);
    }

    TempDir temp_;
    CountingRegistry registry_;
    TestFileSystem files_;
    FixedDocuments documents_;
    FakeMachineRegistry machine_;
};

TEST_F(RunTest, UsageErrorsExitWithTwoAndShowTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"repair", "game00.gam"},
        {"count"},
        {"fix"},
        {"list", "game00.gam"},
        {"--version", "x"},
        {"-v"},
        {"COUNT", "game00.gam"},
        {"--help", "list"},
        {"--game-dir"},
        {"--game-dir=", "list"},
        {"--game-dirt", "list"},
        {"--game-dir", "game"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& arg : args) {
            shown += "'" + arg + "' ";
        }
        const RunResult result = Run(args);
        EXPECT_EQ(result.Status, 2) << shown;
        EXPECT_EQ(result.Out, "") << shown;
        EXPECT_EQ(result.Err.rfind("harlequay-cli: ", 0), 0u) << shown << result.Err;
        EXPECT_NE(result.Err.find(Usage), std::string::npos) << shown << result.Err;
        EXPECT_EQ(registry_.Reads, 0) << shown;
    }
}

// The installation named on the command line is used instead of any that
// the registry names, and the registry is never read.
TEST_F(RunTest, AGameDirIsTheInstallationAndNothingIsLookedUp) {
    registry_.SetString(GameKey, InstallDirValue, temp_ / "elsewhere");
    temp_.MakeDir("elsewhere/savegame");
    temp_.WriteFile("elsewhere/savegame/game00.gam", MakeSavegame(9).Bytes);
    temp_.WriteFile("given/anno1602/GAME.DAT",
                    "Objekt:   SPIELNAME\r\nName: \"Erste\",\r\nEndObj;\r\n");
    temp_.WriteFile("given/anno1602/savegame/lastgame.gam", MakeSavegame(1).Bytes);
    const std::string first =
        temp_.WriteFile("given/anno1602/savegame/game00.gam", MakeSavegame(2).Bytes);
    const std::string given = temp_ / "given";

    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--game-dir", given}, {"--game-dir=" + given}}) {
        SCOPED_TRACE(option.front());
        const auto with = [&](std::vector<std::string> args) {
            args.insert(args.begin(), option.begin(), option.end());
            return Run(args);
        };
        registry_.Reads = 0;
        const RunResult list = with({"list"});
        EXPECT_EQ(list.Status, 0) << list.Err;
        EXPECT_EQ(list.Out, "0\tlastgame.gam\t1\tLast game\n1\tgame00.gam\t2\tErste\n");
        const RunResult count = with({"count", "game00.gam"});
        EXPECT_EQ(count.Out, first + ": 2 bad tiles\n");
        EXPECT_EQ(registry_.Reads, 0);
    }

    // A folder without the game says so, and is not looked past.
    const std::string empty = temp_.MakeDir("empty");
    const RunResult none = Run({"--game-dir", empty, "count", "game00.gam"});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(none.Err, "harlequay-cli: " + empty +
                            ": no installation of the game: it holds no savegame folder\n"
                            "harlequay-cli: game00.gam: not in the current folder, and there is "
                            "no savegame folder to look in\n");
    EXPECT_EQ(registry_.Reads, 0);
}

// Reading the registry can mean parsing a large Wine registry: only a bare
// name or the catalogue needs it, and then once for the whole run.
TEST_F(RunTest, TheRegistryIsReadOnlyWhenNeededAndOncePerRun) {
    Install();
    Catalogue({"Erste", "Zweite", "Dritte"});
    for (const char* name : {"lastgame.gam", "game00.gam", "game01.gam", "game02.gam"}) {
        InSavegameFolder(name, MakeSavegame(1).Bytes);
    }
    // Names that the current folder does not hold.
    InSavegameFolder("harlequay-test-1.gam", MakeSavegame(2).Bytes);
    InSavegameFolder("harlequay-test-2.gam", MakeSavegame(3).Bytes);
    const std::string a = temp_.WriteFile("saves/a.gam", MakeSavegame(1).Bytes);
    const std::string b = temp_.WriteFile("saves/b.gam", MakeSavegame(0).Bytes);

    const struct {
        std::vector<std::string> Args;
        int Reads;
    } cases[] = {
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"count", a, b}, 0},
        {{"fix", a, b}, 0},
        {{"count", "harlequay-test-1.gam", "harlequay-test-2.gam"}, 1},
        {{"count", a, "harlequay-test-1.gam", b, "harlequay-test-2.gam"}, 1},
        {{"list"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args[0] + " with " + std::to_string(c.Args.size() - 1) + " arguments");
        registry_.Reads = 0;
        const RunResult result = Run(c.Args);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_NE(result.Out, "");
        EXPECT_EQ(registry_.Reads, c.Reads);
    }
}

// Whatever is thrown while one file is worked on is reported for that file,
// as the window's exception display words it, and the next file goes on.
TEST_F(RunTest, ErrorsThrownForOneFileAreReportedAndTheNextGoesOn) {
    Install();
    Catalogue({"Erste"});
    const std::string last = InSavegameFolder("lastgame.gam", MakeSavegame(1).Bytes);
    InSavegameFolder("game00.gam", MakeSavegame(4).Bytes);
    const std::string boom = temp_.WriteFile("saves/boom.gam", MakeSavegame(1).Bytes);
    const Savegame savegame = MakeSavegame(2);

    const struct {
        std::function<void()> Raise;
        std::string Shown;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::runtime_error("Disk on fire"); }, "Disk on fire."},
        {[] { throw PlatformError("Cannot open file x"); }, "Cannot open file x."},
        {[] { throw 42; }, "Unknown error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        files_.Raise = c.Raise;
        const std::string good = temp_.WriteFile("saves/good.gam", savegame.Bytes);

        files_.ThrowFor = "boom";
        const RunResult count = Run({"count", boom, good});
        EXPECT_EQ(count.Status, 1);
        EXPECT_EQ(count.Out, good + ": 2 bad tiles\n");
        EXPECT_EQ(count.Err, "harlequay-cli: " + boom + ": " + c.Shown + "\n");

        const RunResult fix = Run({"fix", boom, good});
        EXPECT_EQ(fix.Status, 1);
        EXPECT_EQ(fix.Out, good + ": softened 2 tiles\n");
        EXPECT_EQ(fix.Err, "harlequay-cli: " + boom + ": " + c.Shown + "\n");
        EXPECT_EQ(ReadFileBytes(good), savegame.Repaired);

        // A catalogue entry gets "-", and the next entry is counted.
        files_.ThrowFor = "lastgame.gam";
        const RunResult entry = Run({"list"});
        EXPECT_EQ(entry.Status, 1);
        EXPECT_EQ(entry.Out, "0\tlastgame.gam\t-\tLast game\n1\tgame00.gam\t4\tErste\n");
        EXPECT_EQ(entry.Err, "harlequay-cli: " + last + ": " + c.Shown + "\n");

        files_.ThrowFor = "GAME.DAT";
        const RunResult list = Run({"list"});
        EXPECT_EQ(list.Status, 1);
        EXPECT_EQ(list.Out, "");
        EXPECT_EQ(list.Err, "harlequay-cli: " + c.Shown + "\n");
    }
}

TEST_F(RunTest, CountsReadAsEnglish) {
    const struct {
        int Bad;
        const char* Count;
        const char* Fix;
    } cases[] = {
        {0, ": 0 bad tiles\n", ": softened 0 tiles\n"},
        {1, ": 1 bad tile\n", ": softened 1 tile\n"},
        {2, ": 2 bad tiles\n", ": softened 2 tiles\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bad);
        const std::string path = temp_.WriteFile("saves/a.gam", MakeSavegame(c.Bad).Bytes);
        EXPECT_EQ(Run({"count", path}).Out, path + c.Count);
        EXPECT_EQ(Run({"fix", path}).Out, path + c.Fix);
    }
}

// The command line says what became of a file that could not be written
// back, which the window's one message leaves open.
TEST_F(RunTest, AFailedWriteBackSaysWhatBecameOfTheFile) {
    const Savegame savegame = MakeSavegame(3);
    std::size_t firstRepair = 0;
    while (savegame.Bytes[firstRepair] == savegame.Repaired[firstRepair]) {
        ++firstRepair;
    }
    // Up to and with the first repaired tile id.
    const std::size_t part = firstRepair + 2;
    const std::string partial = savegame.Repaired.substr(0, part) + savegame.Bytes.substr(part);
    std::string changed = savegame.Bytes;
    changed[0] ^= 1;
    const std::string unchanged = "; the file is unchanged";

    const struct {
        const char* What;
        std::function<void(TestFileSystem&, const std::string&)> Arrange;
        std::string Said;
        std::string Left;
        // Whether running fix again, once the cause is gone, completes it.
        bool Completes = true;
    } cases[] = {
        {"open in another program",
         [](TestFileSystem& files, const std::string&) { files.FailOpenExclusive = true; },
         "another program has it open" + unchanged, savegame.Bytes},
        {"locked", [](TestFileSystem& files, const std::string&) { files.Refuse(Refusal::Locked); },
         "another program holds a lock on it" + unchanged, savegame.Bytes},
        {"read-only",
         [](TestFileSystem& files, const std::string&) { files.Refuse(Refusal::ReadOnly); },
         "it is read-only" + unchanged, savegame.Bytes},
        {"on a read-only mount",
         [](TestFileSystem& files, const std::string&) { files.Refuse(Refusal::ReadOnlyMedium); },
         "it is on a read-only file system or medium" + unchanged, savegame.Bytes},
        {"refused for no reason told",
         [](TestFileSystem& files, const std::string&) { files.Refuse(Refusal::Unknown); },
         "it cannot be opened for writing" + unchanged, savegame.Bytes},
        {"unreadable", [](TestFileSystem& files, const std::string&) { files.FailReadBack = true; },
         "it cannot be read to make sure that it did not change" + unchanged, savegame.Bytes},
        {"saved again meanwhile",
         [&changed](TestFileSystem& files, const std::string& path) {
             files.BeforeExclusiveOpen = [path, &changed] { TempDir::Overwrite(path, changed); };
         },
         "it changed since it was read" + unchanged, changed},
        {"nothing written", [](TestFileSystem& files, const std::string&) { files.WriteLimit = 0; },
         "nothing could be written" + unchanged, savegame.Bytes},
        // The repair is written from its first tile id on.
        {"written part way",
         [](TestFileSystem& files, const std::string&) { files.WriteLimit = 2; },
         "the write stopped after 1 repaired tile; running fix again completes it", partial},
        {"written into the middle of a tile id that cannot be mended",
         [](TestFileSystem& files, const std::string&) {
             files.WriteLimit = 1;
             files.WriteCalls = 1;
         },
         "the write stopped inside a tile's id; that id is now neither bad nor repaired, and "
         "fix cannot find it again",
         savegame.Repaired.substr(0, firstRepair + 1) + savegame.Bytes.substr(firstRepair + 1),
         false},
        {"not confirmed on the disk",
         [](TestFileSystem& files, const std::string&) { files.FailFlush = true; },
         "the system cannot confirm that the repair reached the disk; the file may hold part of "
         "it, and running fix again completes it",
         savegame.Repaired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = temp_.WriteFile("saves/a.gam", savegame.Bytes);
        TestFileSystem faulty;
        c.Arrange(faulty, path);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(cli::Run({"fix", path}, registry_, faulty, documents_, machine_, {out}, {err}),
                  1);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(),
                  "harlequay-cli: " + path + ": Cannot write back the savegame: " + c.Said + "\n");
        EXPECT_EQ(ReadFileBytes(path), c.Left);

        // Once the cause is gone, running fix again completes the repair,
        // or, as it said, cannot.
        if (c.Left != changed) {
            const RunResult again = Run({"fix", path});
            EXPECT_EQ(again.Status, 0) << again.Err;
            EXPECT_EQ(ReadFileBytes(path) == savegame.Repaired, c.Completes);
        }
    }
}

TEST_F(RunTest, AMissingOrEmptyCatalogueFailsTheListWithItsPath) {
    const std::string catalogue = temp_ / "game/GAME.DAT";
    const struct {
        const char* What;
        std::function<void()> Arrange;
        std::string Err;
    } cases[] = {
        {"no installation", [] {}, "harlequay-cli: Cannot find your 1602 installation directory\n"},
        {"no catalogue", [this] { Install(); },
         "harlequay-cli: " + catalogue + ": Cannot find the savegame catalogue\n"},
        {"a folder named like it", [this] { temp_.MakeDir("game/GAME.DAT"); },
         "harlequay-cli: " + catalogue + ": Cannot find the savegame catalogue\n"},
        {"an empty catalogue",
         [this] {
             std::filesystem::remove(PathFromUtf8(temp_ / "game/GAME.DAT"));
             temp_.WriteFile("game/GAME.DAT", "");
         },
         "harlequay-cli: " + catalogue + ": Cannot open savegame\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        c.Arrange();
        const RunResult list = Run({"list"});
        EXPECT_EQ(list.Status, 1);
        EXPECT_EQ(list.Out, "");
        EXPECT_EQ(list.Err, c.Err);
    }
}

// A name in the catalogue, or a path, that holds a terminal's control
// sequence must not reach a terminal as one; a pipe gets the bytes.
TEST_F(RunTest, ATerminalSeesControlCharactersEscapedAndAPipeTheBytes) {
    Install();
    Catalogue({"Evil\x1B]0;owned\x07"});
    InSavegameFolder("lastgame.gam", MakeSavegame(0).Bytes);
    InSavegameFolder("game00.gam", MakeSavegame(2).Bytes);
    const std::string missing = temp_ / "saves/\x1B[2J.gam";
    auto escaped = [](std::string text) {
        for (std::size_t at = text.find('\x1B'); at != std::string::npos;
             at = text.find('\x1B', at)) {
            text.replace(at, 1, "\\033");
        }
        return text;
    };

    const RunResult shown = Run({"list"}, true);
    EXPECT_EQ(shown.Out,
              "0\tlastgame.gam\t0\tLast game\n1\tgame00.gam\t2\tEvil\\033]0;owned\\007\n");
    const RunResult piped = Run({"list"}, false);
    EXPECT_EQ(piped.Out, "0\tlastgame.gam\t0\tLast game\n1\tgame00.gam\t2\tEvil\x1B]0;owned\x07\n");

    const std::string message = "harlequay-cli: Cannot open savegame: " + missing + "\n";
    EXPECT_EQ(Run({"count", missing}, true).Err, escaped(message));
    EXPECT_EQ(Run({"count", missing}, false).Err, message);
}

} // namespace
} // namespace harlequay::test
