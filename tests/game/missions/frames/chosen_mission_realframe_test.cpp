// A mission chosen from the chapter screens while another mission waits at the console with its
// briefing starts clean, in the game's own frames on the sample level: row 28 chosen leaves its
// briefing (42) waiting at the console; row 27 chosen then reaches its console, and Left and
// Return there take the player into play, not into the other mission's briefing.
#include <gtest/gtest.h>

#include "game/missions/missionflow.h"
#include "tests/game/missions/frames/realframe_game.h"

namespace chosen_mission_realframe_test {

namespace {

TEST(ChosenMissionRealFrames, AMissionChosenOverOneWaitingAtTheConsoleStartsClean) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMission(28));
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 10000)) << "row 28 starts in the console";
    ASSERT_EQ(MV2PendingMission, 42);
    EXPECT_TRUE(g.StartMissionInPlay(27)) << "row 27's console did not lead into play";
    EXPECT_EQ(MV2PendingMission, 0);
}

} // namespace

} // namespace chosen_mission_realframe_test
