// Savegames for the tests of harlequay-cli.
#pragma once

#include "SavegameBuilder.h"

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

} // namespace harlequay::test
