// What the tests of harlequay-cli share on every system: savegames with bad
// tiles, and a temporary folder in which the game can be installed, with the
// registry entry that the game's installer writes.
#pragma once

#include "ChildProcess.h"
#include "SavegameBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlequay::test {

// A savegame with some bad tiles among tiles that are not bad, and the same
// savegame as it must look once repaired.
struct Savegame {
    std::string Bytes;
    std::string Repaired;
};

inline Savegame MakeSavegame(int bad) {
    SavegameBuilder builder;
    builder.Chunk("SZENE", 4, "\x01\x02\x03\x04").Island(3);
    std::vector<Tile> tiles{{425, TileFlags(7, 7)}, {421, TileFlags(3, 15)}};
    for (int k = 0; k < bad; ++k) {
        const auto id = static_cast<std::uint16_t>(421 + k % 4);
        tiles.push_back({id, k % 2 == 0 ? TileFlags(7, 0) : TileFlags(0, 7), 0x5A5A});
    }
    const std::size_t body = builder.Offset() + 20;
    builder.House(tiles).Chunk("SHIP", 8, SavegameBuilder::Entry({422, TileFlags(7, 7)}));

    Savegame savegame{builder.Build(), builder.Build()};
    for (std::size_t k = 2; k < tiles.size(); ++k) {
        savegame.Repaired.replace(body + 8 * k, 2, LittleEndian16(2631));
    }
    return savegame;
}

// The path printed at the start of a result line, before ": ".
inline std::string PathOf(const std::string& line) {
    return line.substr(0, line.rfind(": "));
}

// Defined in CliTest_<os>.cpp: the registry is Wine's user.reg on Linux and
// the real registry on Windows.
class CliTest : public ::testing::Test {
protected:
    // Runs harlequay-cli; on Linux with WINEPREFIX and HOME inside the
    // temporary folder.
    ChildResult Cli(const std::vector<std::string>& args) const;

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
