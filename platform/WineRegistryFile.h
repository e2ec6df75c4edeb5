// The text of a Wine registry file such as a prefix's user.reg.
#pragma once

#include "Registry.h"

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

// LookupRegistryFile on a file's text given piece by piece, in its order, as
// it is read: the same result, holding no more of the text than the key's
// sections and the few lines before each.
class RegistryFileLookup {
public:
    RegistryFileLookup(const std::string& keyPath, std::string valueName);

    void Add(std::string_view piece);
    // The result, once the last piece has been added.
    RegistryLookup Finish();

private:
    std::size_t Work(std::string_view text, bool last);
    // Drops the first `done` bytes of the held text.
    void Drop(std::size_t done);

    std::string wanted_;
    std::string valueName_;
    RegistryLookup result_;
    std::string held_;         // the text from a line start outside the key
    std::size_t searched_ = 0; // of held_, the whole lines searched
    std::size_t retryAt_ = 0;  // held_'s size at which a parse is tried again
    bool header_ = true;       // the file's first line is still to come
    bool valid_ = true;        // false when it was no registry file's
};

// The same lookup by parsing every line of the file: always the same result,
// only slower.
RegistryLookup ParseRegistryFile(std::string_view fileText, const std::string& keyPath,
                                 const std::string& valueName);

} // namespace harlequay
