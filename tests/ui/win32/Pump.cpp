/*
 * Drains the thread's message queue in rounds with a condition tested after each, and brings the
 * window to the front by waiting in the same way.
 */
#include "Pump.h"
#include "ui/win32/Startup.h"

namespace harlequay::test {

bool PumpUntil(TMainForm& form, const std::function<bool()>& done,
               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ProcessMessage(form, message);
        }
        // Tested after the queue is empty, and at least once even when the limit is zero.
        if (done()) {
            return true;
        }
        Sleep(5);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool ShowInFront(TMainForm& form, std::chrono::milliseconds limit) {
    form.Show();
    SetForegroundWindow(form.Handle());
    return PumpUntil(
        form, [&form] { return GetForegroundWindow() == form.Handle(); }, limit);
}

} // namespace harlequay::test
