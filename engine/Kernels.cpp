#include "Kernels.h"

#include <bit>
#include <cstring>

// The x86 forms are compiled for their instruction sets whatever the build's
// own flags (the 32-bit Windows build assumes no SSE at all) and chosen only
// when the processor reports them.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HARLEQUAY_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace harlequay {
namespace {

// memchr runs at memory speed on most systems; the rest of the marker is
// compared only where its first letter stands.
void FindMarkersPortable(const std::uint8_t* data, std::size_t from, std::size_t stop,
                         std::vector<std::size_t>& found) {
    for (std::size_t at = from; at < stop; ++at) {
        const auto* hit =
            static_cast<const std::uint8_t*>(std::memchr(data + at, IslandMarker[0], stop - at));
        if (hit == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(hit - data);
        if (std::memcmp(hit + 1, IslandMarker + 1, IslandMarkerLength - 1) == 0) {
            found.push_back(at);
        }
    }
}

std::size_t CountPortable(const std::uint8_t* entries, std::size_t count) {
    std::size_t total = 0;
    for (std::size_t k = 0; k < count; ++k) {
        total += BadTileBit(entries + k * TileEntrySize);
    }
    return total;
}

std::uint32_t MaskPortable(const std::uint8_t* entries, std::size_t count) {
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < count; ++k) {
        mask |= BadTileBit(entries + k * TileEntrySize) << k;
    }
    return mask;
}

#ifdef HARLEQUAY_X86_KERNELS

// Both vector forms test whole entries, one per 64-bit lane: its low 32 bits
// hold the id (and the unexamined half-word), its high 32 bits the flag word.
// One subtraction and two masked compares with constants that differ between
// the halves test the id in the low half and a flag field in the high half;
// the lane is bad when both halves pass. The id passes when id - 421, without
// its two lowest bits, is 0 in 16 bits: a borrow out of the id only reaches
// the unexamined half-word, which the mask leaves out. The result holds all
// ones in the high half of each bad lane, so its sign bit marks the lane and
// subtracting it counts.

#define HARLEQUAY_SSE2 __attribute__((target("sse2")))

HARLEQUAY_SSE2 __m128i BadLanesSse2(__m128i entries) {
    const __m128i bias = _mm_set_epi32(0, FirstBadId, 0, FirstBadId);
    const __m128i keepA = _mm_set_epi32(FieldA, 0xFFFC, FieldA, 0xFFFC);
    const __m128i wantA = _mm_set_epi32(FieldA, 0, FieldA, 0);
    const __m128i keepB = _mm_set_epi32(FieldB, 0xFFFC, FieldB, 0xFFFC);
    const __m128i wantB = _mm_set_epi32(FieldBBad, 0, FieldBBad, 0);
    const __m128i biased = _mm_sub_epi32(entries, bias);
    const __m128i pass = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(biased, keepA), wantA),
                                      _mm_cmpeq_epi32(_mm_and_si128(biased, keepB), wantB));
    return _mm_and_si128(pass, _mm_slli_epi64(pass, 32));
}

HARLEQUAY_SSE2 __m128i LoadSse2(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The vector scans look for the marker's first two letters at once, which
// stand together about once in 65536 random bytes (the first letter alone
// about once in 256, where memchr has to stop), and compare the rest there:
// SSE2 letter by letter for each candidate, AVX2 all six at once.
HARLEQUAY_SSE2 std::uint32_t MarkerStartsSse2(const std::uint8_t* at) {
    const __m128i first = _mm_cmpeq_epi8(LoadSse2(at), _mm_set1_epi8(IslandMarker[0]));
    const __m128i second = _mm_cmpeq_epi8(LoadSse2(at + 1), _mm_set1_epi8(IslandMarker[1]));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(first, second)));
}

// Appends the positions `at` + k for the bits k of `candidates` at which the
// whole marker stands.
void ConfirmMarkers(const std::uint8_t* data, std::size_t at, std::uint32_t candidates,
                    std::vector<std::size_t>& found) {
    for (; candidates != 0; candidates &= candidates - 1) {
        const std::size_t hit = at + static_cast<std::size_t>(std::countr_zero(candidates));
        if (std::memcmp(data + hit + 2, IslandMarker + 2, IslandMarkerLength - 2) == 0) {
            found.push_back(hit);
        }
    }
}

