// Row 36 in the game's own frames on the sample's levels 0 and 1, flown by keys: the briefing
// and the console, the passage to level 1, the border, the three lock switches and the raid's
// gate switch rammed, the reinforced raider shot down inside its countdown, the escape home to
// level 0 and the city, which goes on with row 37. Flown after 0, 101 and 160 frames of title,
// so that the game's random numbers are drawn differently. And the row's losses, each by a
// player who does a part of that and then something else: never going to level 1 (reminded
// after five minutes, failed after ten), and leaving the reinforced raider alone until its
// countdown has run out; each ends where keys are answered. (The third, back in level 0 before
// the end, has no way to it: the row shuts level 1's gate home as the player arrives.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <set>
#include <vector>

#include "game/frontend/gameover.h"
#include "game/missions/mission36.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/missiontimers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace row36_realframe_test {

namespace {

constexpr int32_t kRaiderType = 56;
constexpr uint32_t kLostCutScene = 0x0119FFFF;
// Where the player only waits, frames of the frame timer's longest step.
constexpr uint32_t kLongFrameMs = 133;

// A player who plays the row as its pilot does until `leave` holds, and from then on `instead`.
class Astray : public Pilot {
public:
    Astray(std::function<bool()> leave, std::function<void(PilotFrame&)> instead)
        : leave_(std::move(leave)), instead_(std::move(instead)) {}
    void Fly(uint32_t frame, PilotFrame& next) override {
        left_ = left_ || leave_();
        if (left_)
            instead_(next);
        else
            row_->Fly(frame, next);
    }

private:
    std::unique_ptr<Pilot> row_ = MakeRowPilot(36);
    std::function<bool()> leave_;
    std::function<void(PilotFrame&)> instead_;
    bool left_ = false;
};

void Wait(PilotFrame& next) {
    next.ms = kLongFrameMs;
}

// A person who follows the marker as a person does, by the screen alone: out of the console, W
// held from then on (through whatever comes when the marked place is reached), and a short tap of
// the turn key on the marker's side whenever the marker stands off the middle of the view; never a
// climb or a dive.
class MarkerFollower : public Pilot {
public:
    // `turnsFirst`: the person first turns (the turn key held) until the marker stands in the
    // middle, and only then holds W.
    explicit MarkerFollower(bool turnsFirst) : turnsFirst_(turnsFirst) {}
    void Fly(uint32_t, PilotFrame& next) override {
        const bool playing = pilot::Mode() == 0 && pilot::InControl();
        if (!holding_) {
            if (!round_.Fly(next, 0)) return;
            holding_ = playing;
        }
        MV2Object* marked = pilot::Objective();
        if (turnsFirst_ && !facing_) {
            if (!playing || !marked) return;
            const float bearing = pilot::BearingTo(pilot::PositionOf(marked));
            facing_ = std::fabs(bearing) < kOffMiddle / 2.0f;
            if (!facing_) {
                next.Hold(bearing > 0.0f ? kPilotA : kPilotD);
                return;
            }
        }
        next.Hold(kPilotW);
        if (tap_ > 0) {
            next.Hold(turn_);
            --tap_;
            return;
        }
        if (rest_ > 0) {
            --rest_;
            return;
        }
        if (!playing || !marked) return;
        const float bearing = pilot::BearingTo(pilot::PositionOf(marked));
        if (std::fabs(bearing) < kOffMiddle) return;
        turn_ = bearing > 0.0f ? kPilotA : kPilotD;
        tap_ = kTapFrames;
        rest_ = kLookFrames;
    }

private:
    static constexpr float kOffMiddle = 6.0f;
    // A tap of some 130 ms, and half a second's look before the next.
    static constexpr int32_t kTapFrames = 4, kLookFrames = 15;
    pilot::LevelRound round_;
    bool turnsFirst_, holding_ = false, facing_ = false;
    PilotKey turn_ = kPilotD;
    int32_t tap_ = 0, rest_ = 0;
};

TEST(Row36RealFrames, TheRaidFlownByKeysWinsAndTheCityGoesOnWithRow37) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 36));
        std::unique_ptr<Pilot> pilot = MakeRowPilot(36);
        bool levelOne = false, countdown = false;
        RowStepWatch steps(g, 36);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                levelOne = levelOne || MV2GetCurrentLevelId() >> 24 == 1;
                countdown = countdown || MV2GetMissionCountdown() != nullptr;
                return g.Logged("restart", 37);
            },
            40000);
        ASSERT_TRUE(on) << "row 37 current; row " << MV2GetCurrentMission() << " level "
                        << (MV2GetCurrentLevelId() >> 24) << " mode " << pilot::Mode() << " banner "
                        << g.Banner() << " at " << pilot::Position().x << " " << pilot::Position().y
                        << " " << pilot::Position().z << " clock " << g.Clock();
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(36).size());
        // An event is shown once, never said again as if it were the task.
        int32_t calls = 0;
        for (const RealFrameEvent& e : g.Log("drawn")) calls += e.value == 1327;
        EXPECT_LE(calls, 1) << "\"The raiders are calling for help.\" drawn " << calls << " times";
        EXPECT_TRUE(levelOne);
        EXPECT_TRUE(countdown) << "the reinforced raider's countdown";
        EXPECT_TRUE(gMV2Mission36.locksDone && gMV2Mission36.gateSwitchA);
        for (uint32_t id : {1313u, 1317u, 1329u, 1333u, 1339u})
            EXPECT_TRUE(g.Logged("shown", id) || g.Logged("queued", id)) << id;
        EXPECT_TRUE(g.Logged("cutscene", 0x0118FFFF)) << "the escape";
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
        EXPECT_TRUE(g.Log("failed").empty());
    }
}

