// The program's start-up and its message loop.
#pragma once

#include "Form.h"

#include <functional>

namespace harlequay {

// Creates the main window, shows it with `showCommand` and runs
// `messageLoop` until it closes. Whatever is thrown meanwhile is shown by
// `errors`; an error while the window is built means the window never
// appears. Returns the program's exit status, which is always 0. The window
// names itself to `owner`, where there is one, for the boxes.
int RunMainWindow(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                  int showCommand, const std::function<void(TMainForm&)>& messageLoop,
                  BoxOwner* owner = nullptr);

// Runs the thread's message loop until the window closes or the thread is
// told to quit.
void RunMessageLoop(TMainForm& form);

// Handles one message of the thread as the loop does: keys that move the
// focus move it between the window's components, everything else goes to
// its window.
void ProcessMessage(TMainForm& form, MSG& message);

} // namespace harlequay