HARLEQUAY_SSE2 void FindMarkersSse2(const std::uint8_t* data, std::size_t from, std::size_t stop,
                                    std::vector<std::size_t>& found) {
    constexpr std::size_t Width = 16;
    std::size_t at = from;
    for (; stop >= Width && at <= stop - Width; at += Width) {
        const std::uint32_t candidates = MarkerStartsSse2(data + at);
        if (candidates != 0) {
            ConfirmMarkers(data, at, candidates, found);
        }
    }
    FindMarkersPortable(data, at, stop, found);
}

HARLEQUAY_SSE2 std::size_t CountSse2(const std::uint8_t* entries, std::size_t count) {
    constexpr std::size_t Lanes = 2;
    __m128i counts = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 4 * Lanes <= count; k += 4 * Lanes) {
        const std::uint8_t* at = entries + k * TileEntrySize;
        const __m128i bad = _mm_add_epi32(
            _mm_add_epi32(BadLanesSse2(LoadSse2(at)), BadLanesSse2(LoadSse2(at + 16))),
            _mm_add_epi32(BadLanesSse2(LoadSse2(at + 32)), BadLanesSse2(LoadSse2(at + 48))));
        counts = _mm_sub_epi32(counts, bad);
    }
    for (; k + Lanes <= count; k += Lanes) {
        counts = _mm_sub_epi32(counts, BadLanesSse2(LoadSse2(entries + k * TileEntrySize)));
    }
    // Each lane counts at most count / 2 < 2^32 entries.
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
    return std::size_t{lanes[1]} + lanes[3] + CountPortable(entries + k * TileEntrySize, count - k);
}

HARLEQUAY_SSE2 std::uint32_t MaskSse2(const std::uint8_t* entries, std::size_t count) {
    constexpr std::size_t Lanes = 2;
    std::uint32_t mask = 0;
    std::size_t k = 0;
    for (; k + Lanes <= count; k += Lanes) {
        const __m128i bad = BadLanesSse2(LoadSse2(entries + k * TileEntrySize));
        mask |= static_cast<std::uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(bad))) << k;
    }
    // A shift by the mask's whole width would be undefined.
    return k < count ? mask | (MaskPortable(entries + k * TileEntrySize, count - k) << k) : mask;
}

#define HARLEQUAY_AVX2 __attribute__((target("avx2")))

HARLEQUAY_AVX2 __m256i BadLanesAvx2(__m256i entries) {
    const __m256i bias =
        _mm256_set_epi32(0, FirstBadId, 0, FirstBadId, 0, FirstBadId, 0, FirstBadId);
    const __m256i keepA =
        _mm256_set_epi32(FieldA, 0xFFFC, FieldA, 0xFFFC, FieldA, 0xFFFC, FieldA, 0xFFFC);
    const __m256i wantA = _mm256_set_epi32(FieldA, 0, FieldA, 0, FieldA, 0, FieldA, 0);
    const __m256i keepB =
        _mm256_set_epi32(FieldB, 0xFFFC, FieldB, 0xFFFC, FieldB, 0xFFFC, FieldB, 0xFFFC);
    const __m256i wantB = _mm256_set_epi32(FieldBBad, 0, FieldBBad, 0, FieldBBad, 0, FieldBBad, 0);
    const __m256i biased = _mm256_sub_epi32(entries, bias);
    const __m256i pass =
        _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(biased, keepA), wantA),
                        _mm256_cmpeq_epi32(_mm256_and_si256(biased, keepB), wantB));
    return _mm256_and_si256(pass, _mm256_slli_epi64(pass, 32));
}

HARLEQUAY_AVX2 __m256i LoadAvx2(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

HARLEQUAY_AVX2 std::uint32_t MarkerStartsAvx2(const std::uint8_t* at) {
    const __m256i first = _mm256_cmpeq_epi8(LoadAvx2(at), _mm256_set1_epi8(IslandMarker[0]));
    const __m256i second = _mm256_cmpeq_epi8(LoadAvx2(at + 1), _mm256_set1_epi8(IslandMarker[1]));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(first, second)));
}

