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
// Repairs closer together than this are written as one range, the bytes
// between them checked and written unchanged: a disk takes one write of a
// few blocks better than many writes of two bytes.
constexpr std::size_t RangeGap = 4096;

// The repair log in the order of the offsets, which the write-back's checks
// and its handling of a cut-short write rely on: sorted once, here.
class OrderedRepairs {
public:
    explicit OrderedRepairs(RepairLog& log) : log_(log) {
        std::sort(log_.begin(), log_.end(),
                  [](const Repair& a, const Repair& b) { return a.Offset < b.Offset; });
    }
    RepairLog::const_iterator begin() const { return log_.begin(); }
    RepairLog::const_iterator end() const { return log_.end(); }

private:
    RepairLog& log_;
};

enum class Match { Same, Different, Unreadable };

// Whether the `length` bytes `block` read from the file at `start` hold the
// image as it was before the repairs from `repair` on, where a repaired byte
// may also hold its new value already (a write that failed part way). Moves
// `repair` past the repairs wholly inside the block; one that straddles its
// end is checked again with the next block.
bool BlockMatches(std::uint8_t* block, std::size_t start, std::size_t length,
                  const std::uint8_t* image, RepairLog::const_iterator& repair,
                  RepairLog::const_iterator end) {
    // Repaired bytes are patched in so that the whole block compares at once.
    for (; repair != end && repair->Offset < start + length; ++repair) {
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
        if (std::size_t{repair->Offset} + 1 >= start + length) {
            break;
        }
    }
    return std::memcmp(block, image + start, length) == 0;
}

// Whether `file` holds the image as it was before `repairs`, each repaired
// byte old or new. Reads in blocks so that the check needs little memory.
Match FileMatchesImage(File& file, const std::uint8_t* image, std::size_t size,
                       const OrderedRepairs& repairs) {
    std::vector<std::uint8_t> block(std::min(size, VerifyBlock));
    auto repair = repairs.begin();
    for (std::size_t start = 0; start < size; start += block.size()) {
        const std::size_t length = std::min(block.size(), size - start);
        if (file.ReadAt(block.data(), length, static_cast<std::int64_t>(start)) != length) {
            return Match::Unreadable;
        }
        if (!BlockMatches(block.data(), start, length, image, repair, repairs.end())) {
            return Match::Different;
        }
    }
    return Match::Same;
}

// The bytes [Begin, End) of one write, holding the repairs [First, Last).
struct Range {
    std::size_t Begin = 0;
    std::size_t End = 0;
    RepairLog::const_iterator First;
    RepairLog::const_iterator Last;
};

// The ranges to write, in order: every repaired id, whole, joined to the
// next where RangeGap allows and no range grows beyond VerifyBlock.
std::vector<Range> RangesOf(const OrderedRepairs& repairs) {
    std::vector<Range> ranges;
    for (auto repair = repairs.begin(); repair != repairs.end(); ++repair) {
        const std::size_t at = repair->Offset;
        if (ranges.empty() || at >= ranges.back().End + RangeGap ||
            at + 2 - ranges.back().Begin > VerifyBlock) {
            ranges.push_back({at, at + 2, repair, repair});
        }
        ranges.back().End = at + 2;
        ranges.back().Last = std::next(repair);
    }
    return ranges;
}

// The repairs of `range` whose id the file does not hold yet, as read into
// `block`.
std::size_t NotYetWritten(const Range& range, const std::uint8_t* block,
                          const std::uint8_t* image) {
    std::size_t count = 0;
    for (auto repair = range.First; repair != range.Last; ++repair) {
        const std::size_t at = repair->Offset;
        count += std::memcmp(block + (at - range.Begin), image + at, 2) != 0 ? 1 : 0;
    }
    return count;
}

// A write that stopped at `end`, inside `range`: the repairs wholly before
// `end` are on the disk. One that it cut between the two bytes of its id
// left an id that is neither the old one nor the repair, and that a later
// run no longer counts as bad: its old byte is put back where the system
// lets us, so that the file holds whole repairs only.
WriteBackReport CutShort(File& file, const Range& range, std::size_t end, WriteBackReport report) {
    report.Outcome = WriteBackOutcome::ShortWrite;
    for (auto repair = range.First; repair != range.Last && repair->Offset < end; ++repair) {
        if (std::size_t{repair->Offset} + 2 <= end) {
            ++report.TilesWritten;
            continue;
        }
        const auto original = static_cast<std::uint8_t>(repair->Original & 0xFF);
        report.TileCut = file.WriteAt(&original, 1, static_cast<std::int64_t>(end - 1)) != 1;
    }
    return report;
}

