// The island scan and the tile walk over a 256 MiB synthetic savegame,
// beside what the hardware allows for the scan.
#include "Synthetic.h"
#include "engine/Analyser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using namespace harlequay;

constexpr std::size_t ImageSize = std::size_t{256} << 20;

class NoMessages : public Messages {
public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        std::abort();
    }
};

class NoBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string&, std::string&) override { return false; }
};

class NoRegistry : public Registry {
public:
    RegistryLookup ReadValue(const std::string&, const std::string&) override { return {}; }
    std::string NativePath(const std::string& path) override { return path; }
};

// The synthetic savegame as a file in memory-backed storage (/dev/shm when
// there is one), so that reading it costs a copy and no disk.
class SavegameFile {
public:
    SavegameFile() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "harlequay-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder_ = pattern;
        path_ = folder_ + "/synthetic.gam";
        const std::string image = bench::MakeSavegame(ImageSize, &contents_);
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + path_);
        }
    }
    ~SavegameFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    SavegameFile(const SavegameFile&) = delete;
    SavegameFile& operator=(const SavegameFile&) = delete;

    const std::string& Path() const { return path_; }
    const bench::SyntheticContents& Contents() const { return contents_; }

private:
    std::string folder_;
    std::string path_;
    bench::SyntheticContents contents_;
};

// An Analyser with its own services.
struct Engine {
    NoMessages messages;
    NoBrowser browser;
    NoRegistry registry;
    std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    Analyser analyser{Services{messages, browser, registry, *files}};
};

using Clock = std::chrono::steady_clock;

// The native file system, noting when the last read returned. Load scans
// right after its one read, so the time from then until Load returns is the
// island scan inside the real Load.
class ReadClockFileSystem : public FileSystem {
public:
    bool DirectoryExists(const std::string& path) override { return real_->DirectoryExists(path); }
    bool FileExists(const std::string& path) override { return real_->FileExists(path); }
    bool HasFolderPart(const std::string& path) override { return real_->HasFolderPart(path); }
    std::string Join(const std::string& folder, const std::string& name) override {
        return real_->Join(folder, name);
    }
    std::unique_ptr<harlequay::File> OpenRead(const std::string& path) override {
        std::unique_ptr<harlequay::File> file = real_->OpenRead(path);
        return file ? std::make_unique<ClockedFile>(std::move(file), ReadDone) : nullptr;
    }
    std::unique_ptr<harlequay::File> OpenExclusive(const std::string& path) override {
        return real_->OpenExclusive(path);
    }
    std::string CanonicalPath(const std::string& path) override {
        return real_->CanonicalPath(path);
    }
    std::vector<std::string> Subfolders(const std::string& path) override {
        return real_->Subfolders(path);
    }

    Clock::time_point ReadDone;

private:
    class ClockedFile : public harlequay::File {
    public:
        ClockedFile(std::unique_ptr<harlequay::File> inner, Clock::time_point& readDone)
            : inner_(std::move(inner)), readDone_(readDone) {}
        std::int64_t Length() override { return inner_->Length(); }
        std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) override {
            const std::size_t got = inner_->ReadAt(buffer, count, offset);
            readDone_ = Clock::now();
            return got;
        }
        std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) override {
            return inner_->WriteAt(buffer, count, offset);
        }

    private:
        std::unique_ptr<harlequay::File> inner_;
        Clock::time_point& readDone_;
    };

    std::unique_ptr<FileSystem> real_ = CreateNativeFileSystem();
};

// Made on first use and shared by every benchmark of this run.
const SavegameFile& File() {
    static const SavegameFile file;
    return file;
}

// The savegame loaded once: the buffer that the walks and counts share.
Engine& Loaded() {
    static Engine engine;
    if (engine.analyser.Data == nullptr && !engine.analyser.Load(File().Path())) {
        throw std::runtime_error("cannot load " + File().Path());
    }
    return engine;
}

void Throughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ImageSize));
}

