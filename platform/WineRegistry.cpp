#include "WineRegistry.h"

#include "WineRegistryFile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace harlequay {
namespace {

// Far above any real user.reg; a larger file is taken as unreadable.
constexpr std::uint64_t MaxFileSize = std::uint64_t{256} << 20;

// Small enough to stay in the processor's cache, large enough that the
// reads cost little.
constexpr std::size_t Slice = std::size_t{64} << 10;

} // namespace

WineRegistry::WineRegistry(std::string prefix, FileSystem& files)
    : prefix_(std::move(prefix)), files_(files), drives_(prefix_, files) {}

RegistryLookup WineRegistry::ReadValue(const std::string& keyPath, const std::string& valueName) {
    const std::unique_ptr<File> file = files_.OpenRead(files_.Join(prefix_, "user.reg"));
    const std::int64_t length = file ? file->Length() : -1;
    if (length < 0 || static_cast<std::uint64_t>(length) > MaxFileSize) {
        return {};
    }
    // Read a slice at a time: most registries that a search reads do not
    // hold the key, and the lookup holds only the lines it may need.
    RegistryFileLookup lookup(keyPath, valueName);
    // On the stack: a search reads one registry after another, and memory
    // from the heap would be given back and taken anew for each.
    char slice[Slice];
    for (std::int64_t offset = 0; offset < length;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - offset, Slice));
        // Half a file could hold half a value: only a whole one is read.
        if (file->ReadAt(slice, want, offset) != want) {
            return {};
        }
        lookup.Add(std::string_view(slice, want));
        offset += static_cast<std::int64_t>(want);
    }
    return lookup.Finish();
}

std::string WineRegistry::NativePath(const std::string& registryPath) {
    return drives_.NativePath(registryPath);
}

} // namespace harlequay
