// Harlequay's desktop program.
#include "QtServices.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    harlequay::SetUpApplication();

    const std::unique_ptr<harlequay::FileSystem> files = harlequay::CreateNativeFileSystem();
    const std::unique_ptr<harlequay::Registry> registry = harlequay::CreateNativeRegistry(*files);
    harlequay::QtMessages messages;
    harlequay::QtFolderBrowser browser([&files] { return harlequay::FolderBrowserPlaces(*files); });
    harlequay::QtFileOpenDialog openDialog;
    harlequay::QtErrorDisplay errors;
    return harlequay::RunMainWindow(harlequay::Services{messages, browser, *registry, *files},
                                    openDialog, errors,
                                    [](harlequay::TMainForm&) { QApplication::exec(); });
}
