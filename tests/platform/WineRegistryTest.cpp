// Reading user.reg as Wine writes it, and mapping registry paths into a prefix.
#include "platform/WineRegistry.h"
#include "TestSupport.h"
#include "install/GameRegistry.h"
#include "platform/WineRegistryFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <random>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;

// The first line is what makes the text count as a registry file: without it, or with another
// version number, the lookups open no key at all. In the C++ source each doubled backslash stands
// for one in the file, so `\\\\User` here is `\\User` there.
const std::string Header = "WINE REGISTRY Version 2\n"
                           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                           "\n"
                           "#arch=win64\n";

// The header already ends its last line, so the extra line end leaves a blank line and `body`
// starts at a line start. A section given first in `body` is therefore seen as a section line.
std::string Reg(const std::string& body) {
    return Header + "\n" + body;
}

// The game's key with a value of every kind, as `wine reg add` writes it.
const std::string Example = Reg(R"([Software\\ANNO1602] 1797312381
#time=1dd8c54d1b59726
"DW"=dword:00000005
"EMPTY"=""
"INSTALL_DIR"="C:\\Games\\ANNO1602\\"
"OTHER"=str(2):"%ProgramFiles%\\x"
"UML"="D:\\Br\xfccke \"q\""
)");

// Text data as the registry holds it: UTF-16LE with its closing NUL.
std::string Text(std::u16string_view units) {
    // Taking a view rather than a pointer lets callers pass text with NULs inside by giving its
    // length. The text for u"" is not empty data: it still holds the closing NUL, which sets an
    // empty string apart from a value with no bytes.
    return RegistryText(units);
}

// The values are ints because 0xA0 and 0xFF do not fit a signed char and a braced list refuses to
// narrow them. Building the string byte by byte also keeps zeros, where a plain literal would end
// at the first one.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

RegistryValue Value(std::uint32_t type, std::string data) {
    return RegistryValue{type, data};
}

// Two outcomes without a value are kept apart: the key did not open, and the key opened but holds
// no such value. Callers give false or true for `opened`, with nullopt in both cases.
void ExpectLookup(const RegistryLookup& got, bool opened,
                  const std::optional<RegistryValue>& value) {
    EXPECT_EQ(got.KeyOpened, opened);
    // A fatal check leaves this helper at once, so the lines below never read through an empty
    // optional. It ends only the helper; the calling test goes on with its next case.
    ASSERT_EQ(got.Value.has_value(), value.has_value());
    if (value) {
        EXPECT_EQ(got.Value->Type, value->Type);
        EXPECT_EQ(got.Value->Data, value->Data);
    }
}

// The lookup of the text given in pieces of `size` bytes, as user.reg is
// read.
RegistryLookup LookupInPieces(const std::string& text, const std::string& key,
                              const std::string& name, std::size_t size) {
    // One lookup object carries its state from piece to piece, and its result is taken after the
    // last one. Ten bytes in pieces of 7 arrive as 7 and 3, since substr stops at the end of the
    // text. Empty text adds nothing and goes straight to Finish. `size` must not be 0, or the loop
    // would not advance.
    RegistryFileLookup lookup(key, name);
    for (std::size_t at = 0; at < text.size(); at += size) {
        lookup.Add(std::string_view(text).substr(at, size));
    }
    return lookup.Finish();
}

// However the text is cut into pieces, the lookup gives `opened` and `value`.
void ExpectPiecesAgree(const std::string& text, const std::string& key, const std::string& name,
                       bool opened, const std::optional<RegistryValue>& value) {
    // Size 1 cuts between all neighbouring bytes, so inside escapes, CR LF pairs, UTF-8 letters
    // and section names. The others move the cuts to different places in the lines, and 64 lets
    // short lines arrive whole.
    constexpr std::size_t sizes[] = {1, 2, 3, 7, 64};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE("pieces of " + std::to_string(size));
        ExpectLookup(LookupInPieces(text, key, name, size), opened, value);
    }
}

// The lookup that searches for the key's sections, and the parse of every
// line, both give `opened` and `value`.
void ExpectBothLookups(const std::string& text, const std::string& key, const std::string& name,
                       bool opened, const std::optional<RegistryValue>& value) {
    {
        // The traces tell the ways of reading apart in a failure message, since the three share
        // the same expected result.
        SCOPED_TRACE("searched");
        ExpectLookup(LookupRegistryFile(text, key, name), opened, value);
    }
    {
        SCOPED_TRACE("parsed whole");
        ExpectLookup(ParseRegistryFile(text, key, name), opened, value);
    }
    // The third way feeds the same text to RegistryFileLookup in pieces, so whatever expectation a
    // table row states must hold for whole and split input alike.
    ExpectPiecesAgree(text, key, name, opened, value);
}

// The search for sections gives what the parse of every line gives.
void ExpectSameAsParse(const std::string& text, const std::string& key, const std::string& name) {
    // The full parse serves as the reference, so no expected value has to be known beforehand.
    // That suits random, damaged and truncated text; the tables with written-out results check the
    // parse itself.
    const RegistryLookup whole = ParseRegistryFile(text, key, name);
    ExpectLookup(LookupRegistryFile(text, key, name), whole.KeyOpened, whole.Value);
    ExpectPiecesAgree(text, key, name, whole.KeyOpened, whole.Value);
}

