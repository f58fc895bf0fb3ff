// Row 6 as a person plays it. Row 6 waits for the player to come into the city: from play the
// craft flies in through the nearest door; at the console the briefing is watched and the console
// left. The opening over, the craft waits by its start for the carrier to let its three
// containers go, then takes them one by one with the magnet (the nearest first, and keeps to it
// until it is taken; while they sink at their height once they no longer fall fast, once on the
// seabed with the nose dipped, backing off when the craft pushes one along), tows each to its
// drop point (the one the HUD points to) and lets it go over it once it hangs still there. With
// the three delivered the closing messages run and the success banner shows; the craft then
// flies into the city, which hands the campaign on to row 7 (its console opens).
#include "tests/support/pilots/campaign_pilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "game/creatures/creaturemath.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/turret.h"

namespace {

constexpr int32_t kContainerType = 96, kCarrierType = 103, kMagnet = 0;
constexpr uint32_t kWaitMs = 133;
// The launched head flies about this far: the magnet takes a container whose middle lies within
// it, ahead of the magnet's mount, which sits 0.7 to the left of the craft's middle and 0.5
// ahead of it.
constexpr float kTakeAhead = 1.0f, kMountLeft = 0.7f, kMountAhead = 0.5f;
// Within this distance (across the seabed) of the container the craft moves in small steps.
constexpr float kRunIn = 3.0f;
// A container let go within 2 units (across the seabed) of its drop point unfolds there.
constexpr float kLetGo = 1.4f;
// A towed container moving less than this (units a frame, across the seabed) hangs still.
constexpr float kHangsStill = 0.01f;
// A pass over the drop point starts within this distance of it, the craft's line within this
// much of the one that takes the container across it.
constexpr float kPassStart = 3.0f, kPassWidth = 0.5f;
// The row's drop points; one with a delivered container within this distance is taken.
constexpr uint32_t kDropIds[3] = {0x1E000A, 0x1E000B, 0x1E000C};
constexpr float kDropRadius = 5.0f;
// The craft keeps above this height near the seabed; a container lower than that lies on it
// (its middle 1.2 up), below the craft's reach.
constexpr float kSeabedReach = 2.7f, kOnTheSeabed = 2.0f;
// The creeping speed (units a frame).
constexpr float kCreep = 0.05f, kCreepLow = 0.02f;
// For a container on the seabed: the nose dipped this far (the height part of the heading), the
// container this far ahead of the mount (across the seabed) and its middle within the head's
// reach, the craft moving no faster than this.
constexpr float kDipped = -0.5f, kHeadLands = 0.75f, kHeadReach = 1.15f, kStill = 0.01f;
// The tow runs this high above the drop point, with the nose no more than this far off level.
constexpr float kTowAbove = 3.0f, kTowPitch = 0.3f;
// Frames the head may be out without taking hold before it is called back; each miss (up to a
// few) brings the next try this much nearer.
constexpr uint32_t kHoldTimeOut = 30;
constexpr int32_t kMostMisses = 2;
constexpr float kCloser = 0.12f;
// A container sinking faster than this (units a frame) has just been let go; one moving across the
// seabed faster than this is being pushed by the craft.
constexpr float kSinking = 0.03f, kPushed = 0.006f;

TvV3d Flat(TvV3d v) {
    v.y = 0.0f;
    const float l = std::hypot(v.x, v.z);
    return l > 1e-4f ? TvV3d{v.x / l, 0.0f, v.z / l} : TvV3d{1.0f, 0.0f, 0.0f};
}

TvV3d RightOf(TvV3d way) {
    return {way.z, 0.0f, -way.x};
}

float FlatDistance(TvV3d a, TvV3d b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

bool Unfolded(MV2Object* container) {
    const MV2DeployableTurretData* t = MV2GetTurretData(container);
    return t && t->state != kMV2TurretFolded;
}

bool HeldByAnother(MV2Object* container) {
    const MV2DeployableTurretData* t = MV2GetTurretData(container);
    return t && t->magnets > 0 && pilot::MagnetHeld() != container;
}

// The containers the carrier let go (the row owns them) that still wait for delivery.
std::vector<MV2Object*> Waiting() {
    std::vector<MV2Object*> out;
    MV2CurrentLevelWorld world;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        if (MV2TypeOf(o) == kContainerType && (o->flags & kMV2ObjectMissionOwned) && o->energy > 0.0f &&
            !Unfolded(o) && !HeldByAnother(o))
            out.push_back(o);
    return out;
}

// The containers standing unfolded (delivered).
std::vector<MV2Object*> Unfolded() {
    std::vector<MV2Object*> out;
    MV2CurrentLevelWorld world;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        if (MV2TypeOf(o) == kContainerType && (o->flags & kMV2ObjectMissionOwned) && o->energy > 0.0f && Unfolded(o))
            out.push_back(o);
    return out;
}

bool CarrierOut() {
    MV2CurrentLevelWorld world;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        if (MV2TypeOf(o) == kCarrierType) return true;
    return false;
}

class Row6Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        taps_.Fly(next);
        const TvV3d p = pilot::Position();
        velocity_ = TvV3dSub(p, last_);
        last_ = p;
        const int32_t mode = pilot::Mode();
        if (mode == 9) {
            console_ = true;
            pilot::LeaveConsole(taps_);
            return;
        }
        if (mode != 0 || !taps_.Idle() || !pilot::Craft()) {
            helm_.Reset();
            if (mode != 0) next.ms = kWaitMs;
            return;
        }
        // The convoy under way (the carrier out or its containers let go); a banner that shows
        // after that is the row's end (the one showing at the row's start is the row before's).
        const std::vector<MV2Object*> waiting = Waiting();
        if (CarrierOut() || !waiting.empty()) begun_ = true;
        if (begun_ && pilot::BannerShowing() >= 0) ended_ = true;
        if (ended_ || (!console_ && !begun_)) {
            helm_.IntoTheCity(next);
            return;
        }
        if (pilot::CurrentTool() != kMagnet) {
            taps_.Tap(kPilotR);
            return;
        }
        if (MV2Object* held = pilot::MagnetHeld()) {
            misses_ = 0;
            Tow(next, held);
            return;
        }
        if (pilot::MagnetOut()) {
            // Launched and not (yet) holding: called back when it takes too long.
            if (++out_ > kHoldTimeOut) {
                taps_.Tap(kPilotE);
                out_ = 0;
                misses_ = std::min(misses_ + 1, kMostMisses); // the next try from nearer
            }
            return;
        }
        out_ = 0;
        // The container aimed at stays the one aimed at while it waits (switching between two
        // that sink side by side would undo every approach); else the nearest. The one aimed at
        // is only compared with those alive this frame, never read itself.
        MV2Object* nearest = std::find(waiting.begin(), waiting.end(), aimed_) != waiting.end() ? aimed_ : nullptr;
        if (!nearest)
            for (MV2Object* c : waiting)
                if (!nearest || pilot::DistanceTo(pilot::PositionOf(c)) < pilot::DistanceTo(pilot::PositionOf(nearest)))
                    nearest = c;
        if (nearest != aimed_) {
            aimed_ = nearest;
            if (nearest) aimedAt_ = pilot::PositionOf(nearest);
        }
        if (!nearest) {
            // Waiting for the carrier to let them go, or for the closing messages: in frames of
            // the display's length while the carrier is out (long frames would throw the
            // containers it lets go down onto the seabed at once).
            if (!CarrierOut()) next.ms = kWaitMs;
            return;
        }
        Take(next, nearest);
    }

private:
    // The nose pitched to `fy` (the heading's height part: 0 level, below 0 down); the pitch keeps
    // turning a little once the key is let go.
    bool PitchTo(PilotFrame& next, float fy) {
        const float now = pilot::Facing().y, rate = now - lastPitch_;
        lastPitch_ = now;
        const float ahead = now + rate * 6.0f;
        if (std::fabs(now - fy) < 0.05f) return true;
        if (fy < now && ahead > fy) next.Hold(kPilotDown);
        if (fy > now && ahead < fy) next.Hold(kPilotUp);
        return false;
    }

