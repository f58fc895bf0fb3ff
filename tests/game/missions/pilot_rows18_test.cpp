// The pilots of rows 18 and 20 on the sample level, each row chosen from play: row 18's craft
// leaves the city's console, catches the beam carrier on its way and sinks it and then its guards
// with its gun; row 20's takes the borrowed craft by mining site 2 while creatures rain down on it
// and holds until the time is up. Each then flies home into the city by keys alone, and the
// campaign goes on with the next row.
#include <gtest/gtest.h>

#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

struct PilotCase {
    int32_t row;
    uint32_t maxFrames;
};

class PilotRows18 : public ::testing::TestWithParam<PilotCase> {};

TEST_P(PilotRows18, WinsFromAChosenStart) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, GetParam().row));
    g.ClearLog();
    EXPECT_EQ(RowPilotWins(g, GetParam().row, GetParam().maxFrames), "");
    EXPECT_TRUE(g.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, PilotRows18, ::testing::Values(PilotCase{18, 4000}, PilotCase{20, 9000}),
                         [](const ::testing::TestParamInfo<PilotCase>& info) {
                             return "Row" + std::to_string(info.param.row);
                         });

} // namespace
