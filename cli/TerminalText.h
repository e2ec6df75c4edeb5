// Text that is safe to show on a terminal.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace harlequay::cli {

// `text` with every control character (C0, DEL and C1) and every byte that
// is not part of well-formed UTF-8 written as a backslash and three octal
// digits per byte, as `ls -b` writes them: "\033" for ESC. A name can then
// neither move the cursor nor retitle or rewrite the terminal. Backslashes
// stay as they are, since every Windows path holds them.
std::string TerminalText(std::string_view text);

// Writes TerminalText(text) to `out`, allocating nothing.
void WriteTerminalText(std::ostream& out, std::string_view text);

} // namespace harlequay::cli
