// The services the savegame code needs from the operating system and the
// user, as small interfaces. Each OS implements the native ones in its own
// Platform_<os>.cpp; the window and the command line supply the dialogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay {

// Every error the operating system reports to us travels as this exception,
// carrying the text that is shown to the user unchanged.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

// A modal box with one OK button.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// The folder browser. `directory` holds the folder to preselect (empty for
// none) and receives the chosen one. Returns false when the user cancels.
class FolderBrowser {
public:
    virtual ~FolderBrowser() = default;
    virtual bool SelectDirectory(const std::string& title, std::string& directory) = 0;
};

// Registry value types, numbered as Windows numbers them.
enum RegistryType : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
};

struct RegistryValue {
    std::uint32_t Type = RegNone;
    // The value's data as Windows stores it: text values are UTF-16LE and
    // include their closing NUL.
    std::string Data;
};

struct RegistryLookup {
    bool KeyOpened = false;
    std::optional<RegistryValue> Value; // empty when the key has no such value
};

// Read-only access to HKEY_CURRENT_USER.
class Registry {
public:
    virtual ~Registry() = default;
    // Looks up `valueName` below the key `keyPath` (backslash separated,
    // relative to HKEY_CURRENT_USER). Names compare case-insensitively.
    virtual RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) = 0;
    // Turns a folder as stored in the registry (a Windows path) into a folder
    // this process can open.
    virtual std::string NativePath(const std::string& registryPath) = 0;
};

// A value of the registry: its key's path below HKEY_CURRENT_USER and its
// name.
struct RegistryEntry {
    std::string Key;
    std::string Value;
};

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

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True when a folder of that name exists.
    virtual bool DirectoryExists(const std::string& path) = 0;
    // True when something that is not a folder exists under that name.
    virtual bool FileExists(const std::string& path) = 0;
    // True when the path names a folder, false for a bare file name.
    virtual bool HasFolderPart(const std::string& path) = 0;
    // Appends a name we compose ourselves to a folder, resolving it as the
    // game's own file system would (on Linux: exact name, else the entry
    // whose name matches ignoring case). An empty folder means the root of
    // the current drive.
    virtual std::string Join(const std::string& folder, const std::string& name) = 0;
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
    // The path with its links followed, as the user knows the place it
    // leads to; the path unchanged when it cannot be followed.
    virtual std::string CanonicalPath(const std::string& path) = 0;
    // The names of the folders directly inside `path`, links to folders
    // included, in no particular order. Empty when it cannot be listed.
    virtual std::vector<std::string> Subfolders(const std::string& path) = 0;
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

// The memory of a savegame image. Large images are faulted in much faster
// when backed by huge pages, which is why this is the platform's business.
struct ImageDeleter {
    std::size_t Size = 0;
    void operator()(std::uint8_t* data) const noexcept;
};
using ImageBuffer = std::unique_ptr<std::uint8_t[], ImageDeleter>;

// Throws PlatformError("Out of memory") when the memory cannot be had.
ImageBuffer AllocateImage(std::size_t size);

// The game's own texts (the names in its savegame catalogue) as UTF-8. The
// game writes them in the system's ANSI code page: on Windows that page is
// asked for; under Wine on Linux the game's Windows-1252 is assumed.
std::string AnsiToUtf8(std::string_view bytes);

// Everything the savegame code asks of the outside world.
struct Services {
    Messages& messages;
    FolderBrowser& browser;
    Registry& registry;
    FileSystem& files;
};

// The native file system of this OS.
std::unique_ptr<FileSystem> CreateNativeFileSystem();

// The registry the game reads, reached through `files`. On Linux it is the
// registry of a Wine prefix: WINEPREFIX when it is set, else the first prefix
// found whose registry holds the game's installation, the text `installDir`
// naming a folder that exists, else ~/.wine. The environment is read when
// this is called; the prefix is chosen once, when the registry is first asked
// for something, so a program that never needs it never searches. Windows
// has one registry and needs no `installDir`.
std::unique_ptr<Registry> CreateNativeRegistry(FileSystem& files, RegistryEntry installDir);

// Folders where the game is likely to be found, for the folder browser to
// offer beside its tree: on Linux, the drive_c folder of every Wine prefix
// found. May be empty.
std::vector<std::string> FolderBrowserPlaces(FileSystem& files);

} // namespace harlequay
