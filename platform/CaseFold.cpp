#include "CaseFold.h"

#include <cstdint>

namespace harlequay {
namespace {

// Reads one UTF-8 sequence for a code point up to U+07FF (enough for
// Latin-1), or one raw byte, and advances `i`.
std::uint32_t NextFolded(std::string_view s, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    std::uint32_t code = byte;
    if ((byte & 0xE0) == 0xC0 && i + 1 < s.size() &&
        (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
        code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        i += 2;
        // Keep an overlong or raw form distinct from the real character.
        code |= 0x10000000u;
    } else {
        i += 1;
    }
    const std::uint32_t plain = code & 0x0FFFFFFFu;
    const bool asciiUpper = plain >= 'A' && plain <= 'Z';
    const bool latinUpper = plain >= 0xC0 && plain <= 0xDE && plain != 0xD7;
    if (asciiUpper || latinUpper) {
        code += 0x20;
    }
    return code;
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

} // namespace harlequay
