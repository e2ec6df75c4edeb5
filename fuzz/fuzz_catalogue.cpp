// Any bytes as the game's catalogue GAME.DAT, read through a real
// installation folder found from the registry.
#include "FuzzSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace harlequay;
using harlequay::fuzz::Check;

// The installation folder, with the "savegame" folder that makes the
// registry's folder count; made once per process.
const std::string& Installation() {
    static const std::string folder = [] {
        fuzz::MakeScratchFolder("install/savegame");
        return fuzz::ScratchFolder() + "/install";
    }();
    return folder;
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteBytes(Installation() + "/GAME.DAT", bytes);

    test::RecordingMessages messages;
    test::CancellingBrowser browser;
    test::FixedDocuments documents;
    test::FakeMachineRegistry machine;
    test::FakeRegistry registry;
    registry.SetString(GameKey, InstallDirValue, Installation());
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    Analyser analyser(Services{messages, browser, registry, *files, documents, machine});

    const std::vector<std::string> list = analyser.Savegames();
    Check(browser.Calls == 0, "the installation was not found from the registry");

    // The text ends at the first NUL; without any text there are no lines,
    // and that is the only case without "Last game".
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    if (text.empty()) {
        Check(list.empty(), "a catalogue without lines gave entries");
        Check(messages.Shown == std::vector<std::string>{"Cannot open savegame"},
              "a catalogue without lines did not say so");
        return 0;
    }
    Check(messages.Shown.empty(), "a catalogue with lines showed a message");
    Check(!list.empty() && list.front() == "Last game", "the list does not start with Last game");
    Check(list.size() - 1 <= Occurrences(text, "Name:"), "more names than Name: lines");
    for (std::size_t k = 1; k < list.size(); ++k) {
        const std::string& name = list[k];
        Check(name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
              "a name holds a line end or NUL");
        // A name ends before the first quote that a comma follows.
        Check(name.find("\",") == std::string::npos, "a name holds a quote and comma");
        Check(text.find(name) != std::string_view::npos, "a name is not part of the catalogue");
    }
    return 0;
}
