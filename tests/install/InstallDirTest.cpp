// Finding the installation and savegame folders through a Wine prefix: the
// registry entry, the "anno1602" fallback, then the folder browser.
#include "TestSupport.h"
#include "engine/Analyser.h"
#include "platform/CaseFold.h"
#include "platform/WineRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

constexpr const char* Title = "Please select your 1602 installation directory:";
constexpr const char* NotFound = "Cannot find your 1602 installation directory";

// The key with INSTALL_DIR holding `data` as user.reg writes it.
std::string Key(const std::string& data) {
    return "[Software\\\\ANNO1602] 1797312381\n#time=1dd8c54d1b59726\n\"INSTALL_DIR\"=" + data +
           "\n";
}

// Folders in the root ("/anno1602", tried for an empty registry value) are
// outside the test's reach; with one present the expectations do not hold.
bool RootHasAnno1602() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/", ignored)) {
        if (EqualsIgnoringCase(entry.path().filename().string(), "anno1602")) {
            return true;
        }
    }
    return false;
}

// A Wine prefix in a temporary folder: drive_c behind dosdevices/c:, and z:
// for the whole file system.
class InstallDirTest : public ::testing::Test {
protected:
    InstallDirTest() {
        dir_.MakeDir("prefix/drive_c");
        dir_.MakeDir("prefix/dosdevices");
        fs::create_directory_symlink("../drive_c", dir_ / "prefix/dosdevices/c:");
        fs::create_directory_symlink("/", dir_ / "prefix/dosdevices/z:");
        driveC_ = fs::canonical(dir_ / "prefix/drive_c").string();
    }

    void WriteUserReg(const std::string& sections) {
        dir_.WriteFile("prefix/user.reg",
                       "WINE REGISTRY Version 2\n"
                       ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                       "\n#arch=win64\n\n" +
                           sections);
    }
    // Creates folders below drive_c.
    void MakeDirs(const Texts& dirs) {
        for (const std::string& d : dirs) {
            dir_.MakeDir("prefix/drive_c/" + d);
        }
    }
    // "{C}" stands for drive_c as the registry's paths resolve to it.
    std::string Native(const std::string& path) const {
        return path.rfind("{C}", 0) == 0 ? driveC_ + path.substr(3) : path;
    }

    TempDir dir_;
    std::string prefix_ = dir_ / "prefix";
    std::string driveC_;
    RecordingMessages messages_;
    ScriptedBrowser browser_;
    FixedDocuments documents_;
    FakeMachineRegistry machine_;
    RecordingFileSystem files_;
    WineRegistry registry_{prefix_, files_};
    Analyser analyser_{Services{messages_, browser_, registry_, files_, documents_, machine_}};
};

