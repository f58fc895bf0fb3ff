// Row 3's pilot: the cargo escort as a person plays it from wherever row 2 left the craft. The
// craft lacks the magnet until the city's console fits it, so the pilot first flies into the
// city and straight out again; then it picks the magnet, waits by the cargo the sick drone lets
// fall, takes it with the magnet as soon as the magnet's sight shows it, tows it to the city's
// drone station and lets it go over the station's claws. Once the row's success has shown and
// the HUD points home, it flies into the city, where the next row starts.
#include "tests/support/campaign_pilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/world.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objecttypes.h"
#include "game/creatures/submarines.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "game/player/magnet.h"

namespace {

constexpr int32_t kCargoType = 45, kMagnet = 0;
constexpr uint32_t kCityStation = 0xF10000;
// The city's doors, from the left of the city's front to its right as the landscape sees them.
constexpr uint32_t kDoors[] = {0x20020, 0x2001F, 0x2001E, 0x2001D, 0x2001C};
constexpr float kDegrees = 57.29578f;

// The craft's sub data (its tools and its magnet's mount), or null.
MV2SubData* CraftData() {
    MV2Object* craft = pilot::Craft();
    return craft && craft->type && craft->type->privateDataSize >= sizeof(MV2SubData)
               ? static_cast<MV2SubData*>(craft->privateData)
               : nullptr;
}

bool HasTool(int32_t kind) {
    MV2SubData* data = CraftData();
    return data && MV2FindTool(&data->tools, kind) != nullptr;
}

int32_t CurrentTool() {
    MV2SubData* data = CraftData();
    return data ? data->tools.currentKind : -1;
}

// What the magnet's HUD icon shows: the object it holds (null for none), whether it is out, and
// whether its sight has something to take.
MV2Object* MagnetHeld() {
    intptr_t held = 0;
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(pilot::Craft(), kMagnet, 34, 0, &held);
    return reinterpret_cast<MV2Object*>(held);
}

bool MagnetOut() {
    intptr_t out = 0;
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(pilot::Craft(), kMagnet, 37, 0, &out);
    return out != 0;
}

bool MagnetSighted() {
    MV2ToolIcon icon{};
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(pilot::Craft(), kMagnet, 57, 0, &icon);
    return !MagnetOut() && (icon.colour & 0xFFFFFFu) == 0xFFFF00u;
}

// The magnet's mount, where its cable leaves the craft (the craft's centre without one).
TvV3d Mount() {
    MV2SubData* data = CraftData();
    if (data && data->mounts[0]) return TvFrameGetLTM(data->mounts[0])->pos;
    return pilot::Position();
}

TvV3d Flat(TvV3d v) {
    v.y = 0.0f;
    const float n = std::hypot(v.x, v.z);
    return n > 0.0f ? TvV3d{v.x / n, 0.0f, v.z / n} : TvV3d{0.0f, 0.0f, 0.0f};
}

// The first object of a type in the level's world (the one the HUD's objective shows).
struct TypeSearch {
    int32_t type;
    MV2Object* found;
};

TpClump* FindType(TpClump* clump, void* data) {
    auto* search = static_cast<TypeSearch*>(data);
    MV2Object* o = MV2GetClumpObject(clump);
    if (!search->found && o && o->matrix && int32_t(o->typeWord & kMV2ObjectTypeMask) == search->type)
        search->found = o;
    return clump;
}

// The result banner on the screen: 76 success, 77 failure, 0 none.
int32_t Banner() {
    return int32_t(gMV2Hud.bannerEnd - MV2GetGameTime()) > 0 ? gMV2Hud.bannerRow : 0;
}

// The object the HUD's objective marker points at, or null.
MV2Object* Objective() {
    MV2Object* object = nullptr;
    MV2HudGetObjective(&object, nullptr);
    return object;
}

// The HUD points at one of the city's doors: the way home is open.
bool PointedHome() {
    MV2Object* objective = Objective();
    for (uint32_t id : kDoors)
        if (objective && objective == pilot::Find(id)) return true;
    return false;
}

MV2Object* FirstOfType(int32_t type) {
    TypeSearch search{type, nullptr};
    MV2CurrentLevelWorld world;
    if (TpWorld* w = TpWorldGetCurrent()) TpWorldForAllClumps(w, FindType, &search);
    return search.found;
}

class Row3Pilot final : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override;

private:
    enum class Phase { Settle, Console, Outfit, PickMagnet, Approach, Tow, Release, Home };
    void Go(Phase p) {
        phase_ = p;
        since_ = 0;
        step_ = 0;
    }
    bool Turn(PilotFrame& next, float bearing, float tolerance);
    void EnterCity(PilotFrame& next);
    void LeaveConsole(PilotFrame& next);
    bool Approach(PilotFrame& next, MV2Object* cargo);
    bool Tow(PilotFrame& next, MV2Object* cargo, MV2Object* station);
    bool MountOver(PilotFrame& next, TvV3d goal, float height);
    bool StandOff(PilotFrame& next, MV2Object* cargo);

