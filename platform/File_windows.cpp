// Every call is a wide ("W") one: a path is UTF-8 inside the program and
// UTF-16 here, so a path outside the system's ANSI code page still opens.
#include "File_windows.h"
#include "Wide_windows.h"

#include <algorithm>
#include <utility>

namespace harlequay {
namespace {

// An open file's handle, closed on every way out.
struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

class WindowsFile : public File {
public:
    explicit WindowsFile(FileHandle handle) : handle_(std::move(handle)) {}

    std::int64_t Length() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(handle_.get(), &size) ? size.QuadPart : -1;
    }

    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) override {
        return Transfer(ReadFile, static_cast<char*>(buffer), count, offset);
    }

    std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) override {
        return Transfer(WriteFile, static_cast<const char*>(buffer), count, offset);
    }

    bool Flush() override { return FlushFileBuffers(handle_.get()) != 0; }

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
            if (!call(handle_.get(), bytes + done, chunk, &moved, &at) || moved == 0) {
                break;
            }
            done += moved;
        }
        return done;
    }

    FileHandle handle_;
};

} // namespace

std::unique_ptr<File> OpenDiskFile(const std::string& path, DWORD access, DWORD sharing) {
    const HANDLE opened = CreateFileW(Wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    FileHandle handle(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return nullptr;
    }
    return std::make_unique<WindowsFile>(std::move(handle));
}

} // namespace harlequay
