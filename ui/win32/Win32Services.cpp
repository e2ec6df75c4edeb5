#include "Win32Services.h"
#include "platform/Wide_windows.h"
#include "ui/ErrorText.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

namespace harlequay {
namespace {

void Box(const BoxOwner* owner, const std::string& text, UINT icon) {
    // Owned by the main window, the box stays in front of it and disables
    // it. Without it, task-modal, it disables every window of the thread.
    // Either way the system centres it on the screen.
    const HWND window = owner != nullptr ? owner->Window() : nullptr;
    MessageBoxW(window, Wide(text).c_str(), Wide(ApplicationTitle).c_str(),
                MB_OK | (window != nullptr ? MB_APPLMODAL : MB_TASKMODAL) | MB_SETFOREGROUND |
                    icon);
}

// Disables the thread's enabled, visible top-level windows for as long as it
// lives, as a modal dialog of the application does.
class DisabledWindows {
public:
    DisabledWindows() {
        EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&windows_));
        for (const HWND window : windows_) {
            EnableWindow(window, FALSE);
        }
    }
    ~DisabledWindows() {
        for (const HWND window : windows_) {
            EnableWindow(window, TRUE);
        }
    }
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

private:
    static BOOL CALLBACK Collect(HWND window, LPARAM list) {
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        }
        return TRUE;
    }

    std::vector<HWND> windows_;
};

// No "There is no disk in the drive" box from the system while the user
// looks through drives.
class NoCriticalErrorBoxes {
public:
    NoCriticalErrorBoxes() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~NoCriticalErrorBoxes() { SetErrorMode(previous_); }
    NoCriticalErrorBoxes(const NoCriticalErrorBoxes&) = delete;
    NoCriticalErrorBoxes& operator=(const NoCriticalErrorBoxes&) = delete;

private:
    UINT previous_;
};

int CALLBACK Preselect(HWND browser, UINT message, LPARAM, LPARAM folder) {
    if (message == BFFM_INITIALIZED && folder != 0) {
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, folder);
    }
    return 0;
}

} // namespace

ComApartment::ComApartment()
    : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
    if (initialised_) {
        CoUninitialize();
    }
}

UiThread::UiThread() {
    // The tooltips come with the tab classes.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
}

void Win32Messages::ShowMessage(const std::string& text) {
    Box(owner_, text, 0);
}

void Win32ErrorDisplay::ShowException(const std::exception& error) {
    Box(owner_, ExceptionDisplayText(error.what()), MB_ICONERROR);
}

bool Win32FolderBrowser::SelectDirectory(const std::string& title, std::string& directory) {
    const std::wstring wideTitle = Wide(title);
    const std::wstring preselected = Wide(directory);
    BROWSEINFOW info{};
    // Above the window that was active, which is disabled with the others.
    info.hwndOwner = GetActiveWindow();
    info.pidlRoot = nullptr; // the desktop
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    info.lpfn = Preselect;
    info.lParam = preselected.empty() ? 0 : reinterpret_cast<LPARAM>(preselected.c_str());

    PIDLIST_ABSOLUTE chosen = nullptr;
    {
        const DisabledWindows disabled;
        const NoCriticalErrorBoxes quiet;
        chosen = SHBrowseForFolderW(&info);
    }
    if (info.hwndOwner != nullptr) {
        SetActiveWindow(info.hwndOwner);
    }
    if (chosen == nullptr) {
        return false;
    }
    // A choice without a file-system path leaves the name empty, which
    // names no folder.
    wchar_t path[MAX_PATH] = {};
    const bool hasPath = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    directory = hasPath ? Narrow(path) : std::string();
    return true;
}

std::optional<std::string> Win32FileOpenDialog::Execute(const std::string& filter) {
    const std::wstring filters = FileDialogFilter(filter);
    // Room for long paths; the last one chosen stands in the name box.
    std::wstring name(32768, L'\0');
    for (bool offerLast : {true, false}) {
        std::fill(name.begin(), name.end(), L'\0');
        if (offerLast) {
            last_.copy(name.data(), name.size() - 1);
        }
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = GetActiveWindow();
        dialog.lpstrFilter = filters.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = static_cast<DWORD>(name.size());
        // The platform's defaults: the read-only box hidden, resizable; no
        // title, initial folder or default extension of our own, and no
        // check that the file or its folder exists.
        dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
        if (GetOpenFileNameW(&dialog)) {
            last_ = name.c_str();
            return Narrow(last_);
        }
        const DWORD error = CommDlgExtendedError();
        if (error == 0) {
            return std::nullopt; // cancelled
        }
        // A remembered name that the dialog refuses is dropped, once.
        if (!offerLast || last_.empty()) {
            throw PlatformError("The file-open dialog failed with error " + std::to_string(error));
        }
    }
    return std::nullopt;
}

std::wstring FileDialogFilter(const std::string& filter) {
    std::wstring parts = Wide(filter);
    for (wchar_t& c : parts) {
        if (c == L'|') {
            c = L'\0';
        }
    }
    parts.push_back(L'\0');
    parts.push_back(L'\0');
    return parts;
}

} // namespace harlequay
