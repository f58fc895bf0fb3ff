// Row 32: level 9 from the row's start. The craft folds its wheels and opens the code lock: it
// presses the buttons of each of the lock's three sequences in turn (a player who knows the code)
// by shooting each from beside it until its wheel turns, and after each sequence waits while the
// lock's cut-scene plays. Then it sets the four valves upright, each held by a shot as it comes
// upright, which sets the water level. Then it turns each of the three mirrors with
// shots, from a point beside it off the beams' lines, until the beam it sends lights its
// receiver (a beam runs on from the receiver to the collector); with all three lit the column
// stands over the collector, and the craft flies into the collector's heart, which leads into
// level 10.
#include "tests/support/pilots/pilot_row32.h"

#include <cmath>
#include <iterator>

#include "engine/core/matrix.h"
#include "game/creatures/creaturemath.h"
#include "game/effects/beams.h"
#include "game/missions/amphibious.h"
#include "game/missions/missionprops.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {
// The height the craft crosses level 9 at, above the beams and the lock's buttons.
constexpr float kCrossing = 17.0f;
} // namespace

namespace pilot {

namespace {
constexpr int32_t kModeSwitchTool = 10;
// Frames left between shots, for the mirror to finish its turn.
constexpr uint32_t kSettleFrames = 75;
} // namespace

bool OnWheels() {
    MV2Object* craft = Craft();
    if (!craft || MV2GetObjectTypeHandler(MV2TypeOf(craft)) != MV2AmphibiousCraftHandler) return false;
    const auto* data = static_cast<const MV2AmphibiousData*>(craft->privateData);
    return data && data->craft.mode != kMV2CraftSwimming;
}

namespace {
// Whether a tap on the wheels may start now: none under way and the wheels holding the ground.
bool WheelsTakeATap(const Tapper& taps) {
    const auto* data = static_cast<const MV2AmphibiousData*>(Craft()->privateData);
    return taps.Idle() && data->craft.mode == kMV2CraftOnLand;
}
} // namespace

bool FoldWheels(Tapper& taps) {
    if (!OnWheels()) return true;
    if (WheelsTakeATap(taps)) taps.Tap(CurrentTool() == kModeSwitchTool ? kPilotE : kPilotR);
    return false;
}

bool FoldWheelsAsTold(Tapper& taps, int32_t& rPresses) {
    if (!OnWheels()) return true;
    if (rPresses < 0 || !WheelsTakeATap(taps)) return false;
    taps.Tap(rPresses > 0 ? kPilotR : kPilotE);
    --rPresses;
    return false;
}

bool Marksman::Aim(PilotFrame& next, const MV2Object* target, TvV3d from, float crossing) {
    if (!target || !target->matrix) return false;
    const TvV3d at = target->matrix->pos;
    if (FlatDistanceTo(from) > 2.5f && !stationed_) {
        helm_.FlyTo(next, {from.x, crossing, from.z}, 1.5f);
        return false;
    }
    // At the point the craft stays, turning on the spot; it flies back only once it has drifted
    // well off.
    if (FlatDistanceTo(from) > 3.0f) stationed_ = false;
    if (!stationed_) {
        stationed_ = helm_.FlyTo(next, from, 1.2f);
        return false;
    }
    // The shots fly along the nose, which the craft's pitch tips: the craft keeps at the height
    // from which that line meets the target.
    const TvV3d f = Facing();
    const float flat = std::hypot(f.x, f.z), slope = flat > 0.1f ? f.y / flat : 0.0f;
    const bool level = HoldHeight(next, at.y - slope * FlatDistanceTo(at), 0.3f);
    return helm_.Turn(next, at, 1.5f) && level;
}

bool Marksman::Fire(Tapper& taps, uint32_t frame, uint32_t settle) {
    if (frame < lastShot_ + settle || !taps.Idle()) return false;
    taps.Tap(kPilotSpace);
    lastShot_ = frame;
    ++shots_;
    return true;
}

void Marksman::Shoot(PilotFrame& next, Tapper& taps, const MV2Object* target, TvV3d from, uint32_t frame,
                     float crossing) {
    if (Aim(next, target, from, crossing)) Fire(taps, frame, kSettleFrames);
}

bool Rammer::Ram(PilotFrame& next, const MV2Object* target) {
    constexpr float kRunUp = 3.0f, kPressed = 0.9f;
    if (!target || !target->matrix) return false;
    if (!noted_) rest_ = target->matrix->pos, push_ = target->matrix->at, noted_ = true;
    if (backing_ > 0) {
        next.Hold(kPilotS);
        return --backing_ == 0;
    }
    if (TvV3dDot(TvV3dSub(target->matrix->pos, rest_), push_) > kPressed) {
        backing_ = 20;
        return false;
    }
    const TvV3d line{rest_.x - push_.x * kRunUp, rest_.y, rest_.z - push_.z * kRunUp};
    const TvV3d ahead{rest_.x + push_.x * 10.0f, rest_.y, rest_.z + push_.z * 10.0f};
    switch (stage_) {
    case 0:
        if (FlatDistanceTo(line) > 4.0f) {
            helm_.FlyTo(next, {line.x, kCrossing, line.z}, 2.0f);
            return false;
        }
        if (helm_.FlyTo(next, line, 0.6f)) stage_ = 1;
        return false;
    case 1: {
        // Both steer on every pass: the height and the turn each take their own control.
        const bool level = HoldHeight(next, rest_.y, 0.2f);
        const bool turned = helm_.Turn(next, ahead, 1.5f);
        if (level && turned) stage_ = 2;
        return false;
    }
    default:
        helm_.Turn(next, ahead, 1.5f);
        HoldHeight(next, rest_.y, 0.2f);
        next.Hold(kPilotW);
        if (FlatDistanceTo(line) > kRunUp + 2.0f) stage_ = 0;
        return false;
    }
}

} // namespace pilot

