// Files and folders, as the savegame code reads and writes them, and the
// native file system of each OS.
#pragma once

#include "PlatformError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay {

// Told how far a read has come while it runs.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // The first `landed` bytes of the buffer now hold the file's bytes.
    virtual void Landed(std::size_t landed) = 0;
};

// An open file. Transfers report how many bytes moved; fewer than asked
// means an error or the end of the file.
class File {
public:
    virtual ~File() = default;
    virtual std::int64_t Length() = 0;
    virtual std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) = 0;
    virtual std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) = 0;

    // The same one read as ReadAt, telling `observer` each time a slice of
    // it has landed, so that the caller can work on those bytes while they
    // are still in the processor's cache. By default the read goes in one
    // piece and the observer hears of it once, at the end.
    virtual std::size_t ReadAtObserved(void* buffer, std::size_t count, std::int64_t offset,
                                       ReadObserver& observer) {
        const std::size_t landed = ReadAt(buffer, count, offset);
        observer.Landed(landed);
        return landed;
    }

    // Puts what was written on the disk itself, so that it survives a power
    // cut. False when the system reports that it could not.
    virtual bool Flush() = 0;
};

// Why an exclusive open was refused, as far as the system tells.
enum class Refusal {
    Unknown,
    Missing,        // nothing of that name
    NotAFile,       // a folder, a device or anything else but a file on a disk
    ReadOnly,       // the file may not be written
    ReadOnlyMedium, // its file system or medium takes no writes
    Locked,         // another program holds a lock on it
    OpenElsewhere,  // another program has it open
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True when a folder of that name exists.
    virtual bool DirectoryExists(const std::string& path) = 0;
    // True when something that is not a folder exists under that name.
    virtual bool FileExists(const std::string& path) = 0;
    // True when anything at all stands under that name: a file, a folder, a
    // link, even one that leads nowhere.
    virtual bool EntryExists(const std::string& path) = 0;
    // True when the path names a folder, false for a bare file name.
    virtual bool HasFolderPart(const std::string& path) = 0;
    // Appends a name we compose ourselves to a folder, resolving it as the
    // game's own file system would (on Linux: exact name, else the entry
    // whose name matches ignoring case). An empty folder means the root of
    // the current drive.
    virtual std::string Join(const std::string& folder, const std::string& name) = 0;
    // Join for each of `names`, in their order, reading the folder at most
    // once however many there are.
    virtual std::vector<std::string> JoinEach(const std::string& folder,
                                              const std::vector<std::string>& names);
    // Opens an existing regular file for reading, shared with readers and
    // writers, without blocking. Null when it cannot be opened.
    virtual std::unique_ptr<File> OpenRead(const std::string& path) = 0;
    // Opens an existing regular file for reading, shared with readers only:
    // null while someone holds it open for writing, where the system can
    // tell (Windows can; Linux has no such sharing and opens it as OpenRead).
    virtual std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) = 0;
    // Opens an existing file for reading and writing, without creating or
    // truncating it, as its only user. Null when it cannot be opened, or when
    // another program has it open or holds a lock on it, as far as the
    // system shows: Windows refuses every other open; Linux sees every lock,
    // but opens only by processes whose descriptors this one may read.
    virtual std::unique_ptr<File> OpenExclusive(const std::string& path) = 0;
    // Why OpenExclusive refuses `path`, asked after it did: the system's
    // state may have changed since.
    virtual Refusal WhyNotExclusive(const std::string& path) = 0;
    // The path with its links followed, as the user knows the place it
    // leads to; the path unchanged when it cannot be followed.
    virtual std::string CanonicalPath(const std::string& path) = 0;
    // The names of the folders directly inside `path`, links to folders
    // included, in no particular order. Empty when it cannot be listed.
    virtual std::vector<std::string> Subfolders(const std::string& path) = 0;
    // The names of the regular files directly inside `path`, links to them
    // included, in no particular order. Empty when it cannot be listed.
    virtual std::vector<std::string> Files(const std::string& path) = 0;
    // When the file at `path` was last written, in the system's own ticks:
    // comparable with other times of this file system, nothing more. Nothing
    // when the system cannot tell.
    virtual std::optional<std::int64_t> LastWritten(const std::string& path) = 0;
};

struct FileContents {
    std::string Bytes;
    // False when a read fell short; Bytes then holds what could be read.
    bool Complete = false;
};

// Reads the whole of an open file. Nothing when its length cannot be taken or
// is above `limit`. Throws PlatformError("Out of memory") when the bytes do
// not fit in memory.
std::optional<FileContents> ReadWhole(File& file, std::uint64_t limit);

// The last name in `path`, separators at its end passed over. Both "/" and
// "\\" separate, as in the folders that registries and users give.
std::string_view LastName(std::string_view path);

// The native file system of this OS.
std::unique_ptr<FileSystem> CreateNativeFileSystem();

} // namespace harlequay
