// The platform's dialogs and message boxes in their Win32 form. Text is
// UTF-8 on our side and UTF-16 on the system's.
#pragma once

#include "platform/Dialogs.h"
#include "ui/MainSteps.h"

#include <windows.h>

#include <optional>
#include <string>

namespace harlequay {

// COM for the calling thread, in the single-threaded apartment that the
// shell's dialogs need, for as long as the object lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

// The calling thread set up as the program's UI thread, for as long as the
// object lives: COM for the shell's folder browser, and the standard
// controls registered.
class UiThread {
public:
    UiThread();

private:
    ComApartment com_;
};

// ShowMessage: a modal box with no icon and one OK button, centred on the
// screen, that disables the thread's windows while it is open.
class Win32Messages : public Messages {
public:
    void ShowMessage(const std::string& text) override;
};

// The standard exception display: the same box with the error icon.
class Win32ErrorDisplay : public ErrorDisplay {
public:
    void ShowException(const std::exception& error) override;
};

// The shell's folder browser, rooted at the desktop, confirming only
// folders of the file system, without an edit box or a button for new
// folders. Every window of the thread is disabled while it is open, and the
// system's critical-error boxes are kept away.
class Win32FolderBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string& title, std::string& directory) override;
};

// The common file-open dialog, as the main window's OpenDialog1: any typed
// name is accepted as it is, and the path last chosen is offered next time.
class Win32FileOpenDialog : public FileOpenDialog {
public:
    std::optional<std::string> Execute(const std::string& filter) override;

private:
    std::wstring last_;
};

// A filter "description|pattern|..." as the dialog takes it: each part
// followed by a NUL, and one more NUL at the end.
std::wstring FileDialogFilter(const std::string& filter);

} // namespace harlequay
