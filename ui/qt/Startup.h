// The program's start-up, apart from creating the application object.
#pragma once

#include "Form.h"

#include <functional>

namespace harlequay {

// Creates the main window, shows it and runs `messageLoop` until it closes.
// Whatever is thrown meanwhile is shown by `errors`; an error while the
// window is built means the window never appears. Returns the program's
// exit status, which is always 0.
// The window names itself to `owner`, where there is one, for the boxes.
int RunMainWindow(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                  const std::function<void(TMainForm&)>& messageLoop, BoxOwner* owner = nullptr);

} // namespace harlequay
