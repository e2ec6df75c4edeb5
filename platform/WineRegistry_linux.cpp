// Reading HKEY_CURRENT_USER from a Wine prefix's user.reg, and mapping the
// Windows paths stored there onto the prefix's drives.
//
// The file is line based: a header line, then sections "[Key\\Path] time"
// followed by values "name"=data or @=data. Names and strings escape "\",
// quotes and brackets with "\", and write control and non-ASCII characters
// as C escapes, \xHHHH or octal. Binary data is comma-separated hex bytes
// that continue on the next line after a trailing "\". A key that holds
// only subkeys gets no section of its own: it exists through them.
#include "WineRegistry.h"

#include "CaseFold.h"
#include "Utf8.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace harlequay {
namespace {

constexpr std::string_view Header = "WINE REGISTRY Version 2";
// Far above any real user.reg; a larger file is taken as unreadable rather
// than read into memory whole.
constexpr std::size_t MaxFileSize = std::size_t{256} << 20;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsHexDigit(char c) {
    return HexValue(c) >= 0;
}

void SkipSpaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && IsSpace(s[i])) {
        ++i;
    }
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

// One character of UTF-8 text at s[i]. A byte that starts no valid sequence
// stands for itself, as in Latin-1, so that hand-edited files still read.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    }
    if (length == 0 || s.size() - i < length) {
        ++i;
        return lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return lead;
    }
    i += length;
    return code;
}

void AppendUtf16(std::u16string& out, std::uint32_t code) {
    if (code >= 0x10000) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

std::string ToUtf16Le(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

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
            AppendUtf16(out, NextCodePoint(s, i));
            continue;
        }
        if (++i >= s.size()) {
            return false;
        }
        const char e = s[i];
        constexpr std::string_view letters = "abefnrtv";
        constexpr char16_t controls[] = {0x07, 0x08, 0x1B, 0x0C, 0x0A, 0x0D, 0x09, 0x0B};
        const std::size_t letter = letters.find(e);
        if (letter != std::string_view::npos) {
            out.push_back(controls[letter]);
            ++i;
        } else if (e == 'x') {
            // One UTF-16 unit from up to four hex digits; "\x" alone is "x".
            ++i;
            std::uint32_t unit = 0;
            std::size_t digits = 0;
            while (digits < 4 && i < s.size() && IsHexDigit(s[i])) {
                unit = unit * 16 + static_cast<std::uint32_t>(HexValue(s[i]));
                ++i;
                ++digits;
            }
            out.push_back(digits == 0 ? u'x' : static_cast<char16_t>(unit));
        } else if (e >= '0' && e <= '7') {
            std::uint32_t unit = 0;
            std::size_t digits = 0;
            while (digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
                unit = unit * 8 + static_cast<std::uint32_t>(s[i] - '0');
                ++i;
                ++digits;
            }
            out.push_back(static_cast<char16_t>(unit));
        } else {
            // "\\", "\"", "\[" and any other escaped character stand for
            // themselves.
            AppendUtf16(out, NextCodePoint(s, i));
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
    std::uint32_t number = 0;
    std::size_t digits = 0;
    while (i < line.size() && IsHexDigit(line[i])) {
        if (++digits > 8) {
            return false;
        }
        number = number * 16 + static_cast<std::uint32_t>(HexValue(line[i]));
        ++i;
    }
    SkipSpaces(line, i);
    if (digits == 0 || i != line.size()) {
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
            unsigned byte = 0;
            while (i < line.size() && IsHexDigit(line[i])) {
                byte = byte * 16 + static_cast<unsigned>(HexValue(line[i]));
                if (byte > 0xFF) {
                    return false;
                }
                ++i;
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
        std::uint64_t type = 0;
        while (k < rest.size() && IsHexDigit(rest[k]) && type <= 0xFFFFFFFFu) {
            type = type * 16 + static_cast<std::uint64_t>(HexValue(rest[k]));
            ++k;
        }
        if (k == 4 || type > 0xFFFFFFFFu || rest.substr(k, 2) != "):") {
            return false;
        }
        value.Type = static_cast<std::uint32_t>(type);
        return ParseHex(lines, line, i + k + 2, value);
    }
    return false;
}

// The whole file, or nothing when it is missing, unreadable, not a regular
// file or implausibly large.
std::optional<std::string> ReadWholeFile(FileSystem& files, const std::string& path) {
    const std::unique_ptr<File> file = files.OpenRead(path);
    if (!file) {
        return std::nullopt;
    }
    const std::int64_t length = file->Length();
    if (length < 0 || static_cast<std::uint64_t>(length) > MaxFileSize) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    if (file->ReadAt(text.data(), text.size(), 0) != text.size()) {
        return std::nullopt;
    }
    return text;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

WineRegistry::WineRegistry(std::string prefix)
    : prefix_(std::move(prefix)), files_(CreateNativeFileSystem()) {}

RegistryLookup WineRegistry::Lookup(std::string_view fileText, const std::string& keyPath,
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

RegistryLookup WineRegistry::ReadValue(const std::string& keyPath, const std::string& valueName) {
    const std::optional<std::string> text = ReadWholeFile(*files_, prefix_ + "/user.reg");
    if (!text) {
        return {};
    }
    return Lookup(*text, keyPath, valueName);
}

// The folder a drive letter leads to, through the prefix's dosdevices link.
// The link is followed so that paths read as the user knows them
// (".../drive_c/...", or "/home/..." for z:); when it cannot be followed the
// path through the link is kept and simply will not exist.
std::string WineRegistry::DriveRoot(char letter) {
    const char lower =
        static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
    const std::string link =
        files_->Join(files_->Join(prefix_, "dosdevices"), std::string{lower, ':'});
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (resolved == nullptr) {
        return link;
    }
    std::string root(resolved);
    std::free(resolved);
    return root;
}

std::string WineRegistry::NativePath(const std::string& registryPath) {
    const std::string_view path(registryPath);
    const bool hasDrive =
        path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (!hasDrive && (path.empty() || !IsSeparator(path[0]))) {
        // Relative, or holding an unexpanded reference such as
        // "%ProgramFiles%": nothing to map it through.
        std::string relative(path);
        for (char& c : relative) {
            if (c == '\\') {
                c = '/';
            }
        }
        return relative;
    }

    // Windows resolves "." and ".." by name, before the file system sees
    // the path, and never above the drive's root.
    const std::string_view rest = hasDrive ? path.substr(2) : path;
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t next = i;
        while (next < rest.size() && !IsSeparator(rest[next])) {
            ++next;
        }
        const std::string_view part = rest.substr(i, next - i);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }

    std::string folder = hasDrive ? DriveRoot(path[0]) : std::string("/");
    for (const std::string_view part : parts) {
        folder = files_->Join(folder, std::string(part));
    }
    if (!rest.empty() && IsSeparator(rest.back()) && (folder.empty() || folder.back() != '/')) {
        folder.push_back('/');
    }
    return folder;
}

std::unique_ptr<Registry> CreateNativeRegistry() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        return std::make_unique<WineRegistry>(prefix);
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else {
        // No HOME: the account's home folder from the password database.
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    return std::make_unique<WineRegistry>(home + "/.wine");
}

} // namespace harlequay
