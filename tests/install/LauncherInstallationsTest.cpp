// The installations that GOG and Ubisoft Connect record in the machine's
// registry: found when the game's own entry leads to none, in their order,
// and preselected in the folder browser; never read when the entry leads to
// an installation.
#include "TestSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

using Texts = std::vector<std::string>;

constexpr const char* Title = "Please select your 1602 installation directory:";
constexpr const char* GogOrigin =
    "Registry: HKEY_LOCAL_MACHINE\\SOFTWARE\\GOG.com\\Games\\1438168222\\path";

std::string UbisoftKey(const std::string& id) {
    return std::string(UbisoftInstallsKey) + "\\" + id;
}
std::string UbisoftOrigin(const std::string& id) {
    return "Registry: HKEY_LOCAL_MACHINE\\" + UbisoftKey(id) + "\\InstallDir";
}

// A game to be found, set up afresh by each case.
struct Launchers {
    TempDir dir;
    FakeServices fake;
    Analyser analyser{fake.Get()};

    void Gog(const std::string& folder) {
        fake.machine.SetString(GogGameKey, GogPathValue, folder);
    }
    void Ubisoft(const std::string& id, const std::string& folder) {
        fake.machine.SetString(UbisoftKey(id), UbisoftInstallDirValue, folder);
    }
    // Each candidate as "<folder> | <origin>".
    Texts Discovered() {
        Texts found;
        for (const GameCandidate& candidate : analyser.Discover()) {
            EXPECT_EQ(candidate.Kind, GameKind::Classic);
            found.push_back(Short(candidate.Folder) + " | " + candidate.Origin);
        }
        return found;
    }
    // `path` with the temporary folder as "~", and "/" for separators.
    std::string Short(const std::string& path) const {
        const std::string root = dir.Str();
        if (path.rfind(root, 0) != 0) {
            return path;
        }
        std::string rest = path.substr(root.size());
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return "~" + rest;
    }
};

struct LauncherInstallationsTest : ::testing::Test, Launchers {};

