#include "FuzzSupport.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace harlequay::fuzz {

void Fail(const std::string& what) {
    std::fprintf(stderr, "harlequay fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

const test::TempDir& Scratch() {
    static const test::TempDir scratch = []() -> test::TempDir {
        try {
            return test::TempDir("harlequay-fuzz");
        } catch (const std::exception& error) {
            Fail(error.what());
        }
    }();
    return scratch;
}

} // namespace

const std::string& ScratchFolder() {
    static const std::string path = Scratch().Str();
    return path;
}

std::string MakeScratchFolder(const std::string& relative) {
    try {
        return Scratch().MakeDir(relative);
    } catch (const std::exception& error) {
        Fail(error.what());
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
