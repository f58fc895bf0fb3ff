// Row 37 in the game's own frames: after the briefing the player flies the row's craft out of
// the city, spores come after it, and the gates take it from level 0 to level 3 and on to
// level 6, where row 38 takes over.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/mission37.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kLargeSpore = 353, kSmallSpore = 354, kSporePiece = 235;
constexpr int32_t kChaseCraftType = 328;
constexpr TvV3d kGateTo3{80, 8, 20}, kGateTo6{40, 8, 40}, kGateToNowhere{20, 8, 20};

// Level 0: the home point and the spores' spawn point, the gate to level 3 and one to level 5,
// which the folder lacks; level 3: its
// spawn point and ceiling point, and the gate to level 6; a bare level 6; the spores' types.
RealFrameLevel Chase() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kLargeSpore, true, 0.6f));
    level.types.push_back(SampleBallType(kSmallSpore, true, 0.3f));
    level.types.push_back(SampleBallType(kSporePiece, true, 0.2f));
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(0x00040246, kSamplePostType, 40, 6, 55),
                              LevelItemAt(0x00040264, kSamplePostType, 70, 8, 15)}});
    level.records.push_back({0x0049FFFF, 1,
                             {RowGateItem(0x00490001, kGateTo3, 0x03FFFFFF), RowGateItem(0x00490002, kGateToNowhere, 0x05FFFFFF)}});
    RealFrameOtherLevel three{3, {}, {}};
    three.records.push_back({0x0300FFFF, 1,
                             {LevelItemAt(0x03000010, kSamplePostType, 60, 8, 30), RowGateItem(0x03000020, kGateTo6, 0x06FFFFFF)}});
    three.records.push_back({0x030DFFFF, 0, {LevelItemAt(0x030D0002, kSamplePostType, 50, 20, 50)}});
    level.levels.push_back(three);
    level.levels.push_back({6, {}, {}});
    return level;
}

class Row37RealFrames : public ::testing::Test {
protected:
    // Row 37 chosen: its briefing from the console, then the console left for play.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Chase()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(37));
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1346); }, 5000)) << "the chase begins";
    }
    RealFrameGame g;
};

TEST_F(Row37RealFrames, SporesChaseThePlayerToLevelSixAndRow38) {
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_EQ(int32_t(g.Player()->typeWord & kMV2ObjectTypeMask), kChaseCraftType) << "the row's craft";
    // A minute on, the chase starts a minute later, and spores come after the player.
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission37.chaseStarted != 0; }, 150000, kLongFrameMs));
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission37.sporeWeight > 0; }, 10000)) << "spores join the row";
    EXPECT_LE(gMV2Mission37.sporeWeight, 12);
    g.Run(3000);
    ASSERT_TRUE(RowThroughGate(g, kGateTo3, 3));
    ASSERT_TRUE(g.RunUntil([] { return gMV2Mission37.inLevel3 != 0; }, 5000));
    EXPECT_NE(g.Find(0x030D0002), nullptr) << "the row's level-3 record";
    g.Run(3000);
    ASSERT_TRUE(RowThroughGate(g, kGateTo6, 6));
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 38); }, 5000)) << "row 38 takes over";
    EXPECT_NE(gMV2Mission37.chaseOver, 0u);
}

// A gate to a level the data folder lacks takes the player nowhere: the level and its objects
// stay (the change once emptied the level and told the scripts of a level that never came).
TEST_F(Row37RealFrames, AGateToALevelTheDataLacksLeavesTheLevelAsItWas) {
    g.Run(3000);
    EXPECT_FALSE(RowThroughGate(g, kGateToNowhere, 5));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_NE(g.Find(0x00040246), nullptr) << "the level's objects stay";
    EXPECT_NE(g.Find(0x00490001), nullptr);
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_TRUE(RealFrameInMode(0));
}

} // namespace
