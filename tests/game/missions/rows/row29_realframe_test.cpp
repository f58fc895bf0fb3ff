// Row 29 in the game's own frames on the sample's level 2, flown by keys. The first visit: the
// arrival's three flights, then the player at the level's start beside the ship's berth; the
// craft rams the right three switches of the middle row, the door in the mouth of the gate to
// level 5 lifts, and the craft flies into the gate, whose load makes row 30 current. Flown after
// 0, 101 and 160 frames of title, so that the game's random numbers are drawn differently. The
// return visit, reached as the campaign reaches it (row 34's prize taken on level 11): the ship
// waits, its approach brings three pirates, the craft shoots them and reaches the ship, which
// takes it home to level 0, where the rock-shaft run starts again and goes on to row 35.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/frame.h"
#include "game/effects/sunrays.h"
#include "game/frontend/gameover.h"
#include "game/effects/primitives.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/missionprops.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_moves_rows14.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace row29_realframe_test {

namespace {

constexpr uint32_t kGroupOne = 0x2010016; // eight switches, west to east
constexpr uint32_t kGateDoor = 0x2010027, kGateToFive = 0x20000C0;
constexpr uint32_t kArrivalEnd = 1362;
constexpr int32_t kShipType = 4;

// The cut-scene that shows the three beam lines lit, and the one that shows the green line's
// crystal let go; the lines' light (type 426), five green, three red and four blue.
constexpr uint32_t kLinesLit = 0x210FFFF, kGreenLetGo = 0x20FFFFF;
constexpr int32_t kLineLightType = 426;
constexpr size_t kLineLights = 12;

// The beams of each line as the shot shows them: along every beam (from near its emitter to half
// way, where its fan is brightest) the picture is tinted in its line's colour, more than along the
// other lines' beams, which run through the same water at the same heights. What is wrong, one
// line each; empty when the shot shows all three lines so.
std::string BeamColourFaults(const RealFrameGame& g, const Screenshot& shot) {
    double sum[3][3] = {}, count[3] = {};
    for (MV2Object* o : RowLiveOfTypes(g, {kLineLightType})) {
        const auto* d = static_cast<const MV2SunRayData*>(o->privateData);
        const int line = d->red > 0.5f ? 0 : d->green > 0.5f ? 1 : 2;
        for (float t = 0.1f; t < 0.51f; t += 0.05f) {
            int x = 0, y = 0;
            if (!RowOnScreen(TvV3dAdd(d->source, TvV3dScale(TvV3dSub(d->end, d->source), t)), shot.width, shot.height, &x, &y))
                continue;
            for (int c = 0; c < 3; ++c) sum[line][c] += shot.At(x, y)[c];
            ++count[line];
        }
    }
    const char* names[3] = {"red", "green", "blue"};
    std::string faults;
    for (int line = 0; line < 3; ++line) {
        if (count[line] <= 20) faults += std::string("the ") + names[line] + " beams not in the picture\n";
        for (int c = 0; c < 3 && count[line] > 0; ++c) sum[line][c] /= count[line];
    }
    if (!faults.empty()) return faults;
    for (int line = 0; line < 3; ++line)
        for (int other = 0; other < 3; ++other)
            if (other != line && !(sum[line][line] > sum[other][line] + 6.0))
                faults += std::string("the ") + names[line] + " beams not tinted " + names[line] + " beside the " +
                          names[other] + " beams: " + std::to_string(sum[line][line]) + " vs " +
                          std::to_string(sum[other][line]) + "\n";
    return faults;
}

float Distance(const TvV3d& a, const TvV3d& b) {
    const TvV3d d = TvV3dSub(a, b);
    return std::sqrt(TvV3dDot(d, d));
}

TEST(Row29RealFrames, TheRightSwitchesOpenTheGateAndOnToLevelFive) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 29));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 2u);
        RowStepWatch steps(g, 29);
        // The arrival's flights end with the player at the level's start, facing as the berth
        // faces, and the ship made at its berth: apart (the craft was made inside the ship).
        ASSERT_TRUE(g.RunUntil([&] { return steps(), g.Logged("shown", kArrivalEnd); }, 30000)) << "the arrival";
        for (uint32_t scene : {0x20EFFFFu, 0x20BFFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "cut-scene " << std::hex << scene;
        ASSERT_NE(g.Player(), nullptr);
        ASSERT_EQ(g.OfType(kShipType).size(), 1u);
        const TvV3d ship = g.OfType(kShipType)[0]->matrix->pos;
        EXPECT_GT(Distance(g.Player()->matrix->pos, ship), 8.0f);
        // What the screen shows along the way: no wrong switch pressed (which would reset the
        // row), the door lifting only once the three right ones are in.
        bool wrongPressed = false, solved = false, doorUpEarly = false, doorUp = false;
        size_t lineLights = 0;
        MV2Object* door = g.Find(kGateDoor);
        ASSERT_NE(door, nullptr);
        const float doorHome = door->matrix->pos.y;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(29);
        ASSERT_NE(pilot, nullptr);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                if (MV2GetCurrentLevelId() >> 24 == 2) {
                    int32_t right = 0;
                    for (uint32_t i = 0; i < 8; ++i) {
                        MV2Object* s = g.Find(kGroupOne + i);
                        const bool pressed = s && static_cast<MV2SwitchData*>(s->privateData)->pressed;
                        const bool isRight = i == 1 || i == 2 || i == 4;
                        wrongPressed = wrongPressed || (pressed && !isRight);
                        right += pressed && isRight;
                    }
                    solved = solved || right == 3;
                    lineLights = std::max(lineLights, g.OfType(kLineLightType).size());
                    if ((door = g.Find(kGateDoor)) && door->matrix) {
                        const bool up = door->matrix->pos.y > doorHome + 4.0f;
                        doorUpEarly = doorUpEarly || (up && !solved);
                        doorUp = doorUp || up;
                    }
                }
                return MV2GetCurrentMission() == 30;
            },
            20000);
        ASSERT_TRUE(on) << "row 30 current";
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, marked, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(29).size());
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 5u);
        EXPECT_FALSE(wrongPressed) << "a wrong switch was pressed";
        EXPECT_FALSE(doorUpEarly) << "the gate's door lifted before the three right switches were in";
        EXPECT_TRUE(doorUp) << "the gate's door lifted";
        // The three beam lines lit: the green crystal let go by its switch, the red and blue ones
        // in their sockets since the row began.
        EXPECT_EQ(lineLights, kLineLights) << "the beam lines lit";
        for (uint32_t scene : {kGreenLetGo, kLinesLit, 0x206FFFFu, 0x211FFFFu, 0x505FFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "cut-scene " << std::hex << scene;
        EXPECT_TRUE(g.Logged("restart", 30));
        EXPECT_TRUE(g.Boxes().empty()) << "no error shown: " << (g.Boxes().empty() ? "" : g.Boxes()[0]);
    }
}

