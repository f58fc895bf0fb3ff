// No row is handed over without its task: a person chooses each row with a way on of its own
// from the chapter list and, by keys only, flies straight at that way on (rams the switch, flies
// into the gate or the collector, docks at the city) without doing anything else the row asks;
// after a few seconds there the row is still current and the craft still on the row's level (or,
// on a trip through a gate and back, on one of the two). Probed after 0, 101 and
// 160 frames of title, so that the game's random numbers are drawn differently. Each row is a
// short flight from its start; the rows are chosen one after another in one game per title count.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/vector.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/support/campaign_pilot.h"
#include "tests/support/pilot_row32.h"
#include "tests/support/pilot_rows21.h"

namespace {

// What a row's way on is: a push switch rammed along its push, or a place flown into from above
// (a gate, which may not stand yet, or the collector).
// Rows 12 to 20 add: the city entered by its nearest door (its console opens); the city entered
// first, for the briefing its console gives, and then a place flown into; a gate to another level
// flown into and, there, the nearest gate back.
enum class Way { kSwitch, kInto, kDock, kAfterTheCity, kRoundTrip };

struct WayOn {
    int32_t row;
    uint32_t level;
    Way way;
    uint32_t id; // the switch, or the object flown into (0: the place `at`)
    TvV3d at;
    float crossing; // the height the craft crosses the level at
};

constexpr WayOn kWayOns[] = {
    // Rows 12 to 20 (row 21's way on, the gate down to level 3, is its task). Ahead of row 29:
    // the ship row 29 makes outlives the level loads of the rows chosen after it and, on level 1,
    // touches row 12's watched sensor.
    {12, 1, Way::kInto, 0x100000A, {}, 10.0f},         // the gate back to level 0
    {13, 0, Way::kDock, 0, {}, 8.0f},                  // the city
    {14, 0, Way::kDock, 0, {}, 8.0f},                  // the city
    {15, 0, Way::kInto, 35, {}, 10.0f},                // the site
    {16, 0, Way::kDock, 0, {}, 8.0f},                  // the city
    {17, 0, Way::kAfterTheCity, 0x250003, {}, 10.0f},  // the race's finish, once the race runs
    {18, 0, Way::kDock, 0, {}, 8.0f},                  // the city
    {19, 0, Way::kRoundTrip, 0x40222, {}, 10.0f},      // level 1 and straight back
    {20, 0, Way::kDock, 0, {}, 8.0f},                  // the city
    {26, 4, Way::kSwitch, 0x401002A, {}, 14.0f},   // the final switch behind its door
    {29, 2, Way::kInto, 0, {74, 7, 68}, 14.0f},    // the gate to level 5
    {30, 5, Way::kInto, 0, {62, 10, 70}, 14.0f},   // the gate to level 7
    {31, 7, Way::kSwitch, 0x7000079, {}, 14.0f},   // the valve that floods the hall
    {32, 9, Way::kInto, 0x900002D, {}, 17.0f},     // the collector (found by its id)
    {33, 10, Way::kSwitch, 0x0A00001B, {}, 14.0f}, // the exit switch
};

// The probe: once the row's craft is in play, straight at the way on and nothing else. A switch
// is run at from ten units in front of it along its push, at full thrust, through it and again.
class ProbePilot : public Pilot {
public:
    explicit ProbePilot(const WayOn& w) : way_(w) {}

    void Fly(uint32_t, PilotFrame& next) override {
        if (way_.way == Way::kDock || way_.way == Way::kAfterTheCity || way_.way == Way::kRoundTrip) {
            FlyCityAndGates(next);
            return;
        }
        if (!round_.Fly(next, way_.level) || !pilot::FoldWheels(round_.taps)) return;
        if (way_.way == Way::kSwitch) {
            Ram(next);
            return;
        }
        Into(next);
    }
    // How far the switch went in along its push (home at 1.0).
    float PushedIn() const { return pushedIn_; }
    // Done probing: five seconds at the way on (against the switch, inside the place, or the
    // city's console up), or the level left (but for a round trip, which leaves it on purpose).
    bool Over() const { return at_ > 150 || !LevelKept(); }
    // On the row's level; on a round trip, also on the level its gate led to.
    bool LevelKept() const {
        const int32_t level = int32_t(MV2GetCurrentLevelId() >> 24);
        return level == int32_t(way_.level) || (way_.way == Way::kRoundTrip && (away_ < 0 || level == away_));
    }

private:
    void Into(PilotFrame& next) {
        TvV3d at = way_.at;
        if (way_.id)
            if (MV2Object* o = pilot::Find(way_.id)) at = pilot::PositionOf(o);
        if (pilot::FlatDistanceTo(at) > 3.0f)
            helm_.FlyTo(next, {at.x, way_.crossing, at.z}, 1.0f);
        else if (helm_.FlyTo(next, at, 0.3f) || pilot::DistanceTo(at) < 1.0f)
            ++at_;
    }

