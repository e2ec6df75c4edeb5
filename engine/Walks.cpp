#include "Walks.h"
#include "Kernels.h"
#include "NumberSet.h"
#include "platform/ImageMemory.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <optional>

namespace harlequay {
namespace {

constexpr std::size_t EntrySize = TileEntrySize;
// Tile entries of the same alignment (position % 8) never overlap; entries of
// different alignments do.
constexpr std::size_t Alignments = EntrySize;
constexpr std::uint16_t SoftTile = 2631;
// A repair writes 0x47, 0x0A at the id of an entry at p. Of the entries
// of other alignments it can turn only the one at p - 6 bad (its flag field
// A). Of chunk headers it can change only the length of those at p - 19 to
// p - 15: their names' bytes are letters, never those of a bad tile id.
constexpr std::size_t NewBadBefore = 6;
constexpr std::size_t LengthFrom = ChunkHeaderSize - 1;
constexpr std::size_t LengthTo = ChunkHeaderSize - 5;
// The image in blocks of 512 bytes: 64 entries of each alignment start in a
// block, one bit each in a 64-bit word.
constexpr unsigned BlockShift = 9;
constexpr std::size_t BlockEntries = 64;
constexpr std::uint64_t ManyWalks = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t TotalLimit = std::int64_t{1} << 62;
// Arrivals wait in a heap while they are few; the rest in windows of 4 KiB
// of positions.
constexpr std::size_t HeapArrivals = 256;
constexpr unsigned WindowShift = 12;
constexpr std::size_t WindowSlots = std::size_t{1} << WindowShift;

// The whole entries of the building chunk whose header fits at `at`: as many
// as it declares or, when they run past the end, as many as fit. The walk
// goes on right after them; when they were cut short, fewer than 8 bytes are
// left there, no room for a header, and the walk ends.
std::size_t EntriesAt(const std::uint8_t* image, std::size_t size, std::size_t at) {
    const std::size_t body = at + ChunkHeaderSize;
    return std::min<std::size_t>(ReadLe32(image + at + 16) / EntrySize, (size - body) / EntrySize);
}

// Writes the soft tile id over the entry at `at`.
void Soften(std::uint8_t* image, std::size_t at, RepairLog* log) {
    std::uint8_t* const entry = image + at;
    if (log != nullptr) {
        log->push_back({static_cast<std::uint32_t>(at),
                        static_cast<std::uint16_t>(entry[0] | (entry[1] << 8))});
    }
    entry[0] = static_cast<std::uint8_t>(SoftTile & 0xFF);
    entry[1] = static_cast<std::uint8_t>(SoftTile >> 8);
}

// Repairs the bad ones among `count` entries of one alignment from `at`,
// telling `softened` of each. Each mask is taken before its entries change;
// they do not overlap, so this repairs what one entry after another would.
template <typename Softened>
void RepairEntries(std::uint8_t* image, std::size_t at, std::size_t count, Softened&& softened) {
    const Kernels& kernels = BestKernels();
    for (std::size_t first = 0; first < count; first += TileMaskWidth) {
        std::uint32_t mask = kernels.MaskBadTiles(image + at + first * EntrySize,
                                                  std::min(TileMaskWidth, count - first));
        for (; mask != 0; mask &= mask - 1) {
            softened(at + (first + static_cast<std::size_t>(std::countr_zero(mask))) * EntrySize);
        }
    }
}

// A lazily zeroed array (demand-zero pages, as calloc gives them): memory
// that is zero until written, taken from the system so that pages never
// written cost nothing, and large arrays in huge pages, so that a walk
// over the whole image does not fault in each small page of them.
template <typename T> struct ZeroedArray {
    explicit ZeroedArray(std::size_t count)
        : Memory(AllocateZeroed(std::max<std::size_t>(count, 1) * sizeof(T))),
          Items(reinterpret_cast<T*>(Memory.get())) {}
    ImageBuffer Memory;
    T* Items;
};

// A bitset of positions: the chunk headers that a walk took ("taken") while
// nothing has changed yet that a walk read; a walk that reaches one of them
// can stop there.
class TakenHeaders {
public:
    explicit TakenHeaders(std::size_t size) : bits_(size / 64 + 1) {}

