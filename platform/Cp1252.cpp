#include "Cp1252.h"

#include "Unicode.h"

#include <cstdint>

namespace harlequay {
namespace {

// Code points of the bytes 0x80 to 0x9F. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their value as C1
// control code points, as Windows' own conversion and web browsers do, so
// that every byte decodes to something and nothing is lost.
constexpr std::uint16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

} // namespace

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const std::uint32_t code =
            (byte >= 0x80 && byte <= 0x9F) ? HighControls[byte - 0x80] : byte;
        AppendUtf8(out, code);
    }
    return out;
}

} // namespace harlequay
