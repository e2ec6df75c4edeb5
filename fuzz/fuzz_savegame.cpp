// Any bytes as a savegame file: load it, count and repair its bad tiles,
// write it back, and hold the engine to a plain model of the format.
#include "FaultyFileSystem.h"
#include "FuzzSupport.h"
#include "SavegameModel.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace harlequay;
using harlequay::fuzz::Check;
using harlequay::test::Clamp32;
using harlequay::test::HeaderSize;
using harlequay::test::IsBadId;
using harlequay::test::MarkerPositions;
using harlequay::test::ModelRun;
using harlequay::test::ModelSoften;
using harlequay::test::Read16;
using harlequay::test::SoftTile;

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
    test::FixedDocuments documents;
    test::FakeMachineRegistry machine;
    // Never asked: the path has a folder part, so Load looks nothing up.
    test::FakeRegistry registry;
    registry.SetString(GameKey, InstallDirValue, fuzz::ScratchFolder());
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    Analyser analyser(Services{messages, browser, registry, *files, documents, machine});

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

    // Load counts while it reads, after each slice lands. Landed in steps of
    // any size, with poison where bytes have not landed yet, the count is
    // the same.
    const std::size_t step = size == 0 ? 1 : 1 + data[size / 2] % 64;
    test::FaultyFileSystem stepped;
    stepped.ObservedSlice = step;
    Analyser steppedAnalyser(Services{messages, browser, registry, stepped, documents, machine});
    Check(steppedAnalyser.Load(path), "a stepped Load failed");
    Check(steppedAnalyser.Islands.size() == markers.size(), "a stepped scan found other islands");
    Check(steppedAnalyser.SoftenTiles(false) == Clamp32(modelCount.Count),
          "a stepped count differs from the model");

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