    bool Has(std::size_t at) const { return ((bits_.Items[at / 64] >> (at % 64)) & 1) != 0; }

    void Add(std::size_t at) { bits_.Items[at / 64] |= std::uint64_t{1} << (at % 64); }

private:
    ZeroedArray<std::uint64_t> bits_;
};

// A max segment tree over blocks of 64 bytes, with a bitset of pending
// changes: the latest time (a count of changes) at which something changed
// in each block that still matters to a walk, and the first block from a
// position on that changed after a given time: a tree of maxima over the
// blocks, and a bit per position for the changes still pending.
class ChangeTimes {
public:
    explicit ChangeTimes(std::size_t size)
        : leaves_(Leaves(size)), tree_(2 * leaves_), pending_((size >> ChangeShift) + 1) {}

    void Record(std::size_t at, std::uint32_t time) {
        pending_.Items[at >> ChangeShift] |= Bit(at);
        for (std::size_t node = leaves_ + (at >> ChangeShift); node > 0; node /= 2) {
            tree_.Items[node] = std::max(tree_.Items[node], time);
        }
    }

    // The change at `at`, if one is pending there, matters to no walk any
    // more. A block is passed again once none of its changes is pending;
    // until then it keeps its latest time, which only costs a look too many.
    void Resolve(std::size_t at) {
        std::uint64_t& pending = pending_.Items[at >> ChangeShift];
        if ((pending & Bit(at)) == 0) {
            return;
        }
        pending &= ~Bit(at);
        if (pending != 0) {
            return;
        }
        std::size_t node = leaves_ + (at >> ChangeShift);
        tree_.Items[node] = 0;
        for (node /= 2; node > 0; node /= 2) {
            const std::uint32_t latest = std::max(tree_.Items[2 * node], tree_.Items[2 * node + 1]);
            if (tree_.Items[node] == latest) {
                break;
            }
            tree_.Items[node] = latest;
        }
    }

    // The start of the first block that holds `from` or comes after it and
    // changed after `time`, or Nowhere.
    std::size_t FirstAfter(std::size_t from, std::uint32_t time) const {
        std::size_t node = leaves_ + (from >> ChangeShift);
        // Up while neither this node nor anything to its right below the
        // parent changed: then on to the parent's right neighbour.
        while (tree_.Items[node] <= time) {
            while (node % 2 == 1) {
                node /= 2;
                if (node == 0) {
                    return Nowhere;
                }
            }
            ++node;
        }
        while (node < leaves_) {
            node = tree_.Items[2 * node] > time ? 2 * node : 2 * node + 1;
        }
        return (node - leaves_) << ChangeShift;
    }

private:
    static constexpr unsigned ChangeShift = 6;
    static std::size_t Leaves(std::size_t size) { return std::bit_ceil((size >> ChangeShift) + 1); }
    static std::uint64_t Bit(std::size_t at) { return std::uint64_t{1} << (at % 64); }
    std::size_t leaves_;
    ZeroedArray<std::uint32_t> tree_;
    ZeroedArray<std::uint64_t> pending_; // a word per block
};

// Link-cut trees (Sleator and Tarjan, splay-based) over chunk headers: the
// paths that walks have found clean, as a forest of headers, each linked to
// the header where its chunk ends (so that a walk
// can find in logarithmic time the header of its path that covers a
// position), each with the time at which its path was last found clean.
// Nodes are numbered from 1 as headers are first linked, 0 being none, so
// that only the headers linked take room beside a node number per 8 bytes of
// image (headers stand 9 bytes apart at least, so each 8-byte slot holds at
// most one), each node's fields side by side.
class RememberedPaths {
public:
    explicit RememberedPaths(std::size_t size)
        : ids_(size / EntrySize + 1), nodes_(size / HeaderSpacing + 2), changes_(size) {}

