#include "tests/support/pilots/pilot_ram.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"

namespace pilot {

namespace {
// How far in front of a switch the craft lines up, and how far the switch has gone in once
// pressed home.
constexpr float kRunUp = 3.0f, kPressed = 0.98f;
// How far off the push's line (sideways) the craft may ram.
constexpr float kOffLine = 0.25f;
} // namespace

bool SwitchRam::Fly(PilotFrame& next, uint32_t id, float crossing, Helm& helm) {
    if (id != id_) id_ = id, rest_ = {}, backing_ = 0, stage_ = 0;
    MV2Object* s = Find(id);
    if (!s || !s->matrix) return false;
    if (!rest_.noted) rest_ = {s->matrix->pos, s->matrix->at, true};
    const TvV3d pos = s->matrix->pos;
    const float in = TvV3dDot(TvV3dSub(pos, rest_.pos), rest_.push);
    if (backing_ > 0) {
        --backing_;
        next.Hold(kPilotS);
        if (backing_ > 0) return false;
        id_ = 0;
        return true;
    }
    if (in > kPressed) {
        backing_ = 20;
        return false;
    }
    const TvV3d line{rest_.pos.x - rest_.push.x * kRunUp, rest_.pos.y,
                     rest_.pos.z - rest_.push.z * kRunUp};
    const TvV3d ahead{rest_.pos.x + rest_.push.x * 10.0f, rest_.pos.y,
                      rest_.pos.z + rest_.push.z * 10.0f};
    switch (stage_) {
    case 0:
        if (FlatDistanceTo(line) > 4.0f) {
            helm.FlyTo(next, {line.x, crossing, line.z}, 2.0f);
            return false;
        }
        if (helm.FlyTo(next, line, 0.6f)) stage_ = 1;
        return false;
    case 1: {
        // Both steer on every pass: the height and the turn each take their own control.
        const bool level = HoldHeight(next, rest_.pos.y, 0.2f);
        const bool turned = helm.Turn(next, ahead, 1.5f);
        if (level && turned) stage_ = 2;
        return false;
    }
    default: {
        helm.Turn(next, ahead, 1.5f);
        HoldHeight(next, rest_.pos.y, 0.2f);
        next.Hold(kPilotW);
        if (FlatDistanceTo(line) > kRunUp + 2.0f) stage_ = 0;
        // Off the push's line the craft glances off the switch: with `slide_` it slides back onto
        // the line (X to its left, C to its right) while it thrusts.
        if (!slide_) return false;
        const TvV3d right{rest_.push.z, 0.0f, -rest_.push.x};
        const TvV3d p = Position();
        const float aside = (p.x - rest_.pos.x) * right.x + (p.z - rest_.pos.z) * right.z;
        if (aside > kOffLine) next.Hold(kPilotX);
        if (aside < -kOffLine) next.Hold(kPilotC);
        return false;
    }
    }
}

bool WaitForDoor(PilotFrame& next, const SwitchRam& ram, uint32_t door, uint32_t sw) {
    if (!ram.LiningUp()) return false;
    MV2Object* d = Find(door);
    MV2Object* s = Find(sw);
    if (!d || !d->matrix || !s || !s->matrix || d->matrix->pos.y >= s->matrix->pos.y + 4.0f)
        return false;
    next.ms = 133;
    return true;
}

void CrossInto(PilotFrame& next, Helm& helm, uint32_t id, float crossing) {
    MV2Object* gate = Find(id);
    if (!gate) return;
    const TvV3d g = PositionOf(gate);
    if (FlatDistanceTo(g) > 3.0f)
        helm.FlyTo(next, {g.x, crossing, g.z}, 1.0f);
    else
        helm.FlyTo(next, g, 0.3f);
}

MV2Object* NearestLive(int32_t type, float within) {
    MV2Object* best = nullptr;
    for (MV2Object* o : LiveOfType(type))
        if (DistanceTo(PositionOf(o)) < within &&
            (!best || DistanceTo(PositionOf(o)) < DistanceTo(PositionOf(best))))
            best = o;
    return best;
}

bool ShootChasers(PilotFrame& next, float within) {
    constexpr int32_t kChaserFly = 77;
    constexpr uint32_t kGunTag = 200;
    // Whether the craft is drawing away from a fly, kept from frame to frame.
    static bool away = false;
    MV2Object* fly = NearestLive(kChaserFly, within);
    if (!fly || !fly->matrix) {
        away = false;
        return fly != nullptr;
    }
    const TvV3d p = Position(), at = fly->matrix->pos;
    const float distance = DistanceTo(at);
    // A fly circles close about the craft, nearer than its shots start: the craft draws away
    // from it, nose first, until the fly trails some units behind, and turns on it from there.
    away = away ? distance < 7.0f : distance < 4.0f;
    if (away) {
        const TvV3d from{2.0f * p.x - at.x, p.y, 2.0f * p.z - at.z};
        TurnTowards(next, from, 10.0f);
        if (std::fabs(BearingTo(from)) < 60.0f) next.Hold(kPilotW);
        HoldHeight(next, at.y, 0.5f);
        return true;
    }
    // The shots leave from the gun under the bow, not the craft's middle: aimed from there.
    TvV3d aim = at;
    if (MV2Object* craft = Craft(); craft && craft->matrix && craft->clump)
        if (TvFrame* gun = MV2FindFrameByTag(craft->clump, kGunTag))
            aim = TvV3dAdd(aim, TvV3dSub(craft->matrix->pos, TvFrameGetLTM(gun)->pos));
    Attack(next, aim, 1.5f * fly->radius);
    return true;
}

} // namespace pilot
