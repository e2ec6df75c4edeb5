// Writes a synthetic savegame of the given size for whole-process timing:
// an ordinary one (rare or many bad ids) or a crafted one.
#include "Synthetic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    using harlequay::bench::BadIdShare;
    using harlequay::bench::Crafted;
    const char* const kind = argc == 4 ? argv[3] : "rare";
    const bool ordinary = std::strcmp(kind, "rare") == 0 || std::strcmp(kind, "many") == 0;
    const bool crafted = std::strcmp(kind, "merging") == 0 ||
                         std::strcmp(kind, "overlapping") == 0 ||
                         std::strcmp(kind, "markers") == 0 || std::strcmp(kind, "rewalking") == 0;
    if (argc < 2 || argc > 4 || !(ordinary || crafted)) {
        std::fprintf(
            stderr,
            "usage: make_savegame OUT [MiB [rare|many|merging|overlapping|markers|rewalking]]\n");
        return 2;
    }
    // In MiB, fractions allowed: "2.5" is 2.5 MiB.
    const double mib = argc >= 3 ? std::strtod(argv[2], nullptr) : 256;
    if (!(mib >= 0 && mib <= 2048)) {
        std::fprintf(stderr, "make_savegame: MiB must be between 0 and 2048\n");
        return 2;
    }
    const auto size = static_cast<std::size_t>(mib * (1 << 20));
    harlequay::bench::SyntheticContents contents;
    std::string image;
    if (ordinary) {
        const BadIdShare share =
            std::strcmp(kind, "many") == 0 ? BadIdShare::Many : BadIdShare::Rare;
        image = harlequay::bench::MakeSavegame(size, &contents, share);
    } else {
        const Crafted shape = std::strcmp(kind, "merging") == 0       ? Crafted::Merging
                              : std::strcmp(kind, "overlapping") == 0 ? Crafted::Overlapping
                              : std::strcmp(kind, "rewalking") == 0   ? Crafted::Rewalking
                                                                      : Crafted::Markers;
        image = harlequay::bench::MakeCraftedSavegame(shape, size);
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (ordinary) {
        std::printf("%s: %zu bytes, %zu islands, %zu building chunks, %zu tiles, %zu bad tiles\n",
                    argv[1], image.size(), contents.Islands, contents.HouseChunks, contents.Tiles,
                    contents.BadTiles);
    } else {
        std::printf("%s: %zu bytes, crafted (%s)\n", argv[1], image.size(), kind);
    }
    return 0;
}