    // Into the city: done once its console is up after play. After the city: the console left
    // (its briefing watched) and then into the place. A round trip: into the gate, and on the
    // level it leads to, into the nearest gate back; frames inside that gate or home count.
    void FlyCityAndGates(PilotFrame& next) {
        const bool console = pilot::Mode() == 9;
        if (way_.way == Way::kDock && console && played_) {
            at_ = 1000;
            return;
        }
        docked_ = docked_ || (console && played_);
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        if (!round_.Fly(next, level)) return;
        played_ = true;
        switch (way_.way) {
        case Way::kDock: helm_.IntoTheCity(next); return;
        case Way::kAfterTheCity:
            if (!docked_) {
                helm_.IntoTheCity(next);
            } else {
                // A checkpoint is passed within a few units of it.
                Into(next);
                if (pilot::DistanceTo(pilot::PositionOf(pilot::Find(way_.id))) < kCheckpointReach) ++at_;
            }
            return;
        default: break;
        }
        if (level != way_.level) {
            away_ = level;
            // The gate back may be shut: frames inside it count as at the way on.
            if (MV2Object* gate = GateBack()) {
                helm_.FlyTo(next, pilot::PositionOf(gate), 0.3f);
                if (pilot::DistanceTo(pilot::PositionOf(gate)) < kInsideGate) ++at_;
            }
        } else if (away_ >= 0) {
            ++at_;
        } else {
            Into(next);
        }
    }
    // The nearest gate on this level that leads to the row's level.
    MV2Object* GateBack() const {
        MV2Object* best = nullptr;
        for (MV2Object* gate : pilot::OfType(kGateType)) {
            uint32_t to = 0;
            MV2ObjectSendMessage(gate, 13, 0, reinterpret_cast<intptr_t>(&to));
            if (to >> 24 == way_.level &&
                (!best || pilot::DistanceTo(pilot::PositionOf(gate)) < pilot::DistanceTo(pilot::PositionOf(best))))
                best = gate;
        }
        return best;
    }
    static constexpr int32_t kGateType = 85;
    static constexpr float kCheckpointReach = 4.0f, kInsideGate = 2.0f;
    bool played_ = false, docked_ = false;
    int32_t away_ = -1; // the level a round trip reached

    void Ram(PilotFrame& next) {
        MV2Object* s = pilot::Find(way_.id);
        if (!s || !s->matrix || !pilot::Craft()) return;
        if (!noted_) rest_ = s->matrix->pos, push_ = s->matrix->at, noted_ = true;
        const TvV3d start{rest_.x - 10.0f * push_.x, rest_.y, rest_.z - 10.0f * push_.z};
        const TvV3d beyond{rest_.x + 10.0f * push_.x, rest_.y, rest_.z + 10.0f * push_.z};
        // How far along the push the craft is, from the switch; how far the switch has gone in.
        const TvV3d p = pilot::Position();
        const float along = (p.x - rest_.x) * push_.x + (p.z - rest_.z) * push_.z;
        const TvV3d in = TvV3dSub(s->matrix->pos, rest_);
        pushedIn_ = std::max(pushedIn_, TvV3dDot(in, push_));
        if (pilot::DistanceTo(pilot::PositionOf(s)) < s->radius + pilot::Craft()->radius + 1.0f)
            ++at_;
        switch (stage_) {
        case 0: // to the start, over the level
            if (pilot::FlatDistanceTo(start) > 3.0f)
                helm_.FlyTo(next, {start.x, way_.crossing, start.z}, 2.0f);
            else if (helm_.FlyTo(next, start, 0.8f))
                stage_ = 1, turning_ = 0;
            return;
        case 1: // turned along the push at the switch's height
            if ((pilot::HoldHeight(next, rest_.y, 0.3f) & helm_.Turn(next, beyond, 2.0f)) ||
                ++turning_ > 150)
                stage_ = 2, running_ = 0;
            return;
        default: // full thrust through it, then round again
            helm_.Turn(next, beyond, 2.0f);
            pilot::HoldHeight(next, rest_.y, 0.3f);
            next.Hold(kPilotW);
            if (along > 3.0f || ++running_ > 150) stage_ = 0;
            return;
        }
    }

    WayOn way_;
    pilot::LevelRound round_;
    pilot::Helm helm_;
    TvV3d rest_{0, 0, 0}, push_{0, 0, 1};
    bool noted_ = false;
    float pushedIn_ = 0.0f;
    int32_t stage_ = 0;
    uint32_t turning_ = 0, running_ = 0, at_ = 0;
};

class ShortcutRealFrames : public testing::TestWithParam<int32_t> {};

TEST_P(ShortcutRealFrames, NoRowHandsOverWithoutItsTask) {
    const int32_t before = GetParam();
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(before);
    for (const WayOn& w : kWayOns) {
        SCOPED_TRACE("row " + std::to_string(w.row));
        ASSERT_TRUE(RowChosenFromPlay(g, w.row));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, w.level);
        g.ClearLog();
        ProbePilot probe(w);
        // Five seconds at the way on (ramming, or inside it), or as soon as the row or the level
        // changes; at most 80 s of flight.
        const bool there = g.Fly(
            probe,
            [&probe, &w] { return probe.Over() || MV2GetCurrentMission() != w.row; },
            2400);
        // A few seconds more for what the way on may have set going (a cut-scene, a fade).
        g.Run(4000);
        EXPECT_EQ(MV2GetCurrentMission(), w.row) << "handed over without the row's task";
        EXPECT_TRUE(probe.LevelKept()) << "left the level without the row's task: on level "
                                       << (MV2GetCurrentLevelId() >> 24);
        EXPECT_FALSE(g.Logged("restart", w.row + 1));
        EXPECT_LT(probe.PushedIn(), 0.5f) << "the switch went in without the row's task";
        ASSERT_TRUE(there) << "the probe never reached the way on";
    }
}

INSTANTIATE_TEST_SUITE_P(TitleFrames, ShortcutRealFrames, testing::Values(0, 101, 160));

} // namespace
