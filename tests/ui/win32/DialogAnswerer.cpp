#include "DialogAnswerer.h"
#include "Input.h"

#include <algorithm>

namespace harlequay::test {
namespace {

// Adds each window that an enumeration gives to a list.
BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

DialogAnswerer::DialogAnswerer(std::function<void(HWND dialog)> answer,
                               std::chrono::milliseconds limit)
    : thread_(GetCurrentThreadId()), answer_(std::move(answer)),
      helper_([this, limit] { Run(limit); }) {}

DialogAnswerer::~DialogAnswerer() {
    stop_ = true;
    helper_.join();
    MSG quit{};
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void DialogAnswerer::Run(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        if (const HWND dialog = FindDialog(thread_)) {
            answer_(dialog);
            answered_ = true;
            return;
        }
        Sleep(20);
    }
    if (stop_) {
        return;
    }
    // No dialog came in time: whatever the test's thread shows is closed,
    // and a modal loop that is still running ends on the quit message.
    for (const HWND window : ThreadWindows(thread_)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    PostThreadMessageW(thread_, WM_QUIT, 0, 0);
}

std::vector<HWND> ThreadWindows(DWORD thread) {
    std::vector<HWND> found;
    EnumThreadWindows(thread, Collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> found;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND FindDialog(DWORD thread) {
    for (const HWND window : ThreadWindows(thread)) {
        if (IsWindowVisible(window) && ClassOf(window) == L"#32770") {
            return window;
        }
    }
    return nullptr;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TextOf(HWND window) {
    // Sent rather than asked of GetWindowText, which gives only the captions
    // of another process's windows.
    constexpr UINT Limit = 5000;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, Limit, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, Limit, &copied);
    text.resize(std::min<std::size_t>(copied, length));
    return text;
}

MessageBoxSeen ReadMessageBox(HWND box) {
    MessageBoxSeen seen;
    seen.Caption = TextOf(box);
    for (const HWND control : Descendants(box)) {
        const std::wstring kind = ClassOf(control);
        const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
        if (kind == L"Button") {
            seen.Buttons.push_back(TextOf(control));
        } else if (kind == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
            seen.Icon = seen.Icon ||
                        (IsWindowVisible(control) && SendMessageW(control, STM_GETICON, 0, 0) != 0);
        } else if (kind == L"Static" && !TextOf(control).empty()) {
            seen.Text = TextOf(control);
        }
    }
    seen.Centre = CentreOf(box);
    return seen;
}

std::vector<HWND> Descendants(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

void PressButton(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

} // namespace harlequay::test
