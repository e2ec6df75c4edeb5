#include "Cli.h"

#include "TerminalText.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"
#include "platform/CodePage.h"
#include "ui/ErrorText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace harlequay::cli {
namespace {

constexpr const char* Program = "harlequay-cli";

// A FILE holding one of these is a path; the first is the system's own.
#ifdef _WIN32
constexpr std::string_view PathSigns = "\\/:";
#else
constexpr std::string_view PathSigns = "/";
#endif
constexpr char Separator = PathSigns.front();

constexpr const char* Synopsis = "usage: harlequay-cli [--game-dir DIR] list\n"
                                 "       harlequay-cli [--game-dir DIR] count FILE...\n"
                                 "       harlequay-cli [--game-dir DIR] fix FILE...\n"
                                 "       harlequay-cli -h | --help | --version\n";

constexpr const char* Description =
    "Finds the tiles that cannot be removed from an island taken over in ANNO 1602\n"
    "and repairs them in the savegame.\n"
    "\n"
    "Commands:\n"
    "  list           one line per entry of the game's savegame catalogue, with four\n"
    "                 tab-separated columns: POSITION FILE COUNT NAME\n"
    "                 COUNT is the number of bad tiles, or \"-\" when the file cannot\n"
#ifdef _WIN32
    "                 be loaded; NAME is decoded from the system's ANSI code page;\n"
#else
    "                 be loaded; NAME is decoded from Windows-1252, printed as UTF-8;\n"
#endif
    "                 then each History Edition savegame found, newest first after\n"
    "                 \"Last game\": \"HE\", its full path, COUNT, and its file name\n"
    "                 without .gam (lastgame.gam as \"Last game\")\n"
    "  count FILE...  prints \"PATH: N bad tiles\" (\"1 bad tile\") for each file and\n"
    "                 changes nothing\n"
    "  fix FILE...    repairs each file in place and prints \"PATH: softened N tiles\"\n"
    "                 (\"softened 1 tile\"); a file without bad tiles is left untouched\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "\n"
    "Option, before the command:\n"
    "  --game-dir DIR the game's installation folder, with its savegame folder (or\n"
    "                 an anno1602 folder that holds one) and GAME.DAT; list and bare\n"
    "                 names use it, and nothing is looked up; or a History Edition\n"
    "                 folder (\"Anno 1602 History Edition\", which holds Savegame)\n"
    "\n"
#ifdef _WIN32
    "A FILE that holds a \\ or a / or a drive (C:) is a path from the current folder;\n"
#else
    "A FILE that holds a / is a path from the current folder;\n"
#endif
    "a bare name such as game00.gam is the file of that name in the current folder\n"
    "when there is one, else the one in the game's savegame folder. PATH is the file\n"
    "opened. Every argument after count or fix is taken as a FILE.\n"
    "\n"
#ifdef _WIN32
    "The game's installation is found through the registry value INSTALL_DIR of\n"
    "HKEY_CURRENT_USER\\Software\\ANNO1602; when that leads to none, through the\n"
    "records of GOG and Ubisoft Connect in HKEY_LOCAL_MACHINE.\n"
#else
    "The game's installation is found through the registry of a Wine prefix: the\n"
    "one named by WINEPREFIX; without it, the first of ~/.wine and the prefixes of\n"
    "Lutris, Bottles, Heroic, umu, Faugus, PlayOnLinux, CrossOver and Steam's\n"
    "Proton in every Steam library whose registry holds the game; else ~/.wine.\n"
#endif
    "The History Edition's savegames are found in Documents\\Anno 1602 History\n"
    "Edition\\Savegame (or Anno1602 History Edition), Documents being\n"
#ifdef _WIN32
    "the Documents folder the shell knows.\n"
#else
    "each Wine prefix's users' Documents, then XDG_DOCUMENTS_DIR or ~/Documents.\n"
#endif
    "--game-dir DIR names it instead.\n"
    "\n"
    "Errors go to standard error as \"harlequay-cli: MESSAGE\", and as\n"
    "\"harlequay-cli: PATH: MESSAGE\" when they concern one file; a file that fails\n"
    "prints nothing on standard output, and the next file is processed. A file that\n"
    "cannot be written back is reported with what became of it: unchanged, or\n"
    "holding part of the repair, which running fix again completes unless the\n"
    "write stopped inside a tile's id, as the message then says.\n"
    "On a terminal, control characters in names and paths are shown as a backslash\n"
    "and three octal digits (\\033 for ESC); a file or a pipe gets them unchanged.\n"
    "\n"
    "Exit status: 0 when everything succeeded, 1 when any file or the catalogue\n"
    "failed (including a catalogue entry shown with \"-\"), 2 for a usage error.\n"
#ifdef _WIN32
    "\n"
    "Text goes to a console as Unicode, and to a file or a pipe as UTF-8.\n"
#endif
    ;

// Writes `text` as a terminal may show it, or unchanged.
void Write(const Output& output, std::string_view text) {
    if (output.Terminal) {
        WriteTerminalText(output.Stream, text);
    } else {
        output.Stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

// One line "harlequay-cli: [SUBJECT: ]TEXT" on `err`.
void Error(const Output& err, std::string_view subject, std::string_view text) {
    err.Stream << Program << ": ";
    if (!subject.empty()) {
        Write(err, subject);
        err.Stream << ": ";
    }
    Write(err, text);
    err.Stream << '\n';
}

// "1 tile", "2 tiles", "0 tiles".
std::string Counted(std::int32_t count, const char* noun) {
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

std::int32_t Saturated(std::size_t count) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
}

// Why a file could not be opened to write it back.
std::string NotOpenedBecause(Refusal refusal) {
    switch (refusal) {
    case Refusal::Unknown:
        break;
    case Refusal::Missing:
        return "it no longer exists";
    case Refusal::NotAFile:
        return "it is no longer a file";
    case Refusal::ReadOnly:
        return "it is read-only";
    case Refusal::ReadOnlyMedium:
        return "it is on a read-only file system or medium";
    case Refusal::Locked:
        return "another program holds a lock on it";
    case Refusal::OpenElsewhere:
        return "another program has it open";
    }
    return "it cannot be opened for writing";
}

// What became of a file whose write-back failed, and what to do about it.
std::string WhatBecameOf(const WriteBackReport& report) {
    constexpr const char* Unchanged = "; the file is unchanged";
    const std::string written = Counted(Saturated(report.TilesWritten), "repaired tile");
    switch (report.Outcome) {
    case WriteBackOutcome::Written:
        break;
    case WriteBackOutcome::NotOpened:
        return NotOpenedBecause(report.Refused) + Unchanged;
    case WriteBackOutcome::Unreadable:
        return std::string("it cannot be read to make sure that it did not change") +
               (report.TilesWritten == 0 ? Unchanged
                                         : "; it holds " + written +
                                               ", and running fix again "
                                               "completes it");
    case WriteBackOutcome::Changed:
        if (report.TilesWritten == 0) {
            return std::string("it changed since it was read") + Unchanged;
        }
        return "another program changed it while it was written, after " + written +
               "; the rest were not written over its change";
    case WriteBackOutcome::ShortWrite:
        if (report.TileCut) {
            return std::string("the write stopped inside a tile's id") +
                   (report.TilesWritten == 0 ? "" : ", after " + written) +
                   "; that id is now neither bad nor repaired, and fix cannot find it again";
        }
        if (report.TilesWritten == 0) {
            return std::string("nothing could be written") + Unchanged;
        }
        return "the write stopped after " + written + "; running fix again completes it";
    case WriteBackOutcome::NotFlushed:
        return "the system cannot confirm that the repair reached the disk; the file may hold "
               "part of it, and running fix again completes it";
    }
    return {};
}

constexpr const char* NotFound = "Cannot find your 1602 installation directory";

// The engine's messages, should one arise, on `err`. The commands use the
// operations that report by their result, which show none.
class SessionMessages : public Messages {
public:
    explicit SessionMessages(const Output& err) : err_(err) {}
    void ShowMessage(const std::string& text) override { Error(err_, {}, text); }

private:
    const Output& err_;
};

// The engine asks for a folder browser only in the lookup that may show one,
// which the commands never run: they take discovery's findings instead.
class NoFolderBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string&, std::string&) override {
        throw std::logic_error("harlequay-cli has no folder browser to show");
    }
};

// Where the game was found for this run.
struct FoundGame {
    std::string Installation; // empty when none
    std::vector<std::string> HistoryFolders;
};

// The registry as first read in this run: the game's entry does not change
// while we run, and reading it can mean parsing a large Wine registry.
class RegistryReadOnce : public Registry {
public:
    explicit RegistryReadOnce(Registry& inner) : inner_(inner) {}
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        return Remembered(values_, std::make_pair(keyPath, valueName),
                          [&] { return inner_.ReadValue(keyPath, valueName); });
    }
    std::string NativePath(const std::string& registryPath) override {
        return Remembered(paths_, registryPath, [&] { return inner_.NativePath(registryPath); });
    }

private:
    template <typename Map, typename Key, typename Read>
    static typename Map::mapped_type Remembered(Map& map, const Key& key, Read read) {
        auto found = map.find(key);
        if (found == map.end()) {
            found = map.emplace(key, read()).first;
        }
        return found->second;
    }

