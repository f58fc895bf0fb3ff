// Row 2 in the game's own frames on the sample level: the player's craft is sent out of the city,
// the row waits for the way-point by the site and then for the player; at the site the geiger
// reading finds the radiation source; the source destroyed, the fish drawn to the lure by the
// gauge fill it past 0.75 with a type-75 fish close by, and the row wins and goes on with row 3.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row2_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kSourceType = 99, kFishType = 75, kLureType = 76;
constexpr uint32_t kSource = 0x4F0000;
constexpr float kSite[3] = {80, 5, 15}, kGauge[3] = {30, 8, 20};

// The site, the post and the way-point beside the site (the row's record), the radiation source
// on the site (geiger strength in word 68 of its type), the gauge (a fish lure, world id 0x40053)
// and twenty type-75 fish about it.
RealFrameLevel Site() {
    RealFrameLevel level;
    std::vector<uint8_t> source = SampleBallType(kSourceType, false, 0.5f);
    SampleTypeSetFloat(source, 68, 2.0f);
    SampleTypeSetWord(source, 7, (1u << 0) | (1u << 20)); // a kill destroys it
    std::vector<uint8_t> fish = SampleBallType(kFishType, true, 0.2f);
    // The lure hangs its light on the frame of tag 2: the sample's turret model has one.
    std::vector<uint8_t> lure = SampleBallType(kLureType, false, 0.5f);
    SampleTypeSetName(lure, 34, "TURRET");
    for (std::vector<uint8_t>* t : {&source, &fish, &lure}) {
        SampleTypeSetWord(*t, 33, 1u << 12); // the root atomic answers world queries
        level.types.push_back(*t);
    }
    level.records.push_back({0x000AFFFF, 0,
                             {LevelItemAt(0xA0003, kSamplePostType, kSite[0], kSite[1], kSite[2]),
                              LevelItemAt(0xA0001, kSamplePostType, 60, 6, 40),
                              LevelItemAt(0xA0000, kSamplePostType, kSite[0] + 4, 6, kSite[2] + 2)}});
    level.records.push_back({0x0004FFFF, 1, {LevelItemAt(0x40053, kLureType, kGauge[0], kGauge[1], kGauge[2])}});
    LevelRecordDesc things{0x004FFFFF, 1, {LevelItemAt(kSource, kSourceType, kSite[0] + 1, 4, kSite[2] + 1)}};
    for (uint32_t i = 0; i < 20; ++i)
        things.items.push_back(LevelItemAt(kSource + 1 + i, kFishType, kGauge[0] - 4.0f + float(i % 5) * 2.0f,
                                           kGauge[1] + float(i / 5) * 0.8f, kGauge[2] - 2.0f + float(i % 3) * 2.0f));
    level.records.push_back(things);
    return level;
}

class Row2RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Site()));
        ASSERT_TRUE(g.StartMissionInPlay(2)) << "the console left for play";
    }
    RealFrameGame g;
};

TEST_F(Row2RealFrames, TheSourceGoneAndTheGaugeFullWins) {
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 96); }, 30000)) << "the row sends the player to the site";
    g.PlacePlayer({kSite[0] - 3.0f, 7.0f, kSite[2]}, {1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 127); }, 10000)) << "the geiger finds the source";
    EXPECT_TRUE(g.Log("banner").empty());
    MV2Object* source = g.Find(kSource);
    ASSERT_NE(source, nullptr);
    RowDamage(g.Player(), source, 1000.0f);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 135); }, 10000)) << "the source is gone";
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 60000, kLongFrameMs))
        << "the fish at the lure fill the gauge";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 3); }, 5000)) << "the campaign goes on with row 3";
}

} // namespace

} // namespace row2_realframe_test
