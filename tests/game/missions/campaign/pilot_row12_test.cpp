// Row 12's pilot on the sample's level 1: to the site and into its sensor, a look at the craft
// that come out, and through the gate back to level 0, by keys alone; the row has no banner of
// its own: it ends as level 0 is reached and row 13 begins.
#include <gtest/gtest.h>

#include "tests/game/missions/campaign/pilot_passages.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_row12_test {

namespace {

TEST(PilotRow12, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 12));
    g.ClearLog();
    EXPECT_EQ(RowPilotPasses(g, 12, 0, 8000), "");
    EXPECT_TRUE(g.Logged("shown", 1007)) << "the sensor tripped";
    EXPECT_TRUE(g.Logged("shown", 1008)) << "the craft seen";
    EXPECT_TRUE(g.Boxes().empty());
}

// As the campaign reaches it: row 11's pilot takes the craft through the passage to level 1.
TEST(PilotRow12, WinsFromRowElevensEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(RowFromTheRowBefore(g, {11, 8000, 1}, {12, 8000, 0}), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_row12_test
