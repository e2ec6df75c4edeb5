// Choosing the Wine prefix whose registry stands in for Windows' own:
// WINEPREFIX, else the first prefix found in a home folder that holds the
// game, else ~/.wine.
#include "platform/WinePrefix.h"
#include "TestSupport.h"
#include "install/GameRegistry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace harlequay {

void PrintTo(const FoundPrefix& prefix, std::ostream* out) {
    *out << '{' << prefix.Folder << " | " << prefix.Source << '}';
}

namespace test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

std::string UserReg(const std::string& body) {
    return "WINE REGISTRY Version 2\n"
           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
           "\n#arch=win64\n\n" +
           body;
}

std::string GameKeyWith(const std::string& value) {
    return UserReg("[Software\\\\ANNO1602] 1797312381\n" + value + "\n");
}

// The game installed at C:\Games\ANNO1602, as its installer leaves it.
const std::string Installed = GameKeyWith(R"("INSTALL_DIR"="C:\\Games\\ANNO1602\\")");

class WinePrefixTest : public ::testing::Test {
protected:
    // A prefix at `relative` below the home folder with drive C: holding the
    // game's folder, and `userReg` as its registry (none when empty).
    std::string MakePrefix(const std::string& relative,
                           const std::string& userReg = Installed) const {
        return MakePrefixAt("home/" + relative, userReg);
    }
    // The same at `relative` below the test's folder, outside the home.
    std::string MakePrefixAt(const std::string& relative,
                             const std::string& userReg = Installed) const {
        const std::string prefix = dir_.MakeDir(relative);
        dir_.MakeDir(relative + "/drive_c/Games/ANNO1602/savegame");
        dir_.MakeDir(relative + "/dosdevices");
        fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
        if (!userReg.empty()) {
            dir_.WriteFile(relative + "/user.reg", userReg);
        }
        return prefix;
    }

    // Leaves an empty home folder, and nothing beside it.
    void Clear() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
            fs::remove_all(entry.path());
        }
        dir_.MakeDir("home");
    }

    std::string Home(const std::string& relative) const { return dir_ / ("home/" + relative); }

    std::string Choose(const std::string& winePrefix = "") {
        return ChooseWinePrefix(WineEnvironment{winePrefix, home_}, InstallDirEntry(), files_);
    }
    Texts Found(const std::string& winePrefix = "") {
        return FindWinePrefixes(WineEnvironment{winePrefix, home_}, files_);
    }
    std::vector<FoundPrefix> Labelled(const std::string& winePrefix = "") {
        return FindLabelledWinePrefixes(WineEnvironment{winePrefix, home_}, files_);
    }

    TempDir dir_;
    std::string home_ = dir_.MakeDir("home");
    RecordingFileSystem files_;
};

// Every place a launcher keeps its prefixes, in the order they are searched.
// Within a place, names go in byte order: upper case before lower case.
const Texts SearchOrder = {
    ".wine",
    "Games/Anno", // Lutris
    "Games/Zed",
    "Games/anno",
    ".local/share/bottles/bottles/Anno",
    ".var/app/com.usebottles.bottles/data/bottles/bottles/Anno",
    "Games/Heroic/Prefixes/default/Anno 1602",     // Heroic, run with Wine
    "Games/Heroic/Prefixes/default/Anno 1602/pfx", // or with Proton
    "Games/Heroic/Prefixes/Anno 1602",             // older Heroic
    "Games/Heroic/Prefixes/Anno 1602/pfx",
    "Games/Heroic/Prefixes/default", // Heroic's default settings
    ".PlayOnLinux/wineprefix/Anno",
    ".cxoffice/Anno",
    ".steam/steam/steamapps/compatdata/1602/pfx",
    ".local/share/Steam/steamapps/compatdata/1602/pfx",
};

TEST_F(WinePrefixTest, EachLauncherLayoutIsFoundAlone) {
    for (const std::string& relative : SearchOrder) {
        SCOPED_TRACE(relative);
        const std::string prefix = MakePrefix(relative);
        EXPECT_EQ(Found(), Texts{prefix});
        EXPECT_EQ(Choose(), prefix);
        fs::remove_all(Home(relative.substr(0, relative.find('/'))));
    }
}

