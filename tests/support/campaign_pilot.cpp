#include "tests/support/campaign_pilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "game/creatures/submarines.h"
#include "game/frontend/console.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/city.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/player/magnet.h"
#include "game/player/playercraft.h"
#include "game/player/tools.h"
#include "shell/gamestate.h"

std::unique_ptr<Pilot> MakeRowPilot(int32_t row) {
    switch (row) {
    case 3: return MakeRow3Pilot();
    case 4: return MakeRow4Pilot();
    case 5: return MakeRow5Pilot();
    case 6: return MakeRow6Pilot();
    case 7: return MakeRow7Pilot();
    case 8: return MakeRow8Pilot();
    case 9: return MakeRow9Pilot();
    default: return nullptr;
    }
}

namespace pilot {

namespace {
constexpr float kDegrees = 57.29578f;
// Frames of the present turning rate by which a turn is let go early.
constexpr float kTurnLeadFrames = 6.0f;
}

int32_t Mode() {
    return gMV2GameState.current == gMV2GameState.requested ? gMV2GameState.current : -1;
}

MV2Object* Craft() {
    return MV2GetPlayerSub();
}

TvV3d PositionOf(const MV2Object* object) {
    return object && object->matrix ? object->matrix->pos : TvV3d{0, 0, 0};
}

TvV3d Position() {
    return PositionOf(Craft());
}

TvV3d Facing() {
    const MV2Object* craft = Craft();
    if (!craft || !craft->matrix) return {0, 0, 0};
    return craft->matrix->at;
}

MV2Object* Find(uint32_t worldId) {
    MV2CurrentLevelWorld world;
    return MV2FindObjectByScriptID(int32_t(worldId));
}

float FlatDistanceTo(TvV3d at) {
    const TvV3d p = Position();
    return std::hypot(at.x - p.x, at.z - p.z);
}

float DistanceTo(TvV3d at) {
    const TvV3d p = Position();
    return std::sqrt((at.x - p.x) * (at.x - p.x) + (at.y - p.y) * (at.y - p.y) +
                     (at.z - p.z) * (at.z - p.z));
}

float BearingTo(TvV3d at) {
    const TvV3d p = Position(), f = Facing();
    const float dx = at.x - p.x, dz = at.z - p.z;
    // Seen from above with y up, a point to the right of heading (fx, fz) has a negative cross
    // product fx * dz - fz * dx.
    const float cross = f.x * dz - f.z * dx, dot = f.x * dx + f.z * dz;
    return -std::atan2(cross, dot) * kDegrees;
}

bool TurnTowards(PilotFrame& next, TvV3d at, float toleranceDegrees) {
    // The craft keeps turning for a while once the key is let go: the key is let go early by
    // as much as the heading turned since the frame before, some frames' worth.
    static TvV3d lastFacing{0, 0, 0};
    const TvV3d f = Facing();
    const float turned = lastFacing.x == 0.0f && lastFacing.z == 0.0f
                             ? 0.0f
                             : std::atan2(lastFacing.x * f.z - lastFacing.z * f.x,
                                          lastFacing.x * f.x + lastFacing.z * f.z) * -kDegrees;
    lastFacing = f;
    const float bearing = BearingTo(at), ahead = bearing - turned * kTurnLeadFrames;
    if (std::fabs(bearing) <= toleranceDegrees) return true;
    if (std::fabs(ahead) > toleranceDegrees * 0.5f && (ahead > 0.0f) == (bearing > 0.0f))
        next.Hold(bearing > 0.0f ? kPilotA : kPilotD);
    return false;
}

bool HoldHeight(PilotFrame& next, float y, float tolerance) {
    const float dy = y - Position().y;
    if (std::fabs(dy) <= tolerance) return true;
    next.Hold(dy > 0.0f ? kPilotQ : kPilotZ);
    return false;
}

bool FlyTo(PilotFrame& next, TvV3d at, float arrive) {
    if (DistanceTo(at) <= arrive) return true;
    const bool ahead = std::fabs(BearingTo(at)) < 25.0f;
    TurnTowards(next, at, 3.0f);
    HoldHeight(next, at.y);
    if (ahead && FlatDistanceTo(at) > arrive * 0.5f) next.Hold(kPilotW);
    return false;
}

} // namespace pilot

