// What the environment tells of Wine on Linux: the registry of the prefix
// chosen from it, the prefixes' drives for the folder browser to offer, and
// the documents folders.
#include "Dialogs.h"
#include "Documents_linux.h"
#include "Registry.h"
#include "WinePrefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace harlequay {
namespace {

// The home folder from HOME, else from the account's entry in the password
// database.
std::string HomeFolder() {
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        return env;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// What WINEPREFIX and the home folder say, read anew on each call.
WineEnvironment Environment() {
    WineEnvironment environment;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr) {
        environment.WinePrefix = prefix;
    }
    environment.Home = HomeFolder();
    return environment;
}

// The documents folders of the environment at the time of each search.
class NativeDocumentsFolders : public DocumentsFolders {
public:
    explicit NativeDocumentsFolders(FileSystem& files) : files_(files) {}
    std::vector<DocumentsFolder> Find() override {
        return FindDocumentsFolders(Environment(), files_);
    }

private:
    FileSystem& files_;
};

} // namespace

std::unique_ptr<DocumentsFolders> CreateNativeDocumentsFolders(FileSystem& files) {
    return std::make_unique<NativeDocumentsFolders>(files);
}

std::unique_ptr<Registry> CreateNativeRegistry(FileSystem& files, FolderEntry installDir) {
    return std::make_unique<ChosenWineRegistry>(Environment(), std::move(installDir), files);
}

std::vector<Place> FolderBrowserPlaces(FileSystem& files) {
    std::vector<Place> places;
    for (FoundPrefix& prefix : FindLabelledWinePrefixes(Environment(), files)) {
        places.push_back({std::move(prefix.Source), files.Join(prefix.Folder, "drive_c")});
    }
    return places;
}

} // namespace harlequay
