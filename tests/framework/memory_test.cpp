/*
 * Exercises the framework's memory layer: the counted shared memory object, pools of fixed-size
 * blocks, growing pointer arrays, byte buffers and the count of live bytes. The fixture holds one
 * acquisition around each test, so a test that releases it has to acquire again before it ends.
 * Out-of-memory paths are reached through VkMemSetFailAllocations, a switch that stays set until
 * it is cleared, so the tests turn it on only around the calls that must fail.
 */
#include "framework/core/memory.h"
#include "platform/crt/poison.h"
#include "tests/framework/framework_fixture.h"

#include <cstring>

namespace {

class Memory : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(VkMemAcquire(), VK_OK);
    }
    void TearDown() override {
        // Cleared here as well, so that a test which ends early cannot leave the tests after it
        // without memory.
        VkMemSetFailAllocations(false);
        VkMemRelease();
        FrameworkTest::TearDown();
    }
};

TEST_F(Memory, PoolHandsOutChunksInAddressOrderAndReusesLastFreedFirst) {
    IVkMemPool* pool = nullptr;
    // Blocks of 12 bytes, four to a chunk, so the fifth Alloc has to open a second chunk.
    ASSERT_EQ(VkMemAllocPool(12, 4, &pool), VK_OK);
    uint8_t* first[4];
    for (int i = 0; i < 4; ++i)
        first[i] = static_cast<uint8_t*>(pool->Alloc());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(first[i], first[0] + 12 * i);
    uint8_t* fifth = static_cast<uint8_t*>(pool->Alloc());
    EXPECT_TRUE(fifth < first[0] || fifth >= first[3] + 12) << "a second chunk";
    for (int i = 0; i < 4; ++i)
        std::memset(first[i], 0xA5, 12); // blocks are usable whole

    // Freed blocks come back last in, first out: 1 and then 3 are freed, so 3 is handed out before
    // 1.
    pool->Free(first[1]);
    pool->Free(first[3]);
    EXPECT_EQ(pool->Alloc(), first[3]);
    EXPECT_EQ(pool->Alloc(), first[1]);
    // The second chunk still has three blocks before a third chunk is needed.
    uint8_t* next = static_cast<uint8_t*>(pool->Alloc());
    EXPECT_EQ(next, fifth + 12);

    VkMemSetFailAllocations(true);
    // The second chunk has four blocks. fifth and next hold two of them and these two calls use up
    // the rest, so the call after them needs a new chunk.
    pool->Alloc();
    pool->Alloc();
    EXPECT_EQ(pool->Alloc(), nullptr); // a new chunk cannot be had
    IVkMemPool* none = nullptr;
    EXPECT_EQ(VkMemAllocPool(8, 8, &none), VK_E_OUTOFMEMORY);
    VkMemSetFailAllocations(false);
    // Blocks still handed out do not keep the pool alive: its count reaches zero with none of them
    // returned.
    EXPECT_EQ(pool->Release(), 0u);
}

// Pool blocks: a freed block cannot be read in sanitizer builds, and a block freed twice is
// handed out once.
TEST_F(Memory, FreedPoolBlocksArePoisonedAndFreedOnce) {
    if (!kPlatformPoolPoisoning) GTEST_SKIP() << "free blocks are poisoned in sanitizer builds";
    IVkMemPool* pool = nullptr;
    ASSERT_EQ(VkMemAllocPool(12, 4, &pool), VK_OK);
    auto* a = static_cast<uint8_t*>(pool->Alloc());
    auto* b = static_cast<uint8_t*>(pool->Alloc());
    std::memset(a, 1, 12);
    pool->Free(a);
    // Volatile makes the compiler keep the read although its value is thrown away; without it the
    // poisoned byte might not be touched.
    const volatile uint8_t* stale = a;
    EXPECT_DEATH((void)stale[0], "use-after-poison");
    const size_t reported = PlatformDoubleFreesReported();
    // The second Free has to be reported and otherwise ignored. If it put the block on the free
    // list again, the next two Allocs would both return a.
    pool->Free(a);
    EXPECT_EQ(PlatformDoubleFreesReported(), reported + 1);
    EXPECT_EQ(pool->Alloc(), a);
    uint8_t* c = static_cast<uint8_t*>(pool->Alloc());
    EXPECT_NE(c, a);
    // Writes the last byte of a live block, to show that poisoning a did not spread to b.
    b[11] = 3; // still ours
    EXPECT_EQ(pool->Release(), 0u);
}

