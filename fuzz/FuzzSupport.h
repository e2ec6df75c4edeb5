// What the fuzz targets share beside the test fakes: a scratch folder and a
// check that stops the run.
#pragma once

#include "Fakes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harlequay::fuzz {

// Prints `what` and stops the process so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);

inline void Check(bool condition, const char* what) {
    if (!condition) {
        Fail(what);
    }
}

// A folder below the temporary folder, made on first use and removed when
// the process ends normally. One per process: every input reuses it.
const std::string& ScratchFolder();

// Creates the folder `relative` ("/" separated) in the scratch folder, with
// its parents, and returns its path.
std::string MakeScratchFolder(const std::string& relative);

// Replaces the file at `path` with `bytes`.
void WriteBytes(const std::string& path, std::string_view bytes);

} // namespace harlequay::fuzz