// Load as the program runs it: allocate the image, read the file, scan it
// for islands.
void BM_Load(benchmark::State& state) {
    const std::string& path = File().Path();
    Engine engine;
    for (auto _ : state) {
        if (!engine.analyser.Load(path)) {
            state.SkipWithError("Load failed");
            return;
        }
    }
    if (engine.analyser.Islands.size() != File().Contents().Islands) {
        state.SkipWithError("the scan found another number of islands");
    }
    state.counters["islands"] = static_cast<double>(engine.analyser.Islands.size());
    Throughput(state);
}

// The island scan alone, timed inside the real Load: from the return of its
// read to the return of Load.
void BM_IslandScan(benchmark::State& state) {
    const std::string& path = File().Path();
    NoMessages messages;
    NoBrowser browser;
    NoRegistry registry;
    ReadClockFileSystem files;
    Analyser analyser(Services{messages, browser, registry, files});
    for (auto _ : state) {
        if (!analyser.Load(path)) {
            state.SkipWithError("Load failed");
            return;
        }
        const std::chrono::duration<double> scan = Clock::now() - files.ReadDone;
        state.SetIterationTime(scan.count());
    }
    if (analyser.Islands.size() != File().Contents().Islands) {
        state.SkipWithError("the scan found another number of islands");
    }
    Throughput(state);
}

