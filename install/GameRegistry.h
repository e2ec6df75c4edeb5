// The game's own entry in the registry, which names its installation folder.
#pragma once

#include "platform/Registry.h"

namespace harlequay {

// The game's key below HKEY_CURRENT_USER, and its value that names the
// installation folder.
inline constexpr char GameKey[] = "Software\\ANNO1602";
inline constexpr char InstallDirValue[] = "INSTALL_DIR";

// Where the game's launchers record its installation, below
// HKEY_LOCAL_MACHINE: GOG's key of the game, and Ubisoft Connect's key of
// its installs, one subkey each, the game's being one whose folder's name
// holds "1602".
inline constexpr char GogGameKey[] = "SOFTWARE\\GOG.com\\Games\\1438168222";
inline constexpr char GogPathValue[] = "path";
inline constexpr char UbisoftInstallsKey[] = "SOFTWARE\\Ubisoft\\Launcher\\Installs";
inline constexpr char UbisoftInstallDirValue[] = "InstallDir";
inline constexpr char UbisoftGameMark[] = "1602";

// The installation that the folder named by `INSTALL_DIR` leads to: the
// folder itself when it holds "savegame", else its "anno1602" when that
// does; the empty text when neither does. An empty folder tries "anno1602"
// on the current drive alone. The lookup and the Wine prefix search both ask
// this, so a prefix counts as holding the game exactly when the lookup would
// find it there.
std::string InstallationIn(FileSystem& files, const std::string& folder);

// The game's value and its rule together, by which the native registry knows
// the Wine prefix that runs the game.
inline FolderEntry InstallDirEntry() {
    return {{GameKey, InstallDirValue}, [](FileSystem& files, const std::string& folder) {
                return !InstallationIn(files, folder).empty();
            }};
}

} // namespace harlequay
