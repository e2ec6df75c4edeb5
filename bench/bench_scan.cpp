// Loading, the island scan and the tile walk over two 256 MiB synthetic
// savegames, beside what the hardware allows for the scan.
#include "Engine.h"
#include "Synthetic.h"
#include "TempDir.h"
#include "engine/Kernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

using namespace harlequay;

constexpr std::size_t ImageSize = std::size_t{256} << 20;

using bench::NoBrowser;
using bench::NoMessages;
using bench::NoRegistry;

// The synthetic savegame as a file in memory-backed storage (/dev/shm when
// there is one), so that reading it costs a copy and no disk.
class SavegameFile {
public:
    explicit SavegameFile(bench::BadIdShare share)
        : folder_("harlequay-bench", std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::path()),
          path_(folder_ / "synthetic.gam") {
        test::TempDir::Overwrite(path_, bench::MakeSavegame(ImageSize, &contents_, share));
    }

    const std::string& Path() const { return path_; }
    const bench::SyntheticContents& Contents() const { return contents_; }

private:
    test::TempDir folder_;
    std::string path_;
    bench::SyntheticContents contents_;
};

using bench::Engine;

using Clock = std::chrono::steady_clock;

// The native file system, timing the work the real Load does on the landed
// bytes: the island scan and the counting walks, which run on each slice of
// its one read as it lands, through the observer Load passes. Sliced: the
// read runs as the program runs it, and the time spent in the observer is
// that work. Whole: the read goes in one piece, the observer hears of it at
// the end and works on the whole image, from memory rather than from the
// cache, until Load returns.
class LoadWorkClock : public FileSystem {
public:
    explicit LoadWorkClock(bool sliced) : sliced_(sliced) {}

    bool DirectoryExists(const std::string& path) override { return real_->DirectoryExists(path); }
    bool FileExists(const std::string& path) override { return real_->FileExists(path); }
    bool EntryExists(const std::string& path) override { return real_->EntryExists(path); }
    bool HasFolderPart(const std::string& path) override { return real_->HasFolderPart(path); }
    std::string Join(const std::string& folder, const std::string& name) override {
        return real_->Join(folder, name);
    }
    std::vector<std::string> JoinEach(const std::string& folder,
                                      const std::vector<std::string>& names) override {
        return real_->JoinEach(folder, names);
    }
    std::unique_ptr<harlequay::File> OpenRead(const std::string& path) override {
        std::unique_ptr<harlequay::File> file = real_->OpenRead(path);
        return file ? std::make_unique<ClockedFile>(std::move(file), *this) : nullptr;
    }
    std::unique_ptr<harlequay::File> OpenReadDenyWrite(const std::string& path) override {
        return real_->OpenReadDenyWrite(path);
    }
    std::unique_ptr<harlequay::File> OpenExclusive(const std::string& path) override {
        return real_->OpenExclusive(path);
    }
    harlequay::Refusal WhyNotExclusive(const std::string& path) override {
        return real_->WhyNotExclusive(path);
    }
    std::string CanonicalPath(const std::string& path) override {
        return real_->CanonicalPath(path);
    }
    std::vector<std::string> Subfolders(const std::string& path) override {
        return real_->Subfolders(path);
    }
    std::vector<std::string> Files(const std::string& path) override { return real_->Files(path); }
    std::optional<std::int64_t> LastWritten(const std::string& path) override {
        return real_->LastWritten(path);
    }

    // The time of that work in the last Load, once it has returned.
    std::chrono::duration<double> WorkTime() const {
        return sliced_ ? observed_ : Clock::now() - readDone_;
    }

private:
    class ClockedObserver : public ReadObserver {
    public:
        ClockedObserver(ReadObserver& inner, std::chrono::duration<double>& total)
            : inner_(inner), total_(total) {}
        void Landed(std::size_t landed) override {
            const Clock::time_point start = Clock::now();
            inner_.Landed(landed);
            total_ += Clock::now() - start;
        }

