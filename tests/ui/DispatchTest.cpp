// The event dispatch that every window shares.
#include "ui/Dispatch.h"
#include "UiFixtures.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace harlequay::test {
namespace {

// A window that notes which handler ran, and throws from it when told to.
struct HandlerJournal {
    std::vector<std::string> Ran;
    std::function<void()> Raise = [] {};

    void Run(const char* name) {
        Ran.emplace_back(name);
        Raise();
    }
    void SavegameListChange() { Run("SavegameListChange"); }
    void FileSelButtonClick() { Run("FileSelButtonClick"); }
    void FixButtonClick() { Run("FixButtonClick"); }
    void ExitButtonClick() { Run("ExitButtonClick"); }
};

TEST(DispatchTest, EachEventRunsItsHandler) {
    const struct {
        form::Handler Handler;
        std::vector<std::string> Ran;
    } cases[] = {
        {form::Handler::SavegameListChange, {"SavegameListChange"}},
        {form::Handler::FileSelButtonClick, {"FileSelButtonClick"}},
        {form::Handler::FixButtonClick, {"FixButtonClick"}},
        {form::Handler::ExitButtonClick, {"ExitButtonClick"}},
        {form::Handler::None, {}},
    };
    for (const auto& c : cases) {
        HandlerJournal window;
        RecordingErrors errors;
        DispatchHandler(window, c.Handler, errors);
        EXPECT_EQ(window.Ran, c.Ran);
        EXPECT_TRUE(errors.Shown.empty());
    }
}

// Whatever a handler throws, running out of memory included, is shown and
// ends in the dispatch: the window goes on.
TEST(DispatchTest, WhateverAHandlerThrowsIsShownAndEndsThere) {
    for (const HandlerError& error : HandlerErrors()) {
        SCOPED_TRACE(error.Shown);
        HandlerJournal window;
        window.Raise = error.Throw;
        RecordingErrors errors;
        EXPECT_NO_THROW(DispatchHandler(window, form::Handler::FixButtonClick, errors));
        EXPECT_EQ(errors.Shown, std::vector<std::string>{error.Shown});

        // The next event runs as usual.
        window.Raise = [] {};
        DispatchHandler(window, form::Handler::ExitButtonClick, errors);
        EXPECT_EQ(window.Ran, (std::vector<std::string>{"FixButtonClick", "ExitButtonClick"}));
        EXPECT_EQ(errors.Shown.size(), 1u);
    }
}

} // namespace
} // namespace harlequay::test
