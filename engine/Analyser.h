// A savegame held in memory with the index of its islands, and every
// operation on it: loading, repair, writing back, and finding the game's
// folders and catalogue.
#pragma once

#include "Insel.h"
#include "IslandList.h"
#include "Services.h"
#include "install/Discovery.h"
#include "platform/ImageMemory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harlequay {

// How a write-back ended.
enum class WriteBackOutcome {
    Written,
    NotOpened,  // missing, read-only or held by another program: nothing written
    Unreadable, // could not be read to check it: nothing written
    Changed,    // no longer as it was loaded: nothing written since
    ShortWrite, // a write fell short: the tiles before it were written
    NotFlushed, // all written, but the system could not confirm it is on the disk
};

struct WriteBackReport {
    WriteBackOutcome Outcome = WriteBackOutcome::Written;
    std::string Path; // the file written to, empty when there was none
    // Why the file could not be opened, for NotOpened.
    Refusal Refused = Refusal::Unknown;
    // The repaired tiles whose new id this write put in the file. Any others
    // the image holds were there already, or are left for another write.
    std::size_t TilesWritten = 0;
    // A short write stopped inside a tile id, whose first byte holds the
    // repair and could not be put back: the id is neither old nor repaired.
    bool TileCut = false;
};

// How a load ended.
enum class LoadOutcome {
    Loaded,
    NotOpened, // missing, not a file, or not to be read: the image is as it was
    TooLarge,  // no length, or too long for an image: the image is as it was
    ShortRead, // fewer bytes than the file's length: the image is cleared
};

struct LoadReport {
    LoadOutcome Outcome = LoadOutcome::Loaded;
    std::string Path; // the file as opened
};

// The message of a load that failed, as Load shows it; empty for one that
// did not.
std::string LoadFailureMessage(const LoadReport& report);

class Analyser {
public:
    explicit Analyser(const Services& services);
    ~Analyser();
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    // Drops the image, its islands and the file name; Size stays.
    void Clear();

    // Reads the whole file into the image and indexes its islands. A name
    // without a folder part is looked up in the savegame folder. Shows a
    // message and returns false on failure.
    bool Load(const std::string& path);
    // Load's work for the path as given, folder part or not, with no message:
    // the report says how it ended.
    LoadReport LoadFrom(const std::string& path);

    // Indexes the island whose marker starts at `marker`.
    void AddIsland(std::uint8_t* marker);

    // Writes the repaired tile ids back into the file the image came from,
    // and nothing else, provided the file is still as it was loaded. Shows a
    // message and returns false on failure.
    bool WriteBack();
    // WriteBack's work with no message: the report says how it ended, and
    // what became of the file.
    const WriteBackReport& WriteRepairs();
    // How the last WriteBack ended, for a caller that says more than its
    // message does.
    const WriteBackReport& LastWriteBack() const { return lastWriteBack_; }

    // Counts the bad tiles of all islands; with `apply`, repairs them in the
    // image and counts the tiles repaired by this call. Load counts while it
    // reads; that count answers until the image or its islands change
    // through this class (SoftenTiles(true), AddIsland, Clear, Load). Bytes
    // written into Data from outside are not noticed.
    std::int32_t SoftenTiles(bool apply);

    // The game's installation folder, or empty when none was found.
    std::string InstallDir();
    // Every installation and History Edition folder found without asking:
    // the installation the registry entry leads to (without the browser),
    // or, when it leads to none, those the launchers recorded
    // (LauncherInstallations); then the History Edition folders in each
    // documents folder. Shows nothing; a non-text registry value raises as in
    // InstallDir.
    std::vector<GameCandidate> Discover();
    // The savegames of a History Edition folder, as HistoryEditionSavegames
    // gives them.
    std::vector<HistorySavegame> HistorySavegames(const std::string& folder);
    // The savegame folder of what discovery found, as SavegameFolderOf gives it.
    std::string SavegameFolderOf(const GameCandidate& found);
    // The file of the catalogue's entry `position` in that folder; empty when
    // the folder is gone.
    std::string CatalogueFile(const GameCandidate& found, std::int32_t position);
    // The installation's savegame folder, or empty when it does not exist.
    std::string SavegameDir();

    // The saved games named in the catalogue, headed by "Last game", as the
    // bytes of the catalogue hold them (the game's ANSI code page, which
    // AnsiToUtf8 decodes).
    std::vector<std::string> Savegames();
    // The same for the installation `folder`, without looking it up.
    std::vector<std::string> CatalogueOf(const std::string& folder);
    // CatalogueOf's work with no message: nothing for a catalogue without a
    // line, which CatalogueOf reports as "Cannot open savegame".
    std::optional<std::vector<std::string>> ReadCatalogue(const std::string& folder);

    std::string FileName;
    IslandList Islands;
    std::uint8_t* Data = nullptr;
    std::int32_t Size = 0;

private:
    // The installation that the registry entry leads to, or empty; then
    // `candidate` is the folder for the browser to start in, empty for none.
    std::string FromRegistry(std::string& candidate);
    // The installations that launchers recorded in the machine's registry:
    // GOG's, then Ubisoft Connect's by their keys in byte order, each that
    // holds the game and once. For when the game's own entry leads to none.
    std::vector<GameCandidate> LauncherInstallations();
    // The count of SoftenTiles(false) over the image as it is now.
    std::int32_t CountBadTiles() const;

    Services services_;
    ImageBuffer image_;
    // Every repair made since the image last matched the file.
    RepairLog repairs_;
    // SoftenTiles(false) of the current image, once known, until it changes.
    std::optional<std::int32_t> count_;
    WriteBackReport lastWriteBack_;
};

// The savegame file for a position of the catalogue list.
std::string SavegameFileName(std::int32_t position);

} // namespace harlequay
