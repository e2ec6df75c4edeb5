// Any bytes as a Wine prefix's user.reg: the key and value lookup, checked
// against a parse of every line, the decoding of the value, and the mapping
// of the folder into the prefix.
#include "FuzzSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"
#include "platform/WineRegistry.h"
#include "platform/WineRegistryFile.h"

#include <filesystem>
#include <iterator>

namespace {

using namespace harlequay;
using harlequay::fuzz::Check;

// A prefix whose drive C: holds an installation at C:\Games\ANNO1602, made
// once per process. No other drive is mapped.
const std::string& Prefix() {
    static const std::string prefix = [] {
        std::string path = fuzz::MakeScratchFolder("prefix");
        fuzz::MakeScratchFolder("prefix/dosdevices");
        fuzz::MakeScratchFolder("prefix/drive_c/Games/ANNO1602/savegame");
        std::error_code error;
        std::filesystem::create_directory_symlink("../drive_c", path + "/dosdevices/c:", error);
        if (error) {
            fuzz::Fail("cannot link drive C:");
        }
        return path;
    }();
    return prefix;
}

bool SameLookup(const RegistryLookup& a, const RegistryLookup& b) {
    if (a.KeyOpened != b.KeyOpened || a.Value.has_value() != b.Value.has_value()) {
        return false;
    }
    return !a.Value || (a.Value->Type == b.Value->Type && a.Value->Data == b.Value->Data);
}

// Keys and values the lookup that skips to the key's sections must find as
// the parse of every line does: the game's, in other case, a subkey, a
// parent, a name beyond ASCII, and the root.
struct Probe {
    const char* Key;
    const char* Value;
};
// The game's own key and value first, then in other case.
constexpr Probe Probes[] = {
    {GameKey, InstallDirValue},
    {"SOFTWARE\\anno1602", "install_dir"},
    {"Software\\ANNO1602\\Sub", "B"},
    {"Software", "V"},
    {"Software\\Br\xc3\xbc\x63ke", "\xc3\x84"},
    {"", ""},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The lookup in pieces, as user.reg is read a slice at a time, cut where
    // the input says.
    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 61;
    RegistryLookup found[std::size(Probes)];
    for (std::size_t i = 0; i < std::size(Probes); ++i) {
        const Probe& probe = Probes[i];
        found[i] = LookupRegistryFile(text, probe.Key, probe.Value);
        Check(SameLookup(found[i], ParseRegistryFile(text, probe.Key, probe.Value)),
              "the search for the key's sections reads other than the parse");
        RegistryFileLookup pieces(probe.Key, probe.Value);
        for (std::size_t at = 0; at < size; at += piece) {
            pieces.Add(text.substr(at, piece));
        }
        Check(SameLookup(found[i], pieces.Finish()), "the lookup depends on where the text is cut");
    }
    const RegistryLookup& lookup = found[0];
    Check(lookup.KeyOpened || !lookup.Value, "a value found below a key that did not open");
    // Key and value names compare ignoring case.
    Check(SameLookup(lookup, found[1]), "the lookup depends on the case of the names");

    // The same text as the prefix's user.reg reads the same.
    fuzz::WriteBytes(Prefix() + "/user.reg", text);
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    WineRegistry registry(Prefix(), *files);
    Check(SameLookup(lookup, registry.ReadValue(GameKey, InstallDirValue)),
          "user.reg reads other than its text");

    if (!lookup.Value || (lookup.Value->Type != RegSz && lookup.Value->Type != RegExpandSz)) {
        return 0;
    }
    test::RecordingMessages messages;
    test::CancellingBrowser browser;
    test::FixedDocuments documents;
    test::FakeMachineRegistry machine;
    Analyser analyser(Services{messages, browser, registry, *files, documents, machine});
    const std::string folder = analyser.InstallDir();
    if (folder.empty()) {
        // Only the browser's cancel gives no folder, and it says so once.
        Check(browser.Calls == 1, "no folder without asking the user");
        Check(messages.Shown ==
                  std::vector<std::string>{"Cannot find your 1602 installation directory"},
              "no folder without its message");
    } else {
        Check(browser.Calls == 0 && messages.Shown.empty(), "a folder found after a dialog");
        Check(files->DirectoryExists(files->Join(folder, "savegame")),
              "a folder found without a savegame folder");
    }
    return 0;
}
