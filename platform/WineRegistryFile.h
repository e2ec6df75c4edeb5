// The text of a Wine registry file such as a prefix's user.reg.
#pragma once

#include "Platform.h"

#include <string>
#include <string_view>

namespace harlequay {

// Looks up the value `valueName` of the key `keyPath` in the text of a Wine
// registry file. Names compare ignoring case. The key opens when the file
// holds it or anything below it. Never throws on any input and never reads
// outside `fileText`. Only the sections that may hold the key are parsed:
// the rest of the file is searched, not parsed, so a file without the key
// costs little more than reading it.
RegistryLookup LookupRegistryFile(std::string_view fileText, const std::string& keyPath,
                                  const std::string& valueName);

// The same lookup by parsing every line of the file: always the same result,
// only slower.
RegistryLookup ParseRegistryFile(std::string_view fileText, const std::string& keyPath,
                                 const std::string& valueName);

} // namespace harlequay
