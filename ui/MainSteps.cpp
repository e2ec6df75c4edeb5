#include "MainSteps.h"

#include "ErrorText.h"
#include "platform/CodePage.h"

#include <exception>
#include <optional>

namespace harlequay {
namespace {

// What discovery found as the side bars offer it, each named by its kind
// and where it came from ("History Edition: Documents"): the folders
// themselves, for the folder browser.
std::vector<Place> FoundPlaces(const std::vector<GameCandidate>& found) {
    std::vector<Place> places;
    for (const GameCandidate& each : found) {
        places.push_back(
            {(each.Kind == GameKind::Classic ? "Anno 1602: " : "History Edition: ") + each.Origin,
             each.Folder});
    }
    return places;
}

} // namespace

MainSteps::MainSteps(Analyser& analyser, MainView& view, Messages& messages, FolderBrowser& browser,
                     FileOpenDialog& openDialog)
    : analyser_(analyser), view_(view), messages_(messages), browser_(browser),
      openDialog_(openDialog) {}

void MainSteps::ShowCatalogue() {
    const std::vector<GameCandidate> discovered = analyser_.Discover();
    const std::vector<Place> places = FoundPlaces(discovered);
    std::vector<Place> savegameFolders;
    for (std::size_t k = 0; k < discovered.size(); ++k) {
        if (std::string folder = analyser_.SavegameFolderOf(discovered[k]); !folder.empty()) {
            savegameFolders.push_back({places[k].Label, std::move(folder)});
        }
    }
    browser_.OfferFolders(places);
    openDialog_.OfferFolders(savegameFolders);

    std::optional<GameCandidate> classic;
    std::vector<HistorySavegame> history;
    for (const GameCandidate& found : discovered) {
        if (found.Kind == GameKind::Classic) {
            classic = found;
        } else {
            std::vector<HistorySavegame> more = analyser_.HistorySavegames(found.Folder);
            history.insert(history.end(), more.begin(), more.end());
        }
    }
    // The installation that discovery found is the one the lookup finds: its
    // catalogue is read without looking it up again. Without it, the lookup
    // as ever, folder browser and all, unless only the History Edition is
    // there to show.
    std::vector<std::string> names;
    if (classic) {
        names = analyser_.CatalogueOf(classic->Folder);
    } else if (history.empty()) {
        names = analyser_.Savegames();
    }
    // The catalogue holds the game's bytes in the system's ANSI code page
    // (Windows-1252 on Linux); every window is given UTF-8, as file names
    // already are.
    for (std::string& name : names) {
        name = AnsiToUtf8(name);
    }
    catalogueEntries_ = names.size();
    recordedInstallation_.reset();
    if (classic && !classic->GameEntry) {
        recordedInstallation_ = classic;
    }
    historyPaths_.clear();
    for (const HistorySavegame& savegame : history) {
        names.push_back(classic ? savegame.Name + HistoryEditionSuffix : savegame.Name);
        historyPaths_.push_back(savegame.Path);
    }
    if (names.empty()) {
        return;
    }
    view_.ShowSavegames(names);
}

void MainSteps::SavegameListChange(std::int32_t position) {
    // A key press in a list with nothing selected can report a change; there
    // is no file for that.
    if (position < 0) {
        return;
    }
    const auto entry = static_cast<std::size_t>(position);
    if (entry >= catalogueEntries_ && entry - catalogueEntries_ < historyPaths_.size()) {
        LoadAndCount(historyPaths_[entry - catalogueEntries_]);
        return;
    }
    // The game's own entry is looked up anew for each pick, as it always
    // was; a launcher's record would only lead back to the folder shown.
    if (recordedInstallation_) {
        if (std::string path = analyser_.CatalogueFile(*recordedInstallation_, position);
            !path.empty()) {
            LoadAndCount(path);
            return;
        }
    }
    LoadAndCount(SavegameFileName(position));
}

void MainSteps::FileSelButtonClick() {
    const std::optional<std::string> path = openDialog_.Execute("1602 Savegames (*.gam)|*.gam");
    if (!path) {
        return;
    }
    view_.ClearSavegameSelection();
    LoadAndCount(*path);
}

void MainSteps::FixButtonClick() {
    analyser_.SoftenTiles(true);
    if (analyser_.WriteBack()) {
        // The tiles this write put in the file: after a write that failed, a
        // second press finds nothing new to repair but writes every repair.
        const std::size_t written = analyser_.LastWriteBack().TilesWritten;
        messages_.ShowMessage("Successfully softened " + std::to_string(written) + " tiles.");
        view_.ShowBadTilesCount("0");
        view_.EnableFixButton(false);
    }
}

void MainSteps::LoadAndCount(const std::string& path) {
    std::int32_t count = 0;
    if (analyser_.Load(path)) {
        count = analyser_.SoftenTiles(false);
        view_.ShowBadTilesCount(std::to_string(count));
        view_.ShowSelFile(analyser_.FileName);
    }
    view_.EnableFixButton(count > 0);
}

namespace {

// An exception that carries a message it does not own, so that making it
// allocates nothing.
class CaughtError : public std::exception {
public:
    explicit CaughtError(const char* message) noexcept : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

} // namespace

void ShowCaughtError(ErrorDisplay& errors) noexcept {
    try {
        errors.ShowException(CaughtError(CaughtErrorMessage()));
    } catch (...) {
        // The display itself failed, most likely for want of memory too.
    }
}

} // namespace harlequay
