// Which Wine prefix runs the game, and so whose registry stands in for
// Windows' own.
#pragma once

#include <string>

namespace harlequay {

// What the process environment says about Wine.
struct WineEnvironment {
    std::string WinePrefix; // WINEPREFIX, empty when unset
    std::string Home;       // the user's home folder
};

// WINEPREFIX when it is set, else Wine's default prefix ~/.wine.
std::string ChooseWinePrefix(const WineEnvironment& environment);

} // namespace harlequay
