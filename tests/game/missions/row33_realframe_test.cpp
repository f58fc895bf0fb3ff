// Row 33 in the game's own frames on the sample's level 10, flown by keys: the craft folds its
// wheels, gathers the two pieces with its suck-up and takes them to the deposit, which takes the
// second no sooner than four seconds after the first and plays its cut-scene; the exit switch
// rammed plays the way-out cut-scene and leads into level 11, where row 34 takes over. Flown
// after 0, 101 and 160 frames of title, so that the game's random numbers are drawn differently.
// The row has no loss of its own.
#include <gtest/gtest.h>

#include "game/missions/mission33.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/support/campaign_pilot.h"

namespace {

TEST(Row33RealFrames, TwoPiecesDeliveredAndTheExitSwitchLeadIntoLevel11) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 33));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 10u);
        const size_t boxes = g.Boxes().size();
        // The game clock at each delivery the deposit takes.
        std::vector<uint32_t> taken;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(33);
        const bool on = g.Fly(
            *pilot,
            [&] {
                if (MV2GetCurrentLevelId() >> 24 == 10 && size_t(gMV2Mission33.itemsDelivered) > taken.size())
                    taken.push_back(g.Clock());
                return MV2GetCurrentMission() == 34;
            },
            6000);
        ASSERT_TRUE(on) << "row 34 current";
        ASSERT_EQ(taken.size(), 2u) << "the deposit took both pieces";
        EXPECT_GE(taken[1] - taken[0], 4000u);
        EXPECT_TRUE(g.Logged("cutscene", 0x0A05FFFF)) << "the yard shown on the way north";
        EXPECT_TRUE(g.Logged("cutscene", 0x0A06FFFF)) << "the deposit's cut-scene";
        EXPECT_TRUE(g.Logged("cutscene", 0x0A01FFFF)) << "the way-out cut-scene";
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 11u);
        EXPECT_TRUE(g.Logged("restart", 34));
        EXPECT_EQ(g.Boxes().size(), boxes);
    }
}

} // namespace
