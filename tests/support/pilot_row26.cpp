// Row 26: level 4 from the passage's arrival. The craft rams the switches on its way, each from
// three units in front of it along its push: the first switch, the one that shows the door that
// guards the final switch, the one that lifts that door; once the door is up, the final switch.
// The chamber collapses; the craft takes its suck-up in hand and hovers over the gravel with the
// suck-up on until the store holds some. Then home: over the level to the gate to level 3, over
// level 3 to the gate to level 0, and into the city, where row 27 takes over.
#include "tests/support/pilot_row26.h"

#include <iterator>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/support/pilot_rows21.h"

namespace {

constexpr uint32_t kSwitches[] = {0x4010002, 0x4010023, 0x401000A, 0x401002A};
constexpr uint32_t kGuardDoor = 0x4010006;
constexpr uint32_t kGateToThree = 0x4000030, kGateToZero = 0x300000E;
constexpr int32_t kGravel = 343, kChamberPiece = 342;
// The height the craft crosses a level at, clear of what stands on its seabed.
constexpr float kCrossing = 14.0f;
// How far in front of a switch the craft lines up, and how far the switch has gone in once pressed home.
constexpr float kRunUp = 3.0f, kPressed = 0.98f;

class Row26Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        Steer(next, level);
        motion_.Note();
    }

private:
    void Steer(PilotFrame& next, uint32_t level) {
        if (!round_.Fly(next, level)) return;
        if (level == 0) {
            city_.IntoTheCity(next);
            return;
        }
        if (level == 3) {
            Cross(next, kGateToZero);
            return;
        }
        if (level != 4) return;
        if (sw_ < std::size(kSwitches)) {
            Ram(next);
            return;
        }
        if (pilot::SuckUpStored() > 0) {
            Cross(next, kGateToThree);
            return;
        }
        TakeIn(next);
    }

    // Lines up in front of the current switch (over the level first, then down to it), faces
    // along its push and thrusts until it is pressed in; then backs off and goes on.
    void Ram(PilotFrame& next) {
        MV2Object* s = pilot::Find(kSwitches[sw_]);
        if (!s || !s->matrix) return;
        if (!rest_.noted) rest_ = {s->matrix->pos, s->matrix->at, true};
        const TvV3d pos = s->matrix->pos;
        const float in = TvV3dDot(TvV3dSub(pos, rest_.pos), rest_.push);
        if (backing_ > 0) {
            --backing_;
            next.Hold(kPilotS);
            if (backing_ == 0) ++sw_, rest_ = {}, stage_ = 0;
            return;
        }
        if (in > kPressed) {
            backing_ = 20;
            return;
        }
        const TvV3d line{rest_.pos.x - rest_.push.x * kRunUp, rest_.pos.y, rest_.pos.z - rest_.push.z * kRunUp};
        const TvV3d ahead{rest_.pos.x + rest_.push.x * 10.0f, rest_.pos.y, rest_.pos.z + rest_.push.z * 10.0f};
        switch (stage_) {
        case 0:
            // The final switch waits behind its door until the door is up.
            if (kSwitches[sw_] == 0x401002A) {
                MV2Object* door = pilot::Find(kGuardDoor);
                if (door && door->matrix && door->matrix->pos.y < rest_.pos.y + 4.0f) {
                    next.ms = 133;
                    return;
                }
            }
            if (pilot::FlatDistanceTo(line) > 4.0f) {
                helm_.FlyTo(next, {line.x, kCrossing, line.z}, 2.0f);
                return;
            }
            if (helm_.FlyTo(next, line, 0.6f)) stage_ = 1;
            return;
        case 1:
            if (pilot::HoldHeight(next, rest_.pos.y, 0.2f) & helm_.Turn(next, ahead, 1.5f)) stage_ = 2;
            return;
        default:
            helm_.Turn(next, ahead, 1.5f);
            pilot::HoldHeight(next, rest_.pos.y, 0.2f);
            next.Hold(kPilotW);
            if (pilot::FlatDistanceTo(line) > kRunUp + 2.0f) stage_ = 0;
            return;
        }
    }

    // The suck-up in hand; over the nearest gravel, a little above it, with the suck-up on (not
    // near the chamber's broken pieces, which the row does not want).
    void TakeIn(PilotFrame& next) {
        const std::vector<MV2Object*> pieces = pilot::OfType(kGravel);
        if (pieces.empty()) {
            next.ms = 133;
            return;
        }
        pilot::SuckUpNearest(next, round_.taps, helm_, motion_, pieces, kCrossing - 6.0f, !Near(kChamberPiece, 3.0f));
    }

    // Whether something of `type` lies within `reach` of the craft (the suck-up would take it too).
    static bool Near(int32_t type, float reach) {
        for (MV2Object* o : pilot::OfType(type))
            if (pilot::DistanceTo(pilot::PositionOf(o)) < reach) return true;
        return false;
    }

    // Over the level at the crossing height to above the gate, then down into it.
    void Cross(PilotFrame& next, uint32_t gateId) {
        MV2Object* gate = pilot::Find(gateId);
        if (!gate) return;
        const TvV3d g = pilot::PositionOf(gate);
        if (pilot::FlatDistanceTo(g) > 3.0f)
            helm_.FlyTo(next, {g.x, kCrossing, g.z}, 1.0f);
        else
            helm_.FlyTo(next, g, 0.3f);
    }

    struct Rest {
        TvV3d pos{0, 0, 0}, push{0, 0, 1};
        bool noted = false;
    };

    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::Helm city_;
    pilot::Motion motion_;
    size_t sw_ = 0;
    Rest rest_;
    uint32_t backing_ = 0;
    int32_t stage_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow26Pilot() {
    return std::make_unique<Row26Pilot>();
}
