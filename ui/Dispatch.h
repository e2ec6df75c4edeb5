// The event dispatch that every window shares: a component's event runs its
// handler on the window, and whatever the handler throws ends there, shown.
#pragma once

#include "FormDescription.h"
#include "MainSteps.h"

namespace harlequay {

// Runs `handler` on `window`, a TMainForm of any toolkit, through
// RunShowingErrors, so that no exception crosses the toolkit's dispatch:
// one that did would end the program.
template <typename Window>
void DispatchHandler(Window& window, form::Handler handler, ErrorDisplay& errors) noexcept {
    RunShowingErrors(errors, [&window, handler] {
        switch (handler) {
        case form::Handler::SavegameListChange:
            window.SavegameListChange();
            break;
        case form::Handler::FileSelButtonClick:
            window.FileSelButtonClick();
            break;
        case form::Handler::FixButtonClick:
            window.FixButtonClick();
            break;
        case form::Handler::ExitButtonClick:
            window.ExitButtonClick();
            break;
        case form::Handler::None:
            break;
        }
    });
}

} // namespace harlequay
