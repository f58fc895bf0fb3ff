// Row 32 in the game's own frames on the sample's level 9, flown by keys: the craft folds its
// wheels, opens the code lock by its three sequences of buttons (each pressed by a shot), holds
// the four turning valves upright by shots (the water falls), and turns each of the three
// mirrors with its shots until its beam lights its receiver; with all three lit the column stands
// over the collector, the craft flies into it, and the way-out cut-scene leads into level 10,
// where row 33 takes over. Flown after 0, 101 and 160
// frames of title, so that the game's random numbers are drawn differently. The row has no loss
// of its own.
#include <gtest/gtest.h>

#include "game/missions/mission32.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/water.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row32_realframe_test {

namespace {

TEST(Row32RealFrames, TheLockTheValvesAndTheMirrorsByShotsLeadThroughTheCollectorIntoLevel10) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 32));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 9u);
        const size_t boxes = g.Boxes().size();
        bool column = false, waterFell = false;
        const TvV3d surface{25, 0, 25};
        RowStepWatch steps(g, 32);
        std::unique_ptr<Pilot> pilot = MakeRowPilot(32);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                if (MV2GetCurrentLevelId() >> 24 == 9) {
                    column = column || gMV2Mission32.beamsComplete;
                    waterFell = waterFell || MV2GetWaterHeight(&surface) < 24.0f;
                }
                return MV2GetCurrentMission() == 33;
            },
            15000);
        ASSERT_TRUE(on) << "row 33 current";
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, marked, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(32).size());
        EXPECT_TRUE(column) << "all three beams reached their receivers";
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 10u);
        EXPECT_TRUE(g.Logged("cutscene", 0x0906FFFF)) << "the code lock opened";
        EXPECT_TRUE(g.Logged("cutscene", 0x0905FFFF)) << "the camera follows in the beam hall";
        EXPECT_TRUE(waterFell) << "the valves set upright lowered the water";
        EXPECT_TRUE(g.Logged("cutscene", 0x0903FFFF)) << "the way-out cut-scene";
        EXPECT_TRUE(g.Logged("restart", 33));
        EXPECT_EQ(g.Boxes().size(), boxes);
    }
}

} // namespace

} // namespace row32_realframe_test
