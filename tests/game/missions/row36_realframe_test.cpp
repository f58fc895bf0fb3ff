// Row 36 in the game's own frames on the sample level: after the briefing and the console the
// player is sent towards level 1; a player who never goes there is reminded after five minutes
// and fails the mission after ten.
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
constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;

class Row36RealFrames : public ::testing::Test {
protected:
    // Row 36 chosen: its briefing, then the console left for play.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(36));
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 5000)) << "the console";
        // The player looks at the briefing first, and then leaves the console.
        for (int32_t tries = 0; tries < 4 && !RealFrameInMode(0); ++tries) {
            g.Frames(10);
            g.Press(kScanLeft, kVkLeft, 3, true);
            g.Frames(10);
            g.Press(kScanReturn, kVkReturn);
            g.RunUntil([] { return RealFrameInMode(0) || RealFrameInMode(9); }, 20000);
        }
        ASSERT_TRUE(RealFrameInMode(0)) << "the console left for play";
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

} // namespace
