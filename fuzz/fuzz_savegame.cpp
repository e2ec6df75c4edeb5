// Any bytes as a savegame file: load it, count and repair its bad tiles,
// write it back, and hold the engine to a plain model of the format.
#include "FuzzSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using namespace harlequay;
using harlequay::fuzz::Check;

constexpr char IslandMarker[] = "INSEL5";
constexpr std::size_t MarkerLength = 6;
constexpr char HouseName[] = "INSELHAUS";
constexpr std::size_t HouseNameLength = 9;
constexpr std::size_t HeaderSize = 20;
constexpr std::size_t FirstHouseOffset = 136; // header and 116-byte island body
constexpr std::size_t EntrySize = 8;
constexpr std::uint16_t SoftTile = 2631;

std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsBadId(std::uint16_t id) {
    return id >= 421 && id <= 424;
}

// Every position holding the island marker, found the slow obvious way.
std::vector<std::size_t> MarkerPositions(const std::vector<std::uint8_t>& image) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i + MarkerLength <= image.size(); ++i) {
        if (std::memcmp(image.data() + i, IslandMarker, MarkerLength) == 0) {
            positions.push_back(i);
        }
    }
    return positions;
}

struct ModelRun {
    std::int64_t Count = 0;
    // True when the walks of two islands read or wrote a common byte. Only
    // then may a repair count other than the count did (a shared chunk is
    // counted per walk but repaired once, a repaired id may be another
    // walk's chunk length) or leave work for a second repair.
    bool WalksOverlap = false;
};

// The tile walk as the format describes it, one island after another,
// straight on a copy of the image.
ModelRun ModelSoften(std::vector<std::uint8_t>& image, const std::vector<std::size_t>& islands,
                     bool apply) {
    ModelRun run;
    const std::size_t size = image.size();
    std::vector<int> walker(size, -1);
    auto claim = [&](std::size_t from, std::size_t length, int island) {
        for (std::size_t i = from; i < from + length; ++i) {
            if (walker[i] != -1 && walker[i] != island) {
                run.WalksOverlap = true;
            }
            walker[i] = island;
        }
    };
    for (std::size_t n = 0; n < islands.size(); ++n) {
        const int island = static_cast<int>(n);
        std::size_t cursor = islands[n] + FirstHouseOffset;
        while (cursor <= size && size - cursor >= HeaderSize &&
               std::memcmp(image.data() + cursor, HouseName, HouseNameLength) == 0) {
            claim(cursor, HeaderSize, island);
            const std::size_t body = cursor + HeaderSize;
            const std::size_t declared = Read32(image.data() + cursor + 16) / EntrySize;
            const std::size_t room = (size - body) / EntrySize;
            const std::size_t entries = std::min(declared, room);
            for (std::size_t k = 0; k < entries; ++k) {
                std::uint8_t* entry = image.data() + body + k * EntrySize;
                claim(body + k * EntrySize, EntrySize, island);
                const std::uint32_t flags = Read32(entry + 4);
                if (IsBadId(Read16(entry)) &&
                    (((flags >> 14) & 7u) == 7u || ((flags >> 22) & 15u) == 7u)) {
                    ++run.Count;
                    if (apply) {
                        entry[0] = static_cast<std::uint8_t>(SoftTile & 0xFF);
                        entry[1] = static_cast<std::uint8_t>(SoftTile >> 8);
                    }
                }
            }
            cursor = declared <= room ? body + entries * EntrySize : size;
        }
    }
    return run;
}

std::int32_t Clamp32(std::int64_t count) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

bool ImageIs(const Analyser& analyser, const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::size_t>(analyser.Size) == bytes.size() &&
           (bytes.empty() || std::memcmp(analyser.Data, bytes.data(), bytes.size()) == 0);
}

