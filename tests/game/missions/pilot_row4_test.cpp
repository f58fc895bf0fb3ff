// Row 4 played by its pilot from the keyboard alone, from the console the row opens (as the city
// opens it when the row before ends with the craft flown in).
#include <gtest/gtest.h>

#include "game/missions/missions.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/support/campaign_pilot.h"

namespace {

TEST(PilotRow4, WinsFromTheConsole) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(4));
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 5000));
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRow4Pilot();
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 5; }, 8000)) << "row 5 current";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("restart", 5));
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.Player() && g.Player()->energy > 0.0f);
}

} // namespace
