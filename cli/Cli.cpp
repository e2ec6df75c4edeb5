#include "Cli.h"

#include "engine/Analyser.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace harlequay::cli {
namespace {

constexpr const char* Program = "harlequay-cli";

constexpr const char* Synopsis = "usage: harlequay-cli list\n"
                                 "       harlequay-cli count FILE...\n"
                                 "       harlequay-cli fix FILE...\n"
                                 "       harlequay-cli --help | --version\n";

constexpr const char* Description =
    "Finds the tiles that cannot be removed from an island taken over in ANNO 1602\n"
    "and repairs them in the savegame.\n"
    "\n"
    "Commands:\n"
    "  list           one line per entry of the game's savegame catalogue, with four\n"
    "                 tab-separated columns: POSITION FILE COUNT NAME\n"
    "                 COUNT is the number of bad tiles, or \"-\" when the file cannot\n"
#ifdef _WIN32
    "                 be loaded; NAME is decoded from the system's ANSI code page\n"
#else
    "                 be loaded; NAME is decoded from Windows-1252 and printed as UTF-8\n"
#endif
    "  count FILE...  prints \"PATH: N bad tiles\" for each file and changes nothing\n"
    "  fix FILE...    repairs each file in place and prints \"PATH: softened N tiles\";\n"
    "                 a file without bad tiles is left untouched\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "\n"
    "FILE is a path, or a bare name such as game00.gam, which is looked up in the\n"
    "game's savegame folder. The game's installation is found through the registry\n"
#ifdef _WIN32
    "value INSTALL_DIR of HKEY_CURRENT_USER\\Software\\ANNO1602. PATH is the file's\n"
    "completed path. Every argument after count or fix is taken as a FILE.\n"
#else
    "of a Wine prefix: the one named by WINEPREFIX; without it, the first of\n"
    "~/.wine and the prefixes of Lutris, Bottles, Heroic, PlayOnLinux, CrossOver\n"
    "and Steam's Proton whose registry holds the game; else ~/.wine. PATH is the\n"
    "file's completed path. Every argument after count or fix is taken as a FILE.\n"
#endif
    "\n"
    "Errors go to standard error as \"harlequay-cli: MESSAGE\", and as\n"
    "\"harlequay-cli: PATH: MESSAGE\" when a repaired file cannot be written back;\n"
    "a file that fails prints nothing on standard output, and the next file is\n"
    "processed.\n"
    "\n"
    "Exit status: 0 when everything succeeded, 1 when any file or the catalogue\n"
    "failed (including a catalogue entry shown with \"-\"), 2 for a usage error.\n"
#ifdef _WIN32
    "\n"
    "Text goes to a console as Unicode, and to a file or a pipe as UTF-8.\n"
#endif
    ;

// Counts the messages passed on, so that a command can tell whether anything
// went wrong inside an operation that reports failure only by a message, and
// puts `Prefix` before each: the engine's write-back message does not say
// which file it is about, and `fix` takes many.
class SessionMessages : public Messages {
public:
    explicit SessionMessages(Messages& inner) : inner_(inner) {}
    void ShowMessage(const std::string& text) override {
        ++Shown;
        inner_.ShowMessage(Prefix + text);
    }
    std::size_t Shown = 0;
    std::string Prefix;

private:
    Messages& inner_;
};

// Sets the prefix of the messages shown while it lives.
class MessagePrefix {
public:
    MessagePrefix(SessionMessages& messages, std::string prefix) : messages_(messages) {
        messages_.Prefix = std::move(prefix);
    }
    ~MessagePrefix() { messages_.Prefix.clear(); }
    MessagePrefix(const MessagePrefix&) = delete;
    MessagePrefix& operator=(const MessagePrefix&) = delete;

private:
    SessionMessages& messages_;
};

// One run of a command: one Analyser for all its files, as the window has one.
class Session {
public:
    Session(const Services& services, std::ostream& out, std::ostream& err)
        : messages_(services.messages),
          analyser_(Services{messages_, services.browser, services.registry, services.files}),
          out_(out), err_(err) {}

    int Count(const std::vector<std::string>& files) {
        bool ok = true;
        for (const std::string& file : files) {
            ok = CountOne(file) && ok;
        }
        return ok ? Success : Failure;
    }

    int Fix(const std::vector<std::string>& files) {
        bool ok = true;
        for (const std::string& file : files) {
            ok = FixOne(file) && ok;
        }
        return ok ? Success : Failure;
    }

