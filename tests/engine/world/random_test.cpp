// Random-number plug-in: seeding, reproducibility, range, and the table walk over many draws.
#include <gtest/gtest.h>

#include <vector>

#include "engine/world/random.h"
#include "tools/writers/null_device.h"

namespace {

// The generator as described: 31 words, lag 3, 310 draws discarded after each fill.
std::vector<int32_t> Reference(uint32_t seed, int draws) {
    uint32_t t[31];
    t[0] = seed;
    for (int i = 1; i < 31; i++)
        t[i] = t[i - 1] * 1103515245u + 12345u;
    int f = 3, r = 0;
    std::vector<int32_t> out;
    for (int i = 0; i < 310 + draws; i++) {
        t[f] += t[r];
        uint32_t v = t[f] >> 1;
        f = (f + 1) % 31;
        r = (r + 1) % 31;
        if (i >= 310) out.push_back(int32_t(v));
    }
    return out;
}

std::vector<int32_t> Draw(int n) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; i++)
        out.push_back(TvRandom());
    return out;
}

bool Attach() {
    return TvRandomPluginAttach() == 1;
}

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine_.ok()); }
    NullEngine engine_{nullptr, true, Attach};
};

TEST_F(RandomTest, SequencesFollowTheSeed) {
    EXPECT_EQ(Draw(100), Reference(0x9a319039u, 100)); // the table filled at open
    TvRandomSeed(12345);
    std::vector<int32_t> first = Draw(1000); // many passes round the table
    EXPECT_EQ(first, Reference(12345, 1000));
    TvRandomSeed(12345);
    EXPECT_EQ(Draw(1000), first);
    TvRandomSeed(12346);
    EXPECT_NE(Draw(1000), first);
}

// What the draws take comes from a stream of their own: the game's stream goes on from where it
// stood as if nothing had been drawn in between, and a reseed of the game leaves the draws' course.
TEST_F(RandomTest, TheDrawStreamLeavesTheGameStream) {
    TvRandomSeed(77);
    const std::vector<int32_t> game = Reference(77, 40);
    std::vector<int32_t> got = Draw(20);
    TvRandomUseDrawStream(1);
    const std::vector<int32_t> drawn = Draw(500);
    TvRandomUseDrawStream(0);
    for (int32_t v : Draw(20))
        got.push_back(v);
    EXPECT_EQ(got, game);
    EXPECT_NE(std::vector<int32_t>(drawn.begin(), drawn.begin() + 40), game);

    TvRandomUseDrawStream(1);
    TvRandomSeed(77); // seeds the game's stream even while the draws' is on
    const int32_t next = TvRandom();
    TvRandomUseDrawStream(0);
    EXPECT_EQ(Draw(3), Reference(77, 3));
    EXPECT_NE(next, Reference(77, 1)[0]);
}

TEST_F(RandomTest, NeverNegativeAndUsesTheTopBit) {
    TvRandomSeed(0xFFFFFFFFu);
    bool high = false;
    for (int32_t v : Draw(5000)) {
        ASSERT_GE(v, 0);
        high = high || v >= 0x40000000;
    }
    EXPECT_TRUE(high);
}

TEST(RandomPlugin, AttachTwiceKeepsOneModuleAndClosedGivesZero) {
    NullDeviceInstall();
    ASSERT_TRUE(TvEngineInit(nullptr));
    ASSERT_TRUE(TvRandomPluginAttach());
    int32_t size = TvEngineRegistry.sizeOfStruct;
    EXPECT_TRUE(TvRandomPluginAttach());
    EXPECT_EQ(TvEngineRegistry.sizeOfStruct, size);
    EXPECT_EQ(TvRandom(), 0);
    TvRandomSeed(1); // ignored while closed
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

} // namespace
