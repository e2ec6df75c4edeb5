// The game's savegame catalogue and the file name of each of its entries.
#include "engine/Analyser.h"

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
constexpr std::string_view NameTag = "Name:";

// The text's lines. A line ends at CR, LF or CR LF, and a NUL ends the text,
// so a text that is empty or starts with NUL has no lines, while a lone line
// end is one empty line. A final line end opens no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size() && text[at] != '\0') {
        const std::size_t start = at;
        while (at < text.size() && text[at] != '\0' && text[at] != '\r' && text[at] != '\n') {
            ++at;
        }
        lines.push_back(text.substr(start, at - start));
        if (at < text.size() && text[at] == '\r') {
            ++at;
        }
        if (at < text.size() && text[at] == '\n') {
            ++at;
        }
    }
    return lines;
}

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
    FileSystem& files = services_.files;
    std::vector<std::string> result;
    const std::string catalogue = files.Join(InstallDir(), "GAME.DAT");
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
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty()) {
        services_.messages.ShowMessage("Cannot open savegame");
        return result;
    }

    result.emplace_back("Last game");
    auto line = lines.begin();
    while (line != lines.end() && Trim(*line) != ObjectStart) {
        ++line;
    }
    for (; line != lines.end(); ++line) {
        const std::string_view trimmed = Trim(*line);
        if (trimmed == ObjectEnd) {
            break;
        }
        if (trimmed.substr(0, NameTag.size()) == NameTag) {
            result.push_back(NameOf(trimmed));
        }
    }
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
