// Case-insensitive comparison of names as Windows makes it, for the registry
// and for file names on file systems that tell case apart.
#pragma once

#include <string>
#include <string_view>

namespace harlequay {

// Compares two UTF-8 names ignoring the case of ASCII and Latin-1 letters.
// Bytes that are not valid UTF-8 compare as they are.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// A key equal for two names exactly when EqualsIgnoringCase holds for them.
std::u32string FoldedKey(std::string_view name);

} // namespace harlequay
