// Decoding of the game's texts, which it writes in Windows-1252.
#pragma once

#include <string>

namespace harlequay {

// The Windows-1252 bytes `text` as UTF-8.
std::string Cp1252ToUtf8(const std::string& text);

} // namespace harlequay
