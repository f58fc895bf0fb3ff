// Row 5 in the game's own frames on the sample level: the escort launched from the city waits at
// the gathering point while jellyfish drift down the way-points; the player reaches the goal at
// depth and wins, or never comes and the mission fails when the time runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "shell/resfile.h"
#include "tools/sampledata/player.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kWayPointType = 55, kJellyfishType = 59;
// The goal W0, deep beside the landscape's far corner.
constexpr float kGoal[3] = {92, 4, 6};

// The trail: the way-points W0 (the goal) to W7 (the gathering point), all more than 30 units
// from the city's exit, and the player's craft with a depth limit of 90 (the sample level's
// water is 30 units deep, 90 of depth), so that the goal's depth (the limit less 20) lies above
// its seabed.
RealFrameLevel Trail() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kWayPointType, false, 0.5f));
    std::vector<std::vector<uint8_t>> player;
    SamplePlayerTypeRecords(player);
    for (std::vector<uint8_t>& t : player)
        if (t[kMV2ObjectTypeIdOffset] == kSamplePlayerCraftType && t[kMV2ObjectTypeIdOffset + 1] == 0) {
            SampleTypeSetWord(t, 29, (90u << 16) | 90u);
            level.types.push_back(t);
        }
    // W0 .. W7 in the row's order of script ids.
    const uint32_t ids[8] = {0xB0005, 0xB000A, 0xB0009, 0xB0001, 0xB0000, 0xB0003, 0xB0007, 0xB000B};
    const float at[8][3] = {{kGoal[0], kGoal[1], kGoal[2]}, {88, 5, 8}, {85, 5, 10}, {80, 6, 12},
                            {75, 7, 15}, {70, 8, 20}, {65, 9, 25}, {60, 10, 30}};
    LevelRecordDesc trail{0x000BFFFF, 0, {}};
    for (int i = 0; i < 8; ++i)
        trail.items.push_back(LevelItemAt(ids[i], kWayPointType, at[i][0], at[i][1], at[i][2]));
    level.records.push_back(trail);
    return level;
}

// Row 5 started as the chapter menu starts it: the console opens; Left and Return go back to
// play, from the city's exit.
class Row5RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Trail()));
        ASSERT_TRUE(g.StartMissionInPlay(5)) << "the console left for play";
        // The escort reaches the gathering point and speaks.
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 159); }, 60000));
        EXPECT_FALSE(g.OfType(kJellyfishType).empty()) << "jellyfish at the gathering point";
    }
    RealFrameGame g;
};

TEST_F(Row5RealFrames, TheGoalReachedAtDepthWins) {
    g.PlacePlayer({kGoal[0] - 2.0f, kGoal[1] + 1.0f, kGoal[2] + 2.0f});
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 156); }, 15000)) << "the goal reached";
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 30000, kLongFrameMs));
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Logged("shown", 1330));
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 6); }, 30000, kLongFrameMs))
        << "the campaign goes on with row 6";
    EXPECT_TRUE(g.Log("failed").empty());
}

TEST_F(Row5RealFrames, APlayerWhoNeverComesFailsWhenTheTimeRunsOut) {
    // The escort's pause, then the call (164) and 210 s for the player to come.
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 164); }, 60000, kLongFrameMs));
    EXPECT_TRUE(g.Log("failed").empty());
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 240000, kLongFrameMs))
        << "the time-out fails the mission";
    EXPECT_FALSE(g.Logged("shown", 156));
    EXPECT_TRUE(g.Log("banner").empty() || g.Log("banner")[0].value != 76);
}

} // namespace
