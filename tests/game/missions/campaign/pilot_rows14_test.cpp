// The pilots of rows 14 to 17 on the sample level, each from its row chosen in play: by keys alone
// the row is won, its success banner shown, and the next row begins. Row 14: the drone and the
// cargo brought in with the magnet. Row 15: the briefing watched, the jelly mother shot until her
// opening bursts, and the craft at the site.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_rows14_test {

namespace {

struct RowCase {
    int32_t row;
    uint32_t maxFrames;
    intptr_t message; // a message the row's own win shows
};

std::ostream& operator<<(std::ostream& out, const RowCase& c) {
    return out << "row " << c.row;
}

class PilotRows14 : public ::testing::TestWithParam<RowCase> {};

TEST_P(PilotRows14, WinsFromAChosenStart) {
    const RowCase& c = GetParam();
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, c.row));
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, c.row, c.maxFrames), "");
    EXPECT_TRUE(g.Logged("shown", c.message));
    EXPECT_TRUE(g.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, PilotRows14,
                         ::testing::Values(RowCase{14, 40000, 772}, RowCase{15, 12000, 1378},
                                           RowCase{16, 30000, 1242}),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             return "Row" + std::to_string(info.param.row);
                         });

// As the campaign reaches it: row 13's pilot home into the city from the outpost, then row 14.
TEST(PilotRow14, WinsFromRowThirteensEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    EXPECT_EQ(RowFromTheRowBefore(g, {13, 9000}, {14, 40000}), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_rows14_test
