// The file is line based: a header line, then sections "[Key\\Path] time"
// followed by values "name"=data or @=data. Names and strings escape "\",
// quotes and brackets with "\", and write control and non-ASCII characters
// as C escapes, \xHHHH or octal. Binary data is comma-separated hex bytes
// that continue on the next line after a trailing "\". A key that holds
// only subkeys gets no section of its own: it exists through them.
#include "WineRegistryFile.h"

#include "CaseFold.h"
#include "Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace harlequay {
namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && IsSpace(s[i])) {
        ++i;
    }
}

// Reads a number in `base` from s[i] of at most `maxDigits` digits (any
// number when 0) and advances i past them. False when there is no digit or
// the number does not fit `value`.
template <typename Number>
bool ParseNumber(std::string_view s, std::size_t& i, int base, Number& value,
                 std::size_t maxDigits = 0) {
    const std::size_t room = s.size() - i;
    const std::size_t length = maxDigits == 0 ? room : std::min(room, maxDigits);
    const char* const first = s.data() + i;
    const auto [end, error] = std::from_chars(first, first + length, value, base);
    if (error != std::errc()) {
        return false;
    }
    i += static_cast<std::size_t>(end - first);
    return true;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The line that starts at `start`: up to its "\n", without one trailing
// "\r". `end`, when given, gets where it ends: its "\n", or the text's end.
std::string_view LineAt(std::string_view text, std::size_t start, std::size_t* end = nullptr) {
    const std::size_t stop = std::min(text.find('\n', start), text.size());
    if (end != nullptr) {
        *end = stop;
    }
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The text split into lines, without their "\n" or "\r\n".
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    // Where the next line starts.
    std::size_t Position() const { return pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }

    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        std::size_t end = 0;
        line = LineAt(text_, pos_, &end);
        pos_ = std::min(end + 1, text_.size());
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads escaped text from s[i] up to the unescaped `end` and leaves i just
// past it. False when the line ends first.
bool ParseEscaped(std::string_view s, std::size_t& i, char end, std::u16string& out) {
    while (i < s.size()) {
        const char c = s[i];
        if (c == end) {
            ++i;
            return true;
        }
        if (c != '\\') {
            AppendUtf16(out, NextCodePoint(s, i).Value);
            continue;
        }
        if (++i >= s.size()) {
            return false;
        }
        const char e = s[i];
        constexpr std::string_view letters = "abefnrtv";
        constexpr char16_t controls[] = {0x07, 0x08, 0x1B, 0x0C, 0x0A, 0x0D, 0x09, 0x0B};
        const std::size_t letter = letters.find(e);
        std::uint16_t unit = 0;
        if (letter != std::string_view::npos) {
            out.push_back(controls[letter]);
            ++i;
        } else if (e == 'x') {
            // One UTF-16 unit from up to four hex digits; "\x" alone is "x".
            ++i;
            out.push_back(ParseNumber(s, i, 16, unit, 4) ? static_cast<char16_t>(unit) : u'x');
        } else if (e >= '0' && e <= '7') {
            ParseNumber(s, i, 8, unit, 3);
            out.push_back(static_cast<char16_t>(unit));
        } else {
            // "\\", "\"", "\[" and any other escaped character stand for
            // themselves.
            AppendUtf16(out, NextCodePoint(s, i).Value);
        }
    }
    return false;
}

// A key path with its empty components dropped, so that "A\\B", "A\B\" and
// "\A\B" name the same key.
std::string NormalizeKey(std::string_view path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t next = std::min(path.find('\\', i), path.size());
        if (next > i) {
            if (!out.empty()) {
                out.push_back('\\');
            }
            out.append(path.substr(i, next - i));
        }
        i = next + 1;
    }
    return out;
}

// True when `key` lies below `ancestor`. Equal names have equal lengths,
// since case folding keeps the length of every UTF-8 sequence it folds.
bool IsBelow(std::string_view key, std::string_view ancestor) {
    if (ancestor.empty()) {
        return !key.empty();
    }
    return key.size() > ancestor.size() && key[ancestor.size()] == '\\' &&
           EqualsIgnoringCase(key.substr(0, ancestor.size()), ancestor);
}

struct ParsedValue {
    std::string Name;
    RegistryValue Value;
};

bool ParseString(std::string_view line, std::size_t i, RegistryValue& value) {
    std::u16string units;
    if (!ParseEscaped(line, i, '"', units)) {
        return false;
    }
    units.push_back(0);
    value.Data = ToUtf16Le(units);
    return true;
}

bool ParseDword(std::string_view line, std::size_t i, RegistryValue& value) {
    // Wine writes eight digits; more are refused even when they are zeros.
    const std::size_t start = i;
    std::uint32_t number = 0;
    if (!ParseNumber(line, i, 16, number) || i - start > 8) {
        return false;
    }
    SkipSpaces(line, i);
    if (i != line.size()) {
        return false;
    }
    for (int byte = 0; byte < 4; ++byte) {
        value.Data.push_back(static_cast<char>((number >> (8 * byte)) & 0xFF));
    }
    return true;
}

// Comma-separated bytes; a "\" after them continues the list on the next
// line, which this then takes from `lines`.
bool ParseHex(Lines& lines, std::string_view line, std::size_t i, RegistryValue& value) {
    for (;;) {
        while (i < line.size() && IsHexDigit(line[i])) {
            std::uint8_t byte = 0;
            if (!ParseNumber(line, i, 16, byte)) {
                return false;
            }
            value.Data.push_back(static_cast<char>(byte));
            SkipSpaces(line, i);
            if (i < line.size() && line[i] == ',') {
                ++i;
            }
            SkipSpaces(line, i);
        }
        SkipSpaces(line, i);
        if (i == line.size()) {
            return true;
        }
        if (line[i] != '\\' || !lines.Next(line)) {
            return false;
        }
        i = 0;
        SkipSpaces(line, i);
    }
}

// Parses a value line (after leading blanks) into its name and value. False
// when the line is malformed; continuation lines are consumed either way.
bool ParseValue(Lines& lines, std::string_view line, ParsedValue& parsed) {
    std::size_t i = 1;
    std::u16string name; // "@" names the default value, whose name is empty
    if (line[0] == '"' && !ParseEscaped(line, i, '"', name)) {
        return false;
    }
    parsed.Name = Utf16ToUtf8(name);
    SkipSpaces(line, i);
    if (i >= line.size() || line[i] != '=') {
        return false;
    }
    ++i;
    SkipSpaces(line, i);
    const std::string_view rest = line.substr(i);
    RegistryValue& value = parsed.Value;

    struct Tag {
        std::string_view Text;
        std::uint32_t Type;
    };
    static constexpr Tag strings[] = {
        {"\"", RegSz}, {"str:\"", RegSz}, {"str(2):\"", RegExpandSz}, {"str(7):\"", RegMultiSz}};
    for (const Tag& tag : strings) {
        if (rest.substr(0, tag.Text.size()) == tag.Text) {
            value.Type = tag.Type;
            return ParseString(line, i + tag.Text.size(), value);
        }
    }
    if (rest.substr(0, 6) == "dword:") {
        value.Type = RegDword;
        return ParseDword(line, i + 6, value);
    }
    if (rest.substr(0, 4) == "hex:") {
        value.Type = RegBinary;
        return ParseHex(lines, line, i + 4, value);
    }
    if (rest.substr(0, 4) == "hex(") {
        // "hex(N):" with the type number N in hex.
        std::size_t k = 4;
        if (!ParseNumber(rest, k, 16, value.Type) || rest.substr(k, 2) != "):") {
            return false;
        }
        return ParseHex(lines, line, i + k + 2, value);
    }
    return false;
}

// What a section line (from its "[") means for the key looked up. A
// malformed one ends the key before it but opens none.
struct Section {
    bool IsKey = false; // names the key itself
    bool Opens = false; // names the key or a key below it
};

Section ReadSection(std::string_view line, std::string_view wanted) {
    std::size_t i = 1;
    std::u16string name;
    if (!ParseEscaped(line, i, ']', name)) {
        return {};
    }
    const std::string key = NormalizeKey(Utf16ToUtf8(name));
    const bool isKey = EqualsIgnoringCase(key, wanted);
    return {isKey, isKey || IsBelow(key, wanted)};
}

// Reads lines from `lines` until the text ends: true then. With `stopAfter`
// it returns false as soon as it has read a section line that starts at or
// after that position and leaves the key: no line from there on is in the
// key until the next section line that opens it.
bool ReadLines(Lines& lines, std::string_view wanted, const std::string& valueName,
               RegistryLookup& result, std::size_t stopAfter = std::string_view::npos) {
    bool inKey = false;
    std::string_view line;
    for (std::size_t start = lines.Position(); lines.Next(line); start = lines.Position()) {
        std::size_t blanks = 0;
        SkipSpaces(line, blanks);
        line.remove_prefix(blanks);
        if (line.empty()) {
            continue;
        }
        if (line[0] == '[') {
            // Values after a malformed section belong to no key.
            const Section section = ReadSection(line, wanted);
            inKey = section.IsKey;
            result.KeyOpened = result.KeyOpened || section.Opens;
            if (!inKey && stopAfter != std::string_view::npos && start >= stopAfter) {
                return false;
            }
        } else if (line[0] == '"' || line[0] == '@') {
            // Parsed even outside the key, so that its continuation lines
            // are not mistaken for lines of their own.
            ParsedValue parsed;
            if (ParseValue(lines, line, parsed) && inKey &&
                EqualsIgnoringCase(parsed.Name, valueName)) {
                result.Value = std::move(parsed.Value);
            }
        }
        // Comments (";"), options ("#") and anything unknown are skipped.
    }
    return true;
}

// True when the first line of `text` is that of a Wine registry file.
bool IsHeader(std::string_view text) {
    return LineAt(text, 0) == Header;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the section line `line` (from its "[") may name `wanted` or open
// it: never false when it does. Reads as far as it takes to tell, without
// building any string: plain ASCII and "\\" separators are compared here, and
// a name with any other escape or a byte above ASCII is left to ReadSection.
// (The root, "", is open from the start, so for it only its own sections
// count.)
bool MayOpen(std::string_view line, std::string_view wanted) {
    std::size_t matched = 0; // characters of `wanted` met so far
    bool separator = false;  // separators since the last character
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ']') {
            return matched == wanted.size();
        }
        if (c == '\\') {
            if (i + 1 < line.size() && line[i + 1] == '\\') {
                ++i;
                // Leading and repeated separators name no key of their own.
                separator = matched > 0;
                continue;
            }
            return ReadSection(line, wanted).Opens;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            return ReadSection(line, wanted).Opens;
        }
        if (separator) {
            if (matched == wanted.size()) {
                return true; // a key below it
            }
            if (wanted[matched] != '\\') {
                return false;
            }
            ++matched;
            separator = false;
        }
        if (matched == wanted.size()) {
            return false; // a longer name
        }
        const char w = wanted[matched];
        if (static_cast<unsigned char>(w) >= 0x80) {
            return ReadSection(line, wanted).Opens;
        }
        if (FoldAscii(c) != FoldAscii(w)) {
            return false;
        }
        ++matched;
    }
    return false; // no "]": a malformed section line opens nothing
}

