// Discovery: the installation the registry leads to and the History Edition
// folders in the documents folders, found without a dialog, and the History
// Edition's savegames.
#include "TestSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

struct DiscoveryTest : ::testing::Test {
    TempDir dir;
    FakeServices fake;
    Analyser analyser{fake.Get()};

    // A savegame file written `age` minutes ago.
    std::string Save(const std::string& relative, int age) const {
        const std::string path = dir.WriteFile(relative, "savegame");
        fs::last_write_time(PathFromUtf8(path),
                            fs::file_time_type::clock::now() - std::chrono::minutes(age));
        return path;
    }
    Texts Names(const std::string& folder) {
        Texts names;
        for (const HistorySavegame& savegame : analyser.HistorySavegames(folder)) {
            EXPECT_TRUE(fake.files.FileExists(savegame.Path)) << savegame.Path;
            names.push_back(savegame.Name);
        }
        return names;
    }
    Texts Discovered() {
        Texts found;
        for (const GameCandidate& candidate : analyser.Discover()) {
            found.push_back((candidate.Kind == GameKind::Classic ? "classic " : "history ") +
                            candidate.Folder + " | " + candidate.Origin);
        }
        return found;
    }
};

TEST_F(DiscoveryTest, EitherSpellingInAnyCaseHoldingSavegameIsAHistoryEditionFolder) {
    const struct {
        const char* Made;
        bool Found;
    } cases[] = {
        {"Anno 1602 History Edition/Savegame", true},
        {"Anno1602 History Edition/Savegame", true},
        {"ANNO 1602 HISTORY EDITION/savegame", true},
        // Passed over: no Savegame, a file for it, another name.
        {"Anno 1602 History Edition", false},
        {"Anno 1602 Koenigsedition/Savegame", false},
        {"Anno 1602 History Edition 2/Savegame", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Made);
        TempDir documents;
        documents.MakeDir(c.Made);
        const std::string top = std::string(c.Made).substr(0, std::string(c.Made).find('/'));
        const Texts expected = c.Found ? Texts{documents / top} : Texts{};
        EXPECT_EQ(HistoryEditionFolders(fake.files, documents.Str()), expected);
        EXPECT_EQ(IsHistoryEditionFolder(fake.files, documents / top), c.Found);
    }
    TempDir documents;
    documents.WriteFile("Anno 1602 History Edition/Savegame", "not a folder");
    EXPECT_EQ(HistoryEditionFolders(fake.files, documents.Str()), Texts{});
}

// "Last game" heads the list as in the catalogue; the rest go newest first,
// equal times by name; what is not a .gam file is passed over.
TEST_F(DiscoveryTest, SavegamesAreLastGameThenNewestFirst) {
    const std::string folder = dir.MakeDir("Anno 1602 History Edition");
    Save("Anno 1602 History Edition/Savegame/Alte Welt.gam", 300);
    Save("Anno 1602 History Edition/Savegame/Neue Welt.GAM", 5);
    Save("Anno 1602 History Edition/Savegame/lastgame.gam", 1);
    Save("Anno 1602 History Edition/Savegame/K\xC3\xB6nigs Insel.gam", 60);
    Save("Anno 1602 History Edition/Savegame/B gleich.gam", 120);
    Save("Anno 1602 History Edition/Savegame/A gleich.gam", 120);
    Save("Anno 1602 History Edition/Savegame/notes.txt", 0);
    Save("Anno 1602 History Edition/Savegame/.gam", 0);
    Save("Anno 1602 History Edition/Savegame/backup.gam.bak", 0);
    dir.MakeDir("Anno 1602 History Edition/Savegame/folder.gam");
    EXPECT_EQ(Names(folder), (Texts{"Last game", "Neue Welt", "K\xC3\xB6nigs Insel", "A gleich",
                                    "B gleich", "Alte Welt"}));
}

TEST_F(DiscoveryTest, FindsTheRegistrysInstallationThenEachDocumentsFoldersHistoryEdition) {
    dir.MakeDir("Games/ANNO1602/savegame");
    fake.registry.SetString(GameKey, InstallDirValue, dir / "Games/ANNO1602");
    const std::string first = dir.MakeDir("first/Anno1602 History Edition/Savegame");
    const std::string second = dir.MakeDir("second/Anno 1602 History Edition/Savegame");
    dir.MakeDir("third/Anno 1602 History Edition");
    fake.documents.Folders = {{dir / "first", "Wine: ~/.wine, user me"},
                              {dir / "second", "Documents"},
                              {dir / "third", "Documents"}};
    EXPECT_EQ(
        Discovered(),
        (Texts{"classic " + dir / "Games/ANNO1602" +
                   " | Registry: HKEY_CURRENT_USER\\Software\\ANNO1602\\INSTALL_DIR",
               "history " + dir / "first/Anno1602 History Edition" + " | Wine: ~/.wine, user me",
               "history " + dir / "second/Anno 1602 History Edition" + " | Documents"}));
    // Nothing was shown or asked.
    EXPECT_TRUE(fake.messages.Shown.empty());
    EXPECT_TRUE(fake.browser.Calls.empty());
}

// A registry folder without savegames is no installation, and discovery
// does not go on to ask for one.
TEST_F(DiscoveryTest, ARegistryFolderWithoutSavegamesIsNoCandidateAndNothingIsAsked) {
    fake.registry.SetString(GameKey, InstallDirValue, dir / "Gone");
    EXPECT_EQ(Discovered(), Texts{});
    EXPECT_TRUE(fake.browser.Calls.empty());
    EXPECT_TRUE(fake.messages.Shown.empty());
}

} // namespace
} // namespace harlequay::test
