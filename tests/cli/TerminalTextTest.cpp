// What a terminal is given for a name or a path.
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace harlequay::cli {
namespace {

// Well-formed UTF-8 outside the control ranges is expected unchanged; in the other cases each
// offending byte becomes a backslash and three octal digits. So 0x1B gives \033, and U+009B,
// stored as C2 9B, gives \302\233, while U+00A0, the first code point after the C1 controls,
// stays.
TEST(TerminalTextTest, ControlCharactersAndStrayBytesBecomeOctalEscapes) {
    // Some literals are split because a hex escape takes in every hex digit that follows, so \xFF
    // and b would read as one number. The NUL case passes its length, 3, or the string would end
    // after the a.
    const struct {
        const char* What;
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"plain", "game00.gam", "game00.gam"},
        {"empty", "", ""},
        {"an escape sequence", "a\x1B[2Jb", "a\\033[2Jb"},
        {"a title", "\x1B]0;owned\x07", "\\033]0;owned\\007"},
        {"NUL", std::string("a\0b", 3), "a\\000b"},
        {"tab, line feed, return", "\t\n\r", "\\011\\012\\015"},
        {"DEL", "\x7F", "\\177"},
        {"C1 control U+009B", "\xC2\x9B", "\\302\\233"},
        {"C1 control U+0080", "\xC2\x80", "\\302\\200"},
        {"no-break space U+00A0", "\xC2\xA0", "\xC2\xA0"},
        {"letters", "K\xC3\xB6nig \xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x8E\xB2",
         "K\xC3\xB6nig \xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x8E\xB2"},
        {"a stray byte",
         "a\xFF"
         "b",
         "a\\377b"},
        {"CSI as a single byte",
         "\x9B"
         "2J",
         "\\2332J"},
        {"cut short at the end", "ok\xE2\x82", "ok\\342\\202"},
        {"cut short inside", "\xE2\x82z", "\\342\\202z"},
        {"overlong", "\xC0\xAF", "\\300\\257"},
        {"overlong, three bytes", "\xE0\x80\xAF", "\\340\\200\\257"},
        {"surrogate", "\xED\xA0\x80", "\\355\\240\\200"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"backslashes stay", "C:\\Games\\a.gam", "C:\\Games\\a.gam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TerminalText(c.Text), c.Shown);
        // The stream form must produce the same bytes as the returned string.
        std::ostringstream out;
        WriteTerminalText(out, c.Text);
        EXPECT_EQ(out.str(), c.Shown);
    }
}

} // namespace
} // namespace harlequay::cli