// Each row is one small file, one lookup and its result, run through all three ways of reading. A
// malformed value line leaves the key open and the value absent, while a malformed header or
// section line keeps the key from opening.
TEST(WineRegistryLookup, ReadsEveryKindOfValueAndLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string key;
        std::string name;
        // True also when the file has just a subkey of the key, because a section opens its
        // parents too.
        bool opened;
        // Empty when the key lacks the value and also when its line cannot be read. An earlier
        // good line of the same name survives a later malformed one.
        std::optional<RegistryValue> value;
    };
    // Keys are looked up with single separators, while section lines in the file double them:
    // `Software\ANNO1602` here matches `[Software\\ANNO1602]` there.
    const std::string anno = "Software\\ANNO1602";
    // Numbers are stored low byte first: dword:0000Ab1f gives 1F AB 00 00. The type in hex(...) is
    // itself hex, so b is 11 and 1a is 26. Octal escapes take up to three digits: `\1234` is
    // `\123`, an S, followed by 4. Hex escapes take up to four: `\x100000` is U+1000 followed by
    // 00, and `\xg`, having no digit, is just xg. In the continued value, 43,00,3a,00, then 5c,00,
    // then 00,00 join to `C:\` and its closing NUL.
    const Case cases[] = {
        // The example file, value by value.
        {"dword", Example, anno, "DW", true, Value(RegDword, Bytes({5, 0, 0, 0}))},
        {"empty string", Example, anno, "EMPTY", true, Value(RegSz, Text(u""))},
        {"string", Example, anno, "INSTALL_DIR", true,
         Value(RegSz, Text(u"C:\\Games\\ANNO1602\\"))},
        {"expandable string", Example, anno, "OTHER", true,
         Value(RegExpandSz, Text(u"%ProgramFiles%\\x"))},
        // "\xfcc" takes three hex digits: Wine itself would write "\x00fc" here.
        {"hex escape and quotes", Example, anno, "UML", true,
         Value(RegSz, Text(u"D:\\Br\u0fccke \"q\""))},
        {"names ignore case", Example, "SOFTWARE\\anno1602", "install_dir", true,
         Value(RegSz, Text(u"C:\\Games\\ANNO1602\\"))},
        {"missing value", Example, anno, "NOPE", true, std::nullopt},
        {"missing key", Example, "Software\\Other", "INSTALL_DIR", false, std::nullopt},
        {"parent of a section opens", Example, "Software", "INSTALL_DIR", true, std::nullopt},
        {"longer name is no parent", Example, "Software\\ANNO160", "INSTALL_DIR", false,
         std::nullopt},

        // Other value kinds.
        {"str: is a plain string", Reg("[K]\n\"V\"=str:\"x\"\n"), "K", "V", true,
         Value(RegSz, Text(u"x"))},
        {"multi-string", Reg("[K]\n\"V\"=str(7):\"ab\\0c\\0\"\n"), "K", "V", true,
         Value(RegMultiSz, Text(std::u16string_view(u"ab\0c\0", 5)))},
        {"binary", Reg("[K]\n\"V\"=hex:01,a0,FF\n"), "K", "V", true,
         Value(RegBinary, Bytes({1, 0xA0, 0xFF}))},
        {"empty binary", Reg("[K]\n\"V\"=hex:\n"), "K", "V", true, Value(RegBinary, "")},
        {"type number is hex", Reg("[K]\n\"V\"=hex(b):01,00,00,00,00,00,00,00\n"), "K", "V", true,
         Value(11, Bytes({1, 0, 0, 0, 0, 0, 0, 0}))},
        {"two-digit type number", Reg("[K]\n\"V\"=hex(1a):00\n"), "K", "V", true,
         Value(26, Bytes({0}))},
        {"text type in hex, no bytes", Reg("[K]\n\"V\"=hex(1):\n"), "K", "V", true,
         Value(RegSz, "")},
        {"continuation lines",
         Reg("[K]\n\"V\"=hex(2):43,00,3a,00,\\\n  5c,00,\\\n  00,00\n\"W\"=\"after\"\n"), "K", "V",
         true, Value(RegExpandSz, Text(u"C:\\"))},
        {"value after continuation lines", Reg("[K]\n\"V\"=hex:01,\\\n  02\n\"W\"=\"after\"\n"),
         "K", "W", true, Value(RegSz, Text(u"after"))},
        {"dword in mixed case", Reg("[K]\n\"V\"=dword:0000Ab1f\n"), "K", "V", true,
         Value(RegDword, Bytes({0x1F, 0xAB, 0, 0}))},
        {"default value", Reg("[K]\n@=\"dflt\"\n\"V\"=\"v\"\n"), "K", "", true,
         Value(RegSz, Text(u"dflt"))},
        {"no default value", Reg("[K]\n\"V\"=\"v\"\n"), "K", "", true, std::nullopt},

        // Escapes.
        {"C escapes", Reg(R"([K]
"V"="\n\r\t\a\b\f\v\e\\\"\[\]"
)"),
         "K", "V", true, Value(RegSz, Text(u"\n\r\t\a\b\f\v\x1b\\\"[]"))},
        {"octal escapes", Reg(R"([K]
"V"="\0\101\1234\7"
)"),
         "K", "V", true, Value(RegSz, Text(std::u16string_view(u"\0AS4\a", 5)))},
        {"hex escapes take 1 to 4 digits", Reg(R"([K]
"V"="\x41\x263a\x100000\xg"
)"),
         "K", "V", true, Value(RegSz, Text(u"A\u263a\u100000xg"))},
        {"escaped value name", Reg("[K]\n\"a\\\"b\\\\c\"=\"v\"\n"), "K", "a\"b\\c", true,
         Value(RegSz, Text(u"v"))},
        {"escaped key name", Reg("[Software\\\\A\\]B] 1\n\"V\"=\"v\"\n"), "Software\\A]B", "V",
         true, Value(RegSz, Text(u"v"))},
        {"UTF-8 in the file", Reg("[K]\n\"V\"=\"Br\xc3\xbc\x63ke \xf0\x9f\x98\x80\"\n"), "K", "V",
         true, Value(RegSz, Text(u"Br\u00fccke \U0001F600"))},
        {"stray byte read as Latin-1", Reg("[K]\n\"V\"=\"Br\xfc\x63ke\"\n"), "K", "V", true,
         Value(RegSz, Text(u"Br\u00fccke"))},
        {"non-ASCII names ignore case", Reg("[Software\\\\Br\\xfc\\x63ke]\n\"\xc3\x84\"=\"v\"\n"),
         "software\\BR\xc3\x9c\x43KE", "\xc3\xa4", true, Value(RegSz, Text(u"v"))},

        // Sections.
        {"subkey values are not the parent's",
         Reg("[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"parent\"\n"
             "[Software\\\\ANNO1602\\\\Sub]\n\"INSTALL_DIR\"=\"sub\"\n"),
         anno, "INSTALL_DIR", true, Value(RegSz, Text(u"parent"))},
        {"key with only a subkey opens empty",
         Reg("[Software\\\\ANNO1602\\\\Sub]\n\"INSTALL_DIR\"=\"sub\"\n"), anno, "INSTALL_DIR", true,
         std::nullopt},
        {"sibling with a longer name", Reg("[Software\\\\ANNO16020]\n\"INSTALL_DIR\"=\"no\"\n"),
         anno, "INSTALL_DIR", false, std::nullopt},
        {"a later section ends the key",
         Reg("[Software\\\\ANNO1602]\n[Software\\\\Other]\n\"INSTALL_DIR\"=\"other\"\n"), anno,
         "INSTALL_DIR", true, std::nullopt},
        {"a key in two sections, last value wins",
         Reg("[K]\n\"V\"=\"one\"\n[L]\n\"V\"=\"l\"\n[k]\n\"v\"=\"two\"\n"), "K", "V", true,
         Value(RegSz, Text(u"two"))},
        {"value before any section", Reg("\"V\"=\"v\"\n[K]\n"), "K", "V", true, std::nullopt},
        {"blanks, CRLF and comments",
         Reg("  [K]   \r\n;; \"V\"=\"comment\"\r\n#time=1\r\n\t\"V\"  =  \"v\"\r\n"), "K", "V",
         true, Value(RegSz, Text(u"v"))},
        {"separators in key paths", Reg("[Software\\\\ANNO1602]\n\"V\"=\"v\"\n"),
         "\\Software\\\\ANNO1602\\", "V", true, Value(RegSz, Text(u"v"))},

        // Garbage and truncation.
        {"empty file", "", anno, "INSTALL_DIR", false, std::nullopt},
        {"no header", "[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"x\"\n", anno, "INSTALL_DIR", false,
         std::nullopt},
        {"other header", "WINE REGISTRY Version 1\n[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"x\"\n",
         anno, "INSTALL_DIR", false, std::nullopt},
        {"unterminated section", Reg("[Software\\\\ANNO1602\n\"INSTALL_DIR\"=\"x\"\n"), anno,
         "INSTALL_DIR", false, std::nullopt},
        {"unterminated string", Reg("[K]\n\"V\"=\"abc\n"), "K", "V", true, std::nullopt},
        {"escape at the end of the line", Reg("[K]\n\"V\"=\"abc\\\n"), "K", "V", true,
         std::nullopt},
        {"no equals sign", Reg("[K]\n\"V\" \"v\"\n"), "K", "V", true, std::nullopt},
        {"unknown type", Reg("[K]\n\"V\"=str(3):\"v\"\n"), "K", "V", true, std::nullopt},
        {"dword not hex", Reg("[K]\n\"V\"=dword:zz\n"), "K", "V", true, std::nullopt},
        {"dword too long", Reg("[K]\n\"V\"=dword:123456789\n"), "K", "V", true, std::nullopt},
        {"byte above 255", Reg("[K]\n\"V\"=hex:100\n"), "K", "V", true, std::nullopt},
        {"junk after bytes", Reg("[K]\n\"V\"=hex:01,0g\n"), "K", "V", true, std::nullopt},
        {"type number without digits", Reg("[K]\n\"V\"=hex():01\n"), "K", "V", true, std::nullopt},
        {"continuation at the end of the file", Reg("[K]\n\"V\"=hex:01,\\"), "K", "V", true,
         std::nullopt},
        {"malformed line keeps the earlier value", Reg("[K]\n\"V\"=\"ok\"\n\"V\"=dword:\n"), "K",
         "V", true, Value(RegSz, Text(u"ok"))},
        {"no line end at the end", Reg("[K]\n\"V\"=\"v\""), "K", "V", true,
         Value(RegSz, Text(u"v"))},
        {"NUL bytes in the file", Reg(std::string("[K]\n\"V\"=\"a") + '\0' + "b\"\n" + '\0' + "\n"),
         "K", "V", true, Value(RegSz, Text(std::u16string_view(u"a\0b", 3)))},
    };
    // The trace names the failing row, as the checks sit in shared helpers whose own position says
    // nothing about the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBothLookups(c.text, c.key, c.name, c.opened, c.value);
    }
}

