// The walks of all islands over their building chunks, in time that grows
// with the image however the chunks' lengths make the walks meet, merge and
// overlap. Positions are offsets into the image; a walk starts at the header
// of its island's first building chunk.
#pragma once

#include "Insel.h"
#include "NumberSet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace harlequay {

struct Kernels;

// The name that begins every building chunk.
inline constexpr char HouseName[] = "INSELHAUS";
inline constexpr std::size_t HouseNameLength = sizeof HouseName - 1;

// No position: past every position of an image.
inline constexpr std::size_t Nowhere = ~std::size_t{0};

// True when the 9 bytes at `at` begin a building chunk's name.
inline bool IsHouse(const std::uint8_t* at) {
    return std::memcmp(at, HouseName, HouseNameLength) == 0;
}

// True when a whole chunk header fits at `at` in an image of `size` bytes.
inline bool HeaderFits(std::size_t size, std::size_t at) {
    return at <= size && size - at >= ChunkHeaderSize;
}

// The header of the first building chunk of the island whose marker stands
// at `marker`, or nothing (`size`) when no chunk header fits there.
inline std::size_t WalkStartAt(std::size_t marker, std::size_t size) {
    const std::size_t start = marker + ChunkHeaderSize + Insel::BodySize;
    return HeaderFits(size, start) ? start : size;
}
// The same for an island of the index.
std::size_t WalkStart(const Insel& island, const std::uint8_t* image, std::size_t size);

// The walk of one island from `start` on its own, chunk after chunk: the
// count of bad tiles it meets, which with `apply` it repairs (appending each
// repair to `log` when one is given).
std::int64_t PlainWalk(std::uint8_t* image, std::size_t size, std::size_t start, bool apply,
                       RepairLog* log);

// A bucketed monotone priority queue (a radix heap's cousin): walks waiting
// to reach positions ahead ("arrivals"), handed out by position, all those
// at one position together; no position pushed lies before one handed out. A few wait in a heap.
// When there are many, those beyond the window of 4 KiB of positions reached wait unsorted in the
// window of their position, and are sorted, in one run, when the positions asked for come into
// their window (added up per position first when they are many): they are then handed out in order
// without the heap, which keeps only what is pushed into the window reached.
class ArrivalQueue {
public:
    // Positions up to `size`.
    explicit ArrivalQueue(std::size_t size);

    // `walks` more walks reach `at`, which is beyond every position handed
    // out so far.
    void Push(std::size_t at, std::uint64_t walks);

    // The first position still waiting if it is before `bound`, else Nowhere.
    std::size_t FrontBefore(std::size_t bound);
    // All walks waiting at that position, which then waits no more.
    std::uint64_t PopFront();

private:
    // Hands the arrivals of `window` to the sorted run.
    void Reach(std::size_t window);
    // The first position waiting in the heap or the sorted run, or Nowhere.
    std::size_t Front() const;

    // Arrivals as (position << 32 | walks); the windows are made when first
    // needed.
    std::size_t windowCount_;
    std::vector<std::vector<std::uint64_t>> windows_;
    std::vector<std::uint64_t> heap_;
    // The arrivals of the window reached last, sorted, from `readyTaken_` on.
    std::vector<std::uint64_t> ready_;
    std::size_t readyTaken_ = 0;
    // Every window before it is empty; its own arrivals are in the sorted
    // run or the heap.
    std::size_t reached_ = 0;
    // The windows after it that hold arrivals, and the first of them (or
    // the number of windows).
    NumberSet waiting_;
    std::size_t next_;
    // Per position of a window (position % 4 KiB): where the last arrival
    // pushed to such a position waits, as (position << 32 | index).
    std::vector<std::uint64_t> recent_;
    std::vector<std::uint64_t> walksAt_; // per position of a window, when sorting one
};