    Registry& inner_;
    std::map<std::pair<std::string, std::string>, RegistryLookup> values_;
    std::map<std::string, std::string> paths_;
};

// One run of a command: one Analyser for all its files, as the window has one.
class Session {
public:
    // With `gameDir`, the game is there: nothing is looked up.
    Session(Registry& registry, FileSystem& files, DocumentsFolders& documents,
            MachineRegistry& machine, Output out, Output err, std::optional<std::string> gameDir)
        : out_(out), err_(err), messages_(err_), registry_(registry), files_(files),
          analyser_(Services{messages_, browser_, registry_, files_, documents, machine}),
          gameDir_(std::move(gameDir)) {}

    int Count(const std::vector<std::string>& files) { return EachFile(files, &Session::CountOne); }
    int Fix(const std::vector<std::string>& files) { return EachFile(files, &Session::FixOne); }

    int List() {
        bool found = false;
        if (!Guarded({}, [&](std::string&) {
                found = !Found().Installation.empty() || !Found().HistoryFolders.empty();
                return true;
            })) {
            return Failure;
        }
        if (!found) {
            if (!gameDir_) {
                Error(err_, {}, NotFound);
            }
            return Failure;
        }
        bool ok = Found().Installation.empty() || ListCatalogue();
        for (const std::string& folder : Found().HistoryFolders) {
            ok = ListHistoryEdition(folder) && ok;
        }
        return ok ? Success : Failure;
    }

private:
    // The catalogue's lines of list; false when anything failed.
    bool ListCatalogue() {
        std::vector<std::string> names;
        if (!Guarded({}, [&](std::string&) { return Catalogue(names); })) {
            return false;
        }
        bool ok = true;
        const std::size_t entries =
            std::min<std::size_t>(names.size(), std::numeric_limits<std::int32_t>::max());
        std::vector<std::string> fileNames;
        for (std::size_t k = 0; k < entries; ++k) {
            fileNames.push_back(SavegameFileName(static_cast<std::int32_t>(k)));
        }
        // The folder is read once for all the names, not once for each.
        const std::optional<std::vector<std::string>> paths = InSavegameFolder(fileNames);
        for (std::size_t k = 0; k < entries; ++k) {
            const auto position = static_cast<std::int32_t>(k);
            const std::string& file = fileNames[k];
            // The game keeps a slot with no name and no file for each save
            // not made yet: there is nothing to list.
            if (names[k].empty() && paths && !files_.EntryExists((*paths)[k])) {
                continue;
            }
            std::string count = "-";
            if (paths) {
                ok = CountFor(file, (*paths)[k], count) && ok;
            } else {
                Error(err_, file, "there is no savegame folder to look in");
                ok = false;
            }
            // The name goes last: it may hold a tab, which must not shift the
            // other columns.
            out_.Stream << position << '\t' << file << '\t' << count << '\t';
            Write(out_, AnsiToUtf8(names[k]));
            out_.Stream << '\n';
        }
        return ok;
    }

