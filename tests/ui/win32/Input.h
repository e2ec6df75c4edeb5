// The user's keyboard and mouse, through the system's input queue as a
// person's keys and clicks arrive: they go to the foreground window, and to
// the control that has the focus or lies under the pointer.
#pragma once

#include <windows.h>

#include <initializer_list>

namespace harlequay::test {

// Presses and releases `key` while `modifiers` are held.
void PressKey(WORD key, std::initializer_list<WORD> modifiers = {});

// Presses `key` and holds it down for `repeats` more strokes, as a held key
// repeats, then releases it. `extended` for the keys of the extended keyboard,
// the keypad's Enter among them.
void HoldKey(WORD key, int repeats, bool extended = false);

// Types letters and digits as their keys.
void TypeKeys(const char* keys);

// Clicks the left button at `point` of the screen.
void ClickAt(POINT point);

// The middle of a window, on the screen.
POINT CentreOf(HWND window);

} // namespace harlequay::test