// The lookup searches the raw text for the lines that may open the key and
// parses only from there; these are the lines where the raw text and the
// parse could disagree. Each is looked up both ways.
TEST(WineRegistryLookup, SectionsAreFoundHoweverTheyAreWritten) {
    // The key and the value name are the same for all rows, so a row holds just the file's body
    // and the outcome.
    struct Case {
        const char* what;
        std::string body; // after the usual header lines
        bool opened;
        std::optional<std::u16string> value; // of INSTALL_DIR
    };
    // This line follows most of the section lines below. Where the section must not count as the
    // key's, finding x shows that the line was wrongly taken for it, so the value is a second
    // check beside `opened`.
    const std::string x = "\"INSTALL_DIR\"=\"x\"\n";
    // `\x41` and `\101` both give A, while `\a` is a bell and so names another key. A separator
    // may be escaped as well: 5c hex and 134 octal are both the backslash. It needs all four
    // digits in `\x005cANNO1602`, since `\x5cA` would take the A as a third digit. After a binary
    // line ending in a backslash the next line is data, even if it looks like a section, so the
    // key stays closed. The row with a NUL passes its length, 22, because the literal would
    // otherwise end at its first byte.
    const Case cases[] = {
        {"as Wine writes it", "[Software\\\\ANNO1602] 1\n" + x, true, u"x"},
        {"upper case", "[SOFTWARE\\\\ANNO1602]\n" + x, true, u"x"},
        {"lower case", "[software\\\\anno1602]\n" + x, true, u"x"},
        {"hex escape of a letter", "[Software\\\\\\x41NNO1602]\n" + x, true, u"x"},
        {"four-digit hex escape", "[Software\\\\\\x0061nno1602]\n" + x, true, u"x"},
        {"octal escape of a letter", "[Software\\\\\\101NNO1602]\n" + x, true, u"x"},
        {"escaped letter stands for itself", "[Software\\\\\\ANNO1602]\n" + x, true, u"x"},
        {"escaped a is a bell", "[Software\\\\\\aNNO1602]\n" + x, false, std::nullopt},
        {"separator as hex escape", "[Software\\x005cANNO1602]\n" + x, true, u"x"},
        {"separator as octal escape", "[Software\\134ANNO1602]\n" + x, true, u"x"},
        {"escaped bracket is part of the name", "[Software\\\\ANNO1602\\]]\n" + x, false,
         std::nullopt},
        {"escape at the end of the line", "[Software\\\\ANNO1602\\\n" + x, false, std::nullopt},
        {"no closing bracket", "[Software\\\\ANNO1602\n" + x, false, std::nullopt},
        {"leading, doubled and trailing separators", "[\\\\Software\\\\\\\\ANNO1602\\\\]\n" + x,
         true, u"x"},
        {"only a subkey", "[Software\\\\ANNO1602\\\\Sub]\n" + x, true, std::nullopt},
        {"subkey after separators", "[Software\\\\ANNO1602\\\\\\\\Sub]\n", true, std::nullopt},
        {"sibling with a longer name", "[Software\\\\ANNO16020]\n" + x, false, std::nullopt},
        {"the parent only", "[Software]\n" + x, false, std::nullopt},
        {"empty name", "[]\n" + x, false, std::nullopt},
        {"CRLF", "[Software\\\\ANNO1602]\r\n\"INSTALL_DIR\"=\"x\"\r\n", true, u"x"},
        {"blanks before the bracket", " \t\r\v\f[Software\\\\ANNO1602]\n" + x, true, u"x"},
        {"bracket after other text", "\"V\"=\"v\" [Software\\\\ANNO1602]\n" + x, false,
         std::nullopt},
        {"section line in a string value", "\"V\"=\"[Software\\\\ANNO1602]\"\n" + x, false,
         std::nullopt},
        {"NUL before the bracket", std::string("\0[Software\\\\ANNO1602]\n", 22) + x, false,
         std::nullopt},
        {"bracket after a lone CR", "\"V\"=\"v\"\r[Software\\\\ANNO1602]\n" + x, false,
         std::nullopt},
        {"no line end at the end", "[Other]\n[Software\\\\ANNO1602]", true, std::nullopt},
        {"section line continuing a binary value",
         "[Other]\n\"B\"=hex:01,\\\n[Software\\\\ANNO1602]\n" + x, false, std::nullopt},
        {"continued past junk after the backslash",
         "\"B\"=hex:01,\\ junk\n[Software\\\\ANNO1602]\n" + x, false, std::nullopt},
        {"continued over two lines",
         "\"B\"=hex(2):43,00,\\\n  5c,00,\\\n[Software\\\\ANNO1602]\n" + x, false, std::nullopt},
        {"continuation ended by a line without a backslash",
         "\"B\"=hex:01,\\\n  02\n[Software\\\\ANNO1602]\n" + x, true, u"x"},
        {"continuation ended by malformed bytes",
         "\"B\"=hex:01,\\\n  0g\n[Software\\\\ANNO1602]\n" + x, true, u"x"},
        {"swallowed section line, then the real one",
         "\"B\"=hex:01,\\\n[Software\\\\ANNO1602]\n[Software\\\\ANNO1602]\n" + x, true, u"x"},
        {"every line before it holds a backslash",
         "\"P\"=\"C:\\\\a\"\n\"Q\"=\"C:\\\\b\"\n[Software\\\\ANNO1602]\n" + x, true, u"x"},
        {"a value continued into the key's section",
         "[Software\\\\ANNO1602]\n\"B\"=hex:01,\\\n\"INSTALL_DIR\"=\"lost\"\n" + x, true, u"x"},
        {"the key in two sections, last value wins",
         "[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"one\"\n[Other]\n\"INSTALL_DIR\"=\"no\"\n"
         "[software\\\\anno1602]\n\"INSTALL_DIR\"=\"two\"\n[Last]\n",
         true, u"two"},
        {"a later section ends the key", "[Software\\\\ANNO1602]\n[Other]\n" + x, true,
         std::nullopt},
        {"a malformed section line ends the key", "[Software\\\\ANNO1602]\n[Other\n" + x, true,
         std::nullopt},
        {"a section of the key ending a subkey",
         "[Software\\\\ANNO1602\\\\Sub]\n" + x + "[Software\\\\ANNO1602]\n" + x, true, u"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty for rows without a value, which ExpectLookup then takes as "must not be
        // found".
        std::optional<RegistryValue> value;
        if (c.value) {
            value = Value(RegSz, Text(*c.value));
        }
        // Reg puts the header and a blank line in front, so the first line of `body` starts
        // cleanly. A row that begins with a bare value thus has that value outside any section.
        ExpectBothLookups(Reg(c.body), "Software\\ANNO1602", "INSTALL_DIR", c.opened, value);
    }

    // The header's own line end, and sections right after it.
    ExpectBothLookups("WINE REGISTRY Version 2\r\n[Software\\\\ANNO1602]\r\n" + x,
                      "Software\\ANNO1602", "INSTALL_DIR", true, Value(RegSz, Text(u"x")));
    // The line straight after the header starts a binary value and swallows the section line as
    // its continuation. Continuations must therefore be followed from the first line on, and seen
    // behind a leading blank.
    ExpectBothLookups("WINE REGISTRY Version 2\n \"B\"=hex:01,\\\n[Software\\\\ANNO1602]\n" + x,
                      "Software\\ANNO1602", "INSTALL_DIR", false, std::nullopt);
    // The header is complete without a line end, but there is nothing after it to open.
    ExpectBothLookups("WINE REGISTRY Version 2", "Software\\ANNO1602", "INSTALL_DIR", false,
                      std::nullopt);
}

// Names beyond ASCII, in the key looked up and in the file, compare as the
// parse compares them.
TEST(WineRegistryLookup, SectionsBeyondAsciiAreFound) {
    // `opened` and `holds` differ where the section is a subkey of the key: the key opens as its
    // parent, but the value belongs to the subkey.
    struct Case {
        const char* what;
        std::string section;
        std::string key;
        bool opened;
        bool holds; // the value "V" of the section is the key's
    };
    // The c is written `\x63` because a C++ hex escape takes all hex digits that follow: `\xbcc`
    // would be a single number too large for a char. The same goes for the C written `\x43` in the
    // upper-case spellings.
    const std::string bruecke = "Software\\Br\xc3\xbc\x63ke";
    // C3 9C and C3 BC are the upper and lower case of one letter, so these names match, while C3
    // B6 is a different letter. In `\x00fcck` the four digits end before the second c; the shorter
    // `\xfcck` would take it as a third digit and give U+0FCC. The stray FF lies in a subkey's
    // name, so it must not stop the parent from opening.
    const Case cases[] = {
        {"UTF-8 in other case", "[software\\\\BR\xc3\x9c\x43KE]", bruecke, true, true},
        {"hex escape", "[Software\\\\Br\\x00fcck\\x65]", bruecke, true, true},
        {"stray byte read as Latin-1", "[Software\\\\Br\xfc\x63ke]", bruecke, true, true},
        {"another letter", "[Software\\\\Br\xc3\xb6\x63ke]", bruecke, false, false},
        {"UTF-8 where the key is ASCII", "[Software\\\\\xc3\x84NNO1602]", "Software\\ANNO1602",
         false, false},
        {"stray byte below the key", "[Software\\\\ANNO1602\\\\\xff]", "Software\\ANNO1602", true,
         false},
        // The file's stray byte reads as the letter, the key's stays a byte.
        {"stray byte in the key looked up", "[Software\\\\Br\xfc\x63ke]", "Software\\Br\xfc\x63ke",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The optional is spelled out because a plain RegistryValue and nullopt have no common
        // type for the conditional operator.
        ExpectBothLookups(Reg(c.section + "\n\"V\"=\"v\"\n"), c.key, "V", c.opened,
                          c.holds ? std::optional(Value(RegSz, Text(u"v"))) : std::nullopt);
    }
}

// Files put together at random from the lines above look up alike both
// ways, for keys the lines name and keys they do not.
TEST(WineRegistryLookup, SearchAndParseAgreeOnFilesOfTrickyLines) {
    // Each entry ends its own line, so any order of them gives well-separated lines. What one
    // means can depend on the one before: a section line after `"B"=hex:01,\` is swallowed as
    // data, and `02,\` on its own belongs to nothing.
    const std::string lines[] = {
        "[Software\\\\ANNO1602] 1\n",
        "[software\\\\anno1602\\\\Sub]\n",
        "[Software\\\\\\x41NNO1602]\n",
        "[Software\\\\ANNO16020]\n",
        "[Software]\n",
        "[Other\n",
        "  [K]\r\n",
        "\"INSTALL_DIR\"=\"x\"\n",
        "\"INSTALL_DIR\"=\"C:\\\\y\"\r\n",
        "\"V\"=dword:00000001\n",
        "\"B\"=hex:01,\\\n",
        "  02,\\\n",
        "  03\n",
        "@=\"d\"\n",
        "#time=1\n",
        ";; comment \\\\\n",
        "\n",
        "\"V\"=\"[K]\"\n",
    };
    // `Other` stands in the lines solely with its bracket left open, so it must never open.
    // `Software` opens through its own section or through a deeper one, and the second key differs
    // in case from the file.
    const std::string keys[] = {"Software\\ANNO1602", "SOFTWARE\\anno1602\\sub", "Software", "K",
                                "Other"};
    // A fixed seed gives the same files on each run, so a failure can be repeated. The generator's
    // sequence is set by the standard, and the plain remainders keep the choices independent of
    // the library's distributions. Changing the order of the draws changes the files.
    std::mt19937 random(1503);
    for (int round = 0; round < 400; ++round) {
        std::string text = "WINE REGISTRY Version 2\n";
        // From 1 to 24 lines, drawn with repeats, so keys in several sections and runs of
        // continuation lines come up as well.
        const int count = 1 + static_cast<int>(random() % 24);
        for (int k = 0; k < count; ++k) {
            text += lines[random() % std::size(lines)];
        }
        for (const std::string& key : keys) {
            // The empty name asks for the default value, which the file writes as `@`.
            for (const char* name : {"INSTALL_DIR", "V", "B", ""}) {
                // The whole generated text goes into the trace, so a failure shows the file that
                // caused it.
                SCOPED_TRACE(text + "key " + key + ", value " + name);
                ExpectSameAsParse(text, key, name);
            }
        }
        // Stops after the first round that fails; later rounds would mostly bury that file under
        // more output. With 5 keys and 4 names, each round makes 20 comparisons.
        if (HasFailure()) {
            return;
        }
    }
}

// However the file is cut short, the lookup either misses the value or finds
// it whole, and the key opens exactly once its section line is complete.
TEST(WineRegistryLookup, TruncatedFileNeverYieldsPartialData) {
    const std::string full = Text(u"C:\\Games\\ANNO1602\\");
    // The offset of the closing bracket itself. Searching for the text after it as well ties the
    // match to the section line.
    const std::size_t keyEnd = Example.find("] 1797312381");
    ASSERT_NE(keyEnd, std::string::npos);
    bool foundWhole = false;
    // Runs from the empty file up to and including the full one, hence `<=`.
    for (std::size_t length = 0; length <= Example.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly `length` bytes, so that the sanitizers see any
        // read beyond it.
        const std::string cut = Example.substr(0, length);
        const RegistryLookup got = LookupRegistryFile(cut, "Software\\ANNO1602", "INSTALL_DIR");
        // Holds the other ways of reading to the same result at each cut, so the checks below need
        // to look at one of them only.
        ExpectSameAsParse(cut, "Software\\ANNO1602", "INSTALL_DIR");
        // A cut of `keyEnd` bytes stops just before the bracket and one byte more includes it. The
        // rest of the line, with its number and line end, is not needed for the key to open.
        EXPECT_EQ(got.KeyOpened, length > keyEnd);
        // A cut inside the string leaves it without its closing quote and so without a value.
        // Anything that is returned must be the full path, never a shortened one.
        if (got.Value) {
            EXPECT_EQ(got.Value->Data, full);
            foundWhole = true;
        }
    }
    // Without this the test would also pass if no cut ever gave the value, since the comparison
    // above runs only when there is one.
    EXPECT_TRUE(foundWhole);
}

// Random damage may lose values, but never yields a value outside its key.
TEST(WineRegistryLookup, DamagedFilesStayWithinTheirKey) {
    std::mt19937 random(1602);
    // The added subkey holds a value B that the key itself lacks. Damage to section lines, quotes
    // or the trailing backslash can thus shift which section a value seems to belong to.
    const std::string base = Example + "[Software\\\\ANNO1602\\\\Sub]\n\"B\"=hex:01,02,\\\n  03\n";
    // Mostly characters the format gives a meaning to: brackets, quotes, escapes, commas, digits
    // and line ends, plus bytes beyond ASCII. Random letters would seldom change how a line is
    // read.
    const char alphabet[] = "[]\"\\@=:,x0aF(7)\n\r \xc3\xbc\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < edits; ++k) {
            // The text cannot become empty here, which would make this a division by zero: at most
            // eight edits remove one byte each from a base far longer than that.
            const std::size_t at = random() % text.size();
            // The size less one leaves out the literal's closing NUL.
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            // One third each: overwrite a byte, insert one, or remove one. The last two shift what
            // follows, so later edits of the round fall on the changed text.
            switch (random() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            default:
                text.erase(at, 1);
                break;
            }
        }
        // The added one lets the cut keep the whole text; lengths run from 0 to text.size().
        const std::string cut = text.substr(0, random() % (text.size() + 1));
        for (const char* name : {"INSTALL_DIR", "DW", "B", "UML"}) {
            const RegistryLookup got = LookupRegistryFile(cut, "software\\anno1602", name);
            // A value without an opened key would contradict itself. Damage may well leave
            // neither, so absence is no failure here.
            if (got.Value) {
                EXPECT_TRUE(got.KeyOpened) << cut;
            }
            ExpectSameAsParse(cut, "software\\anno1602", name);
        }
    }
}

