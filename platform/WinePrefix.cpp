#include "WinePrefix.h"

#include "KeyValues.h"
#include "LauncherRecords.h"
#include "Unicode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace harlequay {
namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

using Texts = std::vector<std::string>;

// How a launcher's folder holds Wine's own layout.
enum class Form {
    Wine,         // the folder is the prefix
    Proton,       // Proton keeps the prefix in the folder's "pfx"
    WineOrProton, // either, as the game was last run
};

// A launcher's configuration file is small; anything larger is not one.
constexpr std::uint64_t ConfigLimit = 1 << 20;

// Where the launchers keep their records, below the home folder.
constexpr const char* LutrisGames[] = {
    ".local/share/lutris/games",
    ".config/lutris/games", // before Lutris 0.5.13
    ".var/app/net.lutris.Lutris/data/lutris/games",
    ".var/app/net.lutris.Lutris/config/lutris/games",
};
constexpr const char* BottlesFolders[] = {
    ".local/share/bottles/bottles",
    ".var/app/com.usebottles.bottles/data/bottles/bottles",
};
constexpr const char* HeroicConfigs[] = {
    ".config/heroic",
    ".var/app/com.heroicgameslauncher.hgl/config/heroic",
};
// ~/.steam/steam usually leads to the second; Debian's package installs to
// the third, Flatpak and Snap keep their own.
constexpr const char* SteamRoots[] = {
    ".steam/steam",
    ".local/share/Steam",
    ".steam/debian-installation",
    ".var/app/com.valvesoftware.Steam/.local/share/Steam",
    "snap/steam/common/.local/share/Steam",
};

// The prefixes of one home folder, gathered in the search order.
class Search {
public:
    Search(FileSystem& files, std::string home) : files_(files), home_(std::move(home)) {}

    // A folder is a prefix when it holds drive_c; one reached by two paths
    // counts once, by the first.
    void Consider(const std::string& folder, Form form) {
        if (form != Form::Proton) {
            Add(folder);
        }
        if (form != Form::Wine) {
            Add(JoinPath(folder, "pfx"));
        }
    }

    // Each folder inside `base`, by name in byte order.
    void EachIn(const std::string& base, Form form) {
        for (const std::string& folder : Sorted(base)) {
            Consider(folder, form);
        }
    }

    // The folders inside `base`, by name in byte order.
    std::vector<std::string> Sorted(const std::string& base) {
        std::vector<std::string> names = files_.Subfolders(base);
        std::sort(names.begin(), names.end());
        for (std::string& name : names) {
            name = JoinPath(base, name);
        }
        return names;
    }

    // The prefix that `read` finds in each file of `folder` whose name ends
    // in `ending`, by name in byte order; `read` is given the text and the
    // name without the ending.
    template <typename Read>
    void EachRecord(const std::string& folder, const std::string& ending, Form form, Read read) {
        std::vector<std::string> names = files_.Files(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                const std::string stem = name.substr(0, name.size() - ending.size());
                Record(JoinPath(folder, name), form,
                       [&](const std::string& text) { return read(text, stem); });
            }
        }
    }

    // The prefix that `read` finds in the file `path`. A file that cannot be
    // read, or names no prefix, is passed over.
    template <typename Read> void Record(const std::string& path, Form form, Read read) {
        const std::optional<std::string> text = Config(path);
        const std::optional<std::string> prefix = text ? read(*text) : std::nullopt;
        const std::string folder = prefix ? Expanded(*prefix) : std::string();
        if (!folder.empty()) {
            Consider(folder, form);
        }
    }

    // The whole of a small file; nothing when it cannot be read.
    std::optional<std::string> Config(const std::string& path) {
        // Most launchers are not installed: their files are not there to open.
        if (!files_.FileExists(path)) {
            return std::nullopt;
        }
        try {
            const std::unique_ptr<File> file = files_.OpenRead(path);
            std::optional<FileContents> contents =
                file ? ReadWhole(*file, ConfigLimit) : std::nullopt;
            if (contents && contents->Complete) {
                return std::move(contents->Bytes);
            }
        } catch (const PlatformError&) {
            // Out of memory for it: passed over like any unreadable file.
        }
        return std::nullopt;
    }

    // A Steam library's Proton prefixes, once per library however many
    // roots list it. Its "steamapps" may be spelt "SteamApps".
    void SteamLibrary(const std::string& library) {
        if (!libraries_.insert(files_.CanonicalPath(library)).second) {
            return;
        }
        EachIn(files_.Join(files_.Join(library, "steamapps"), "compatdata"), Form::Proton);
    }

    std::string Home(const char* relative) const { return JoinPath(home_, relative); }

    // A recorded path as the launcher means it: "~/" is the home folder. A
    // relative path leads nowhere certain: empty.
    std::string Expanded(const std::string& path) const {
        if (path == "~" || path.rfind("~/", 0) == 0) {
            return home_ + path.substr(1);
        }
        return !path.empty() && path.front() == '/' ? path : std::string();
    }

    std::vector<std::string> Found() { return std::move(found_); }

private:
    void Add(const std::string& folder) {
        if (files_.DirectoryExists(JoinPath(folder, "drive_c")) &&
            seen_.insert(files_.CanonicalPath(folder)).second) {
            found_.push_back(folder);
        }
    }

    FileSystem& files_;
    std::string home_;
    std::vector<std::string> found_;
    std::set<std::string> seen_;
    std::set<std::string> libraries_;
};

} // namespace

