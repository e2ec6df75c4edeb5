// What the fuzz targets share: a scratch folder, quiet stand-ins for the
// dialogs, an in-memory registry and a check that stops the run.
#pragma once

#include "platform/Platform.h"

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

// Creates the folder `path` with its parents.
void MakeFolders(const std::string& path);

// Replaces the file at `path` with `bytes`.
void WriteBytes(const std::string& path, std::string_view bytes);

std::string ReadBytes(const std::string& path);

// Records every message; nothing is shown.
class RecordingMessages : public Messages {
public:
    void ShowMessage(const std::string& text) override { Shown.push_back(text); }
    std::vector<std::string> Shown;
};

// A user who cancels every folder browser.
class CancellingBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string&, std::string&) override {
        ++Calls;
        return false;
    }
    int Calls = 0;
};

// A registry holding one text value; paths map unchanged.
class OneValueRegistry : public Registry {
public:
    OneValueRegistry(std::string key, std::string name, const std::string& ascii);
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override;
    std::string NativePath(const std::string& registryPath) override { return registryPath; }

private:
    std::string key_;
    std::string name_;
    RegistryValue value_;
};

} // namespace harlequay::fuzz