// Builds a small Wine prefix in a temporary folder, with a C: drive, the links in dosdevices and
// no user.reg. Each test writes the user.reg it needs, so the state before that is the case of a
// missing file.
class WineRegistryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = dir_.MakeDir("prefix");
        dir_.MakeDir("prefix/drive_c/Games/ANNO1602");
        dir_.MakeDir("prefix/dosdevices");
        // The target is relative to the folder holding the link, so from dosdevices it leads to
        // the prefix's drive_c. The folder must exist first, as making a link does not create its
        // parents.
        fs::create_directory_symlink("../drive_c", dir_ / "prefix/dosdevices/c:");
        fs::create_directory_symlink("/", dir_ / "prefix/dosdevices/z:");
        // NativePath gives mapped drives with their links followed, so the expected paths start
        // from the resolved folder. The temporary folder may itself lie behind a link, and then
        // the unresolved path would not compare equal.
        driveC_ = fs::canonical(dir_ / "prefix/drive_c").string();
    }

    TempDir dir_;
    // Kept as given, not resolved: a drive without a link comes back as a path below this one.
    std::string prefix_;
    std::string driveC_;
    FaultyFileSystem files_;
};

// One registry object serves all three lookups while the file appears and then changes. A result
// kept from an earlier lookup would fail the second or third check.
TEST_F(WineRegistryFiles, ReadsUserRegAnewOnEveryLookup) {
    WineRegistry registry(prefix_, files_);
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), false, std::nullopt);

    dir_.WriteFile("prefix/user.reg", Example);
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), true,
                 Value(RegSz, Text(u"C:\\Games\\ANNO1602\\")));

    dir_.WriteFile("prefix/user.reg", Reg("[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"D:\\\\\"\n"));
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), true,
                 Value(RegSz, Text(u"D:\\")));
}

