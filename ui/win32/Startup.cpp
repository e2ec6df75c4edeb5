#include "Startup.h"

namespace harlequay {

int RunMainWindow(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                  int showCommand, const std::function<void(TMainForm&)>& messageLoop,
                  BoxOwner* owner) {
    RunShowingErrors(errors, [&] {
        TMainForm form(services, openDialog, errors, std::nullopt, owner);
        form.Show(showCommand);
        messageLoop(form);
    });
    return 0;
}

void RunMessageLoop(TMainForm& form) {
    MSG message{};
    // Closing destroys the window while one of its messages is handled, so
    // the loop ends before it would wait for another.
    while (!form.Closed() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        ProcessMessage(form, message);
    }
}

void ProcessMessage(TMainForm& form, MSG& message) {
    // Tab and the arrow keys between components, as in a dialog; with no
    // default or cancel button, Esc does nothing, and Enter presses only the
    // focused button.
    if (form.Closed() || !IsDialogMessageW(form.Handle(), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace harlequay
