// Answers a dialog that the test's own thread shows: a thread of its own
// waits for it, reads it and presses one of its buttons, so that the modal
// call returns. Nothing can hang: past its time limit the thread closes what
// the test's thread shows and tells it to quit, and the test fails.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace harlequay::test {

class DialogAnswerer {
public:
    // `answer` runs on the helper thread once a dialog box of the calling
    // thread is visible; it reads the dialog and presses a button.
    explicit DialogAnswerer(std::function<void(HWND dialog)> answer,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits for the helper thread, and removes the quit message that a
    // timeout left.
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // True once the answer has run.
    bool Answered() const { return answered_; }

private:
    void Run(std::chrono::milliseconds limit);

    const DWORD thread_;
    std::function<void(HWND)> answer_;
    std::atomic<bool> answered_{false};
    std::atomic<bool> stop_{false};
    std::thread helper_;
};

// The top-level windows of a thread, and of the whole desktop.
std::vector<HWND> ThreadWindows(DWORD thread);
std::vector<HWND> TopLevelWindows();

// The visible dialog box of `thread`, or null.
HWND FindDialog(DWORD thread);

// A window's class name and text, from any thread or process.
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);

// What a message box shows.
struct MessageBoxSeen {
    std::wstring Caption;
    std::wstring Text;
    bool Icon = false;
    std::vector<std::wstring> Buttons;
    POINT Centre{};
};
MessageBoxSeen ReadMessageBox(HWND box);

// The descendants of `window` in the order of the window tree.
std::vector<HWND> Descendants(HWND window);

// Presses a dialog's button as a click would, by its identifier.
void PressButton(HWND dialog, int id);

} // namespace harlequay::test
