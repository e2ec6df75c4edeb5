#include "WinePrefix.h"

namespace harlequay {

std::string ChooseWinePrefix(const WineEnvironment& environment) {
    if (!environment.WinePrefix.empty()) {
        return environment.WinePrefix;
    }
    return environment.Home + "/.wine";
}

} // namespace harlequay