// The repaired image may differ from the original only in whole tile ids
// that held 421..424 and now hold 2631. Returns how many there are.
std::int64_t CountRepairedIds(const std::vector<std::uint8_t>& before, const std::uint8_t* after) {
    std::int64_t repaired = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) {
            continue;
        }
        // Both bytes of a repaired id change, and no two repaired ids share
        // a byte, so the first difference starts one.
        Check(i + 1 < before.size(), "a changed byte at the very end of the image");
        Check(Read16(after + i) == SoftTile, "a changed byte outside a repaired tile id");
        Check(IsBadId(Read16(before.data() + i)), "a tile id repaired that was not bad");
        ++repaired;
        ++i;
    }
    return repaired;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::ScratchFolder() + "/savegame.gam";
    fuzz::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<std::uint8_t> original(data, data + size);

    test::RecordingMessages messages;
    test::CancellingBrowser browser;
    // Never asked: the path has a folder part, so Load looks nothing up.
    test::FakeRegistry registry;
    registry.SetString(GameKey, InstallDirValue, fuzz::ScratchFolder());
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    Analyser analyser(Services{messages, browser, registry, *files});

    Check(analyser.Load(path), "Load failed on a readable file");
    Check(messages.Shown.empty() && browser.Calls == 0, "Load showed a dialog");
    Check(analyser.FileName == path, "FileName is not the loaded path");
    Check(ImageIs(analyser, original), "the image is not the file");

    // The scan finds exactly the markers, in order, each numbered by the
    // byte after its chunk header.
    const std::vector<std::size_t> markers = MarkerPositions(original);
    Check(analyser.Islands.size() == markers.size(), "the scan found other islands");
    for (std::size_t n = 0; n < markers.size(); ++n) {
        const std::size_t at = markers[n] + HeaderSize;
        const int number = at < size ? original[at] : -1;
        Check(analyser.Islands[n].Number == number, "an island has the wrong number");
    }

    // Counting twice gives the same number, changes nothing, and agrees
    // with the model.
    const std::int32_t counted = analyser.SoftenTiles(false);
    Check(analyser.SoftenTiles(false) == counted, "two counts differ");
    Check(ImageIs(analyser, original), "counting changed the image");
    std::vector<std::uint8_t> model = original;
    const ModelRun modelCount = ModelSoften(model, markers, false);
    Check(counted == Clamp32(modelCount.Count), "the count differs from the model");

    // Load counts while it reads: after each slice lands, every island's
    // walk goes as far as the landed bytes allow. Landed in steps of any
    // size, with poison where bytes have not landed yet, the count is the
    // same.
    const std::size_t step = size == 0 ? 1 : 1 + data[size / 2] % 64;
    std::vector<std::uint8_t> arriving(size, 0xEE);
    std::vector<CountingWalk> walks;
    for (const Insel& island : analyser.Islands) {
        const auto offset = static_cast<std::size_t>(island.Data - analyser.Data);
        walks.emplace_back(Insel(arriving.data() + offset, island.Number), arriving.data() + size);
    }
    std::int64_t stepped = 0;
    for (std::size_t landed = 0, next = 0; !walks.empty(); landed = next) {
        next = std::min(landed + step, size);
        std::memcpy(arriving.data() + landed, data + landed, next - landed);
        std::erase_if(walks, [&](CountingWalk& walk) {
            const bool ended = walk.Advance(arriving.data() + next);
            stepped += ended ? walk.Count : 0;
            return ended;
        });
    }
    Check(Clamp32(stepped) == Clamp32(modelCount.Count), "a stepped walk differs from the model");

    // A repair changes only bad tile ids, each into 2631, and does what the
    // model does.
    const std::int32_t repaired = analyser.SoftenTiles(true);
    const ModelRun modelRepair = ModelSoften(model, markers, true);
    Check(repaired == Clamp32(modelRepair.Count), "the repair count differs from the model");
    Check(ImageIs(analyser, model), "the repaired image differs from the model");
    Check(CountRepairedIds(original, analyser.Data) == modelRepair.Count,
          "the repair changed another number of ids than it counted");

    const std::int32_t again = analyser.SoftenTiles(true);
    Check(again == Clamp32(ModelSoften(model, markers, true).Count),
          "the second repair differs from the model");
    Check(ImageIs(analyser, model), "the second repair differs from the model");
    // When no two islands walk over the same bytes, a repair fixes exactly
    // what the count found, and nothing is left for a second one.
    if (!modelCount.WalksOverlap) {
        Check(repaired == counted, "the repair count differs from the count");
        Check(again == 0, "a second repair found bad tiles");
    }

    // The file is unchanged since loading, so writing back succeeds and
    // leaves exactly the image on disk.
    Check(analyser.WriteBack(), "WriteBack failed");
    Check(messages.Shown.empty(), "WriteBack showed a message");
    const std::string written = test::ReadFileBytes(path);
    Check(written.size() == size &&
              (size == 0 || std::memcmp(written.data(), analyser.Data, size) == 0),
          "the file does not hold the image after WriteBack");
    return 0;
}
