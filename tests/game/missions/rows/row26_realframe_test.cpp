// Row 26 in the game's own frames on the sample's level 4, flown by keys. The craft rams the
// switches on its way (the door that guards the final switch lifts), rams the final switch, whose
// cut-scene plays while the chamber collapses into gravel; it sucks up what lies there and takes
// it home, through level 3 to level 0 and into the city: the store holding gravel wins, and the
// city goes on with row 27. Flown after 0, 101 and 160 frames of title, so that the game's random
// numbers are drawn differently.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_row26.h"

namespace row26_realframe_test {

namespace {

constexpr uint32_t kGuardDoor = 0x4010006;

TEST(Row26RealFrames, GravelFlownHomeFromTheChamberWins) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 26));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 4u);
        MV2Object* door = g.Find(kGuardDoor);
        ASSERT_NE(door, nullptr);
        const float doorHome = door->matrix->pos.y;
        bool doorUp = false;
        RowStepWatch steps(g, 26);
        std::unique_ptr<Pilot> pilot = MakeRowPilot(26);
        const bool home = g.Fly(
            *pilot,
            [&] {
                steps();
                if (MV2GetCurrentLevelId() >> 24 == 4 && (door = g.Find(kGuardDoor)) && door->matrix)
                    doorUp = doorUp || door->matrix->pos.y > doorHome + 4.0f;
                return MV2GetCurrentMission() == 27;
            },
            20000);
        ASSERT_TRUE(home) << "row 27 current";
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, marked, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(26).size());
        EXPECT_TRUE(doorUp) << "the switch lifted the guarding door";
        for (uint32_t scene : {0x411FFFFu, 0x40CFFFFu, 0x419FFFFu, 0x309FFFFu, 0x306FFFFu, 0x47FFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "cut-scene " << std::hex << scene;
        EXPECT_TRUE(g.Logged("restart", 27));
        EXPECT_TRUE(g.Logged("shown", 1130)) << "home with gravel";
        ASSERT_TRUE(g.RunUntil([&g] { return !RowBanners(g).empty(); }, 5000));
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    }
}

// A store without gravel: nothing on the sample's level 4 but gravel answers the suck-up (the
// chamber's broken pieces are no salvage), so the test lays one of the race's collectables, which
// the suck-up takes, by the chamber. The craft takes it and no gravel and flies home: unloading
// that store in the city shows the failure banner, the city goes on with row 27 all the same, and
// the console that opens answers keys.
TEST(Row26RealFrames, AStoreWithoutGravelLoses) {
    constexpr int32_t kCollectable = 315;
    RealFrameLevel level;
    level.levels.push_back({4, {{0x0420FFFE, 1, {LevelItemAt(0x4200001, kCollectable, 72, 3.5f, 56)}}}, {}});
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    ASSERT_TRUE(RowChosenFromPlay(g, 26));
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRow26TakingPilot(kCollectable);
    ASSERT_TRUE(g.Fly(*pilot, [] { return MV2GetCurrentMission() == 27; }, 20000)) << "row 27 current";
    EXPECT_FALSE(g.Logged("shown", 1130)) << "home without gravel";
    ASSERT_TRUE(g.RunUntil([&g] { return !RowBanners(g).empty(); }, 5000));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    EXPECT_EQ(RowLossLeadsOn(g), "");
    EXPECT_TRUE(RowInMode(9)) << "the city's console";
}

} // namespace

} // namespace row26_realframe_test
