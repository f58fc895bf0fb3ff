// Row 13's pilot on the sample level: after the opening flight the four pirates of the ambush at
// the outpost shot down one after another, and home into the city, by keys alone; row 14 follows.
#include <gtest/gtest.h>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_row13_test {

namespace {

TEST(PilotRow13, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 13));
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, 13, 9000), "");
    EXPECT_TRUE(g.Boxes().empty());
}

// As the campaign reaches it: row 12's pilot comes back from level 1 through the gate.
TEST(PilotRow13, WinsFromRowTwelvesEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(RowFromTheRowBefore(g, {12, 8000, 0}, {13, 9000}), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_row13_test
