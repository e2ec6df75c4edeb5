#include "Startup.h"

namespace harlequay {

int RunMainWindow(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                  const std::function<void(TMainForm&)>& messageLoop) {
    try {
        TMainForm form(services, openDialog, errors);
        form.show();
        messageLoop(form);
    } catch (const PlatformError& error) {
        errors.ShowException(error);
    }
    return 0;
}

} // namespace harlequay
