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

// The texts of the main window `window` that are not shown whole, each as
// "Name: what is wrong"; empty when every text is whole. The file box is
// measured by its height alone: a path too long for it loses its middle by
// design.
std::vector<std::string> CutTexts(HWND window, const FontOfControl& fontOf);

// The control of a component in the main window `window`, of any process.
HWND ControlOf(HWND window, form::ComponentId id);

// The entries of the savegame list in the main window `window`, of any
// process, in order.
std::vector<std::string> SavegameListEntries(HWND window);

// True where the test runs in a Wine prefix made without Wine's own fonts,
// MS Sans Serif among them, as many players' prefixes are.
bool WithoutWinesFonts();

// Whether the system has the designed face at the font height `height`.
bool HasDesignedFace(int height);

// The face that the window should draw in at the font height `height`: the
// designed one where the system has it and draws it bold, else the first of
// the fallbacks that it draws bold. Where the prefix was made with Wine's
// fonts, the designed face must be there. Without them it may be there all
// the same: Wine 10 brings its own MS Sans Serif from outside the prefix,
// and the test then says so.
std::wstring ExpectedFace(int height);

// How many of the control's pixels, as the screen shows them now, are
// nearer the text's colour than the button face's.
long ShownInk(HWND control);

// How many pixels the control's own text darkens on the screen: its ink with
// the text less its ink without.
long ShownTextInk(HWND control);

// The weight that the system realises `font` at, as its metrics give it.
LONG RealisedWeight(HFONT font);

} // namespace harlequay::test