    Phase phase_ = Phase::Settle;
    uint32_t since_ = 0;
    int32_t step_ = 0;
    TvV3d lastFacing_{0, 0, 0};
    uint32_t door_ = 0;
    TvV3d lastPos_{0, 0, 0};
    uint32_t outFor_ = 0;
    uint32_t tries_ = 0;
    float releasedAt_ = 0.0f;
};

// Turns the craft by `bearing` degrees (positive: to its right), letting go early by the turn it
// still has in it; true once within `tolerance`.
bool Row3Pilot::Turn(PilotFrame& next, float bearing, float tolerance) {
    const TvV3d f = pilot::Facing();
    const float turned = lastFacing_.x == 0.0f && lastFacing_.z == 0.0f
                             ? 0.0f
                             : -std::atan2(lastFacing_.x * f.z - lastFacing_.z * f.x,
                                           lastFacing_.x * f.x + lastFacing_.z * f.z) * kDegrees;
    const float ahead = bearing - turned * 6.0f;
    if (std::fabs(bearing) <= tolerance) return true;
    if (std::fabs(ahead) > tolerance * 0.5f && (ahead > 0.0f) == (bearing > 0.0f))
        next.Hold(bearing > 0.0f ? kPilotA : kPilotD);
    return false;
}

// Flies to the nearest city door and in through it to the dock point behind it, where the city
// takes the craft in.
void Row3Pilot::EnterCity(PilotFrame& next) {
    if (!door_) {
        float best = 1e9f;
        for (uint32_t id : kDoors)
            if (MV2Object* d = pilot::Find(id); d && d->matrix && pilot::FlatDistanceTo(d->matrix->pos) < best) {
                best = pilot::FlatDistanceTo(d->matrix->pos);
                door_ = id;
            }
    }
    MV2Object* door = pilot::Find(door_);
    if (!door || !door->matrix) return;
    const TvV3d out = Flat(door->matrix->at), at = door->matrix->pos, here = pilot::Position();
    // Lined up with the door and near it: in; else to a point out in front of it.
    const float along = TvV3dDot(TvV3dSub(here, at), out);
    const float aside = std::hypot(here.x - at.x - out.x * along, here.z - at.z - out.z * along);
    const TvV3d aim = aside < 1.0f && along < 7.0f ? TvV3dSub(at, TvV3dScale(out, 3.0f)) : TvV3dAdd(at, TvV3dScale(out, 6.0f));
    pilot::HoldHeight(next, at.y, 0.3f);
    const float bearing = pilot::BearingTo(aim);
    if (Turn(next, bearing, 3.0f) || std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
}

void Row3Pilot::LeaveConsole(PilotFrame& next) {
    // Left to "back to play", then Return; again if the console is still up a while later.
    const uint32_t t = since_ % 80;
    if (t >= 10 && t < 13) next.Hold(kPilotLeft);
    if (t >= 22 && t < 25) next.Hold(kPilotReturn);
}

// Brings the cargo's middle to a point a little ahead of the magnet's mount, at its height and
// straight ahead of it, and stops there; true once the craft rests there.
bool Row3Pilot::Approach(PilotFrame& next, MV2Object* cargo) {
    const TvV3d c = pilot::PositionOf(cargo), m = Mount();
    const TvV3d f = Flat(pilot::Facing());
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, f);
    const TvV3d d = TvV3dSub(c, m);
    const float ahead = TvV3dDot(d, f), aside = TvV3dDot(d, right);
    // The craft's motion since the last frame: it drifts on a while after a key is let go.
    const TvV3d p = pilot::Position();
    const TvV3d moved = lastPos_.x == 0.0f && lastPos_.z == 0.0f ? TvV3d{0, 0, 0} : TvV3dSub(p, lastPos_);
    const float forward = TvV3dDot(moved, f), rise = moved.y;
    constexpr float kLead = 8.0f, kReach = 1.1f;
    const float high = d.y - rise * kLead;
    if (high > 0.06f) next.Hold(kPilotQ);
    else if (high < -0.06f) next.Hold(kPilotZ);
    const float bearing = std::atan2(aside, std::fabs(ahead)) * kDegrees;
    const bool lined = Turn(next, ahead > 0.0f ? bearing : 180.0f, ahead > 3.0f ? 4.0f : 6.0f);
    const float far = ahead - kReach - forward * kLead;
    const float fastest = std::min(0.17f, 0.03f + 0.03f * far);
    if (far > 0.1f && (lined || std::fabs(bearing) < 15.0f) && forward < fastest) next.Hold(kPilotW);
    else if (far < -0.1f) next.Hold(kPilotS);
    // Within the cable's reach of the mount and (nearly) still: the head launched at what the
    // sight shows meets it.
    const float turned = std::fabs(TvV3dDot(TvV3dSub(pilot::Facing(), lastFacing_), right));
    return TvV3dLength(&d) < 1.3f && std::fabs(forward) < 0.03f && turned < 0.01f;
}