    private:
        ReadObserver& inner_;
        std::chrono::duration<double>& total_;
    };

    class ClockedFile : public harlequay::File {
    public:
        ClockedFile(std::unique_ptr<harlequay::File> inner, LoadWorkClock& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        std::int64_t Length() override { return inner_->Length(); }
        std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) override {
            const std::size_t got = inner_->ReadAt(buffer, count, offset);
            owner_.readDone_ = Clock::now();
            return got;
        }
        std::size_t ReadAtObserved(void* buffer, std::size_t count, std::int64_t offset,
                                   ReadObserver& observer) override {
            if (!owner_.sliced_) {
                return File::ReadAtObserved(buffer, count, offset, observer);
            }
            owner_.observed_ = {};
            ClockedObserver clocked(observer, owner_.observed_);
            return inner_->ReadAtObserved(buffer, count, offset, clocked);
        }
        std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t offset) override {
            return inner_->WriteAt(buffer, count, offset);
        }
        bool Flush() override { return inner_->Flush(); }

    private:
        std::unique_ptr<harlequay::File> inner_;
        LoadWorkClock& owner_;
    };

    bool sliced_;
    Clock::time_point readDone_;
    std::chrono::duration<double> observed_{};
    std::unique_ptr<FileSystem> real_ = CreateNativeFileSystem();
};

using bench::BadIdShare;

// Made on first use and shared by every benchmark of this run.
const SavegameFile& File(BadIdShare share = BadIdShare::Rare) {
    if (share == BadIdShare::Many) {
        static const SavegameFile many(BadIdShare::Many);
        return many;
    }
    static const SavegameFile rare(BadIdShare::Rare);
    return rare;
}

Engine& LoadedInto(Engine& engine, BadIdShare share) {
    if (engine.analyser.Data == nullptr && !engine.analyser.Load(File(share).Path())) {
        throw std::runtime_error("cannot load " + File(share).Path());
    }
    return engine;
}

// The savegame loaded once: the buffer that the walks and counts share.
Engine& Loaded(BadIdShare share = BadIdShare::Rare) {
    if (share == BadIdShare::Many) {
        static Engine many;
        return LoadedInto(many, share);
    }
    static Engine rare;
    return LoadedInto(rare, share);
}

void Throughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(ImageSize));
}

// Load as the program runs it: allocate the image, read the file, scan and
// count each slice as it lands. After it, SoftenTiles(false) only returns the
// count, so this is all of `harlequay-cli count` but starting the process.
void BM_Load(benchmark::State& state, BadIdShare share) {
    const std::string& path = File(share).Path();
    Engine engine;
    std::int32_t count = 0;
    for (auto _ : state) {
        if (!engine.analyser.Load(path)) {
            state.SkipWithError("Load failed");
            return;
        }
        count = engine.analyser.SoftenTiles(false);
        benchmark::DoNotOptimize(count);
    }
    if (engine.analyser.Islands.size() != File(share).Contents().Islands ||
        static_cast<std::size_t>(count) != File(share).Contents().BadTiles) {
        state.SkipWithError("Load found other islands or bad tiles");
    }
    Throughput(state);
}

