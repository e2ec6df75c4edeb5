// Harlequay's window program on Windows.
#include "Startup.h"
#include "Win32Services.h"
#include "install/GameRegistry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    using namespace harlequay;
    const UiThread uiThread;

    // The boxes belong to the main window once it is made.
    BoxOwner owner;
    Win32Messages messages(&owner);
    Win32FolderBrowser browser;
    Win32FileOpenDialog openDialog;
    Win32ErrorDisplay errors(&owner);
    int status = 0;
    RunShowingErrors(errors, [&] {
        const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
        const std::unique_ptr<Registry> registry = CreateNativeRegistry(*files, InstallDirEntry());
        const std::unique_ptr<DocumentsFolders> documents = CreateNativeDocumentsFolders(*files);
        const std::unique_ptr<MachineRegistry> machine = CreateNativeMachineRegistry();
        status = RunMainWindow(Services{messages, browser, *registry, *files, *documents, *machine},
                               openDialog, errors, showCommand, RunMessageLoop, &owner);
    });
    return status;
}