// The start of the first line from `from` (a line start) whose first
// character other than a blank is "[" and whose section may open `wanted`;
// npos when there is none. A search for "[", not a parse.
std::size_t NextSection(std::string_view text, std::size_t from, std::string_view wanted) {
    for (std::size_t at = text.find('[', from); at != std::string_view::npos;
         at = text.find('[', at + 1)) {
        std::size_t start = at;
        while (start > from && text[start - 1] != '\n' && IsSpace(text[start - 1])) {
            --start;
        }
        if ((start == from || text[start - 1] == '\n') && MayOpen(LineAt(text, at), wanted)) {
            return start;
        }
    }
    return std::string_view::npos;
}

// A line start at or before `line` (and not before `from`, a line start that
// a parse reaches) where a parse from `from` would start a line too: one that
// follows a line without a "\". Only a "\" continues a value on the next line.
std::size_t LineStartBefore(std::string_view text, std::size_t from, std::size_t line) {
    while (line > from) {
        // text[line - 1] is the "\n" that ends the line before.
        bool continues = false;
        std::size_t start = line - 1;
        while (start > from && text[start - 1] != '\n') {
            --start;
            continues = continues || text[start] == '\\';
        }
        if (!continues) {
            return line;
        }
        line = start;
    }
    return from;
}

} // namespace

