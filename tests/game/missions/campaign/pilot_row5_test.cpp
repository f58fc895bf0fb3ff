// Row 5 played by its pilot from the keyboard alone: down the trail to its goal, and once the row
// is won, home into the city, where row 6 (current by then) waits for the player and opens the
// console. From where row 4's pilot leaves the craft, and from the console the row's chapter
// start opens.
#include <gtest/gtest.h>

#include "game/missions/missions.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace pilot_row5_test {

namespace {

bool RowSixAtTheConsole() {
    return MV2GetCurrentMission() == 6 && RealFrameInMode(9);
}

// The game started and row `row` started as the chapter menu starts it: its console is up.
bool AtTheConsoleOf(RealFrameGame& g, int32_t row) {
    if (!g.Start()) return false;
    g.Frames(30);
    return g.StartMission(row) && g.RunUntil([] { return RealFrameInMode(9); }, 5000);
}

void ExpectWonAndHome(const RealFrameGame& g) {
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 156)) << "the goal reached";
    EXPECT_TRUE(g.Logged("restart", 6));
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_EQ(MV2PendingMission, 3) << "row 6 took the player in: its briefing waits at the console";
}

TEST(PilotRow5, WinsFromRowFoursEnd) {
    RealFrameGame g;
    ASSERT_TRUE(AtTheConsoleOf(g, 4));
    std::unique_ptr<Pilot> row4 = MakeRow4Pilot();
    ASSERT_TRUE(g.Fly(*row4, [] { return MV2GetCurrentMission() == 5; }, 8000)) << "row 4 won";
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRow5Pilot();
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(g.Fly(*pilot, RowSixAtTheConsole, 6000)) << "row 6 current, the craft in the city";
    ExpectWonAndHome(g);
}

TEST(PilotRow5, WinsFromTheConsole) {
    RealFrameGame g;
    ASSERT_TRUE(AtTheConsoleOf(g, 5));
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRow5Pilot();
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(g.Fly(*pilot, RowSixAtTheConsole, 6000)) << "row 6 current, the craft in the city";
    ExpectWonAndHome(g);
}

} // namespace

} // namespace pilot_row5_test
