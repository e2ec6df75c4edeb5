// Runs the built harlequay-cli on savegames and Wine prefixes made in a
// temporary folder.
#include "ChildProcess.h"
#include "SavegameBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* Usage = "usage: harlequay-cli list\n";
constexpr const char* InstallDirValue = R"("INSTALL_DIR"="C:\\Games\\ANNO1602\\")";

// A savegame with `bad` bad tiles among tiles that are not bad, and the same
// savegame as it must look once repaired.
struct Savegame {
    std::string Bytes;
    std::string Repaired;
};

Savegame MakeSavegame(int bad) {
    SavegameBuilder builder;
    builder.Chunk("SZENE", 4, "\x01\x02\x03\x04").Island(3);
    std::vector<Tile> tiles{{425, TileFlags(7, 7)}, {421, TileFlags(3, 15)}};
    for (int k = 0; k < bad; ++k) {
        const auto id = static_cast<std::uint16_t>(421 + k % 4);
        tiles.push_back({id, k % 2 == 0 ? TileFlags(7, 0) : TileFlags(0, 7), 0x5A5A});
    }
    const std::size_t body = builder.Offset() + 20;
    builder.House(tiles).Chunk("SHIP", 8, SavegameBuilder::Entry({422, TileFlags(7, 7)}));

    Savegame savegame{builder.Build(), builder.Build()};
    for (std::size_t k = 2; k < tiles.size(); ++k) {
        savegame.Repaired.replace(body + 8 * k, 2, LittleEndian16(2631));
    }
    return savegame;
}

class CliTest : public ::testing::Test {
protected:
    // Runs harlequay-cli with WINEPREFIX and HOME inside the temporary folder.
    ChildResult Cli(const std::vector<std::string>& args) const {
        return RunChild(HARLEQUAY_CLI, args, Environment(true));
    }

    std::vector<std::string> Environment(bool withWinePrefix) const {
        std::vector<std::string> environment = SanitizerEnvironment();
        environment.push_back("HOME=" + temp_ / "home");
        if (withWinePrefix) {
            environment.push_back("WINEPREFIX=" + temp_ / "prefix");
        }
        return environment;
    }

    // A Wine prefix at `prefix` (relative to the temporary folder) whose
    // registry holds `value` for the game, with drive C: and the game's
    // savegame folder. Returns the savegame folder, relative like `prefix`.
    std::string MakeInstallation(const std::string& prefix = "prefix",
                                 const std::string& value = InstallDirValue) const {
        temp_.WriteFile(prefix + "/user.reg",
                        "WINE REGISTRY Version 2\n"
                        ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                        "\n"
                        "[Software\\\\ANNO1602] 1797312381\n" +
                            value + "\n");
        temp_.MakeDir(prefix + "/dosdevices");
        fs::create_directory_symlink("../drive_c", temp_ / (prefix + "/dosdevices/c:"));
        const std::string folder = prefix + "/drive_c/Games/ANNO1602/savegame";
        temp_.MakeDir(folder);
        return folder;
    }

    // Runs harlequay-cli with `args` while `path` is locked, as the game
    // holding a savegame open locks it, which keeps us from writing it.
    ChildResult WhileLocked(const std::string& path, const std::vector<std::string>& args) const {
        const int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(holder, 0) << path;
        EXPECT_EQ(::flock(holder, LOCK_EX), 0) << path;
        ChildResult result = Cli(args);
        ::close(holder);
        return result;
    }

    TempDir temp_;
};

// The path printed at the start of a result line, before ": ".
std::string PathOf(const std::string& line) {
    return line.substr(0, line.rfind(": "));
}

