// The pilots of rows 21 and 22 on the sample levels. Row 21 chosen from play: its craft leaves
// the city's console, goes down past the way-point on the map and, once told it has gone down far
// enough, up into the gate to level 3; on level 3 row 22 takes over, and its craft follows the
// guide's way-points and goes through the gate on to level 4, where row 26 takes over. Row 22
// chosen from play begins with the passage's arrival on level 3 and ends the same way. Neither
// row shows a result banner: each hands over as the player arrives on the next level.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_rows21_test {

namespace {

// Flies row `row`'s pilot until row `next` is current: empty when it is, restarted, on `level`,
// with no failure and no banner; else what went wrong.
std::string HandsOver(RealFrameGame& g, int32_t row, int32_t next, uint32_t level, uint32_t maxFrames) {
    std::unique_ptr<Pilot> pilot = MakeRowPilot(row);
    if (!pilot) return "no pilot";
    if (!g.Fly(*pilot, [next] { return MV2GetCurrentMission() == next; }, maxFrames)) return "the next row not current";
    if (!g.Logged("restart", next)) return "the next row not restarted";
    if (MV2GetCurrentLevelId() >> 24 != level) return "not on the next level";
    if (!g.Log("failed").empty() || !g.Log("banner").empty()) return "a result banner or a failure";
    return "";
}

class PilotRows21 : public ::testing::Test {
protected:
    void ChosenFromPlay(int32_t row) {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(RowChosenFromPlay(g, row));
        g.ClearLog();
    }
    RealFrameGame g;
};

TEST_F(PilotRows21, DescentToLevelThreeAndOnThroughTheGateIntoLevelFour) {
    ASSERT_NO_FATAL_FAILURE(ChosenFromPlay(21));
    ASSERT_EQ(HandsOver(g, 21, 22, 3, 9000), "");
    EXPECT_TRUE(g.Logged("shown", 1115)) << "the row saw the craft go down";
    EXPECT_TRUE(g.Logged("cutscene", 0x48FFFF)) << "the passage out of level 0";
    EXPECT_FALSE(g.Logged("shown", 1116));
    ASSERT_EQ(HandsOver(g, 22, 26, 4, 9000), "");
    for (uint32_t word : {1104u, 1105u, 1107u}) EXPECT_TRUE(g.Logged("shown", word)) << word;
    EXPECT_FALSE(g.Logged("shown", 1106)) << "the craft passed the way-point in time";
    EXPECT_TRUE(g.Logged("cutscene", 0x313FFFF)) << "the passage out of level 3";
    EXPECT_TRUE(g.Boxes().empty());
}

TEST_F(PilotRows21, Row22FromAChosenStartGoesThroughTheGateIntoLevelFour) {
    ASSERT_NO_FATAL_FAILURE(ChosenFromPlay(22));
    ASSERT_EQ(HandsOver(g, 22, 26, 4, 9000), "");
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_rows21_test
