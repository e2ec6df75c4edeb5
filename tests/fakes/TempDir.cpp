#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

namespace harlequay::test {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

TempDir::TempDir(const std::string& name, const std::filesystem::path& base) {
    const std::filesystem::path folder =
        base.empty() ? std::filesystem::temp_directory_path() : base;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(random()));
        const std::filesystem::path candidate = folder / (name + suffix);
        std::error_code error;
        // Succeeds only for a folder that did not exist: the name is ours.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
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

std::string TempDir::operator/(const std::string& relative) const {
    return Utf8Path(path_ / PathFromUtf8(relative).make_preferred());
}

std::string TempDir::MakeDir(const std::string& relative) const {
    const std::string dir = *this / relative;
    std::filesystem::create_directories(PathFromUtf8(dir));
    return dir;
}

std::string TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::string file = *this / relative;
    std::filesystem::create_directories(PathFromUtf8(file).parent_path());
    Overwrite(file, bytes);
    return file;
}

void TempDir::Overwrite(const std::string& path, std::string_view bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // What sits in the stream's buffer is written only now; a full disk
    // shows here.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace harlequay::test