TEST_F(CliTest, HelpDescribesEveryCommandAndVersionComesFromTheBuild) {
    const ChildResult help = Cli({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind(Usage, 0), 0u) << help.Out;
    for (const char* text : {"count FILE...", "fix FILE...", "POSITION FILE COUNT NAME",
                             "PATH: N bad tiles", "PATH: softened N tiles", "WINEPREFIX"}) {
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(help.Err, "");

    const ChildResult version = Cli({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, std::string("harlequay-cli ") + HARLEQUAY_VERSION + "\n");
    EXPECT_EQ(version.Err, "");
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndShowTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},      {"repair", "game00.gam"}, {"count"},
        {"fix"}, {"list", "game00.gam"},   {"--version", "x"},
        {"-v"},  {"COUNT", "game00.gam"},
    };
    for (const auto& args : cases) {
        const ChildResult result = Cli(args);
        std::string shown;
        for (const std::string& arg : args) {
            shown += "'" + arg + "' ";
        }
        EXPECT_TRUE(result.Exited) << shown;
        EXPECT_EQ(result.ExitCode, 2) << shown;
        EXPECT_EQ(result.Out, "") << shown;
        EXPECT_EQ(result.Err.rfind("harlequay-cli: ", 0), 0u) << shown << result.Err;
        EXPECT_NE(result.Err.find(Usage), std::string::npos) << shown << result.Err;
    }
}

TEST_F(CliTest, CountPrintsTheBadTilesAndChangesNothing) {
    const Savegame savegame = MakeSavegame(5);
    const std::string path = temp_.WriteFile("saves/a.gam", savegame.Bytes);

    const ChildResult result = Cli({"count", path});

    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, path + ": 5 bad tiles\n");
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(ReadFileBytes(path), savegame.Bytes);
}

TEST_F(CliTest, FixRepairsInPlaceAndACountAfterwardsFindsNone) {
    const Savegame savegame = MakeSavegame(6);
    const std::string path = temp_.WriteFile("saves/a.gam", savegame.Bytes);

    const ChildResult fix = Cli({"fix", path});
    EXPECT_EQ(fix.ExitCode, 0);
    EXPECT_EQ(fix.Out, path + ": softened 6 tiles\n");
    EXPECT_EQ(fix.Err, "");
    EXPECT_EQ(ReadFileBytes(path), savegame.Repaired);

    const ChildResult count = Cli({"count", path});
    EXPECT_EQ(count.ExitCode, 0);
    EXPECT_EQ(count.Out, path + ": 0 bad tiles\n");
}

TEST_F(CliTest, FixWithNothingToRepairDoesNotWriteTheFile) {
    const Savegame savegame = MakeSavegame(0);
    const std::string path = temp_.WriteFile("saves/a.gam", savegame.Bytes);
    const auto stamp = fs::file_time_type(std::chrono::hours(24 * 365 * 30));
    fs::last_write_time(path, stamp);

    const ChildResult result = Cli({"fix", path});

    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, path + ": softened 0 tiles\n");
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_EQ(ReadFileBytes(path), savegame.Bytes);
}

TEST_F(CliTest, FailingFilesAreReportedAndTheOthersStillRepaired) {
    const Savegame first = MakeSavegame(2);
    const Savegame second = MakeSavegame(3);
    const std::string good1 = temp_.WriteFile("saves/good1.gam", first.Bytes);
    const std::string missing = temp_ / "saves/missing.gam";
    const std::string locked = temp_.WriteFile("saves/locked.gam", first.Bytes);
    const std::string good2 = temp_.WriteFile("saves/good2.gam", second.Bytes);
    const ChildResult result = WhileLocked(locked, {"fix", good1, locked, missing, good2});

    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, good1 + ": softened 2 tiles\n" + good2 + ": softened 3 tiles\n");
    // Only the write-back's message needs the file's name; the next file's
    // message comes as the engine words it.
    EXPECT_EQ(result.Err, "harlequay-cli: " + locked +
                              ": Cannot write back the savegame\n"
                              "harlequay-cli: Cannot open savegame: " +
                              missing + "\n");
    EXPECT_EQ(ReadFileBytes(good1), first.Repaired);
    EXPECT_EQ(ReadFileBytes(good2), second.Repaired);
    EXPECT_EQ(ReadFileBytes(locked), first.Bytes);
    EXPECT_FALSE(fs::exists(missing));
}

