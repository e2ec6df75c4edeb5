// The text of a Wine registry file such as a prefix's user.reg.
#pragma once

#include "Platform.h"

#include <string>
#include <string_view>

namespace harlequay {

// Looks up the value `valueName` of the key `keyPath` in the text of a Wine
// registry file. Names compare ignoring case. The key opens when the file
// holds it or anything below it. Never throws on any input and never reads
// outside `fileText`.
RegistryLookup LookupRegistryFile(std::string_view fileText, const std::string& keyPath,
                                  const std::string& valueName);

} // namespace harlequay
