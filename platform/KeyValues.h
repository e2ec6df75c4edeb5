// Valve's text KeyValues ("VDF"), as Steam writes its libraryfolders.vdf.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay {

// One key with either a text or a section of further keys.
struct KeyValue {
    std::string Key;
    std::string Text;
    bool IsSection = false;
    std::vector<KeyValue> Children; // the section's keys, in the file's order

    bool operator==(const KeyValue&) const = default;
};

// The keys of a KeyValues text, in order. Nothing when the text is malformed:
// an unclosed quote or section, a stray "}", a key without its value, or
// sections nested deeper than any Steam writes.
std::optional<std::vector<KeyValue>> ParseKeyValues(std::string_view text);

// The library folders that a libraryfolders.vdf lists, in its order: each
// numbered entry's "path", or in the older form the numbered entry's text.
// Empty when the text is malformed or lists none.
std::vector<std::string> SteamLibraries(std::string_view text);

} // namespace harlequay
