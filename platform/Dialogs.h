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

// A folder that a dialog's side bar offers, named by where it came from
// ("Steam: 2820130", "Wine: ~/.wine").
struct Place {
    std::string Label;
    std::string Folder;
    bool operator==(const Place&) const = default;
};

// The folder browser. `directory` holds the folder to preselect (empty for
// none) and receives the chosen one. Returns false when the user cancels.
class FolderBrowser {
public:
    virtual ~FolderBrowser() = default;
    virtual bool SelectDirectory(const std::string& title, std::string& directory) = 0;
    // Folders to offer beside the tree from now on, besides the browser's own
    // places: where the game was found. A browser without a side bar of its
    // own passes them over.
    virtual void OfferFolders(const std::vector<Place>& /*folders*/) {}
};

// Folders where the game is likely to be found, for the folder browser to
// offer beside its tree: on Linux, the drive_c folder of every Wine prefix
// found, named by the prefix's source. May be empty.
std::vector<Place> FolderBrowserPlaces(FileSystem& files);

} // namespace harlequay