    // Up to the container with the magnet's aim (which runs along the nose from its mount, 0.7 to
    // the left of the craft's middle) turned onto it: the height matched (or, for a container on
    // the seabed below the craft's reach, the nose dipped and the distance matched), with small
    // moves, each let go before the next, until the aim marks it; then the magnet.
    void Take(PilotFrame& next, MV2Object* container) {
        const TvV3d c = pilot::PositionOf(container), p = pilot::Position();
        // How the container moves: one still sinking fast is let be until it slows, and one the
        // craft pushes along the seabed is backed away from.
        const TvV3d drift = TvV3dSub(c, aimedAt_);
        aimedAt_ = c;
        const bool sinking = drift.y < -kSinking, pushed = std::hypot(drift.x, drift.z) > kPushed;
        const bool low = c.y < kOnTheSeabed;
        // The point the craft's middle heads for: beside the container, so the mount faces it.
        const TvV3d way = Flat(TvV3dSub(c, p));
        TvV3d beside = TvV3dAdd(c, TvV3dScale(RightOf(way), kMountLeft));
        beside.y = std::max(c.y, kSeabedReach);
        if (pilot::FlatDistanceTo(c) > kRunIn) {
            PitchTo(next, low && pilot::FlatDistanceTo(c) < 2.0f * kRunIn ? kDipped : 0.0f);
            helm_.FlyTo(next, beside, kRunIn - 0.5f);
            return;
        }
        const TvMatrix* m = pilot::Craft()->matrix;
        const TvV3d mount = TvV3dAdd(TvV3dAdd(p, TvV3dScale(m->right, -kMountLeft)), TvV3dScale(m->at, kMountAhead));
        // On the seabed the nose dips: the head, launched along it, sinks onto the container.
        PitchTo(next, low ? kDipped : 0.0f);
        const TvV3d toC = TvV3dSub(c, mount);
        const float along = TvV3dDot(toC, m->at);
        // The head flies about a unit: the aim's mark is taken only within its flight.
        const float closer = kCloser * float(misses_);
        if (pilot::MagnetTarget() == container && along < kTakeAhead - closer && !low && !sinking) {
            taps_.Tap(kPilotE);
            return;
        }
        const TvV3d miss = TvV3dSub(toC, TvV3dScale(m->at, along));
        const TvV3d f = Flat(m->at);
        const float side = TvV3dDot(miss, RightOf(f)), ahead = TvV3dDot(toC, f);
        const float turnRate = std::atan2(f.x * lastFacing_.z - f.z * lastFacing_.x, TvV3dDot(f, lastFacing_));
        lastFacing_ = f;
        if (ahead < 0.3f || std::fabs(side) > 0.6f * std::max(ahead, 0.5f)) {
            helm_.Turn(next, beside, 4.0f); // well off the aim: turned round first
        } else {
            helm_.Reset();
            if (std::fabs(side) > 0.1f && std::fabs(turnRate) < 0.004f) next.Hold(side > 0.0f ? kPilotA : kPilotD);
        }
        const float speed = TvV3dDot(velocity_, f);
        auto move = [&](bool forward, float creep = kCreep) {
            if (forward && speed < creep) next.Hold(kPilotW);
            if (!forward && speed > -creep) next.Hold(kPilotS);
        };
        if (low) {
            // Kept down on the seabed, the dipped aim on the container's top, near enough for the
            // head to reach its middle; then the magnet, with the craft all but still.
            next.Hold(kPilotZ);
            if (pushed && ahead < 2.0f * kHeadLands) {
                move(false, kCreepLow);
            } else if (std::fabs(ahead - (kHeadLands - closer)) > 0.1f) {
                move(ahead > kHeadLands - closer, kCreepLow);
            } else if (pilot::MagnetTarget() == container && TvV3dLength(&toC) < kHeadReach - closer &&
                       std::hypot(velocity_.x, velocity_.z) < kStill) {
                taps_.Tap(kPilotE);
            }
            return;
        }
        if (std::fabs(miss.y) > 0.1f && std::fabs(velocity_.y) < 0.02f) next.Hold(miss.y > 0.0f ? kPilotQ : kPilotZ);
        if (along > kTakeAhead - 0.1f - closer) move(true);
        if (along < kTakeAhead - 0.5f - closer) move(false);
    }

