// Runs the built harlequay-cli on savegames made in a temporary folder, with
// the game installed there.
#include "CliFixture.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* Usage = "usage: harlequay-cli [--game-dir DIR] list\n";

// Where --help says that the installation is looked up.
#ifdef _WIN32
constexpr const char* InstallationSource = "HKEY_CURRENT_USER\\Software\\ANNO1602";
#else
constexpr const char* InstallationSource = "WINEPREFIX";
#endif

// Why a file that FileHolder holds cannot be written back: Windows sees the
// other program's open, Linux first the lock that the holder takes too.
#ifdef _WIN32
constexpr const char* HeldMessage =
    ": Cannot write back the savegame: another program has it open; the file is unchanged\n";
#else
constexpr const char* HeldMessage = ": Cannot write back the savegame: another program holds a "
                                    "lock on it; the file is unchanged\n";
#endif

// The separator of the paths that the program prints.
#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

TEST_F(CliTest, HelpDescribesEveryCommandAndVersionComesFromTheBuild) {
    const ChildResult help = Cli({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind(Usage, 0), 0u) << help.Out;
    for (const char* text : {"count FILE...", "fix FILE...", "POSITION FILE COUNT NAME",
                             "PATH: N bad tiles", "PATH: softened N tiles", InstallationSource}) {
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(help.Err, "");
    const ChildResult shortHelp = Cli({"-h"});
    EXPECT_EQ(shortHelp.ExitCode, 0);
    EXPECT_EQ(shortHelp.Out, help.Out);

    const ChildResult version = Cli({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, std::string("harlequay-cli ") + HARLEQUAY_VERSION + "\n");
    EXPECT_EQ(version.Err, "");
}

// The cases of usage errors are tested in the process; this is the program's
// exit status.
TEST_F(CliTest, AUsageErrorExitsWithTwoAndShowsTheUsage) {
    const ChildResult result = Cli({"repair", "game00.gam"});
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, std::string("harlequay-cli: unknown command 'repair'\n") + Usage +
                              "       harlequay-cli [--game-dir DIR] count FILE...\n"
                              "       harlequay-cli [--game-dir DIR] fix FILE...\n"
                              "       harlequay-cli -h | --help | --version\n");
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
    // A year back: a write would move it to now.
    const auto stamp = fs::last_write_time(PathFromUtf8(path)) - std::chrono::hours(24 * 365);
    fs::last_write_time(PathFromUtf8(path), stamp);

    const ChildResult result = Cli({"fix", path});

    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out, path + ": softened 0 tiles\n");
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(fs::last_write_time(PathFromUtf8(path)), stamp);
    EXPECT_EQ(ReadFileBytes(path), savegame.Bytes);
}

TEST_F(CliTest, FailingFilesAreReportedAndTheOthersStillRepaired) {
    const Savegame first = MakeSavegame(2);
    const Savegame second = MakeSavegame(3);
    const std::string good1 = temp_.WriteFile("saves/good1.gam", first.Bytes);
    const std::string missing = temp_ / "saves/missing.gam";
    const std::string locked = temp_.WriteFile("saves/locked.gam", first.Bytes);
    const std::string good2 = temp_.WriteFile("saves/good2.gam", second.Bytes);
    // The game holding a savegame open keeps us from writing it.
    std::optional<FileHolder> game(std::in_place, locked);

    const ChildResult result = Cli({"fix", good1, locked, missing, good2});
    game.reset();

    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, good1 + ": softened 2 tiles\n" + good2 + ": softened 3 tiles\n");
    // Only the write-back's message needs the file's name; the next file's
    // message comes as the engine words it.
    EXPECT_EQ(result.Err, "harlequay-cli: " + locked + HeldMessage +
                              "harlequay-cli: Cannot open savegame: " + missing + "\n");
    EXPECT_EQ(ReadFileBytes(good1), first.Repaired);
    EXPECT_EQ(ReadFileBytes(good2), second.Repaired);
    EXPECT_EQ(ReadFileBytes(locked), first.Bytes);
    EXPECT_FALSE(fs::exists(PathFromUtf8(missing)));
}

