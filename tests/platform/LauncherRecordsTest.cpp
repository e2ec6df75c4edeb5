// Reading the launchers' own files: Valve's KeyValues for Steam's library
// folders, and the prefixes that Lutris, Heroic and Bottles record.
#include "platform/LauncherRecords.h"
#include "platform/KeyValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

using Texts = std::vector<std::string>;

TEST(KeyValuesTest, ReadsKeysTextsAndSectionsInOrder) {
    const std::optional<std::vector<KeyValue>> keys = ParseKeyValues(
        "// written by Steam\n\"a\" \"1\"\n\"b\"\n{\n\t\"c\"\t\"x \\\"y\\\" \\\\z\\n\" [$LINUX]\n"
        "\tbare {}\n}\n");
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 2U);
    EXPECT_EQ((*keys)[0].Key, "a");
    EXPECT_EQ((*keys)[0].Text, "1");
    EXPECT_FALSE((*keys)[0].IsSection);
    const KeyValue& b = (*keys)[1];
    EXPECT_TRUE(b.IsSection);
    ASSERT_EQ(b.Children.size(), 2U);
    EXPECT_EQ(b.Children[0].Text, "x \"y\" \\z\n");
    EXPECT_EQ(b.Children[1].Key, "bare");
    EXPECT_TRUE(b.Children[1].IsSection);
    EXPECT_TRUE(b.Children[1].Children.empty());
    EXPECT_EQ(ParseKeyValues(""), std::vector<KeyValue>{});
}

TEST(KeyValuesTest, MalformedTextsGiveNothing) {
    const std::string deep = std::string(200, '{');
    for (const std::string& text : {
             std::string("\"a\" \"unclosed"),
             std::string("\"a\" { \"b\" \"c\""), // unclosed section
             std::string("\"a\" \"b\" }"),       // stray close
             std::string("\"a\""),               // key without value
             std::string("{ \"a\" \"b\" }"),     // section without key
             std::string("\"a\" \"b\" [$WIN32"), // unclosed condition
             "\"a\" " + deep,
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseKeyValues(text));
        EXPECT_EQ(SteamLibraries(text), Texts{});
    }
}

TEST(KeyValuesTest, SteamLibrariesInBothForms) {
    EXPECT_EQ(SteamLibraries("\"libraryfolders\" { \"contentstatsid\" \"-1\"\n"
                             "\"0\" { \"path\" \"/home/a/.local/share/Steam\" \"label\" \"\" }\n"
                             "\"1\" { \"label\" \"SD\" \"PATH\" \"/run/media/sd\" }\n"
                             "\"2\" { \"label\" \"no path\" } }"),
              (Texts{"/home/a/.local/share/Steam", "/run/media/sd"}));
    EXPECT_EQ(SteamLibraries("\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\"\n"
                             "\"1\" \"/media/games\" \"2\" \"/mnt/more\" }"),
              (Texts{"/media/games", "/mnt/more"}));
    EXPECT_EQ(SteamLibraries("\"apps\" { \"1\" \"/not/a/library\" }"), Texts{});
}

TEST(LauncherRecordsTest, EachLauncherFileGivesItsPrefix) {
    EXPECT_EQ(LutrisPrefix("game:\n  exe: /p/drive_c/a.exe\n  prefix: /p\nsystem: {}\n"), "/p");
    EXPECT_EQ(LutrisPrefix("game:\n  prefix: \"~/Games/a b\"\n"), "~/Games/a b");
    EXPECT_EQ(HeroicPrefix(R"({"app": {"winePrefix": "/h/app"}, "version": "v0"})", "app"),
              "/h/app");
    EXPECT_EQ(BottlesPath("Path: /b/Anno\n"), "/b/Anno");
}

TEST(LauncherRecordsTest, FilesWithoutAPrefixGiveNothing) {
    for (const std::string& yaml : {
             std::string(""),
             std::string("game:\n  prefix:\n"),
             std::string("game:\n  prefix: ''\n"),
             std::string("game:\n  prefix: [/p]\n"),
             std::string("game: /p\n"),
             std::string("prefix: /p\n"),
             std::string("game: {prefix: /p"),
             std::string("\t- :\n\"\n"),
             std::string("Path: /b\n"),
         }) {
        SCOPED_TRACE(yaml);
        EXPECT_EQ(LutrisPrefix(yaml), std::nullopt);
    }
    EXPECT_EQ(BottlesPath("game:\n  prefix: /p\n"), std::nullopt);
    EXPECT_EQ(BottlesPath("Path: [\n"), std::nullopt);
    for (const std::string& json : {
             std::string(""),
             std::string("{"),
             std::string(R"({"app": {"winePrefix": ""}})"),
             std::string(R"({"app": {"winePrefix": 1}})"),
             std::string(R"({"app": "/h/app"})"),
             std::string(R"({"other": {"winePrefix": "/h/app"}})"),
             std::string(R"([{"app": {"winePrefix": "/h/app"}}])"),
         }) {
        SCOPED_TRACE(json);
        EXPECT_EQ(HeroicPrefix(json, "app"), std::nullopt);
    }
}

} // namespace
} // namespace harlequay::test