std::vector<std::string> FindWinePrefixes(const WineEnvironment& environment, FileSystem& files) {
    Search search(files, environment.Home);
    if (!environment.WinePrefix.empty()) {
        search.Consider(environment.WinePrefix, Form::Wine);
    }
    // Without a home folder there is nowhere to search.
    if (environment.Home.empty()) {
        return search.Found();
    }
    // ~/.wine comes first, so that a game found there before the launchers
    // were searched is still found there.
    search.Consider(search.Home(".wine"), Form::Wine);

    for (const char* folder : LutrisGames) {
        search.EachRecord(
            search.Home(folder), ".yml", Form::WineOrProton,
            [](const std::string& text, const std::string&) { return LutrisPrefix(text); });
    }
    search.EachIn(search.Home("Games"), Form::Wine); // Lutris's default
    // Lutris's installs from a store: ~/Games/<service>/<game>/pfx.
    for (const std::string& service : search.Sorted(search.Home("Games"))) {
        search.EachIn(service, Form::Proton);
    }

    for (const char* folder : BottlesFolders) {
        for (const std::string& bottle : search.Sorted(search.Home(folder))) {
            search.Consider(bottle, Form::Wine);
            // A bottle kept elsewhere leaves only its placeholder here.
            search.Record(JoinPath(bottle, "placeholder.yml"), Form::Wine, BottlesPath);
        }
    }

    for (const char* folder : HeroicConfigs) {
        search.EachRecord(JoinPath(search.Home(folder), "GamesConfig"), ".json", Form::WineOrProton,
                          HeroicPrefix);
    }
    // Heroic keeps one prefix per game below "default", which is itself the
    // prefix of games left on the default settings; older versions kept the
    // games' prefixes beside it.
    search.EachIn(search.Home("Games/Heroic/Prefixes/default"), Form::WineOrProton);
    search.EachIn(search.Home("Games/Heroic/Prefixes"), Form::WineOrProton);

    search.EachIn(search.Home("Games/umu"), Form::WineOrProton);
    search.EachIn(search.Home("Faugus"), Form::WineOrProton);
    search.EachIn(search.Home(".PlayOnLinux/wineprefix"), Form::Wine);
    search.EachIn(search.Home(".cxoffice"), Form::Wine); // CrossOver's bottles

    // Each Steam root's own library, then the further ones it lists.
    for (const char* folder : SteamRoots) {
        const std::string root = search.Home(folder);
        search.SteamLibrary(root);
        const std::string steamapps = files.Join(root, "steamapps");
        const std::optional<std::string> text =
            search.Config(files.Join(steamapps, "libraryfolders.vdf"));
        for (const std::string& library : text ? SteamLibraries(*text) : Texts{}) {
            if (const std::string listed = search.Expanded(library); !listed.empty()) {
                search.SteamLibrary(listed);
            }
        }
    }
    return search.Found();
}

bool HoldsGame(const std::string& prefix, const FolderEntry& installDir, FileSystem& files) {
    WineRegistry registry(prefix, files);
    const RegistryLookup lookup = registry.ReadValue(installDir.Entry.Key, installDir.Entry.Value);
    if (!lookup.Value || (lookup.Value->Type != RegSz && lookup.Value->Type != RegExpandSz)) {
        return false;
    }
    std::string stored = RegistryTextToUtf8(lookup.Value->Data);
    // As the game's lookup reads it: without one trailing backslash.
    if (!stored.empty() && stored.back() == '\\') {
        stored.pop_back();
    }
    // A path with an unexpanded reference such as "%ProgramFiles%" stays
    // relative: it names no folder of the prefix.
    const std::string folder = stored.empty() ? std::string() : registry.NativePath(stored);
    return !folder.empty() && folder.front() == '/' && installDir.Holds(files, folder);
}

std::string ChooseWinePrefix(const WineEnvironment& environment, const FolderEntry& installDir,
                             FileSystem& files) {
    if (!environment.WinePrefix.empty()) {
        return environment.WinePrefix;
    }
    for (const std::string& prefix : FindWinePrefixes(environment, files)) {
        try {
            if (HoldsGame(prefix, installDir, files)) {
                return prefix;
            }
        } catch (const PlatformError&) {
            // A registry too large for memory is passed over like any other
            // that cannot be read.
        }
    }
    return JoinPath(environment.Home, ".wine");
}

ChosenWineRegistry::ChosenWineRegistry(WineEnvironment environment, FolderEntry installDir,
                                       FileSystem& files)
    : environment_(std::move(environment)), installDir_(std::move(installDir)), files_(files) {}

RegistryLookup ChosenWineRegistry::ReadValue(const std::string& keyPath,
                                             const std::string& valueName) {
    return Chosen().ReadValue(keyPath, valueName);
}

std::string ChosenWineRegistry::NativePath(const std::string& registryPath) {
    return Chosen().NativePath(registryPath);
}

WineRegistry& ChosenWineRegistry::Chosen() {
    if (!chosen_) {
        chosen_.emplace(ChooseWinePrefix(environment_, installDir_, files_), files_);
    }
    return *chosen_;
}

} // namespace harlequay
