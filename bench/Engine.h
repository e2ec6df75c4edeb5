// An Analyser for the benchmarks, with services that never ask the user and
// stop the program on any message: a benchmark that hits one is broken.
#pragma once

#include "engine/Analyser.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace harlequay::bench {

class NoMessages : public Messages {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        std::abort();
    }
};

class NoBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string&, std::string&) override { return false; }
};

class NoDocuments : public DocumentsFolders {
public:
    std::vector<DocumentsFolder> Find() override { return {}; }
};

class NoRegistry : public Registry {
public:
    RegistryLookup ReadValue(const std::string&, const std::string&) override { return {}; }
    std::string NativePath(const std::string& path) override { return path; }
};

class NoMachineRegistry : public MachineRegistry {
public:
    RegistryLookup ReadValue(const std::string&, const std::string&) override { return {}; }
    std::vector<std::string> Subkeys(const std::string&) override { return {}; }
};

struct Engine {
    NoMessages messages;
    NoBrowser browser;
    NoDocuments documents;
    NoMachineRegistry machine;
    NoRegistry registry;
    std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    Analyser analyser{Services{messages, browser, registry, *files, documents, machine}};
};

} // namespace harlequay::bench
