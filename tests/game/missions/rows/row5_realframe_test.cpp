// Row 5 in the game's own frames on the sample level: the escort launched from the city waits at
// the gathering point while jellyfish drift down the way-points; the player reaches the goal at
// depth and wins, or never comes and the mission fails when the time runs out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/pilots/pilot_keep_away.h"

namespace row5_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kJellyfishType = 59;
// The goal W0 of the sample level's trail, deep beside the landscape's far corner: a craft by it
// reaches the early missions' craft depth limit less 20 (the sample's water is only 90 deep).
constexpr uint32_t kGoalId = 0xB0005;

// Row 5 started as the chapter menu starts it: the console opens; Left and Return go back to
// play, from the city's exit.
class Row5RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.StartMissionInPlay(5)) << "the console left for play";
        // The escort reaches the gathering point and speaks.
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 159); }, 60000));
        EXPECT_FALSE(g.OfType(kJellyfishType).empty()) << "jellyfish at the gathering point";
    }
    RealFrameGame g;
};

TEST_F(Row5RealFrames, TheGoalReachedAtDepthWins) {
    MV2Object* goal = g.Find(kGoalId);
    ASSERT_NE(goal, nullptr) << "the sample's trail spawned";
    const TvV3d at = goal->matrix->pos;
    g.PlacePlayer({at.x - 2.0f, at.y + 1.0f, at.z + 2.0f});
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
    // The player keeps away, by keys, in the level's corner far from the goal and from the
    // jellyfish, which hunt a craft that waits where they drift by.
    const std::unique_ptr<Pilot> away = MakeKeepAwayPilot({88, 10, 76});
    ASSERT_TRUE(g.Fly(*away, [this] { return !g.Log("failed").empty() || !MV2GetMissionObjectB(); }, 9000))
        << "neither the time-out nor the escort's end came";
    ASSERT_NE(g.Player(), nullptr) << "the craft kept away lives";
    if (g.Log("failed").empty()) {
        // The escort fell to the jellyfish first: the time-out is watched only while it lives,
        // so the call stands and the row waits for the player, who can still reach the goal.
        EXPECT_FALSE(g.Fly(*away, [this] { return !g.Log("failed").empty(); }, 4000)) << "failed with no escort";
        EXPECT_EQ(MV2GetCurrentMission(), 5);
        EXPECT_TRUE(g.Log("banner").empty());
        return;
    }
    EXPECT_FALSE(g.Logged("shown", 156));
    EXPECT_TRUE(g.Log("banner").empty() || g.Log("banner")[0].value != 76);
}

} // namespace

} // namespace row5_realframe_test
