// harlequay-cli.exe on Windows: the game's entry in the real registry,
// written by Wine's own reg.exe as the game's installer would write it, and
// paths as Windows names them.
#include "CliFixture.h"
#include "install/GameRegistry.h"
#include "platform/Wide_windows.h"

#include <windows.h>

namespace harlequay::test {
namespace {

// Runs the system's reg.exe with `args` and fails the test unless it succeeds.
void Reg(const std::vector<std::string>& args) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    const ChildResult reg = RunChild(Narrow(system) + "\\reg.exe", args, {});
    ASSERT_EQ(reg.ExitCode, 0) << reg.Out << reg.Err;
}

void AddInstallDir(const std::string& type, const std::string& data) {
    Reg({"add", "HKCU\\Software\\ANNO1602", "/v", "INSTALL_DIR", "/t", type, "/d", data, "/f"});
}

} // namespace

ChildResult CliTest::Cli(const std::vector<std::string>& args,
                         const std::string& workingFolder) const {
    return RunChild(ProgramUnderTest("HARLEQUAY_CLI_UNDER_TEST", HARLEQUAY_CLI), args, {},
                    temp_ / workingFolder);
}

std::string CliTest::MakeInstallation() const {
    const std::string folder = "Games/ANNO1602/savegame";
    temp_.MakeDir(folder);
    AddInstallDir("REG_SZ", temp_ / "Games/ANNO1602" + "\\");
    return folder;
}

void CliTest::MakeDwordInstallDir() const {
    AddInstallDir("REG_DWORD", "1");
}

std::string CliTest::CataloguePath() const {
    return "Games/ANNO1602/GAME.DAT";
}