    // The lines of list for one History Edition folder: "HE", the file's
    // path, its count and its name; false when any failed to load.
    bool ListHistoryEdition(const std::string& folder) {
        bool ok = true;
        for (const HistorySavegame& savegame : analyser_.HistorySavegames(folder)) {
            std::string count = "-";
            ok = CountFor(savegame.Path, savegame.Path, count) && ok;
            out_.Stream << "HE\t";
            Write(out_, savegame.Path);
            out_.Stream << '\t' << count << '\t';
            Write(out_, savegame.Name);
            out_.Stream << '\n';
        }
        return ok;
    }

    // The bad tiles of the file at `path` into `count`, for a line of list
    // about `subject`; false, reported, when it cannot be loaded.
    bool CountFor(const std::string& subject, const std::string& path, std::string& count) {
        return Guarded(subject, [&](std::string& named) {
            if (!LoadFrom(path, named)) {
                return false;
            }
            count = std::to_string(analyser_.SoftenTiles(false));
            return true;
        });
    }

    using FileCommand = bool (Session::*)(const std::string& file, std::string& subject);

    // Runs `command` for each file, each guarded on its own.
    int EachFile(const std::vector<std::string>& files, FileCommand command) {
        bool ok = true;
        for (const std::string& file : files) {
            ok = Guarded(file,
                         [&](std::string& subject) { return (this->*command)(file, subject); }) &&
                 ok;
        }
        return ok ? Success : Failure;
    }

