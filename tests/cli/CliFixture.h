// What the tests of harlequay-cli share on every system: savegames with bad
// tiles, and a temporary folder in which the game can be installed, with the
// registry entry that the game's installer writes.
#pragma once

#include "ChildProcess.h"
#include "Savegames.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlequay::test {

// The path printed at the start of a result line, before ": ".
inline std::string PathOf(const std::string& line) {
    return line.substr(0, line.rfind(": "));
}

// Defined in CliTest_<os>.cpp: the registry is Wine's user.reg on Linux and
// the real registry on Windows.
class CliTest : public ::testing::Test {
protected:
    // Runs harlequay-cli in `workingFolder` (relative to the temporary
    // folder, which is the default); on Linux with WINEPREFIX and HOME inside
    // the temporary folder.
    ChildResult Cli(const std::vector<std::string>& args,
                    const std::string& workingFolder = {}) const;

    // Installs the game below the temporary folder, with an INSTALL_DIR that
    // holds its folder with a trailing backslash. Returns the savegame
    // folder's path relative to the temporary folder.
    std::string MakeInstallation() const;
    // The game's key with an INSTALL_DIR of type DWORD.
    void MakeDwordInstallDir() const;
    // The path of the installation's GAME.DAT.
    std::string CataloguePath() const;

#ifdef _WIN32
    FreshGameKey gameKey_;
#endif
    TempDir temp_;
};

} // namespace harlequay::test