    // True when `at` is a header from which a walk has found the path clean.
    bool Known(std::size_t at) const {
        const std::uint32_t id = IdAt(at);
        return id != 0 && At(id).Position == at && At(id).CleanAt != 0;
    }

    // Something that a path over `at` read changed.
    void Changed(std::size_t at) { changes_.Record(at, ++time_); }

    // The entry at `at` is repaired: if it had turned bad, no path need look
    // at it again.
    void Repaired(std::size_t at) { changes_.Resolve(at); }

    // The first position from the known header `at` on at which something
    // changed since its path was found clean, or Nowhere.
    std::size_t FirstChange(std::size_t at) const {
        return std::max(changes_.FirstAfter(at, At(IdAt(at)).CleanAt), at);
    }

    // The header of the known header `at`'s path whose chunk holds `to`: the
    // last one at or before it.
    std::size_t Covering(std::size_t at, std::size_t to) {
        const std::uint32_t from = IdAt(at);
        Access(from);
        std::uint32_t found = from;
        // Further from the root is earlier in the image.
        for (std::uint32_t node = from; node != 0;) {
            if (At(node).Position <= to) {
                found = node;
                node = At(node).Left;
            } else {
                node = At(node).Right;
            }
        }
        Splay(found);
        return At(found).Position;
    }

    // The chunk at `at` ends on the header at `next`, or on none (Nowhere).
    void Link(std::size_t at, std::size_t next) {
        const std::uint32_t node = Id(at);
        // A header not linked yet roots its tree and its splay tree, as most
        // do that a walk takes: only a link made before must be cut.
        if (At(node).Parent != 0 || At(node).Left != 0) {
            Access(node);
            if (const std::uint32_t up = At(node).Left; up != 0) {
                At(up).Parent = 0;
                At(node).Left = 0;
            }
        }
        if (next != Nowhere) {
            At(node).Parent = Id(next);
        }
        // Whatever length it had declared before, every path through it
        // now goes on from where its chunk ends.
        changes_.Resolve(at);
    }

    // The path from `at` is clean now.
    void Clean(std::size_t at) { At(IdAt(at)).CleanAt = time_; }

private:
    // Two chunk headers' names never overlap in fewer bytes than a name.
    static constexpr std::size_t HeaderSpacing = HouseNameLength;

    struct Node {
        std::uint32_t Parent, Left, Right;
        std::uint32_t CleanAt; // 0 until the path from here is found clean
        std::uint32_t Position;
    };

    Node& At(std::uint32_t node) { return nodes_.Items[node]; }
    const Node& At(std::uint32_t node) const { return nodes_.Items[node]; }

    // The node of the slot of `at`, or 0.
    std::uint32_t IdAt(std::size_t at) const { return ids_.Items[at / EntrySize]; }
    // The node of the header at `at`, made when first asked for.
    std::uint32_t Id(std::size_t at) {
        std::uint32_t& id = ids_.Items[at / EntrySize];
        if (id == 0) {
            id = ++nodeCount_;
            At(id).Position = static_cast<std::uint32_t>(at);
        }
        return id;
    }

    bool IsRoot(std::uint32_t node) const {
        const std::uint32_t up = At(node).Parent;
        return up == 0 || (At(up).Left != node && At(up).Right != node);
    }

    void Rotate(std::uint32_t node) {
        const std::uint32_t up = At(node).Parent;
        const std::uint32_t top = At(up).Parent;
        const bool wasLeft = At(up).Left == node;
        if (!IsRoot(up)) {
            (At(top).Left == up ? At(top).Left : At(top).Right) = node;
        }
        At(node).Parent = top;
        std::uint32_t& inner = wasLeft ? At(node).Right : At(node).Left;
        (wasLeft ? At(up).Left : At(up).Right) = inner;
        if (inner != 0) {
            At(inner).Parent = up;
        }
        inner = up;
        At(up).Parent = node;
    }

    void Splay(std::uint32_t node) {
        while (!IsRoot(node)) {
            const std::uint32_t up = At(node).Parent;
            if (!IsRoot(up)) {
                const bool zigZig = (At(up).Left == node) == (At(At(up).Parent).Left == up);
                Rotate(zigZig ? up : node);
            }
            Rotate(node);
        }
    }

