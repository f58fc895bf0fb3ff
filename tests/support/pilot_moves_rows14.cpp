#include "tests/support/pilot_moves_rows14.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pilot {

namespace {
constexpr float kDegrees = 57.29578f;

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

bool ApproachForMagnet(PilotFrame& next, const Motion& motion, const MV2Object* object) {
    const TvV3d c = PositionOf(object), m = MagnetMount();
    const TvV3d f = Flat(Facing());
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, f);
    const TvV3d d = TvV3dSub(c, m);
    const float ahead = TvV3dDot(d, f), aside = TvV3dDot(d, right);
    // The craft's motion since the last frame: it drifts on a while after a key is let go.
    const TvV3d moved = motion.Moved();
    const float forward = TvV3dDot(moved, f), rise = moved.y;
    constexpr float kLead = 8.0f, kReach = 1.1f;
    const float high = d.y - rise * kLead;
    if (high > 0.06f)
        next.Hold(kPilotQ);
    else if (high < -0.06f)
        next.Hold(kPilotZ);
    const float bearing = std::atan2(aside, std::fabs(ahead)) * kDegrees;
    const bool lined = motion.Turn(next, ahead > 0.0f ? bearing : 180.0f, ahead > 3.0f ? 4.0f : 6.0f);
    const float far = ahead - kReach - forward * kLead;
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
            if (++outFor_ > 45 && outFor_ < 49) next.Hold(kPilotE);
            break;
        }
        outFor_ = 0;
        const bool close = ApproachForMagnet(next, motion, object), low = TipTowards(next, object);
        const TvV3d moved = motion.Moved();
        if ((close || (low && TvV3dLength(&moved) < 0.03f)) && MagnetSighted()) {
            next = PilotFrame{};
            next.Hold(kPilotE);
        } else if (since_ > 450) {
            ++tries_;
            Go(Step::StandOff);
        }
        break;
    }
    case Step::StandOff: {
        // Some way off the object on another side than the last approach came from.
        const TvV3d c = PositionOf(object);
        TvV3d away = Flat(TvV3dSub(Position(), c));
        if (away.x == 0.0f && away.z == 0.0f) away = {1.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < tries_; ++i)
            away = {-away.z, 0.0f, away.x};
        const TvV3d point = TvV3dAdd(c, TvV3dScale(away, 4.0f));
        if (!object || FlatDistanceTo(point) < 1.0f || since_ > 300) {
            Go(Step::Approach);
            break;
        }
        HoldHeight(next, c.y + 1.0f, 0.3f);
        const float bearing = BearingTo(point);
        if (motion.Turn(next, bearing, 4.0f) || std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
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

} // namespace pilot