namespace {

constexpr uint32_t kCollector = 0x0900002D;
// Each mirror, the receiver its traced beam is to reach, and the side the craft shoots it from,
// where none of the directions the mirror sends its beam in on the way (at rest, after one step,
// after two) points: the first from the south-west, the second from the south, the third from
// the west. A beam that meets the craft drains its energy.
struct Mirror {
    uint32_t id, receiver;
    TvV3d offset;
};
constexpr Mirror kMirrors[3] = {{0x09000024, 0x0900002C, {-6, 0, -6}},
                                {0x09000028, 0x0900002B, {0, 0, -8}},
                                {0x0900001C, 0x0900002A, {-8, 0, 0}}};

// Whether a beam ends on `receiver` and runs on from it to the collector, as the screen shows the
// lit receiver.
bool Lit(uint32_t receiver) {
    MV2Object* r = pilot::Find(receiver);
    MV2Object* c = pilot::Find(kCollector);
    if (!r || !c || !r->matrix || !c->matrix) return false;
    const auto near = [](const TvV3d& a, const TvV3d& b) {
        const TvV3d d = TvV3dSub(a, b);
        return TvV3dDot(d, d) < 0.25f;
    };
    int32_t walked = 0;
    for (MV2Beam* b = MV2FirstBeam(); b && b->id && walked < kMV2Beams; b = b->next, ++walked) {
        const TvV3d from = b->sourcePosition ? *b->sourcePosition : b->sourcePoint;
        const TvV3d to = b->targetPosition ? *b->targetPosition : b->targetPoint;
        if (near(from, r->matrix->pos) && near(to, c->matrix->pos)) return true;
    }
    return false;
}

// The lock's buttons by button index, and the code: three sequences of button indices.
constexpr uint32_t kButtons[5] = {0x09000008, 0x0900000C, 0x0900000B, 0x0900000A, 0x09000009};
constexpr int32_t kCode[] = {0, 1, 2, -1, 4, 1, 2, 3, -1, 0, 4, 1, 3, 2};
// The valves, and the side each is shot from: the western pair from the west, the eastern pair
// from the east, so that no valve stands behind another.
constexpr uint32_t kValves[4] = {0x0900000D, 0x0900000E, 0x0900000F, 0x09000010};
constexpr float kValveSides[4] = {-8, 8, -8, 8};

class Row32Pilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        // A cut-scene (the lock's, after a sequence) takes the craft out of the player's hands.
        if (!round_.Fly(next, 9)) return;
        if (!pilot::FoldWheels(round_.taps)) return;
        if (code_ < std::size(kCode)) {
            PressLock(next, frame);
            return;
        }
        if (!valvesSet_) {
            SetValves(next, frame);
            return;
        }
        // The first mirror whose receiver is dark (one lit before may have gone dark again).
        size_t dark = 0;
        while (dark < 3 && Lit(kMirrors[dark].receiver)) ++dark;
        if (dark != mirror_) mirror_ = dark, marksman_.Reset();
        if (mirror_ < 3) {
            MV2Object* m = pilot::Find(kMirrors[mirror_].id);
            if (!m || !m->matrix) return;
            marksman_.Shoot(next, round_.taps, m, TvV3dAdd(m->matrix->pos, kMirrors[mirror_].offset), frame, kCrossing);
            return;
        }
        // All three lit: into the collector from above, where no beam runs.
        MV2Object* c = pilot::Find(kCollector);
        if (!c || !c->matrix) return;
        const TvV3d at = c->matrix->pos;
        if (pilot::FlatDistanceTo(at) > 1.5f)
            helm_.FlyTo(next, {at.x, 17.0f, at.z}, 1.0f);
        else
            helm_.FlyTo(next, at, 0.3f);
    }