// A user.reg is first searched a slice at a time; the key is found wherever
// it lies, across the slices' edges too, and a file without it opens nothing.
TEST_F(WineRegistryFiles, LargeUserRegIsFoundWhereverTheKeyLies) {
    // Each entry carries a continued binary value, so the search meets trailing backslashes
    // throughout the file. The entries share the parent `Software` with the key but never name it.
    std::string filler;
    for (int n = 0; filler.size() < 300000; ++n) {
        filler += "[Software\\\\Wine\\\\Fonts\\\\Cache\\\\" + std::to_string(n) +
                  "] 1\n\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\n"
                  "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f\n\n";
    }
    const std::string key = "[Software\\\\ANNO1602] 1\n\"INSTALL_DIR\"=\"C:\\\\x\"\n\n";
    WineRegistry registry(prefix_, files_);
    // The offsets count within the filler. In the file the key lies further on, by the header and
    // by the distance to the next section's start.
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{65536 - 100}, std::size_t{65536 - 30},
          std::size_t{65536 - 10}, std::size_t{65536}, std::size_t{131072 - 1}, filler.size()}) {
        SCOPED_TRACE(at);
        // The key's section put at a line start at or after `at`.
        const std::size_t line = at == filler.size() ? at : filler.find("\n[", at) + 1;
        dir_.WriteFile("prefix/user.reg", Reg(filler.substr(0, line) + key + filler.substr(line)));
        ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), true,
                     Value(RegSz, Text(u"C:\\x")));
    }
    // The last line, without a line end.
    dir_.WriteFile("prefix/user.reg", Reg(filler + "[Software\\\\ANNO1602]"));
    // The closing bracket as the file's very last byte must still open the key, though no line end
    // ever completes the line.
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), true, std::nullopt);
    dir_.WriteFile("prefix/user.reg", Reg(filler));
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), false, std::nullopt);
    // No section is named `Software\Wine\Fonts`; the key opens through the Cache subkeys below it.
    ExpectLookup(registry.ReadValue("Software\\Wine\\Fonts", "X"), true, std::nullopt);
}