    // Makes the path from the root of `node`'s tree down to `node` one
    // splay tree, rooted at `node`, with the root's end on the left.
    void Access(std::uint32_t node) {
        for (std::uint32_t below = 0, at = node; at != 0; below = at, at = At(at).Parent) {
            Splay(at);
            At(at).Right = below;
        }
        Splay(node);
    }

    ZeroedArray<std::uint32_t> ids_; // per 8-byte slot
    ZeroedArray<Node> nodes_;
    std::uint32_t nodeCount_ = 0;
    ChangeTimes changes_;
    std::uint32_t time_ = 1;
};

} // namespace

std::size_t WalkStart(const Insel& island, const std::uint8_t* image, std::size_t size) {
    const auto body = static_cast<std::size_t>(island.Data - image);
    if (body > size) {
        return size;
    }
    const std::size_t start = body + Insel::BodySize;
    return HeaderFits(size, start) ? start : size;
}

std::int64_t PlainWalk(std::uint8_t* image, std::size_t size, std::size_t start, bool apply,
                       RepairLog* log) {
    std::int64_t count = 0;
    for (std::size_t at = start; HeaderFits(size, at) && IsHouse(image + at);) {
        const std::size_t entries = EntriesAt(image, size, at);
        const std::size_t body = at + ChunkHeaderSize;
        if (apply) {
            RepairEntries(image, body, entries, [&](std::size_t entry) {
                Soften(image, entry, log);
                ++count;
            });
        } else {
            count += static_cast<std::int64_t>(BestKernels().CountBadTiles(image + body, entries));
        }
        at = body + entries * EntrySize;
    }
    return count;
}

ArrivalQueue::ArrivalQueue(std::size_t size)
    : windowCount_((size >> WindowShift) + 1), waiting_(windowCount_, false), next_(windowCount_) {}

void ArrivalQueue::Push(std::size_t at, std::uint64_t walks) {
    // Walks beyond 32 bits wait as several arrivals.
    for (; walks > 0; walks -= std::min(walks, ManyWalks)) {
        const std::uint64_t key = static_cast<std::uint64_t>(at) << 32 | std::min(walks, ManyWalks);
        const std::size_t window = at >> WindowShift;
        // A few arrivals, as an ordinary savegame has, wait in the heap.
        if (window <= reached_ || heap_.size() < HeapArrivals) {
            heap_.push_back(key);
            std::push_heap(heap_.begin(), heap_.end(), std::greater<std::uint64_t>());
            continue;
        }
        if (windows_.empty()) {
            windows_.resize(windowCount_);
            recent_.assign(WindowSlots, 0);
        }
        // Walks that reach a position lately reached by others join them.
        std::vector<std::uint64_t>& waiting = windows_[window];
        std::uint64_t& recent = recent_[at & (WindowSlots - 1)];
        const std::size_t index = recent & ManyWalks;
        if (recent >> 32 == at && index < waiting.size() && waiting[index] >> 32 == at &&
            (waiting[index] & ManyWalks) <= ManyWalks - (key & ManyWalks)) {
            waiting[index] += key & ManyWalks;
            continue;
        }
        recent = static_cast<std::uint64_t>(at) << 32 | waiting.size();
        waiting.push_back(key);
        waiting_.Add(window);
        next_ = std::min(next_, window);
    }
}

std::size_t ArrivalQueue::Front() const {
    constexpr std::uint64_t None = ~std::uint64_t{0};
    const std::uint64_t first = std::min(heap_.empty() ? None : heap_.front(),
                                         readyTaken_ < ready_.size() ? ready_[readyTaken_] : None);
    return first == None ? Nowhere : static_cast<std::size_t>(first >> 32);
}

std::size_t ArrivalQueue::FrontBefore(std::size_t bound) {
    // A window is reached only when the positions asked for come into it,
    // and nothing waits before it.
    for (;;) {
        const std::size_t first = next_ << WindowShift;
        if (next_ >= windowCount_ || first >= bound || Front() < first) {
            break;
        }
        Reach(next_);
    }
    const std::size_t front = Front();
    return front < bound ? front : Nowhere;
}

std::uint64_t ArrivalQueue::PopFront() {
    const std::uint64_t at = Front();
    std::uint64_t walks = 0;
    while (!heap_.empty() && heap_.front() >> 32 == at) {
        walks += heap_.front() & ManyWalks;
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<std::uint64_t>());
        heap_.pop_back();
    }
    for (; readyTaken_ < ready_.size() && ready_[readyTaken_] >> 32 == at; ++readyTaken_) {
        walks += ready_[readyTaken_] & ManyWalks;
    }
    return walks;
}

