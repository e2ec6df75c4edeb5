// Finding the game's installation and savegame folders.
#include "engine/Analyser.h"
#include "platform/Utf8.h"

#include <cstdint>

namespace harlequay {
namespace {

constexpr const char* GameKey = "Software\\ANNO1602";
constexpr const char* InstallDirValue = "INSTALL_DIR";
constexpr const char* BrowserTitle = "Please select your 1602 installation directory:";

// A text value's UTF-16LE data as UTF-8, up to its first NUL.
std::string TextOfValue(const std::string& data) {
    std::string text;
    const std::size_t units = data.size() / 2;
    auto unitAt = [&data](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[2 * k]) |
                                          (static_cast<unsigned char>(data[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t code = unitAt(k);
        if (code == 0) {
            break;
        }
        if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 &&
            unitAt(k + 1) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00);
            ++k;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(text, code);
    }
    return text;
}

} // namespace

std::string Analyser::InstallDir() {
    FileSystem& files = services_.files;
    std::string candidate;
    const RegistryLookup lookup = services_.registry.ReadValue(GameKey, InstallDirValue);
    if (lookup.KeyOpened) {
        std::string stored;
        if (lookup.Value && !lookup.Value->Data.empty()) {
            if (lookup.Value->Type != RegSz && lookup.Value->Type != RegExpandSz) {
                throw PlatformError(std::string("Invalid data type for '") + InstallDirValue + "'");
            }
            stored = TextOfValue(lookup.Value->Data);
        }
        if (!stored.empty() && stored.back() == '\\') {
            stored.pop_back();
        }
        candidate = stored.empty() ? std::string() : services_.registry.NativePath(stored);
        if (!candidate.empty() && files.DirectoryExists(files.Join(candidate, "savegame"))) {
            return candidate;
        }
        candidate = files.Join(candidate, "anno1602");
        if (files.DirectoryExists(files.Join(candidate, "savegame"))) {
            return candidate;
        }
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
