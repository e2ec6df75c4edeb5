// Finding the game's installation and savegame folders.
#include "GameRegistry.h"
#include "engine/Analyser.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace harlequay {
namespace {

constexpr const char* BrowserTitle = "Please select your 1602 installation directory:";

// A folder a launcher recorded: a text value as stored, without trailing
// separators (Ubisoft writes "C:/.../games/<folder>/", and Windows takes
// either slash); empty for anything else, since another program's record is
// no error of ours.
std::string RecordedFolder(const RegistryLookup& lookup) {
    if (!lookup.Value || (lookup.Value->Type != RegSz && lookup.Value->Type != RegExpandSz)) {
        return {};
    }
    std::string folder = RegistryTextToUtf8(lookup.Value->Data);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

} // namespace

std::string InstallationIn(FileSystem& files, const std::string& folder) {
    if (!folder.empty() && files.DirectoryExists(files.Join(folder, "savegame"))) {
        return folder;
    }
    const std::string below = files.Join(folder, "anno1602");
    return files.DirectoryExists(files.Join(below, "savegame")) ? below : std::string();
}

std::string Analyser::FromRegistry(std::string& candidate) {
    FileSystem& files = services_.files;
    candidate.clear();
    const RegistryLookup lookup = services_.registry.ReadValue(GameKey, InstallDirValue);
    if (lookup.KeyOpened) {
        std::string stored;
        if (lookup.Value && !lookup.Value->Data.empty()) {
            if (lookup.Value->Type != RegSz && lookup.Value->Type != RegExpandSz) {
                throw PlatformError(std::string("Invalid data type for '") + InstallDirValue + "'");
            }
            stored = RegistryTextToUtf8(lookup.Value->Data);
        }
        if (!stored.empty() && stored.back() == '\\') {
            stored.pop_back();
        }
        candidate = stored.empty() ? std::string() : services_.registry.NativePath(stored);
        if (std::string found = InstallationIn(files, candidate); !found.empty()) {
            return found;
        }
        // The browser starts in "anno1602", never in the registry's folder.
        candidate = files.Join(candidate, "anno1602");
    }
    return {};
}

std::vector<GameCandidate> Analyser::LauncherInstallations() {
    MachineRegistry& machine = services_.machine;
    struct Record {
        std::string Key;
        const char* Value;
        // Ubisoft's installs are of many games; the game's folder is named for it.
        bool NamedForTheGame;
    };
    std::vector<Record> records = {{GogGameKey, GogPathValue, false}};
    for (const std::string& id : machine.Subkeys(UbisoftInstallsKey)) {
        records.push_back(
            {std::string(UbisoftInstallsKey) + "\\" + id, UbisoftInstallDirValue, true});
    }
    std::vector<GameCandidate> found;
    for (const Record& record : records) {
        const std::string folder = RecordedFolder(machine.ReadValue(record.Key, record.Value));
        if (folder.empty() || (record.NamedForTheGame &&
                               LastName(folder).find(UbisoftGameMark) == std::string_view::npos)) {
            continue;
        }
        std::string installation =
            InstallationIn(services_.files, services_.registry.NativePath(folder));
        const bool known = std::any_of(found.begin(), found.end(), [&](const GameCandidate& each) {
            return each.Folder == installation;
        });
        if (!installation.empty() && !known) {
            found.push_back({GameKind::Classic, std::move(installation),
                             "Registry: HKEY_LOCAL_MACHINE\\" + record.Key + "\\" + record.Value});
        }
    }
    return found;
}

std::string Analyser::InstallDir() {
    FileSystem& files = services_.files;
    std::string candidate;
    if (std::string found = FromRegistry(candidate); !found.empty()) {
        return found;
    }
    std::string folder = files.DirectoryExists(candidate) ? candidate : std::string();
    // Where the game's entry leaves nothing to preselect, an installation a
    // launcher recorded is a click away.
    if (folder.empty()) {
        if (std::vector<GameCandidate> recorded = LauncherInstallations(); !recorded.empty()) {
            folder = std::move(recorded.front().Folder);
        }
    }
    if (services_.browser.SelectDirectory(BrowserTitle, folder) && files.DirectoryExists(folder)) {
        return folder;
    }
    services_.messages.ShowMessage("Cannot find your 1602 installation directory");
    return {};
}

std::string Analyser::SavegameDir() {
    FileSystem& files = services_.files;
    const std::string folder = files.Join(InstallDir(), "savegame");
    return files.DirectoryExists(folder) ? folder : std::string();
}

} // namespace harlequay