// As the campaign comes to it: row 35 chosen and won, the city entered, and row 36 flown on
// from the console row 35 left the player at, by the pilot of whichever row is current.
TEST(Row36RealFrames, TheRaidFollowsRow35InOneGame) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 35));
    CurrentRowPilot player;
    ASSERT_TRUE(g.Fly(
        player, [&] { return g.Logged("restart", 37); }, 50000))
        << "row 37 current; row " << MV2GetCurrentMission() << " level "
        << (MV2GetCurrentLevelId() >> 24) << " mode " << pilot::Mode() << " clock " << g.Clock();
    EXPECT_TRUE(g.Logged("restart", 36));
    EXPECT_EQ(RowBanners(g), (std::vector<intptr_t>{76, 76}));
}

// Left at the console for play, the player stays in level 0.
TEST(Row36RealFrames, NeverGoingToLevelOneLoses) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 36));
    Astray player([] { return pilot::Mode() == 0; }, Wait);
    ASSERT_TRUE(g.Fly(
        player, [&] { return !g.Log("failed").empty(); }, 6000))
        << "ten minutes fail the mission";
    EXPECT_EQ(g.Log("failed")[0].value, 1316);
    ASSERT_TRUE(g.Logged("shown", 1314)) << "the reminder after five minutes";
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 1314) {
            EXPECT_GE(g.Log("failed")[0].clock, e.clock + 299000);
        }
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_FALSE(g.Logged("banner", 76));
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

// With the countdown on the HUD the player leaves the reinforced raider alone.
TEST(Row36RealFrames, TheCountdownRunningOutEndsTheGame) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 36));
    uint32_t start = 0;
    Astray player([] { return MV2GetMissionCountdown() != nullptr; }, Wait);
    ASSERT_TRUE(g.Fly(
        player,
        [&] {
            if (!start && MV2GetMissionCountdown()) start = g.Clock();
            return g.Logged("cutscene", kLostCutScene);
        },
        20000))
        << "three minutes";
    EXPECT_GE(g.Clock() - start, 175000u);
    ASSERT_TRUE(g.RunUntil([] { return MV2GameOverActive() != 0; }, 6000)) << "the game is lost";
    EXPECT_FALSE(g.Logged("shown", 1333));
    EXPECT_TRUE(g.Log("banner").empty());
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

