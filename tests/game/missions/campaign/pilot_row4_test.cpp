// Row 4 played by its pilot from the keyboard alone, from the console the row opens (as the city
// opens it when the row before ends with the craft flown in) and from row 3's end with the craft
// still out by the city's drone station.
#include <gtest/gtest.h>

#include "game/missions/missions.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace pilot_row4_test {

namespace {

TEST(PilotRow4, WinsFromTheConsole) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(4));
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 5000));
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRow4Pilot();
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 5; }, 8000)) << "row 5 current";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("restart", 5));
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.Player() && g.Player()->energy > 0.0f);
}

// Passes of play before row 3 starts, each drawing the raiders and the fight differently; on
// some the craft comes home by the drop point beside the city's door, which then holds it until
// it draws away.
TEST(PilotRow4, WinsFromRowThreesEndOutsideTheCity) {
    constexpr int32_t kCargoType = 45, kMagnet = 0;
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(g.Start());
        g.Frames(before);
        ASSERT_TRUE(g.StartMissionInPlay(3));
        // Row 3 won as its own test wins it: the cargo towed over the city's drone station.
        g.Run(20000, 133);
        std::vector<MV2Object*> cargo = g.OfType(kCargoType);
        MV2Object* station = g.Find(0xF10000);
        ASSERT_EQ(cargo.size(), 1u);
        ASSERT_NE(station, nullptr);
        ASSERT_TRUE(RowPickTool(g, kMagnet));
        ASSERT_TRUE(RowTow(g, cargo[0], station->matrix->pos, 1.0f));
        ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("banner").empty(); }, 60000));
        ASSERT_EQ(RowBanners(g), std::vector<intptr_t>{76});
        ASSERT_EQ(MV2GetCurrentMission(), 3);
        g.ClearLog();
        std::unique_ptr<Pilot> pilot = MakeRow4Pilot();
        ASSERT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 5; }, 8000)) << "row 5 current";
        EXPECT_TRUE(g.Logged("restart", 4)) << "the city took the craft in";
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
        EXPECT_TRUE(g.Log("failed").empty());
    }
}

} // namespace

} // namespace pilot_row4_test
