// The game's savegame catalogue and the file name of each of its entries.
#include "engine/Analyser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay {
namespace {

constexpr std::string_view ObjectStart = "Objekt:   SPIELNAME";
constexpr std::string_view ObjectEnd = "EndObj";
// The game's own GAME.DAT ends the object so.
constexpr std::string_view ObjectEndAsTheGameWritesIt = "EndObj;";
constexpr std::string_view NameTag = "Name:";

// The lines of a text, one after the other, none of them held: a line ends
// at CR, LF or CR LF, and a NUL ends the text, so a text that is empty or
// starts with NUL has no lines, while a lone line end is one empty line. A
// final line end opens no further line.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    // The next line, or false when there is none.
    bool Next(std::string_view& line) {
        if (at_ >= text_.size()) {
            return false;
        }
        const std::size_t end = std::min(text_.find_first_of("\r\n", at_), text_.size());
        line = text_.substr(at_, end - at_);
        at_ = end;
        if (at_ < text_.size() && text_[at_] == '\r') {
            ++at_;
        }
        if (at_ < text_.size() && text_[at_] == '\n') {
            ++at_;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Without the characters of code 32 or less at both ends; bytes above 0x7F
// are letters of the code page and stay.
std::string_view Trim(std::string_view line) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!line.empty() && blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && blank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// The name of a trimmed "Name:" line: after the first double quote, up to
// the first double quote that a comma follows. Empty when the second is
// missing or not after the first.
std::string NameOf(std::string_view line) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.find("\",");
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return {};
    }
    return std::string(line.substr(open + 1, close - open - 1));
}

} // namespace

std::vector<std::string> Analyser::Savegames() {
    return CatalogueOf(InstallDir());
}

std::vector<std::string> Analyser::CatalogueOf(const std::string& folder) {
    std::optional<std::vector<std::string>> names = ReadCatalogue(folder);
    if (!names) {
        services_.messages.ShowMessage("Cannot open savegame");
        return {};
    }
    return std::move(*names);
}

std::optional<std::vector<std::string>> Analyser::ReadCatalogue(const std::string& folder) {
    FileSystem& files = services_.files;
    std::vector<std::string> result;
    const std::string catalogue = files.Join(folder, "GAME.DAT");
    if (!files.FileExists(catalogue)) {
        return result;
    }
    // The game may be writing it: then it is not read half-written.
    const std::unique_ptr<File> file = files.OpenReadDenyWrite(catalogue);
    if (!file) {
        throw PlatformError("Cannot open file " + catalogue);
    }
    // A short read is not an error here: the catalogue only labels the list,
    // so we go on with what we got.
    std::optional<FileContents> contents =
        ReadWhole(*file, std::numeric_limits<std::uint64_t>::max());
    const std::string text = contents ? std::move(contents->Bytes) : std::string();
    Lines lines(text);
    std::string_view line;
    if (!lines.Next(line)) {
        return std::nullopt;
    }

    // The object's first line; a line of its own, neither a name nor its end.
    bool found = Trim(line) == ObjectStart;
    while (!found && lines.Next(line)) {
        found = Trim(line) == ObjectStart;
    }
    if (!found) {
        result.emplace_back("Last game");
        return result;
    }
    // The names up to the object's end, `collect` telling each. Gone over
    // twice, once to count them: the list then takes exactly the room it
    // needs, which a catalogue of millions of names would otherwise double.
    const auto forEachName = [&lines](auto&& collect) {
        Lines object = lines;
        std::string_view named;
        while (object.Next(named)) {
            const std::string_view trimmed = Trim(named);
            if (trimmed == ObjectEnd || trimmed == ObjectEndAsTheGameWritesIt) {
                break;
            }
            if (trimmed.substr(0, NameTag.size()) == NameTag) {
                collect(trimmed);
            }
        }
    };
    std::size_t names = 0;
    forEachName([&names](std::string_view) { ++names; });
    result.reserve(1 + names);
    result.emplace_back("Last game");
    forEachName([&result](std::string_view trimmed) { result.push_back(NameOf(trimmed)); });
    return result;
}

std::string SavegameFileName(std::int32_t position) {
    if (position < 0) {
        return {};
    }
    if (position == 0) {
        return "lastgame.gam";
    }
    char name[32];
    std::snprintf(name, sizeof name, "game%02ld.gam", static_cast<long>(position) - 1);
    return name;
}

} // namespace harlequay