TEST_F(WineRegistryFiles, UserRegThatCannotBeReadOpensNoKey) {
    WineRegistry registry(prefix_, files_);

    // A directory can be opened for reading on Linux and fails only when read, so this reaches a
    // different failure than a missing file does.
    dir_.MakeDir("prefix/user.reg");
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), false, std::nullopt);
    // The name has to be free again, because mkfifo fails if anything already exists there.
    fs::remove(dir_ / "prefix/user.reg");

    // A FIFO would block a plain open until a writer comes.
    ASSERT_EQ(::mkfifo((dir_ / "prefix/user.reg").c_str(), 0600), 0);
    // No writer ever comes, so a lookup that waited for one would hang the test instead of failing
    // it.
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), false, std::nullopt);
}

TEST_F(WineRegistryFiles, UserRegWithoutReadPermissionOpensNoKey) {
    WineRegistry registry(prefix_, files_);
    const std::string file = dir_.WriteFile("prefix/user.reg", Example);
    fs::permissions(file, fs::perms::none);
    // Permission bits do not stop root from reading, so under such a user the lookup would succeed
    // and the test has nothing to check.
    if (::access(file.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "permissions do not keep this user out";
    }
    ExpectLookup(registry.ReadValue("Software\\ANNO1602", "INSTALL_DIR"), false, std::nullopt);
}

TEST_F(WineRegistryFiles, NativePathMapsDrivesAndResolvesCase) {
    // Two folders that differ only in case make the lookup choose: an exact spelling wins over the
    // other one. This needs a file system that tells case apart.
    dir_.MakeDir("prefix/drive_c/Games/Save");
    dir_.MakeDir("prefix/drive_c/Games/SAVE");
    dir_.MakeDir("prefix/drive_c/Br\xc3\xbc\x63ke");
    // The temporary folder as Windows sees it through z:, in other case.
    std::string zPath = "Z:" + fs::canonical(dir_.Path()).string() + "\\PREFIX\\Drive_C";
    for (char& c : zPath) {
        c = c == '/' ? '\\' : c;
    }
    struct Case {
        std::string registry;
        std::string native;
    };
    // A drive goes through its link in dosdevices, under a lower-case letter; D: has none, so its
    // path stops at the link's name. Missing folders keep their spelling, and `..` cancels even a
    // missing one but cannot climb above the drive. For `save`, SAVE comes before Save because A
    // is 41 hex and a is 61. Repeated separators become one and a trailing one stays. Text without
    // a drive has just its separators turned round, with %ProgramFiles% left unexpanded.
    const Case cases[] = {
        {"C:\\Games\\ANNO1602", driveC_ + "/Games/ANNO1602"},
        {"c:\\games\\anno1602", driveC_ + "/Games/ANNO1602"},
        {"C:\\GAMES\\Anno1602\\", driveC_ + "/Games/ANNO1602/"},
        {"C:/Games//ANNO1602", driveC_ + "/Games/ANNO1602"},
        {"C:\\Games\\.\\Missing\\..\\ANNO1602", driveC_ + "/Games/ANNO1602"},
        {"C:\\..\\Games", driveC_ + "/Games"},
        {"C:\\Games\\Missing\\Deeper", driveC_ + "/Games/Missing/Deeper"},
        {"C:\\Games\\SAVE", driveC_ + "/Games/SAVE"},
        {"C:\\Games\\Save", driveC_ + "/Games/Save"},
        // Neither spelling is exact: the first in byte order is taken.
        {"C:\\Games\\save", driveC_ + "/Games/SAVE"},
        {"C:\\BR\xc3\x9c\x43KE", driveC_ + "/Br\xc3\xbc\x63ke"},
        {"C:", driveC_},
        {"C:\\", driveC_ + "/"},
        {"C:Games", driveC_ + "/Games"},
        {zPath, driveC_},
        {"Z:\\", "/"},
        {"D:\\Games", prefix_ + "/dosdevices/d:/Games"},
        {"\\", "/"},
        {"\\anno1602\\savegame", "/anno1602/savegame"},
        {"%ProgramFiles%\\ANNO1602", "%ProgramFiles%/ANNO1602"},
        {"Games\\ANNO1602\\", "Games/ANNO1602/"},
        {"", ""},
    };
    WineRegistry registry(prefix_, files_);
    for (const Case& c : cases) {
        EXPECT_EQ(registry.NativePath(c.registry), c.native) << c.registry;
    }
}

// Both prefixes have the same key with different text, so the value found tells which user.reg was
// read.
TEST_F(WineRegistryFiles, NativeRegistryFollowsWinePrefixElseHome) {
    dir_.WriteFile("prefix/user.reg", Example);
    dir_.WriteFile("home/.wine/user.reg",
                   Reg("[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"from home\"\n"));
    {
        // HOME points at a folder with a usable prefix of its own here too, so this block shows
        // that WINEPREFIX goes first and not merely that it works alone.
        const EnvOverride home("HOME", dir_ / "home");
        const EnvOverride wine("WINEPREFIX", prefix_);
        ExpectLookup(CreateNativeRegistry(files_, InstallDirEntry())
                         ->ReadValue("Software\\ANNO1602", "INSTALL_DIR"),
                     true, Value(RegSz, Text(u"C:\\Games\\ANNO1602\\")));
    }
    {
        const EnvOverride home("HOME", dir_ / "home");
        // An empty WINEPREFIX counts as not set, and the prefix is then .wine below HOME.
        const EnvOverride wine("WINEPREFIX", "");
        const std::unique_ptr<Registry> registry = CreateNativeRegistry(files_, InstallDirEntry());
        ExpectLookup(registry->ReadValue("Software\\ANNO1602", "INSTALL_DIR"), true,
                     Value(RegSz, Text(u"from home")));
        // This prefix has no c: link, so the path stays below dosdevices unresolved. That shows
        // the prefix chosen from HOME is used for mapping paths as well as for reading values.
        EXPECT_EQ(registry->NativePath("C:\\x"), dir_ / "home/.wine/dosdevices/c:/x");
    }
}

} // namespace
} // namespace harlequay::test