    int List() {
        const std::size_t before = messages_.Shown;
        std::vector<std::string> names;
        try {
            names = analyser_.Savegames();
        } catch (const PlatformError& error) {
            Report(error);
            return Failure;
        }
        // No installation or an unreadable catalogue is only reported by a message.
        bool ok = messages_.Shown == before;
        const std::size_t entries =
            std::min<std::size_t>(names.size(), std::numeric_limits<std::int32_t>::max());
        for (std::size_t k = 0; k < entries; ++k) {
            const auto position = static_cast<std::int32_t>(k);
            const std::string file = SavegameFileName(position);
            std::string count = "-";
            try {
                if (analyser_.Load(file)) {
                    count = std::to_string(analyser_.SoftenTiles(false));
                }
            } catch (const PlatformError& error) {
                Report(error);
            }
            ok = ok && count != "-";
            // The name goes last: it may hold a tab, which must not shift the
            // other columns.
            out_ << position << '\t' << file << '\t' << count << '\t' << AnsiToUtf8(names[k])
                 << '\n';
        }
        return ok ? Success : Failure;
    }

private:
    bool CountOne(const std::string& file) {
        try {
            if (!analyser_.Load(file)) {
                return false;
            }
            const std::int32_t bad = analyser_.SoftenTiles(false);
            out_ << analyser_.FileName << ": " << bad << " bad tiles\n";
            return true;
        } catch (const PlatformError& error) {
            Report(error);
            return false;
        }
    }

    bool FixOne(const std::string& file) {
        try {
            if (!analyser_.Load(file)) {
                return false;
            }
            const std::int32_t softened = analyser_.SoftenTiles(true);
            // The window offers "Bugfix!" only when there is something to
            // repair; with nothing repaired the file is not opened for writing.
            if (softened > 0) {
                const MessagePrefix named(messages_, analyser_.FileName + ": ");
                if (!analyser_.WriteBack()) {
                    return false;
                }
            }
            out_ << analyser_.FileName << ": softened " << softened << " tiles\n";
            return true;
        } catch (const PlatformError& error) {
            Report(error);
            return false;
        }
    }

    // The text that the window's exception display would show.
    void Report(const PlatformError& error) {
        err_ << Program << ": " << ExceptionDisplayText(error.what()) << '\n';
    }

    SessionMessages messages_;
    Analyser analyser_;
    std::ostream& out_;
    std::ostream& err_;
};

int Usage(std::ostream& err, const std::string& problem) {
    err << Program << ": " << problem << '\n' << Synopsis;
    return UsageError;
}

} // namespace

void StreamMessages::ShowMessage(const std::string& text) {
    err_ << Program << ": " << text << '\n';
}

bool CancellingBrowser::SelectDirectory(const std::string&, std::string&) {
    return false;
}

int Run(const std::vector<std::string>& args, const Services& services, std::ostream& out,
        std::ostream& err) {
    if (args.empty()) {
        return Usage(err, "no command given");
    }
    const std::string& command = args.front();
    const std::vector<std::string> files(args.begin() + 1, args.end());

    if (command == "--help" || command == "--version") {
        if (!files.empty()) {
            return Usage(err, command + " takes no arguments");
        }
        if (command == "--help") {
            out << Synopsis << '\n' << Description;
        } else {
            out << Program << ' ' << HARLEQUAY_VERSION << '\n';
        }
        return Success;
    }
    if (command == "list") {
        if (!files.empty()) {
            return Usage(err, "list takes no files");
        }
        return Session(services, out, err).List();
    }
    if (command == "count" || command == "fix") {
        if (files.empty()) {
            return Usage(err, command + " needs at least one FILE");
        }
        Session session(services, out, err);
        return command == "count" ? session.Count(files) : session.Fix(files);
    }
    return Usage(err, "unknown command '" + command + "'");
}

int RunNative(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    StreamMessages messages(err);
    CancellingBrowser browser;
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    const std::unique_ptr<Registry> registry = CreateNativeRegistry(*files);
    const int status = Run(args, Services{messages, browser, *registry, *files}, out, err);
    // Results lost on the way out (a full disk, a closed pipe) are a failure too.
    if (!out.flush()) {
        err << Program << ": cannot write to standard output\n";
        return status == Success ? Failure : status;
    }
    return status;
}

} // namespace harlequay::cli