TEST_F(InstallDirTest, TriesEachCandidateInOrder) {
    if (RootHasAnno1602()) {
        GTEST_SKIP() << "this machine has an anno1602 folder in its root";
    }
    struct Case {
        const char* what;
        std::optional<std::string> userReg;     // none: the prefix has no user.reg
        Texts dirs;                             // below drive_c
        Texts tested;                           // folders asked for, in order
        std::optional<std::string> preselected; // none: no browser; else cancelled
        std::string result;
    };
    const std::string otherKey =
        "[Software\\\\Other]\n\"INSTALL_DIR\"=\"C:\\\\Games\\\\ANNO1602\"\n";
    const std::string subkeyOnly =
        "[Software\\\\ANNO1602\\\\Sub]\n\"INSTALL_DIR\"=\"C:\\\\Games\\\\ANNO1602\"\n";
    const Texts rootFallback = {"/anno1602/savegame", "/anno1602"};
    const Case cases[] = {
        {"registry folder with savegame",
         Key(R"("C:\\Games\\ANNO1602")"),
         {"Games/ANNO1602/savegame", "Games/ANNO1602/anno1602/savegame"},
         {"{C}/Games/ANNO1602/savegame"},
         std::nullopt,
         "{C}/Games/ANNO1602"},
        {"folders in other case",
         Key(R"("c:\\GAMES\\anno1602")"),
         {"Games/Anno1602/SAVEGAME"},
         {"{C}/Games/Anno1602/SAVEGAME"},
         std::nullopt,
         "{C}/Games/Anno1602"},
        {"key and value names in other case",
         "[software\\\\anno1602]\n\"install_dir\"=\"C:\\\\Games\\\\ANNO1602\"\n",
         {"Games/ANNO1602/savegame"},
         {"{C}/Games/ANNO1602/savegame"},
         std::nullopt,
         "{C}/Games/ANNO1602"},
        {"trailing backslash removed",
         Key(R"("C:\\Games\\ANNO1602\\")"),
         {"Games/ANNO1602/savegame"},
         {"{C}/Games/ANNO1602/savegame"},
         std::nullopt,
         "{C}/Games/ANNO1602"},
        {"second trailing backslash stays",
         Key(R"("C:\\Games\\ANNO1602\\\\")"),
         {"Games/ANNO1602/savegame"},
         {"{C}/Games/ANNO1602/savegame"},
         std::nullopt,
         "{C}/Games/ANNO1602/"},
        {"expandable string",
         Key(R"(str(2):"C:\\Games\\ANNO1602")"),
         {"Games/ANNO1602/savegame"},
         {"{C}/Games/ANNO1602/savegame"},
         std::nullopt,
         "{C}/Games/ANNO1602"},
        {"text cut at its first NUL",
         Key(R"("C:\\Games\\ANNO1602\0C:\\Other")"),
         {"Games/ANNO1602/savegame"},
         {"{C}/Games/ANNO1602/savegame"},
         std::nullopt,
         "{C}/Games/ANNO1602"},
        {"drive root stored as hex text",
         Key("hex(2):43,00,3a,00,5c,00,00,00"),
         {"savegame"},
         {"{C}/savegame"},
         std::nullopt,
         "{C}"},
        {"registry folder + anno1602",
         Key(R"("C:\\Sunflowers")"),
         {"Sunflowers/ANNO1602/Savegame"},
         {"{C}/Sunflowers/savegame", "{C}/Sunflowers/ANNO1602/Savegame"},
         std::nullopt,
         "{C}/Sunflowers/ANNO1602"},
        {"folder with neither: nothing preselected",
         Key(R"("C:\\Games\\Empty")"),
         {"Games/Empty"},
         {"{C}/Games/Empty/savegame", "{C}/Games/Empty/anno1602/savegame",
          "{C}/Games/Empty/anno1602"},
         "",
         ""},
        {"anno1602 without savegame preselected",
         Key(R"("C:\\Sunflowers")"),
         {"Sunflowers/Anno1602"},
         {"{C}/Sunflowers/savegame", "{C}/Sunflowers/Anno1602/savegame", "{C}/Sunflowers/Anno1602"},
         "{C}/Sunflowers/Anno1602",
         ""},
        {"registry folder missing",
         Key(R"("C:\\Nowhere")"),
         {},
         {"{C}/Nowhere/savegame", "{C}/Nowhere/anno1602/savegame", "{C}/Nowhere/anno1602"},
         "",
         ""},
        {"expandable string used unexpanded",
         Key(R"(str(2):"%ProgramFiles%\\ANNO1602")"),
         {},
         {"%ProgramFiles%/ANNO1602/savegame", "%ProgramFiles%/ANNO1602/anno1602/savegame",
          "%ProgramFiles%/ANNO1602/anno1602"},
         "",
         ""},
        {"key absent: browser at once", otherKey, {"Games/ANNO1602/savegame"}, {""}, "", ""},
        {"no user.reg: browser at once", std::nullopt, {}, {""}, "", ""},
        {"empty value", Key(R"("")"), {}, rootFallback, "", ""},
        {"value missing", "[Software\\\\ANNO1602]\n", {}, rootFallback, "", ""},
        {"key holding only a subkey", subkeyOnly, {}, rootFallback, "", ""},
        {"binary value of 0 bytes", Key("hex:"), {}, rootFallback, "", ""},
        {"DWORD-typed value of 0 bytes", Key("hex(4):"), {}, rootFallback, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(dir_ / "prefix/drive_c", ignored);
        fs::remove(dir_ / "prefix/user.reg", ignored);
        dir_.MakeDir("prefix/drive_c");
        MakeDirs(c.dirs);
        if (c.userReg) {
            WriteUserReg(*c.userReg);
        }
        messages_.Shown.clear();
        browser_.Calls.clear();
        files_.Tested.clear();
        if (c.preselected) {
            browser_.AnswerCancel();
        }

        EXPECT_EQ(analyser_.InstallDir(), Native(c.result));

        Texts tested;
        for (const std::string& t : c.tested) {
            tested.push_back(Native(t));
        }
        EXPECT_EQ(files_.Tested, tested);
        if (c.preselected) {
            ASSERT_EQ(browser_.Calls.size(), 1u);
            EXPECT_EQ(browser_.Calls[0].Title, Title);
            EXPECT_EQ(browser_.Calls[0].Preselected, Native(*c.preselected));
            EXPECT_EQ(messages_.Shown, Texts{NotFound});
        } else {
            EXPECT_TRUE(browser_.Calls.empty());
            EXPECT_TRUE(messages_.Shown.empty());
        }
    }
}

TEST_F(InstallDirTest, NonTextValueRaisesInvalidDataType) {
    MakeDirs({"Games/ANNO1602/savegame"});
    for (const char* data :
         {"dword:00000005", "hex:43,00,3a,00,00,00", R"(str(7):"C:\\Games\\ANNO1602\0")",
          "hex(0):01", "hex(4):05,00,00,00"}) {
        SCOPED_TRACE(data);
        WriteUserReg(Key(data));
        try {
            analyser_.InstallDir();
            ADD_FAILURE() << "no error raised";
        } catch (const PlatformError& error) {
            EXPECT_STREQ(error.what(), "Invalid data type for 'INSTALL_DIR'");
        }
    }
    // It passes through the callers as well.
    EXPECT_THROW(analyser_.SavegameDir(), PlatformError);
    EXPECT_THROW(analyser_.Load("game00.gam"), PlatformError);
    EXPECT_TRUE(browser_.Calls.empty());
    EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(InstallDirTest, BrowserChoiceIsReturnedAsGiven) {
    const std::string picked = dir_.MakeDir("Picked") + "/";
    browser_.AnswerFolder(picked);

    EXPECT_EQ(analyser_.InstallDir(), picked);
    ASSERT_EQ(browser_.Calls.size(), 1u);
    EXPECT_EQ(browser_.Calls[0].Title, Title);
    EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(InstallDirTest, CancelOrNoFolderChosenFindsNothing) {
    const std::string file = dir_.WriteFile("notafolder", "x");
    browser_.AnswerCancel();
    browser_.AnswerFolder(dir_ / "missing");
    browser_.AnswerFolder(file);
    for (const char* what : {"cancel", "missing folder", "a file"}) {
        SCOPED_TRACE(what);
        messages_.Shown.clear();
        EXPECT_EQ(analyser_.InstallDir(), "");
        EXPECT_EQ(messages_.Shown, Texts{NotFound});
    }
    EXPECT_EQ(browser_.Calls.size(), 3u);
}

TEST_F(InstallDirTest, EveryCallWithoutKeyShowsTheBrowserAgain) {
    browser_.AnswerCancel();
    browser_.AnswerCancel();
    analyser_.InstallDir();
    analyser_.InstallDir();
    EXPECT_EQ(browser_.Calls.size(), 2u);
    EXPECT_EQ(messages_.Shown, (Texts{NotFound, NotFound}));
}

TEST_F(InstallDirTest, SavegameDirResolvesItsNameAndAsksAnew) {
    // From the registry, with the folder's name in other case on disk.
    WriteUserReg(Key(R"("C:\\Games\\ANNO1602\\")"));
    MakeDirs({"Games/ANNO1602/SaveGame"});
    EXPECT_EQ(analyser_.SavegameDir(), driveC_ + "/Games/ANNO1602/SaveGame");
    EXPECT_TRUE(browser_.Calls.empty());

    // From the browser: a pick without a savegame folder gives nothing, a
    // pick with one gives it.
    fs::remove(dir_ / "prefix/user.reg");
    const std::string bare = dir_.MakeDir("Bare");
    const std::string full = dir_.MakeDir("Full");
    dir_.MakeDir("Full/SAVEGAME");
    browser_.AnswerFolder(bare);
    browser_.AnswerFolder(full);
    EXPECT_EQ(analyser_.SavegameDir(), "");
    EXPECT_EQ(analyser_.SavegameDir(), full + "/SAVEGAME");
    EXPECT_EQ(browser_.Calls.size(), 2u);
    EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(InstallDirTest, LoadCompletesABareNameThroughThePrefix) {
    WriteUserReg(Key(R"("C:\\Games\\ANNO1602")"));
    MakeDirs({"Games/anno1602/SAVEGAME"});
    const std::string save =
        dir_.WriteFile("prefix/drive_c/Games/anno1602/SAVEGAME/Game00.GAM", "abcINSEL5xyz");

    ASSERT_TRUE(analyser_.Load("game00.gam"));
    EXPECT_EQ(analyser_.FileName, driveC_ + "/Games/anno1602/SAVEGAME/Game00.GAM");
    EXPECT_TRUE(fs::equivalent(analyser_.FileName, save));
    EXPECT_EQ(analyser_.Size, 12);
    EXPECT_EQ(analyser_.Islands.size(), 1u);
    EXPECT_TRUE(browser_.Calls.empty());
    EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(InstallDirTest, LoadWithoutInstallationLooksInTheRoot) {
    browser_.AnswerCancel();
    EXPECT_FALSE(analyser_.Load("game00.gam"));
    EXPECT_EQ(messages_.Shown, (Texts{NotFound, "Cannot open savegame: /game00.gam"}));
    EXPECT_EQ(analyser_.FileName, "");
}

} // namespace
} // namespace harlequay::test
