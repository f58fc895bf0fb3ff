// No row is handed over without its task: a person chooses each row with a way on of its own
// from the chapter list and, by keys only, flies straight at that way on (rams the switch, flies
// into the gate or the collector, docks at the city and leaves its console, crosses the last step)
// without doing anything else the row asks; after a few seconds there the row is still current and
// the craft still on the row's level. Probed after 0, 101 and 160 frames of title, so that the game's random numbers
// are drawn differently. Each row is a short flight from its start; the rows are chosen one after
// another in one game per title count.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/vector.h"
#include "game/missions/city.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace shortcut_realframe_test {

namespace {

// What a row's way on is: a push switch rammed along its push, or a place flown into from above
// (a gate, which may not stand yet, or the collector); a gate that stands, flown into until the
// craft is well inside its sphere; the city entered by its nearest door (the way on of a row won in
// the city's level) and its console left again, as a person leaves it; a step flown across, both
// ways, through its middle; the city entered first, for the briefing its console gives, and then a
// place flown into; or a gate to another level flown into and, there, the nearest gate back.
enum class Way { kSwitch, kInto, kGate, kDock, kAcross, kAfterTheCity, kRoundTrip };

struct WayOn {
    int32_t row;
    uint32_t level;
    Way way;
    uint32_t id; // the switch, or the object flown into (0: the place `at`)
    TvV3d at;
    float crossing; // the height the craft crosses the level at
    // The row's own gate from the level it starts on to the level of the way on (0: the row starts
    // there): flown into first, as the row asks.
    uint32_t by = 0;
    uint32_t thereFrames = 150; // frames spent at the way on before the probe stops
};

constexpr WayOn kWayOns[] = {
    // The order matters: what a row makes outlives the level loads of the rows chosen after it
    // from play, and on level 1 what rows 1 to 11 or row 29 left touches row 12's watched sensor.
    // Rows 12 to 20 (row 21's way on, the gate down to level 3, is its task).
    {12, 1, Way::kInto, 0x100000A, {}, 10.0f},        // the gate back to level 0
    {13, 0, Way::kDock, 0, {}, 8.0f},                 // the city
    {14, 0, Way::kDock, 0, {}, 8.0f},                 // the city
    {15, 0, Way::kInto, 35, {}, 10.0f},               // the site
    {16, 0, Way::kDock, 0, {}, 8.0f},                 // the city
    {17, 0, Way::kAfterTheCity, 0x250003, {}, 10.0f}, // the race's finish, once the race runs
    {18, 0, Way::kDock, 0, {}, 8.0f},                 // the city
    {19, 0, Way::kRoundTrip, 0x40222, {}, 10.0f},     // level 1 and straight back
    {20, 0, Way::kDock, 0, {}, 8.0f},                 // the city
    {26, 4, Way::kSwitch, 0x401002A, {}, 14.0f},   // the final switch behind its door
    {29, 2, Way::kInto, 0, {74, 7, 68}, 14.0f},    // the gate to level 5
    {30, 5, Way::kInto, 0, {62, 10, 70}, 14.0f},   // the gate to level 7
    {31, 7, Way::kSwitch, 0x7000079, {}, 9.0f},    // the valve that floods the hall
    {32, 9, Way::kInto, 0x900002D, {}, 17.0f},     // the collector (found by its id)
    {33, 10, Way::kSwitch, 0x0A00001B, {}, 14.0f}, // the exit switch
    // Rows 1 to 11, on level 0: the city docked at before the row's task (rows 3, 5, 6, 8, 9 and
    // 11 go on once the player is back in the city after it), and the places a person flies at to
    // end a row early.
    {1, 0, Way::kDock, 0, {}, 6.0f},                    // during the race
    {2, 0, Way::kDock, 0, {}, 6.0f},                    // before the source is found
    {2, 0, Way::kInto, 0xA0003, {}, 6.0f, 0, 450},      // the site, the source still on it
    {3, 0, Way::kDock, 0, {}, 6.0f},                    // the cargo not brought
    {4, 0, Way::kDock, 0, {}, 6.0f},                    // the raiders alive
    {5, 0, Way::kDock, 0, {}, 6.0f},                    // the goal not reached
    {6, 0, Way::kDock, 0, {}, 6.0f},                    // the carrier not escorted
    {7, 0, Way::kDock, 0, {}, 6.0f},                    // the first goal not found
    {7, 0, Way::kInto, 0x4026E, {}, 6.0f, 0, 300},      // where the escort starts, without the goal
    {8, 0, Way::kDock, 0, {}, 6.0f},                    // nothing salvaged
    {9, 0, Way::kDock, 0, {}, 6.0f},                    // the raiders alive
    {10, 0, Way::kDock, 0, {}, 6.0f},                   // no craft rescued
    {11, 0, Way::kInto, 0, {90, 4, 28}, 10.0f, 0, 300}, // the gate to level 1, the city not visited
    // Rows 27, 36 to 38: the city docked at straight from the row's start; the raid's gate home
    // from level 1 and, on the chase's level 3, a gate that leads elsewhere than the chase's way
    // on; level 6's last step crossed. Row 35's craft, handed over by the row, is not taken in by
    // the city at all (Row35RealFrames.TheHandedCraftFlownAtTheCityStaysInPlay pushes it at the
    // door): here the ship it escorts sinks, and the game ends, before a probe has long at a door.
    {27, 0, Way::kDock, 0, {}, 0.0f},
    {36, 0, Way::kDock, 0, {}, 0.0f},
    {36, 1, Way::kGate, 0x100000A, {}, 8.0f, 0x40222},  // level 1's gate home, before the raid
    {37, 3, Way::kGate, 0x0300000D, {}, 9.0f, 0x40264}, // level 3's gate back to level 4
    {38, 6, Way::kAcross, 0x06070009, {}, 14.0f},       // the last step (its row's end)
};

// The probe: once the row's craft is in play, straight at the way on and nothing else. A switch
// is run at from ten units in front of it along its push, at full thrust, through it and again.
class ProbePilot : public Pilot {
public:
    explicit ProbePilot(const WayOn& w) : way_(w) {}