// Writes the repaired ids over `file`, provided the file still holds the
// image as loaded, and makes sure they are on the disk. Each range is
// checked again right before it is written, so that a change made meanwhile
// by another program is not written over; no byte outside the ranges is
// written.
WriteBackReport WriteRepairedIds(File& file, const std::uint8_t* image, std::int32_t size,
                                 const OrderedRepairs& repairs) {
    WriteBackReport report;
    const auto ended = [&report](WriteBackOutcome outcome) {
        report.Outcome = outcome;
        return report;
    };
    // Never write over a savegame that changed on disk since it was loaded.
    if (file.Length() != size) {
        return ended(WriteBackOutcome::Changed);
    }
    switch (FileMatchesImage(file, image, static_cast<std::size_t>(size), repairs)) {
    case Match::Unreadable:
        return ended(WriteBackOutcome::Unreadable);
    case Match::Different:
        return ended(WriteBackOutcome::Changed);
    case Match::Same:
        break;
    }
    std::vector<std::uint8_t> block;
    for (const Range& range : RangesOf(repairs)) {
        const std::size_t length = range.End - range.Begin;
        block.resize(length);
        const auto offset = static_cast<std::int64_t>(range.Begin);
        if (file.ReadAt(block.data(), length, offset) != length) {
            return ended(WriteBackOutcome::Unreadable);
        }
        const std::size_t pending = NotYetWritten(range, block.data(), image);
        auto repair = range.First;
        if (!BlockMatches(block.data(), range.Begin, length, image, repair, range.Last)) {
            return ended(WriteBackOutcome::Changed);
        }
        if (pending == 0) {
            continue;
        }
        const std::size_t written = file.WriteAt(image + range.Begin, length, offset);
        if (written != length) {
            return CutShort(file, range, range.Begin + written, report);
        }
        report.TilesWritten += pending;
    }
    // Success is reported only once the repair is on the disk.
    return ended(file.Flush() ? WriteBackOutcome::Written : WriteBackOutcome::NotFlushed);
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
    const LoadReport report = LoadFrom(completed);
    if (report.Outcome != LoadOutcome::Loaded) {
        services_.messages.ShowMessage(LoadFailureMessage(report));
        return false;
    }
    return true;
}

std::string LoadFailureMessage(const LoadReport& report) {
    switch (report.Outcome) {
    case LoadOutcome::Loaded:
        break;
    case LoadOutcome::NotOpened:
        return "Cannot open savegame: " + report.Path;
    case LoadOutcome::TooLarge:
    case LoadOutcome::ShortRead:
        return "Cannot read savegame: " + report.Path;
    }
    return {};
}

LoadReport Analyser::LoadFrom(const std::string& path) {
    const std::unique_ptr<File> file = services_.files.OpenRead(path);
    if (!file) {
        return {LoadOutcome::NotOpened, path};
    }
    const std::int64_t length = file->Length();
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) {
        // Too large for the image (or no length at all): keep what we hold.
        return {LoadOutcome::TooLarge, path};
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
        return {LoadOutcome::ShortRead, path};
    }
    // Whether or not the file told it of the end: the scan is complete.
    scan.Landed(size);
    scan.IndexIslands();
    count_ = scan.Count();
    FileName = path;
    return {LoadOutcome::Loaded, path};
}

void Analyser::AddIsland(std::uint8_t* marker) {
    count_.reset();
    const auto at = static_cast<std::size_t>(marker - Data);
    Islands.AddMarkers(1, [at](auto add) { add(at); });
}

bool Analyser::WriteBack() {
    if (WriteRepairs().Outcome != WriteBackOutcome::Written) {
        services_.messages.ShowMessage("Cannot write back the savegame");
        return false;
    }
    return true;
}

const WriteBackReport& Analyser::WriteRepairs() {
    const std::unique_ptr<File> file =
        FileName.empty() ? nullptr : services_.files.OpenExclusive(FileName);
    if (file) {
        lastWriteBack_ = WriteRepairedIds(*file, Data, Size, OrderedRepairs(repairs_));
    } else {
        lastWriteBack_ = {};
        lastWriteBack_.Outcome = WriteBackOutcome::NotOpened;
        // After a load that failed to read, there is no file to write.
        lastWriteBack_.Refused =
            FileName.empty() ? Refusal::Missing : services_.files.WhyNotExclusive(FileName);
    }
    lastWriteBack_.Path = FileName;
    if (lastWriteBack_.Outcome == WriteBackOutcome::Written) {
        // The file now holds the image: later repairs are checked against this.
        repairs_.clear();
    }
    return lastWriteBack_;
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
