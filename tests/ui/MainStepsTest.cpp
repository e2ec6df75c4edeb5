// The handlers' steps without a toolkit, through a view that keeps a
// journal, and the exception handling every window shares.
#include "UiFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>

namespace harlequay::test {
namespace {

using Journal = std::vector<std::string>;

class JournalView : public MainView {
public:
    explicit JournalView(Journal& journal) : journal_(journal) {}
    void ShowSavegames(const std::vector<std::string>& names) override {
        std::string entries = "list";
        for (const std::string& name : names) {
            entries += ":" + name;
        }
        journal_.push_back(entries);
    }
    void ClearSavegameSelection() override { journal_.push_back("unselect"); }
    void ShowSelFile(const std::string& path) override { journal_.push_back("file:" + path); }
    void ShowBadTilesCount(const std::string& count) override {
        journal_.push_back("count:" + count);
    }
    void EnableFixButton(bool enabled) override {
        journal_.push_back(enabled ? "fix:on" : "fix:off");
    }

private:
    Journal& journal_;
};

class JournalMessages : public Messages {
public:
    explicit JournalMessages(Journal& journal) : journal_(journal) {}
    void ShowMessage(const std::string& text) override { journal_.push_back("message:" + text); }

private:
    Journal& journal_;
};

// The steps with a journal of everything the window would show, in order.
struct StepsTest : ::testing::Test, GameFolder {
    Journal journal;
    JournalView view{journal};
    JournalMessages messages{journal};
    ScriptedOpenDialog openDialog;
    Analyser analyser{
        Services{messages, fake.browser, fake.registry, fake.files, fake.documents, fake.machine}};
    MainSteps steps{analyser, view, messages, fake.browser, openDialog};

