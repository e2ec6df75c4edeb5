// Harlequay's window program on Windows.
#include "Startup.h"
#include "Win32Services.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    using namespace harlequay;
    // The shell's folder browser needs COM on this, the UI thread.
    const ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    Win32Messages messages;
    Win32FolderBrowser browser;
    Win32FileOpenDialog openDialog;
    Win32ErrorDisplay errors;
    int status = 0;
    RunShowingErrors(errors, [&] {
        const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
        const std::unique_ptr<Registry> registry = CreateNativeRegistry(*files);
        status = RunMainWindow(Services{messages, browser, *registry, *files}, openDialog, errors,
                               showCommand, RunMessageLoop);
    });
    return status;
}