// The failed write-back names the path that the bare name was completed to.
TEST_F(CliTest, AFailedWriteBackNamesTheCompletedPath) {
    const std::string folder = MakeInstallation();
    const Savegame savegame = MakeSavegame(2);
    const std::string path = temp_.WriteFile(folder + "/game00.gam", savegame.Bytes);
    const std::string prefix = "harlequay-cli: ";
    const std::string message = ": Cannot write back the savegame\n";

    const ChildResult result = WhileLocked(path, {"fix", "game00.gam"});

    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, "");
    ASSERT_GT(result.Err.size(), prefix.size() + message.size()) << result.Err;
    ASSERT_EQ(result.Err.rfind(prefix, 0), 0u) << result.Err;
    ASSERT_EQ(result.Err.substr(result.Err.size() - message.size()), message) << result.Err;
    const std::string named =
        result.Err.substr(prefix.size(), result.Err.size() - prefix.size() - message.size());
    EXPECT_NE(named, "game00.gam");
    EXPECT_TRUE(fs::equivalent(named, path)) << result.Err;
    EXPECT_EQ(ReadFileBytes(path), savegame.Bytes);
}

// A bare name is completed with the savegame folder of the installation that
// the prefix's registry names: the prefix from WINEPREFIX, else ~/.wine.
TEST_F(CliTest, BareNamesAreFoundThroughTheWinePrefix) {
    struct Case {
        const char* Prefix;
        bool WithWinePrefix;
    };
    for (const Case& c : {Case{"prefix", true}, Case{"home/.wine", false}}) {
        SCOPED_TRACE(c.Prefix);
        const std::string folder = MakeInstallation(c.Prefix);
        const Savegame savegame = MakeSavegame(4);
        const std::string path = temp_.WriteFile(folder + "/game00.gam", savegame.Bytes);
        const auto env = Environment(c.WithWinePrefix);

        const ChildResult count = RunChild(HARLEQUAY_CLI, {"count", "game00.gam"}, env);
        EXPECT_EQ(count.ExitCode, 0) << count.Err;
        EXPECT_EQ(count.Err, "");
        ASSERT_NE(count.Out.rfind(": "), std::string::npos) << count.Out;
        ASSERT_EQ(count.Out.substr(count.Out.rfind(": ")), ": 4 bad tiles\n");
        EXPECT_TRUE(fs::equivalent(PathOf(count.Out), path)) << count.Out;

        const ChildResult fix = RunChild(HARLEQUAY_CLI, {"fix", "game00.gam"}, env);
        EXPECT_EQ(fix.ExitCode, 0) << fix.Err;
        EXPECT_EQ(fix.Out, PathOf(count.Out) + ": softened 4 tiles\n");
        EXPECT_EQ(ReadFileBytes(path), savegame.Repaired);
        // The second case must not find this prefix through WINEPREFIX.
        fs::remove_all(temp_ / c.Prefix);
    }
}

// Without WINEPREFIX the game is looked for in the launchers' prefixes too:
// here Lutris', behind a ~/.wine without it.
TEST_F(CliTest, ListFindsTheGameInALutrisPrefix) {
    temp_.MakeDir("home/.wine/drive_c");
    const std::string folder = MakeInstallation("home/Games/anno-1602");
    temp_.WriteFile("home/Games/anno-1602/drive_c/Games/ANNO1602/GAME.DAT",
                    "Objekt:   SPIELNAME\r\n  Name:   \"Lutris\",\r\nEndObj\r\n");
    temp_.WriteFile(folder + "/lastgame.gam", MakeSavegame(1).Bytes);
    temp_.WriteFile(folder + "/game00.gam", MakeSavegame(3).Bytes);

    const ChildResult list = RunChild(HARLEQUAY_CLI, {"list"}, Environment(false));

    EXPECT_EQ(list.ExitCode, 0);
    EXPECT_EQ(list.Out, "0\tlastgame.gam\t1\tLast game\n1\tgame00.gam\t3\tLutris\n");
    EXPECT_EQ(list.Err, "");
}

