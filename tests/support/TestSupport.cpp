#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harlequay::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "harlequay-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders a test made unreadable must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::MakeDir(const std::string& relative) const {
    const auto dir = path_ / relative;
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file.string();
}

void TempDir::Overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

EnvOverride::EnvOverride(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
}

EnvOverride::~EnvOverride() {
    if (old_) {
        ::setenv(name_, old_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

bool ScriptedBrowser::SelectDirectory(const std::string& title, std::string& directory) {
    Calls.push_back({title, directory});
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected folder browser: " << title;
        return false;
    }
    const Answer answer = answers_.front();
    answers_.pop_front();
    if (answer.Confirm) {
        directory = answer.Folder;
    }
    return answer.Confirm;
}

namespace {

class LimitedFile : public File {
public:
    LimitedFile(std::unique_ptr<File> real, std::optional<std::size_t> readLimit,
                std::optional<std::size_t> writeLimit, std::optional<std::size_t> observedSlice)
        : real_(std::move(real)), readLimit_(readLimit), writeLimit_(writeLimit),
          observedSlice_(observedSlice) {}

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
        std::memset(buffer, 0xEE, ask);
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
        return real_->WriteAt(buffer, writeLimit_ ? std::min(count, *writeLimit_) : count, offset);
    }

private:
    std::unique_ptr<File> real_;
    std::optional<std::size_t> readLimit_;
    std::optional<std::size_t> writeLimit_;
    std::optional<std::size_t> observedSlice_;
};

} // namespace

FaultyFileSystem::FaultyFileSystem() : real_(CreateNativeFileSystem()) {}

std::unique_ptr<File> FaultyFileSystem::Wrap(std::unique_ptr<File> file) {
    if (!file || (!ReadLimit && !WriteLimit && !ObservedSlice)) {
        return file;
    }
    return std::make_unique<LimitedFile>(std::move(file), ReadLimit, WriteLimit, ObservedSlice);
}

std::unique_ptr<File> FaultyFileSystem::OpenRead(const std::string& path) {
    if (FailOpenRead) {
        return nullptr;
    }
    return Wrap(real_->OpenRead(path));
}

std::unique_ptr<File> FaultyFileSystem::OpenExclusive(const std::string& path) {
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
