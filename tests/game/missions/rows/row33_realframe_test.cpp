// Row 33 in the game's own frames on the sample's level 10, flown by keys: the craft folds its
// wheels and gathers the two pieces with its suck-up; it rams the two switches in the north,
// shoots the six flies they let out, and the door there opens at the sixth; it starts the lift
// by its switch and waits until the lift is up and its gate open again (closed while the lift
// rose); it takes the pieces to the deposit, which takes the second no sooner than four seconds
// after the first and plays its cut-scene, and with the second pushes the exit switch home (held
// till then); the way-out cut-scene leads into level 11, where row 34 takes over. Flown after 0,
// 101 and 160 frames of title, so that the game's random numbers are drawn differently. The row
// has no loss of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "game/missions/mission33.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/objects/levels.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row33_realframe_test {

namespace {

constexpr uint32_t kLift = 0x0A000012, kLiftGate = 0x0A000008, kLiftCutScene = 0x0A07FFFF;
constexpr uint32_t kFlyDoor = 0x0A000007, kExitSwitch = 0x0A00001B;

TEST(Row33RealFrames, TwoPiecesDeliveredAndTheExitSwitchLeadIntoLevel11) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 33));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 10u);
        const size_t boxes = g.Boxes().size();
        // The game clock at each delivery the deposit takes.
        std::vector<uint32_t> taken;
        // The lift and its gate.
        MV2Object* lift = g.Find(kLift);
        MV2Object* gate = g.Find(kLiftGate);
        ASSERT_TRUE(lift && gate);
        const float liftBase = lift->matrix->pos.y, gateHome = gate->matrix->pos.y;
        MV2Object* flyDoor = g.Find(kFlyDoor);
        ASSERT_NE(flyDoor, nullptr);
        const float flyDoorHome = flyDoor->matrix->pos.y;
        bool flyDoorUp = false;
        // The flies' reports when the door began to lift.
        int32_t reportsAtDoor = -1;
        float liftRose = 0.0f;
        bool gateClosedWhileRising = true, gateUpAfter = false;
        std::optional<float> exitRest;
        bool exitHome = false, exitHomeAway = false;
        int32_t deliveredAtExit = -1;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(33);
        const bool on = g.Fly(
            *pilot,
            [&] {
                if (MV2GetCurrentLevelId() >> 24 != 10) return MV2GetCurrentMission() == 34;
                if (size_t(gMV2Mission33.itemsDelivered) > taken.size()) taken.push_back(g.Clock());
                if ((flyDoor = g.Find(kFlyDoor)) && !flyDoorUp && flyDoor->matrix->pos.y > flyDoorHome + 0.5f)
                    flyDoorUp = true, reportsAtDoor = gMV2Mission33.type77Reports;
                if ((lift = g.Find(kLift)) && (gate = g.Find(kLiftGate))) {
                    const float rose = lift->matrix->pos.y - liftBase, gateUp = gate->matrix->pos.y - gateHome;
                    if (rose > 0.5f && rose < 14.0f && gateUp > 4.0f) gateClosedWhileRising = false;
                    liftRose = std::max(liftRose, rose);
                    gateUpAfter = gateUpAfter || (liftRose > 14.9f && gateUp > 4.0f);
                }
                // The exit switch pushed home by the deposit, the craft still away from it.
                if (MV2Object* exit = g.Find(kExitSwitch); exit && exit->matrix && g.Player()) {
                    if (!exitRest) exitRest = exit->matrix->pos.x;
                    if (exit->matrix->pos.x > *exitRest + 0.9f && !exitHome) {
                        exitHome = true;
                        exitHomeAway = MV2ObjectDistance(exit, g.Player()) > 5.0f;
                        deliveredAtExit = gMV2Mission33.itemsDelivered;
                    }
                }
                return MV2GetCurrentMission() == 34;
            },
            20000);
        ASSERT_TRUE(on) << "row 34 current";
        EXPECT_TRUE(exitHome && exitHomeAway) << "the deposit pushed the exit switch home";
        EXPECT_EQ(deliveredAtExit, 2) << "the exit switch went home before the second delivery";
        EXPECT_TRUE(flyDoorUp) << "the six flies down opened the door";
        EXPECT_EQ(reportsAtDoor, 6);
        ASSERT_EQ(taken.size(), 2u) << "the deposit took both pieces";
        EXPECT_GE(taken[1] - taken[0], 4000u);
        EXPECT_TRUE(g.Logged("cutscene", kLiftCutScene)) << "the lift's cut-scene";
        EXPECT_NEAR(liftRose, 15.0f, 0.1f) << "the lift rose to its top";
        EXPECT_TRUE(gateClosedWhileRising) << "the gate stayed closed while the lift rose";
        EXPECT_TRUE(gateUpAfter) << "the gate opened once the lift was up";
        EXPECT_TRUE(g.Logged("cutscene", 0x0A05FFFF)) << "the yard shown on the way north";
        EXPECT_TRUE(g.Logged("cutscene", 0x0A06FFFF)) << "the deposit's cut-scene";
        EXPECT_TRUE(g.Logged("cutscene", 0x0A01FFFF)) << "the way-out cut-scene";
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 11u);
        EXPECT_TRUE(g.Logged("restart", 34));
        EXPECT_EQ(g.Boxes().size(), boxes);
    }
}

// Level 10 at 1024 x 768 (the mode chosen in the configuration dialog), flown by the row's pilot:
// the lift rising behind its closed gate as its cut-scene shows it, three seconds in, kept as
// screenshots/row33-lift-1024x768.ppm, with the lift in the picture.
TEST(Row33Shots, TheLiftRisingAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 33));
    MV2Object* lift = g.Find(kLift);
    ASSERT_NE(lift, nullptr);
    const float liftBase = lift->matrix->pos.y;
    std::unique_ptr<Pilot> pilot = MakeRowPilot(33);
    uint32_t shown = 0;
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&] {
            if (!shown && gMV2CutSceneSequence.current == kLiftCutScene) shown = g.Clock();
            return shown && g.Clock() > shown + 3000;
        },
        8000))
        << "the lift's cut-scene";
    ExpectRowShotKept(g, 1024, kept, "row33-lift-1024x768");
    ASSERT_NE(lift = g.Find(kLift), nullptr);
    EXPECT_GT(lift->matrix->pos.y, liftBase + 0.5f) << "the lift rising";
    int x = 0, y = 0;
    EXPECT_TRUE(RowOnScreen(lift->matrix->pos, 1024, 768, &x, &y)) << "the lift in the picture";
}

} // namespace

} // namespace row33_realframe_test