    // Runs `action` for one file, which may name the file better in
    // `subject` as it learns its path. Whatever it throws is reported about
    // the file and ends here. Returns the action's result, false for a throw.
    template <typename Action> bool Guarded(std::string subject, Action action) {
        try {
            return action(subject);
        } catch (...) {
            Error(err_, subject, ExceptionDisplayText(CaughtErrorMessage()));
            return false;
        }
    }

    // Loads the file at `path`, which then names it in `subject`; false when
    // there is no path or the load fails, both reported.
    bool LoadFrom(const std::optional<std::string>& path, std::string& subject) {
        if (!path) {
            return false;
        }
        subject = *path;
        const LoadReport report = analyser_.LoadFrom(*path);
        if (report.Outcome != LoadOutcome::Loaded) {
            Error(err_, {}, LoadFailureMessage(report));
            return false;
        }
        return true;
    }

    bool CountOne(const std::string& file, std::string& subject) {
        if (!LoadFrom(Resolve(file), subject)) {
            return false;
        }
        const std::int32_t bad = analyser_.SoftenTiles(false);
        Write(out_, analyser_.FileName);
        out_.Stream << ": " << Counted(bad, "bad tile") << '\n';
        return true;
    }

    bool FixOne(const std::string& file, std::string& subject) {
        if (!LoadFrom(Resolve(file), subject)) {
            return false;
        }
        std::int32_t softened = analyser_.SoftenTiles(true);
        // The window offers "Bugfix!" only when there is something to
        // repair; with nothing repaired the file is not opened for writing.
        if (softened > 0) {
            if (!WriteBack()) {
                return false;
            }
            // As the window counts: the tiles that the write put in the file.
            softened = Saturated(analyser_.LastWriteBack().TilesWritten);
        }
        Write(out_, analyser_.FileName);
        out_.Stream << ": softened " << Counted(softened, "tile") << '\n';
        return true;
    }

    // Writes the repair back; a failure names the file and says what became
    // of it, which the window's message leaves open.
    bool WriteBack() {
        const WriteBackReport& report = analyser_.WriteRepairs();
        if (report.Outcome == WriteBackOutcome::Written) {
            return true;
        }
        Error(err_, report.Path, "Cannot write back the savegame: " + WhatBecameOf(report));
        return false;
    }

