// The game's own entry in the registry, which names its installation folder.
#pragma once

#include "platform/Registry.h"

namespace harlequay {

// The game's key below HKEY_CURRENT_USER, and its value that names the
// installation folder.
inline constexpr char GameKey[] = "Software\\ANNO1602";
inline constexpr char InstallDirValue[] = "INSTALL_DIR";

// The two together, by which the native registry knows the Wine prefix that
// runs the game.
inline RegistryEntry InstallDirEntry() {
    return {GameKey, InstallDirValue};
}

} // namespace harlequay
