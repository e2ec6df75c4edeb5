#include "CaseFold.h"

#include "Unicode.h"

#include <cstdint>

namespace harlequay {
namespace {

// The next character of `s`, folded to lower case for ASCII and Latin-1
// letters. A stray byte is read as Latin-1, but kept apart from the real
// character of the same code, so that only equal spellings compare equal.
std::uint32_t NextFolded(std::string_view s, std::size_t& i) {
    const CodePoint next = NextCodePoint(s, i);
    const std::uint32_t code = next.Value;
    const bool asciiUpper = code >= 'A' && code <= 'Z';
    const bool latinUpper = code >= 0xC0 && code <= 0xDE && code != 0xD7;
    const std::uint32_t folded = (asciiUpper || latinUpper) ? code + 0x20 : code;
    return (next.Valid && code >= 0x80) ? folded | 0x80000000u : folded;
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (NextFolded(a, i) != NextFolded(b, j)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::u32string FoldedKey(std::string_view name) {
    std::u32string key;
    for (std::size_t i = 0; i < name.size();) {
        key.push_back(static_cast<char32_t>(NextFolded(name, i)));
    }
    return key;
}

} // namespace harlequay