// With every prefix holding the game the first wins; once its registry is
// damaged the next one does, until none is left and ~/.wine is used.
TEST_F(WinePrefixTest, TheFirstPrefixHoldingTheGameWins) {
    Texts prefixes;
    for (const std::string& relative : SearchOrder) {
        prefixes.push_back(MakePrefix(relative));
    }
    EXPECT_EQ(Found(), prefixes);
    for (const std::string& prefix : prefixes) {
        EXPECT_EQ(Choose(), prefix);
        TempDir::Overwrite(prefix + "/user.reg", "WINE REGISTRY Version 2\n[Software\\\\ANNO");
    }
    EXPECT_EQ(Choose(), Home(".wine"));
}

// Each prefix is named by where it came from: the launcher and its name for
// it, or Wine's own prefix by its path from the home folder. A Proton
// prefix goes by the folder that holds its "pfx".
TEST_F(WinePrefixTest, EachPrefixIsNamedByItsSource) {
    const struct {
        std::string relative; // below the home folder
        const char* source;
    } cases[] = {
        {".wine", "Wine: ~/.wine"},
        {"Games/anno", "Lutris: anno"},
        {"Games/gog/Anno 1602/pfx", "Lutris: Anno 1602"},
        {".local/share/bottles/bottles/Gaming", "Bottles: Gaming"},
        {".var/app/com.usebottles.bottles/data/bottles/bottles/Br\xc3\xbc\x63ke",
         "Bottles: Br\xc3\xbc\x63ke"},
        {"Games/Heroic/Prefixes/default/Anno 1602", "Heroic: Anno 1602"},
        {"Games/Heroic/Prefixes/default/Anno 1602/pfx", "Heroic: Anno 1602"},
        {"Games/Heroic/Prefixes/default", "Heroic: default"},
        {"Games/umu/umu-1602/pfx", "umu: umu-1602"},
        {"Faugus/anno", "Faugus: anno"},
        {".PlayOnLinux/wineprefix/Anno", "PlayOnLinux: Anno"},
        {".cxoffice/Anno", "CrossOver: Anno"},
        {".steam/steam/steamapps/compatdata/2820130/pfx", "Steam: 2820130"},
        {".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1602/pfx",
         "Steam: 1602"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::string prefix = MakePrefix(c.relative);
        EXPECT_EQ(Labelled(), (std::vector<FoundPrefix>{{prefix, c.source}}));
        Clear();
    }
}

// WINEPREFIX goes by its path, from the home folder where it lies below it;
// a recorded path ending in "/" by its last name all the same.
TEST_F(WinePrefixTest, WinePrefixAndRecordedPathsAreNamedByTheirFolders) {
    const std::string inside = MakePrefix("prefixes/anno");
    const std::string outside = MakePrefixAt("elsewhere/anno");
    EXPECT_EQ(Labelled(inside), (std::vector<FoundPrefix>{{inside, "Wine: ~/prefixes/anno"}}));
    EXPECT_EQ(Labelled(outside), (std::vector<FoundPrefix>{{outside, "Wine: " + outside}}));
    // A home folder that is only the start of the prefix's path.
    const std::string beside = MakePrefixAt("home2/anno");
    EXPECT_EQ(Labelled(beside), (std::vector<FoundPrefix>{{beside, "Wine: " + beside}}));
    Clear();

    const std::string recorded = MakePrefixAt("lutris/Anno 1602");
    dir_.WriteFile("home/.local/share/lutris/games/anno.yml",
                   "game:\n  prefix: " + recorded + "/\n");
    EXPECT_EQ(Labelled(), (std::vector<FoundPrefix>{{recorded + "/", "Lutris: Anno 1602"}}));
}

TEST_F(WinePrefixTest, FoldersOutsideTheLayoutsAreNotPrefixes) {
    const Texts elsewhere = {
        "Games/Anno/deeper",                        // one level too deep
        ".steam/steam/steamapps/compatdata/1602",   // Proton's prefix is its pfx
        ".local/share/bottles/Anno",                // beside the bottles
        ".PlayOnLinux/Anno",                        // beside the prefixes
        "Games/Heroic/Prefixes/default/Anno/x/pfx", // too deep
    };
    for (const std::string& relative : elsewhere) {
        MakePrefix(relative);
    }
    // Folders where a prefix would be, without a drive_c.
    dir_.MakeDir("home/Games/Notes");
    dir_.WriteFile("home/.cxoffice/Anno/user.reg", Installed);
    dir_.WriteFile("home/.PlayOnLinux/wineprefix/Anno/drive_c", "a file");

    EXPECT_EQ(Found(), Texts{});
    EXPECT_EQ(Choose(), Home(".wine"));
}

// Two paths to one prefix list it once, by the first; a link to a prefix
// elsewhere is followed; links that lead nowhere and files are passed over.
TEST_F(WinePrefixTest, LinksAreFollowedAndOneFolderCountsOnce) {
    const std::string steam = MakePrefix(".local/share/Steam/steamapps/compatdata/1/pfx");
    dir_.MakeDir("home/.steam");
    fs::create_directory_symlink("../.local/share/Steam", Home(".steam/steam"));
    const std::string elsewhere = dir_.MakeDir("disk/anno");
    dir_.MakeDir("disk/anno/drive_c");
    dir_.MakeDir("home/Games");
    fs::create_directory_symlink(elsewhere, Home("Games/linked"));
    fs::create_directory_symlink(dir_ / "missing", Home("Games/dangling"));
    fs::create_directory_symlink("loop", Home("Games/loop"));
    dir_.WriteFile("home/Games/file", "not a folder");
    // A launcher's folder that is a file.
    dir_.WriteFile("home/.cxoffice", "not a folder");

    EXPECT_EQ(Found(),
              (Texts{Home("Games/linked"), Home(".steam/steam/steamapps/compatdata/1/pfx")}));
    EXPECT_EQ(fs::canonical(Found().back()), fs::canonical(steam));
}

// What holds the game: the key with an INSTALL_DIR text naming a folder of
// the prefix that holds "savegame", or "anno1602" holding it, as the
// installation lookup needs. A prefix that does not hold it is passed over
// for the next.
TEST_F(WinePrefixTest, APrefixHoldsTheGameOnlyWithItsInstallationFolder) {
    struct Case {
        const char* what;
        std::string userReg;
        bool holds;
    };
    const Case cases[] = {
        {"the installer's entry", Installed, true},
        {"no trailing backslash", GameKeyWith(R"("INSTALL_DIR"="C:\\Games\\ANNO1602")"), true},
        {"names in other case", GameKeyWith(R"("install_dir"="c:\\games\\anno1602")"), true},
        {"expandable string", GameKeyWith(R"("INSTALL_DIR"=str(2):"C:\\Games\\ANNO1602")"), true},
        {"the folder above the game's", GameKeyWith(R"("INSTALL_DIR"="C:\\Games")"), true},
        // Folders that exist but hold no savegame folder, as the lookup sees them.
        {"the drive's root", GameKeyWith(R"("INSTALL_DIR"="C:\\")"), false},
        {"the savegame folder itself",
         GameKeyWith(R"("INSTALL_DIR"="C:\\Games\\ANNO1602\\savegame")"), false},
        {"key without the value", GameKeyWith(R"("OTHER"="C:\\Games\\ANNO1602")"), false},
        {"only a subkey",
         UserReg("[Software\\\\ANNO1602\\\\Sub]\n\"INSTALL_DIR\"=\"C:\\\\Games\\\\ANNO1602\"\n"),
         false},
        {"empty value", GameKeyWith(R"("INSTALL_DIR"="")"), false},
        {"value of another type", GameKeyWith(R"("INSTALL_DIR"=dword:00000001)"), false},
        {"binary value", GameKeyWith(R"("INSTALL_DIR"=hex:43,00,3a,00,00,00)"), false},
        {"folder that is gone", GameKeyWith(R"("INSTALL_DIR"="C:\\Games\\ANNO1503")"), false},
        {"drive that is not mapped", GameKeyWith(R"("INSTALL_DIR"="D:\\Games\\ANNO1602")"), false},
        {"unexpanded reference", GameKeyWith(R"("INSTALL_DIR"="%ProgramFiles%\\ANNO1602")"), false},
        {"relative path", GameKeyWith(R"("INSTALL_DIR"="Games\\ANNO1602")"), false},
        {"another game's key",
         UserReg("[Software\\\\ANNO1503]\n\"INSTALL_DIR\"=\"C:\\\\Games\\\\ANNO1602\"\n"), false},
        {"no header", Installed.substr(Installed.find('\n') + 1), false},
        {"cut inside the section line", Installed.substr(0, Installed.find("] 1797")), false},
        {"binary garbage", std::string("\0\xff\xfe[\\\\", 6), false},
        {"no user.reg", "", false},
    };
    const std::string second = MakePrefix("Games/b");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = MakePrefix("Games/a", c.userReg);
        EXPECT_EQ(HoldsGame(first, InstallDirEntry(), files_), c.holds);
        EXPECT_EQ(Choose(), c.holds ? first : second);
        fs::remove_all(first);
    }
}

