// Temporary folders for the tests, the fuzz targets and the benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace harlequay::test {

// A path given as UTF-8, as the program holds paths, and back. Plain
// std::string conversions of std::filesystem use the ANSI code page on
// Windows.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// A folder of its own, named `name` and a random suffix, below `base` (the
// system's temporary folder when empty), removed with all its contents when
// the object goes. Paths in and out are UTF-8, with the system's own folder
// separator. Throws std::runtime_error when the folder cannot be made.
class TempDir {
public:
    explicit TempDir(const std::string& name = "harlequay-test",
                     const std::filesystem::path& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return Utf8Path(path_); }
    // Path of `relative` ("/" separated) inside the folder, as a string.
    std::string operator/(const std::string& relative) const;

    // Creates the folder `relative` (with its parents) and returns its path.
    std::string MakeDir(const std::string& relative) const;
    // Writes `bytes` to the file `relative` (creating its folder) and
    // returns its path.
    std::string WriteFile(const std::string& relative, const std::string& bytes) const;
    // Replaces the contents of an existing file, as a program saving it would.
    // Throws std::runtime_error when the file cannot be written.
    static void Overwrite(const std::string& path, std::string_view bytes);

private:
    std::filesystem::path path_;
};

} // namespace harlequay::test