    void Others(const std::string& answer) {
        openDialog.AnswerPath(answer);
        steps.FileSelButtonClick();
    }
    // What the window was told since the last call.
    Journal Shown() { return std::exchange(journal, {}); }
};

TEST_F(StepsTest, OffersTheCatalogueAsUtf8AndLoadsNothing) {
    Install();
    Catalogue({"Die Insel", "Im Auftr d K\xF6nigs \x80", "<b>Bold</b>"});
    steps.ShowCatalogue();
    EXPECT_EQ(Shown(),
              Journal{"list:Last game:Die Insel:Im Auftr d K\u00f6nigs \u20ac:<b>Bold</b>"});
}

TEST_F(StepsTest, EmptyCatalogueOffersNothingAndOthersStillWorks) {
    Install();
    steps.ShowCatalogue();
    EXPECT_EQ(Shown(), Journal{});

    const std::string path = dir.WriteFile("elsewhere/mine.gam", SavegameWithBadTiles(3));
    Others(path);
    EXPECT_EQ(openDialog.Filters, std::vector<std::string>{"1602 Savegames (*.gam)|*.gam"});
    EXPECT_EQ(Shown(), (Journal{"unselect", "count:3", "file:" + path, "fix:on"}));
}

TEST_F(StepsTest, FirstEntryLoadsLastGameAndTheSecondGame00) {
    Install();
    const std::string lastgame = Savegame("lastgame.gam", 2);
    const std::string game00 = Savegame("game00.gam", 0);
    steps.SavegameListChange(0);
    EXPECT_EQ(Shown(), (Journal{"count:2", "file:" + lastgame, "fix:on"}));
    // A count of 0 is shown, and leaves nothing to repair.
    steps.SavegameListChange(1);
    EXPECT_EQ(Shown(), (Journal{"count:0", "file:" + game00, "fix:off"}));
}

TEST_F(StepsTest, ChangeWithNothingSelectedDoesNothing) {
    // No registry entry: any lookup would reach the browser, which has no
    // scripted answer and would fail the test.
    steps.SavegameListChange(-1);
    EXPECT_EQ(Shown(), Journal{});
    EXPECT_TRUE(fake.browser.Calls.empty());
}

TEST_F(StepsTest, WithoutRegistryEntryEveryPickAsksForTheFolderAgain) {
    const std::string lastgame = Savegame("lastgame.gam", 1);
    for (int answer = 0; answer < 3; ++answer) {
        fake.browser.AnswerFolder(dir.Str());
    }
    steps.ShowCatalogue();
    steps.SavegameListChange(0);
    steps.SavegameListChange(0);
    EXPECT_EQ(fake.browser.Calls.size(), 3u);
    EXPECT_EQ(Shown(), (Journal{"count:1", "file:" + lastgame, "fix:on", "count:1",
                                "file:" + lastgame, "fix:on"}));
}

// With no entry of the game's but GOG's record of it, the window opens on
// that installation's catalogue and reads its picks there, asking nothing.
// Once that folder is gone, a pick looks the game up as ever, and the
// browser, with no record left to start in, starts nowhere.
TEST_F(StepsTest, GogsRecordGivesTheCatalogueAndItsPicksWithoutAsking) {
    dir.MakeDir("savegame");
    Catalogue({"Die Insel"});
    const std::string lastgame = Savegame("lastgame.gam", 0);
    const std::string game00 = Savegame("game00.gam", 2);
    fake.machine.SetString(GogGameKey, GogPathValue, dir.Str());
    steps.ShowCatalogue();
    EXPECT_EQ(Shown(), Journal{"list:Last game:Die Insel"});

    steps.SavegameListChange(1);
    EXPECT_EQ(Shown(), (Journal{"count:2", "file:" + game00, "fix:on"}));
    steps.SavegameListChange(0);
    EXPECT_EQ(Shown(), (Journal{"count:0", "file:" + lastgame, "fix:off"}));
    EXPECT_TRUE(fake.browser.Calls.empty());

    std::filesystem::remove_all(dir.Path() / "savegame");
    fake.browser.AnswerCancel();
    steps.SavegameListChange(1);
    ASSERT_EQ(fake.browser.Calls.size(), 1u);
    EXPECT_EQ(fake.browser.Calls[0].Preselected, "");
    const Journal shown = Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "message:Cannot find your 1602 installation directory");
}

// A History Edition in a documents folder: its savegames, Last game first,
// the rest newest first.
struct HistoryEditionSteps : StepsTest {
    TempDir documents;
    std::string Save(const std::string& name, int bad, int age) const {
        const std::string path = documents.WriteFile("Anno 1602 History Edition/Savegame/" + name,
                                                     SavegameWithBadTiles(bad));
        std::filesystem::last_write_time(PathFromUtf8(path),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::minutes(age));
        return path;
    }
    HistoryEditionSteps() { fake.documents.Folders = {{documents.Str(), "Documents"}}; }
};

TEST_F(HistoryEditionSteps, AloneItFillsTheListAndNoBrowserIsShown) {
    const std::string island = Save("Meine Insel.gam", 3, 10);
    Save("lastgame.gam", 0, 1);
    Save("Zweite.gam", 0, 5);
    // No registry entry: the unscripted browser would fail the test.
    steps.ShowCatalogue();
    EXPECT_EQ(Shown(), Journal{"list:Last game:Zweite:Meine Insel"});
    steps.SavegameListChange(2);
    EXPECT_EQ(Shown(), (Journal{"count:3", "file:" + island, "fix:on"}));
    EXPECT_TRUE(fake.browser.Calls.empty());
}

TEST_F(HistoryEditionSteps, BesideTheCatalogueItsEntriesAreToldApart) {
    Install();
    Catalogue({"Die Insel"});
    const std::string game00 = Savegame("game00.gam", 1);
    const std::string island = Save("Meine Insel.gam", 4, 10);
    steps.ShowCatalogue();
    EXPECT_EQ(Shown(), Journal{"list:Last game:Die Insel:Meine Insel (History Edition)"});
    steps.SavegameListChange(2);
    EXPECT_EQ(Shown(), (Journal{"count:4", "file:" + island, "fix:on"}));
    // The catalogue's entries keep their files.
    steps.SavegameListChange(1);
    EXPECT_EQ(Shown(), (Journal{"count:1", "file:" + game00, "fix:on"}));
}

// What discovery found is offered to the dialogs: the folders to the folder
// browser, their savegame folders to the file-open dialog, each named by
// its kind and where it was found.
TEST_F(HistoryEditionSteps, TheDialogsAreOfferedWhatWasFound) {
    Install();
    Save("lastgame.gam", 0, 1);
    steps.ShowCatalogue();
    const std::string classic =
        "Anno 1602: Registry: HKEY_CURRENT_USER\\Software\\ANNO1602\\INSTALL_DIR";
    const std::string history = documents / "Anno 1602 History Edition";
    EXPECT_EQ(fake.browser.Offered,
              (std::vector<Place>{{classic, dir.Str()}, {"History Edition: Documents", history}}));
    EXPECT_EQ(openDialog.Offered,
              (std::vector<Place>{{classic, dir / "savegame"},
                                  {"History Edition: Documents",
                                   documents / "Anno 1602 History Edition/Savegame"}}));
}

// The folders are offered before anything is asked: an installation found
// that is gone by the time a savegame is picked is still offered to the
// browser that then asks for it.
TEST_F(StepsTest, TheBrowserIsOfferedWhatWasFoundBeforeItOpens) {
    Install();
    Catalogue({"Die Insel"});
    steps.ShowCatalogue();
    Shown();
    std::filesystem::remove(PathFromUtf8(dir / "savegame"));
    fake.browser.AnswerCancel();
    steps.SavegameListChange(1);
    ASSERT_EQ(fake.browser.Calls.size(), 1U);
    EXPECT_EQ(fake.browser.Calls[0].Offered,
              (std::vector<Place>{
                  {"Anno 1602: Registry: HKEY_CURRENT_USER\\Software\\ANNO1602\\INSTALL_DIR",
                   dir.Str()}}));
    // Filled anew, the list offers what is found now: nothing.
    fake.browser.AnswerCancel();
    steps.ShowCatalogue();
    ASSERT_EQ(fake.browser.Calls.size(), 2U);
    EXPECT_EQ(fake.browser.Calls[1].Offered, std::vector<Place>{});
    EXPECT_EQ(openDialog.Offered, std::vector<Place>{});
}

TEST_F(StepsTest, RepairReportsBeforeTheWindowChangesAndIsWritten) {
    Install();
    const std::string path = Savegame("game03.gam", 5);
    Others(path);
    steps.FixButtonClick();
    const Journal expected = {
        "unselect", "count:5", "file:" + path, "fix:on", "message:Successfully softened 5 tiles.",
        "count:0",  "fix:off"};
    EXPECT_EQ(Shown(), expected);

    // Picked again, the savegame is read afresh from disk.
    steps.SavegameListChange(4);
    EXPECT_EQ(Shown(), (Journal{"count:0", "file:" + path, "fix:off"}));
}

TEST_F(StepsTest, FailedWriteBackKeepsBugfixForAnotherTry) {
    const std::string path = dir.WriteFile("locked.gam", SavegameWithBadTiles(5));
    Others(path);
    Shown();

    fake.files.FailOpenExclusive = true;
    steps.FixButtonClick();
    // The count stays and "Bugfix!" stays enabled.
    EXPECT_EQ(Shown(), Journal{"message:Cannot write back the savegame"});

    // The second press repairs nothing new, and its write puts all five in.
    fake.files.FailOpenExclusive = false;
    steps.FixButtonClick();
    EXPECT_EQ(Shown(), (Journal{"message:Successfully softened 5 tiles.", "count:0", "fix:off"}));
    Others(path);
    EXPECT_EQ(Shown(), (Journal{"unselect", "count:0", "file:" + path, "fix:off"}));
}

// After a write cut short, the retry tells of the tiles that it wrote.
TEST_F(StepsTest, RetryAfterAShortWriteCountsTheTilesItWrote) {
    const std::string path = dir.WriteFile("full.gam", SavegameWithBadTiles(5));
    Others(path);
    Shown();

    // Ten bytes from the first id hold the first two ids: the disk is full.
    fake.files.WriteLimit = 10;
    fake.files.WriteCalls = 1;
    steps.FixButtonClick();
    EXPECT_EQ(Shown(), Journal{"message:Cannot write back the savegame"});

    fake.files.WriteLimit.reset();
    fake.files.WriteCalls.reset();
    steps.FixButtonClick();
    EXPECT_EQ(Shown(), (Journal{"message:Successfully softened 3 tiles.", "count:0", "fix:off"}));
    Others(path);
    EXPECT_EQ(Shown(), (Journal{"unselect", "count:0", "file:" + path, "fix:off"}));
}

TEST_F(StepsTest, TypedNameThatDoesNotExistKeepsTheEarlierTexts) {
    Install();
    Savegame("lastgame.gam", 5);
    steps.SavegameListChange(0);
    Shown();

    const std::string missing = dir / "typed";
    Others(missing);
    EXPECT_EQ(Shown(),
              (Journal{"unselect", "message:Cannot open savegame: " + missing, "fix:off"}));
}

TEST_F(StepsTest, CancelledOpenDialogChangesNothing) {
    openDialog.AnswerCancel();
    steps.FileSelButtonClick();
    EXPECT_EQ(openDialog.Filters.size(), 1u);
    EXPECT_EQ(Shown(), Journal{});
}

TEST_F(StepsTest, PlatformErrorStopsAHandlerBeforeItChangesAnything) {
    Install();
    Savegame("game00.gam", 2);
    BreakInstallDir();
    try {
        steps.SavegameListChange(1);
        ADD_FAILURE() << "no platform error";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), InvalidInstallDir);
    }
    EXPECT_EQ(Shown(), Journal{});

    // Stopped after the selection was cleared, before anything was loaded.
    openDialog.AnswerPath("game00.gam");
    EXPECT_THROW(steps.FileSelButtonClick(), PlatformError);
    EXPECT_EQ(Shown(), Journal{"unselect"});

    // The steps go on once the cause is gone.
    Install();
    steps.SavegameListChange(1);
    EXPECT_EQ(Shown(), (Journal{"count:2", "file:" + (dir / "savegame/game00.gam"), "fix:on"}));
}

