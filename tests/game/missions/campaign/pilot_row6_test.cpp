// Row 6 flown by its pilot from the two places the campaign's chain can hand it over: in play
// where row 5's win leaves the craft (deep by the trail's last way-point, row 6 waiting for the
// player to come into the city), and at the city's console with row 6 pending. The pilot's keys
// alone deliver the containers and bring the craft home: the success banner, and row 7 current
// with its console open.
#include <gtest/gtest.h>

#include "game/missions/missionflow.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace pilot_row6_test {

namespace {

constexpr uint32_t kMaxFrames = 6000;
constexpr uint32_t kLongFrameMs = 133;

void WinsWithThePilot(RealFrameGame& g) {
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRow6Pilot();
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 7; }, kMaxFrames)) << "row 7 current";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 136)) << "the closing messages ran";
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000)) << "row 7's console";
    EXPECT_TRUE(g.Boxes().empty());
}

TEST(PilotRow6, WinsFromRowFivesEnd) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(5));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 159); }, 60000)) << "row 5's escort waits";
    // Row 5 waits for the player at its trail's deepest way-point; there it is won.
    MV2Object* goal = g.Find(0xB0005);
    ASSERT_NE(goal, nullptr);
    const TvV3d at = goal->matrix->pos;
    g.PlacePlayer({at.x - 2.0f, at.y + 1.0f, at.z + 2.0f});
    ASSERT_TRUE(g.RunUntil([] { return MV2GetCurrentMission() == 6; }, 60000, kLongFrameMs)) << "row 5 won";
    WinsWithThePilot(g);
}

TEST(PilotRow6, WinsFromTheConsole) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(6));
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000)) << "row 6 pending in the console";
    WinsWithThePilot(g);
}

} // namespace

} // namespace pilot_row6_test
