// The file system on Windows. Every call is a wide ("W") one: a path is
// UTF-8 inside the program and UTF-16 here.
#include "FileSystem.h"
#include "File_windows.h"
#include "Wide_windows.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace harlequay {
namespace {

DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(path).c_str());
}

// A folder listing under way, ended on every way out.
struct SearchCloser {
    void operator()(HANDLE search) const noexcept { FindClose(search); }
};
using Search = std::unique_ptr<void, SearchCloser>;

// Starts listing the entries that `pattern` matches with the first in
// `entry`; none when nothing could be listed.
Search FindFirst(const std::string& pattern, WIN32_FIND_DATAW& entry) {
    const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &entry);
    return Search(search == INVALID_HANDLE_VALUE ? nullptr : search);
}

class WindowsFileSystem : public FileSystem {
public:
    bool DirectoryExists(const std::string& path) override {
        const DWORD attributes = Attributes(path);
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    bool FileExists(const std::string& path) override {
        const DWORD attributes = Attributes(path);
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    bool EntryExists(const std::string& path) override {
        return Attributes(path) != INVALID_FILE_ATTRIBUTES;
    }

    bool HasFolderPart(const std::string& path) override {
        return path.find_first_of("\\:") != std::string::npos;
    }

    // The file system ignores case itself, so the name is joined as it is.
    std::string Join(const std::string& folder, const std::string& name) override {
        if (!folder.empty() && folder.back() == '\\') {
            return folder + name; // a root such as "C:\"
        }
        return folder + "\\" + name;
    }

    std::unique_ptr<File> OpenRead(const std::string& path) override {
        return OpenDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    }

    std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) override {
        return OpenDiskFile(path, GENERIC_READ, FILE_SHARE_READ);
    }

    std::unique_ptr<File> OpenExclusive(const std::string& path) override {
        return OpenDiskFile(path, GENERIC_READ | GENERIC_WRITE, 0);
    }

    Refusal WhyNotExclusive(const std::string& path) override {
        const HANDLE opened = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            const bool disk = GetFileType(opened) == FILE_TYPE_DISK;
            CloseHandle(opened);
            return disk ? Refusal::Unknown : Refusal::NotAFile;
        }
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return Refusal::Missing;
        case ERROR_SHARING_VIOLATION:
            return Refusal::OpenElsewhere;
        case ERROR_LOCK_VIOLATION:
            return Refusal::Locked;
        case ERROR_WRITE_PROTECT:
            return Refusal::ReadOnlyMedium;
        case ERROR_ACCESS_DENIED:
            // A folder, or a file marked read-only or whose rights forbid it.
            return DirectoryExists(path) ? Refusal::NotAFile : Refusal::ReadOnly;
        default:
            return Refusal::Unknown;
        }
    }

    // Paths here lead where they say: nothing to follow.
    std::string CanonicalPath(const std::string& path) override { return path; }

    std::vector<std::string> Subfolders(const std::string& path) override {
        return Entries(path, true);
    }

    std::vector<std::string> Files(const std::string& path) override {
        return Entries(path, false);
    }

    std::optional<std::int64_t> LastWritten(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime);
    }

private:
    // The names inside `path` of its folders, or of its other entries.
    std::vector<std::string> Entries(const std::string& path, bool folders) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW entry{};
        const Search search = FindFirst(Join(path, "*"), entry);
        if (!search) {
            return names;
        }
        do {
            const std::wstring name = entry.cFileName;
            const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (folder == folders && name != L"." && name != L"..") {
                names.push_back(Narrow(name));
            }
        } while (FindNextFileW(search.get(), &entry));
        return names;
    }
};

} // namespace

std::unique_ptr<FileSystem> CreateNativeFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

} // namespace harlequay
