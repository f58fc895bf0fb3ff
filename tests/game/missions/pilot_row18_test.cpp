// Row 18's pilot on the sample level, the row chosen from play: the craft leaves the city's
// console, catches the beam carrier on its way, sinks it and then its guards with the craft's
// gun, and flies back into the city, by keys alone: the campaign goes on with row 19.
#include <gtest/gtest.h>

#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

TEST(PilotRow18, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 18));
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, 18, 4000), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace
