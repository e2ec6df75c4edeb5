#include "WinePrefix.h"

#include "Unicode.h"

#include <algorithm>
#include <set>

namespace harlequay {
namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// How a launcher's folder holds Wine's own layout.
enum class Form {
    Wine,         // the folder is the prefix
    Proton,       // Proton keeps the prefix in the folder's "pfx"
    WineOrProton, // either, as the game was last run
};

struct Place {
    const char* Folder; // below the home folder
    bool EachSubfolder; // one prefix per subfolder, rather than the folder itself
    Form Holds;
};

// The search order. ~/.wine comes first, so that a game found there before
// the launchers were searched is still found there.
constexpr Place Places[] = {
    {".wine", false, Form::Wine},
    {"Games", true, Form::Wine}, // Lutris
    {".local/share/bottles/bottles", true, Form::Wine},
    {".var/app/com.usebottles.bottles/data/bottles/bottles", true, Form::Wine},
    // Heroic keeps one prefix per game below "default", which is itself the
    // prefix of games left on the default settings; older versions kept the
    // games' prefixes beside it.
    {"Games/Heroic/Prefixes/default", true, Form::WineOrProton},
    {"Games/Heroic/Prefixes", true, Form::WineOrProton},
    {".PlayOnLinux/wineprefix", true, Form::Wine},
    {".cxoffice", true, Form::Wine}, // CrossOver's bottles
    // ~/.steam/steam usually leads to the second.
    {".steam/steam/steamapps/compatdata", true, Form::Proton},
    {".local/share/Steam/steamapps/compatdata", true, Form::Proton},
};

} // namespace

std::vector<std::string> FindWinePrefixes(const WineEnvironment& environment, FileSystem& files) {
    std::vector<std::string> found;
    std::set<std::string> seen;
    const auto consider = [&](const std::string& folder) {
        if (files.DirectoryExists(JoinPath(folder, "drive_c")) &&
            seen.insert(files.CanonicalPath(folder)).second) {
            found.push_back(folder);
        }
    };
    if (!environment.WinePrefix.empty()) {
        consider(environment.WinePrefix);
    }
    // Without a home folder there is nowhere to search.
    if (environment.Home.empty()) {
        return found;
    }
    for (const Place& place : Places) {
        const std::string base = JoinPath(environment.Home, place.Folder);
        std::vector<std::string> folders;
        if (place.EachSubfolder) {
            std::vector<std::string> names = files.Subfolders(base);
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                folders.push_back(JoinPath(base, name));
            }
        } else {
            folders.push_back(base);
        }
        for (const std::string& folder : folders) {
            if (place.Holds != Form::Proton) {
                consider(folder);
            }
            if (place.Holds != Form::Wine) {
                consider(JoinPath(folder, "pfx"));
            }
        }
    }
    return found;
}

bool HoldsGame(const std::string& prefix, const RegistryEntry& installDir, FileSystem& files) {
    WineRegistry registry(prefix, files);
    const RegistryLookup lookup = registry.ReadValue(installDir.Key, installDir.Value);
    if (!lookup.Value || (lookup.Value->Type != RegSz && lookup.Value->Type != RegExpandSz)) {
        return false;
    }
    const std::string stored = RegistryTextToUtf8(lookup.Value->Data);
    // A path with an unexpanded reference such as "%ProgramFiles%" stays
    // relative: it names no folder of the prefix.
    const std::string folder = stored.empty() ? std::string() : registry.NativePath(stored);
    return !folder.empty() && folder.front() == '/' && files.DirectoryExists(folder);
}

std::string ChooseWinePrefix(const WineEnvironment& environment, const RegistryEntry& installDir,
                             FileSystem& files) {
    if (!environment.WinePrefix.empty()) {
        return environment.WinePrefix;
    }
    for (const std::string& prefix : FindWinePrefixes(environment, files)) {
        try {
            if (HoldsGame(prefix, installDir, files)) {
                return prefix;
            }
        } catch (const PlatformError&) {
            // A registry too large for memory is passed over like any other
            // that cannot be read.
        }
    }
    return JoinPath(environment.Home, ".wine");
}

ChosenWineRegistry::ChosenWineRegistry(WineEnvironment environment, RegistryEntry installDir,
                                       FileSystem& files)
    : environment_(std::move(environment)), installDir_(std::move(installDir)), files_(files) {}

RegistryLookup ChosenWineRegistry::ReadValue(const std::string& keyPath,
                                             const std::string& valueName) {
    return Chosen().ReadValue(keyPath, valueName);
}

std::string ChosenWineRegistry::NativePath(const std::string& registryPath) {
    return Chosen().NativePath(registryPath);
}

WineRegistry& ChosenWineRegistry::Chosen() {
    if (!chosen_) {
        chosen_.emplace(ChooseWinePrefix(environment_, installDir_, files_), files_);
    }
    return *chosen_;
}

} // namespace harlequay
