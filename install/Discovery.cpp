// Where the game is, found without asking anyone.
#include "Discovery.h"
#include "GameRegistry.h"
#include "engine/Analyser.h"
#include "platform/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace harlequay {
namespace {

// One source spells the folder without the space.
constexpr std::string_view HistoryEditionNames[] = {"Anno 1602 History Edition",
                                                    "Anno1602 History Edition"};
constexpr char LastGameFile[] = "lastgame.gam";
constexpr std::string_view Extension = ".gam";

// The History Edition's user folder: one of its names, holding Savegame.
bool HoldsHistoryEdition(FileSystem& files, const std::string& folder, std::string_view name) {
    const bool named = std::any_of(
        std::begin(HistoryEditionNames), std::end(HistoryEditionNames),
        [name](std::string_view spelling) { return EqualsIgnoringCase(name, spelling); });
    return named && files.DirectoryExists(files.Join(folder, "Savegame"));
}

} // namespace

bool IsHistoryEditionFolder(FileSystem& files, const std::string& folder) {
    return HoldsHistoryEdition(files, folder, LastName(folder));
}

std::vector<std::string> HistoryEditionFolders(FileSystem& files, const std::string& documents) {
    std::vector<std::string> names = files.Subfolders(documents);
    std::sort(names.begin(), names.end());
    std::vector<std::string> found;
    for (const std::string& name : names) {
        if (std::string folder = files.Join(documents, name);
            HoldsHistoryEdition(files, folder, name)) {
            found.push_back(std::move(folder));
        }
    }
    return found;
}

std::string SavegameFolderOf(FileSystem& files, const GameCandidate& found) {
    std::string folder =
        files.Join(found.Folder, found.Kind == GameKind::Classic ? "savegame" : "Savegame");
    return files.DirectoryExists(folder) ? folder : std::string();
}

std::vector<HistorySavegame> HistoryEditionSavegames(FileSystem& files, const std::string& folder) {
    struct Found {
        HistorySavegame Savegame;
        bool Last = false;
        std::optional<std::int64_t> Written;
    };
    const std::string savegames = files.Join(folder, "Savegame");
    std::vector<Found> found;
    for (const std::string& name : files.Files(savegames)) {
        if (name.size() <= Extension.size() ||
            !EqualsIgnoringCase(std::string_view(name).substr(name.size() - Extension.size()),
                                Extension)) {
            continue;
        }
        const std::string path = files.Join(savegames, name);
        const bool last = EqualsIgnoringCase(name, LastGameFile);
        found.push_back(
            {{last ? "Last game" : name.substr(0, name.size() - Extension.size()), path},
             last,
             files.LastWritten(path)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.Last != b.Last) {
            return a.Last;
        }
        if (a.Written.has_value() != b.Written.has_value()) {
            return a.Written.has_value();
        }
        if (a.Written != b.Written) {
            return *a.Written > *b.Written;
        }
        return a.Savegame.Name < b.Savegame.Name;
    });
    std::vector<HistorySavegame> result;
    result.reserve(found.size());
    for (Found& each : found) {
        result.push_back(std::move(each.Savegame));
    }
    return result;
}

std::vector<HistorySavegame> Analyser::HistorySavegames(const std::string& folder) {
    return HistoryEditionSavegames(services_.files, folder);
}

std::string Analyser::SavegameFolderOf(const GameCandidate& found) {
    return harlequay::SavegameFolderOf(services_.files, found);
}

std::string Analyser::CatalogueFile(const GameCandidate& found, std::int32_t position) {
    const std::string folder = SavegameFolderOf(found);
    return folder.empty() ? std::string()
                          : services_.files.Join(folder, SavegameFileName(position));
}

std::vector<GameCandidate> Analyser::Discover() {
    std::vector<GameCandidate> found;
    std::string candidate;
    if (std::string installation = FromRegistry(candidate); !installation.empty()) {
        found.push_back(
            {GameKind::Classic, std::move(installation),
             std::string("Registry: HKEY_CURRENT_USER\\") + GameKey + "\\" + InstallDirValue,
             true});
    } else {
        std::vector<GameCandidate> recorded = LauncherInstallations();
        std::move(recorded.begin(), recorded.end(), std::back_inserter(found));
    }
    for (const DocumentsFolder& documents : services_.documents.Find()) {
        for (std::string& folder : HistoryEditionFolders(services_.files, documents.Path)) {
            found.push_back({GameKind::HistoryEdition, std::move(folder), documents.Origin});
        }
    }
    return found;
}

} // namespace harlequay