// A stale INSTALL_DIR in ~/.wine, naming a folder left behind without the
// game's savegames, hides no prefix after it.
TEST_F(WinePrefixTest, AStaleInstallationInTheDefaultPrefixHidesNoOther) {
    const std::string wine = MakePrefix(".wine");
    fs::remove_all(wine + "/drive_c/Games/ANNO1602/savegame");
    const std::string lutris = MakePrefix("Games/anno");

    EXPECT_FALSE(HoldsGame(wine, InstallDirEntry(), files_));
    EXPECT_EQ(Choose(), lutris);
}

// A user.reg that cannot be read is passed over like one without the game,
// and the search goes on.
TEST_F(WinePrefixTest, RegistriesThatCannotBeReadArePassedOver) {
    const std::string folder = MakePrefix(".wine", "");
    dir_.MakeDir("home/.wine/user.reg");
    // A FIFO would block a plain open until a writer comes.
    const std::string fifo = MakePrefix("Games/a", "");
    ASSERT_EQ(::mkfifo((fifo + "/user.reg").c_str(), 0600), 0);
    const std::string dangling = MakePrefix("Games/b", "");
    fs::create_symlink(dir_ / "missing.reg", dangling + "/user.reg");
    const std::string game = MakePrefix(".cxoffice/Anno");

    EXPECT_FALSE(HoldsGame(folder, InstallDirEntry(), files_));
    EXPECT_FALSE(HoldsGame(fifo, InstallDirEntry(), files_));
    EXPECT_EQ(Choose(), game);
}

