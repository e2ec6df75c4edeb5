#include "Startup.h"

namespace harlequay {

int RunMainWindow(const Services& services, FileOpenDialog& openDialog, ErrorDisplay& errors,
                  const std::function<void(TMainForm&)>& messageLoop, BoxOwner* owner) {
    RunShowingErrors(errors, [&] {
        TMainForm form(services, openDialog, errors, owner);
        form.show();
        messageLoop(form);
    });
    return 0;
}

} // namespace harlequay
