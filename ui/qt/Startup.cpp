#include "Startup.h"

namespace harlequay {

int RunMainWindow(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                  const std::function<void(TMainForm&)>& messageLoop) {
    RunShowingErrors(errors, [&] {
        TMainForm form(services, openDialog, errors);
        form.show();
        messageLoop(form);
    });
    return 0;
}

} // namespace harlequay