void ArrivalQueue::Reach(std::size_t window) {
    waiting_.Remove(window);
    next_ = waiting_.Next(window + 1);
    reached_ = window;
    // The window's arrivals are handed out in order from a sorted run; only
    // those pushed into it from now on go into the heap.
    ready_.clear();
    readyTaken_ = 0;
    std::vector<std::uint64_t>& arrivals = windows_[window];
    if (arrivals.size() <= WindowSlots / 16) {
        ready_.swap(arrivals);
        std::sort(ready_.begin(), ready_.end());
    } else {
        // Many: added up per position, in time that grows with their number
        // and the window's size.
        walksAt_.assign(WindowSlots, 0);
        for (const std::uint64_t key : arrivals) {
            walksAt_[(key >> 32) & (WindowSlots - 1)] += key & ManyWalks;
        }
        for (std::size_t slot = 0; slot < WindowSlots; ++slot) {
            for (std::uint64_t walks = walksAt_[slot]; walks > 0;
                 walks -= std::min(walks, ManyWalks)) {
                ready_.push_back(static_cast<std::uint64_t>((window << WindowShift) + slot) << 32 |
                                 std::min(walks, ManyWalks));
            }
        }
    }
    std::vector<std::uint64_t>().swap(arrivals);
}

BadTileCount::BadTileCount(const std::uint8_t* image, std::size_t size)
    : image_(image), size_(size), kernels_(BestKernels()), arrivals_(size) {}

void BadTileCount::Run(std::size_t limit) {
    for (;;) {
        // The next position that walks reach: a start, or an arrival at or
        // before it.
        const std::size_t start = NextStart();
        const std::size_t arrival = arrivals_.FrontBefore(start < limit ? start + 1 : limit);
        const std::size_t at = std::min(arrival, start);
        if (at >= limit) {
            return;
        }
        // Walks whose chunks end here, and so reach here.
        const std::uint64_t ending = arrival == at ? arrivals_.PopFront() : 0;
        std::uint64_t walks = ending;
        for (; NextStart() == at; ++startsTaken_) {
            ++walks;
        }
        if (ending > 0) {
            const std::size_t alignment = at % Alignments;
            CountUpTo(alignment, at);
            inside_[alignment] -= ending;
            inChunks_ -= ending;
        }
        // The walks go on from chunk to chunk, each counted at once, as far
        // as no other walk starts or reaches a header on the way and the
        // landed bytes allow: an ordinary island's walk all the way, and
        // walks along a chain while others are inside longer chunks.
        Alone(at, walks, std::min(limit, NextStart()));
    }
}

void BadTileCount::Alone(std::size_t at, std::uint64_t walks, std::size_t horizon) {
    // Where other walks come next is asked only for a chunk that ends before
    // the rest of the horizon.
    bool arrivals = false;
    while (HeaderFits(size_, at) && IsHouse(image_ + at)) {
        const std::size_t body = at + ChunkHeaderSize;
        const std::size_t entries = EntriesAt(image_, size_, at);
        const std::size_t end = body + entries * EntrySize;
        if (!arrivals && end < horizon) {
            arrivals = true;
            horizon = std::min(horizon, arrivals_.FrontBefore(horizon));
        }
        if (end >= horizon) {
            // A walk may start inside it, or its entries have not all
            // landed: the chunk is taken as any other.
            Take(at, walks);
            return;
        }
        const std::size_t bad = kernels_.CountBadTiles(image_ + body, entries);
        AddBad(walks, bad);
        at = end;
    }
}