// Flies to a point some way off the cargo on another side than the last approach came from (the
// first away from the station, whose lift raises a craft over it); true once there.
bool Row3Pilot::StandOff(PilotFrame& next, MV2Object* cargo) {
    const TvV3d c = pilot::PositionOf(cargo);
    const TvV3d s = pilot::PositionOf(pilot::Find(kCityStation));
    TvV3d away = Flat(TvV3dSub(c, s));
    if (away.x == 0.0f && away.z == 0.0f) away = {1.0f, 0.0f, 0.0f};
    for (uint32_t i = 1; i < tries_; ++i) away = {-away.z, 0.0f, away.x};
    const TvV3d point = TvV3dAdd(c, TvV3dScale(away, 4.0f));
    if (pilot::FlatDistanceTo(point) < 1.0f || since_ > 300) return true;
    pilot::HoldHeight(next, c.y + 1.0f, 0.3f);
    const float bearing = pilot::BearingTo(point);
    if (Turn(next, bearing, 4.0f) || std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
    return false;
}

// Brings the magnet's mount over `goal` (horizontally) and stops there, the craft at `height`;
// true once it rests there. The craft coasts on a while after thrust is let go, so it thrusts
// only while its coast falls short and reverses when it would overshoot.
bool Row3Pilot::MountOver(PilotFrame& next, TvV3d goal, float height) {
    const TvV3d m = Mount(), f = Flat(pilot::Facing());
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, f);
    const TvV3d d = TvV3dSub(goal, m);
    const float ahead = TvV3dDot(d, f), aside = TvV3dDot(d, right);
    const TvV3d p = pilot::Position();
    const TvV3d moved = lastPos_.x == 0.0f && lastPos_.z == 0.0f ? TvV3d{0, 0, 0} : TvV3dSub(p, lastPos_);
    const float forward = TvV3dDot(moved, f);
    pilot::HoldHeight(next, height, 0.3f);
    if (ahead > 1.5f) Turn(next, std::atan2(aside, ahead) * kDegrees, 3.0f);
    const float far = ahead - forward * 8.0f;
    const float fastest = std::min(0.17f, 0.03f + 0.03f * std::fabs(ahead));
    if (far > 0.15f && forward < fastest) next.Hold(kPilotW);
    else if (far < -0.15f) next.Hold(kPilotS);
    return std::fabs(ahead) < 0.5f && std::fabs(aside) < 0.7f && std::fabs(forward) < 0.01f;
}

