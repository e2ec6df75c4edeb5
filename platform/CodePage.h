// The game's texts in the system's single-byte code page.
#pragma once

#include <string>
#include <string_view>

namespace harlequay {

// The game's own texts (the names in its savegame catalogue) as UTF-8. The
// game writes them in the system's ANSI code page: on Windows that page is
// asked for; under Wine on Linux the game's Windows-1252 is assumed.
std::string AnsiToUtf8(std::string_view bytes);

} // namespace harlequay
