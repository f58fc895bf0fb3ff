// Row 11's pilot on the sample level: into the city when the radio says so, out again, and after
// the beacon into the gate to level 1, by keys alone; the row has no banner of its own: it ends
// as level 1 is reached and row 12 begins.
#include <gtest/gtest.h>

#include "tests/game/missions/campaign/pilot_passages.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_row11_test {

namespace {

TEST(PilotRow11, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 11));
    g.ClearLog();
    EXPECT_EQ(RowPilotPasses(g, 11, 1, 8000), "");
    EXPECT_TRUE(g.Logged("shown", 978)) << "sent to the beacon after the city";
    EXPECT_TRUE(g.Boxes().empty());
}

// As the campaign reaches it: row 10's pilot wins the rescue, and row 11 begins with the craft
// out where the rescue left it.
TEST(PilotRow11, WinsFromRowTensEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(RowFromTheRowBefore(g, {10, 8000}, {11, 8000, 1}), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_row11_test
