// Every form of the marker search and the tile test (portable, and the
// vector forms this processor runs) against plain definitions, on data dense
// with near misses, at every length and alignment around the vector widths.
// Each buffer ends where the data ends, so that the sanitizers catch a read
// past it.
#include "engine/Kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace harlequay {

// Names the form in the test's output.
void PrintTo(const Kernels& form, std::ostream* out) {
    *out << form.Name;
}

namespace test {
namespace {

bool PlainIsBad(const std::uint8_t* entry) {
    const unsigned id = entry[0] | (entry[1] << 8);
    std::uint32_t flags = 0;
    std::memcpy(&flags, entry + 4, sizeof flags); // little-endian, as the test machines are
    if (id < 421 || id > 424) {
        return false;
    }
    return ((flags >> 14) & 7u) == 7u || ((flags >> 22) & 15u) == 7u;
}

// Tile entries whose ids and flag fields lie on and around the bad values,
// with random bits everywhere else.
std::vector<std::uint8_t> NearMissEntries(std::size_t count, std::mt19937& random) {
    static constexpr std::uint16_t Ids[] = {0, 420, 421, 422, 423, 424, 425, 2631, 0xFFFF};
    std::vector<std::uint8_t> bytes(count * TileEntrySize);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint16_t id = Ids[random() % std::size(Ids)];
        const std::uint32_t a = random() % 2 == 0 ? 7u : random() % 8;
        const std::uint32_t b = random() % 2 == 0 ? 7u : random() % 16;
        const auto flags = static_cast<std::uint32_t>((random() & ~((7u << 14) | (15u << 22))) |
                                                      (a << 14) | (b << 22));
        const auto unexamined = static_cast<std::uint16_t>(random());
        std::uint8_t* entry = bytes.data() + k * TileEntrySize;
        std::memcpy(entry, &id, 2);
        std::memcpy(entry + 2, &unexamined, 2);
        std::memcpy(entry + 4, &flags, 4);
    }
    return bytes;
}

class KernelsTest : public ::testing::TestWithParam<Kernels> {};

TEST_P(KernelsTest, TileTestAgreesWithThePlainOneAtEveryLengthAndAlignment) {
    const Kernels& form = GetParam();
    std::mt19937 random(421);
    for (std::size_t count = 0; count <= 70; ++count) {
        const std::vector<std::uint8_t> entries = NearMissEntries(count, random);
        for (std::size_t shift = 0; shift < TileEntrySize; ++shift) {
            SCOPED_TRACE(::testing::Message() << count << " entries, shifted by " << shift);
            std::vector<std::uint8_t> buffer(shift + entries.size());
            std::copy(entries.begin(), entries.end(), buffer.begin() + static_cast<long>(shift));
            const std::uint8_t* at = buffer.data() + shift;

            std::size_t bad = 0;
            std::uint32_t mask = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const bool isBad = PlainIsBad(at + k * TileEntrySize);
                bad += isBad ? 1u : 0u;
                mask |= k < TileMaskWidth && isBad ? 1u << k : 0u;
            }
            EXPECT_EQ(form.CountBadTiles(at, count), bad);
            const std::size_t masked = std::min(count, TileMaskWidth);
            EXPECT_EQ(form.MaskBadTiles(at, masked), mask);
        }
    }

    // Long enough for every unrolled loop and its counters.
    const std::vector<std::uint8_t> many = NearMissEntries(100003, random);
    std::size_t bad = 0;
    for (std::size_t k = 0; k < 100003; ++k) {
        bad += PlainIsBad(many.data() + k * TileEntrySize) ? 1u : 0u;
    }
    EXPECT_EQ(form.CountBadTiles(many.data(), 100003), bad);
}

TEST_P(KernelsTest, MarkerSearchAgreesWithThePlainOneWhereverItStartsAndStops) {
    const Kernels& form = GetParam();
    std::mt19937 random(1602);
    // Mostly the marker's own letters, so that partial markers abound.
    constexpr char Letters[] = "INSEL5INSEL5x";
    for (std::size_t size = 5; size <= 200; ++size) {
        std::vector<std::uint8_t> data(size);
        for (std::uint8_t& byte : data) {
            byte = static_cast<std::uint8_t>(Letters[random() % (sizeof Letters - 1)]);
        }
        // Plant whole markers too, one of them as the last six bytes.
        for (std::size_t at = random() % 7; at + 6 <= size; at += 9 + random() % 40) {
            std::memcpy(data.data() + at, "INSEL5", 6);
        }
        if (size >= 6) {
            std::memcpy(data.data() + size - 6, "INSEL5", 6);
        }
        // The search reads up to stop + 4: the last byte of the buffer.
        const std::size_t stop = size - 5;
        for (std::size_t from = 0; from <= std::min(stop, std::size_t{70}); ++from) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", from " << from);
            std::vector<std::size_t> expected;
            for (std::size_t at = from; at < stop; ++at) {
                if (std::memcmp(data.data() + at, "INSEL5", 6) == 0) {
                    expected.push_back(at);
                }
            }
            std::vector<std::size_t> found{12345}; // appended to, not replaced
            form.FindMarkers(data.data(), from, stop, found);
            expected.insert(expected.begin(), 12345);
            EXPECT_EQ(found, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, KernelsTest, ::testing::ValuesIn(AvailableKernels()),
                         [](const ::testing::TestParamInfo<Kernels>& param) {
                             return std::string(param.param.Name);
                         });

// Every x86-64 processor has SSE2: without it here, the vector forms were
// left out of the build and the tests above would not see them.
TEST(KernelsChoice, VectorFormsAreBuiltOnX86_64) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "SSE2 is certain only on x86-64";
#endif
    const std::vector<Kernels> forms = AvailableKernels();
    ASSERT_GE(forms.size(), 2u);
    EXPECT_STREQ(forms[0].Name, "portable");
    EXPECT_STREQ(forms[1].Name, "sse2");
    EXPECT_STREQ(BestKernels().Name, forms.back().Name);
}

} // namespace
} // namespace test
} // namespace harlequay