void BadTileCount::Take(std::size_t at, std::uint64_t walks) {
    if (!HeaderFits(size_, at) || !IsHouse(image_ + at)) {
        return;
    }
    const std::size_t body = at + ChunkHeaderSize;
    const std::size_t end = body + EntriesAt(image_, size_, at) * EntrySize;
    const std::size_t alignment = body % Alignments;
    // The alignment is counted from its first entry inside this header on,
    // at + 4, which is in order with every other position the count of this
    // alignment still has to reach. Of the two entries inside the header,
    // not the chunk's, the one at at + 4 has the id "LH", never bad; the one
    // at at + 12 (unexamined name bytes, and the length as its flags) is
    // taken out again.
    const std::size_t first = at + ChunkHeaderSize % EntrySize;
    if (inside_[alignment] == 0) {
        counted_[alignment] = first;
    } else {
        CountUpTo(alignment, first);
    }
    inside_[alignment] += walks;
    inChunks_ += walks;
    if (IsBadTile(image_ + first + EntrySize)) {
        total_ -= static_cast<std::int64_t>(walks);
    }
    arrivals_.Push(end, walks);
}

void BadTileCount::CountUpTo(std::size_t alignment, std::size_t to) {
    const std::size_t from = counted_[alignment];
    if (to <= from) {
        return;
    }
    const std::size_t bad = kernels_.CountBadTiles(image_ + from, (to - from) / EntrySize);
    AddBad(inside_[alignment], bad);
    counted_[alignment] = to;
}

void BadTileCount::AddBad(std::uint64_t walks, std::size_t bad) {
    // Far beyond the largest count shown, and far from overflowing.
    total_ = std::min(total_ + static_cast<std::int64_t>(walks * bad), TotalLimit);
}

std::int32_t BadTileCount::Count() const {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(total_, 0, std::numeric_limits<std::int32_t>::max()));
}

class TileRepair::State {
public:
    State(std::uint8_t* image, std::size_t size, RepairLog* log)
        : image_(image), size_(size), log_(log), blocks_((size >> BlockShift) + 1),
          touched_(Alignments, std::vector<std::uint64_t>(blocks_ / 64 + 1)) {
        for (std::size_t alignment = 0; alignment < Alignments; ++alignment) {
            unknown_.emplace_back(blocks_, true);
        }
    }