RegistryFileLookup::RegistryFileLookup(const std::string& keyPath, std::string valueName)
    : wanted_(NormalizeKey(keyPath)), valueName_(std::move(valueName)) {
    // The root always exists in a registry file.
    result_.KeyOpened = wanted_.empty();
}

void RegistryFileLookup::Add(std::string_view piece) {
    if (header_) {
        const std::size_t end = piece.find('\n');
        held_.append(piece.substr(0, end == std::string_view::npos ? end : end + 1));
        if (end == std::string_view::npos) {
            // A line this long is no header line, whatever follows.
            valid_ = held_.size() <= Header.size() + 1;
            header_ = valid_;
            return;
        }
        header_ = false;
        valid_ = IsHeader(held_);
        held_.clear();
        piece.remove_prefix(end + 1);
    }
    if (!valid_) {
        return;
    }
    const std::size_t first = piece.find('\n');
    if (!held_.empty() && first != std::string_view::npos && retryAt_ == 0) {
        // The held line ends in this piece.
        held_.append(piece.substr(0, first + 1));
        Drop(Work(held_, false));
        piece.remove_prefix(first + 1);
        if (retryAt_ == 0 && !held_.empty()) {
            // What is still held are lines that each hold a "\": a section
            // in this piece would be parsed from among them, unless a line
            // without one comes before it.
            const std::size_t lines = piece.rfind('\n') + 1;
            const std::size_t section = NextSection(piece.substr(0, lines), 0, wanted_);
            const std::size_t searched = section == std::string_view::npos ? lines : section;
            const std::size_t plain = LineStartBefore(piece, 0, searched);
            if (plain > 0) {
                held_.clear();
                piece.remove_prefix(plain);
                searched_ = searched - plain;
            }
        }
    }
    // Held text is kept only while a parse may need it; most of a piece is
    // searched where it lies.
    if (held_.empty()) {
        const std::size_t done = Work(piece, false);
        held_.assign(piece.substr(done));
        searched_ -= done;
        return;
    }
    held_.append(piece);
    // Without a line end the piece completes no line.
    if (first != std::string_view::npos && held_.size() >= retryAt_) {
        Drop(Work(held_, false));
    }
}