TEST_F(StepsTest, PlatformErrorAtStartUpIsShownAndTheListStaysEmpty) {
    // GAME.DAT is there but cannot be opened.
    Install();
    Catalogue({"Die Insel"});
    fake.files.FailOpenRead = true;
    RecordingErrors errors;
    RunShowingErrors(errors, [this] { steps.ShowCatalogue(); });
    EXPECT_EQ(errors.Shown, std::vector<std::string>{"Cannot open file " + (dir / "GAME.DAT")});
    EXPECT_EQ(Shown(), Journal{});
}

TEST(RunShowingErrorsTest, ShowsWhateverIsThrownAndStopsIt) {
    const struct {
        std::function<void()> Throw;
        std::vector<std::string> Shown;
    } cases[] = {
        {[] {}, {}},
        {[] { throw PlatformError("Cannot open file /a/GAME.DAT"); },
         {"Cannot open file /a/GAME.DAT"}},
        {[] { throw std::bad_alloc(); }, {OutOfMemoryMessage}},
        {[] { throw std::runtime_error("Disk on fire"); }, {"Disk on fire"}},
        {[] { throw std::logic_error(""); }, {""}},
        {[] { throw 42; }, {UnknownErrorMessage}},
    };
    for (const auto& c : cases) {
        RecordingErrors errors;
        bool ran = false;
        EXPECT_NO_THROW(RunShowingErrors(errors, [&] {
            ran = true;
            c.Throw();
        }));
        EXPECT_TRUE(ran);
        EXPECT_EQ(errors.Shown, c.Shown);
    }
}

// A display that fails too (memory is still short) leaves nothing to show
// the error with; the window goes on all the same.
TEST(RunShowingErrorsTest, ADisplayThatThrowsEndsThereToo) {
    class FailingDisplay : public ErrorDisplay {
    public:
        void ShowException(const std::exception& error) override {
            Tried.emplace_back(error.what());
            throw std::bad_alloc();
        }
        std::vector<std::string> Tried;
    } errors;
    EXPECT_NO_THROW(RunShowingErrors(errors, [] { throw std::bad_alloc(); }));
    EXPECT_EQ(errors.Tried, std::vector<std::string>{OutOfMemoryMessage});
}

} // namespace
} // namespace harlequay::test
