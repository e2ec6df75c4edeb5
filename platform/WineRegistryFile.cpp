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

// The text split into lines, without their "\n" or "\r\n".
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(pos_, stop - pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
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

} // namespace

RegistryLookup LookupRegistryFile(std::string_view fileText, const std::string& keyPath,
                                  const std::string& valueName) {
    RegistryLookup lookup;
    Lines lines(fileText);
    std::string_view line;
    if (!lines.Next(line) || line != Header) {
        return lookup;
    }
    const std::string wanted = NormalizeKey(keyPath);
    // The root always exists in a registry file.
    lookup.KeyOpened = wanted.empty();
    bool inKey = false;
    while (lines.Next(line)) {
        std::size_t start = 0;
        SkipSpaces(line, start);
        line.remove_prefix(start);
        if (line.empty()) {
            continue;
        }
        if (line[0] == '[') {
            std::size_t i = 1;
            std::u16string name;
            inKey = false;
            if (!ParseEscaped(line, i, ']', name)) {
                continue; // values after a malformed section belong to no key
            }
            const std::string key = NormalizeKey(Utf16ToUtf8(name));
            inKey = EqualsIgnoringCase(key, wanted);
            if (inKey || IsBelow(key, wanted)) {
                lookup.KeyOpened = true;
            }
        } else if (line[0] == '"' || line[0] == '@') {
            // Parsed even outside the key, so that its continuation lines
            // are not mistaken for lines of their own.
            ParsedValue parsed;
            if (ParseValue(lines, line, parsed) && inKey &&
                EqualsIgnoringCase(parsed.Name, valueName)) {
                lookup.Value = std::move(parsed.Value);
            }
        }
        // Comments (";"), options ("#") and anything unknown are skipped.
    }
    return lookup;
}

} // namespace harlequay
