// Fakes for the platform services and temporary folders, shared by all tests.
#pragma once

#include "Fakes.h"
#include "FaultyFileSystem.h"
#include "TempDir.h"
#include "engine/Services.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace harlequay {

// Places as the side bars would name them, for readable failures.
inline void PrintTo(const Place& place, std::ostream* out) {
    *out << '{' << place.Label << " | " << place.Folder << '}';
}

} // namespace harlequay

namespace harlequay::test {

// The root of the current drive, where an empty folder joined to a name
// leads.
#ifdef _WIN32
inline constexpr char RootFolder[] = "\\";
#else
inline constexpr char RootFolder[] = "/";
#endif

// The program that a test runs: the one that the environment variable
// `variable` names where it is set (the release archive's, unpacked), else
// `built`, the one from the build.
std::string ProgramUnderTest(const char* variable, const char* built);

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

// Keys a test made below HKEY_LOCAL_MACHINE, in the test prefix's real
// registry, each in its view, removed again deepest first when the object
// goes, so that the prefix is left as it was.
class MadeMachineKeys {
public:
    enum class View { Bits32, Bits64 };

    MadeMachineKeys() = default;
    ~MadeMachineKeys();
    MadeMachineKeys(const MadeMachineKeys&) = delete;
    MadeMachineKeys& operator=(const MadeMachineKeys&) = delete;

    // Sets the text value `name` of `path` in `view` (the 32-bit one, where a
    // 32-bit game's launchers write), making the keys on the way that are
    // missing, as a launcher's installer does. Fails the running test when
    // the registry refuses.
    void SetText(const std::string& path, const std::string& name, const std::string& text,
                 View view = View::Bits32);

private:
    struct Made {
        std::wstring Path;
        View In;
    };
    std::vector<Made> made_;
};

// A History Edition folder made in the Documents known folder, which under
// Wine is the test prefix's C:\users\<user>\Documents, and removed with all
// it holds when the object goes. Throws std::runtime_error when the shell
// names no such folder or the prefix has a History Edition of its own.
class HistoryEditionInDocuments {
public:
    HistoryEditionInDocuments();
    ~HistoryEditionInDocuments();
    HistoryEditionInDocuments(const HistoryEditionInDocuments&) = delete;
    HistoryEditionInDocuments& operator=(const HistoryEditionInDocuments&) = delete;

    const std::string& Folder() const { return folder_; }
    // Writes `bytes` as the file `name` in its Savegame; returns its path.
    std::string Save(const std::string& name, const std::string& bytes) const;

private:
    std::string folder_;
};
#endif

// Answers the folder browser from a script, records each call, and fails the
// running test on a call nobody scripted.
class ScriptedBrowser : public FolderBrowser {
public:
    struct Call {
        std::string Title;
        std::string Preselected;
        // The folders offered to it by then.
        std::vector<Place> Offered;
    };

    void AnswerCancel() { answers_.push_back({false, {}}); }
    void AnswerFolder(const std::string& folder) { answers_.push_back({true, folder}); }

    bool SelectDirectory(const std::string& title, std::string& directory) override;
    void OfferFolders(const std::vector<Place>& folders) override { Offered = folders; }

    std::vector<Call> Calls;
    std::vector<Place> Offered;
    std::size_t Pending() const { return answers_.size(); }

private:
    struct Answer {
        bool Confirm;
        std::string Folder;
    };
    std::deque<Answer> answers_;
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
    FixedDocuments documents;
    FakeMachineRegistry machine;
    Services Get() { return Services{messages, browser, registry, files, documents, machine}; }
};

} // namespace harlequay::test