private:
    // The next button of the code, shot from a point east of it until its wheel turns; after a
    // sequence's last button, the lock's cut-scene plays.
    void PressLock(PilotFrame& next, uint32_t frame) {
        if (kCode[code_] < 0) {
            ++code_;
            return;
        }
        MV2Object* button = pilot::Find(kButtons[kCode[code_]]);
        if (!button || !button->matrix) return;
        const auto* wheel = static_cast<const MV2ValveWheelData*>(button->privateData);
        if (!wheel) return;
        if (!pressing_.noted) pressing_ = {wheel->target, true};
        if (wheel->target != pressing_.turn) {
            ++code_;
            pressing_.noted = false;
            marksman_.Reset();
            return;
        }
        // Along the row at the buttons' height: the way from one to the next crosses no beam.
        const TvV3d at = button->matrix->pos;
        marksman_.Shoot(next, round_.taps, button, TvV3dAdd(at, TvV3d{8, 0, 0}), frame, at.y);
    }

    // The valves, each turning over and over until a shot holds it (a while the first time, for
    // good the next): the craft shoots the first one still turning as it comes upright, from
    // beside it; once all four have stood still a second, upright as they were held, the water
    // level is set.
    void SetValves(PilotFrame& next, uint32_t frame) {
        size_t turning = std::size(kValves);
        for (size_t i = 0; i < std::size(kValves); ++i) {
            MV2Object* v = pilot::Find(kValves[i]);
            if (!v || !v->matrix) return;
            const TvV3d at = v->matrix->at;
            const TvV3d d = TvV3dSub(at, valveAt_[i]);
            rising_[i] = at.y > valveAt_[i].y;
            if (TvV3dDot(d, d) > 1e-8f && turning == std::size(kValves)) turning = i;
            valveAt_[i] = at;
        }
        if (turning == std::size(kValves)) {
            if (++stillFrames_ > 30) valvesSet_ = true;
            return;
        }
        stillFrames_ = 0;
        if (turning != valve_) valve_ = turning, marksman_.Reset();
        MV2Object* v = pilot::Find(kValves[valve_]);
        const TvV3d from = TvV3dAdd(v->matrix->pos, TvV3d{kValveSides[valve_], 0, 0});
        // A shot holds the valve at the nearest quarter turn: fired as it rises towards upright.
        if (marksman_.Aim(next, v, from, kCrossing) && rising_[valve_] && v->matrix->at.y > 0.6f)
            marksman_.Fire(round_.taps, frame, 15);
    }

    // The turn the button's wheel stood at before it was shot.
    struct Pressing {
        float turn = 0.0f;
        bool noted = false;
    };

    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::Marksman marksman_;
    size_t mirror_ = 0;
    size_t code_ = 0;
    Pressing pressing_;
    // The valves' at axes as last seen, whether each rose, the one shot at, and how long all
    // have stood still.
    TvV3d valveAt_[4]{};
    bool rising_[4]{};
    size_t valve_ = 0;
    uint32_t stillFrames_ = 0;
    bool valvesSet_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow32Pilot() {
    return std::make_unique<Row32Pilot>();
}
