#include "CodePage.h"
#include "Wide_windows.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace harlequay {
namespace {

// Where a text of `bytes` in the ANSI code page may be cut at or before
// `limit` without splitting a double-byte character.
std::size_t CharacterBoundary(std::string_view bytes, std::size_t limit) {
    std::size_t at = 0;
    while (at < limit) {
        const std::size_t next =
            at + (IsDBCSLeadByte(static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1);
        if (next > limit) {
            break;
        }
        at = next;
    }
    return at;
}

} // namespace

std::string AnsiToUtf8(std::string_view bytes) {
    // The conversion counts in int: a longer text goes in pieces.
    constexpr std::size_t MaxPiece = INT_MAX / 2;
    std::string utf8;
    while (!bytes.empty()) {
        const std::size_t length =
            bytes.size() <= MaxPiece ? bytes.size() : CharacterBoundary(bytes, MaxPiece);
        const int count = static_cast<int>(length);
        std::wstring wide(length, L'\0');
        const int converted =
            MultiByteToWideChar(CP_ACP, 0, bytes.data(), count, wide.data(), count);
        wide.resize(static_cast<std::size_t>(std::max(converted, 0)));
        utf8 += Narrow(wide);
        bytes.remove_prefix(length);
    }
    return utf8;
}

} // namespace harlequay
