// Row 8's pilot on the sample level: from the row's console it leaves for play, takes the six
// pieces of salvage to their drop points with the magnet, flies back into the city and leaves the
// console again, by keys alone: the campaign goes on with row 9.
#include <gtest/gtest.h>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_row8_test {

namespace {

TEST(PilotRow8, WinsFromTheConsole) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMission(8));
    EXPECT_EQ(RowPilotWins(g, 8, 9000), "");
}

} // namespace

} // namespace pilot_row8_test
