// The conversions at the edges where UTF-8 meets UTF-16.
#include "platform/Unicode.h"

#include <gtest/gtest.h>

namespace harlequay {
namespace {

TEST(UnicodeTest, Utf8AndUtf16RoundTrip) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"ASCII", "C:\\Games", u"C:\\Games"},
        {"Latin-1", "Br\xc3\xbc\x63ke", u"Br\u00fccke"},
        {"three bytes", "\xe2\x82\xac", u"\u20ac"},
        {"surrogate pair", "\xf0\x9f\x98\x80", u"\U0001F600"},
        {"NUL inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(FromUtf16Le(ToUtf16Le(c.utf16)), c.utf16);
    }
}

TEST(UnicodeTest, DamagedTextStillConverts) {
    // A stray byte reads as Latin-1; a truncated or overlong sequence too,
    // one character per byte.
    EXPECT_EQ(Utf8ToUtf16("Br\xfc\x63ke"), u"Br\u00fccke");
    EXPECT_EQ(Utf8ToUtf16("\xe2\x82"), u"\u00e2\u0082");
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\u00c0\u00af");
    EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"\u00ed\u00a0\u0080");
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
    // Little-endian bytes; an odd last byte belongs to no unit.
    EXPECT_EQ(ToUtf16Le(u"A\u263a"), std::string("A\0\x3a\x26", 4));
    EXPECT_EQ(FromUtf16Le(std::string("A\0B", 3)), u"A");
}

} // namespace
} // namespace harlequay
