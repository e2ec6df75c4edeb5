// harlequay-cli on Linux, where the game's registry is the user.reg of the
// Wine prefix that runs it.
#include "CliFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

// Runs harlequay-cli with standard output and error on a terminal of its
// own, and returns what the terminal was given, without the carriage
// returns that the terminal puts before each line feed.
std::string OnATerminal(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment, const std::string& folder) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
        ADD_FAILURE() << "no pseudo terminal";
        return {};
    }
    const int screen = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, screen, 1);
    posix_spawn_file_actions_adddup2(&actions, screen, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> argv{HARLEQUAY_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = environment;
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& text : strings) {
            list.push_back(text.data());
        }
        list.push_back(nullptr);
        return list;
    };
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, HARLEQUAY_CLI, &actions, nullptr, pointers(argv).data(),
                                      pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the terminal now: reading ends once it has gone.
    ::close(screen);
    std::string shown;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got > 0) {
                shown.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
    } else {
        ADD_FAILURE() << "cannot start " << HARLEQUAY_CLI;
    }
    ::close(terminal);
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    return shown;
}

} // namespace

ChildResult CliTest::Cli(const std::vector<std::string>& args,
                         const std::string& workingFolder) const {
    return RunChild(HARLEQUAY_CLI, args, Environment(temp_, true), temp_ / workingFolder);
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

        const ChildResult count =
            RunChild(HARLEQUAY_CLI, {"count", "game00.gam"}, env, temp_.Str());
        EXPECT_EQ(count.ExitCode, 0) << count.Err;
        EXPECT_EQ(count.Err, "");
        ASSERT_NE(count.Out.rfind(": "), std::string::npos) << count.Out;
        ASSERT_EQ(count.Out.substr(count.Out.rfind(": ")), ": 4 bad tiles\n");
        EXPECT_TRUE(fs::equivalent(PathOf(count.Out), path)) << count.Out;

        const ChildResult fix = RunChild(HARLEQUAY_CLI, {"fix", "game00.gam"}, env, temp_.Str());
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

    const ChildResult list =
        RunChild(HARLEQUAY_CLI, {"list"}, Environment(temp_, false), temp_.Str());

    EXPECT_EQ(list.ExitCode, 0);
    EXPECT_EQ(list.Out, "0\tlastgame.gam\t1\tLast game\n1\tgame00.gam\t3\tLutris\n");
    EXPECT_EQ(list.Err, "");
}

// Whether the output is a terminal is asked of the system: a terminal sees
// the control characters of names and paths escaped, a pipe the bytes.
TEST_F(CliTest, ATerminalSeesEscapesWhereAPipeGetsTheBytes) {
    const std::string folder = MakeInstallation();
    temp_.WriteFile(CataloguePath(),
                    "Objekt:   SPIELNAME\r\n  Name: \"Evil\x1B]0;owned\x07\",\r\nEndObj\r\n");
    temp_.WriteFile(folder + "/lastgame.gam", MakeSavegame(0).Bytes);
    temp_.WriteFile(folder + "/game00.gam", MakeSavegame(2).Bytes);
    const std::string path = temp_.WriteFile("saves/\x1B[2J.gam", MakeSavegame(1).Bytes);
    const std::string visible = temp_ / "saves/\\033[2J.gam";

    const std::string list = "0\tlastgame.gam\t0\tLast game\n1\tgame00.gam\t2\tEvil";
    EXPECT_EQ(OnATerminal({"list"}, Environment(temp_, true), temp_.Str()),
              list + "\\033]0;owned\\007\n");
    EXPECT_EQ(Cli({"list"}).Out, list + "\x1B]0;owned\x07\n");

    EXPECT_EQ(OnATerminal({"count", path}, Environment(temp_, true), temp_.Str()),
              visible + ": 1 bad tile\n");
    EXPECT_EQ(Cli({"count", path}).Out, path + ": 1 bad tile\n");
    const std::string missing = temp_ / "saves/\x1B]0;gone.gam";
    EXPECT_EQ(OnATerminal({"count", missing}, Environment(temp_, true), temp_.Str()),
              "harlequay-cli: Cannot open savegame: " + temp_ / "saves/\\033]0;gone.gam\n");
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
