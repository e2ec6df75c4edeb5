// 32-bit Windows promises a callback, a window procedure say, only a stack
// aligned to 4 bytes, while the vector forms keep 16-byte values on theirs.
// Each form, and a load and count through the Analyser, is run here on a
// stack misaligned by 4, 8 and 12 bytes and must give what it gives on an
// aligned one.
#include "SavegameBuilder.h"
#include "TestSupport.h"
#include "engine/Analyser.h"
#include "engine/Kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace harlequay::test {
namespace {

#if defined(__i386__) && defined(__GNUC__)

struct Entry {
    std::uint32_t drop; // bytes taken off the 16-byte aligned stack
    void (*enter)(void*);
    void* arg;
};

void RunFunction(void* function) {
    (*static_cast<const std::function<void()>*>(function))();
}

// Calls `function` with the stack at its entry `misalign` bytes off the
// alignment that GCC's 32-bit code assumes (the return address 4 bytes below
// a multiple of 16), as Windows may enter a callback.
void CallMisaligned(std::uint32_t misalign, const std::function<void()>& function) {
    // After the argument and the return address are pushed, the entry's
    // stack plus 4 is `misalign` past a multiple of 16.
    Entry entry{(12 - misalign) & 15, &RunFunction,
                const_cast<void*>(static_cast<const void*>(&function))};
    Entry* at = &entry;
    // edi is saved by the callee, so it carries the caller's stack across.
    asm volatile("movl %%esp, %%edi\n\t"
                 "andl $-16, %%esp\n\t"
                 "subl 0(%%ecx), %%esp\n\t"
                 "pushl 8(%%ecx)\n\t"
                 "call *4(%%ecx)\n\t"
                 "movl %%edi, %%esp\n\t"
                 : "+c"(at)
                 :
                 : "edi", "eax", "edx", "memory", "cc");
}

#endif

class StackAlignmentTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
#if !(defined(__i386__) && defined(__GNUC__))
        GTEST_SKIP() << "only 32-bit x86 code can be entered on a stack aligned to 4 bytes";
#endif
    }

    // Runs `function` on a stack misaligned by the test's parameter.
    void Misaligned(const std::function<void()>& function) {
#if defined(__i386__) && defined(__GNUC__)
        CallMisaligned(GetParam(), function);
#else
        function();
#endif
    }
};

TEST_P(StackAlignmentTest, EveryKernelGivesItsAlignedResult) {
    // Tile entries with every fourth one bad, and markers every 37 bytes.
    std::vector<std::uint8_t> entries(1000 * TileEntrySize);
    for (std::size_t k = 0; k < 1000; k += 4) {
        const std::uint32_t flags = 7u << 14;
        entries[k * TileEntrySize] = 421 & 0xFF;
        entries[k * TileEntrySize + 1] = 421 >> 8;
        std::memcpy(entries.data() + k * TileEntrySize + 4, &flags, sizeof flags);
    }
    std::vector<std::uint8_t> text(4000, 'x');
    for (std::size_t at = 3; at + 6 <= text.size(); at += 37) {
        std::memcpy(text.data() + at, IslandMarker, IslandMarkerLength);
    }

    for (const Kernels& form : AvailableKernels()) {
        SCOPED_TRACE(form.Name);
        std::size_t count = 0;
        std::uint32_t mask = 0;
        std::vector<std::size_t> found;
        Misaligned([&] {
            count = form.CountBadTiles(entries.data(), 1000);
            mask = form.MaskBadTiles(entries.data() + 8, TileMaskWidth);
            form.FindMarkers(text.data(), 0, text.size() - 5, found);
        });
        EXPECT_EQ(count, 250u);
        EXPECT_EQ(mask, 0x88888888u);
        EXPECT_EQ(found.size(), (text.size() - 3 - 6) / 37 + 1);
    }
}

TEST_P(StackAlignmentTest, AnalyserLoadsAndCounts) {
    const Tile bad{423, TileFlags(0, 7)};
    SavegameBuilder save;
    for (std::uint8_t island = 0; island < 20; ++island) {
        save.Island(island).House(std::vector<Tile>(40, bad));
    }
    TempDir dir;
    const std::string path = dir.WriteFile("a.gam", save.Build());
    FakeServices services;
    Analyser analyser(services.Get());

    bool loaded = false;
    int counted = -1;
    Misaligned([&] {
        loaded = analyser.Load(path);
        counted = analyser.SoftenTiles(false);
    });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(analyser.Islands.size(), 20u);
    EXPECT_EQ(counted, 800);
}

// 0 is the aligned stack itself, which shows the trampoline sound.
INSTANTIATE_TEST_SUITE_P(ByBytes, StackAlignmentTest, ::testing::Values(0u, 4u, 8u, 12u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                             return "Off" + std::to_string(param.param);
                         });

} // namespace
} // namespace harlequay::test
