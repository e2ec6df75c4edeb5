// Writes a synthetic savegame of the given size for whole-process timing:
// an ordinary one (rare or many bad ids) or a crafted one.
#include "Synthetic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using harlequay::bench::BadIdShare;
using harlequay::bench::Crafted;

struct Kind {
    const char* Name;
    bool Ordinary;
    BadIdShare Share; // of an ordinary savegame
    Crafted Shape;    // of a crafted one
};

constexpr Kind Kinds[] = {
    {"rare", true, BadIdShare::Rare, {}},
    {"many", true, BadIdShare::Many, {}},
    {"merging", false, {}, Crafted::Merging},
    {"overlapping", false, {}, Crafted::Overlapping},
    {"markers", false, {}, Crafted::Markers},
    {"rewalking", false, {}, Crafted::Rewalking},
    {"covered", false, {}, Crafted::Covered},
    {"lanes", false, {}, Crafted::Lanes},
    {"misaligned", false, {}, Crafted::MisalignedLanes},
};

} // namespace

int main(int argc, char** argv) {
    const char* const name = argc == 4 ? argv[3] : "rare";
    const Kind* kind = nullptr;
    for (const Kind& known : Kinds) {
        if (std::strcmp(name, known.Name) == 0) {
            kind = &known;
        }
    }
    if (argc < 2 || argc > 4 || kind == nullptr) {
        std::fprintf(stderr, "usage: make_savegame OUT [MiB [");
        for (const Kind& known : Kinds) {
            std::fprintf(stderr, "%s%s", &known == Kinds ? "" : "|", known.Name);
        }
        std::fprintf(stderr, "]]\n");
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
    image = kind->Ordinary ? harlequay::bench::MakeSavegame(size, &contents, kind->Share)
                           : harlequay::bench::MakeCraftedSavegame(kind->Shape, size);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    if (kind->Ordinary) {
        std::printf("%s: %zu bytes, %zu islands, %zu building chunks, %zu tiles, %zu bad tiles\n",
                    argv[1], image.size(), contents.Islands, contents.HouseChunks, contents.Tiles,
                    contents.BadTiles);
    } else {
        std::printf("%s: %zu bytes, crafted (%s)\n", argv[1], image.size(), name);
    }
    return 0;
}