// A prefix that a launcher records in a file of its own, or keeps in a
// place searched by its folders alone (no file).
struct Recorded {
    const char* what;
    const char* source; // as the side bars name the prefix
    std::string prefix; // below the test's folder
    std::string file;   // below the home folder
    std::string text;
};

// Every such layout, in the order they are searched.
std::vector<Recorded> Launchers(const std::string& root) {
    const std::string vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root +
                            "/home/.local/share/Steam\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"2820130\"\t\t"
                            "\"1\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                            root + "/disk/SteamLibrary\"\n\t\t\"label\"\t\t\"SD card\"\n\t}\n}\n";
    const std::string olderVdf =
        "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
        "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"" +
        root + "/disk/Old\"\n}\n";
    const std::string steam = ".local/share/Steam/steamapps/compatdata/1602/pfx";
    return {
        {"Lutris", "Lutris: anno", "lutris/anno", ".local/share/lutris/games/anno-1602-1.yml",
         "game:\n  exe: " + root + "/lutris/anno/drive_c/1602.exe\n  prefix: " + root +
             "/lutris/anno\nwine:\n  version: lutris-7\n"},
        {"Lutris before 0.5.13", "Lutris: old", "lutris/old", ".config/lutris/games/anno-2.yml",
         "game:\n  prefix: '" + root + "/lutris/old'\n"},
        {"Lutris's Flatpak, a prefix named from the home", "Lutris: anno", "home/Prefixes/anno",
         ".var/app/net.lutris.Lutris/data/lutris/games/anno-3.yml",
         "game:\n  prefix: ~/Prefixes/anno\n"},
        {"Lutris's Flatpak, older", "Lutris: flatpak", "lutris/flatpak",
         ".var/app/net.lutris.Lutris/config/lutris/games/anno-4.yml",
         "game: {prefix: \"" + root + "/lutris/flatpak\"}\n"},
        {"Lutris's install from a store", "Lutris: anno-1602", "home/Games/gog/anno-1602/pfx", "",
         ""},
        {"Bottles, a bottle kept elsewhere", "Bottles: Anno", "bottles/Anno",
         ".local/share/bottles/bottles/Anno/placeholder.yml", "Path: " + root + "/bottles/Anno\n"},
        {"Bottles' Flatpak, a bottle kept elsewhere", "Bottles: Flat", "bottles/Flat",
         ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat/placeholder.yml",
         "Path: " + root + "/bottles/Flat\n"},
        {"Heroic", "Heroic: anno", "heroic/anno", ".config/heroic/GamesConfig/1207658.json",
         R"({"1207658": {"winePrefix": ")" + root +
             R"(/heroic/anno", "wineVersion": {"type": "wine"}}, "version": "v0"})"},
        {"Heroic's Flatpak, run with Proton", "Heroic: proton", "heroic/proton/pfx",
         ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/anno.json",
         R"({"anno": {"winePrefix": ")" + root + R"(/heroic/proton"}})"},
        {"umu", "umu: umu-1602", "home/Games/umu/umu-1602", "", ""},
        {"Faugus", "Faugus: anno-1602", "home/Faugus/anno-1602", "", ""},
        {"Steam, a further library", "Steam: 1602",
         "disk/SteamLibrary/SteamApps/compatdata/1602/pfx",
         ".local/share/Steam/steamapps/libraryfolders.vdf", vdf},
        {"Steam, Debian's", "Steam: 1602",
         "home/.steam/debian-installation/steamapps/compatdata/1602/pfx", "", ""},
        {"Steam's Flatpak", "Steam: 1602", "home/.var/app/com.valvesoftware.Steam/" + steam, "",
         ""},
        {"Steam's Flatpak, a library in the older form", "Steam: 1602",
         "disk/Old/steamapps/compatdata/1602/pfx",
         ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf",
         olderVdf},
        {"Steam's Snap", "Steam: 1602", "home/snap/steam/common/" + steam, "", ""},
    };
}