namespace {

// `list` and bare names find the game through the value that reg.exe wrote,
// and every path printed is the Windows path of the file.
TEST_F(CliTest, TheGameIsFoundThroughTheValueThatRegAddWrote) {
    const std::string folder = MakeInstallation();
    temp_.WriteFile(CataloguePath(), "Objekt:   SPIELNAME\r\n  Name: \"Erste\",\r\nEndObj\r\n");
    const Savegame savegame = MakeSavegame(4);
    const std::string path = temp_.WriteFile(folder + "/game00.gam", savegame.Bytes);
    ASSERT_EQ(path, temp_.Str() + "\\Games\\ANNO1602\\savegame\\game00.gam");

    const ChildResult list = Cli({"list"});
    EXPECT_EQ(list.Out, "0\tlastgame.gam\t-\tLast game\n1\tgame00.gam\t4\tErste\n");
    EXPECT_EQ(list.Err,
              "harlequay-cli: Cannot open savegame: " + temp_ / folder + "\\lastgame.gam\n");

    const ChildResult count = Cli({"count", "game00.gam"});
    EXPECT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(count.Out, path + ": 4 bad tiles\n");

    const ChildResult fix = Cli({"fix", path});
    EXPECT_EQ(fix.ExitCode, 0) << fix.Err;
    EXPECT_EQ(fix.Out, path + ": softened 4 tiles\n");
    EXPECT_EQ(ReadFileBytes(path), savegame.Repaired);
}

// The arguments arrive as UTF-16 and the files open through the wide
// functions, so a folder outside the ANSI code page works; the path comes out
// as UTF-8 into the pipe.
TEST_F(CliTest, PathsOutsideTheAnsiCodePageOpen) {
    const Savegame savegame = MakeSavegame(3);
    const std::string path = temp_.WriteFile(
        "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC/a.gam", savegame.Bytes);

    const ChildResult fix = Cli({"fix", path});

    EXPECT_EQ(fix.ExitCode, 0) << fix.Err;
    EXPECT_EQ(fix.Out, path + ": softened 3 tiles\n");
    EXPECT_EQ(ReadFileBytes(path), savegame.Repaired);
}

// Windows takes / for \ as the shell does: a path written with it is a path
// from the current folder, never a name in the game's savegame folder, which
// here holds files of the same names.
TEST_F(CliTest, PathsWrittenWithSlashesAreNoBareNames) {
    const std::string folder = MakeInstallation();
    const Savegame inGame = MakeSavegame(4);
    const std::string game00 = temp_.WriteFile(folder + "/game00.gam", inGame.Bytes);
    const std::string gameX = temp_.WriteFile(folder + "/saves/x.gam", inGame.Bytes);
    const Savegame here = MakeSavegame(2);
    const Savegame below = MakeSavegame(3);
    const std::string local = temp_.WriteFile("work/game00.gam", here.Bytes);
    const std::string x = temp_.WriteFile("work/saves/x.gam", below.Bytes);

    const ChildResult count = Cli({"count", "./game00.gam", "saves/x.gam"}, "work");
    EXPECT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(count.Out, ".\\game00.gam: 2 bad tiles\nsaves\\x.gam: 3 bad tiles\n");
    EXPECT_EQ(count.Err, "");

    const ChildResult fix = Cli({"fix", "./game00.gam", "saves/x.gam"}, "work");
    EXPECT_EQ(fix.ExitCode, 0) << fix.Err;
    EXPECT_EQ(fix.Out, ".\\game00.gam: softened 2 tiles\nsaves\\x.gam: softened 3 tiles\n");
    EXPECT_EQ(ReadFileBytes(local), here.Repaired);
    EXPECT_EQ(ReadFileBytes(x), below.Repaired);
    EXPECT_EQ(ReadFileBytes(game00), inGame.Bytes);
    EXPECT_EQ(ReadFileBytes(gameX), inGame.Bytes);
}

TEST_F(CliTest, ACatalogueThatTheGameIsWritingFailsTheList) {
    MakeInstallation();
    const std::string catalogue = temp_.WriteFile(CataloguePath(), "Objekt:   SPIELNAME\r\n");
    const FileHolder game(catalogue);

    const ChildResult list = Cli({"list"});

    EXPECT_EQ(list.ExitCode, 1);
    EXPECT_EQ(list.Out, "");
    EXPECT_EQ(list.Err, "harlequay-cli: Cannot open file " + catalogue + ".\n");
}

// The History Edition in the Documents known folder, which under Wine is the
// prefix's C:\users\<user>\Documents: list finds it with no registry entry,
// and count takes its savegame by the path list prints.
TEST_F(CliTest, ListFindsTheHistoryEditionInTheDocumentsKnownFolder) {
    const HistoryEditionInDocuments historyEdition;
    const std::string path = historyEdition.Save("Meine Insel.gam", MakeSavegame(3).Bytes);

    const ChildResult list = Cli({"list"});
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_EQ(list.Out, "HE\t" + path + "\t3\tMeine Insel\n");
    EXPECT_EQ(list.Err, "");

    const ChildResult count = Cli({"count", path});
    EXPECT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(count.Out, path + ": 3 bad tiles\n");
}

// Without the game's entry, list finds the installation that GOG recorded in
// HKEY_LOCAL_MACHINE's 32-bit view, and a bare name is its savegame.
TEST_F(CliTest, ListFindsTheInstallationThatGogRecorded) {
    const std::string folder = "GOG Games/Anno 1602/savegame";
    temp_.MakeDir(folder);
    temp_.WriteFile("GOG Games/Anno 1602/GAME.DAT",
                    "Objekt:   SPIELNAME\r\n  Name: \"Erste\",\r\nEndObj\r\n");
    temp_.WriteFile(folder + "/lastgame.gam", MakeSavegame(0).Bytes);
    const std::string path = temp_.WriteFile(folder + "/game00.gam", MakeSavegame(2).Bytes);
    MadeMachineKeys keys;
    ASSERT_NO_FATAL_FAILURE(keys.SetText(GogGameKey, GogPathValue, temp_ / "GOG Games/Anno 1602"));

    const ChildResult list = Cli({"list"});
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_EQ(list.Out, "0\tlastgame.gam\t0\tLast game\n1\tgame00.gam\t2\tErste\n");
    EXPECT_EQ(list.Err, "");

    const ChildResult count = Cli({"count", "game00.gam"});
    EXPECT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(count.Out, path + ": 2 bad tiles\n");
}

} // namespace
} // namespace harlequay::test
