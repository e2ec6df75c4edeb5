// The program's text is UTF-8. These conversions serve the places where
// other encodings meet it: UTF-16 at Windows' edge and in registry data,
// which stores text as UTF-16LE bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harlequay {

struct CodePoint {
    std::uint32_t Value = 0;
    // False when the byte started no valid UTF-8 sequence; it then stands
    // for itself, as in Latin-1.
    bool Valid = true;
};

// Decodes one character of UTF-8 at s[i] (i < s.size()) and advances i past
// it. Hand-edited or Latin-1 text still reads, one character per stray byte.
CodePoint NextCodePoint(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of the code point `code` (at most U+10FFFF).
void AppendUtf8(std::string& out, std::uint32_t code);

// Appends `code` as one UTF-16 unit, or a surrogate pair above U+FFFF.
void AppendUtf16(std::u16string& out, std::uint32_t code);

// UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 text as UTF-16, stray bytes read as by NextCodePoint.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 units as the little-endian bytes the registry stores, and back. An
// odd byte at the end belongs to no unit and is dropped.
std::string ToUtf16Le(std::u16string_view units);
std::u16string FromUtf16Le(std::string_view bytes);

// The data of a registry text value (UTF-16LE) as UTF-8, up to its first NUL.
std::string RegistryTextToUtf8(std::string_view data);

} // namespace harlequay
