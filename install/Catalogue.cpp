// The game's savegame catalogue and the file name of each of its entries.
#include "engine/Analyser.h"

#include <cstdio>

namespace harlequay {

std::vector<std::string> Analyser::Savegames() {
    // Placeholder until the catalogue reader lands.
    return {};
}

std::string SavegameFileName(std::int32_t position) {
    if (position < 0) {
        return {};
    }
    if (position == 0) {
        return "lastgame.gam";
    }
    char name[32];
    std::snprintf(name, sizeof name, "game%02ld.gam", static_cast<long>(position) - 1);
    return name;
}

} // namespace harlequay
