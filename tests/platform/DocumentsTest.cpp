// The documents folders of a home and its Wine prefixes, where the History
// Edition keeps its savegames.
#include "TestSupport.h"
#include "platform/Documents_linux.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;

// The second argument stands in for $HOME, so "$HOME/My \"Docs\"" with its inner quotes escaped
// gives /home/me/My "Docs". Of two lines that set the variable the last one counts: a, then b,
// gives /home/me/b. "$HOMEDIR/x" must not be read as $HOME followed by "DIR/x".
TEST(XdgDocumentsDir, TakesTheValueAsTheXdgRulesAllow) {
    const struct {
        const char* Text;
        // std::nullopt where the text names no usable folder.
        std::optional<std::string> Named;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/me/Dokumente"},
        {"# comment\n  XDG_DOCUMENTS_DIR=\"/data/docs\"\r\n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/me/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/me/b"},
        // Malformed: not quoted, relative, another variable, nothing.
        {"XDG_DOCUMENTS_DIR=$HOME/Documents\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"Documents\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOMEDIR/x\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgDocumentsDir(c.Text, "/home/me"), c.Named) << c.Text;
    }
}

class DocumentsTest : public ::testing::Test {
protected:
    std::string Home() const { return dir_ / "home"; }
    // A Wine prefix at `relative` below the home folder with `users`.
    void MakePrefix(const std::string& relative, const std::vector<std::string>& users) const {
        // Made on its own, so that a prefix with no `users` still has the folder that holds them.
        dir_.MakeDir("home/" + relative + "/drive_c/users");
        for (const std::string& user : users) {
            dir_.MakeDir("home/" + relative + "/drive_c/users/" + user + "/Documents");
        }
    }
    // Keeps the order of the search, so the tests check the order as well as the folders.
    std::vector<std::string> Found() {
        std::vector<std::string> found;
        for (const DocumentsFolder& folder : FindDocumentsFolders({"", Home()}, files_)) {
            // The cut goes by length alone: each path has to begin with Home(), and substr throws
            // on one that is shorter.
            found.push_back(folder.Path.substr(Home().size()) + " | " + folder.Origin);
        }
        return found;
    }

    TempDir dir_;
    FaultyFileSystem files_;
};

// The users are made as zed, me, Public but expected as Public, me, zed: in byte order capitals
// come before small letters.
TEST_F(DocumentsTest, EachPrefixsUsersInOrderThenTheHostsOwn) {
    MakePrefix(".wine", {"zed", "me", "Public"});
    MakePrefix(".local/share/Steam/steamapps/compatdata/2820130/pfx", {"steamuser"});
    // This user gets no Documents folder, which MakePrefix would have made, and so must be absent
    // from the result.
    dir_.MakeDir("home/.local/share/Steam/steamapps/compatdata/2820130/pfx/drive_c/users/nodocs");
    dir_.MakeDir("home/Documents");
    EXPECT_EQ(Found(),
              (std::vector<std::string>{
                  "/.wine/drive_c/users/Public/Documents | Wine: ~/.wine, user Public",
                  "/.wine/drive_c/users/me/Documents | Wine: ~/.wine, user me",
                  "/.wine/drive_c/users/zed/Documents | Wine: ~/.wine, user zed",
                  "/.local/share/Steam/steamapps/compatdata/2820130/pfx/drive_c/users/steamuser/"
                  "Documents | Steam: 2820130, user steamuser",
                  "/Documents | Documents",
              }));
}

// Wine links a user's Documents to the host's: one folder, found once, by
// the link that came first.
TEST_F(DocumentsTest, WinesLinkToTheHostsDocumentsCountsOnce) {
    // Not through MakePrefix: it would make a real Documents folder where the link has to go, and
    // creating the link would then throw.
    dir_.MakeDir("home/.wine/drive_c/users/me");
    dir_.MakeDir("home/Dokumente");
    fs::create_directory_symlink(PathFromUtf8(Home() + "/Dokumente"),
                                 PathFromUtf8(Home() + "/.wine/drive_c/users/me/Documents"));
    dir_.WriteFile("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The path expected is the link's own, not that of the Dokumente folder it leads to.
    EXPECT_EQ(Found(), (std::vector<std::string>{
                           "/.wine/drive_c/users/me/Documents | Wine: ~/.wine, user me"}));
}

// Both folders exist, so the result shows which one was chosen.
TEST_F(DocumentsTest, AMalformedUserDirsFallsBackToDocuments) {
    dir_.MakeDir("home/Documents");
    dir_.MakeDir("home/Dokumente");
    dir_.WriteFile("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=Dokumente\n");
    EXPECT_EQ(Found(), (std::vector<std::string>{"/Documents | Documents"}));
    // A named folder that does not exist is no documents folder.
    TempDir::Overwrite(Home() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n");
    // home/Documents is still there: a well-formed entry rules out the fallback even when its
    // folder is missing.
    EXPECT_EQ(Found(), std::vector<std::string>{});
}

} // namespace
} // namespace harlequay::test