// The work Load does on the landed bytes (scan and counting walks), timed
// inside the real Load: `sliced` as the program runs it, else over the whole
// image after the read (see LoadWorkClock).
void BM_LoadWork(benchmark::State& state, bool sliced, BadIdShare share) {
    const std::string& path = File(share).Path();
    NoMessages messages;
    NoBrowser browser;
    bench::NoDocuments documents;
    bench::NoMachineRegistry machine;
    NoRegistry registry;
    LoadWorkClock files(sliced);
    Analyser analyser(Services{messages, browser, registry, files, documents, machine});
    for (auto _ : state) {
        if (!analyser.Load(path)) {
            state.SkipWithError("Load failed");
            return;
        }
        state.SetIterationTime(files.WorkTime().count());
    }
    if (analyser.Islands.size() != File(share).Contents().Islands ||
        static_cast<std::size_t>(analyser.SoftenTiles(false)) != File(share).Contents().BadTiles) {
        state.SkipWithError("Load found other islands or bad tiles");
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

// The tile walk over the whole loaded image, from memory, island by island
// through Insel::SoftenTiles.
void BM_TileWalk(benchmark::State& state, BadIdShare share) {
    Analyser& analyser = Loaded(share).analyser;
    std::uint8_t* const end = analyser.Data + analyser.Size;
    std::int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const Insel& island : analyser.Islands) {
            count += island.SoftenTiles(analyser.Data, end, false);
        }
        benchmark::DoNotOptimize(count);
    }
    if (static_cast<std::size_t>(count) != File(share).Contents().BadTiles) {
        state.SkipWithError("the walk counted another number of bad tiles");
    }
    Throughput(state);
}

// The repair of every bad tile, SoftenTiles(true), on an image freshly
// loaded into a new Analyser (the load itself is not timed): what
// `harlequay-cli fix` does between loading and writing back.
void BM_Repair(benchmark::State& state, BadIdShare share) {
    const std::string& path = File(share).Path();
    std::int32_t repaired = 0;
    for (auto _ : state) {
        Engine engine;
        if (!engine.analyser.Load(path)) {
            state.SkipWithError("Load failed");
            return;
        }
        const Clock::time_point start = Clock::now();
        repaired = engine.analyser.SoftenTiles(true);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (static_cast<std::size_t>(repaired) != File(share).Contents().BadTiles) {
        state.SkipWithError("the repair repaired another number of bad tiles");
    }
    Throughput(state);
}

// The form of the kernels of that name, when this processor runs it.
std::optional<Kernels> Form(const char* name) {
    for (const Kernels& kernels : AvailableKernels()) {
        if (std::strcmp(kernels.Name, name) == 0) {
            return kernels;
        }
    }
    return std::nullopt;
}

// One form of the tile test over building chunks' entries, found once
// beforehand: the test alone, without the walk from chunk to chunk. Over
// every chunk of the image (from memory), or `cached`: over the chunks of its
// first 256 KiB again and again, about as many bytes in all, from the cache
// as inside Load.
void BM_TileTest(benchmark::State& state, const char* form, BadIdShare share, bool cached) {
    const std::optional<Kernels> kernels = Form(form);
    if (!kernels) {
        state.SkipWithError("this processor lacks that form");
        return;
    }
    Analyser& analyser = Loaded(share).analyser;
    constexpr std::size_t Window = std::size_t{256} << 10;
    // The synthetic image's building chunks all lie inside it.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> chunks;
    std::size_t bytes = 0;
    for (const Insel& island : analyser.Islands) {
        for (const std::uint8_t* at = island.Data + Insel::BodySize;
             std::memcmp(at, "INSELHAUS", 9) == 0;) {
            std::uint32_t length = 0;
            std::memcpy(&length, at + 16, sizeof length);
            at += 20 + length;
            if (cached && at > analyser.Data + Window) {
                break;
            }
            chunks.emplace_back(at - length, length / 8);
            bytes += length;
        }
    }
    const std::size_t passes = cached ? ImageSize / bytes : 1;
    std::size_t expected = File(share).Contents().BadTiles;
    if (cached) {
        expected = 0;
        for (const auto& [entries, n] : chunks) {
            expected += AvailableKernels().front().CountBadTiles(entries, n) * passes;
        }
    }
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (std::size_t pass = 0; pass < passes; ++pass) {
            for (const auto& [entries, n] : chunks) {
                count += kernels->CountBadTiles(entries, n);
            }
        }
        benchmark::DoNotOptimize(count);
    }
    if (count != expected) {
        state.SkipWithError("the test counted another number of bad tiles");
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * passes * bytes));
}

