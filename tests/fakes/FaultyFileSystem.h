// The native file system with faults to switch on, for the tests and the
// fuzz targets.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlequay::test {

// The native file system with faults that a test can switch on.
class FaultyFileSystem : public FileSystem {
public:
    FaultyFileSystem();

    bool FailOpenRead = false; // both ways of opening for reading
    bool FailOpenExclusive = false;
    // Why the system says it refused, when FailOpenExclusive is set.
    Refusal ExclusiveRefusal = Refusal::OpenElsewhere;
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
    // Run right before each write, with its offset: another program at work.
    std::function<void(std::int64_t offset)> BeforeWrite;

    bool DirectoryExists(const std::string& path) override { return real_->DirectoryExists(path); }
    bool FileExists(const std::string& path) override { return real_->FileExists(path); }
    bool EntryExists(const std::string& path) override { return real_->EntryExists(path); }
    bool HasFolderPart(const std::string& path) override { return real_->HasFolderPart(path); }
    std::string Join(const std::string& folder, const std::string& name) override {
        return real_->Join(folder, name);
    }
    std::vector<std::string> JoinEach(const std::string& folder,
                                      const std::vector<std::string>& names) override {
        return real_->JoinEach(folder, names);
    }
    std::string CanonicalPath(const std::string& path) override {
        return real_->CanonicalPath(path);
    }
    std::vector<std::string> Subfolders(const std::string& path) override {
        return real_->Subfolders(path);
    }
    std::vector<std::string> Files(const std::string& path) override { return real_->Files(path); }
    std::optional<std::int64_t> LastWritten(const std::string& path) override {
        return real_->LastWritten(path);
    }
    std::unique_ptr<File> OpenRead(const std::string& path) override;
    std::unique_ptr<File> OpenReadDenyWrite(const std::string& path) override;
    std::unique_ptr<File> OpenExclusive(const std::string& path) override;
    Refusal WhyNotExclusive(const std::string& path) override {
        return FailOpenExclusive ? ExclusiveRefusal : real_->WhyNotExclusive(path);
    }

private:
    std::unique_ptr<File> Wrap(std::unique_ptr<File> file);
    std::unique_ptr<FileSystem> real_;
};

} // namespace harlequay::test