TEST_F(LauncherInstallationsTest, WithoutTheGamesKeyTheLaunchersRecordsGiveCandidatesInOrder) {
    const struct {
        const char* What;
        std::function<void(Launchers&)> Arrange;
        Texts Found;
    } cases[] = {
        {"GOG alone",
         [](auto& t) {
             t.dir.MakeDir("GOG Games/Anno 1602/savegame");
             t.Gog(t.dir / "GOG Games/Anno 1602");
         },
         {"~/GOG Games/Anno 1602 | " + std::string(GogOrigin)}},
        {"GOG's folder holding anno1602, with trailing separators",
         [](auto& t) {
             t.dir.MakeDir("GOG/anno1602/savegame");
             t.Gog(t.dir / "GOG" + "//");
         },
         {"~/GOG/anno1602 | " + std::string(GogOrigin)}},
        {"GOG's folder gone, or holding no savegame",
         [](auto& t) {
             t.dir.MakeDir("Kept/Anno 1602");
             t.Gog(t.dir / "Gone");
             t.Ubisoft("1", t.dir / "Kept/Anno 1602");
         },
         {}},
        {"Ubisoft's installs: only a folder named with 1602, by key in byte order",
         [](auto& t) {
             t.dir.MakeDir("games/Anno1602 Koenigsedition/savegame");
             t.dir.MakeDir("games/ANNO 1602 A.D/savegame");
             t.dir.MakeDir("games/Anno 1404/savegame");
             t.dir.MakeDir("1602/Other/savegame");
             t.Ubisoft("9", t.dir / "games/Anno1602 Koenigsedition/");
             t.Ubisoft("10", t.dir / "games/Anno 1404");
             t.Ubisoft("11", t.dir / "1602/Other");
             t.Ubisoft("12", t.dir / "games/ANNO 1602 A.D");
         },
         {"~/games/ANNO 1602 A.D | " + UbisoftOrigin("12"),
          "~/games/Anno1602 Koenigsedition | " + UbisoftOrigin("9")}},
        {"GOG before Ubisoft; a folder recorded twice once",
         [](auto& t) {
             t.dir.MakeDir("Ubisoft/Anno 1602/savegame");
             t.dir.MakeDir("GOG/Anno 1602/savegame");
             t.Ubisoft("1", t.dir / "Ubisoft/Anno 1602");
             t.Ubisoft("2", t.dir / "GOG/Anno 1602");
             t.Gog(t.dir / "GOG/Anno 1602");
         },
         {"~/GOG/Anno 1602 | " + std::string(GogOrigin),
          "~/Ubisoft/Anno 1602 | " + UbisoftOrigin("1")}},
        {"a record that is no text, or empty, is passed over without an error",
         [](auto& t) {
             t.dir.MakeDir("Anno 1602/savegame");
             t.fake.machine.SetValue(GogGameKey, GogPathValue,
                                     RegistryValue{RegDword, std::string("\x01\0\0\0", 4)});
             t.Ubisoft("1", "");
             t.fake.machine.SetValue(UbisoftKey("2"), UbisoftInstallDirValue,
                                     RegistryValue{RegBinary, t.dir / "Anno 1602"});
             t.Ubisoft("3", t.dir / "Anno 1602");
         },
         {"~/Anno 1602 | " + UbisoftOrigin("3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Launchers t;
        c.Arrange(t);
        EXPECT_EQ(t.Discovered(), c.Found);
        EXPECT_TRUE(t.fake.messages.Shown.empty());
        EXPECT_TRUE(t.fake.browser.Calls.empty());
    }
}

// The game's own entry leading to its installation is the whole answer: the
// machine's registry is not even read.
TEST_F(LauncherInstallationsTest, TheGamesEntryThatLeadsToAnInstallationWins) {
    dir.MakeDir("CD/ANNO1602/savegame");
    dir.MakeDir("GOG/Anno 1602/savegame");
    Gog(dir / "GOG/Anno 1602");
    Ubisoft("1", dir / "GOG/Anno 1602");
    fake.registry.SetString(GameKey, InstallDirValue, dir / "CD/ANNO1602\\");
    EXPECT_EQ(
        Discovered(),
        Texts{"~/CD/ANNO1602 | Registry: HKEY_CURRENT_USER\\Software\\ANNO1602\\INSTALL_DIR"});
    EXPECT_EQ(analyser.InstallDir(), dir / "CD/ANNO1602");
    EXPECT_EQ(fake.machine.Reads, 0);
    EXPECT_TRUE(fake.browser.Calls.empty());
}

// An entry that leads nowhere says nothing of where the game is now, as a
// missing one: the launchers' records are read.
TEST_F(LauncherInstallationsTest, AnEntryThatLeadsNowhereIsNoAnswer) {
    dir.MakeDir("GOG/Anno 1602/savegame");
    Gog(dir / "GOG/Anno 1602");
    fake.registry.SetString(GameKey, InstallDirValue, dir / "Uninstalled");
    EXPECT_EQ(Discovered(), Texts{"~/GOG/Anno 1602 | " + std::string(GogOrigin)});
}

// The browser still comes, as without the entry, but with an installation a
// launcher recorded preselected where the entry leaves nothing to preselect;
// where it does preselect a folder, that one holds.
TEST_F(LauncherInstallationsTest, TheBrowserPreselectsARecordedInstallation) {
    // Folders below the temporary one; an empty record or entry is none.
    const struct {
        const char* What;
        Texts Made;
        std::string Gog;
        std::string Ubisoft;
        std::string Entry;
        std::string Preselected; // "~" for the temporary folder
    } cases[] = {
        {"no key, GOG and Ubisoft: GOG's",
         {"GOG/anno1602/savegame", "Ubisoft/Anno 1602/savegame"},
         "GOG",
         "Ubisoft/Anno 1602",
         "",
         "~/GOG/anno1602"},
        {"no key, Ubisoft alone",
         {"Ubisoft/Anno 1602/savegame"},
         "",
         "Ubisoft/Anno 1602",
         "",
         "~/Ubisoft/Anno 1602"},
        {"no key, records that lead nowhere: nothing",
         {"Ubisoft/Anno 1404/savegame"},
         "GOG",
         "Ubisoft/Anno 1404",
         "",
         ""},
        {"a stale entry with nothing to preselect: GOG's",
         {"GOG/savegame"},
         "GOG",
         "",
         "CD",
         "~/GOG"},
        {"a stale entry whose anno1602 exists: that folder, as ever",
         {"GOG/savegame", "CD/anno1602"},
         "GOG",
         "",
         "CD",
         "~/CD/anno1602"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Launchers t;
        for (const std::string& made : c.Made) {
            t.dir.MakeDir(made);
        }
        if (!c.Gog.empty()) {
            t.Gog(t.dir / c.Gog);
        }
        if (!c.Ubisoft.empty()) {
            t.Ubisoft("1", t.dir / c.Ubisoft);
        }
        if (!c.Entry.empty()) {
            t.fake.registry.SetString(GameKey, InstallDirValue, t.dir / c.Entry);
        }
        t.fake.browser.AnswerCancel();
        EXPECT_EQ(t.analyser.InstallDir(), "");
        ASSERT_EQ(t.fake.browser.Calls.size(), 1U);
        EXPECT_EQ(t.fake.browser.Calls[0].Title, Title);
        EXPECT_EQ(t.Short(t.fake.browser.Calls[0].Preselected), c.Preselected);
        EXPECT_EQ(t.fake.messages.Shown, Texts{"Cannot find your 1602 installation directory"});
    }
}

// The preselected folder is only where the browser starts: the choice made
// is what counts, and each lookup reads the records anew.
TEST_F(LauncherInstallationsTest, TheChoiceMadeInTheBrowserIsTheAnswer) {
    dir.MakeDir("GOG/savegame");
    const std::string other = dir.MakeDir("Elsewhere");
    Gog(dir / "GOG");
    fake.browser.AnswerFolder(other);
    EXPECT_EQ(analyser.InstallDir(), other);
    fake.browser.AnswerFolder(dir / "GOG");
    EXPECT_EQ(analyser.InstallDir(), dir / "GOG");
    ASSERT_EQ(fake.browser.Calls.size(), 2U);
    EXPECT_EQ(fake.browser.Calls[1].Preselected, dir / "GOG");
    EXPECT_EQ(fake.machine.Reads, 4); // GOG's value and Ubisoft's keys, twice
    EXPECT_TRUE(fake.messages.Shown.empty());
}

} // namespace
} // namespace harlequay::test