// The failed write-back names the path that the bare name was completed to.
TEST_F(CliTest, AFailedWriteBackNamesTheCompletedPath) {
    const std::string folder = MakeInstallation();
    const Savegame savegame = MakeSavegame(2);
    const std::string path = temp_.WriteFile(folder + "/game00.gam", savegame.Bytes);
    const std::string prefix = "harlequay-cli: ";
    const std::string message = HeldMessage;

    std::optional<FileHolder> game(std::in_place, path);
    const ChildResult result = Cli({"fix", "game00.gam"});
    game.reset();

    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, "");
    ASSERT_GT(result.Err.size(), prefix.size() + message.size()) << result.Err;
    ASSERT_EQ(result.Err.rfind(prefix, 0), 0u) << result.Err;
    ASSERT_EQ(result.Err.substr(result.Err.size() - message.size()), message) << result.Err;
    const std::string named =
        result.Err.substr(prefix.size(), result.Err.size() - prefix.size() - message.size());
    EXPECT_NE(named, "game00.gam");
    EXPECT_TRUE(fs::equivalent(PathFromUtf8(named), PathFromUtf8(path))) << result.Err;
    EXPECT_EQ(ReadFileBytes(path), savegame.Bytes);
}

// Without an installation a bare name that the current folder does not hold
// names no file: never one in the root of the drive.
TEST_F(CliTest, WithoutAnInstallationTheBrowserCountsAsCancelled) {
    const std::string cannotFind = "harlequay-cli: Cannot find your 1602 installation directory\n";
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const std::vector<Case> cases = {
        {{"count", "game00.gam", "game01.gam"},
         cannotFind +
             "harlequay-cli: game00.gam: not in the current folder, and there is no savegame "
             "folder to look in\n"
             "harlequay-cli: game01.gam: not in the current folder, and there is no savegame "
             "folder to look in\n"},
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
    MakeDwordInstallDir();
    const Savegame savegame = MakeSavegame(1);
    const std::string path = temp_.WriteFile("saves/a.gam", savegame.Bytes);
    const std::string invalid = "harlequay-cli: Invalid data type for 'INSTALL_DIR'\n";

    const ChildResult count = Cli({"count", "game00.gam", path});
    EXPECT_EQ(count.ExitCode, 1);
    EXPECT_EQ(count.Out, path + ": 1 bad tile\n");
    EXPECT_EQ(count.Err, "harlequay-cli: game00.gam: Invalid data type for 'INSTALL_DIR'\n");

    const ChildResult list = Cli({"list"});
    EXPECT_EQ(list.ExitCode, 1);
    EXPECT_EQ(list.Out, "");
    EXPECT_EQ(list.Err, invalid);
}

// A bare name is the current folder's file when there is one, as the shell
// and the completion mean it; else the savegame folder's.
TEST_F(CliTest, ABareNameIsTheCurrentFoldersFileBeforeTheSavegameFolders) {
    const std::string folder = MakeInstallation();
    const Savegame inGame = MakeSavegame(4);
    const Savegame here = MakeSavegame(2);
    const std::string game00 = temp_.WriteFile(folder + "/game00.gam", inGame.Bytes);
    const std::string game01 = temp_.WriteFile(folder + "/game01.gam", MakeSavegame(3).Bytes);
    const std::string local = temp_.WriteFile("here/game00.gam", here.Bytes);
    const std::string dotted = std::string(".") + Separator + "game00.gam";

    const ChildResult count = Cli({"count", "game00.gam", "game01.gam"}, "here");
    EXPECT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(count.Err, "");
    const std::size_t firstLine = count.Out.find('\n') + 1;
    EXPECT_EQ(count.Out.substr(0, firstLine), dotted + ": 2 bad tiles\n");
    const std::string second = count.Out.substr(firstLine);
    ASSERT_NE(second.rfind(": 3 bad tiles\n"), std::string::npos) << count.Out;
    EXPECT_TRUE(fs::equivalent(PathFromUtf8(PathOf(second)), PathFromUtf8(game01))) << count.Out;

    const ChildResult fix = Cli({"fix", "game00.gam"}, "here");
    EXPECT_EQ(fix.ExitCode, 0) << fix.Err;
    EXPECT_EQ(fix.Out, dotted + ": softened 2 tiles\n");
    EXPECT_EQ(ReadFileBytes(local), here.Repaired);
    EXPECT_EQ(ReadFileBytes(game00), inGame.Bytes);
}

// A name that the current folder holds as something else than a file is
// not taken for the savegame folder's file of that name.
TEST_F(CliTest, ABareNameThatIsNoFileHereIsAnError) {
    const std::string folder = MakeInstallation();
    const std::string game03 = temp_.WriteFile(folder + "/game03.gam", MakeSavegame(4).Bytes);
    temp_.MakeDir("here/game03.gam");
    temp_.MakeDir("there");
#ifndef _WIN32
    fs::create_symlink("nowhere.gam", PathFromUtf8(temp_ / "there/game03.gam"));
#endif
    for (const char* place : {"here", "there"}) {
#ifdef _WIN32
        if (std::string(place) == "there") {
            continue; // a link to nothing is a Linux test
        }
#endif
        SCOPED_TRACE(place);
        const ChildResult count = Cli({"count", "game03.gam"}, place);
        EXPECT_EQ(count.ExitCode, 1);
        EXPECT_EQ(count.Out, "");
        EXPECT_EQ(count.Err,
                  std::string("harlequay-cli: .") + Separator +
                      "game03.gam: not a savegame file: a folder or a link to nothing\n");
    }
}

// The current folder's file needs no installation, and nothing is looked up.
TEST_F(CliTest, ABareNameInTheCurrentFolderNeedsNoInstallation) {
    const Savegame savegame = MakeSavegame(1);
    const std::string local = temp_.WriteFile("here/game00.gam", savegame.Bytes);

    const ChildResult fix = Cli({"fix", "game00.gam"}, "here");

    EXPECT_EQ(fix.ExitCode, 0);
    EXPECT_EQ(fix.Out, std::string(".") + Separator + "game00.gam: softened 1 tile\n");
    EXPECT_EQ(fix.Err, "");
    EXPECT_EQ(ReadFileBytes(local), savegame.Repaired);
}

TEST_F(CliTest, ListShowsTheCatalogueInUtf8WithEachCount) {
    if (AnsiToUtf8("\x80") != "\xE2\x82\xAC") {
        GTEST_SKIP() << "the names below are Windows-1252, which is not this system's code page";
    }
    const std::string folder = MakeInstallation();
    temp_.WriteFile(CataloguePath(), "Objekt:   SPIELNAME\r\n"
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
    EXPECT_EQ(partial.Err.substr(partial.Err.size() - 12), Separator + std::string("game01.gam\n"));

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

// The game keeps its slots in the catalogue with an empty name until a game
// is saved there: those without a file are no error, and are not listed.
TEST_F(CliTest, ListLeavesOutTheSlotsNotSavedYet) {
    const std::string folder = MakeInstallation();
    std::string catalogue = "Objekt:   SPIELNAME\r\n  Name: \"Erste\",\r\n";
    for (int slot = 1; slot < 12; ++slot) {
        catalogue += slot == 2 ? "  Name: \"Dritte\",\r\n" : "  Name: \"\",\r\n";
    }
    temp_.WriteFile(CataloguePath(), catalogue + "EndObj;\r\n");
    temp_.WriteFile(folder + "/lastgame.gam", MakeSavegame(1).Bytes);
    temp_.WriteFile(folder + "/game00.gam", MakeSavegame(2).Bytes);
    temp_.WriteFile(folder + "/game02.gam", MakeSavegame(3).Bytes);
    // A slot with no name but a file is listed all the same.
    temp_.WriteFile(folder + "/game05.gam", MakeSavegame(4).Bytes);

    const ChildResult list = Cli({"list"});
    EXPECT_EQ(list.ExitCode, 0);
    EXPECT_EQ(list.Err, "");
    EXPECT_EQ(list.Out, "0\tlastgame.gam\t1\tLast game\n"
                        "1\tgame00.gam\t2\tErste\n"
                        "3\tgame02.gam\t3\tDritte\n"
                        "6\tgame05.gam\t4\t\n");
}

} // namespace
} // namespace harlequay::test