// A sweep over the image in ascending position (an event-driven sweep line,
// events from the priority queue above): counts the bad tiles that the
// walks meet, each chunk once per walk that reaches it, as separate walks
// would, but in one pass over the image: the
// walks that reach a chunk header go on together from there, and the bad
// tiles of the eight alignments of tile entries are counted as the pass goes,
// each once, so that chunks lying over each other cost nothing extra. It can
// follow a read while it lands.
class BadTileCount {
public:
    BadTileCount(const std::uint8_t* image, std::size_t size);

    // One more walk starts at `start`, with the bytes below `landed` there
    // to look at. Starts come in ascending order, none before the last `Run`
    // limit.
    void Start(std::size_t start, std::size_t landed) {
        // A walk that ends before its first chunk, as most walks of densely
        // packed markers do, need not wait for the pass to reach it.
        if (start <= landed && landed - start >= HouseNameLength && !IsHouse(image_ + start)) {
            return;
        }
        // The starts taken go once they are half of those held.
        if (startsTaken_ > 0 && startsTaken_ >= starts_.size() / 2) {
            starts_.erase(starts_.begin(),
                          starts_.begin() + static_cast<std::ptrdiff_t>(startsTaken_));
            startsTaken_ = 0;
        }
        starts_.push_back(static_cast<std::uint32_t>(start));
    }

    // Goes on through every position below `limit`, which needs the bytes
    // below `limit` + 19 (a chunk header) to have landed.
    void Run(std::size_t limit);

    // The count, once Run has gone through the whole image.
    std::int32_t Count() const;

private:
    // Counts the bad entries of `alignment` below `to` into the total, each
    // once per walk whose chunk holds it.
    void CountUpTo(std::size_t alignment, std::size_t to);
    // `bad` tiles more, each met by `walks` walks.
    void AddBad(std::uint64_t walks, std::size_t bad);
    // `walks` walks reach `at`: they take the chunk whose header is there.
    void Take(std::size_t at, std::uint64_t walks);
    // The same, going on from chunk to chunk, each counted at once, as long
    // as a chunk ends before `horizon` (the next start, or the limit of the
    // landed bytes) and before the next position other walks reach.
    void Alone(std::size_t at, std::uint64_t walks, std::size_t horizon);

    const std::uint8_t* image_;
    std::size_t size_;
    // The next start not yet taken, or Nowhere.
    std::size_t NextStart() const {
        return startsTaken_ < starts_.size() ? starts_[startsTaken_] : Nowhere;
    }

    const Kernels& kernels_;
    // The starts from the first not yet taken on: few, for Start comes
    // right before Run takes them.
    std::vector<std::uint32_t> starts_;
    std::size_t startsTaken_ = 0;
    // Where chunks end, which is where their walks go on.
    ArrivalQueue arrivals_;
    // Per alignment of tile entries (position % 8): the walks inside one of
    // its chunks, and the next entry not yet counted.
    std::uint64_t inside_[8] = {};
    std::size_t counted_[8] = {};
    std::uint64_t inChunks_ = 0; // the walks inside a chunk of any alignment
    std::int64_t total_ = 0;
};

// Memoised walks with invalidation: repairs the bad tiles that the walks
// meet, one island's walk after the other, each walk seeing what the walks
// before it changed, exactly as separate walks would. What a walk has made clean is remembered: a
// later walk skips entries known to be clean, and stops where it joins a walk that went on from
// there. A repair can change what such a walk read (a chunk's length, or a tile of another
// alignment that turns bad where a walk has been), which only bytes crafted for it do: from the
// first such change on, the paths walked are kept as a forest, each header with the time its path
// was last found clean, and a walk that joins one looks again only at the
// chunk over the first change on it since that still matters (a tile not yet
// repaired, a length not yet followed), then goes on from there.
class TileRepair {
public:
    // Each repair is appended to `log` when one is given.
    TileRepair(std::uint8_t* image, std::size_t size, RepairLog* log);
    ~TileRepair();
    TileRepair(const TileRepair&) = delete;
    TileRepair& operator=(const TileRepair&) = delete;

    // Walks from `start`, repairing; returns the tiles repaired.
    std::int64_t Walk(std::size_t start);

private:
    class State;
    std::unique_ptr<State> state_;
};

} // namespace harlequay
