#include "Input.h"

#include <cctype>
#include <vector>

namespace harlequay::test {
namespace {

INPUT Key(WORD key, bool up, bool extended = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace

void PressKey(WORD key, std::initializer_list<WORD> modifiers) {
    std::vector<INPUT> inputs;
    for (const WORD modifier : modifiers) {
        inputs.push_back(Key(modifier, false));
    }
    inputs.push_back(Key(key, false));
    inputs.push_back(Key(key, true));
    for (auto modifier = modifiers.end(); modifier != modifiers.begin();) {
        inputs.push_back(Key(*--modifier, true));
    }
    Send(inputs);
}

void HoldKey(WORD key, int repeats, bool extended) {
    std::vector<INPUT> inputs(static_cast<std::size_t>(repeats) + 1, Key(key, false, extended));
    inputs.push_back(Key(key, true, extended));
    Send(inputs);
}

void TypeKeys(const char* keys) {
    for (const char* key = keys; *key != '\0'; ++key) {
        // The virtual keys of letters and digits are their capitals.
        PressKey(static_cast<WORD>(std::toupper(static_cast<unsigned char>(*key))));
    }
}

void ClickAt(POINT point) {
    SetCursorPos(point.x, point.y);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send({click[0], click[1]});
}

POINT CentreOf(HWND window) {
    RECT box{};
    GetWindowRect(window, &box);
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

} // namespace harlequay::test
