// The peak memory of reading a large savegame catalogue: a GAME.DAT of the
// given size in a temporary installation folder, filled with the densest
// names (empty "Name:" lines), with bare line ends (the most lines), or with
// names of 40 letters. Prints the entries read and the process's peak
// resident set beside the file's size.
// Usage: catalogue_memory MiB [names|lines|long]
#include "Engine.h"
#include "TempDir.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace harlequay;

// Answers the folder browser with the installation folder.
class Browser : public FolderBrowser {
public:
    explicit Browser(std::string folder) : folder_(std::move(folder)) {}
    bool SelectDirectory(const std::string&, std::string& directory) override {
        directory = folder_;
        return true;
    }

private:
    std::string folder_;
};

long PeakKib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const char* const kind = argc >= 3 ? argv[2] : "names";
    const std::string line = std::strcmp(kind, "names") == 0   ? "Name:\n"
                             : std::strcmp(kind, "lines") == 0 ? "\n"
                             : std::strcmp(kind, "long") == 0
                                 ? "Name: \"" + std::string(40, 'x') + "\",\n"
                                 : "";
    if (argc < 2 || argc > 3 || line.empty()) {
        std::fprintf(stderr, "usage: catalogue_memory MiB [names|lines|long]\n");
        return 2;
    }
    const auto size = static_cast<std::size_t>(std::strtod(argv[1], nullptr) * (1 << 20));

    const test::TempDir temp("harlequay-catalogue");
    const std::string folder = temp.Str();
    temp.MakeDir("savegame");
    {
        // Written a piece at a time, so that writing it costs little memory.
        std::ofstream out(temp / "GAME.DAT", std::ios::binary);
        std::string piece = "Objekt:   SPIELNAME\n";
        std::size_t written = 0;
        while (written < size) {
            while (piece.size() < (std::size_t{1} << 20)) {
                piece += line;
            }
            const std::size_t count = std::min(piece.size(), size - written);
            out.write(piece.data(), static_cast<std::streamsize>(count));
            written += count;
            piece.clear();
        }
    }

    const long before = PeakKib();
    bench::NoMessages messages;
    Browser browser(folder);
    bench::NoDocuments documents;
    bench::NoMachineRegistry machine;
    bench::NoRegistry registry;
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    std::size_t entries = 0;
    {
        Analyser analyser(Services{messages, browser, registry, *files, documents, machine});
        entries = analyser.Savegames().size();
    }
    const long peak = PeakKib();
    std::printf("GAME.DAT of %zu bytes (%s): %zu entries; peak %.1f MiB (%.2f times the file; "
                "%.1f MiB before reading it)\n",
                size, kind, entries, static_cast<double>(peak) / 1024,
                static_cast<double>(peak) * 1024 / static_cast<double>(size),
                static_cast<double>(before) / 1024);
    return 0;
}
