// Decoding of the game's texts, which it writes in Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace harlequay {

// The Windows-1252 bytes `text` as UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

} // namespace harlequay