// The positions of the 32 from `at` at which the whole marker stands.
HARLEQUAY_AVX2 std::uint64_t MarkersAvx2(const std::uint8_t* at) {
    __m256i all = _mm256_set1_epi8(-1);
    for (std::size_t k = 0; k < IslandMarkerLength; ++k) {
        all = _mm256_and_si256(
            all, _mm256_cmpeq_epi8(LoadAvx2(at + k), _mm256_set1_epi8(IslandMarker[k])));
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(all));
}

HARLEQUAY_AVX2 void FindMarkersAvx2(const std::uint8_t* data, std::size_t from, std::size_t stop,
                                    std::vector<std::size_t>& found) {
    constexpr std::size_t Width = 64;
    std::size_t at = from;
    for (; stop >= Width && at <= stop - Width; at += Width) {
        if ((MarkerStartsAvx2(data + at) | MarkerStartsAvx2(data + at + 32)) == 0) {
            continue;
        }
        // Where the first two letters stand, the whole marker is compared at
        // once: densely packed markers then cost no comparison each.
        for (std::uint64_t markers = MarkersAvx2(data + at) | (MarkersAvx2(data + at + 32) << 32);
             markers != 0; markers &= markers - 1) {
            found.push_back(at + static_cast<std::size_t>(std::countr_zero(markers)));
        }
    }
    FindMarkersSse2(data, at, stop, found);
}

HARLEQUAY_AVX2 std::size_t CountAvx2(const std::uint8_t* entries, std::size_t count) {
    constexpr std::size_t Lanes = 4;
    __m256i counts = _mm256_setzero_si256();
    std::size_t k = 0;
    for (; k + 4 * Lanes <= count; k += 4 * Lanes) {
        const std::uint8_t* at = entries + k * TileEntrySize;
        const __m256i bad = _mm256_add_epi32(
            _mm256_add_epi32(BadLanesAvx2(LoadAvx2(at)), BadLanesAvx2(LoadAvx2(at + 32))),
            _mm256_add_epi32(BadLanesAvx2(LoadAvx2(at + 64)), BadLanesAvx2(LoadAvx2(at + 96))));
        counts = _mm256_sub_epi32(counts, bad);
    }
    for (; k + Lanes <= count; k += Lanes) {
        counts = _mm256_sub_epi32(counts, BadLanesAvx2(LoadAvx2(entries + k * TileEntrySize)));
    }
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
    return std::size_t{lanes[1]} + lanes[3] + lanes[5] + lanes[7] +
           CountSse2(entries + k * TileEntrySize, count - k);
}

HARLEQUAY_AVX2 std::uint32_t MaskAvx2(const std::uint8_t* entries, std::size_t count) {
    constexpr std::size_t Lanes = 4;
    std::uint32_t mask = 0;
    std::size_t k = 0;
    for (; k + Lanes <= count; k += Lanes) {
        const __m256i bad = BadLanesAvx2(LoadAvx2(entries + k * TileEntrySize));
        mask |= static_cast<std::uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(bad))) << k;
    }
    return k < count ? mask | (MaskSse2(entries + k * TileEntrySize, count - k) << k) : mask;
}

#endif

} // namespace

std::vector<Kernels> AvailableKernels() {
    std::vector<Kernels> forms{{"portable", FindMarkersPortable, CountPortable, MaskPortable}};
#ifdef HARLEQUAY_X86_KERNELS
    // The AVX2 forms finish their leftovers with SSE2, which every AVX2
    // processor has.
    if (__builtin_cpu_supports("sse2")) {
        forms.push_back({"sse2", FindMarkersSse2, CountSse2, MaskSse2});
        if (__builtin_cpu_supports("avx2")) {
            forms.push_back({"avx2", FindMarkersAvx2, CountAvx2, MaskAvx2});
        }
    }
#endif
    return forms;
}

const Kernels& BestKernels() {
    static const Kernels best = AvailableKernels().back();
    return best;
}

} // namespace harlequay
