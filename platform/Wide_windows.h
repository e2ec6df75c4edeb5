// Text at Windows' edge: the program's UTF-8 as the UTF-16 that the wide
// ("W") functions take and give, and back.
#pragma once

#include "Unicode.h"

#include <string>
#include <string_view>

namespace harlequay {

inline std::wstring Wide(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

inline std::string Narrow(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace harlequay
