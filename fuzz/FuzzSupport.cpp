#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace harlequay::fuzz {

void Fail(const std::string& what) {
    std::fprintf(stderr, "harlequay fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& ScratchFolder() {
    static const test::TempDir scratch = []() -> test::TempDir {
        try {
            return test::TempDir("harlequay-fuzz");
        } catch (const std::exception& error) {
            Fail(error.what());
        }
    }();
    static const std::string path = scratch.Str();
    return path;
}

void MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        Fail("cannot create " + path);
    }
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    try {
        test::TempDir::Overwrite(path, bytes);
    } catch (const std::exception& error) {
        Fail(error.what());
    }
}

} // namespace harlequay::fuzz