// Level 2 in play at 1024 x 768 (the mode chosen in the configuration dialog) with the arrival's
// last words on screen, read by tesseract, kept as screenshots/row29-message-1024x768.ppm; then
// the wreck in play as a person sees it once the right switches are in, the gate's door up and
// the craft on its way into the gate, kept
// as screenshots/row29-gate-1024x768.ppm.
TEST(Row29Words, TheArrivalWordsReadOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 29));
    ASSERT_TRUE(g.RunUntil(
        [&g] { return g.Logged("shown", kArrivalEnd) || g.Logged("queued", kArrivalEnd); }, 30000));
    ExpectRowMessageRead(g, kArrivalEnd, 1024, kept, "row29-message-1024x768");
    MV2Object* door = g.Find(kGateDoor);
    ASSERT_NE(door, nullptr);
    const float doorHome = door->matrix->pos.y;
    std::unique_ptr<Pilot> pilot = MakeRowPilot(29);
    ASSERT_NE(pilot, nullptr);
    // The three beam lines as their cut-scene shows them, from a second into its flight on: the
    // beams' fans pulse, each on its own period, so one frame drawn while the cut-scene shows
    // them must show all three lines in their colours.
    uint32_t shown = 0;
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&g, &shown] {
            if (!shown && gMV2CutSceneSequence.current == kLinesLit) shown = g.Clock();
            return shown && g.Clock() > shown + 1000;
        },
        8000))
        << "the lines' cut-scene";
    std::string faults = "the cut-scene ended before a frame was shot";
    while (gMV2CutSceneSequence.current == kLinesLit && !faults.empty()) {
        Screenshot shot;
        ExpectRowShotKept(g, 1024, kept, "row29-beams-1024x768", &shot);
        if (gMV2CutSceneSequence.current != kLinesLit) break;
        faults = BeamColourFaults(g, shot);
        g.Frames(3);
    }
    EXPECT_EQ(faults, "") << "no frame of the lines' cut-scene shows the three lines in their colours";
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&] {
            return (door = g.Find(kGateDoor)) && door->matrix->pos.y > doorHome + 4.0f && RowInMode(0) &&
                   gMV2CutSceneSequence.current == 0 && !MV2IsLetterboxShown() && pilot::InControl() &&
                   g.Find(kGateToFive) && pilot::FlatDistanceTo(pilot::PositionOf(g.Find(kGateToFive))) < 16.0f;
        },
        8000));
    ExpectRowShotKept(g, 1024, kept, "row29-gate-1024x768");
}

