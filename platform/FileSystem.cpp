#include "FileSystem.h"

#include <new>

namespace harlequay {

std::vector<std::string> FileSystem::JoinEach(const std::string& folder,
                                              const std::vector<std::string>& names) {
    std::vector<std::string> joined;
    joined.reserve(names.size());
    for (const std::string& name : names) {
        joined.push_back(Join(folder, name));
    }
    return joined;
}

std::string_view LastName(std::string_view path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<FileContents> ReadWhole(File& file, std::uint64_t limit) {
    const std::int64_t length = file.Length();
    if (length < 0 || static_cast<std::uint64_t>(length) > limit) {
        return std::nullopt;
    }
    FileContents contents;
    if (static_cast<std::uint64_t>(length) > contents.Bytes.max_size()) {
        throw PlatformError("Out of memory");
    }
    try {
        contents.Bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        throw PlatformError("Out of memory");
    }
    const std::size_t read = file.ReadAt(contents.Bytes.data(), contents.Bytes.size(), 0);
    contents.Complete = read == contents.Bytes.size();
    contents.Bytes.resize(read);
    return contents;
}

} // namespace harlequay
