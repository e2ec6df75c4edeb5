// The program's write-back beside other ways of writing the repaired tile
// ids. Each round copies the savegame afresh and repairs it in four ways, in
// turns:
//   cli      `harlequay-cli fix` as a whole process (load, repair, write-back);
//   program  Analyser::WriteBack as it is: the check that the file is still as
//            loaded, then each range of repaired ids checked again and written;
//   tiles    the same first check, then one request per repaired tile id;
//   pages    the same first check, then one request per 4 KiB page holding
//            repairs, from its first repaired byte to its last.
// For the three in-process ways the time is that of the write-back alone,
// then that of an fdatasync right after it (how long the disk still had to
// write). Every way must leave the same bytes in the file.
// Usage: fix_write SAVEGAME WORK_FOLDER ROUNDS HARLEQUAY_CLI
#include "Engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using namespace harlequay;
using Clock = std::chrono::steady_clock;

constexpr std::size_t Page = 4096;
constexpr std::size_t CheckBlock = std::size_t{1} << 20;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Way {
    std::vector<double> Write, Sync;
    std::size_t Requests = 0;
    std::size_t Bytes = 0;
};

// Each request: offset and length.
using Requests = std::vector<std::pair<std::size_t, std::size_t>>;

// The check WriteBack makes, over a file that holds the original: read in
// blocks and compare. Then the given requests from the repaired image.
bool CheckAndWrite(const std::string& path, const std::string& original,
                   const std::uint8_t* repaired, const Requests& requests) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    std::vector<char> block(CheckBlock);
    bool ok = true;
    for (std::size_t at = 0; ok && at < original.size(); at += CheckBlock) {
        const std::size_t length = std::min(CheckBlock, original.size() - at);
        ok = ::pread(fd, block.data(), length, static_cast<off_t>(at)) ==
                 static_cast<ssize_t>(length) &&
             std::memcmp(block.data(), original.data() + at, length) == 0;
    }
    for (const auto& [offset, length] : requests) {
        ok = ok && ::pwrite(fd, repaired + offset, length, static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(length);
    }
    ::close(fd);
    return ok;
}

double SyncMs(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const Clock::time_point start = Clock::now();
    ::fdatasync(fd);
    const double ms = Ms(Clock::now() - start);
    ::close(fd);
    return ms;
}

// A fresh copy of the savegame, already on the disk and read once, as a
// savegame is that was just counted.
void Fresh(const std::string& original, const std::string& path) {
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    SyncMs(path);
    ReadAll(path);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: fix_write SAVEGAME WORK_FOLDER ROUNDS HARLEQUAY_CLI\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string path = std::string(argv[2]) + "/fix.gam";
    const int rounds = std::atoi(argv[3]);
    const std::string cli = argv[4];
    const std::string original = ReadAll(source);

    // The repaired image, and where it differs from the original.
    Fresh(source, path);
    std::string repaired;
    {
        bench::Engine engine;
        if (!engine.analyser.Load(path)) {
            return 1;
        }
        engine.analyser.SoftenTiles(true);
        repaired.assign(reinterpret_cast<const char*>(engine.analyser.Data), original.size());
    }
    Requests tiles;
    std::map<std::size_t, std::pair<std::size_t, std::size_t>> pageSpans;
    for (std::size_t at = 0; at < original.size(); ++at) {
        if (original[at] != repaired[at]) {
            tiles.emplace_back(at, 2);
            auto [span, added] = pageSpans.try_emplace(at / Page, at, at + 2);
            span->second.second = at + 2;
            ++at;
        }
    }
    Requests pages;
    for (const auto& [page, span] : pageSpans) {
        pages.emplace_back(span.first, span.second - span.first);
    }
    const auto* repairedBytes = reinterpret_cast<const std::uint8_t*>(repaired.data());

    std::map<std::string, Way> ways;
    const char* order[] = {"cli", "program", "tiles", "pages"};
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 4; ++k) {
            const std::string way = order[(k + round) % 4];
            Fresh(source, path);
            Way& w = ways[way];
            if (way == "cli") {
                const Clock::time_point start = Clock::now();
                const pid_t child = ::fork();
                if (child == 0) {
                    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
                        ::_exit(127);
                    }
                    ::execl(cli.c_str(), cli.c_str(), "fix", path.c_str(), nullptr);
                    ::_exit(127);
                }
                int status = 0;
                ::waitpid(child, &status, 0);
                w.Write.push_back(Ms(Clock::now() - start));
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    std::fprintf(stderr, "fix_write: harlequay-cli fix failed\n");
                    return 1;
                }
            } else {
                bench::Engine engine;
                if (!engine.analyser.Load(path)) {
                    return 1;
                }
                engine.analyser.SoftenTiles(true);
                const Clock::time_point start = Clock::now();
                const bool ok = way == "program" ? engine.analyser.WriteBack()
                                                 : CheckAndWrite(path, original, repairedBytes,
                                                                 way == "tiles" ? tiles : pages);
                w.Write.push_back(Ms(Clock::now() - start));
                w.Sync.push_back(SyncMs(path));
                if (!ok) {
                    std::fprintf(stderr, "fix_write: %s failed\n", way.c_str());
                    return 1;
                }
                // The program's requests are its own business.
                if (way != "program") {
                    const Requests& requests = way == "tiles" ? tiles : pages;
                    w.Requests = requests.size();
                    w.Bytes = 0;
                    for (const auto& request : requests) {
                        w.Bytes += request.second;
                    }
                }
            }
            if (ReadAll(path) != repaired) {
                std::fprintf(stderr, "fix_write: %s left other bytes\n", way.c_str());
                return 1;
            }
        }
    }

    std::printf("way\twrite_ms\tsync_after_ms\trequests\tbytes\n");
    for (const char* name : order) {
        const Way& w = ways[name];
        if (w.Requests == 0 && !w.Sync.empty()) {
            std::printf("%s\t%.1f\t%.1f\t-\t-\n", name, Median(w.Write), Median(w.Sync));
        } else if (w.Sync.empty()) {
            std::printf("%s\t%.1f\t-\t-\t-\n", name, Median(w.Write));
        } else {
            std::printf("%s\t%.1f\t%.1f\t%zu\t%zu\n", name, Median(w.Write), Median(w.Sync),
                        w.Requests, w.Bytes);
        }
    }
    return 0;
}
