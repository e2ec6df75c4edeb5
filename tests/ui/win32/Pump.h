// The window's messages handled on the test's thread as the program's loop
// handles them, for tests and tools that drive the window themselves.
#pragma once

#include "ui/win32/Form.h"

#include <chrono>
#include <functional>

namespace harlequay::test {

// Handles the thread's messages until `done`, for at most `limit`; returns
// whether `done` came true.
bool PumpUntil(TMainForm& form, const std::function<bool()>& done, std::chrono::milliseconds limit);

// Shows the window and brings it to the front, where keys go, as a window
// the user has just opened; returns whether it got there within `limit`.
bool ShowInFront(TMainForm& form, std::chrono::milliseconds limit);

} // namespace harlequay::test
