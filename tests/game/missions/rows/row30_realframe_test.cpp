// Row 30 in the game's own frames on the sample's level 5, flown by keys. The craft rams the
// three lock switches (each quiets some of the locks' bubble vents and starts others); once all
// three are in, the final gate lifts, and the craft rams the final switch behind it, which sets
// the stone ball rolling and shows it from the post above. Then into the gate to level 7, whose
// load makes row 31 current. Flown after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "game/missions/bubblevent.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/stoneball.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row30_realframe_test {

namespace {

constexpr uint32_t kFinalGate = 0x05000036;
// A vent of each lock: lock A's, quieted by switch A and started by switch C; lock B's, started by
// switch A and quieted by switch B; lock C's, started by switch B and quieted by switch C.
constexpr uint32_t kVents[3] = {0x05000069, 0x05000066, 0x0500000D};

// 1 held on, 0 held off, -1 as the level made it.
int32_t VentOn(const RealFrameGame& g, uint32_t id) {
    MV2Object* vent = g.Find(id);
    const auto* v = vent ? static_cast<const MV2BubbleVentData*>(vent->privateData) : nullptr;
    if (!v) return -1;
    return v->onTime == 99999 && v->offTime == 0   ? 1
           : v->onTime == 0 && v->offTime == 99999 ? 0
                                                   : -1;
}

TEST(Row30RealFrames, LocksThrownTheFinalSwitchAndOnToLevelSeven) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        // The log kept from the row's start: its first step is said as it starts.
        ASSERT_TRUE(g.Start());
        g.Frames(before);
        ASSERT_TRUE(RowChosenFromPlay(g, 30));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 5u);
        RowStepWatch steps(g, 30);
        MV2Object* gate = g.Find(kFinalGate);
        ASSERT_NE(gate, nullptr);
        const float gateHome = gate->matrix->pos.y;
        for (uint32_t vent : kVents)
            EXPECT_EQ(VentOn(g, vent), -1);
        // What the screen shows along the way: the final gate lifting only after the last lock,
        // the lock vents as the last switch leaves them, the stone ball set rolling.
        bool gateUpEarly = false, gateUp = false, rolled = false;
        int32_t vents[3] = {-1, -1, -1};
        std::unique_ptr<Pilot> pilot = MakeRowPilot(30);
        ASSERT_NE(pilot, nullptr);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                if (MV2GetCurrentLevelId() >> 24 == 5) {
                    if ((gate = g.Find(kFinalGate)) && gate->matrix) {
                        const bool up = gate->matrix->pos.y > gateHome + 4.0f;
                        const bool locksIn = VentOn(g, kVents[0]) >= 0 &&
                                             VentOn(g, kVents[1]) >= 0 && VentOn(g, kVents[2]) >= 0;
                        gateUpEarly = gateUpEarly || (up && !locksIn);
                        gateUp = gateUp || up;
                    }
                    for (int i = 0; i < 3; ++i)
                        vents[i] = VentOn(g, kVents[i]) >= 0 ? VentOn(g, kVents[i]) : vents[i];
                    const MV2StoneBallData* ball = MV2GetStoneBallData();
                    rolled = rolled || (ball && ball->running);
                }
                return MV2GetCurrentMission() == 31;
            },
            20000);
        ASSERT_TRUE(on) << "row 31 current";
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, marked, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(30).size());
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 7u);
        EXPECT_FALSE(gateUpEarly) << "the final gate lifted before all three locks were thrown";
        EXPECT_TRUE(gateUp) << "the final gate lifted";
        EXPECT_TRUE(rolled) << "the final switch set the stone ball rolling";
        // Thrown A, B, C in that order: lock A quiet then started again by C, B quiet, C quiet.
        EXPECT_EQ(vents[0], 1);
        EXPECT_EQ(vents[1], 0);
        EXPECT_EQ(vents[2], 0);
        for (uint32_t scene : {0x507FFFFu, 0x70AFFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "cut-scene " << std::hex << scene;
        EXPECT_TRUE(g.Logged("restart", 31));
        EXPECT_TRUE(g.Boxes().empty()) << "no error shown";
    }
}

// Level 5 in play at 1024 x 768 (the mode chosen in the configuration dialog) with the row's
// order on screen, read by tesseract; the shot is kept as screenshots/row30-message-1024x768.ppm.
TEST(Row30Words, TheLockOrderReadsOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 30));
    ASSERT_TRUE(
        g.RunUntil([&g] { return g.Logged("shown", 1365) || g.Logged("queued", 1365); }, 20000));
    ExpectRowMessageRead(g, 1365, 1024, kept, "row30-message-1024x768");
    // The hall as a person sees it once the three locks are thrown and the final gate is up,
    // the craft lining up at the final switch: kept as screenshots/row30-gate-1024x768.ppm.
    MV2Object* gate = g.Find(kFinalGate);
    ASSERT_NE(gate, nullptr);
    const float gateHome = gate->matrix->pos.y;
    std::unique_ptr<Pilot> pilot = MakeRowPilot(30);
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&] { return (gate = g.Find(kFinalGate)) && gate->matrix->pos.y > gateHome + 4.0f; },
        6000));
    ExpectRowShotKept(g, 1024, kept, "row30-gate-1024x768");
}

} // namespace

} // namespace row30_realframe_test
