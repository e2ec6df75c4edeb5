// Harlequay's desktop program.
#include "QtServices.h"
#include "Startup.h"
#include "install/GameRegistry.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The boxes belong to the main window once it is made.
    harlequay::BoxOwner owner;
    harlequay::QtMessages messages(&owner);
    harlequay::QtFileOpenDialog openDialog;
    harlequay::QtErrorDisplay errors(&owner);
    int status = 0;
    // Nothing thrown on the way in may end the program unseen either.
    harlequay::RunShowingErrors(errors, [&] {
        harlequay::SetUpApplication();
        const std::unique_ptr<harlequay::FileSystem> files = harlequay::CreateNativeFileSystem();
        const std::unique_ptr<harlequay::Registry> registry =
            harlequay::CreateNativeRegistry(*files, harlequay::InstallDirEntry());
        const std::unique_ptr<harlequay::DocumentsFolders> documents =
            harlequay::CreateNativeDocumentsFolders(*files);
        const std::unique_ptr<harlequay::MachineRegistry> machine =
            harlequay::CreateNativeMachineRegistry();
        harlequay::QtFolderBrowser browser(
            [&files] { return harlequay::FolderBrowserPlaces(*files); });
        status = harlequay::RunMainWindow(
            harlequay::Services{messages, browser, *registry, *files, *documents, *machine},
            openDialog, errors, [](harlequay::TMainForm&) { QApplication::exec(); }, &owner);
    });
    return status;
}
