// Row 16 by keys as the campaign reaches it: from where row 15's pilot leaves the craft at the
// site, the swarms are shot down, the success banner shows and row 17 follows.
#include <gtest/gtest.h>

#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

// As the campaign reaches it: row 15's pilot wins at the site, and row 16 follows from there.
TEST(PilotRow16, WinsFromRowFifteensEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 15));
    ASSERT_EQ(RowPilotWins(g, 15, 12000), "");
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, 16, 30000), "");
    EXPECT_TRUE(g.Logged("shown", 1242));
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace
