// Row 7 in the game's own frames on the sample level: from the console the player is sent to a
// first goal and then on to the escorts' start; two minutes of reminder and two more without
// progress at either step lose the mission.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kFirstGoal = 0x40247;
constexpr TvV3d kGoalAt{20, 6, 15};

// The first goal (away from the sample's own pirate craft), the meeting point and the escorts'
// start, the last more than 50 units from both the city's exit and the first goal.
RealFrameLevel Escort() {
    RealFrameLevel level;
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(kFirstGoal, kSamplePostType, kGoalAt.x, kGoalAt.y, kGoalAt.z),
                              LevelItemAt(0x40268, kSamplePostType, 85, 6, 60),
                              LevelItemAt(0x4026E, kSamplePostType, 95, 10, 75)}});
    return level;
}

class Row7RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Escort()));
        ASSERT_TRUE(g.StartMissionInPlay(7)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 344); }, 5000)) << "sent to the goal";
    }
    bool FailsWithin(uint32_t ms) {
        return g.RunUntil([this] { return !g.Log("failed").empty(); }, ms, 133);
    }
    RealFrameGame g;
};

// The first goal never reached: a reminder, and two minutes later the failure.
TEST_F(Row7RealFrames, TheFirstGoalNeverReachedLoses) {
    ASSERT_TRUE(FailsWithin(300000));
    EXPECT_EQ(g.Log("failed")[0].value, 985);
    ASSERT_TRUE(g.Logged("shown", 346));
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 346) {
            EXPECT_GE(g.Log("failed")[0].clock, e.clock + 119000) << "two minutes after";
        }
    EXPECT_FALSE(g.Logged("shown", 347));
}

// The first goal reached (the reach objective reports it), then the escorts' start never: the
// second reminder and its failure.
TEST_F(Row7RealFrames, TheGoalReachedButTheEscortNeverMetLoses) {
    g.Run(3000); // out of the city's exit first
    g.PlacePlayer(kGoalAt);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 347); }, 3000)) << "the goal reached";
    ASSERT_TRUE(FailsWithin(300000));
    EXPECT_EQ(g.Log("failed")[0].value, 985);
    EXPECT_TRUE(g.Logged("shown", 692));
    EXPECT_FALSE(g.Logged("shown", 346));
}

} // namespace