    // The path that `file` names on the command line, or nothing when it
    // names none, which is then reported.
    std::optional<std::string> Resolve(const std::string& file) {
        if (file.empty()) {
            Error(err_, {}, "an empty FILE names no file");
            return std::nullopt;
        }
        if (file.find_first_of(PathSigns) != std::string::npos) {
            // The engine sees a folder part only in the system's own signs;
            // a path written with / alone gets the system's separator, which
            // the system reads the same.
            std::string path = file;
            if (!files_.HasFolderPart(path)) {
                std::replace(path.begin(), path.end(), '/', Separator);
            }
            return path;
        }
        const std::string here = std::string(".") + Separator + file;
        if (files_.FileExists(file)) {
            return here;
        }
        // A folder or a broken link of that name is not passed over for the
        // savegame folder's file: the player may have meant either.
        if (files_.EntryExists(file)) {
            Error(err_, here, "not a savegame file: a folder or a link to nothing");
            return std::nullopt;
        }
        if (SavegameFolder().empty()) {
            Error(err_, file,
                  "not in the current folder, and there is no savegame folder to look in");
            return std::nullopt;
        }
        return files_.Join(SavegameFolder(), file);
    }

    // The savegame folder's files of the catalogue's entries; nothing when
    // there is no savegame folder.
    std::optional<std::vector<std::string>>
    InSavegameFolder(const std::vector<std::string>& fileNames) {
        if (SavegameFolder().empty()) {
            return std::nullopt;
        }
        return files_.JoinEach(SavegameFolder(), fileNames);
    }

    // The savegame folder that bare names resolve against, found once for
    // the run: the installation's, else the first History Edition's; empty
    // when there is none, which is reported.
    const std::string& SavegameFolder() {
        if (!savegameFolder_) {
            const FoundGame& game = Found();
            if (!game.Installation.empty()) {
                const std::string folder = files_.Join(game.Installation, "savegame");
                savegameFolder_ = files_.DirectoryExists(folder) ? folder : std::string();
            } else if (!game.HistoryFolders.empty()) {
                savegameFolder_ = files_.Join(game.HistoryFolders.front(), "Savegame");
            } else {
                if (!gameDir_) {
                    Error(err_, {}, NotFound);
                }
                savegameFolder_ = std::string();
            }
        }
        return *savegameFolder_;
    }

    // The game, found once for the run: the folder --game-dir names, with
    // nothing looked up, or what discovery finds, which asks no one.
    const FoundGame& Found() {
        if (!found_) {
            FoundGame game;
            if (gameDir_) {
                if (IsHistoryEditionFolder(files_, *gameDir_)) {
                    game.HistoryFolders.push_back(*gameDir_);
                } else {
                    game.Installation = InstallationIn(files_, *gameDir_);
                }
                if (game.Installation.empty() && game.HistoryFolders.empty()) {
                    Error(err_, *gameDir_,
                          "no installation of the game: it holds no savegame folder");
                }
            } else {
                for (GameCandidate& candidate : analyser_.Discover()) {
                    if (candidate.Kind == GameKind::HistoryEdition) {
                        game.HistoryFolders.push_back(std::move(candidate.Folder));
                    } else if (game.Installation.empty()) {
                        game.Installation = std::move(candidate.Folder);
                    }
                }
            }
            found_ = std::move(game);
        }
        return *found_;
    }

    // Reads the installation's catalogue names into `names`; false, reported,
    // when the catalogue cannot be found or read.
    bool Catalogue(std::vector<std::string>& names) {
        const std::string& installation = Found().Installation;
        const std::string catalogue = files_.Join(installation, "GAME.DAT");
        if (!files_.FileExists(catalogue)) {
            Error(err_, catalogue, "Cannot find the savegame catalogue");
            return false;
        }
        std::optional<std::vector<std::string>> read = analyser_.ReadCatalogue(installation);
        if (!read) {
            Error(err_, catalogue, "Cannot open savegame");
            return false;
        }
        names = std::move(*read);
        return true;
    }