TEST_F(WinePrefixTest, EachRecordedLayoutIsFoundAlone) {
    for (const Recorded& layout : Launchers(dir_.Str())) {
        SCOPED_TRACE(layout.what);
        const std::string prefix = MakePrefixAt(layout.prefix);
        if (!layout.file.empty()) {
            dir_.WriteFile("home/" + layout.file, layout.text);
        }
        EXPECT_EQ(Found(), Texts{prefix});
        EXPECT_EQ(Labelled(), (std::vector<FoundPrefix>{{prefix, layout.source}}));
        EXPECT_EQ(Choose(), prefix);
        Clear();
    }
}

TEST_F(WinePrefixTest, RecordedLayoutsKeepTheSearchOrder) {
    Texts prefixes;
    for (const Recorded& layout : Launchers(dir_.Str())) {
        prefixes.push_back(MakePrefixAt(layout.prefix));
        if (!layout.file.empty()) {
            dir_.WriteFile("home/" + layout.file, layout.text);
        }
    }
    const std::string wine = MakePrefix(".wine", UserReg(""));
    prefixes.insert(prefixes.begin(), wine);
    EXPECT_EQ(Found(), prefixes);
    EXPECT_EQ(Choose(), prefixes[1]);
}

// A launcher's file that is malformed, or names its prefix in a way that is
// not the launcher's, is passed over and the search goes on. Each names the
// prefix "target", which holds the game.
TEST_F(WinePrefixTest, MalformedRecordsArePassedOver) {
    const std::string target = dir_ / "target";
    const std::string library = dir_ / "library";
    const std::string lutris = ".local/share/lutris/games/anno.yml";
    const std::string heroic = ".config/heroic/GamesConfig/anno.json";
    const std::string bottles = ".local/share/bottles/bottles/Anno/placeholder.yml";
    const std::string steam = ".steam/steam/steamapps/libraryfolders.vdf";
    const std::string entry = "\"libraryfolders\" { \"0\" { \"path\" \"" + library + "\" ";
    const struct {
        std::string file;
        std::string text;
    } cases[] = {
        {lutris, "game:\n  prefix: [" + target},
        {lutris, "game:\n  prefix: [" + target + "]\n"},
        {lutris, "prefix: " + target + "\n"},
        {lutris, "- game:\n    prefix: " + target + "\n"},
        {lutris, "game:\n  prefix: target\n"}, // relative
        {lutris, std::string("game:\n  prefix: \0\xff\xfe", 19)},
        {".local/share/lutris/games/anno.yaml", "game:\n  prefix: " + target + "\n"},
        {heroic, R"({"anno": {"winePrefix": ")" + target},
        {heroic, R"({"other": {"winePrefix": ")" + target + R"("}})"},
        {heroic, R"({"anno": {"winePrefix": [")" + target + R"("]}})"},
        {heroic, R"(["anno", {"winePrefix": ")" + target + R"("}])"},
        {bottles, "Path: {" + target},
        {bottles, "Path:\n  - " + target + "\n"},
        {steam, entry + "}"},
        {steam, entry + "} } }"},
        {steam, entry + "} \"1\" }"},
        {steam, "\"libraryfolders\" { \"0\" { \"path\" \"" + library + "}}"},
        {steam, "\"apps\" { \"0\" { \"path\" \"" + library + "\" } }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.text);
        MakePrefixAt("target");
        MakePrefixAt("library/steamapps/compatdata/1/pfx");
        dir_.WriteFile("home/" + c.file, c.text);
        const std::string later = MakePrefix(".cxoffice/Anno");
        EXPECT_EQ(Found(), Texts{later});
        EXPECT_EQ(Choose(), later);
        Clear();
    }
}

// Files that cannot be read as a launcher's are passed over like malformed
// ones: a folder, a FIFO (which would block a plain open), a dangling link.
TEST_F(WinePrefixTest, RecordsThatCannotBeReadArePassedOver) {
    dir_.MakeDir("home/.local/share/lutris/games/anno.yml");
    dir_.MakeDir("home/.local/share/bottles/bottles/Anno");
    ASSERT_EQ(::mkfifo(Home(".local/share/bottles/bottles/Anno/placeholder.yml").c_str(), 0600), 0);
    dir_.MakeDir("home/.config/heroic/GamesConfig");
    fs::create_symlink(dir_ / "missing.json", Home(".config/heroic/GamesConfig/anno.json"));
    dir_.MakeDir("home/.local/share/Steam/steamapps/libraryfolders.vdf");
    const std::string later = MakePrefix(".cxoffice/Anno");

    EXPECT_EQ(Found(), Texts{later});
    EXPECT_EQ(Choose(), later);
}

// WINEPREFIX alone is used, even without the game, and nothing is searched.
TEST_F(WinePrefixTest, WinePrefixIsUsedWithoutSearching) {
    MakePrefix(".wine");
    MakePrefix("Games/anno");
    const std::string chosen = MakePrefix("chosen", UserReg(""));

    EXPECT_EQ(Choose(chosen), chosen);
    EXPECT_EQ(Choose(dir_ / "nowhere"), dir_ / "nowhere");
    EXPECT_EQ(files_.Listed, Texts{});
    EXPECT_EQ(files_.Opened, Texts{});
}

TEST_F(WinePrefixTest, WithoutTheGameAnywhereTheDefaultPrefixIsUsed) {
    // No prefix at all, then prefixes that do not hold the game.
    EXPECT_EQ(Choose(), Home(".wine"));
    const std::string lutris = MakePrefix("Games/anno", UserReg(""));
    EXPECT_EQ(Choose(), Home(".wine"));
    const std::string wine = MakePrefix(".wine", UserReg(""));
    EXPECT_EQ(Choose(), wine);
    EXPECT_EQ(Found(), (Texts{wine, lutris}));
}

// WINEPREFIX leads the prefixes found, once even when it is one of them.
TEST_F(WinePrefixTest, WinePrefixLeadsThePrefixesFound) {
    const std::string wine = MakePrefix(".wine");
    const std::string bottle = MakePrefix(".local/share/bottles/bottles/anno");
    const std::string chosen = MakePrefix("chosen");

    EXPECT_EQ(Found(chosen), (Texts{chosen, wine, bottle}));
    EXPECT_EQ(Found(bottle), (Texts{bottle, wine}));
    EXPECT_EQ(Found(dir_ / "nowhere"), (Texts{wine, bottle}));
}

// The process's environment: HOME and WINEPREFIX as the program starts.
TEST_F(WinePrefixTest, NativeRegistryAndPlacesComeFromTheEnvironment) {
    const std::string wine = MakePrefix(".wine", UserReg(""));
    const std::string lutris = MakePrefix("Games/anno");
    const EnvOverride home("HOME", home_);
    {
        const EnvOverride unset("WINEPREFIX", "");
        const std::unique_ptr<Registry> registry = CreateNativeRegistry(files_, InstallDirEntry());
        EXPECT_TRUE(registry->ReadValue("Software\\ANNO1602", "INSTALL_DIR").Value);
        EXPECT_EQ(registry->NativePath("C:\\x"),
                  fs::canonical(lutris + "/drive_c").string() + "/x");
        EXPECT_EQ(FolderBrowserPlaces(files_),
                  (std::vector<Place>{{"Wine: ~/.wine", wine + "/drive_c"},
                                      {"Lutris: anno", lutris + "/drive_c"}}));
    }
    {
        const EnvOverride set("WINEPREFIX", wine);
        EXPECT_FALSE(CreateNativeRegistry(files_, InstallDirEntry())
                         ->ReadValue("Software\\ANNO1602", "INSTALL_DIR")
                         .Value);
        EXPECT_EQ(FolderBrowserPlaces(files_),
                  (std::vector<Place>{{"Wine: ~/.wine", wine + "/drive_c"},
                                      {"Lutris: anno", lutris + "/drive_c"}}));
    }
}

// Creating the native registry searches nothing; the first question does,
// once, and its choice holds for every later one, whatever changes on disk.
TEST_F(WinePrefixTest, TheNativeRegistrySearchesOnFirstUseOnly) {
    MakePrefix(".wine", UserReg(""));
    const std::string lutris = MakePrefix("Games/anno");
    const std::string driveC = fs::canonical(lutris + "/drive_c").string();
    const EnvOverride home("HOME", home_);
    const EnvOverride unset("WINEPREFIX", "");

    const std::unique_ptr<Registry> registry = CreateNativeRegistry(files_, InstallDirEntry());
    EXPECT_EQ(files_.Tested, Texts{});
    EXPECT_EQ(files_.Listed, Texts{});
    EXPECT_EQ(files_.Opened, Texts{});

    // The search reads each registry up to the one holding the game, and
    // the question is then asked of that one.
    EXPECT_TRUE(registry->ReadValue("Software\\ANNO1602", "INSTALL_DIR").Value);
    EXPECT_FALSE(files_.Listed.empty());
    EXPECT_EQ(files_.Opened,
              (Texts{Home(".wine/user.reg"), lutris + "/user.reg", lutris + "/user.reg"}));

    // A prefix that now holds the game ahead of the chosen one is not looked
    // at; the chosen one's registry is read anew.
    files_.Listed.clear();
    files_.Opened.clear();
    TempDir::Overwrite(Home(".wine/user.reg"), Installed);
    EXPECT_TRUE(registry->ReadValue("Software\\ANNO1602", "INSTALL_DIR").Value);
    EXPECT_EQ(registry->NativePath("C:\\x"), driveC + "/x");
    EXPECT_EQ(files_.Listed, Texts{});
    EXPECT_EQ(files_.Opened, Texts{lutris + "/user.reg"});
}

// Asking for a path first chooses the prefix the same way.
TEST_F(WinePrefixTest, TheNativeRegistryChoosesOnItsFirstPath) {
    MakePrefix(".wine", UserReg(""));
    const std::string lutris = MakePrefix("Games/anno");
    const EnvOverride home("HOME", home_);
    const EnvOverride unset("WINEPREFIX", "");

    const std::unique_ptr<Registry> registry = CreateNativeRegistry(files_, InstallDirEntry());
    EXPECT_EQ(files_.Opened, Texts{});
    EXPECT_EQ(registry->NativePath("C:\\x"), fs::canonical(lutris + "/drive_c").string() + "/x");
    EXPECT_EQ(files_.Opened, (Texts{Home(".wine/user.reg"), lutris + "/user.reg"}));
    const std::size_t listed = files_.Listed.size();
    EXPECT_GT(listed, 0U);
    registry->NativePath("C:\\y");
    registry->ReadValue("Software\\ANNO1602", "INSTALL_DIR");
    EXPECT_EQ(files_.Listed.size(), listed);
}

// The folder browser's places are a listing of the prefixes, which reads no
// registry.
TEST_F(WinePrefixTest, TheBrowsersPlacesReadNoRegistry) {
    const std::string wine = MakePrefix(".wine");
    const std::string lutris = MakePrefix("Games/anno");
    const EnvOverride home("HOME", home_);
    const EnvOverride unset("WINEPREFIX", "");
    EXPECT_EQ(FolderBrowserPlaces(files_),
              (std::vector<Place>{{"Wine: ~/.wine", wine + "/drive_c"},
                                  {"Lutris: anno", lutris + "/drive_c"}}));
    EXPECT_EQ(files_.Opened, Texts{});
}

} // namespace
} // namespace test
} // namespace harlequay
