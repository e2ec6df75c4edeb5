// Fakes for the platform services and temporary folders, shared by all tests.
#pragma once

#include "Fakes.h"
#include "TempDir.h"
#include "engine/Services.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlequay::test {

// The root of the current drive, where an empty folder joined to a name
// leads.
#ifdef _WIN32
inline constexpr char RootFolder[] = "\\";
#else
inline constexpr char RootFolder[] = "/";
#endif

// Sets an environment variable for one test and puts it back afterwards
// (Linux only).
class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value);
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Another program holding a file open for writing, as the game does while it
// saves, until the object goes: others may still read the file, but not open
// it exclusively. Linux has no sharing modes, so there the holder also takes
// the lock that exclusive opens ask for. Throws std::runtime_error when the
// file cannot be held.
class FileHolder {
public:
    explicit FileHolder(const std::string& path);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

private:
    std::intptr_t handle_; // a file descriptor or a HANDLE
};

#ifdef _WIN32
// The game's key in the current user's real registry, removed when the
// object is made and again when it goes, so that no test finds an entry that
// another one left behind.
class FreshGameKey {
public:
    FreshGameKey();
    ~FreshGameKey();
    FreshGameKey(const FreshGameKey&) = delete;
    FreshGameKey& operator=(const FreshGameKey&) = delete;
};
#endif

// Answers the folder browser from a script, records each call, and fails the
// running test on a call nobody scripted.
class ScriptedBrowser : public FolderBrowser {
public:
    struct Call {
        std::string Title;
        std::string Preselected;
    };

    void AnswerCancel() { answers_.push_back({false, {}}); }
    void AnswerFolder(const std::string& folder) { answers_.push_back({true, folder}); }

    bool SelectDirectory(const std::string& title, std::string& directory) override;

    std::vector<Call> Calls;
    std::size_t Pending() const { return answers_.size(); }

private:
    struct Answer {
        bool Confirm;
        std::string Folder;
    };
    std::deque<Answer> answers_;
};

// The native file system with faults that a test can switch on.
class FaultyFileSystem : public FileSystem {
public:
    FaultyFileSystem();

    bool FailOpenRead = false; // both ways of opening for reading
    bool FailOpenExclusive = false;
    // Flushes report that the data did not reach the disk.
    bool FailFlush = false;
    // Reads and writes move at most this many bytes per call when set.
    std::optional<std::size_t> ReadLimit;
    std::optional<std::size_t> WriteLimit;
    // Only the first this many writes move bytes when set; later ones none.
    std::optional<std::size_t> WriteCalls;
    // Observed reads land in slices of this many bytes when set (else as the
    // native file system lands them); bytes not yet landed hold poison.
    std::optional<std::size_t> ObservedSlice;
    // Run right before an exclusive open, and right after one succeeds,
    // before anything is read.
    std::function<void()> BeforeExclusiveOpen;
    std::function<void()> AfterExclusiveOpen;

    bool DirectoryExists(const std::string& path) override { return real_->DirectoryExists(path); }
    bool FileExists(const std::string& path) override { return real_->FileExists(path); }
    bool HasFolderPart(const std::string& path) override { return real_->HasFolderPart(path); }
    std::string Join(const std::string& folder, const std::string& name) override {
        return real_->Join(folder, name);
    }
    std::string CanonicalPath(const std::string& path) override {
        return real_->CanonicalPath(path);
    }
    std::vector<std::string> Subfolders(const std::string& path) override {
        return real_->Subfolders(path);
    }
    std::unique_ptr<File> OpenRead(const std::string& path) override;
    std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) override;
    std::unique_ptr<File> OpenExclusive(const std::string& path) override;

private:
    std::unique_ptr<File> Wrap(std::unique_ptr<File> file);
    std::unique_ptr<FileSystem> real_;
};

// The real file system, noting every folder whose existence is asked for,
// every folder listed and every file opened for reading.
class RecordingFileSystem : public FaultyFileSystem {
public:
    bool DirectoryExists(const std::string& path) override {
        Tested.push_back(path);
        return FaultyFileSystem::DirectoryExists(path);
    }
    std::vector<std::string> Subfolders(const std::string& path) override {
        Listed.push_back(path);
        return FaultyFileSystem::Subfolders(path);
    }
    std::unique_ptr<File> OpenRead(const std::string& path) override {
        Opened.push_back(path);
        return FaultyFileSystem::OpenRead(path);
    }
    std::vector<std::string> Tested;
    std::vector<std::string> Listed;
    std::vector<std::string> Opened;
};

// The set of services most tests want, with a real file system.
struct FakeServices {
    RecordingMessages messages;
    ScriptedBrowser browser;
    FakeRegistry registry;
    FaultyFileSystem files;
    Services Get() { return Services{messages, browser, registry, files}; }
};

} // namespace harlequay::test
