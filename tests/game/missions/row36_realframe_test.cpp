// Row 36 in the game's own frames on the sample levels: after the briefing and the console the
// player is sent towards level 1; a player who never goes there is reminded after five minutes
// and fails the mission after ten, and one who goes back to level 0 before the end fails at once.
#include <gtest/gtest.h>

#include <vector>

#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr TvV3d kGateTo1{80, 8, 20}, kGateTo0{40, 8, 40};

// The way into level 1 and back: a gate in level 0 and one in level 1.
RealFrameLevel Gates() {
    RealFrameLevel level;
    level.records.push_back({0x0049FFFF, 1, {RowGateItem(0x00490001, kGateTo1, 0x01FFFFFF)}});
    level.levels.push_back({1, {{0x0100FFFF, 1, {RowGateItem(0x01000020, kGateTo0, 0x00FFFFFF)}}}, {}});
    return level;
}

class Row36RealFrames : public ::testing::Test {
protected:
    // Row 36 chosen: its briefing, then the console left for play.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Gates()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(36));
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1313); }, 5000)) << "sent to level 1";
    }
    RealFrameGame g;
};

TEST_F(Row36RealFrames, NeverGoingToLevelOneLoses) {
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 620000, kLongFrameMs))
        << "ten minutes fail the mission";
    EXPECT_EQ(g.Log("failed")[0].value, 1316);
    ASSERT_TRUE(g.Logged("shown", 1314)) << "the reminder after five minutes";
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 1314) {
            EXPECT_GT(e.clock, 290000u);
            EXPECT_GE(g.Log("failed")[0].clock, e.clock + 299000);
        }
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_FALSE(g.Logged("banner", 76));
}

// The player reaches level 1, where the row sets out its switches, and turns back to level 0.
TEST_F(Row36RealFrames, BackInLevelZeroBeforeTheEndLoses) {
    g.Run(3000);
    ASSERT_TRUE(RowThroughGate(g, kGateTo1, 1));
    g.Run(5000);
    EXPECT_TRUE(g.Log("failed").empty() && g.Log("banner").empty());
    ASSERT_TRUE(RowThroughGate(g, kGateTo0, 0));
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 5000)) << "the failure banner";
    EXPECT_EQ(g.Log("banner")[0].value, 77);
    EXPECT_TRUE(g.Logged("shown", 1319));
}

} // namespace