    Output out_;
    Output err_;
    SessionMessages messages_;
    NoFolderBrowser browser_;
    RegistryReadOnce registry_;
    FileSystem& files_;
    Analyser analyser_;
    std::optional<std::string> gameDir_;
    std::optional<FoundGame> found_;
    std::optional<std::string> savegameFolder_;
};

int Usage(const Output& err, const std::string& problem) {
    Error(err, {}, problem);
    err.Stream << Synopsis;
    return UsageError;
}

int RunCommand(std::vector<std::string> args, Registry& registry, FileSystem& files,
               DocumentsFolders& documents, MachineRegistry& machine, Output out, Output err) {
    // The options that come before the command.
    std::optional<std::string> gameDir;
    constexpr std::string_view GameDirOption = "--game-dir";
    while (!args.empty() && args.front().rfind(GameDirOption, 0) == 0) {
        std::string option = args.front();
        args.erase(args.begin());
        if (option.size() > GameDirOption.size() && option[GameDirOption.size()] == '=') {
            gameDir = option.substr(GameDirOption.size() + 1);
        } else if (option.size() == GameDirOption.size() && !args.empty()) {
            gameDir = args.front();
            args.erase(args.begin());
        } else if (option.size() == GameDirOption.size()) {
            return Usage(err, "--game-dir needs a folder");
        } else {
            return Usage(err, "unknown option '" + option + "'");
        }
        if (gameDir->empty()) {
            return Usage(err, "--game-dir needs a folder");
        }
    }
    if (args.empty()) {
        return Usage(err, "no command given");
    }
    const std::string& command = args.front();
    const std::vector<std::string> given(args.begin() + 1, args.end());

    if (command == "--help" || command == "-h" || command == "--version") {
        if (!given.empty()) {
            return Usage(err, command + " takes no arguments");
        }
        if (command != "--version") {
            out.Stream << Synopsis << '\n' << Description;
        } else {
            out.Stream << Program << ' ' << HARLEQUAY_VERSION << '\n';
        }
        return Success;
    }
    if (command == "list") {
        if (!given.empty()) {
            return Usage(err, "list takes no files");
        }
        return Session(registry, files, documents, machine, out, err, gameDir).List();
    }
    if (command == "count" || command == "fix") {
        if (given.empty()) {
            return Usage(err, command + " needs at least one FILE");
        }
        Session session(registry, files, documents, machine, out, err, gameDir);
        return command == "count" ? session.Count(given) : session.Fix(given);
    }
    return Usage(err, "unknown command '" + command + "'");
}

} // namespace

int Run(const std::vector<std::string>& args, Registry& registry, FileSystem& files,
        DocumentsFolders& documents, MachineRegistry& machine, Output out, Output err) {
    try {
        return RunCommand(args, registry, files, documents, machine, out, err);
    } catch (...) {
        return ReportUncaught(err);
    }
}

int RunNative(const std::vector<std::string>& args, Output out, Output err) {
    int status = Failure;
    try {
        const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
        const std::unique_ptr<Registry> registry = CreateNativeRegistry(*files, InstallDirEntry());
        const std::unique_ptr<DocumentsFolders> documents = CreateNativeDocumentsFolders(*files);
        const std::unique_ptr<MachineRegistry> machine = CreateNativeMachineRegistry();
        status = Run(args, *registry, *files, *documents, *machine, out, err);
    } catch (...) {
        return ReportUncaught(err);
    }
    // Results lost on the way out (a full disk, a closed pipe) are a failure too.
    if (!out.Stream.flush()) {
        err.Stream << Program << ": cannot write to standard output\n";
        return status == Success ? Failure : status;
    }
    return status;
}

int ReportUncaught(Output err) noexcept {
    try {
        err.Stream << Program << ": ";
        Write(err, ExceptionDisplayText(CaughtErrorMessage()));
        err.Stream << '\n';
    } catch (...) {
        // Standard error itself failed: there is nowhere left to tell.
    }
    return Failure;
}

} // namespace harlequay::cli
