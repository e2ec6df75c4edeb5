// The Wine prefixes that Linux game launchers record in their own files.
// Each reads the file's text and gives the prefix as written; a file that is
// malformed, or does not name one, gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harlequay {

// A Lutris game's YAML: `game:` → `prefix:`.
std::optional<std::string> LutrisPrefix(std::string_view yaml);

// Heroic's GamesConfig/<app>.json: the game's own object → `winePrefix`.
std::optional<std::string> HeroicPrefix(std::string_view json, const std::string& app);

// The placeholder.yml that Bottles leaves in its bottles folder for a bottle
// kept elsewhere: `Path:`, the bottle itself.
std::optional<std::string> BottlesPath(std::string_view yaml);

} // namespace harlequay