// ---- pilot67: taps, the console, the tools, the magnet and steering with its own memory ----
namespace pilot {

namespace {
constexpr uint32_t kTapHeld = 3, kTapGap = 5;
constexpr float kDegreesPerRadian = 57.29578f;
// The frames of the present turning rate by which a turn is let go early.
constexpr float kLeadFrames = 6.0f;

MV2SubData* CraftData() {
    MV2Object* craft = Craft();
    return craft && craft->type && craft->type->privateDataSize >= sizeof(MV2SubData)
               ? static_cast<MV2SubData*>(craft->privateData)
               : nullptr;
}

MV2MagnetHead* MagnetHead() {
    MV2Object* head = MV2GetMagnetHead(Craft());
    return head ? static_cast<MV2MagnetHead*>(head->privateData) : nullptr;
}
} // namespace

void Tapper::Tap(PilotKey key) {
    if (frames_) return;
    key_ = key;
    frames_ = kTapHeld + kTapGap;
}

void Tapper::Fly(PilotFrame& next) {
    if (!frames_) return;
    if (frames_ > kTapGap) next.Hold(key_);
    --frames_;
}

void LeaveConsole(Tapper& taps) {
    if (!taps.Idle()) return;
    const int32_t selection = gMV2Console.selection;
    if (MV2PendingMission && MV2BriefedMission != MV2PendingMission)
        taps.Tap(selection == 0 ? kPilotReturn : kPilotDown);
    else
        taps.Tap(selection == 2 ? kPilotReturn : kPilotLeft);
}

int32_t CurrentTool() {
    const MV2SubData* data = CraftData();
    return data ? data->tools.currentKind : -1;
}

MV2Object* MagnetHeld() {
    MV2MagnetHead* h = MagnetHead();
    return h && h->state == kMV2MagnetAttached ? MV2GetObjectRef(&h->attached) : nullptr;
}

MV2Object* MagnetTarget() {
    MV2MagnetHead* h = MagnetHead();
    return h ? MV2GetObjectRef(&h->target) : nullptr;
}

bool MagnetOut() {
    MV2MagnetHead* h = MagnetHead();
    return h && h->state != kMV2MagnetStowed;
}

MV2Object* Objective() {
    return gMV2Hud.objective && MV2ObjectHandleAlive(gMV2Hud.objectiveHandle) ? gMV2Hud.objective : nullptr;
}

int32_t BannerShowing() {
    if (int32_t(gMV2Hud.bannerEnd - MV2GetGameTime()) <= 0) return -1;
    return gMV2Hud.bannerRow == 76 ? 1 : 0;
}

bool Helm::Turn(PilotFrame& next, TvV3d at, float toleranceDegrees) {
    const TvV3d f = Facing();
    const float turned = last_.x == 0.0f && last_.z == 0.0f
                             ? 0.0f
                             : std::atan2(last_.x * f.z - last_.z * f.x, last_.x * f.x + last_.z * f.z) *
                                   -kDegreesPerRadian;
    last_ = f;
    const float bearing = BearingTo(at), ahead = bearing - turned * kLeadFrames;
    if (std::fabs(bearing) <= toleranceDegrees) return true;
    if (std::fabs(ahead) > toleranceDegrees * 0.5f && (ahead > 0.0f) == (bearing > 0.0f))
        next.Hold(bearing > 0.0f ? kPilotA : kPilotD);
    return false;
}

bool Helm::FlyTo(PilotFrame& next, TvV3d at, float arrive) {
    if (DistanceTo(at) <= arrive) {
        Turn(next, at, 180.0f); // keeps the heading memory up to date
        return true;
    }
    const bool ahead = std::fabs(BearingTo(at)) < 25.0f;
    Turn(next, at, 3.0f);
    HoldHeight(next, at.y, 0.3f);
    if (ahead && FlatDistanceTo(at) > arrive * 0.5f) next.Hold(kPilotW);
    return false;
}

void Helm::IntoTheCity(PilotFrame& next) {
    const TvV3d p = Position();
    const MV2CityBay* best = nullptr;
    float bestDistance = 0.0f;
    for (const MV2CityBay& bay : gMV2CityBays) {
        MV2Object* door = MV2GetObjectRef(const_cast<MV2ObjectRef*>(&bay.door));
        if (bay.routeKind == 2 || !door || !door->matrix) continue;
        const float d = std::hypot(door->matrix->pos.x - p.x, door->matrix->pos.z - p.z);
        if (!best || d < bestDistance) best = &bay, bestDistance = d;
    }
    if (!best) return;
    const TvMatrix* door = MV2GetObjectRef(const_cast<MV2ObjectRef*>(&best->door))->matrix;
    // In front of the door first, then in along its way in to the dock point behind it.
    const TvV3d front = TvV3dAdd(door->pos, TvV3dScale(door->at, 4.0f));
    const TvV3d dock = TvV3dSub(door->pos, TvV3dScale(door->at, 3.0f));
    const TvV3d toCraft = TvV3dSub(p, door->pos);
    const bool lined = TvV3dDot(toCraft, door->at) > -3.0f &&
                       std::fabs(TvV3dDot(toCraft, TvV3dCross(TvV3d{0, 1, 0}, door->at))) < 1.5f;
    // Far off, the craft keeps clear of the seabed's swells.
    TvV3d to = lined ? dock : front;
    if (!lined && FlatDistanceTo(front) > 8.0f) to.y = std::max(to.y, 6.0f);
    FlyTo(next, to, 0.5f);
}

} // namespace pilot
// ---- end pilot67 ----