TEST_F(Memory, SharedReferenceFollowsAcquisitions) {
    // The fixture holds one acquisition; two more and three releases empty the reference.
    ASSERT_EQ(VkMemAcquire(), VK_OK);
    ASSERT_EQ(VkMemAcquire(), VK_OK);
    VkMemRelease();
    VkMemRelease();
    VkMemRelease();
    // Takes the count from zero back to one, which is the acquisition TearDown gives back.
    ASSERT_EQ(VkMemAcquire(), VK_OK); // works again with the same object
    void* block = VkMemAlloc(16);
    EXPECT_NE(block, nullptr);
    VkMemFree(block);
}

TEST_F(Memory, AcquireFailsWhenTheClassIsNotRegistered) {
    // Gives up the fixture's acquisition, so that the next VkMemAcquire has to find the class in
    // the registry again.
    VkMemRelease();
    VkUninitialise();
    ASSERT_EQ(VkInitialise(nullptr), VK_OK);
    EXPECT_EQ(VkMemAcquire(), VK_E_FAIL);
    // The framework was started anew, so the registry is fetched again before the standard
    // components go into it.
    VkGetRegistries(nullptr, &registry);
    VkRegisterStandardComponents(registry);
    ASSERT_EQ(VkMemAcquire(), VK_OK);
}

TEST_F(Memory, PointerArrayAndByteBuffer) {
    // The array starts without storage and with 8 in its last field; the first growth gives room
    // for 8 entries, the second for 16.
    VkPtrArray array = {nullptr, 0, 0, 8};
    ASSERT_EQ(VkPtrArrayGrow(&array), 1);
    EXPECT_EQ(array.capacity, 8u);
    EXPECT_EQ(array.count, 0u);
    int values[3];
    for (int& v : values)
        array.entries[array.count++] = &v;
    VkMemSetFailAllocations(true);
    // Growing returns 1 or 0, not a VkResult. A failed growth leaves the entries and the capacity
    // as they were.
    EXPECT_EQ(VkPtrArrayGrow(&array), 0);
    VkMemSetFailAllocations(false);
    EXPECT_EQ(array.capacity, 8u);
    ASSERT_EQ(VkPtrArrayGrow(&array), 1);
    EXPECT_EQ(array.capacity, 16u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array.entries[i], &values[i]);
    VkPtrArrayFree(&array);
    EXPECT_EQ(array.entries, nullptr);
    EXPECT_EQ(array.capacity, 0u);

    VkByteBuffer buffer;
    VkByteBufferInit(&buffer);
    ASSERT_EQ(VkByteBufferResize(&buffer, 10), VK_OK);
    std::memcpy(buffer.data, "0123456789", 10);
    ASSERT_EQ(VkByteBufferResize(&buffer, 4), VK_OK);
    EXPECT_EQ(std::memcmp(buffer.data, "0123", 4), 0);
    ASSERT_EQ(VkByteBufferResize(&buffer, 10), VK_OK);
    EXPECT_EQ(buffer.size, 10u);
    // Only the four bytes that outlived the shrink are compared; the six added by growing again
    // have no promised content.
    EXPECT_EQ(std::memcmp(buffer.data, "0123", 4), 0);
    VkMemSetFailAllocations(true);
    EXPECT_EQ(VkByteBufferSetSize(&buffer, 20), VK_E_OUTOFMEMORY);
    VkMemSetFailAllocations(false);
    EXPECT_EQ(buffer.size, 10u);
    EXPECT_EQ(std::memcmp(buffer.data, "0123", 4), 0);
    VkByteBufferFree(&buffer);
    EXPECT_EQ(buffer.data, nullptr);
}

} // namespace

namespace {

TEST_F(Memory, LiveBytesFollowBlocksPoolsAndReallocations) {
    // Later figures are taken relative to this one, so memory already in use does not matter.
    const size_t base = VkMemLiveBytes();
    void* block = VkMemAlloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(VkMemLiveBytes(), base + 100);
    IVkMemPool* pool = nullptr;
    ASSERT_EQ(VkMemAllocPool(32, 8, &pool), VK_OK);
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(pool->Alloc(), nullptr); // three chunks
    // Twenty blocks at eight to a chunk take three chunks, that is 3 * 8 * 32 = 768 bytes on top
    // of the 100. Bookkeeping may add more, hence the lower bound.
    EXPECT_GE(VkMemLiveBytes(), base + 100 + 3 * 8 * 32);
    // Releasing the pool gives back its chunks with all twenty blocks still out, so the count can
    // return exactly to base.
    EXPECT_EQ(pool->Release(), 0u);
    VkMemFree(block);
    EXPECT_EQ(VkMemLiveBytes(), base);
}

} // namespace
