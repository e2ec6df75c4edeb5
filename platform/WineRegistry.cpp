#include "WineRegistry.h"

#include "WineRegistryFile.h"

#include <cstdint>
#include <optional>

namespace harlequay {
namespace {

// Far above any real user.reg; a larger file is taken as unreadable rather
// than read into memory whole.
constexpr std::uint64_t MaxFileSize = std::uint64_t{256} << 20;

} // namespace

WineRegistry::WineRegistry(std::string prefix, FileSystem& files)
    : prefix_(std::move(prefix)), files_(files), drives_(prefix_, files) {}

RegistryLookup WineRegistry::ReadValue(const std::string& keyPath, const std::string& valueName) {
    const std::unique_ptr<File> file = files_.OpenRead(files_.Join(prefix_, "user.reg"));
    const std::optional<FileContents> contents =
        file ? ReadWhole(*file, MaxFileSize) : std::nullopt;
    // Half a file could hold half a value: only a whole one is read.
    if (!contents || !contents->Complete) {
        return {};
    }
    return LookupRegistryFile(contents->Bytes, keyPath, valueName);
}

std::string WineRegistry::NativePath(const std::string& registryPath) {
    return drives_.NativePath(registryPath);
}

} // namespace harlequay
