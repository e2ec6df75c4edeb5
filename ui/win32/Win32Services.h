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

// The window that the program's boxes belong to while it exists: the main
// window names itself here as soon as it is made, and the boxes, made before
// it, ask here each time.
class BoxOwner {
public:
    void Set(HWND window) { window_ = window; }
    // Null before the window is made and once it is gone.
    HWND Window() const { return window_ != nullptr && IsWindow(window_) ? window_ : nullptr; }

private:
    HWND window_ = nullptr;
};

// ShowMessage: a modal box with no icon and one OK button, centred on the
// screen. Owned by the main window where there is one, it stays in front of
// it and disables it while it is open; without one, it disables the
// thread's windows.
class Win32Messages : public Messages {
public:
    explicit Win32Messages(const BoxOwner* owner = nullptr) : owner_(owner) {}
    void ShowMessage(const std::string& text) override;

private:
    const BoxOwner* owner_;
};

// The standard exception display: the same box with the error icon.
class Win32ErrorDisplay : public ErrorDisplay {
public:
    explicit Win32ErrorDisplay(const BoxOwner* owner = nullptr) : owner_(owner) {}
    void ShowException(const std::exception& error) override;

private:
    const BoxOwner* owner_;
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