constexpr uint32_t kShip = 0x20D000F;
constexpr uint32_t kPirates[3] = {0x2130001, 0x2130002, 0x2130003};
constexpr uint32_t kHomeCutScene = 0x20CFFFF;
constexpr int32_t kRunMode = 15;
constexpr uint32_t kGunTag = 200;

// Level 2 entered again with its missions behind the player, as the campaign comes back: row 34
// chosen (after `before` frames of title) and flown by its pilot until the scarab's prize, taken,
// marks the visit a return and leads back to level 2, whose load restarts row 29 on its return
// visit (the log holds what came since row 34 was chosen).
bool ReturnVisitChosen(RealFrameGame& g, int32_t before) {
    if (!RowChosenAfterFrames(g, before, 34)) return false;
    std::unique_ptr<Pilot> row34 = MakeRowPilot(34);
    if (!row34 || !g.Fly(
                      *row34, [&g] { return g.Logged("restart", 29) && MV2GetCurrentLevelId() >> 24 == 2; },
                      9000))
        return false;
    return true;
}

class Row29ReturnRealFrames : public ::testing::Test {
protected:
    void TearDown() override {
        MV2Level2ReturnFlag = 0;
    }
};

TEST_F(Row29ReturnRealFrames, ThePiratesShotTheShipTakesThePlayerHomeAndOnToRow35) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(ReturnVisitChosen(g, before));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 2u);
        ASSERT_NE(g.Find(kShip), nullptr) << "the ship waits";
        ASSERT_EQ(MV2Level2ReturnFlag, 1);
        // What the screen shows: the pirates coming for the ship, and how many still fly as the
        // way home begins.
        bool piratesCame = false;
        size_t liveAtHome = 3;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(29);
        ASSERT_NE(pilot, nullptr);
        const bool home = g.Fly(
            *pilot,
            [&] {
                if (MV2GetCurrentLevelId() >> 24 == 2 && !g.Logged("cutscene", kHomeCutScene)) {
                    piratesCame = piratesCame || g.Find(kPirates[0]);
                    liveAtHome = RowLiveOfTypes(g, {kSamplePirateType}).size();
                }
                return MV2GetCurrentLevelId() >> 24 == 0 && RowInMode(kRunMode);
            },
            20000);
        ASSERT_TRUE(home) << "the rock-shaft run started again on level 0";
        EXPECT_TRUE(piratesCame) << "the pirates came for the ship";
        EXPECT_EQ(liveAtHome, 0u) << "the pirates shot down before the ship was reached";
        EXPECT_TRUE(g.Logged("shown", 1366)) << "the controls given back";
        EXPECT_TRUE(g.Logged("cutscene", kHomeCutScene)) << "the way home";
        EXPECT_TRUE(g.Logged("level", 0xFFFFFF)) << "back to level 0";
        EXPECT_FALSE(g.Logged("autosave", 29)) << "no autosave on the return visit";
        EXPECT_EQ(MV2GameOverActive(), 0);
        // The run held to its end (its own pilot shooting the rocks) and, the flag set, went on
        // to row 35 with the amphibious craft given back.
        std::unique_ptr<Pilot> run = MakeRowPilot(28);
        ASSERT_TRUE(g.Fly(*run, [&g] { return g.Logged("restart", 35); }, 20000)) << "on to row 35";
        EXPECT_EQ(MV2GameOverActive(), 0);
        ASSERT_NE(g.Player(), nullptr);
        EXPECT_EQ(MV2TypeOf(g.Player()), 84) << "the run's end gave the amphibious craft back";
        EXPECT_TRUE(g.Boxes().empty()) << "no error shown: " << (g.Boxes().empty() ? "" : g.Boxes()[0]);
        MV2Level2ReturnFlag = 0;
    }
}

// A player in a hurry: once the arrival is over it flies straight to the ship.
class Hurried : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 2) || !pilot::FoldWheels(round_.taps)) return;
        if (const MV2Object* ship = pilot::Find(kShip)) helm_.FlyTo(next, pilot::PositionOf(ship), 4.0f);
    }