    void Fly(uint32_t, PilotFrame& next) override {
        const bool city = way_.way == Way::kDock || way_.way == Way::kAfterTheCity;
        if (city && flown_ && pilot::Mode() == 9) docked_ = true;
        if (way_.by && ToTheLevel(next)) return;
        if (way_.way == Way::kRoundTrip) {
            RoundTrip(next);
            return;
        }
        if (!round_.Fly(next, way_.level) || !pilot::FoldWheels(round_.taps)) return;
        flown_ = true;
        switch (way_.way) {
        case Way::kSwitch: Ram(next); return;
        case Way::kDock: Dock(next); return;
        case Way::kAcross: Across(next); return;
        case Way::kAfterTheCity: AfterTheCity(next); return;
        default: Into(next); return;
        }
    }
    // On the level of the way on; on a round trip, also on the level its gate led to (any level
    // until the craft is there).
    bool OnItsLevel() const {
        const int32_t level = int32_t(MV2GetCurrentLevelId() >> 24);
        return level == int32_t(way_.level) ||
               (way_.way == Way::kRoundTrip && (away_ < 0 || level == away_));
    }
    // Whether the craft has left the level of the way on once it was there.
    bool LeftTheLevel() {
        const bool on = OnItsLevel();
        reached_ = reached_ || on;
        return reached_ && !on;
    }
    // Whether the craft has been at the way on long enough: its frames against the switch, inside
    // the place or the gate back, or back in play after the city took it in (or at a city door
    // that stays shut); or the step crossed four times.
    bool Enough() const { return at_ > way_.thereFrames || crossings_ >= 4; }
    // How far the switch went in along its push (home at 1.0).
    float PushedIn() const { return pushedIn_; }

private:
    // Within this of a gate's centre the craft is inside the gate's sphere (three units, as every
    // gate of the sample has it), also where the level's edge keeps it from the centre.
    static constexpr float kInGate = 2.5f;
    // Within this of a city door the craft is at it.
    static constexpr float kAtTheDoor = 4.0f;
    // A race's checkpoint is passed within a few units of it.
    static constexpr float kCheckpointReach = 4.0f;
    static constexpr int32_t kGateType = 85;

    // Into the place (or the object `id`), from above.
    void Into(PilotFrame& next) {
        TvV3d at = way_.at;
        if (way_.id)
            if (MV2Object* o = pilot::Find(way_.id)) at = pilot::PositionOf(o);
        if (pilot::FlatDistanceTo(at) > 3.0f)
            helm_.FlyTo(next, {at.x, way_.crossing, at.z}, 1.0f);
        else if (helm_.FlyTo(next, at, 0.3f) ||
                 pilot::DistanceTo(at) < (way_.way == Way::kGate ? kInGate : 1.0f))
            ++at_;
    }

    // The city's console first (its briefing watched and left), then into the place.
    void AfterTheCity(PilotFrame& next) {
        if (!docked_) {
            helm_.IntoTheCity(next);
            return;
        }
        Into(next);
        if (MV2Object* o = pilot::Find(way_.id);
            o && pilot::DistanceTo(pilot::PositionOf(o)) < kCheckpointReach)
            ++at_;
    }

