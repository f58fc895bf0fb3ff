#include "tests/support/pilots/pilot_moves_rows14.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/objects/objects.h"

namespace pilot {

namespace {
constexpr float kDegrees = 57.29578f;
// How far the magnet's head flies from the mount before it slows and sinks.
constexpr float kHeadFlight = 0.75f;

TvV3d Flat(TvV3d v) {
    v.y = 0.0f;
    const float n = std::hypot(v.x, v.z);
    return n > 0.0f ? TvV3d{v.x / n, 0.0f, v.z / n} : TvV3d{0.0f, 0.0f, 0.0f};
}
} // namespace

void TapFire(PilotFrame& next, uint32_t frame) {
    if (frame % 8 < 4) return;
    std::erase(next.held, kPilotSpace);
}

void ShootStill(PilotFrame& next, const Motion& motion, const MV2Object* target, float range, uint32_t frame) {
    const TvV3d at = PositionOf(target);
    const float flat = FlatDistanceTo(at), bearing = BearingTo(at);
    HoldHeight(next, at.y, 0.25f);
    motion.Turn(next, bearing, 1.0f);
    // The craft sways a little however it is steered: near enough is on.
    const bool level = std::fabs(at.y - Position().y) < 0.8f, on = std::fabs(bearing) < 5.0f;
    if (flat > range + 1.0f && std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
    else if (flat < range - 1.0f && std::fabs(bearing) < 60.0f) next.Hold(kPilotS);
    if (on && level && flat < range + 3.0f) {
        next.Hold(kPilotSpace);
        TapFire(next, frame);
    }
}

bool ApproachForMagnet(PilotFrame& next, const Motion& motion, const MV2Object* object,
                       float reach) {
    const TvV3d c = PositionOf(object), m = MagnetMount();
    const TvV3d f = Flat(Facing());
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, f);
    const TvV3d d = TvV3dSub(c, m);
    const float ahead = TvV3dDot(d, f), aside = TvV3dDot(d, right);
    // The craft's motion since the last frame: it drifts on a while after a key is let go.
    const TvV3d moved = motion.Moved();
    const float forward = TvV3dDot(moved, f), rise = moved.y;
    constexpr float kLead = 8.0f;
    const float high = d.y - rise * kLead;
    if (high > 0.06f)
        next.Hold(kPilotQ);
    else if (high < -0.06f)
        next.Hold(kPilotZ);
    const float bearing = std::atan2(aside, std::fabs(ahead)) * kDegrees;
    const bool lined = motion.Turn(next, ahead > 0.0f ? bearing : 180.0f, ahead > 3.0f ? 4.0f : 6.0f);
    const float far = ahead - reach - forward * kLead;
    const float fastest = std::min(0.17f, 0.03f + 0.03f * far);
    if (far > 0.1f && (lined || std::fabs(bearing) < 15.0f) && forward < fastest)
        next.Hold(kPilotW);
    else if (far < -0.1f)
        next.Hold(kPilotS);
    // Within the cable's reach of the mount and (nearly) still.
    return TvV3dLength(&d) < 1.3f && std::fabs(forward) < 0.03f && std::fabs(motion.Turned()) < 0.5f;
}

bool MagnetDelivery::TipTowards(PilotFrame& next, const MV2Object* object) {
    // Lower than the craft comes down to (it rests on the seabed and the hull keeps the craft up):
    // the nose tips down until the sight's line from the mount along it takes the object.
    TvV3d d = TvV3dSub(PositionOf(object), MagnetMount());
    const float length = TvV3dLength(&d);
    const bool low = d.y < -0.3f && std::hypot(d.x, d.z) < 3.0f && length > 0.0f;
    pitch_.Toward(next, low ? d.y / length : 0.0f);
    return low;
}

void MagnetDelivery::Fly(PilotFrame& next, const Motion& motion, MV2Object* object, TvV3d place, float height,
                         TvV3d via) {
    ++since_;
    const bool held = object && MagnetHeld() == object;
    switch (step_) {
    case Step::Approach: {
        if (held) {
            Go(Step::Tow);
            break;
        }
        if (!object) break;
        if (MagnetOut()) {
            // The head is out: it takes the object, or, having missed it, is called back.
            launched_ = true;
            if (++outFor_ > 45 && outFor_ < 49) next.Hold(kPilotE);
            break;
        }
        outFor_ = 0;
        if (launched_) {
            // Back in empty: missed from this side.
            launched_ = false;
            StandOff(object);
            break;
        }
        ApproachForMagnet(next, motion, object, kHeadFlight);
        TipTowards(next, object);
        // The head flies out less than a unit before it slows and sinks: the sight may show the
        // object beyond that, so the head goes only once the object's near side lies within it.
        TvV3d d = TvV3dSub(PositionOf(object), MagnetMount());
        const TvV3d moved = motion.Moved();
        const bool still = TvV3dLength(&moved) < 0.03f && std::fabs(motion.Turned()) < 0.5f;
        const float gap = TvV3dLength(&d) - object->radius;
        if (MagnetSighted() && still && gap < kHeadFlight) {
            next = PilotFrame{};
            next.Hold(kPilotE);
        } else if (since_ > 450) {
            StandOff(object);
        }
        break;
    }
    case Step::StandOff: {
        // Round to another side a quarter turn on from the last: over the object, high enough
        // that the hull does not push it along, and down beside it there.
        if (!object) break;
        const TvV3d c = PositionOf(object), point = TvV3dAdd(c, TvV3dScale(side_, 4.0f));
        const float off = FlatDistanceTo(point);
        if ((off < 1.2f && Position().y < c.y + 1.2f) || since_ > 500) {
            Go(Step::Approach);
            break;
        }
        const bool over = HoldHeight(next, off < 1.2f ? c.y + 0.5f : c.y + 3.0f, 0.3f);
        if (off < 1.2f) break;
        const float bearing = BearingTo(point);
        const bool lined = motion.Turn(next, bearing, 4.0f) || std::fabs(bearing) < 20.0f;
        // Not across the object until the craft is over it.
        const bool clear = over || Position().y > c.y + 2.5f || FlatDistanceTo(c) > 3.0f;
        const float forward = TvV3dDot(motion.Moved(), Flat(Facing())), coast = off - forward * 8.0f;
        if (lined && clear && forward < std::min(0.17f, 0.03f + 0.03f * off) && coast > 0.5f)
            next.Hold(kPilotW);
        else if (coast < -0.5f)
            next.Hold(kPilotS);
        break;
    }
    case Step::Tow: {
        pitch_.Toward(next, 0.0f);
        if (!held) {
            viaPassed_ = false;
            Go(Step::Approach);
            break;
        }
        const float y = place.y + height;
        if (!viaPassed_ && (via.x != 0.0f || via.z != 0.0f) && FlatDistanceTo(via) > 1.5f) {
            HoldHeight(next, y, 0.3f);
            const float bearing = BearingTo(via);
            if (motion.Turn(next, bearing, 3.0f) || std::fabs(bearing) < 15.0f) next.Hold(kPilotW);
            break;
        }
        viaPassed_ = true;
        // Facing the place before the last stretch: the craft comes on it nose first.
        if (const float bearing = BearingTo(place); FlatDistanceTo(place) > 4.0f && std::fabs(bearing) > 15.0f) {
            HoldHeight(next, y, 0.3f);
            motion.Turn(next, bearing, 3.0f);
            break;
        }
        const TvV3d c = PositionOf(object);
        if (motion.MountOver(next, place, y) && std::hypot(c.x - place.x, c.z - place.z) < 1.0f) Go(Step::Release);
        break;
    }
    case Step::Release:
        // Let go and the head reeled in; then straight up, clear of it as it sinks.
        if (since_ == 1) releasedAt_ = Position().y;
        if (since_ < 4)
            next.Hold(kPilotE);
        else if (!MagnetOut() && (HoldHeight(next, releasedAt_ + 3.0f) || since_ > 150))
            Go(Step::Clear);
        break;
    case Step::Clear: break;
    }
}

void MagnetDelivery::StandOff(const MV2Object* object) {
    // The side the craft is on, a quarter turn on.
    const TvV3d away = Flat(TvV3dSub(Position(), PositionOf(object)));
    side_ = away.x == 0.0f && away.z == 0.0f ? TvV3d{1.0f, 0.0f, 0.0f}
                                             : TvV3d{-away.z, 0.0f, away.x};
    Go(Step::StandOff);
}

} // namespace pilot
