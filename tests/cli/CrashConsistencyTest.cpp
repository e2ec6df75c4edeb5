// Kills `harlequay-cli fix` at moments spread over a whole run of it on a
// large savegame, and checks that no kill leaves the savegame in a state other
// than "as it was, apart from some repaired tile ids", and that a further fix
// always completes the repair.
#include "ChildProcess.h"
#include "SavegameBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace harlequay::test {
namespace {

constexpr std::size_t TargetSize = std::size_t{32} << 20;
constexpr int TimedKills = 8;
constexpr int WatchedKills = 4;
// Further watched kills, made only until one lands inside the write.
constexpr int ExtraKills = 40;

// The savegame before and after its repair, built here rather than by the
// engine: the repaired image is the original with 2631 written at the offset
// of every bad tile id that the fixture placed.
struct LargeSavegame {
    std::string Original;
    std::string Repaired;
    std::vector<std::uint32_t> BadTiles; // offsets of the bad tile ids
};

// A building chunk of `count` tiles in a repeating pattern of bad and good
// tiles, with the offsets of its bad tile ids relative to the chunk's start.
struct HouseTemplate {
    std::string Bytes;
    std::vector<std::uint32_t> BadTiles;
};

HouseTemplate MakeHouse(std::uint32_t count) {
    const Tile pattern[] = {
        {421, TileFlags(7, 0), 1},  // bad by field A
        {422, TileFlags(0, 7), 2},  // bad by field B
        {423, TileFlags(7, 7), 3},  // bad by both
        {425, TileFlags(7, 7), 4},  // id not bad
        {424, TileFlags(7, 15), 5}, // bad by field A
        {421, TileFlags(3, 15), 6}, // fields not 7
        {2631, TileFlags(7, 7), 7}, // already repaired
        {422, 0xFFFFFFFFu, 8},      // field A is 7, field B is 15
    };
    constexpr bool bad[] = {true, true, true, false, true, false, false, true};
    std::vector<Tile> tiles;
    HouseTemplate house;
    for (std::uint32_t k = 0; k < count; ++k) {
        tiles.push_back(pattern[k % 8]);
        if (bad[k % 8]) {
            house.BadTiles.push_back(20 + 8 * k);
        }
    }
    house.Bytes = SavegameBuilder().House(tiles).Build();
    return house;
}

// Islands, each followed by two building chunks and then a large chunk of
// another kind whose entries look like bad tiles but belong to no building
// chunk. Every chunk has an even length, so tile ids sit at even offsets and
// none straddles a page boundary, where the kernel may cut a killed write.
LargeSavegame MakeLargeSavegame() {
    const HouseTemplate big = MakeHouse(2048);
    const HouseTemplate small = MakeHouse(500);
    std::string decoys;
    for (int k = 0; k < 6000; ++k) {
        decoys += SavegameBuilder::Entry({421, TileFlags(7, 7)});
    }
    const std::string other =
        SavegameBuilder()
            .Chunk("SCHIFF", static_cast<std::uint32_t>(decoys.size()), decoys)
            .Build();

    LargeSavegame savegame;
    std::string& image = savegame.Original;
    image.reserve(TargetSize + big.Bytes.size() + small.Bytes.size() + other.size() + 256);
    image += SavegameBuilder().Chunk("SZENE", 8, std::string(8, '\x11')).Build();
    for (std::size_t island = 0; image.size() < TargetSize; ++island) {
        image += SavegameBuilder().Island(static_cast<std::uint8_t>(island % 251)).Build();
        for (const HouseTemplate* house : {&big, &small}) {
            const auto start = static_cast<std::uint32_t>(image.size());
            image += house->Bytes;
            for (const std::uint32_t offset : house->BadTiles) {
                savegame.BadTiles.push_back(start + offset);
            }
        }
        image += other;
    }
    savegame.Repaired = image;
    for (const std::uint32_t offset : savegame.BadTiles) {
        savegame.Repaired[offset] = '\x47'; // 2631, little-endian
        savegame.Repaired[offset + 1] = '\x0A';
    }
    return savegame;
}

// Puts `bytes` back over the file in place, as the game would rewrite it,
// without truncating it first.
void Overwrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(bytes.size())) << path;
}

