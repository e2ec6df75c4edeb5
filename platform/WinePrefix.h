// Which Wine prefix runs the game, and so whose registry stands in for
// Windows' own.
#pragma once

#include "FileSystem.h"
#include "Registry.h"
#include "WineRegistry.h"

#include <optional>
#include <string>
#include <vector>

namespace harlequay {

// What the process environment says about Wine.
struct WineEnvironment {
    std::string WinePrefix; // WINEPREFIX, empty when unset
    std::string Home;       // the user's home folder
};

// A Wine prefix found, and where it came from as the user knows it: the
// launcher and its name for the prefix ("Steam: 2820130", "Bottles: Gaming",
// "Lutris: anno-1602"), or "Wine: " and the folder, the home shown as "~".
struct FoundPrefix {
    std::string Folder;
    std::string Source;
    bool operator==(const FoundPrefix&) const = default;
};

// The Wine prefixes found, in the order they are searched: WINEPREFIX when it
// is set, ~/.wine, then the prefixes that launchers record or keep below the
// home folder (Lutris, Bottles, Heroic, umu, Faugus, PlayOnLinux, CrossOver,
// each of Steam's roots and libraries), by name in byte order within each
// place; docs/development.md lists them. A folder is a prefix when it holds a
// drive_c folder; one reached by two paths is listed once, by the first. A
// launcher's file that is malformed or cannot be read is passed over.
std::vector<FoundPrefix> FindLabelledWinePrefixes(const WineEnvironment& environment,
                                                  FileSystem& files);
// The folders of FindLabelledWinePrefixes.
std::vector<std::string> FindWinePrefixes(const WineEnvironment& environment, FileSystem& files);

// `path` as the user knows it: below `home`, with "~" for the home folder.
std::string ShownFromHome(const std::string& path, const std::string& home);

// True when the prefix's user.reg holds the value `installDir` as a text
// that names, through the prefix's drives, a folder that `installDir.Holds`.
// A registry that cannot be read, or holds no such value, holds nothing.
bool HoldsGame(const std::string& prefix, const FolderEntry& installDir, FileSystem& files);

// WINEPREFIX when it is set, without any search. Otherwise the first prefix
// found that holds the game, and when none does, Wine's default prefix
// ~/.wine.
std::string ChooseWinePrefix(const WineEnvironment& environment, const FolderEntry& installDir,
                             FileSystem& files);

// The registry of the prefix that ChooseWinePrefix picks. The search costs a
// read of every prefix's registry, so it is made when the registry is first
// asked for something, not before, and its choice is kept from then on.
class ChosenWineRegistry : public Registry {
public:
    ChosenWineRegistry(WineEnvironment environment, FolderEntry installDir, FileSystem& files);

    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override;
    std::string NativePath(const std::string& registryPath) override;

private:
    WineRegistry& Chosen();

    WineEnvironment environment_;
    FolderEntry installDir_;
    FileSystem& files_;
    std::optional<WineRegistry> chosen_;
};

} // namespace harlequay