// One form of the island scan over the whole loaded image, from memory, as
// the memchr count below runs: the scan alone, to set beside that count.
void BM_IslandScan(benchmark::State& state, const char* form) {
    const std::optional<Kernels> kernels = Form(form);
    if (!kernels) {
        state.SkipWithError("this processor lacks that form");
        return;
    }
    const Analyser& analyser = Loaded().analyser;
    const auto size = static_cast<std::size_t>(analyser.Size);
    std::vector<std::size_t> found;
    for (auto _ : state) {
        found.clear();
        kernels->FindMarkers(analyser.Data, 0, size - 5, found);
        benchmark::DoNotOptimize(found.data());
    }
    if (found.size() != File().Contents().Islands) {
        state.SkipWithError("the scan found another number of islands");
    }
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

void ManualTimed(benchmark::internal::Benchmark* run) {
    run->Unit(benchmark::kMillisecond)->UseManualTime()->MinWarmUpTime(0.5);
}

BENCHMARK_CAPTURE(BM_Load, rare, BadIdShare::Rare)->Apply(Timed);
BENCHMARK_CAPTURE(BM_Load, many, BadIdShare::Many)->Apply(Timed);
BENCHMARK(BM_LoadWithoutScan)->Apply(Timed);
BENCHMARK_CAPTURE(BM_LoadWork, sliced_rare, true, BadIdShare::Rare)->Apply(ManualTimed);
BENCHMARK_CAPTURE(BM_LoadWork, sliced_many, true, BadIdShare::Many)->Apply(ManualTimed);
BENCHMARK_CAPTURE(BM_LoadWork, whole_rare, false, BadIdShare::Rare)->Apply(ManualTimed);
BENCHMARK_CAPTURE(BM_LoadWork, whole_many, false, BadIdShare::Many)->Apply(ManualTimed);
BENCHMARK_CAPTURE(BM_IslandScan, portable, "portable")->Apply(Timed);
BENCHMARK_CAPTURE(BM_IslandScan, sse2, "sse2")->Apply(Timed);
BENCHMARK_CAPTURE(BM_IslandScan, avx2, "avx2")->Apply(Timed);
BENCHMARK(BM_MemchrCount)->Apply(Timed);
BENCHMARK_CAPTURE(BM_Repair, rare, BadIdShare::Rare)->Apply(ManualTimed);
BENCHMARK_CAPTURE(BM_Repair, many, BadIdShare::Many)->Apply(ManualTimed);
BENCHMARK_CAPTURE(BM_TileWalk, rare, BadIdShare::Rare)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileWalk, many, BadIdShare::Many)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, portable_rare, "portable", BadIdShare::Rare, false)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, portable_many, "portable", BadIdShare::Many, false)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, sse2_rare, "sse2", BadIdShare::Rare, false)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, sse2_many, "sse2", BadIdShare::Many, false)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, avx2_rare, "avx2", BadIdShare::Rare, false)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, avx2_many, "avx2", BadIdShare::Many, false)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, portable_rare_cached, "portable", BadIdShare::Rare, true)
    ->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, portable_many_cached, "portable", BadIdShare::Many, true)
    ->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, sse2_rare_cached, "sse2", BadIdShare::Rare, true)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, sse2_many_cached, "sse2", BadIdShare::Many, true)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, avx2_rare_cached, "avx2", BadIdShare::Rare, true)->Apply(Timed);
BENCHMARK_CAPTURE(BM_TileTest, avx2_many_cached, "avx2", BadIdShare::Many, true)->Apply(Timed);
BENCHMARK(BM_LoadWithoutScanIntoMalloc)->Apply(Timed);
BENCHMARK(BM_MemchrCountSmallPages)->Apply(Timed);
BENCHMARK(BM_StraightScan)->Apply(Timed);
BENCHMARK(BM_Memmem)->Apply(Timed);

} // namespace

BENCHMARK_MAIN();
