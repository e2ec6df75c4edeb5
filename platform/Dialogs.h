// The dialogs the savegame code shows the user, which each window supplies,
// and the places the folder browser offers.
#pragma once

#include "FileSystem.h"

#include <string>
#include <vector>

namespace harlequay {

// A modal box with one OK button.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// The folder browser. `directory` holds the folder to preselect (empty for
// none) and receives the chosen one. Returns false when the user cancels.
class FolderBrowser {
public:
    virtual ~FolderBrowser() = default;
    virtual bool SelectDirectory(const std::string& title, std::string& directory) = 0;
};

// Folders where the game is likely to be found, for the folder browser to
// offer beside its tree: on Linux, the drive_c folder of every Wine prefix
// found. May be empty.
std::vector<std::string> FolderBrowserPlaces(FileSystem& files);

} // namespace harlequay
