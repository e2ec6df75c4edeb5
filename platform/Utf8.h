// UTF-8 encoding, shared by the decoders of the game's texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harlequay {

// Appends the UTF-8 form of the code point `code` (at most U+10FFFF).
void AppendUtf8(std::string& out, std::uint32_t code);

// UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

} // namespace harlequay
