// The race's pilot on the sample level, the row chosen from play: the briefing watched and the
// console left, the countdown sat out on the start line, then the track flown by keys from
// checkpoint to checkpoint as the HUD marks them, ahead of both computer craft: the finish
// message of the player's win (not the one of a computer craft's), and row 18 begins.
#include <gtest/gtest.h>

#include "game/missions/missionflow.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace pilot_row17_test {

namespace {

TEST(PilotRow17, WinsTheRaceFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 17));
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRowPilot(17);
    ASSERT_TRUE(pilot);
    EXPECT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 18; }, 6000));
    EXPECT_TRUE(g.Logged("shown", 1266)) << "the player finished first";
    EXPECT_FALSE(g.Logged("shown", 1269));
    EXPECT_TRUE(g.Logged("restart", 18));
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_row17_test
