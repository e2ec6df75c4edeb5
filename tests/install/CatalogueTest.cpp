#include "CatalogueFixture.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace harlequay {
namespace {

using test::CatalogueOpenErrorTest;
using test::CatalogueTest;
using test::FakeServices;
using test::Names;
using test::TempDir;

constexpr const char* NoLines = "Cannot open savegame";

struct CatalogueCase {
    const char* Name;
    std::string Bytes;
    Names Expected;
    bool NoLinesMessage = false;
};

void PrintTo(const CatalogueCase& c, std::ostream* out) {
    *out << c.Name;
}

class CatalogueFileTest : public CatalogueTest,
                          public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueFileTest, GivesItsList) {
    install.WriteFile("GAME.DAT", GetParam().Bytes);

    EXPECT_EQ(Savegames(), GetParam().Expected);
    EXPECT_EQ(fakes.messages.Shown, GetParam().NoLinesMessage ? Names{NoLines} : Names{});
    EXPECT_TRUE(fakes.browser.Calls.empty());
}

using namespace std::string_literals;

const CatalogueCase CatalogueFiles[] = {
    {"SeveralNames",
     "[Spiel]\r\nObjekt:   SPIELNAME\r\n  Name: \"Erste\",\r\n  Name: \"Im Auftr d K\xF6nigs\","
     "\r\n  Name: \"Dritte\", 3\r\nEndObj\r\n",
     {"Last game", "Erste", "Im Auftr d K\xF6nigs", "Dritte"}},
    {"NoObject", "Name: \"Lost\",\nEndObj\n", {"Last game"}},
    {"ObjectLineInOtherCase", "objekt:   spielname\nName: \"Lost\",\nEndObj\n", {"Last game"}},
    {"ObjectLineWithOneSpace", "Objekt: SPIELNAME\nName: \"Lost\",\nEndObj\n", {"Last game"}},
    {"NamesBeforeTheObjectIgnored",
     "Name: \"Early\",\nObjekt:  SPIELNAME\nName: \"Lost\",\nEndObj\n"
     "Objekt:   SPIELNAME\nName: \"Real\",\nEndObj\n",
     {"Last game", "Real"}},
    {"IndentedLines",
     " \t Objekt:   SPIELNAME  \n\t\tName: \"A\",\n   Name: \"  spaced  \",   \n  EndObj \t\n"
     "Name: \"Lost\",\n",
     {"Last game", "A", "  spaced  "}},
    {"OnlyCodesUpTo32AreTrimmed",
     "\x01\x1FObjekt:   SPIELNAME\x1F\nName: \"A\",\n\xA0Name: \"Nbsp\",\nName: \"B\",\n"
     "EndObj\x7F\nName: \"C\",\nEndObj\xA0\nName: \"D\",\nEndObj\n",
     {"Last game", "A", "B", "C", "D"}},
    {"NameWithoutQuoteComma",
     "Objekt:   SPIELNAME\nName: \"A\",\nName: \"B\"\nName: \"C\" ,\nName: D\",\nName: E,\n"
     "Name: \"F\",\nEndObj\n",
     {"Last game", "A", "", "", "", "", "F"}},
    {"TwoQuotedNamesOnALine",
     "Objekt:   SPIELNAME\nName: \"First\", \"Second\",\nName: \"Say \"hi\"\", 7,\nEndObj\n",
     {"Last game", "First", "Say \"hi\""}},
    {"OnlyExactNameTag",
     "Objekt:   SPIELNAME\nname: \"a\",\nNAME: \"b\",\nName \"c\",\nName:\"d\",\nEndObj\n",
     {"Last game", "d"}},
    {"LinesAfterEndObjIgnored",
     "Objekt:   SPIELNAME\nName: \"A\",\nEndObj\nName: \"Lost\",\nObjekt:   SPIELNAME\n"
     "Name: \"Second\",\nEndObj\n",
     {"Last game", "A"}},
    // As the game writes its own GAME.DAT; other endings still end nothing.
    {"EndObjWithTheGamesSemicolon",
     "Objekt:   SPIELNAME\r\nName: \"A\",\r\n  EndObj; \r\nName: \"Lost\",\r\nEndObj;;\r\n"
     "Objekt:   SPIELNAME\r\nName: \"Second\",\r\nEndObj\r\n",
     {"Last game", "A"}},
    {"EndObjWithOtherEndingsEndsNothing",
     "Objekt:   SPIELNAME\nName: \"A\",\nEndObj;;\nEndObj:\nName: \"B\",\nEndObj\n",
     {"Last game", "A", "B"}},
    {"NoEndObjRunsToTheEnd",
     "Objekt:   SPIELNAME\nName: \"A\",\nObjekt:   ANDERES\nName: \"B\",\nObjekt:   SPIELNAME\n"
     "Name: \"C\",",
     {"Last game", "A", "B", "C"}},
    {"BareNameTag",
     "Objekt:   SPIELNAME\nName:\n  Name:   \nName: \"B\",\nEndObj\n",
     {"Last game", "", "", "B"}},
    {"EqualNamesKept",
     "Objekt:   SPIELNAME\nName: \"Same\",\nName: \"Same\",\nName: \"Same\",\nEndObj\n",
     {"Last game", "Same", "Same", "Same"}},
    {"LoneLf", "\n", {"Last game"}},
    {"LoneCrLf", "\r\n", {"Last game"}},
    {"LoneCr", "\r", {"Last game"}},
    {"OnlyBlanks", "  \t ", {"Last game"}},
    {"ZeroBytes", "", {}, true},
    {"StartsWithNul", "\0Objekt:   SPIELNAME\nName: \"A\",\nEndObj\n"s, {}, true},
    {"NulInsideTheObject",
     "Objekt:   SPIELNAME\nName: \"A\",\nName: \"B\0\",\nName: \"Lost\",\nEndObj\n"s,
     {"Last game", "A", ""}},
    {"NulEndsTheText",
     "Objekt:   SPIELNAME\nName: \"A\",\n\0Name: \"Lost\",\n"s,
     {"Last game", "A"}},
    {"MixedLineEnds",
     "Objekt:   SPIELNAME\rName: \"A\",\nName: \"B\",\r\nName: \"C\",\n\rName: \"D\",\r\r\n"
     "Name: \"E\"\r,\nName: \"F\"\n,\r\nEndObj",
     {"Last game", "A", "B", "C", "D", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Files, CatalogueFileTest, ::testing::ValuesIn(CatalogueFiles),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(CatalogueTest, NoCatalogueGivesEmptyListWithoutMessage) {
    EXPECT_TRUE(Savegames().empty());
    EXPECT_TRUE(fakes.messages.Shown.empty());
}

TEST_F(CatalogueTest, FolderNamedLikeTheCatalogueCountsAsAbsent) {
    install.MakeDir("GAME.DAT");
    EXPECT_TRUE(Savegames().empty());
    EXPECT_TRUE(fakes.messages.Shown.empty());
}

TEST_F(CatalogueTest, CatalogueFoundInOtherCase) {
    install.WriteFile("game.dat", "Objekt:   SPIELNAME\nName: \"A\",\nEndObj\n");
    EXPECT_EQ(Savegames(), (Names{"Last game", "A"}));
}

TEST(CatalogueBrowserTest, FolderFromTheBrowserAskedOncePerCall) {
    TempDir picked;
    picked.WriteFile("GAME.DAT", "Objekt:   SPIELNAME\nName: \"A\",\nEndObj\n");
    FakeServices fakes;
    fakes.browser.AnswerFolder(picked.Str());
    Analyser analyser(fakes.Get());

    EXPECT_EQ(analyser.Savegames(), (Names{"Last game", "A"}));
    EXPECT_EQ(fakes.browser.Calls.size(), 1u);
    EXPECT_TRUE(fakes.messages.Shown.empty());
}

TEST_F(CatalogueTest, ShortReadUsesWhatWasRead) {
    const std::string head = "Objekt:   SPIELNAME\nName: \"A\",\n";
    install.WriteFile("GAME.DAT", head + "Name: \"B\",\nEndObj\n");
    fakes.files.ReadLimit = head.size() + 8; // up to "Name: \"B"
    EXPECT_EQ(Savegames(), (Names{"Last game", "A", ""}));
    EXPECT_TRUE(fakes.messages.Shown.empty());
}

TEST_F(CatalogueOpenErrorTest, RefusedOpenNamesTheFileFound) {
    install.WriteFile("Game.Dat", "Objekt:   SPIELNAME\n");
    fakes.files.FailOpenRead = true;
#ifdef _WIN32
    // Windows finds it under the name asked for: the file system ignores case.
    EXPECT_EQ(ErrorText(), "Cannot open file " + (install / "GAME.DAT"));
#else
    EXPECT_EQ(ErrorText(), "Cannot open file " + (install / "Game.Dat"));
#endif
    EXPECT_TRUE(fakes.messages.Shown.empty());
}

TEST(SavegameFileNameTest, MapsListPositions) {
    const struct {
        std::int32_t Position;
        const char* File;
    } cases[] = {
        {0, "lastgame.gam"},
        {1, "game00.gam"},
        {2, "game01.gam"},
        {11, "game10.gam"},
        {101, "game100.gam"},
        {std::numeric_limits<std::int32_t>::max(), "game2147483646.gam"},
        {-1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SavegameFileName(c.Position), c.File) << "position " << c.Position;
    }
}

TEST(Cp1252Test, DecodesBytes) {
    const struct {
        std::string In;
        std::string Out;
    } cases[] = {
        {"", ""},
        {"Im Auftr d K\xF6nigs", "Im Auftr d K\xC3\xB6nigs"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\x8A\x99\x9F", "\xC5\xA0\xE2\x84\xA2\xC5\xB8"},
        {"\x7F\xA0\xDF\xFF", "\x7F\xC2\xA0\xC3\x9F\xC3\xBF"},
        {"a\0b"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.In), c.Out);
    }
}

TEST(Cp1252Test, LatinBytesKeepTheirValue) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (byte >= 0x80 && byte <= 0x9F) {
            continue;
        }
        const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
        std::uint32_t code = 0;
        if (utf8.size() == 1) {
            code = static_cast<unsigned char>(utf8[0]);
        } else if (utf8.size() == 2) {
            code = ((static_cast<unsigned char>(utf8[0]) & 0x1Fu) << 6) |
                   (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
        }
        EXPECT_EQ(code, byte) << "byte " << byte;
    }
}

} // namespace
} // namespace harlequay