// Tows the cargo towards the station: first to a point out from the city's front, then in along
// a lane between two doors' approaches (their dock points lie 3 units in behind the doors) until
// the magnet's mount, under which the cargo hangs, is over the station. True once the craft
// rests there with the cargo hanging over the station.
bool Row3Pilot::Tow(PilotFrame& next, MV2Object* cargo, MV2Object* station) {
    const TvV3d s = pilot::PositionOf(station), c = pilot::PositionOf(cargo);
    const float height = s.y + 3.0f;
    const TvV3d lane{s.x + 0.7f, height, s.z - 22.0f};
    if (step_ == 0 && pilot::FlatDistanceTo(lane) < 1.5f) step_ = 1;
    if (step_ == 0) {
        pilot::HoldHeight(next, height, 0.3f);
        const float bearing = pilot::BearingTo(lane);
        if (Turn(next, bearing, 3.0f) || std::fabs(bearing) < 15.0f) next.Hold(kPilotW);
        return false;
    }
    return MountOver(next, s, height) && std::hypot(c.x - s.x, c.z - s.z) < 1.0f;
}

void Row3Pilot::Fly(uint32_t, PilotFrame& next) {
    ++since_;
    const int32_t mode = pilot::Mode();
    MV2Object* cargo = FirstOfType(kCargoType);
    // Won or lost, the row ends by pointing the HUD at the nearest city door: home.
    if (phase_ != Phase::Home && phase_ != Phase::Settle && PointedHome()) Go(Phase::Home);
    switch (phase_) {
    case Phase::Settle:
        // The craft answers its controls a moment after the row begins.
        if (mode == 9) Go(Phase::Console);
        else if (mode == 0 && since_ > 30) Go(HasTool(kMagnet) ? Phase::PickMagnet : Phase::Outfit);
        break;
    case Phase::Console:
        if (mode == 0) {
            Go(Phase::Settle);
            break;
        }
        if (mode == 9) LeaveConsole(next);
        break;
    case Phase::Outfit:
        if (mode == 9) {
            door_ = 0;
            Go(Phase::Console);
            break;
        }
        EnterCity(next);
        break;
    case Phase::PickMagnet:
        if (CurrentTool() == kMagnet) {
            Go(Phase::Approach);
            break;
        }
        if (since_ % 12 < 3) next.Hold(kPilotR);
        break;
    case Phase::Approach:
        if (MagnetHeld() && MagnetHeld() == cargo) {
            Go(Phase::Tow);
            break;
        }
        if (!cargo) {
            next.ms = 133; // the drone has yet to bring it
            break;
        }
        if (MagnetOut()) {
            // The head is out: it takes the cargo, or, having missed it, is called back.
            if (++outFor_ > 45 && outFor_ < 49) next.Hold(kPilotE);
            break;
        }
        outFor_ = 0;
        if (step_ == 1) {
            // Stood off: the cargo approached afresh from another side.
            if (StandOff(next, cargo)) step_ = 0, since_ = 0;
            break;
        }
        if (Approach(next, cargo) && MagnetSighted()) {
            next = PilotFrame{};
            next.Hold(kPilotE);
        } else if (since_ > 450) {
            step_ = 1, since_ = 0, ++tries_;
        }
        break;
    case Phase::Tow: {
        MV2Object* station = pilot::Find(kCityStation);
        if (!cargo || MagnetHeld() != cargo) {
            Go(Phase::Approach);
            break;
        }
        if (station && Tow(next, cargo, station)) Go(Phase::Release);
        break;
    }
    case Phase::Release:
        // Over the station, the cargo let go and the head reeled in; then straight up and clear
        // of the cargo as it sinks onto the station's lift, whose claws take it in once nothing
        // else lies there.
        if (since_ == 1) releasedAt_ = pilot::Position().y;
        if (since_ < 4) next.Hold(kPilotE);
        else if (step_ == 0 && !MagnetOut()) step_ = 1;
        else if (step_ == 1 && (pilot::HoldHeight(next, releasedAt_ + 3.0f) || since_ > 150)) step_ = 2;
        else if (step_ == 2) next.ms = 133;
        if (Banner() == 76) Go(Phase::Home);
        else if (since_ > 300) Go(Phase::Approach); // not taken in: fetch it again
        break;
    case Phase::Home:
        // The way home opens once the success has been told: the HUD then points at the nearest
        // city door. Until then the craft waits where it is.
        if (mode == 9) LeaveConsole(next); // in too early: out again, and in once the HUD points home
        else if (PointedHome()) EnterCity(next);
        else next.ms = 133;
        break;
    default: break;
    }
    lastFacing_ = pilot::Facing();
    lastPos_ = pilot::Position();
}

} // namespace

std::unique_ptr<Pilot> MakeRow3Pilot() {
    return std::make_unique<Row3Pilot>();
}
