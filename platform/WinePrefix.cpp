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

// How a launcher names one of its prefixes: by the folder's own name, the
// game's or the bottle's as the launcher made it ("Steam: 2820130").
std::string Named(const char* launcher, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::size_t slash = folder.size() > 1 ? folder.rfind('/') : std::string::npos;
    return std::string(launcher) + ": " +
           (slash == std::string::npos ? folder : folder.substr(slash + 1));
}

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
    // counts once, by the first. Its "pfx" goes by the folder's source.
    void Consider(const std::string& folder, Form form, const std::string& source) {
        if (form != Form::Proton) {
            Add(folder, source);
        }
        if (form != Form::Wine) {
            Add(JoinPath(folder, "pfx"), source);
        }
    }

    // A prefix that is Wine's own rather than a launcher's, named by its path.
    void ConsiderPlain(const std::string& folder) {
        Consider(folder, Form::Wine, "Wine: " + ShownFromHome(folder, home_));
    }

    // Each folder inside `base`, by name in byte order, named as `launcher`'s.
    void EachIn(const std::string& base, Form form, const char* launcher) {
        for (const std::string& folder : Sorted(base)) {
            Consider(folder, form, Named(launcher, folder));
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
    void EachRecord(const std::string& folder, const std::string& ending, Form form,
                    const char* launcher, Read read) {
        std::vector<std::string> names = files_.Files(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                const std::string stem = name.substr(0, name.size() - ending.size());
                Record(JoinPath(folder, name), form, launcher,
                       [&](const std::string& text) { return read(text, stem); });
            }
        }
    }

    // The prefix that `read` finds in the file `path`. A file that cannot be
    // read, or names no prefix, is passed over.
    template <typename Read>
    void Record(const std::string& path, Form form, const char* launcher, Read read) {
        const std::optional<std::string> text = Config(path);
        const std::optional<std::string> prefix = text ? read(*text) : std::nullopt;
        const std::string folder = prefix ? Expanded(*prefix) : std::string();
        if (!folder.empty()) {
            Consider(folder, form, Named(launcher, folder));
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
        EachIn(files_.Join(files_.Join(library, "steamapps"), "compatdata"), Form::Proton, "Steam");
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

    std::vector<FoundPrefix> Found() { return std::move(found_); }

private:
    void Add(const std::string& folder, const std::string& source) {
        if (files_.DirectoryExists(JoinPath(folder, "drive_c")) &&
            seen_.insert(files_.CanonicalPath(folder)).second) {
            found_.push_back({folder, source});
        }
    }

    FileSystem& files_;
    std::string home_;
    std::vector<FoundPrefix> found_;
    std::set<std::string> seen_;
    std::set<std::string> libraries_;
};

} // namespace

std::string ShownFromHome(const std::string& path, const std::string& home) {
    if (!home.empty() && path.rfind(home + "/", 0) == 0) {
        std::string shown = "~";
        return shown.append(path, home.size());
    }
    return path;
}

std::vector<FoundPrefix> FindLabelledWinePrefixes(const WineEnvironment& environment,
                                                  FileSystem& files) {
    Search search(files, environment.Home);
    if (!environment.WinePrefix.empty()) {
        search.ConsiderPlain(environment.WinePrefix);
    }
    // Without a home folder there is nowhere to search.
    if (environment.Home.empty()) {
        return search.Found();
    }
    // ~/.wine comes first, so that a game found there before the launchers
    // were searched is still found there.
    search.ConsiderPlain(search.Home(".wine"));

    for (const char* folder : LutrisGames) {
        search.EachRecord(
            search.Home(folder), ".yml", Form::WineOrProton, "Lutris",
            [](const std::string& text, const std::string&) { return LutrisPrefix(text); });
    }
    search.EachIn(search.Home("Games"), Form::Wine, "Lutris"); // Lutris's default
    // Lutris's installs from a store: ~/Games/<service>/<game>/pfx. umu's
    // folder lies there too, and its Proton prefixes are found here first.
    for (const std::string& service : search.Sorted(search.Home("Games"))) {
        search.EachIn(service, Form::Proton,
                      service == search.Home("Games/umu") ? "umu" : "Lutris");
    }

    for (const char* folder : BottlesFolders) {
        for (const std::string& bottle : search.Sorted(search.Home(folder))) {
            search.Consider(bottle, Form::Wine, Named("Bottles", bottle));
            // A bottle kept elsewhere leaves only its placeholder here.
            search.Record(JoinPath(bottle, "placeholder.yml"), Form::Wine, "Bottles", BottlesPath);
        }
    }

    for (const char* folder : HeroicConfigs) {
        search.EachRecord(JoinPath(search.Home(folder), "GamesConfig"), ".json", Form::WineOrProton,
                          "Heroic", HeroicPrefix);
    }
    // Heroic keeps one prefix per game below "default", which is itself the
    // prefix of games left on the default settings; older versions kept the
    // games' prefixes beside it.
    search.EachIn(search.Home("Games/Heroic/Prefixes/default"), Form::WineOrProton, "Heroic");
    search.EachIn(search.Home("Games/Heroic/Prefixes"), Form::WineOrProton, "Heroic");

    search.EachIn(search.Home("Games/umu"), Form::WineOrProton, "umu");
    search.EachIn(search.Home("Faugus"), Form::WineOrProton, "Faugus");
    search.EachIn(search.Home(".PlayOnLinux/wineprefix"), Form::Wine, "PlayOnLinux");
    search.EachIn(search.Home(".cxoffice"), Form::Wine, "CrossOver"); // its bottles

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

std::vector<std::string> FindWinePrefixes(const WineEnvironment& environment, FileSystem& files) {
    std::vector<std::string> folders;
    for (FoundPrefix& prefix : FindLabelledWinePrefixes(environment, files)) {
        folders.push_back(std::move(prefix.Folder));
    }
    return folders;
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
