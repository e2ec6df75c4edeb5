// Writes a synthetic savegame of the given size for whole-process timing.
#include "Synthetic.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_savegame OUT [MiB]\n");
        return 2;
    }
    const std::size_t mib = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 256;
    harlequay::bench::SyntheticContents contents;
    const std::string image = harlequay::bench::MakeSavegame(mib << 20, &contents);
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
