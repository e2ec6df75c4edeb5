// What the main window shows, measured as the system draws it: whether each
// text is whole in the font it is drawn in, from this process or another.
#pragma once

#include "ui/FormDescription.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay::test {

// The font that a control draws its text in.
using FontOfControl = std::function<HFONT(HWND control)>;

// The font that the control says it uses; only for a control of this
// process.
HFONT OwnFont(HWND control);

// The size of a line of text in `font`.
SIZE TextExtent(HFONT font, std::wstring_view text);

// The texts of the main window `window` that are not shown whole, each as
// "Name: what is wrong"; empty when every text is whole. The file box is
// measured by its height alone: a path too long for it loses its middle by
// design.
std::vector<std::string> CutTexts(HWND window, const FontOfControl& fontOf);

// The control of a component in the main window `window`, of any process.
HWND ControlOf(HWND window, form::ComponentId id);

// The face that the window draws in at the font height `height`: the
// designed one where the system has it, else the system's face for
// messages.
std::wstring ExpectedFace(int height);

// True where the test runs in a Wine prefix made without Wine's own fonts,
// MS Sans Serif among them, as many players' prefixes are.
bool WithoutWinesFonts();

// A font of the window's kind: `face` at `height`, bold or not.
HFONT MakeFormFont(const std::wstring& face, int height, bool bold);

} // namespace harlequay::test