    // The first drop point, in the order the row hands them out, with no container standing
    // unfolded by it.
    static MV2Object* NextDropPoint() {
        const std::vector<MV2Object*> standing = Unfolded();
        for (uint32_t id : {kDropIds[2], kDropIds[1], kDropIds[0]})
            if (MV2Object* drop = pilot::Find(id); drop && Free(drop, standing)) return drop;
        return nullptr;
    }

    static bool Free(MV2Object* drop, const std::vector<MV2Object*>& standing) {
        for (MV2Object* c : standing)
            if (FlatDistance(pilot::PositionOf(c), pilot::PositionOf(drop)) < kDropRadius) return false;
        return true;
    }

    // The drop point the HUD points to, unless a container already stands unfolded by it (the
    // HUD keeps pointing there when the row names no new one); then the first of the three with
    // none by it, in the order the row hands them out.
    static MV2Object* DropPoint() {
        MV2Object* objective = pilot::Objective();
        for (uint32_t id : kDropIds)
            if (objective && objective == pilot::Find(id) && Free(objective, Unfolded())) return objective;
        return NextDropPoint();
    }

    // Towed to its drop point and let go over it.
    void Tow(PilotFrame& next, MV2Object* container) {
        out_ = 0;
        MV2Object* drop = DropPoint();
        if (!drop) return;
        const TvV3d d = pilot::PositionOf(drop), c = pilot::PositionOf(container), p = pilot::Position();
        // How the container swings along under the craft: let go only once it hangs all but
        // still over the drop point (one let go on the swing lands past it); the craft brakes.
        const TvV3d swing = held_ == container ? TvV3dSub(c, heldAt_) : TvV3d{0, 0, 0};
        held_ = container;
        heldAt_ = c;
        if (FlatDistance(c, d) < kLetGo) {
            if (std::hypot(swing.x, swing.z) < kHangsStill) {
                taps_.Tap(kPilotE);
                pass_ = kNoPass;
                return;
            }
            helm_.Reset();
            const float speed = TvV3dDot(velocity_, Flat(pilot::Facing()));
            if (std::fabs(speed) > kStill) next.Hold(speed > 0.0f ? kPilotS : kPilotW);
            return;
        }
        if (!PitchTo(next, 0.0f) && std::fabs(pilot::Facing().y) > kTowPitch) return; // nearly level first
        pilot::HoldHeight(next, d.y + kTowAbove);
        const TvV3d f = Flat(pilot::Facing());
        const TvV3d toDrop = TvV3dSub(d, p);
        const float ahead = TvV3dDot(toDrop, f), across = TvV3dDot(toDrop, RightOf(f));
        // A pass over the drop point, once begun, runs straight on (forward, or backing when the
        // drop point lay just behind) until the craft is well past it; then the next is laid out.
        if (pass_ == kNoPass && std::fabs(across + kMountLeft) < kPassWidth && std::fabs(ahead) < kPassStart)
            pass_ = ahead > 0.0f ? kForward : kBackward;
        if (pass_ != kNoPass && FlatDistance(p, d) > kPassStart + 1.0f) pass_ = kNoPass;
        if (pass_ == kForward) {
            helm_.Reset();
            next.Hold(kPilotW);
            return;
        }
        if (pass_ == kBackward) {
            helm_.Reset();
            next.Hold(kPilotS);
            return;
        }
        // Out to the start of a pass: on the line that runs over the drop point with the
        // container (hanging from the mount, left of the craft's middle) crossing it.
        const TvV3d way = Flat(toDrop);
        TvV3d start = TvV3dAdd(TvV3dSub(d, TvV3dScale(way, kPassStart - 0.5f)), TvV3dScale(RightOf(way), kMountLeft));
        start.y = d.y + kTowAbove;
        if (FlatDistance(p, d) < kPassStart) {
            // Too close to line up: out a little first.
            helm_.FlyTo(next, TvV3dAdd(start, TvV3dScale(way, -3.0f)), 0.5f);
            return;
        }
        helm_.FlyTo(next, TvV3dAdd(d, TvV3dScale(RightOf(way), kMountLeft)), 0.5f);
    }

    pilot::Tapper taps_;
    pilot::Helm helm_;
    bool console_ = false, begun_ = false, ended_ = false;
    float lastPitch_ = 0.0f;
    TvV3d last_{0, 0, 0}, velocity_{0, 0, 0}, lastFacing_{1, 0, 0};
    MV2Object* aimed_ = nullptr;
    MV2Object* held_ = nullptr;
    TvV3d heldAt_{0, 0, 0};
    TvV3d aimedAt_{0, 0, 0};
    uint32_t out_ = 0;
    int32_t misses_ = 0;
    enum Pass { kNoPass, kForward, kBackward } pass_ = kNoPass;
};

} // namespace

std::unique_ptr<Pilot> MakeRow6Pilot() {
    return std::make_unique<Row6Pilot>();
}
