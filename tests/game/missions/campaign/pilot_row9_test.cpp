// Row 9's pilot on the sample level, as the campaign reaches the row: row 8's pilot wins row 8 and
// leaves the city's console, and row 9's pilot beats the fifteen raiders at the defended object
// with the craft's gun and flies back into the city, by keys alone: the campaign goes on with
// row 10.
#include <gtest/gtest.h>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_row9_test {

namespace {

TEST(PilotRow9, WinsFromRowEightsEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMission(8));
    ASSERT_EQ(RowPilotWins(g, 8, 9000), "");
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, 9, 12000), "");
}

} // namespace

} // namespace pilot_row9_test
