// Memory-information plug-in: the wrappers pass every call through, and while tracking they
// keep live blocks, tags and the current and peak byte counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/world/meminfo.h"
#include "tools/writers/null_device.h"

namespace {

// Counts calls from the engine as well as the test, so a test sets it to zero just before the
// calls it measures.
int g_calls;
void* CountingAllocate(size_t n) {
    return g_calls++, std::malloc(n);
}
void CountingFree(void* p) {
    g_calls++, std::free(p);
}
void* CountingReallocate(void* p, size_t n) {
    return g_calls++, std::realloc(p, n);
}
void* CountingZeroAllocate(size_t c, size_t s) {
    return g_calls++, std::calloc(c, s);
}
const TvMemoryFunctions kCounting = {CountingAllocate, CountingFree, CountingReallocate,
                                     CountingZeroAllocate};

class MemInfoTest : public ::testing::Test {
protected:
    // The plug-in is attached between init and open, and its wrappers go in at start. The block
    // taken between open and start therefore comes straight from the counting functions.
    void SetUp() override {
        NullDeviceInstall();
        ASSERT_TRUE(TvEngineInit(&kCounting));
        ASSERT_TRUE(TpMemInfoPluinAttach());
        ASSERT_TRUE(TvEngineOpen(nullptr));
        before = TvMalloc(8); // allocated before the wrappers exist
        ASSERT_TRUE(TvEngineStart());
    }
    // Stopping comes first because it takes the wrappers out again. The early block is then freed
    // while the engine is still open; it is null if the test has freed it already.
    void TearDown() override {
        TvEngineStop();
        EXPECT_EQ(TvEngineGetMemoryFunctions()->allocate, CountingAllocate); // hooks restored
        TvFree(before);
        TvEngineClose();
        TvEngineTerm();
        NullDeviceRemove();
    }
    void* before = nullptr;
};

TEST_F(MemInfoTest, WrappersPassThroughWithoutTracking) {
    EXPECT_NE(TvEngineGetMemoryFunctions()->allocate, CountingAllocate);
    g_calls = 0;
    void* p = TvMalloc(16);
    p = TvRealloc(p, 64);
    TvFree(p);
    TvFree(TvCalloc(2, 8));
    // Allocate, reallocate, free, zero-allocate and free make five; a wrapper that allocated for
    // itself with tracking off would raise the count.
    EXPECT_EQ(g_calls, 5);
    EXPECT_EQ(TpMemInfoTrackingGet(), nullptr);
}

TEST_F(MemInfoTest, TrackingCountsLiveBytesPeakAndTags) {
    ASSERT_TRUE(TpMemInfoTrackingStart());
    const TpMemInfoTracking* t = TpMemInfoTrackingGet();
    void* a = TvMalloc(100);
    ASSERT_TRUE(TpMemInfoPushTag(7));
    void* b = TvCalloc(10, 5);
    TpMemInfoPopTag();
    // 100 bytes plus 10 * 5 from the zeroed allocation.
    EXPECT_EQ(t->currentBytes, 150u);
    ASSERT_EQ(t->count, 2);
    // The second block was allocated between push and pop and carries tag 7; the first came before
    // the push and has tag 0.
    EXPECT_EQ(t->entries[1].tag, 7u);
    EXPECT_EQ(t->entries[0].tag, 0u);

    a = TvRealloc(a, 300);
    // Reallocation replaces the old size: 150 - 100 + 300 = 350. The peak checked below would be
    // 450 if the new size were added before the old one was taken off.
    EXPECT_EQ(t->currentBytes, 350u);
    TvFree(b);
    EXPECT_EQ(t->currentBytes, 300u);
    EXPECT_EQ(t->peakBytes, 350u);
    TvFree(before); // unknown to the table: counts stay
    // Keeps TearDown from freeing the block again.
    before = nullptr;
    EXPECT_EQ(t->currentBytes, 300u);
    TvFree(a);
    EXPECT_EQ(t->currentBytes, 0u);
    EXPECT_EQ(t->count, 0);

    std::vector<void*> many; // the table grows past its first 16 entries
    for (int i = 0; i < 40; i++)
        many.push_back(TvMalloc(1));
    EXPECT_EQ(t->count, 40);
    // Exactly one byte per block: the storage of the growing table is not counted.
    EXPECT_EQ(t->currentBytes, 40u);
    // Frees the oldest block first, so a lookup that tried just the newest entry would fail.
    for (void* p : many)
        TvFree(p);
    EXPECT_EQ(t->currentBytes, 0u);
    TpMemInfoTrackingStop(); // module close would free it too
}

} // namespace
