// Row 34 in the game's own frames on the sample's level 11, flown by keys: the craft folds its
// wheels and shoots every stone ball the scarab stamps out and every fly that hatches; once the
// last fly is down the scarab turns its back and attacks with its laser, and shots at the laser's
// emitter bring it down. It drops its prize; the craft flies into it, which sets the flag of the return to
// level 2 and, after the way-out cut-scene, asks for level 2 (where row 29 takes over when the
// sample carries that level). Flown after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently.
#include <gtest/gtest.h>

#include "game/missions/mission34.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace {

TEST(Row34RealFrames, TheScarabShotDownDropsItsPrizeWhichLeadsBackToLevel2) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 34));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 11u);
        const size_t boxes = g.Boxes().size();
        int32_t hatchers = 0;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(34);
        const bool back = g.Fly(
            *pilot,
            [&] {
                if (gMV2Mission34.hatchersMade > hatchers) hatchers = gMV2Mission34.hatchersMade;
                return MV2GetCurrentMission() == 29 || g.Logged("level", 0x02FFFFFF);
            },
            9000);
        ASSERT_TRUE(back) << "the prize taken asks for level 2";
        EXPECT_EQ(hatchers, 3) << "the scarab stamped out three stone balls";
        EXPECT_TRUE(MV2Level2ReturnFlag);
        EXPECT_TRUE(g.Logged("cutscene", 0x0B03FFFF)) << "the way-out cut-scene";
        EXPECT_EQ(g.Boxes().size(), boxes);
    }
}

} // namespace

// The deep levels as the campaign reaches them: row 32 chosen and flown until level 10's arrival
// makes row 33 current, its pilot made there with the craft where the way out left it, then row
// 34 the same from level 11's arrival, flown until the prize asks for level 2.
TEST(Row34RealFrames, RowsThirtyTwoToThirtyFourFlownOneAfterAnother) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 32));
    EXPECT_EQ(RowPilotPasses(g, 32, 10, 15000), "");
    g.ClearLog();
    EXPECT_EQ(RowPilotPasses(g, 33, 11, 6000), "");
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRowPilot(34);
    EXPECT_TRUE(g.Fly(*pilot, [&g] { return MV2GetCurrentMission() == 29 || g.Logged("level", 0x02FFFFFF); }, 9000))
        << "the prize taken asks for level 2";
}
