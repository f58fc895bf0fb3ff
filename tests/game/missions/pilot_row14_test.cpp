// Row 14's pilot on the sample level, from the row chosen in play: the drone brought to the city's
// drone station and the cargo towed back to its first place by keys alone, and the craft back in
// the city: the campaign goes on with row 15.
#include <gtest/gtest.h>

#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

TEST(PilotRow14, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 14));
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, 14, 20000), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace
