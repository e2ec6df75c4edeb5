#include "Analyser.h"
#include "Kernels.h"
#include "Walks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace harlequay {
namespace {

constexpr std::size_t VerifyBlock = std::size_t{1} << 20;

enum class Match { Same, Different, Unreadable };

// Whether `file` holds the image as it was before `repairs`, where each
// repaired byte may also hold its new value already (a write that failed
// part way). Reads in blocks so that the check needs little memory of its own.
Match FileMatchesImage(File& file, const std::uint8_t* image, std::size_t size,
                       RepairLog& repairs) {
    std::sort(repairs.begin(), repairs.end(),
              [](const Repair& a, const Repair& b) { return a.Offset < b.Offset; });
    std::vector<std::uint8_t> block(std::min(size, VerifyBlock));
    auto repair = repairs.begin();
    for (std::size_t start = 0; start < size; start += block.size()) {
        const std::size_t length = std::min(block.size(), size - start);
        if (file.ReadAt(block.data(), length, static_cast<std::int64_t>(start)) != length) {
            return Match::Unreadable;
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
                    return Match::Different;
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
            return Match::Different;
        }
    }
    return Match::Same;
}

// A write that stopped between the two bytes of a tile id left an id that is
// neither the old one nor the repair, and that a later run no longer counts as
// bad. Puts the old byte back where the system lets us, so that the file holds
// whole repairs only. `repairs` are in the order of their offsets.
WriteBackReport CutShort(File& file, const RepairLog& repairs, std::size_t written) {
    if (written == 0) {
        return {WriteBackOutcome::ShortWrite, 0};
    }
    const std::size_t last = written - 1;
    const auto cut = std::lower_bound(
        repairs.begin(), repairs.end(), last,
        [](const Repair& repair, std::size_t offset) { return repair.Offset < offset; });
    if (cut == repairs.end() || cut->Offset != last) {
        return {WriteBackOutcome::ShortWrite, written};
    }
    const auto original = static_cast<std::uint8_t>(cut->Original & 0xFF);
    if (file.WriteAt(&original, 1, static_cast<std::int64_t>(last)) != 1) {
        return {WriteBackOutcome::ShortWrite, written, true};
    }
    return {WriteBackOutcome::ShortWrite, last};
}

// Writes the image over `file`, provided the file still holds it as loaded,
// and makes sure it is on the disk.
WriteBackReport WriteImage(File& file, const std::uint8_t* image, std::int32_t size,
                           RepairLog& repairs) {
    // Never write over a savegame that changed on disk since it was loaded.
    if (file.Length() != size) {
        return {WriteBackOutcome::Changed, 0};
    }
    const auto length = static_cast<std::size_t>(size);
    switch (FileMatchesImage(file, image, length, repairs)) {
    case Match::Unreadable:
        return {WriteBackOutcome::Unreadable, 0};
    case Match::Different:
        return {WriteBackOutcome::Changed, 0};
    case Match::Same:
        break;
    }
    const std::size_t written = file.WriteAt(image, length, 0);
    if (written != length) {
        return CutShort(file, repairs, written);
    }
    // Success is reported only once the repair is on the disk.
    if (!file.Flush()) {
        return {WriteBackOutcome::NotFlushed, written};
    }
    return {WriteBackOutcome::Written, written};
}

std::int32_t Saturated(std::int64_t count) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

// The island markers are looked for this many positions at a time, so that
// the positions found wait in little memory however densely they stand.
constexpr std::size_t ScanPiece = std::size_t{64} << 10;
// While the image is read, the positions of markers are kept in a list of
// four bytes each, with room for one marker per 512 bytes of the image, which
// ordinary savegames stay far below; the positions of any more in a bit per
// byte of the image. The index is then made in one go, with exactly the room
// it needs.
constexpr std::size_t BytesPerListedMarker = 512;

// A streaming scan, fused with the read (an observer of its progress):
// finds the island markers of an image and counts its bad tiles while it is
// being read, each slice right after it has landed, while its bytes are still
// in the cache: memory is then read once instead of three times.
class LoadScan : public ReadObserver {
public:
    explicit LoadScan(Analyser& analyser)
        : analyser_(analyser), count_(analyser.Data, static_cast<std::size_t>(analyser.Size)) {}

    // Finds every marker that has landed with its island number (all the
    // rest once the whole image has), and counts as far as the landed bytes
    // allow.
    void Landed(std::size_t reported) override {
        const auto size = static_cast<std::size_t>(analyser_.Size);
        // Never trust a file layer to stay inside the image.
        const std::size_t landed = std::min(reported, size);
        const std::size_t room = landed == size ? IslandMarkerLength : ChunkHeaderSize + 1;
        const std::size_t stop = landed >= room ? landed - room + 1 : 0;
        // A chunk header at a position needs the 20 bytes from there.
        const std::size_t counted =
            landed == size ? size + 1
                           : (landed >= ChunkHeaderSize ? landed - ChunkHeaderSize + 1 : 0);
        while (next_ < stop) {
            const std::size_t piece = std::min(stop, next_ + ScanPiece);
            found_.clear();
            kernels_.FindMarkers(analyser_.Data, next_, piece, found_);
            markers_ += found_.size();
            NoteFound();
            for (const std::size_t at : found_) {
                const std::size_t start = WalkStartAt(at, size);
                if (start < size) {
                    count_.Start(start, landed);
                }
            }
            next_ = piece;
            // Every walk that starts before the first marker not yet found
            // has started.
            count_.Run(std::min(counted, piece + ChunkHeaderSize + Insel::BodySize));
        }
        count_.Run(counted);
    }

