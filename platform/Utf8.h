// UTF-8 encoding, shared by the decoders of the game's texts.
#pragma once

#include <cstdint>
#include <string>

namespace harlequay {

// Appends the UTF-8 form of the code point `code` (at most U+10FFFF).
void AppendUtf8(std::string& out, std::uint32_t code);

} // namespace harlequay