// The part of Load before the scan, with the same calls: free the previous
// image, allocate, open, one read.
void BM_LoadWithoutScan(benchmark::State& state) {
    const std::string& path = File().Path();
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    ImageBuffer image;
    for (auto _ : state) {
        image.reset();
        const std::unique_ptr<harlequay::File> file = files->OpenRead(path);
        if (!file) {
            state.SkipWithError("cannot open the savegame");
            return;
        }
        const auto length = static_cast<std::size_t>(file->Length());
        image = AllocateImage(length);
        if (file->ReadAt(image.get(), length, 0) != length) {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(image.get());
    }
    Throughput(state);
}

// The same read into a plain malloc buffer, which the kernel backs with
// 4 KiB pages faulted in one by one: why images are not allocated so.
void BM_LoadWithoutScanIntoMalloc(benchmark::State& state) {
    const std::string& path = File().Path();
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    for (auto _ : state) {
        const std::unique_ptr<harlequay::File> file = files->OpenRead(path);
        if (!file) {
            state.SkipWithError("cannot open the savegame");
            return;
        }
        const auto length = static_cast<std::size_t>(file->Length());
        const std::unique_ptr<std::uint8_t, decltype(&std::free)> image(
            static_cast<std::uint8_t*>(std::malloc(length)), &std::free);
        if (!image || file->ReadAt(image.get(), length, 0) != length) {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(image.get());
    }
    Throughput(state);
}

// The tile walk: SoftenTiles(false) over every island of the loaded image.
void BM_TileWalk(benchmark::State& state) {
    Analyser& analyser = Loaded().analyser;
    std::int32_t count = 0;
    for (auto _ : state) {
        count = analyser.SoftenTiles(false);
        benchmark::DoNotOptimize(count);
    }
    if (static_cast<std::size_t>(count) != File().Contents().BadTiles) {
        state.SkipWithError("the walk counted another number of bad tiles");
    }
    state.counters["bad_tiles"] = count;
    Throughput(state);
}

// The practical limit for the scan: memchr for 'I', then the other 5 bytes.
void BM_MemchrCount(benchmark::State& state) {
    const Analyser& analyser = Loaded().analyser;
    std::size_t found = 0;
    for (auto _ : state) {
        found = bench::MemchrMarkerCount(analyser.Data, static_cast<std::size_t>(analyser.Size));
        benchmark::DoNotOptimize(found);
    }
    if (found != File().Contents().Islands) {
        state.SkipWithError("memchr found another number of markers");
    }
    Throughput(state);
}

// The memchr count over a malloc copy of the image (4 KiB pages): the cost
// of TLB misses.
void BM_MemchrCountSmallPages(benchmark::State& state) {
    const Analyser& analyser = Loaded().analyser;
    const auto size = static_cast<std::size_t>(analyser.Size);
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> copy(
        static_cast<std::uint8_t*>(std::malloc(size)), &std::free);
    if (!copy) {
        state.SkipWithError("out of memory");
        return;
    }
    std::memcpy(copy.get(), analyser.Data, size);
    std::size_t found = 0;
    for (auto _ : state) {
        found = bench::MemchrMarkerCount(copy.get(), size);
        benchmark::DoNotOptimize(found);
    }
    if (found != File().Contents().Islands) {
        state.SkipWithError("memchr found another number of markers");
    }
    Throughput(state);
}

// A possible layout, not the program's: walk each island's building chunks
// as soon as the scan finds its marker, so that the scan then passes over
// bytes the walk has just brought into the cache, and memory is read once
// instead of twice. Compare with the island scan plus the tile walk.
void BM_ScanAndWalkFused(benchmark::State& state) {
    Analyser& analyser = Loaded().analyser;
    std::uint8_t* const data = analyser.Data;
    const auto size = static_cast<std::size_t>(analyser.Size);
    std::uint8_t* const end = data + size;
    std::size_t islands = 0;
    std::int64_t bad = 0;
    for (auto _ : state) {
        islands = 0;
        bad = 0;
        std::uint8_t* const last = data + size - 6;
        for (std::uint8_t* at = data; at <= last; ++at) {
            at = static_cast<std::uint8_t*>(
                std::memchr(at, 'I', static_cast<std::size_t>(last - at) + 1));
            if (at == nullptr) {
                break;
            }
            if (std::memcmp(at + 1, "NSEL5", 5) == 0 && end - at > 20) {
                ++islands;
                bad += Insel(at + 20, at[20]).SoftenTiles(data, end, false);
            }
        }
        benchmark::DoNotOptimize(bad);
    }
    if (islands != File().Contents().Islands ||
        static_cast<std::size_t>(bad) != File().Contents().BadTiles) {
        state.SkipWithError("the fused pass found other islands or tiles");
    }
    Throughput(state);
}

// The baseline: compare 6 bytes at every position.
void BM_StraightScan(benchmark::State& state) {
    const Analyser& analyser = Loaded().analyser;
    const std::uint8_t* const data = analyser.Data;
    const auto size = static_cast<std::size_t>(analyser.Size);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::size_t i = 0; i + 6 <= size; ++i) {
            if (std::memcmp(data + i, "INSEL5", 6) == 0) {
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != File().Contents().Islands) {
        state.SkipWithError("the straight scan found another number of markers");
    }
    Throughput(state);
}

// glibc's memmem, for the record.
void BM_Memmem(benchmark::State& state) {
    const Analyser& analyser = Loaded().analyser;
    const std::uint8_t* const data = analyser.Data;
    const auto size = static_cast<std::size_t>(analyser.Size);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const void* at = data;;) {
            const auto offset =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data);
            at = memmem(at, size - offset, "INSEL5", 6);
            if (at == nullptr) {
                break;
            }
            ++found;
            at = static_cast<const std::uint8_t*>(at) + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != File().Contents().Islands) {
        state.SkipWithError("memmem found another number of markers");
    }
    Throughput(state);
}

// Wall time, after a warm-up that takes first-touch costs (page cache,
// huge page compaction) out of the measurement.
void Timed(benchmark::internal::Benchmark* run) {
    run->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);
}

BENCHMARK(BM_Load)->Apply(Timed);
BENCHMARK(BM_IslandScan)->Unit(benchmark::kMillisecond)->UseManualTime()->MinWarmUpTime(0.5);
BENCHMARK(BM_LoadWithoutScan)->Apply(Timed);
BENCHMARK(BM_LoadWithoutScanIntoMalloc)->Apply(Timed);
BENCHMARK(BM_TileWalk)->Apply(Timed);
BENCHMARK(BM_MemchrCount)->Apply(Timed);
BENCHMARK(BM_MemchrCountSmallPages)->Apply(Timed);
BENCHMARK(BM_StraightScan)->Apply(Timed);
BENCHMARK(BM_Memmem)->Apply(Timed);
BENCHMARK(BM_ScanAndWalkFused)->Apply(Timed);

} // namespace

BENCHMARK_MAIN();
