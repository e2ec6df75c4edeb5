#include "Analyser.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace harlequay {
namespace {

constexpr char IslandMarker[] = "INSEL5";
constexpr std::size_t IslandMarkerLength = sizeof IslandMarker - 1;
constexpr std::size_t IslandHeaderSize = 20;
constexpr std::size_t VerifyBlock = std::size_t{1} << 20;

// True when `file` holds the image as it was before `repairs`, where each
// repaired byte may also hold its new value already (a write that failed
// part way). Reads in blocks so that the check needs little memory of its own.
bool FileMatchesImage(File& file, const std::uint8_t* image, std::size_t size,
                      std::vector<Repair>& repairs) {
    std::sort(repairs.begin(), repairs.end(),
              [](const Repair& a, const Repair& b) { return a.Offset < b.Offset; });
    std::vector<std::uint8_t> block(std::min(size, VerifyBlock));
    auto repair = repairs.begin();
    for (std::size_t start = 0; start < size; start += block.size()) {
        const std::size_t length = std::min(block.size(), size - start);
        if (file.ReadAt(block.data(), length, static_cast<std::int64_t>(start)) != length) {
            return false;
        }
        // Patch repaired bytes in so that the whole block compares at once.
        while (repair != repairs.end() && repair->Offset < start + length) {
            for (std::size_t byte = 0; byte < 2; ++byte) {
                const std::size_t at = repair->Offset + byte;
                if (at < start || at >= start + length) {
                    continue;
                }
                const auto original = static_cast<std::uint8_t>(repair->Original >> (8 * byte));
                if (block[at - start] != original && block[at - start] != image[at]) {
                    return false;
                }
                block[at - start] = image[at];
            }
            // A repair that straddles the block's end is finished in the next.
            if (repair->Offset + 1 >= start + length) {
                break;
            }
            ++repair;
        }
        if (std::memcmp(block.data(), image + start, length) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

Analyser::Analyser(const Services& services) : services_(services) {}

Analyser::~Analyser() {
    Clear();
}

void Analyser::Clear() {
    Islands.clear();
    repairs_.clear();
    image_.reset();
    Data = nullptr;
    FileName.clear();
}

bool Analyser::Load(const std::string& path) {
    FileSystem& files = services_.files;
    const std::string completed =
        files.HasFolderPart(path) ? path : files.Join(SavegameDir(), path);

    const std::unique_ptr<File> file = files.OpenRead(completed);
    if (!file) {
        services_.messages.ShowMessage("Cannot open savegame: " + completed);
        return false;
    }
    const std::int64_t length = file->Length();
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) {
        // Too large for the image (or no length at all): keep what we hold.
        services_.messages.ShowMessage("Cannot read savegame: " + completed);
        return false;
    }
    Size = static_cast<std::int32_t>(length);
    Clear();

    const auto size = static_cast<std::size_t>(Size);
    image_ = AllocateImage(size);
    Data = image_.get();
    if (file->ReadAt(Data, size, 0) != size) {
        services_.messages.ShowMessage("Cannot read savegame: " + completed);
        return false;
    }

    // Look for the marker's first letter with memchr, which runs at memory
    // speed, and compare the rest only there.
    if (size >= IslandMarkerLength) {
        const std::uint8_t* const last = Data + (size - IslandMarkerLength);
        const std::uint8_t* at = Data;
        while (at <= last) {
            const auto* hit = static_cast<const std::uint8_t*>(
                std::memchr(at, IslandMarker[0], static_cast<std::size_t>(last - at) + 1));
            if (hit == nullptr) {
                break;
            }
            if (std::memcmp(hit + 1, IslandMarker + 1, IslandMarkerLength - 1) == 0) {
                AddIsland(Data + (hit - Data));
            }
            at = hit + 1;
        }
    }
    FileName = completed;
    return true;
}

void Analyser::AddIsland(std::uint8_t* marker) {
    std::uint8_t* const end = Data + Size;
    const auto room = static_cast<std::size_t>(end - marker);
    if (room > IslandHeaderSize) {
        Islands.emplace_back(marker + IslandHeaderSize, marker[IslandHeaderSize]);
    } else {
        // No body inside the image: the island has no number and, pointing at
        // the end, no building chunks.
        Islands.emplace_back(end, -1);
    }
}

bool Analyser::WriteBack() {
    const std::unique_ptr<File> file =
        FileName.empty() ? nullptr : services_.files.OpenExclusive(FileName);
    if (!file) {
        services_.messages.ShowMessage("Cannot write back the savegame");
        return false;
    }
    // Never write over a savegame that changed on disk since it was loaded.
    const auto size = static_cast<std::size_t>(Size);
    // Success is reported only once the repair is on the disk.
    if (file->Length() != Size || !FileMatchesImage(*file, Data, size, repairs_) ||
        file->WriteAt(Data, size, 0) != size || !file->Flush()) {
        services_.messages.ShowMessage("Cannot write back the savegame");
        return false;
    }
    // The file now holds the image: later repairs are checked against this.
    repairs_.clear();
    return true;
}

std::int32_t Analyser::SoftenTiles(bool apply) {
    if (Data == nullptr) {
        return 0;
    }
    std::uint8_t* const end = Data + Size;
    std::int64_t total = 0;
    for (const Insel& island : Islands) {
        total += island.SoftenTiles(Data, end, apply, apply ? &repairs_ : nullptr);
    }
    // Walks of many islands over one shared chunk can add up beyond 32 bits.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
}

} // namespace harlequay
