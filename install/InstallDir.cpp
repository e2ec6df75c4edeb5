// Finding the game's installation and savegame folders.
#include "GameRegistry.h"
#include "engine/Analyser.h"
#include "platform/Unicode.h"

namespace harlequay {
namespace {

constexpr const char* BrowserTitle = "Please select your 1602 installation directory:";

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

std::string Analyser::InstallDir() {
    FileSystem& files = services_.files;
    std::string candidate;
    if (std::string found = FromRegistry(candidate); !found.empty()) {
        return found;
    }
    std::string folder = files.DirectoryExists(candidate) ? candidate : std::string();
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
