#include "Dialogs.h"

namespace harlequay {

// Windows' own shell shows the user's places; there are no Wine prefixes to
// add.
std::vector<Place> FolderBrowserPlaces(FileSystem&) {
    return {};
}

} // namespace harlequay
