// Fixtures and fakes for the window's tests and its screenshot.
#pragma once

#include "SavegameBuilder.h"
#include "TestSupport.h"
#include "install/GameRegistry.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"
#include "ui/ErrorText.h"
#include "ui/MainSteps.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace harlequay::test {

// A GAME.DAT naming `names` (Windows-1252 bytes) as the game writes it.
inline std::string CatalogueText(const std::vector<std::string>& names) {
    std::string text = "Objekt:   SPIELNAME\r\n";
    for (const std::string& name : names) {
        text += "  Name: \"" + name + "\",\r\n";
    }
    return text + "EndObj\r\n";
}

// A savegame with one island holding `bad` bad tiles beside a sound one.
inline std::string SavegameWithBadTiles(int bad) {
    std::vector<Tile> tiles(static_cast<std::size_t>(bad), Tile{421, TileFlags(7, 0)});
    tiles.push_back(Tile{421, TileFlags(1, 2)});
    SavegameBuilder builder;
    builder.Island(3).House(tiles).Chunk("ENDE", 0, "");
    return builder.Build();
}

// A temporary folder for the game, and fake services to find it with.
struct GameFolder {
    TempDir dir;
    FakeServices fake;

    // Makes it the installation folder, with its registry entry.
    void Install() {
        fake.registry.SetString(GameKey, InstallDirValue, dir.Str());
        dir.MakeDir("savegame");
    }
    void Catalogue(const std::vector<std::string>& names) const {
        dir.WriteFile("GAME.DAT", CatalogueText(names));
    }
    std::string Savegame(const std::string& name, int bad) const {
        return dir.WriteFile("savegame/" + name, SavegameWithBadTiles(bad));
    }
    // Leaves the entry leading to no installation, and puts a History
    // Edition into `documents`, made a documents folder: "Last game" without
    // bad tiles and "Meine Insel" with 2, whose path it returns.
    std::string OnlyHistoryEdition(const TempDir& documents) {
        fake.registry.SetString(GameKey, InstallDirValue, dir / "no game here");
        const std::string island = documents.WriteFile(
            "Anno1602 History Edition/Savegame/Meine Insel.gam", SavegameWithBadTiles(2));
        documents.WriteFile("Anno1602 History Edition/Savegame/lastgame.gam",
                            SavegameWithBadTiles(0));
        fake.documents.Folders = {{documents.Str(), "Documents"}};
        return island;
    }
    // Gives the entry's INSTALL_DIR a type that is not text, so that every
    // lookup raises the platform's registry error, InvalidInstallDir.
    void BreakInstallDir() {
        fake.registry.SetValue(GameKey, InstallDirValue,
                               RegistryValue{RegDword, std::string("\x01\x00\x00\x00", 4)});
    }
};

inline constexpr char InvalidInstallDir[] = "Invalid data type for 'INSTALL_DIR'";

// The game that the screenshots show: a catalogue, and its second savegame
// with 5 bad tiles.
struct ScreenshotGame : GameFolder {
    ScreenshotGame() {
        Install();
        Catalogue({"Die Insel", "Im Auftr d K\xF6nigs", "Neue Welt", "Vulkan"});
        Savegame("game01.gam", 5);
    }
};

// What a handler may throw, and what the exception display is then given.
struct HandlerError {
    std::function<void()> Throw;
    std::string Shown;
};

inline std::vector<HandlerError> HandlerErrors() {
    return {
        {[] { throw PlatformError("Cannot open file GAME.DAT"); }, "Cannot open file GAME.DAT"},
        {[] { throw std::bad_alloc(); }, OutOfMemoryMessage},
        {[] { throw 42; }, UnknownErrorMessage},
    };
}

// Answers the file-open dialog from a script and records each filter;
// an unscripted call fails the running test.
class ScriptedOpenDialog : public FileOpenDialog {
public:
    using Answer = std::function<std::optional<std::string>()>;

    void AnswerCancel() {
        answers_.emplace_back([] { return std::nullopt; });
    }
    void AnswerPath(const std::string& path) {
        answers_.emplace_back([path] { return path; });
    }
    // The dialog's call runs `answer`, which may throw.
    void AnswerWith(Answer answer) { answers_.push_back(std::move(answer)); }
    void AnswerThrowing(const HandlerError& error) {
        answers_.emplace_back([raise = error.Throw]() -> std::optional<std::string> {
            raise();
            return std::nullopt;
        });
    }

    std::optional<std::string> Execute(const std::string& filter) override {
        Filters.push_back(filter);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected file-open dialog";
            return std::nullopt;
        }
        const Answer answer = std::move(answers_.front());
        answers_.pop_front();
        return answer();
    }

    void OfferFolders(const std::vector<Place>& folders) override { Offered = folders; }

    std::vector<std::string> Filters;
    std::vector<Place> Offered;

private:
    std::deque<Answer> answers_;
};

class RecordingErrors : public ErrorDisplay {
public:
    void ShowException(const std::exception& error) override { Shown.emplace_back(error.what()); }
    std::vector<std::string> Shown;
};

} // namespace harlequay::test
