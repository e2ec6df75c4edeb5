// Writes a home folder as a Linux player with a Steam library has it:
// PREFIXES Proton prefixes in ~/.local/share/Steam/steamapps/compatdata (with
// ~/.steam/steam leading there, as Steam sets it up), each with a user.reg of
// about REGISTRY_MIB MiB of the keys a long-used prefix gathers. Only the
// last prefix holds the game, in a further library that the root's
// libraryfolders.vdf lists: its registry names the installation on drive C:,
// which holds a catalogue of 12 savegames and the savegames themselves.
// Usage: make_wine_home HOME PREFIXES REGISTRY_MIB
#include "Synthetic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Key {
    std::string Path; // backslash separated, as Windows names it
    std::string Values;
};

std::string Hex(std::uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

// A key path or a string as user.reg writes it: backslashes doubled.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// A binary value as Wine writes it: comma-separated bytes, wrapped at about
// 80 columns with a trailing backslash.
std::string Binary(const std::string& name, std::size_t bytes, std::mt19937& random) {
    std::string line = "\"" + name + "\"=hex:";
    std::string out;
    for (std::size_t k = 0; k < bytes; ++k) {
        line += Hex(random() & 0xFF, 2);
        if (k + 1 < bytes) {
            line += ',';
            if (line.size() > 76) {
                out += line + "\\\n";
                line = "  ";
            }
        }
    }
    return out + line + "\n";
}

std::string Text(const std::string& name, const std::string& value) {
    return "\"" + name + "\"=\"" + Escaped(value) + "\"\n";
}

std::string Dword(const std::string& name, std::uint32_t value) {
    return "\"" + name + "\"=dword:" + Hex(value, 8) + "\n";
}

// One key of the kinds that fill a long-used prefix's registry, in turns:
// Wine's font cache (large binary values), Explorer's recent documents,
// file associations, Steam's per-game keys, games' own settings and sound
// events.
Key SomeKey(std::size_t n, std::mt19937& random) {
    static const char* const fonts[] = {"Arial",           "Tahoma",   "Courier New",
                                        "Times New Roman", "Verdana",  "MS Sans Serif",
                                        "Segoe UI",        "Wingdings"};
    static const char* const extensions[] = {"txt", "ini", "log", "cfg", "sav", "dat", "xml"};
    static const char* const vendors[] = {
        "Ubisoft",        "Sunflowers", "Valve", "Bethesda Softworks", "Blizzard Entertainment",
        "Electronic Arts"};
    Key key;
    switch (n % 6) {
    case 0:
        key.Path = std::string("Software\\Wine\\Fonts\\Cache\\") + fonts[random() % 8] + " " +
                   std::to_string(n) + "\\en-us\\" + std::to_string(8 + random() % 40);
        key.Values = Binary("Data", 600 + random() % 1400, random) +
                     Dword("Size", static_cast<std::uint32_t>(random()));
        break;
    case 1:
        key.Path = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                               "RecentDocs\\.") +
                   extensions[random() % 7] + std::to_string(n);
        key.Values = Binary("0", 80 + random() % 200, random) + Binary("MRUListEx", 16, random);
        break;
    case 2:
        key.Path = "Software\\Classes\\." + std::string(extensions[random() % 7]) +
                   std::to_string(n) + "\\OpenWithProgids";
        key.Values = Text("Program" + std::to_string(n),
                          "C:\\Program Files\\Tool " + std::to_string(n) + "\\tool.exe");
        break;
    case 3:
        key.Path = "Software\\Valve\\Steam\\Apps\\" + std::to_string(200000 + n);
        key.Values = Dword("Installed", 1) + Dword("Running", 0) + Dword("Updating", 0) +
                     Text("Name", "Game " + std::to_string(n));
        break;
    case 4:
        key.Path =
            "AppEvents\\Schemes\\Apps\\Game " + std::to_string(n) + "\\SystemAsterisk\\.Current";
        key.Values = "@=\"\"\n";
        break;
    default:
        key.Path = std::string("Software\\") + vendors[random() % 6] + "\\Game " +
                   std::to_string(n) + "\\Settings";
        key.Values = Text("InstallPath", "C:\\Games\\Game " + std::to_string(n)) +
                     Dword("Width", 1920) + Dword("Height", 1080) + Text("Language", "English");
        break;
    }
    return key;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A user.reg of about `size` bytes, its keys sorted as Wine sorts them.
std::string UserReg(std::size_t size, unsigned seed, bool holdsGame) {
    std::mt19937 random(seed);
    std::vector<Key> keys;
    std::size_t total = 0;
    for (std::size_t n = 0; total < size; ++n) {
        keys.push_back(SomeKey(n, random));
        total += keys.back().Path.size() + keys.back().Values.size() + 48;
    }
    if (holdsGame) {
        keys.push_back({"Software\\ANNO1602", Text("INSTALL_DIR", "C:\\Games\\ANNO1602")});
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return LessIgnoringCase(a.Path, b.Path); });
    std::string text = "WINE REGISTRY Version 2\n"
                       ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                       "\n#arch=win64\n";
    for (const Key& key : keys) {
        text += "\n[" + Escaped(key.Path) + "] " + std::to_string(1700000000 + random() % 1000000) +
                "\n#time=" + Hex((std::uint64_t{random()} << 32) | random(), 15) + "\n" +
                key.Values;
    }
    return text;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void MakePrefix(const fs::path& prefix, std::size_t registrySize, unsigned seed, bool holdsGame) {
    fs::create_directories(prefix / "drive_c/windows/system32");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    Write(prefix / "user.reg", UserReg(registrySize, seed, holdsGame));
    if (!holdsGame) {
        return;
    }
    const fs::path game = prefix / "drive_c/Games/ANNO1602";
    std::string catalogue = "Objekt:   SPIELNAME\r\n";
    for (int n = 1; n <= 12; ++n) {
        catalogue += "  Name: \"Spiel " + std::to_string(n) + "\",\r\n";
    }
    Write(game / "GAME.DAT", catalogue + "EndObj\r\n");
    const std::string savegame = harlequay::bench::MakeSavegame(std::size_t{256} << 10);
    Write(game / "savegame/lastgame.gam", savegame);
    for (int n = 0; n < 12; ++n) {
        Write(game /
                  ("savegame/game" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".gam"),
              savegame);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_wine_home HOME PREFIXES REGISTRY_MIB\n");
        return 2;
    }
    const fs::path home = argv[1];
    const long prefixes = std::strtol(argv[2], nullptr, 10);
    const double mib = std::strtod(argv[3], nullptr);
    if (prefixes < 1 || prefixes > 100000 || !(mib > 0)) {
        std::fprintf(stderr, "make_wine_home: give at least one prefix and a size\n");
        return 2;
    }
    const auto size = static_cast<std::size_t>(mib * 1024 * 1024);
    const fs::path compatdata = home / ".local/share/Steam/steamapps/compatdata";
    fs::create_directories(compatdata);
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink("../.local/share/Steam", home / ".steam/steam");
    // Steam's own ids for the store's games; the game, added from outside
    // the store, gets one of the large ids Steam gives such shortcuts, last
    // in byte order.
    for (long n = 0; n + 1 < prefixes; ++n) {
        MakePrefix(compatdata / std::to_string(1000000 + 7919 * n) / "pfx", size,
                   static_cast<unsigned>(n), false);
    }
    // The game's prefix is in a further library, as on a second disk, which
    // the root's libraryfolders.vdf lists after the root itself: the search
    // reads that file to get there.
    const fs::path library = home / "SteamLibrary";
    MakePrefix(library / "steamapps/compatdata/3000000000/pfx", size, 1602, true);
    std::ofstream(compatdata.parent_path() / "libraryfolders.vdf")
        << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\""
        << (home / ".local/share/Steam").string() << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\""
        << library.string() << "\"\n\t}\n}\n";
    return 0;
}