TEST_F(CliTest, WithoutAnInstallationTheBrowserCountsAsCancelled) {
    const std::string cannotFind = "harlequay-cli: Cannot find your 1602 installation directory\n";
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const std::vector<Case> cases = {
        {{"count", "game00.gam"},
         cannotFind + "harlequay-cli: Cannot open savegame: /game00.gam\n"},
        {{"list"}, cannotFind},
    };
    for (const Case& c : cases) {
        const ChildResult result = Cli(c.Args);
        EXPECT_EQ(result.ExitCode, 1) << c.Args[0];
        EXPECT_EQ(result.Out, "") << c.Args[0];
        EXPECT_EQ(result.Err, c.Err) << c.Args[0];
    }
}

// Errors the window's exception display would show are printed as it shows
// them, and the next file is still processed.
TEST_F(CliTest, PlatformErrorsAreReportedAsTheExceptionDisplayShowsThem) {
    MakeInstallation("prefix", R"("INSTALL_DIR"=dword:00000001)");
    const Savegame savegame = MakeSavegame(1);
    const std::string path = temp_.WriteFile("saves/a.gam", savegame.Bytes);
    const std::string invalid = "harlequay-cli: Invalid data type for 'INSTALL_DIR'\n";

    const ChildResult count = Cli({"count", "game00.gam", path});
    EXPECT_EQ(count.ExitCode, 1);
    EXPECT_EQ(count.Out, path + ": 1 bad tiles\n");
    EXPECT_EQ(count.Err, invalid);

    const ChildResult list = Cli({"list"});
    EXPECT_EQ(list.ExitCode, 1);
    EXPECT_EQ(list.Out, "");
    EXPECT_EQ(list.Err, invalid);
}

TEST_F(CliTest, ACatalogueThatCannotBeOpenedFailsTheList) {
    MakeInstallation();
    const std::string catalogue = temp_ / "prefix/drive_c/Games/ANNO1602/GAME.DAT";
    // Something that exists but is no file we can read.
    ASSERT_EQ(::mkfifo(catalogue.c_str(), 0600), 0);

    const ChildResult list = Cli({"list"});

    EXPECT_EQ(list.ExitCode, 1);
    EXPECT_EQ(list.Out, "");
    ASSERT_EQ(list.Err.rfind("harlequay-cli: Cannot open file ", 0), 0u) << list.Err;
    EXPECT_EQ(list.Err.substr(list.Err.size() - 11), "/GAME.DAT.\n");
}

TEST_F(CliTest, ListShowsTheCatalogueInUtf8WithEachCount) {
    const std::string folder = MakeInstallation();
    temp_.WriteFile("prefix/drive_c/Games/ANNO1602/GAME.DAT",
                    "Objekt:   SPIELNAME\r\n"
                    "  Name:   \"Im Auftr d K\xF6nigs\",\r\n"
                    "  Name:   \"Stra\xDF"
                    "e \x80\",\r\n"
                    "EndObj\r\n");
    const Savegame last = MakeSavegame(2);
    const Savegame first = MakeSavegame(7);
    temp_.WriteFile(folder + "/LASTGAME.GAM", last.Bytes);
    const std::string game00 = temp_.WriteFile(folder + "/game00.gam", first.Bytes);

    const ChildResult partial = Cli({"list"});
    EXPECT_EQ(partial.ExitCode, 1);
    EXPECT_EQ(partial.Out, "0\tlastgame.gam\t2\tLast game\n"
                           "1\tgame00.gam\t7\tIm Auftr d K\xC3\xB6nigs\n"
                           "2\tgame01.gam\t-\tStra\xC3\x9F"
                           "e \xE2\x82\xAC\n");
    ASSERT_EQ(partial.Err.rfind("harlequay-cli: Cannot open savegame: ", 0), 0u) << partial.Err;
    EXPECT_EQ(partial.Err.substr(partial.Err.size() - 12), "/game01.gam\n");

    temp_.WriteFile(folder + "/game01.gam", last.Bytes);
    const ChildResult complete = Cli({"list"});
    EXPECT_EQ(complete.ExitCode, 0);
    EXPECT_EQ(complete.Err, "");
    EXPECT_NE(complete.Out.find("2\tgame01.gam\t2\tStra\xC3\x9F"
                                "e \xE2\x82\xAC\n"),
              std::string::npos)
        << complete.Out;
    EXPECT_EQ(ReadFileBytes(game00), first.Bytes);
}

} // namespace
} // namespace harlequay::test