void RegistryFileLookup::Drop(std::size_t done) {
    held_.erase(0, done);
    searched_ -= done;
}

RegistryLookup RegistryFileLookup::Finish() {
    if (header_) {
        // A file of one line without its line end.
        header_ = false;
        valid_ = IsHeader(held_);
        held_.clear();
    }
    if (!valid_) {
        return {};
    }
    Work(held_, true);
    held_.clear();
    return result_;
}

// Works through `text`, which starts where a parse of the whole file would
// start a line outside the key: searches the whole lines from searched_ on
// for one that may open the key, and parses each such section from a line
// where a whole parse would start one too, until it leaves the key. Returns
// how much of the text's start is done with; searched_ is left after the
// lines searched. With `last` the text ends the file, and its last line
// counts whole.
std::size_t RegistryFileLookup::Work(std::string_view text, bool last) {
    const std::size_t lastEnd = text.rfind('\n');
    const std::size_t end =
        last ? text.size() : (lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
    const std::string_view lines = text.substr(0, end);
    std::size_t done = 0;
    retryAt_ = 0;
    for (;;) {
        const std::size_t section = NextSection(lines, searched_, wanted_);
        if (section == std::string_view::npos) {
            // Only the lines that a later section would be parsed from are
            // kept: those after the last line without a "\".
            const std::size_t plain = LineStartBefore(lines, searched_, end);
            if (plain > searched_) {
                done = plain;
            }
            searched_ = end;
            return last ? text.size() : done;
        }
        const std::size_t start = LineStartBefore(lines, done, section);
        Lines reader(lines);
        reader.Seek(start);
        const RegistryLookup before = result_;
        if (!ReadLines(reader, wanted_, valueName_, result_, section)) {
            // Out of the key again: nothing before this matters any more.
            done = reader.Position();
            searched_ = done;
            continue;
        }
        if (!last) {
            // The section goes on beyond the whole lines: parsed again from
            // its start once the held text has doubled.
            result_ = before;
            searched_ = start;
            retryAt_ = 2 * (text.size() - start);
            return start;
        }
        return text.size();
    }
}

RegistryLookup ParseRegistryFile(std::string_view fileText, const std::string& keyPath,
                                 const std::string& valueName) {
    Lines lines(fileText);
    std::string_view header;
    if (!lines.Next(header) || header != Header) {
        return {};
    }
    const std::string wanted = NormalizeKey(keyPath);
    RegistryLookup result;
    // The root always exists in a registry file.
    result.KeyOpened = wanted.empty();
    ReadLines(lines, wanted, valueName, result);
    return result;
}

RegistryLookup LookupRegistryFile(std::string_view fileText, const std::string& keyPath,
                                  const std::string& valueName) {
    RegistryFileLookup lookup(keyPath, valueName);
    lookup.Add(fileText);
    return lookup.Finish();
}

} // namespace harlequay