private:
    pilot::LevelRound round_;
    pilot::Helm helm_;
};

// The ship reached before its pirates come: they no longer come once the player is on the way
// home (they came on level 0 in the middle of the rock-shaft run, took the player's controls and
// ended the run's mode).
TEST_F(Row29ReturnRealFrames, TheShipReachedBeforeThePiratesComeGoesHomeAlone) {
    RealFrameGame g;
    ASSERT_TRUE(ReturnVisitChosen(g, 0));
    Hurried hurried;
    bool piratesCame = false;
    ASSERT_TRUE(g.Fly(
        hurried,
        [&] {
            piratesCame = piratesCame || g.Find(kPirates[0]);
            return MV2GetCurrentLevelId() >> 24 == 0 && RowInMode(kRunMode);
        },
        20000))
        << "the rock-shaft run started again on level 0";
    EXPECT_FALSE(piratesCame);
    std::unique_ptr<Pilot> run = MakeRowPilot(28);
    ASSERT_TRUE(g.Fly(*run, [&g] { return g.Logged("restart", 35) || !RowInMode(kRunMode); }, 20000));
    EXPECT_TRUE(g.Logged("restart", 35)) << "the run held to its end and went on to row 35";
    EXPECT_EQ(MV2GameOverActive(), 0);
}

// A player who turns the guns on the ship: once its controls are back it lines up on the ship
// from a distance (outside the ship's reach, which would take it home) and fires at it. The craft
// sways a little about the line it is steered on, so it fires as the line sweeps the ship.
class ShipShooter : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        if (!round_.Fly(next, 2) || !pilot::FoldWheels(round_.taps) || !round_.words.Seen(1366)) return;
        MV2Object* craft = pilot::Craft();
        if (const MV2Object* ship = pilot::Find(kShip); ship && ship->energy > 0.0f && craft && craft->clump) {
            // The gun sits under the bow: the craft holds the height from which its line meets
            // the ship, keeps its range and fires while the line passes through the ship.
            const TvV3d at = pilot::PositionOf(ship), p = pilot::Position(), f = pilot::Facing();
            TvFrame* gunFrame = MV2FindFrameByTag(craft->clump, kGunTag);
            const TvV3d gun = gunFrame ? TvFrameGetLTM(gunFrame)->pos : p;
            pilot::HoldHeight(next, at.y + (p.y - gun.y), 0.1f);
            const float bearing = pilot::BearingTo(at), flat = pilot::FlatDistanceTo(at);
            motion_.Turn(next, bearing, 0.5f);
            if (flat > 13.0f && std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
            else if (flat < 11.0f && std::fabs(bearing) < 60.0f) next.Hold(kPilotS);
            const TvV3d rel = TvV3dSub(at, gun);
            const float along = TvV3dDot(rel, f);
            const TvV3d miss = TvV3dSub(rel, TvV3dScale(f, along));
            if (along > 0.0f && TvV3dDot(miss, miss) < ship->radius * ship->radius) {
                next.Hold(kPilotSpace);
                pilot::TapFire(next, frame);
            }
        }
        motion_.Note();
    }

private:
    pilot::LevelRound round_;
    pilot::Motion motion_;
};

// The ship destroyed (here by the player's own guns, on the return visit row 34's prize leads
// to): 15 s later the game is over, even with the player near; the game over leads on to where
// keys are answered.
TEST_F(Row29ReturnRealFrames, TheShipDestroyedEndsTheGame) {
    RealFrameGame g;
    ASSERT_TRUE(ReturnVisitChosen(g, 0));
    g.ClearLog();
    ShipShooter shooter;
    uint32_t sunk = 0;
    ASSERT_TRUE(g.Fly(
        shooter,
        [&g, &sunk] {
            MV2Object* ship = g.Find(kShip);
            if (!sunk && (!ship || ship->energy <= 0.0f)) sunk = g.Clock();
            return MV2GameOverActive() != 0;
        },
        150000))
        << "the game is lost";
    ASSERT_NE(sunk, 0u) << "the ship brought down";
    EXPECT_GE(g.Clock() - sunk, 14000u);
    EXPECT_FALSE(g.Logged("cutscene", kHomeCutScene));
    EXPECT_FALSE(g.Logged("level", 0xFFFFFF));
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

} // namespace

} // namespace row29_realframe_test
