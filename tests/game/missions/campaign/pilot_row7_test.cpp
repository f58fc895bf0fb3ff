// Row 7 flown by its pilot, as the campaign's chain reaches it: the city's console open with the
// row pending. The pilot's keys alone win it, and the closing cut-scene leaves row 8 current with
// the craft far enough from the city for row 8 to begin.
#include <gtest/gtest.h>

#include "game/missions/missionflow.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace pilot_row7_test {

namespace {

constexpr uint32_t kRowSevenFrames = 6000;

TEST(PilotRow7, WinsFromTheConsole) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(7));
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000)) << "row 7 pending in the console";
    std::unique_ptr<Pilot> pilot = MakeRow7Pilot();
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 8; }, kRowSevenFrames)) << "row 8 current";
    ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("banner").empty(); }, 2000));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 254); }, 5000)) << "row 8 begins";
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_row7_test