// Reads the whole file into `buffer`, reusing its memory: faulting in fresh
// tens of MiB each time costs more than the read.
void ReadInto(const std::string& path, std::string& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    buffer.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got =
            ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    ASSERT_EQ(done, buffer.size()) << path;
}

// The first offset at which `file` holds neither the original nor the
// repaired byte, or npos. Compares block by block so that the common case,
// a block equal to one of the two, costs two memcmp calls.
std::size_t FirstForeignByte(const std::string& file, const LargeSavegame& savegame) {
    constexpr std::size_t Block = 4096;
    for (std::size_t start = 0; start < file.size(); start += Block) {
        const std::size_t length = std::min(Block, file.size() - start);
        if (std::memcmp(file.data() + start, savegame.Original.data() + start, length) == 0 ||
            std::memcmp(file.data() + start, savegame.Repaired.data() + start, length) == 0) {
            continue;
        }
        for (std::size_t at = start; at < start + length; ++at) {
            if (file[at] != savegame.Original[at] && file[at] != savegame.Repaired[at]) {
                return at;
            }
        }
    }
    return std::string::npos;
}

std::size_t RepairedTiles(const std::string& file, const LargeSavegame& savegame) {
    std::size_t repaired = 0;
    for (const std::uint32_t offset : savegame.BadTiles) {
        if (file[offset] == '\x47' && file[offset + 1] == '\x0A') {
            ++repaired;
        }
    }
    return repaired;
}

// True when the process `id` holds a flock on the file `file`, as
// /proc/locks lists it: "1: FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE ...",
// with the device numbers in hex.
bool HoldsFlock(unsigned long id, const struct stat& file) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, device;
        unsigned long owner = 0;
        fields >> number >> kind >> advisory >> access >> owner >> device;
        unsigned high = 0;
        unsigned low = 0;
        unsigned long long inode = 0;
        if (kind == "FLOCK" && owner == id &&
            std::sscanf(device.c_str(), "%x:%x:%llu", &high, &low, &inode) == 3 &&
            high == major(file.st_dev) && low == minor(file.st_dev) && inode == file.st_ino) {
            return true;
        }
    }
    return false;
}