    // Indexes the islands of the markers found, in order. Once the whole
    // image has landed.
    void IndexIslands() {
        const auto* marked = reinterpret_cast<const std::uint64_t*>(marked_.get());
        analyser_.Islands.AddMarkers(markers_, [&](auto add) {
            for (const std::uint32_t at : listed_) {
                add(at);
            }
            for (std::size_t word = 0; word < words_; ++word) {
                for (std::uint64_t bits = marked[word]; bits != 0; bits &= bits - 1) {
                    add(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                }
            }
        });
        std::vector<std::uint32_t>().swap(listed_);
    }

    // The count of SoftenTiles(false), once the whole image has landed.
    std::int32_t Count() const { return count_.Count(); }

private:
    // Keeps the positions of the markers just found.
    void NoteFound() {
        const auto size = static_cast<std::size_t>(analyser_.Size);
        if (listed_.capacity() == 0) {
            // Memory that is only reserved costs nothing until it is used.
            listed_.reserve(size / BytesPerListedMarker + 1);
        }
        auto at = found_.begin();
        for (; at != found_.end() && listed_.size() < listed_.capacity(); ++at) {
            listed_.push_back(static_cast<std::uint32_t>(*at));
        }
        if (at == found_.end()) {
            return;
        }
        if (!marked_) {
            words_ = size / 64 + 1;
            marked_ = AllocateZeroed(words_ * sizeof(std::uint64_t));
        }
        // The bits of one word are gathered before it is written: densely
        // packed markers put ten into each.
        auto* const marked = reinterpret_cast<std::uint64_t*>(marked_.get());
        std::size_t word = *at / 64;
        std::uint64_t bits = 0;
        for (; at != found_.end(); ++at) {
            if (*at / 64 != word) {
                marked[word] |= bits;
                word = *at / 64;
                bits = 0;
            }
            bits |= std::uint64_t{1} << (*at % 64);
        }
        marked[word] |= bits;
    }

    Analyser& analyser_;
    const Kernels& kernels_ = BestKernels();
    std::size_t next_ = 0; // the first position not yet tested for a marker
    std::vector<std::size_t> found_;
    std::size_t markers_ = 0; // found so far
    std::vector<std::uint32_t> listed_;
    ImageBuffer marked_; // words_ words of 64 bits, once needed
    std::size_t words_ = 0;
    BadTileCount count_;
};

} // namespace

Analyser::Analyser(const Services& services) : services_(services) {}

Analyser::~Analyser() {
    Clear();
}

void Analyser::Clear() {
    count_.reset();
    // Its memory too: a savegame of many islands is not held on to.
    Islands.Reset(nullptr, 0);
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
    Islands.Reset(Data, size);
    LoadScan scan(*this);
    if (file->ReadAtObserved(Data, size, 0, scan) != size) {
        // Islands are indexed only once the whole image has landed.
        services_.messages.ShowMessage("Cannot read savegame: " + completed);
        return false;
    }
    // Whether or not the file told it of the end: the scan is complete.
    scan.Landed(size);
    scan.IndexIslands();
    count_ = scan.Count();
    FileName = completed;
    return true;
}

void Analyser::AddIsland(std::uint8_t* marker) {
    count_.reset();
    const auto at = static_cast<std::size_t>(marker - Data);
    Islands.AddMarkers(1, [at](auto add) { add(at); });
}

bool Analyser::WriteBack() {
    const std::unique_ptr<File> file =
        FileName.empty() ? nullptr : services_.files.OpenExclusive(FileName);
    lastWriteBack_ = file ? WriteImage(*file, Data, Size, repairs_)
                          : WriteBackReport{WriteBackOutcome::NotOpened, 0};
    if (lastWriteBack_.Outcome != WriteBackOutcome::Written) {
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
    // A known count answers a count, and a known 0 a repair: nothing changes.
    if (count_ && (!apply || *count_ == 0)) {
        return *count_;
    }
    const auto size = static_cast<std::size_t>(Size);
    if (!apply) {
        count_ = CountBadTiles();
        return *count_;
    }
    // Islands one after another, in the order of the list: a walk sees what
    // the walks before it repaired.
    TileRepair repair(Data, size, &repairs_);
    std::int64_t total = 0;
    for (const Insel& island : Islands) {
        const std::size_t start = WalkStart(island, Data, size);
        if (start < size) {
            total += repair.Walk(start);
        }
    }
    // A repair changes the image: the count is known no more.
    count_.reset();
    return Saturated(total);
}

std::int32_t Analyser::CountBadTiles() const {
    const auto size = static_cast<std::size_t>(Size);
    BadTileCount count(Data, size);
    // The count is the same in any order of the walks; it takes their starts
    // in ascending order, which the islands Load finds are in.
    const auto take = [&count, size](std::size_t start) {
        count.Run(start);
        count.Start(start, size);
    };
    if (Islands.Ascending()) {
        for (const Insel& island : Islands) {
            const std::size_t start = WalkStart(island, Data, size);
            if (start < size) {
                take(start);
            }
        }
    } else {
        std::vector<std::uint32_t> starts;
        for (const Insel& island : Islands) {
            const std::size_t start = WalkStart(island, Data, size);
            if (start < size) {
                starts.push_back(static_cast<std::uint32_t>(start));
            }
        }
        std::sort(starts.begin(), starts.end());
        for (const std::uint32_t start : starts) {
            take(start);
        }
    }
    count.Run(size + 1);
    return count.Count();
}

} // namespace harlequay
