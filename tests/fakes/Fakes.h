// Stand-ins for the user and the registry that need no test framework, for
// the tests and the fuzz targets alike.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Documents.h"
#include "platform/MachineRegistry.h"
#include "platform/Registry.h"

#include <map>
#include <string>
#include <vector>

namespace harlequay::test {

// Records every message; nothing is shown.
class RecordingMessages : public Messages {
public:
    void ShowMessage(const std::string& text) override { Shown.push_back(text); }
    std::vector<std::string> Shown;
};

// A user who cancels every folder browser, counted.
class CancellingBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string&, std::string&) override {
        ++Calls;
        return false;
    }
    int Calls = 0;
};

// Documents folders as a test sets them; none unless it does.
class FixedDocuments : public DocumentsFolders {
public:
    std::vector<DocumentsFolder> Find() override { return Folders; }
    std::vector<DocumentsFolder> Folders;
};

// A registry held in memory. Keys compare as written; paths map unchanged.
class FakeRegistry : public Registry {
public:
    void SetValue(const std::string& key, const std::string& name, RegistryValue value) {
        keys_[key][name] = std::move(value);
    }
    // A text value as Windows stores it (UTF-16LE with its NUL).
    void SetString(const std::string& key, const std::string& name, const std::string& text,
                   std::uint32_t type = RegSz);

    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override;
    std::string NativePath(const std::string& registryPath) override { return registryPath; }

    // Every key set, by path.
    std::vector<std::string> Keys() const;

private:
    std::map<std::string, std::map<std::string, RegistryValue>> keys_;
};

// A machine registry held in memory, with each of its reads counted. Keys
// compare as written.
class FakeMachineRegistry : public MachineRegistry {
public:
    void SetString(const std::string& key, const std::string& name, const std::string& text,
                   std::uint32_t type = RegSz) {
        values_.SetString(key, name, text, type);
    }
    void SetValue(const std::string& key, const std::string& name, RegistryValue value) {
        values_.SetValue(key, name, std::move(value));
    }

    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        ++Reads;
        return values_.ReadValue(keyPath, valueName);
    }
    std::vector<std::string> Subkeys(const std::string& keyPath) override;

    int Reads = 0;

private:
    FakeRegistry values_;
};

// The whole file, read through the native file system; throws
// std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The data of a text value as the registry stores it: UTF-16LE with its
// closing NUL.
std::string RegistryText(std::u16string_view units);

} // namespace harlequay::test