// Waits until the file's tile id at `offset` reads 2631, which tells that the
// write is under way and has got that far, or until the child has ended. The
// file is opened only once the child's exclusive open holds it, which it
// would refuse while this process has the file open.
void AwaitRepairedTile(const std::string& path, std::size_t offset, const Child& child) {
    struct stat file {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0) << path;
    while (!HoldsFlock(child.Id(), file) && !child.Ended()) {
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    unsigned char id[2] = {};
    for (unsigned spin = 0;; ++spin) {
        if (::pread(fd, id, 2, static_cast<off_t>(offset)) == 2 && id[0] == 0x47 && id[1] == 0x0A) {
            break;
        }
        if (spin % 64 == 0 && child.Ended()) {
            break;
        }
    }
    ::close(fd);
}

enum Outcome { Untouched, Partial, Complete };

TEST(CrashConsistencyTest, SigkillDuringFixNeverLeavesAnythingButRepairedTiles) {
    TempDir temp;
    const LargeSavegame savegame = MakeLargeSavegame();
    ASSERT_GE(savegame.Original.size(), TargetSize);
    const std::string path = temp.WriteFile("saves/huge.gam", savegame.Original);
    std::vector<std::string> environment = SanitizerEnvironment();
    environment.push_back("HOME=" + temp / "home");
    environment.push_back("WINEPREFIX=" + temp / "prefix");
    const std::size_t bad = savegame.BadTiles.size();
    auto fixed = [&path](std::size_t softened) {
        return path + ": softened " + std::to_string(softened) +
               (softened == 1 ? " tile\n" : " tiles\n");
    };

    // One whole run, to learn over how long to spread the timed kills.
    const auto started = std::chrono::steady_clock::now();
    const ChildResult whole = RunChild(HARLEQUAY_CLI, {"fix", path}, environment);
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
    ASSERT_EQ(whole.Out, fixed(bad));
    std::string file; // the savegame as read back; one buffer for every read
    ASSERT_NO_FATAL_FAILURE(ReadInto(path, file));
    ASSERT_TRUE(file == savegame.Repaired);
    bool original = false;

    // Most kills come after delays spread over a bit more than one run. The
    // write itself takes a few milliseconds of it, so the others wait until
    // the write has reached a given tile: a quarter of the way, half way, ...
    // The test has shown nothing unless a kill cut a write short, so watched
    // kills go on until one has.
    int outcomes[3] = {};
    for (int kill = 0; kill < TimedKills + WatchedKills ||
                       (outcomes[Partial] == 0 && kill < TimedKills + WatchedKills + ExtraKills);
         ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        if (!original) {
            ASSERT_NO_FATAL_FAILURE(Overwrite(path, savegame.Original));
        }
        {
            Child child(HARLEQUAY_CLI, {"fix", path}, environment);
            if (kill < TimedKills) {
                std::this_thread::sleep_for(duration * 5 / 4 * kill / (TimedKills - 1));
            } else {
                const auto watched = static_cast<std::size_t>((kill - TimedKills) % WatchedKills);
                AwaitRepairedTile(path, savegame.BadTiles[bad * watched / WatchedKills], child);
            }
            child.Kill(SIGKILL);
            const ChildResult killed = child.Wait();
            // The kill may come after the run ended on its own.
            EXPECT_TRUE((killed.Signal == SIGKILL) || (killed.Exited && killed.ExitCode == 0))
                << "exit " << killed.ExitCode << ", signal " << killed.Signal << ": " << killed.Err;
        }

        ASSERT_NO_FATAL_FAILURE(ReadInto(path, file));
        ASSERT_EQ(file.size(), savegame.Original.size());
        const std::size_t foreign = FirstForeignByte(file, savegame);
        ASSERT_EQ(foreign, std::string::npos) << "byte " << foreign << " is neither original "
                                              << "nor repaired";
        const std::size_t repaired = RepairedTiles(file, savegame);
        const Outcome outcome = repaired == 0 ? Untouched : repaired == bad ? Complete : Partial;
        ++outcomes[outcome];
        original = outcome == Untouched;

        // A fix after a write cut short repairs exactly the tiles it missed.
        if (outcome == Partial) {
            const ChildResult again = RunChild(HARLEQUAY_CLI, {"fix", path}, environment);
            EXPECT_EQ(again.ExitCode, 0) << again.Err;
            EXPECT_EQ(again.Out, fixed(bad - repaired));
            ASSERT_NO_FATAL_FAILURE(ReadInto(path, file));
            ASSERT_TRUE(file == savegame.Repaired);
        }
    }

    // Whatever the last kill left, a final fix completes the repair.
    const ChildResult last = RunChild(HARLEQUAY_CLI, {"fix", path}, environment);
    EXPECT_EQ(last.ExitCode, 0) << last.Err;
    ASSERT_NO_FATAL_FAILURE(ReadInto(path, file));
    EXPECT_TRUE(file == savegame.Repaired);
    const ChildResult count = RunChild(HARLEQUAY_CLI, {"count", path}, environment);
    EXPECT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(count.Out, path + ": 0 bad tiles\n");

    EXPECT_GE(outcomes[Partial], 1) << "no kill landed while the write was under way";
    // Where the other kills landed depends on timing; it is shown, not checked.
    std::cout << "one run: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()
              << " ms; after the kills: " << outcomes[Untouched] << " untouched, "
              << outcomes[Partial] << " partly repaired, " << outcomes[Complete]
              << " fully repaired\n";
}

} // namespace
} // namespace harlequay::test
