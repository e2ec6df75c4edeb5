// Harlequay's desktop program.
#include "QtServices.h"
#include "Startup.h"
#include "install/GameRegistry.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    harlequay::QtMessages messages;
    harlequay::QtFileOpenDialog openDialog;
    harlequay::QtErrorDisplay errors;
    int status = 0;
    // Nothing thrown on the way in may end the program unseen either.
    harlequay::RunShowingErrors(errors, [&] {
        harlequay::SetUpApplication();
        const std::unique_ptr<harlequay::FileSystem> files = harlequay::CreateNativeFileSystem();
        const std::unique_ptr<harlequay::Registry> registry =
            harlequay::CreateNativeRegistry(*files, harlequay::InstallDirEntry());
        harlequay::QtFolderBrowser browser(
            [&files] { return harlequay::FolderBrowserPlaces(*files); });
        status = harlequay::RunMainWindow(harlequay::Services{messages, browser, *registry, *files},
                                          openDialog, errors,
                                          [](harlequay::TMainForm&) { QApplication::exec(); });
    });
    return status;
}
