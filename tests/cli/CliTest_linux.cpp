// harlequay-cli on Linux, where the game's registry is the user.reg of the
// Wine prefix that runs it.
#include "CliFixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* InstallDirValue = R"("INSTALL_DIR"="C:\\Games\\ANNO1602\\")";

std::vector<std::string> Environment(const TempDir& temp, bool withWinePrefix) {
    std::vector<std::string> environment = SanitizerEnvironment();
    environment.push_back("HOME=" + temp / "home");
    if (withWinePrefix) {
        environment.push_back("WINEPREFIX=" + temp / "prefix");
    }
    return environment;
}

// A Wine prefix at `prefix` (relative to the temporary folder) whose
// registry holds `value` for the game, with drive C: and the game's savegame
// folder. Returns the savegame folder, relative like `prefix`.
std::string MakeWineInstallation(const TempDir& temp, const std::string& prefix,
                                 const std::string& value) {
    temp.WriteFile(prefix + "/user.reg",
                   "WINE REGISTRY Version 2\n"
                   ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                   "\n"
                   "[Software\\\\ANNO1602] 1797312381\n" +
                       value + "\n");
    temp.MakeDir(prefix + "/dosdevices");
    fs::create_directory_symlink("../drive_c", temp / (prefix + "/dosdevices/c:"));
    const std::string folder = prefix + "/drive_c/Games/ANNO1602/savegame";
    temp.MakeDir(folder);
    return folder;
}

} // namespace

ChildResult CliTest::Cli(const std::vector<std::string>& args) const {
    return RunChild(HARLEQUAY_CLI, args, Environment(temp_, true));
}

std::string CliTest::MakeInstallation() const {
    return MakeWineInstallation(temp_, "prefix", InstallDirValue);
}

void CliTest::MakeDwordInstallDir() const {
    MakeWineInstallation(temp_, "prefix", R"("INSTALL_DIR"=dword:00000001)");
}

std::string CliTest::CataloguePath() const {
    return "prefix/drive_c/Games/ANNO1602/GAME.DAT";
}

namespace {

// A bare name is completed with the savegame folder of the installation that
// the prefix's registry names: the prefix from WINEPREFIX, else ~/.wine.
TEST_F(CliTest, BareNamesAreFoundThroughTheWinePrefix) {
    struct Case {
        const char* Prefix;
        bool WithWinePrefix;
    };
    for (const Case& c : {Case{"prefix", true}, Case{"home/.wine", false}}) {
        SCOPED_TRACE(c.Prefix);
        const std::string folder = MakeWineInstallation(temp_, c.Prefix, InstallDirValue);
        const Savegame savegame = MakeSavegame(4);
        const std::string path = temp_.WriteFile(folder + "/game00.gam", savegame.Bytes);
        const auto env = Environment(temp_, c.WithWinePrefix);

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
    const std::string folder = MakeWineInstallation(temp_, "home/Games/anno-1602", InstallDirValue);
    temp_.WriteFile("home/Games/anno-1602/drive_c/Games/ANNO1602/GAME.DAT",
                    "Objekt:   SPIELNAME\r\n  Name:   \"Lutris\",\r\nEndObj\r\n");
    temp_.WriteFile(folder + "/lastgame.gam", MakeSavegame(1).Bytes);
    temp_.WriteFile(folder + "/game00.gam", MakeSavegame(3).Bytes);

    const ChildResult list = RunChild(HARLEQUAY_CLI, {"list"}, Environment(temp_, false));

    EXPECT_EQ(list.ExitCode, 0);
    EXPECT_EQ(list.Out, "0\tlastgame.gam\t1\tLast game\n1\tgame00.gam\t3\tLutris\n");
    EXPECT_EQ(list.Err, "");
}

TEST_F(CliTest, ACatalogueThatCannotBeOpenedFailsTheList) {
    MakeInstallation();
    const std::string catalogue = temp_ / CataloguePath();
    // Something that exists but is no file we can read.
    ASSERT_EQ(::mkfifo(catalogue.c_str(), 0600), 0);

    const ChildResult list = Cli({"list"});

    EXPECT_EQ(list.ExitCode, 1);
    EXPECT_EQ(list.Out, "");
    ASSERT_EQ(list.Err.rfind("harlequay-cli: Cannot open file ", 0), 0u) << list.Err;
    EXPECT_EQ(list.Err.substr(list.Err.size() - 11), "/GAME.DAT.\n");
}

} // namespace
} // namespace harlequay::test
