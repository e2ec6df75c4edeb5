#include "FaultyFileSystem.h"

#include <algorithm>
#include <cstring>

namespace harlequay::test {

namespace {

class LimitedFile : public File {
public:
    LimitedFile(std::unique_ptr<File> real, std::optional<std::size_t> readLimit,
                std::optional<std::size_t> writeLimit, std::optional<std::size_t> writeCalls,
                std::optional<std::size_t> observedSlice, bool failFlush,
                std::function<void(std::int64_t)> beforeWrite)
        : real_(std::move(real)), readLimit_(readLimit), writeLimit_(writeLimit),
          writeCalls_(writeCalls), observedSlice_(observedSlice), failFlush_(failFlush),
          beforeWrite_(std::move(beforeWrite)) {}

    std::int64_t Length() override { return real_->Length(); }
    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) override {
        return real_->ReadAt(buffer, readLimit_ ? std::min(count, *readLimit_) : count, offset);
    }
    // The limit holds for the whole request, however it is sliced.
    std::size_t ReadAtObserved(void* buffer, std::size_t count, std::int64_t offset,
                               ReadObserver& observer) override {
        const std::size_t ask = readLimit_ ? std::min(count, *readLimit_) : count;
        if (!observedSlice_) {
            return real_->ReadAtObserved(buffer, ask, offset, observer);
        }
        // Bytes not yet landed hold poison, so that reading them early shows.
        if (ask > 0) {
            std::memset(buffer, 0xEE, ask);
        }
        std::size_t done = 0;
        while (done < ask) {
            const std::size_t got = real_->ReadAt(static_cast<char*>(buffer) + done,
                                                  std::min(*observedSlice_, ask - done),
                                                  offset + static_cast<std::int64_t>(done));
            if (got == 0) {
                break;
            }
            done += got;
            observer.Landed(done);
        }
        return done;
    }
    std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) override {
        if (beforeWrite_) {
            beforeWrite_(offset);
        }
        if (writeCalls_) {
            if (*writeCalls_ == 0) {
                return 0;
            }
            --*writeCalls_;
        }
        return real_->WriteAt(buffer, writeLimit_ ? std::min(count, *writeLimit_) : count, offset);
    }
    bool Flush() override { return !failFlush_ && real_->Flush(); }

private:
    std::unique_ptr<File> real_;
    std::optional<std::size_t> readLimit_;
    std::optional<std::size_t> writeLimit_;
    std::optional<std::size_t> writeCalls_;
    std::optional<std::size_t> observedSlice_;
    bool failFlush_;
    std::function<void(std::int64_t)> beforeWrite_;
};

} // namespace

FaultyFileSystem::FaultyFileSystem() : real_(CreateNativeFileSystem()) {}

std::unique_ptr<File> FaultyFileSystem::Wrap(std::unique_ptr<File> file) {
    if (!file || (!ReadLimit && !WriteLimit && !WriteCalls && !ObservedSlice && !FailFlush &&
                  !BeforeWrite)) {
        return file;
    }
    return std::make_unique<LimitedFile>(std::move(file), ReadLimit, WriteLimit, WriteCalls,
                                         ObservedSlice, FailFlush, BeforeWrite);
}

std::unique_ptr<File> FaultyFileSystem::OpenRead(const std::string& path) {
    if (FailOpenRead) {
        return nullptr;
    }
    return Wrap(real_->OpenRead(path));
}

std::unique_ptr<File> FaultyFileSystem::OpenReadDenyWrite(const std::string& path) {
    if (FailOpenRead) {
        return nullptr;
    }
    return Wrap(real_->OpenReadDenyWrite(path));
}

std::unique_ptr<File> FaultyFileSystem::OpenExclusive(const std::string& path) {
    if (BeforeExclusiveOpen) {
        BeforeExclusiveOpen();
    }
    if (FailOpenExclusive) {
        return nullptr;
    }
    auto file = Wrap(real_->OpenExclusive(path));
    if (file && AfterExclusiveOpen) {
        AfterExclusiveOpen();
    }
    return file;
}

} // namespace harlequay::test