    // Into the gate `id` and, on the level it leads to, into the nearest gate back; frames inside
    // that gate (it may be shut) or back home count as at the way on.
    void RoundTrip(PilotFrame& next) {
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        if (!round_.Fly(next, level)) return;
        flown_ = true;
        if (level != way_.level) {
            away_ = int32_t(level);
            if (MV2Object* gate = GateBack()) {
                helm_.FlyTo(next, pilot::PositionOf(gate), 0.3f);
                if (pilot::DistanceTo(pilot::PositionOf(gate)) < kInGate) ++at_;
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
                (!best || pilot::DistanceTo(pilot::PositionOf(gate)) <
                              pilot::DistanceTo(pilot::PositionOf(best))))
                best = gate;
        }
        return best;
    }

    // Before the level of the way on: through the row's own gate to it. True while the craft is
    // not there yet.
    bool ToTheLevel(PilotFrame& next) {
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        if (level == way_.level) return false;
        if (MV2Object* gate = pilot::Find(way_.by); gate && round_.Fly(next, level))
            pilot::CrossInto(next, helm_, way_.by, pilot::PositionOf(gate).y);
        return true;
    }

    // In by the nearest of the city's doors; once the city has taken the craft in and the console
    // is left, the craft stays where the city lets it out. Frames near a door count as at the way
    // on (a door that stays shut).
    void Dock(PilotFrame& next) {
        if (docked_) {
            ++at_;
            return;
        }
        helm_.IntoTheCity(next);
        for (MV2CityBay& bay : gMV2CityBays)
            if (MV2Object* door = MV2GetObjectRef(&bay.door);
                door && door->matrix && pilot::DistanceTo(door->matrix->pos) < kAtTheDoor) {
                ++at_;
                return;
            }
    }

    // Over the level to the step, down to it, and across it along its right axis (the axis its
    // side is told by) from eight units on one side to eight on the other, and back.
    void Across(PilotFrame& next) {
        MV2Object* step = pilot::Find(way_.id);
        if (!step || !step->matrix) return;
        const TvV3d at = pilot::PositionOf(step);
        TvV3d right = step->matrix->right;
        right.y = 0.0f;
        TvV3dNormalize(&right, &right);
        const TvV3d end = TvV3dAdd(at, TvV3dScale(right, side_ * 8.0f));
        if (!started_) {
            if (pilot::FlatDistanceTo(end) > 3.0f) {
                helm_.FlyTo(next, {end.x, way_.crossing, end.z}, 1.0f);
                return;
            }
            started_ = true;
        }
        if (pilot::DistanceTo(at) < step->radius) inside_ = true;
        if (helm_.FlyTo(next, end, 1.5f)) {
            if (inside_) ++crossings_;
            inside_ = false, side_ = -side_;
        }
    }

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
    bool flown_ = false, docked_ = false, started_ = false, inside_ = false, reached_ = false;
    float side_ = 1.0f;
    int32_t away_ = -1; // the level a round trip reached
    uint32_t crossings_ = 0;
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
        // A row with a gate of its own to the level of its way on starts on the city's level.
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, w.by ? 0u : w.level);
        g.ClearLog();
        ProbePilot probe(w);
        // Five seconds at the way on (ramming, or inside it), or as soon as the row or the level
        // changes; at most 80 s of flight.
        const bool there = g.Fly(
            probe,
            [&probe, &w] {
                return probe.Enough() || MV2GetCurrentMission() != w.row || probe.LeftTheLevel();
            },
            2400);
        // A few seconds more for what the way on may have set going (a cut-scene, a fade).
        g.Run(4000);
        EXPECT_EQ(MV2GetCurrentMission(), w.row) << "handed over without the row's task";
        EXPECT_TRUE(probe.OnItsLevel()) << "left the level without the row's task: on level "
                                        << (MV2GetCurrentLevelId() >> 24);
        EXPECT_FALSE(g.Logged("restart", w.row + 1));
        EXPECT_LT(probe.PushedIn(), 0.5f) << "the switch went in without the row's task";
        ASSERT_TRUE(there) << "the probe never reached the way on; the craft at "
                           << pilot::Position().x << " " << pilot::Position().y << " "
                           << pilot::Position().z << " in mode " << pilot::Mode();
    }
}

INSTANTIATE_TEST_SUITE_P(TitleFrames, ShortcutRealFrames, testing::Values(0, 101, 160));

} // namespace

} // namespace shortcut_realframe_test
