// What the main window's handlers do, free of any UI toolkit, so that every
// window implementation shares the same steps and tests can check them
// without one.
#pragma once

#include "engine/Analyser.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace harlequay {

// The caption of every message box and the name the system shows for us.
inline constexpr char ApplicationTitle[] = "Harlequay";

// The main window as the steps see it.
class MainView {
public:
    virtual ~MainView() = default;
    // Fills the savegame list with the catalogue's names (UTF-8), leaving no
    // entry selected.
    virtual void ShowSavegames(const std::vector<std::string>& names) = 0;
    virtual void ClearSavegameSelection() = 0;
    // A path as the file system names it.
    virtual void ShowSelFile(const std::string& path) = 0;
    virtual void ShowBadTilesCount(const std::string& count) = 0;
    virtual void EnableFixButton(bool enabled) = 0;
};

// The file-open dialog. Remembers the path last chosen and offers it next
// time.
class FileOpenDialog {
public:
    virtual ~FileOpenDialog() = default;
    // `filter` lists pairs "description|pattern", separated by "|". Returns
    // the chosen path as typed or picked, or nothing when the user cancels.
    virtual std::optional<std::string> Execute(const std::string& filter) = 0;
    // Savegame folders to offer beside the system's places from now on. A
    // dialog without a side bar of its own passes them over.
    virtual void OfferFolders(const std::vector<Place>& /*folders*/) {}
};

// The standard exception display: a modal error box with the error's
// message as ExceptionDisplayText gives it.
class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    virtual void ShowException(const std::exception& error) = 0;
};

// Shows the exception being handled with `errors`, as CaughtErrorMessage
// words it. Never throws: when even the display fails, there is nothing
// left to show the error with. Call it only inside a catch block.
void ShowCaughtError(ErrorDisplay& errors) noexcept;

// Runs `action` and shows whatever it throws with `errors`, where it ends.
// Every window runs its event handlers and its start-up through this, so that
// no exception crosses the toolkit's event dispatch. A template, so that
// nothing is allocated before the guard is in place.
template <typename Action> void RunShowingErrors(ErrorDisplay& errors, Action&& action) noexcept {
    try {
        action();
    } catch (...) {
        ShowCaughtError(errors);
    }
}

class MainSteps {
public:
    MainSteps(Analyser& analyser, MainView& view, Messages& messages, FolderBrowser& browser,
              FileOpenDialog& openDialog);

    // The constructor's part: offers the catalogue in the savegame list, and
    // after it the History Edition's savegames. With a History Edition found
    // and no installation, its savegames alone, and no folder browser. The
    // folder browser is offered what was found, and the file-open dialog
    // their savegame folders, before either can open.
    void ShowCatalogue();
    void SavegameListChange(std::int32_t position);
    void FileSelButtonClick();
    void FixButtonClick();

private:
    void LoadAndCount(const std::string& path);

    Analyser& analyser_;
    MainView& view_;
    Messages& messages_;
    FolderBrowser& browser_;
    FileOpenDialog& openDialog_;
    // The list's entries after the catalogue's: History Edition savegames,
    // picked by their paths.
    std::size_t catalogueEntries_ = 0;
    std::vector<std::string> historyPaths_;
    // The installation whose catalogue is shown when only a launcher's
    // record led to it: its picks are read there, not looked up.
    std::optional<GameCandidate> recordedInstallation_;
};

} // namespace harlequay
