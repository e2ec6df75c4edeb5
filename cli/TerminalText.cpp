#include "TerminalText.h"

#include <cstddef>

namespace harlequay::cli {
namespace {

// The length of the well-formed UTF-8 character at `at`, or 0 when the
// bytes there are not one (overlong forms and surrogates included).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

bool IsControl(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return lead < 0x20 || lead == 0x7F;
    }
    // U+0080 to U+009F: C2 80 to C2 9F.
    return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

// Passes `text` to `append` in pieces, each control character and stray
// byte escaped.
template <typename Append> void Escape(std::string_view text, Append append) {
    std::size_t at = 0;
    std::size_t plain = 0; // where the text not yet passed on begins
    while (at < text.size()) {
        const std::size_t length = CharacterLength(text, at);
        const std::size_t taken = length == 0 ? 1 : length;
        if (length == 0 || IsControl(text.substr(at, taken))) {
            append(text.substr(plain, at - plain));
            for (std::size_t k = at; k < at + taken; ++k) {
                const auto byte = static_cast<unsigned char>(text[k]);
                const char octal[4] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                       static_cast<char>('0' + ((byte >> 3) & 7)),
                                       static_cast<char>('0' + (byte & 7))};
                append(std::string_view(octal, sizeof octal));
            }
            plain = at + taken;
        }
        at += taken;
    }
    append(text.substr(plain));
}

} // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Escape(text, [&out](std::string_view piece) { out += piece; });
    return out;
}

void WriteTerminalText(std::ostream& out, std::string_view text) {
    Escape(text, [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
}

} // namespace harlequay::cli
