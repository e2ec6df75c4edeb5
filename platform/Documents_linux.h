// The documents folders that a home folder and its Wine prefixes hold.
#pragma once

#include "Documents.h"
#include "WinePrefix.h"

#include <string_view>

namespace harlequay {

// The host's documents folder as `user-dirs.dirs` (the text given) names it in
// XDG_DOCUMENTS_DIR, "$HOME/..." taken from `home`; nothing when the text
// names none, or names it in a form the XDG rules do not allow.
std::optional<std::string> XdgDocumentsDir(std::string_view userDirs, const std::string& home);

// Each user's Documents in each prefix that FindWinePrefixes finds, users by
// name in byte order (Proton's steamuser among them), then the host's own:
// XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, else ~/Documents. A folder
// reached by two paths, as a prefix's link to the host's documents is, counts
// once, by the first. Each is named by its prefix's source and its user
// ("Steam: 2820130, user steamuser"), the host's as "Documents".
std::vector<DocumentsFolder> FindDocumentsFolders(const WineEnvironment& environment,
                                                  FileSystem& files);

} // namespace harlequay
