// Row 10's pilot on the sample level, from the row chosen in play: the briefing at the console,
// the opening flight, the wreckage shot off two stranded craft that then go home by themselves,
// and the wait by the third; the row's success and row 11 after it, by keys alone.
#include <gtest/gtest.h>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_steps.h"

namespace pilot_row10_test {

namespace {

TEST(PilotRow10, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 10));
    g.ClearLog();
    RowStepWatch steps(g, 10);
    EXPECT_EQ(RowPilotWins(g, 10, 8000, [&steps] { steps(); }), "");
    EXPECT_EQ(steps.Faults(), "") << "each craft's step told when it came, marked, and never again once done";
    EXPECT_EQ(steps.Done(), RowSteps(10).size());
    EXPECT_TRUE(g.Boxes().empty());
}

// As the campaign reaches it: row 9's pilot wins row 9 and flies into the city, where row 10's
// briefing waits at the console.
TEST(PilotRow10, WinsFromRowNinesEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMission(9));
    ASSERT_EQ(RowPilotWins(g, 9, 12000), "");
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, 10, 8000), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_row10_test