// A person who follows the marker by W and turns alone, never climbing nor diving, takes the gate
// into level 1: it stands at the height the craft leaves the city, and the way to it from the
// city's exit door passes the other doors further out than they take a craft in. Two such persons:
// one who holds W from the start and taps the turn key towards the marker (the craft curves out
// from the city's front), and one who first turns until the marker stands in the middle and then
// holds W, straight from the exit door past the doors beside it. Neither is taken back into the
// city, and each is in level 1 within 30 s of the game's clock. The gate's shot kept at 1024 x 768:
// screenshots/row36-gate-1024x768.ppm. On the way, from within 15 units, the gate is seen where the
// marker stands: its mark's gold about the marked point in the drawn frame (kept as
// screenshots/row36-gate-ahead-1024x768.ppm); the marker once stood over open water.
TEST(Row36Words, APersonByTheMarkerAloneTakesTheGateFromTheCity) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    for (bool straight : {false, true}) {
        SCOPED_TRACE(straight ? "turned first, then straight" : "W held, turned by taps");
        RealFrameGame g;
        ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
        ASSERT_TRUE(RowChosenFromPlay(g, 36));
        MarkerFollower follower(straight);
        // Launched: in play after the console the row begins at.
        uint32_t launched = 0;
        bool console = false, shot = false, backIn = false, ahead = false;
        int gold = -1;
        const bool through = g.Fly(
            follower,
            [&] {
                const bool playing = RowInMode(0) && pilot::InControl();
                console = console || RowInMode(9);
                if (!launched && console && playing) launched = g.Clock();
                backIn = backIn || (launched && RowInMode(9));
                MV2Object* gate = pilot::Objective();
                int gx = 0, gy = 0;
                if (!ahead && gate && playing && MV2GetCurrentLevelId() >> 24 == 0 &&
                    pilot::DistanceTo(pilot::PositionOf(gate)) < 15.0f &&
                    RowOnScreen(pilot::PositionOf(gate), 1024, 768, &gx, &gy) && std::abs(gx - 512) < 300 &&
                    std::abs(gy - 384) < 250) {
                    ahead = true;
                    Screenshot view;
                    ExpectRowShotKept(g, 1024, kept,
                                      straight ? "row36-gate-ahead-straight-1024x768" : "row36-gate-ahead-1024x768",
                                      &view);
                    gold = 0;
                    for (int y = std::max(0, gy - 150); y < std::min(view.height, gy + 150); ++y)
                        for (int x = std::max(0, gx - 150); x < std::min(view.width, gx + 150); ++x) {
                            const uint8_t* c = view.At(x, y);
                            // Gold, lit as the seabed is: red and green with no blue, unlike
                            // the water, the sand and the city's grey.
                            gold += c[0] >= 40 && c[1] * 10 >= c[0] * 6 && c[1] <= c[0] && c[2] * 10 <= c[0] * 3;
                        }
                }
                if (!shot && !straight && gate && playing && MV2GetCurrentLevelId() >> 24 == 0 &&
                    pilot::DistanceTo(pilot::PositionOf(gate)) < 4.0f) {
                    shot = true;
                    ExpectRowShotKept(g, 1024, kept, "row36-gate-1024x768");
                }
                return backIn || (MV2GetCurrentLevelId() >> 24 == 1 && playing);
            },
            3000);
        EXPECT_FALSE(backIn) << "the city took the craft back in at " << pilot::Position().x << " "
                             << pilot::Position().y << " " << pilot::Position().z;
        ASSERT_TRUE(through) << "level 1 never reached; level " << (MV2GetCurrentLevelId() >> 24)
                             << " at " << pilot::Position().x << " " << pilot::Position().y << " "
                             << pilot::Position().z;
        const std::vector<RealFrameEvent> passage = g.Log("level");
        ASSERT_FALSE(passage.empty());
        EXPECT_LT(passage[0].clock - launched, 30000u)
            << "level 1 came " << (passage[0].clock - launched) / 1000 << " s after the launch";
        std::printf("row 36: level 1 %.1f s after the launch, the passage done (%s)\n",
                    (passage[0].clock - launched) / 1000.0, straight ? "straight" : "by taps");
        if (!straight) {
            EXPECT_TRUE(shot) << "the person never came to the gate";
        }
        EXPECT_TRUE(ahead) << "the marked gate never stood ahead within 15 units";
        EXPECT_GE(gold, 1000) << "the gate not seen where its marker stands: " << gold << " gold pixels";
    }
}

// At 1024 x 768 (the mode chosen in the configuration dialog): the order to go to level 1 read
// on screen by tesseract as the console is left, kept as screenshots/row36-message-1024x768.ppm;
// then level 1 in play with the first lock switch thrown and the craft lined up on the next,
// kept as screenshots/row36-locks-1024x768.ppm.
TEST(Row36Words, TheOrderReadsOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 36));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(36);
    ASSERT_TRUE(g.Fly(
        *pilot, [&] { return g.Logged("shown", 1313); }, 3000))
        << "sent to level 1";
    ExpectRowMessageRead(g, 1313, 1024, kept, "row36-message-1024x768");
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&] {
            MV2Object* next = g.Find(0x01070002);
            return gMV2Mission36.lockSwitch1 && next && RowInMode(0) && pilot::InControl() &&
                   gMV2CutSceneSequence.current == 0 &&
                   pilot::DistanceTo(pilot::PositionOf(next)) < 8.0f &&
                   std::fabs(pilot::BearingTo(pilot::PositionOf(next))) < 15.0f;
        },
        8000))
        << "on to the second lock";
    ExpectRowShotKept(g, 1024, kept, "row36-locks-1024x768");
}

} // namespace

} // namespace row36_realframe_test

