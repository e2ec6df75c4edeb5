#include "Documents_linux.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace harlequay {
namespace {

// user-dirs.dirs is a few lines; anything larger is not one.
constexpr std::uint64_t UserDirsLimit = 1 << 16;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string HostDocuments(const std::string& home, FileSystem& files) {
    const std::string userDirs = home + "/.config/user-dirs.dirs";
    if (const std::unique_ptr<File> file = files.OpenRead(userDirs)) {
        if (const std::optional<FileContents> text = ReadWhole(*file, UserDirsLimit)) {
            if (std::optional<std::string> named = XdgDocumentsDir(text->Bytes, home)) {
                return *named;
            }
        }
    }
    return home + "/Documents";
}

} // namespace

std::optional<std::string> XdgDocumentsDir(std::string_view userDirs, const std::string& home) {
    constexpr std::string_view Key = "XDG_DOCUMENTS_DIR=";
    std::optional<std::string> found;
    while (!userDirs.empty()) {
        const std::size_t end = std::min(userDirs.find('\n'), userDirs.size());
        const std::string_view line = Trimmed(userDirs.substr(0, end));
        userDirs.remove_prefix(std::min(end + 1, userDirs.size()));
        if (line.rfind(Key, 0) != 0) {
            continue;
        }
        // A quoted "$HOME/path" or "/path", shell quoting within.
        const std::string_view quoted = line.substr(Key.size());
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
            continue;
        }
        std::string value;
        const std::string_view inner = quoted.substr(1, quoted.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size()) {
                ++i;
            }
            value += inner[i];
        }
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            found = home;
            found->append(value, 5);
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
        // The last valid line counts, as the shell that sources it sees.
    }
    return found;
}

std::vector<DocumentsFolder> FindDocumentsFolders(const WineEnvironment& environment,
                                                  FileSystem& files) {
    std::vector<DocumentsFolder> found;
    std::set<std::string> seen;
    const auto add = [&](const std::string& path, std::string origin) {
        if (files.DirectoryExists(path) && seen.insert(files.CanonicalPath(path)).second) {
            found.push_back({path, std::move(origin)});
        }
    };
    for (const FoundPrefix& prefix : FindLabelledWinePrefixes(environment, files)) {
        const std::string users = files.Join(files.Join(prefix.Folder, "drive_c"), "users");
        std::vector<std::string> names = files.Subfolders(users);
        std::sort(names.begin(), names.end());
        for (const std::string& user : names) {
            add(files.Join(files.Join(users, user), "Documents"), prefix.Source + ", user " + user);
        }
    }
    if (!environment.Home.empty()) {
        add(HostDocuments(environment.Home, files), "Documents");
    }
    return found;
}

} // namespace harlequay
