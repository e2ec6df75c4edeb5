// Writes a synthetic savegame of the given size for whole-process timing.
#include "Synthetic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using harlequay::bench::BadIdShare;
    const bool shareGiven = argc == 4;
    const bool shareKnown =
        !shareGiven || std::strcmp(argv[3], "rare") == 0 || std::strcmp(argv[3], "many") == 0;
    if (argc < 2 || argc > 4 || !shareKnown) {
        std::fprintf(stderr, "usage: make_savegame OUT [MiB [rare|many]]\n");
        return 2;
    }
    const std::size_t mib = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 256;
    const BadIdShare share =
        shareGiven && std::strcmp(argv[3], "many") == 0 ? BadIdShare::Many : BadIdShare::Rare;
    harlequay::bench::SyntheticContents contents;
    const std::string image = harlequay::bench::MakeSavegame(mib << 20, &contents, share);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes, %zu islands, %zu building chunks, %zu tiles, %zu bad tiles\n",
                argv[1], image.size(), contents.Islands, contents.HouseChunks, contents.Tiles,
                contents.BadTiles);
    return 0;
}