    std::int64_t Walk(std::size_t start) {
        if (!HeaderFits(size_, start)) {
            return 0;
        }
        // Only a walk that starts inside the reach of earlier ones can meet
        // their chunks: from the first such walk on, the headers taken are
        // kept, and what is known of blocks covered in part.
        if (start < reach_ && !ends_) {
            taken_.emplace(size_);
            ends_.emplace(blocks_);
        }
        const std::int64_t before = repaired_;
        checked_.clear();
        std::size_t at = start;
        while (HeaderFits(size_, at) && IsHouse(image_ + at)) {
            if (taken_ && taken_->Has(at)) {
                break;
            }
            if (paths_ && paths_->Known(at)) {
                // The path from here was clean when last walked: only the
                // chunk over the first change since is looked at again.
                checked_.push_back(static_cast<std::uint32_t>(at));
                const std::size_t change = paths_->FirstChange(at);
                if (change == Nowhere) {
                    break;
                }
                at = paths_->Covering(at, change);
            }
            const std::size_t entries = EntriesAt(image_, size_, at);
            const std::size_t body = at + ChunkHeaderSize;
            Entries(body, entries);
            const std::size_t next = body + entries * EntrySize;
            if (paths_) {
                paths_->Link(at,
                             HeaderFits(size_, next) && IsHouse(image_ + next) ? next : Nowhere);
                checked_.push_back(static_cast<std::uint32_t>(at));
            } else if (taken_) {
                taken_->Add(at);
            }
            at = next;
        }
        // The walk's own repairs change nothing on its path: every path it
        // checked or took is clean now.
        if (paths_) {
            for (const std::uint32_t header : checked_) {
                paths_->Clean(header);
            }
        }
        // Each chunk taken moves on by its header at least.
        if (at != start) {
            reach_ = std::max(reach_, at + ChunkHeaderSize);
        }
        return repaired_ - before;
    }

private:
    // The `count` entries of one chunk, from `body`. A block that the chunk
    // covers whole is skipped when it is known to hold no bad entry of the
    // chunk's alignment, and known so afterwards. The entries are looked at
    // in runs, as few as the blocks known clean allow: in an ordinary
    // savegame, one run for the whole chunk. Once walks meet, what is known
    // of the blocks at either end that the chunk covers in part counts too.
    void Entries(std::size_t body, std::size_t count) {
        if (count == 0) {
            return;
        }
        const std::size_t alignment = body % Alignments;
        // Entries of one alignment numbered by position / 8: 64 to a block.
        const std::size_t first = body / EntrySize;
        const std::size_t last = first + count;
        const std::size_t wholeFirst = (first + BlockEntries - 1) / BlockEntries;
        const std::size_t wholeEnd = last / BlockEntries;
        if (ends_ && first / BlockEntries != (last - 1) / BlockEntries) {
            if (first % BlockEntries != 0) {
                Part(alignment, first, wholeFirst * BlockEntries);
            }
            Runs(alignment, wholeFirst * BlockEntries, wholeFirst, wholeEnd,
                 wholeEnd * BlockEntries);
            if (last % BlockEntries != 0) {
                Part(alignment, wholeEnd * BlockEntries, last);
            }
            return;
        }
        if (ends_) {
            Part(alignment, first, last);
            return;
        }
        if (first % BlockEntries != 0) {
            Touch(alignment, first / BlockEntries);
        }
        if (last % BlockEntries != 0) {
            Touch(alignment, last / BlockEntries);
        }
        if (wholeFirst >= wholeEnd) {
            Look(alignment, first, last);
            return;
        }
        Runs(alignment, first, wholeFirst, wholeEnd, last);
    }

    // The entries from `from` up to `to`, which cover the blocks from
    // `block` up to `wholeEnd` whole, in runs between the blocks known clean.
    void Runs(std::size_t alignment, std::size_t from, std::size_t block, std::size_t wholeEnd,
              std::size_t to) {
        NumberSet& unknown = unknown_[alignment];
        for (;;) {
            const std::size_t clean = unknown.NextAbsent(block, wholeEnd);
            if (clean == wholeEnd) {
                break;
            }
            Look(alignment, from, clean * BlockEntries);
            unknown.RemoveRange(block, clean);
            block = std::min(unknown.Next(clean), wholeEnd);
            from = block * BlockEntries;
        }
        Look(alignment, from, to);
        unknown.RemoveRange(block, wholeEnd);
    }

    // The entries from `from` up to `to`, in one block, which they cover in
    // part: those known clean from the block's either end are skipped, and
    // what is looked at is known clean afterwards.
    void Part(std::size_t alignment, std::size_t from, std::size_t to) {
        const std::size_t block = from / BlockEntries;
        Touch(alignment, block);
        if (!unknown_[alignment].Has(block)) {
            return;
        }
        const std::size_t base = block * BlockEntries;
        std::uint8_t& head = ends_->Head(alignment, block);
        std::uint8_t& tail = ends_->Tail(alignment, block);
        const std::size_t lookFrom = std::max(from - base, std::size_t{head});
        const std::size_t lookTo = std::min(to - base, BlockEntries - tail);
        if (lookFrom < lookTo) {
            Look(alignment, base + lookFrom, base + lookTo);
        }
        if (from - base <= head) {
            head = static_cast<std::uint8_t>(std::max(std::size_t{head}, to - base));
        }
        if (to - base >= BlockEntries - tail) {
            tail = static_cast<std::uint8_t>(
                std::max(std::size_t{tail}, BlockEntries - (from - base)));
        }
        if (std::size_t{head} + tail >= BlockEntries) {
            unknown_[alignment].Remove(block);
        }
    }

