// The handlers' steps without a toolkit, through a view that keeps a journal.
#include "UiFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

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

struct StepsTest : ::testing::Test {
    TempDir dir;
    FakeServices fake;
    Journal journal;
    JournalView view{journal};
    JournalMessages messages{journal};
    ScriptedOpenDialog openDialog;
    Analyser analyser{Services{messages, fake.browser, fake.registry, fake.files}};
    MainSteps steps{analyser, view, messages, openDialog};
};

TEST_F(StepsTest, OffersTheCatalogueAsUtf8) {
    fake.registry.SetString(GameKey, "INSTALL_DIR", dir.Str());
    dir.MakeDir("savegame");
    dir.WriteFile("GAME.DAT", CatalogueText({"Die Insel", "Im Auftr d K\xF6nigs \x80"}));
    steps.ShowCatalogue();
    EXPECT_EQ(journal, Journal{"list:Last game:Die Insel:Im Auftr d K\u00f6nigs \u20ac"});
}

TEST_F(StepsTest, ChangeWithNothingSelectedDoesNothing) {
    // No registry entry: any lookup would reach the browser, which has no
    // scripted answer and would fail the test.
    steps.SavegameListChange(-1);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(fake.browser.Calls.empty());
}

TEST_F(StepsTest, RepairReportsBeforeTheWindowChanges) {
    const std::string path = dir.WriteFile("a.gam", SavegameWithBadTiles(5));
    openDialog.AnswerPath(path);
    steps.FileSelButtonClick();
    steps.FixButtonClick();
    const Journal expected = {
        "unselect", "count:5", "file:" + path, "fix:on", "message:Successfully softened 5 tiles.",
        "count:0",  "fix:off"};
    EXPECT_EQ(journal, expected);
}

TEST(RunShowingErrorsTest, ShowsWhateverIsThrownAndStopsIt) {
    const struct {
        std::function<void()> Throw;
        std::vector<std::string> Shown;
    } cases[] = {
        {[] {}, {}},
        {[] { throw PlatformError("Cannot open file /a/GAME.DAT"); },
         {"Cannot open file /a/GAME.DAT"}},
        {[] { throw std::bad_alloc(); }, {"std::bad_alloc"}},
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

} // namespace
} // namespace harlequay::test
