// The file system, image memory and code page on Windows. Every call is a
// wide ("W") one: a path is UTF-8 inside the program and UTF-16 here, so a
// path outside the system's ANSI code page still opens.
#include "CodePage.h"
#include "Dialogs.h"
#include "FileSystem.h"
#include "ImageMemory.h"
#include "Wide_windows.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace harlequay {
namespace {

class WindowsFile : public File {
public:
    explicit WindowsFile(HANDLE handle) : handle_(handle) {}
    ~WindowsFile() override { CloseHandle(handle_); }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    std::int64_t Length() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
    }

    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) override {
        return Transfer(ReadFile, static_cast<char*>(buffer), count, offset);
    }

    std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) override {
        return Transfer(WriteFile, static_cast<const char*>(buffer), count, offset);
    }

    bool Flush() override { return FlushFileBuffers(handle_) != 0; }

private:
    // One call moves at most a DWORD's worth of bytes, so a whole-file
    // transfer is one request to us but may take several calls.
    template <typename Call, typename Bytes>
    std::size_t Transfer(Call call, Bytes* bytes, std::size_t count, std::int64_t offset) {
        constexpr std::size_t MaxCall = std::size_t{1} << 30;
        std::size_t done = 0;
        while (done < count) {
            const auto position = static_cast<std::uint64_t>(offset) + done;
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            DWORD moved = 0;
            const auto chunk = static_cast<DWORD>(std::min(count - done, MaxCall));
            if (!call(handle_, bytes + done, chunk, &moved, &at) || moved == 0) {
                break;
            }
            done += moved;
        }
        return done;
    }

    HANDLE handle_;
};

// Opens an existing file and accepts it only when it is a file on a disk:
// not a folder, a device or a pipe.
std::unique_ptr<File> OpenDiskFile(const std::string& path, DWORD access, DWORD sharing) {
    const HANDLE handle = CreateFileW(Wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<WindowsFile>(handle);
}

DWORD Attributes(const std::string& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(path).c_str());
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

    // Paths here lead where they say: nothing to follow.
    std::string CanonicalPath(const std::string& path) override { return path; }

    std::vector<std::string> Subfolders(const std::string& path) override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW(Wide(Join(path, "*")).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const std::wstring name = entry.cFileName;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." &&
                name != L"..") {
                names.push_back(Narrow(name));
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        return names;
    }
};

// Where a text of `bytes` in the ANSI code page may be cut at or before
// `limit` without splitting a double-byte character.
std::size_t CharacterBoundary(std::string_view bytes, std::size_t limit) {
    std::size_t at = 0;
    while (at < limit) {
        const std::size_t next =
            at + (IsDBCSLeadByte(static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size() ? 2 : 1);
        if (next > limit) {
            break;
        }
        at = next;
    }
    return at;
}

} // namespace

std::unique_ptr<FileSystem> CreateNativeFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

// Windows' own shell shows the user's places; there are no Wine prefixes to
// add.
std::vector<std::string> FolderBrowserPlaces(FileSystem&) {
    return {};
}

std::string AnsiToUtf8(std::string_view bytes) {
    // The conversion counts in int: a longer text goes in pieces.
    constexpr std::size_t MaxPiece = INT_MAX / 2;
    std::string utf8;
    while (!bytes.empty()) {
        const std::size_t length =
            bytes.size() <= MaxPiece ? bytes.size() : CharacterBoundary(bytes, MaxPiece);
        const int count = static_cast<int>(length);
        std::wstring wide(length, L'\0');
        const int converted =
            MultiByteToWideChar(CP_ACP, 0, bytes.data(), count, wide.data(), count);
        wide.resize(static_cast<std::size_t>(std::max(converted, 0)));
        utf8 += Narrow(wide);
        bytes.remove_prefix(length);
    }
    return utf8;
}

// The heap serves every size: address space, not speed, is what a 32-bit
// process runs short of.
ImageBuffer AllocateImage(std::size_t size) {
    if (size == 0) {
        return ImageBuffer(nullptr, ImageDeleter{0});
    }
    auto* data = static_cast<std::uint8_t*>(std::malloc(size));
    if (data == nullptr) {
        throw PlatformError("Out of memory");
    }
    return ImageBuffer(data, ImageDeleter{size});
}

void ImageDeleter::operator()(std::uint8_t* data) const noexcept {
    std::free(data);
}

} // namespace harlequay