    // The entries numbered from `from` up to `to`.
    void Look(std::size_t alignment, std::size_t from, std::size_t to) {
        RepairEntries(image_, from * EntrySize + alignment, to - from,
                      [this](std::size_t entry) { Repaired(entry); });
    }

    void Repaired(std::size_t at) {
        Soften(image_, at, log_);
        ++repaired_;
        if (paths_) {
            paths_->Repaired(at);
        }
        // An entry of another alignment that a walk has already been over may
        // have turned bad: its block is looked at again, and no walk can stop
        // early on the strength of what it knew.
        if (at >= NewBadBefore && IsBadTile(image_ + at - NewBadBefore)) {
            const std::size_t entry = at - NewBadBefore;
            const std::size_t alignment = entry % Alignments;
            const std::size_t block = entry >> BlockShift;
            const bool clean = !unknown_[alignment].Has(block);
            const bool walked = clean || Touched(alignment, block);
            if (clean) {
                unknown_[alignment].Add(block);
                Touch(alignment, block);
            }
            if (ends_) {
                ends_->Head(alignment, block) = 0;
                ends_->Tail(alignment, block) = 0;
            }
            if (walked) {
                Changed(entry);
            }
        }
        // A header on a remembered path may now declare another length.
        if (ends_ && at >= LengthTo) {
            for (std::size_t header = at >= LengthFrom ? at - LengthFrom : 0;
                 header <= at - LengthTo; ++header) {
                if (taken_ ? taken_->Has(header) : paths_->Known(header)) {
                    Changed(header);
                }
            }
        }
    }

    // What a walk read at `at` changed. The first change trades the headers
    // taken for the paths remembered, which start empty: the walks after it
    // go their way once more, and each only once.
    void Changed(std::size_t at) {
        if (paths_) {
            paths_->Changed(at);
        } else if (taken_) {
            taken_.reset();
            paths_.emplace(size_);
        }
    }

    bool Touched(std::size_t alignment, std::size_t block) const {
        return ((touched_[alignment][block / 64] >> (block % 64)) & 1) != 0;
    }
    void Touch(std::size_t alignment, std::size_t block) {
        touched_[alignment][block / 64] |= std::uint64_t{1} << (block % 64);
    }

    std::uint8_t* image_;
    std::size_t size_;
    RepairLog* log_;
    std::size_t blocks_;
    // Per alignment, a hierarchical bitset of the blocks that may hold bad
    // entries of that alignment (all at first, "unknown"), and a bitset of
    // the blocks a chunk of that alignment has covered in part ("touched").
    std::vector<NumberSet> unknown_;
    std::vector<std::vector<std::uint64_t>> touched_;
    // A known-clean prefix and suffix per block and alignment, for blocks
    // not known clean whole: how many of its entries are known clean from its
    // start and from its end.
    class KnownEnds {
    public:
        explicit KnownEnds(std::size_t blocks)
            : blocks_(blocks), head_(Alignments * blocks), tail_(Alignments * blocks) {}
        std::uint8_t& Head(std::size_t alignment, std::size_t block) {
            return head_.Items[alignment * blocks_ + block];
        }
        std::uint8_t& Tail(std::size_t alignment, std::size_t block) {
            return tail_.Items[alignment * blocks_ + block];
        }

    private:
        std::size_t blocks_;
        ZeroedArray<std::uint8_t> head_, tail_;
    };
    std::optional<TakenHeaders> taken_;
    std::optional<RememberedPaths> paths_;
    std::vector<std::uint32_t> checked_; // by the walk under way
    std::optional<KnownEnds> ends_;
    // Where the chunks of all walks so far end, with room for a last header.
    std::size_t reach_ = 0;
    std::int64_t repaired_ = 0;
};

TileRepair::TileRepair(std::uint8_t* image, std::size_t size, RepairLog* log)
    : state_(std::make_unique<State>(image, size, log)) {}

TileRepair::~TileRepair() = default;

std::int64_t TileRepair::Walk(std::size_t start) {
    return state_->Walk(start);
}

} // namespace harlequay
