#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_row17.h"
#include "tests/support/pilots/pilot_rows18.h"
#include "tests/support/pilots/pilot_row26.h"
#include "tests/support/pilots/pilot_row27.h"
#include "tests/support/pilots/pilot_row28.h"
#include "tests/support/pilots/pilot_row29.h"
#include "tests/support/pilots/pilot_row30.h"
#include "tests/support/pilots/pilot_row31.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_row33.h"
#include "tests/support/pilots/pilot_row34.h"
#include "tests/support/pilots/pilot_row35.h"
#include "tests/support/pilots/pilot_row36.h"
#include "tests/support/pilots/pilot_row37.h"
#include "tests/support/pilots/pilot_row38.h"
#include "tests/support/pilots/pilot_row39.h"
#include "tests/support/pilots/pilot_rows21.h"

#include <cmath>

#include "engine/core/matrix.h"
#include "game/frontend/console.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/city.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/magnet.h"
#include "game/player/playercraft.h"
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
    case 10: return MakeRow10Pilot();
    case 11: return MakeRow11Pilot();
    case 12: return MakeRow12Pilot();
    // The pirates' ambush at the outpost is fought as the defence of the same object was: at
    // the outpost, pirate after pirate, and home into the city once the row has been won.
    case 13: return MakeRow9Pilot();
    case 14: return MakeRow14Pilot();
    case 15: return MakeRow15Pilot();
    case 16: return MakeRow16Pilot();
    case 17: return MakeRow17Pilot();
    case 18: return MakeRow18Pilot();
    case 19: return MakeRow19Pilot();
    case 20: return MakeRow20Pilot();
    case 21: return MakeRow21Pilot();
    case 22: return MakeRow22Pilot();
    case 26: return MakeRow26Pilot();
    case 27: return MakeRow27Pilot();
    case 28: return MakeRow28Pilot();
    case 29: return MakeRow29Pilot();
    case 30: return MakeRow30Pilot();
    case 31: return MakeRow31Pilot();
    case 32: return MakeRow32Pilot();
    case 33: return MakeRow33Pilot();
    case 34: return MakeRow34Pilot();
    case 35: return MakeRow35Pilot();
    case 36: return MakeRow36Pilot();
    case 37: return MakeRow37Pilot();
    case 38: return MakeRow38Pilot();
    case 39: return MakeRow39Pilot();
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
    // The craft the player drives: a row may hand over another for a while.
    MV2Object* driven = MV2GetPlayerObject();
    return driven ? driven : MV2GetPlayerSub();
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

namespace {
// The heading TurnTowards saw last (none at a pilot's start).
TvV3d lastFacing{0, 0, 0};
} // namespace

void ForgetMotion() {
    lastFacing = {0, 0, 0};
}

float TurnBetween(TvV3d from, TvV3d to) {
    if (from.x == 0.0f && from.z == 0.0f) return 0.0f;
    return -std::atan2(from.x * to.z - from.z * to.x, from.x * to.x + from.z * to.z) * kDegrees;
}

bool TurnWithLead(PilotFrame& next, float bearing, float turned, float toleranceDegrees) {
    // The craft keeps turning for a while once the key is let go: the key is let go early by
    // as much as the heading turned since the frame before, some frames' worth.
    if (std::fabs(bearing) <= toleranceDegrees) return true;
    const float ahead = bearing - turned * kTurnLeadFrames;
    if (std::fabs(ahead) > toleranceDegrees * 0.5f && (ahead > 0.0f) == (bearing > 0.0f))
        next.Hold(bearing > 0.0f ? kPilotA : kPilotD);
    return false;
}

bool TurnTowards(PilotFrame& next, TvV3d at, float toleranceDegrees) {
    const TvV3d f = Facing();
    const float turned = TurnBetween(lastFacing, f);
    lastFacing = f;
    return TurnWithLead(next, BearingTo(at), turned, toleranceDegrees);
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

// ---- Added on branch pilot3 (see campaign_pilot.h). ----
#include <algorithm>

#include "engine/core/frame.h"
#include "engine/world/world.h"
#include "game/creatures/submarines.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objecttypes.h"
#include "game/player/tools.h"

namespace pilot {

namespace {

// The city's doors, from the left of the city's front to its right as the landscape sees them.
constexpr uint32_t kCityDoors[] = {0x20020, 0x2001F, 0x2001E, 0x2001D, 0x2001C};
constexpr int32_t kMagnetKind = 0;

MV2SubData* CraftData() {
    MV2Object* craft = Craft();
    return craft && craft->type && craft->type->privateDataSize >= sizeof(MV2SubData)
               ? static_cast<MV2SubData*>(craft->privateData)
               : nullptr;
}

intptr_t MagnetAnswer(int32_t command) {
    intptr_t answer = 0;
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(Craft(), kMagnetKind, command, 0, &answer);
    return answer;
}

TvV3d Level(TvV3d v) {
    v.y = 0.0f;
    const float n = std::hypot(v.x, v.z);
    return n > 0.0f ? TvV3d{v.x / n, 0.0f, v.z / n} : TvV3d{0.0f, 0.0f, 0.0f};
}

struct TypeSearch {
    int32_t type;
    std::vector<MV2Object*> found;
};

TpClump* CollectOfType(TpClump* clump, void* data) {
    auto* search = static_cast<TypeSearch*>(data);
    MV2Object* o = MV2GetClumpObject(clump);
    if (o && o->matrix && int32_t(o->typeWord & kMV2ObjectTypeMask) == search->type) search->found.push_back(o);
    return clump;
}

} // namespace

bool HasTool(int32_t kind) {
    MV2SubData* data = CraftData();
    return data && MV2FindTool(&data->tools, kind) != nullptr;
}

int32_t CurrentTool() {
    MV2SubData* data = CraftData();
    return data ? data->tools.currentKind : -1;
}

MV2Object* MagnetHeld() {
    return reinterpret_cast<MV2Object*>(MagnetAnswer(34));
}

bool MagnetOut() {
    return MagnetAnswer(37) != 0;
}

bool MagnetSighted() {
    // The icon turns yellow while the sight has a target (and while the head is out).
    MV2ToolIcon icon{};
    MV2CurrentLevelWorld world;
    if (!MV2SendToolCommand(Craft(), kMagnetKind, 57, 0, &icon)) return false;
    return !MagnetOut() && (icon.colour & 0xFFFFFFu) == 0xFFFF00u;
}

TvV3d MagnetMount() {
    MV2SubData* data = CraftData();
    return data && data->mounts[0] ? TvFrameGetLTM(data->mounts[0])->pos : Position();
}

int32_t Banner() {
    return int32_t(gMV2Hud.bannerEnd - MV2GetGameTime()) > 0 ? gMV2Hud.bannerRow : 0;
}

uint32_t BannerEnd() {
    return gMV2Hud.bannerEnd;
}

MV2Object* Objective() {
    // As the HUD reads it, without clearing a dead one as the HUD's own reading does.
    return gMV2Hud.objective && MV2ObjectHandleAlive(gMV2Hud.objectiveHandle) ? gMV2Hud.objective : nullptr;
}

bool PointedHome() {
    MV2Object* objective = Objective();
    for (uint32_t id : kCityDoors)
        if (objective && objective == Find(id)) return true;
    return false;
}

std::vector<MV2Object*> OfType(int32_t type) {
    TypeSearch search{type, {}};
    MV2CurrentLevelWorld world;
    if (TpWorld* w = TpWorldGetCurrent()) TpWorldForAllClumps(w, CollectOfType, &search);
    return search.found;
}

MV2Object* FirstOfType(int32_t type) {
    const std::vector<MV2Object*> found = OfType(type);
    return found.empty() ? nullptr : found.front();
}

void Motion::Note() {
    facing_ = Facing();
    position_ = Position();
    noted_ = true;
}

TvV3d Motion::Moved() const {
    return noted_ ? TvV3dSub(Position(), position_) : TvV3d{0, 0, 0};
}

float Motion::Turned() const {
    return noted_ ? TurnBetween(facing_, Facing()) : 0.0f;
}

bool Motion::Turn(PilotFrame& next, float bearing, float tolerance) const {
    return TurnWithLead(next, bearing, Turned(), tolerance);
}

bool Motion::MountOver(PilotFrame& next, TvV3d goal, float height) const {
    const TvV3d f = Level(Facing());
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, f);
    const TvV3d d = TvV3dSub(goal, MagnetMount());
    const float ahead = TvV3dDot(d, f), aside = TvV3dDot(d, right);
    const float forward = TvV3dDot(Moved(), f);
    HoldHeight(next, height, 0.3f);
    if (ahead > 1.5f) Turn(next, std::atan2(aside, ahead) * kDegrees, 3.0f);
    const float coast = ahead - forward * 8.0f;
    const float fastest = std::min(0.17f, 0.03f + 0.03f * std::fabs(ahead));
    if (coast > 0.15f && forward < fastest)
        next.Hold(kPilotW);
    else if (coast < -0.15f)
        next.Hold(kPilotS);
    return std::fabs(ahead) < 0.5f && std::fabs(aside) < 0.7f && std::fabs(forward) < 0.01f;
}

void EnterCity(PilotFrame& next, const Motion& motion, uint32_t& door) {
    if (!door) {
        float best = 1e9f;
        for (uint32_t id : kCityDoors)
            if (MV2Object* d = Find(id); d && d->matrix && FlatDistanceTo(d->matrix->pos) < best) {
                best = FlatDistanceTo(d->matrix->pos);
                door = id;
            }
    }
    MV2Object* d = Find(door);
    if (!d || !d->matrix) return;
    // A door faces the landscape; its dock point lies 3 units in behind it. Lined up with the
    // door and near it: in; else first to a point out in front of it.
    const TvV3d out = Level(d->matrix->at), at = d->matrix->pos, here = Position();
    const float along = TvV3dDot(TvV3dSub(here, at), out);
    const float aside = std::hypot(here.x - at.x - out.x * along, here.z - at.z - out.z * along);
    const TvV3d aim = aside < 1.0f && along < 7.0f ? TvV3dSub(at, TvV3dScale(out, 3.0f))
                                                   : TvV3dAdd(at, TvV3dScale(out, 6.0f));
    HoldHeight(next, at.y, 0.3f);
    const float bearing = BearingTo(aim);
    if (motion.Turn(next, bearing, 3.0f) || std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
}

void LeaveConsole(PilotFrame& next, uint32_t frames) {
    const uint32_t t = frames % 80;
    if (t >= 10 && t < 13) next.Hold(kPilotLeft);
    if (t >= 22 && t < 25) next.Hold(kPilotReturn);
}

} // namespace pilot
// ---- End of branch pilot3's additions. ----

// ---- pilot45: moves rows 4 and 5 use ----
#include "game/missions/rowkit.h"
#include "game/objects/water.h"

namespace pilot {

namespace {
// The city's exit door (bay 2): its dock point lies 3 units behind it, into the city.
constexpr uint32_t kExitDoor = 0x2001E;
// The level's seabed spans x 0 to 100 and z 0 to 80.
constexpr float kLevelLow[2] = {0.0f, 0.0f}, kLevelHigh[2] = {100.0f, 80.0f};
// The level's rock that hurts what touches it, and how far beyond its radius the craft keeps.
constexpr int32_t kFallingRockType = 366;
constexpr float kClearance = 3.0f;
// How far below the surface the craft keeps while fighting.
constexpr float kBelowSurface = 3.0f;
}

bool InControl() {
    const MV2Object* craft = Craft();
    return craft && craft->overrideHandler == MV2PlayerHandler;
}

std::vector<MV2Object*> LiveOfType(int32_t type) {
    std::vector<MV2Object*> live;
    MV2CurrentLevelWorld world;
    for (MV2Object* o = MV2RowNextWorldObject(nullptr); o; o = MV2RowNextWorldObject(o))
        if (MV2RowType(o) == type && o->energy > 0.0f && o->matrix) live.push_back(o);
    return live;
}

void LeaveConsole(uint32_t frames, PilotFrame& next) {
    const uint32_t t = frames % 40;
    if (t >= 10 && t < 13) next.Hold(kPilotLeft);
    if (t >= 22 && t < 25) next.Hold(kPilotReturn);
}

bool Inside(TvV3d at, float margin) {
    return at.x > kLevelLow[0] + margin && at.x < kLevelHigh[0] - margin && at.z > kLevelLow[1] + margin &&
           at.z < kLevelHigh[1] - margin;
}

bool KeepClear(PilotFrame& next) {
    const TvV3d p = Position();
    MV2CurrentLevelWorld world;
    for (MV2Object* o = MV2RowNextWorldObject(nullptr); o; o = MV2RowNextWorldObject(o)) {
        if (MV2RowType(o) != kFallingRockType || !o->matrix) continue;
        const TvV3d r = o->matrix->pos;
        if (std::hypot(p.x - r.x, p.z - r.z) > o->radius + kClearance) continue;
        // Straight away from it, on the level.
        TvV3d away{p.x + (p.x - r.x) * 4.0f, p.y, p.z + (p.z - r.z) * 4.0f};
        if (!Inside(away, 2.0f)) away = {(kLevelLow[0] + kLevelHigh[0]) * 0.5f, p.y, (kLevelLow[1] + kLevelHigh[1]) * 0.5f};
        TurnTowards(next, away, 10.0f);
        next.Hold(std::fabs(BearingTo(away)) < 90.0f ? kPilotW : kPilotS);
        return true;
    }
    return false;
}

void Attack(PilotFrame& next, const MV2Object* target) {
    if (target && target->matrix) Attack(next, target->matrix->pos, target->radius);
}

void Attack(PilotFrame& next, TvV3d at, float radius) {
    if (KeepClear(next)) return;
    const TvV3d p = Position(), f = Facing();
    // At the level's edge the craft sticks: back in towards the middle first.
    if (!Inside(p, 2.0f)) {
        const TvV3d middle{(kLevelLow[0] + kLevelHigh[0]) * 0.5f, p.y, (kLevelLow[1] + kLevelHigh[1]) * 0.5f};
        TurnTowards(next, middle, 10.0f);
        if (std::fabs(BearingTo(middle)) < 45.0f) next.Hold(kPilotW);
        return;
    }
    const float bearing = BearingTo(at), distance = FlatDistanceTo(at);
    // The shots fly along the craft's nose, which the craft's own pitch tips up or down: the
    // craft keeps at the height from which that line meets the target.
    const float flat = std::hypot(f.x, f.z), slope = flat > 0.1f ? f.y / flat : 0.0f;
    TurnTowards(next, at, 2.0f);
    // Never up to the surface, where the craft neither turns nor drives: a target up there comes
    // down to the craft it attacks.
    const float surface = MV2GetWaterHeight(&p) - kBelowSurface;
    const float y = at.y - slope * distance;
    HoldHeight(next, y < surface ? y : surface, 0.2f);
    // Some units off, where a target circling the craft crosses its sights slowly enough.
    if (distance > 10.0f && std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
    else if (distance < 6.0f && std::fabs(bearing) < 60.0f && Inside({p.x - f.x * 3.0f, p.y, p.z - f.z * 3.0f}, 2.0f))
        next.Hold(kPilotS);
    // Rounds are few: fire only while the line of the nose passes well within the target.
    const TvV3d rel{at.x - p.x, at.y - p.y, at.z - p.z};
    const float along = rel.x * f.x + rel.y * f.y + rel.z * f.z;
    const TvV3d miss{rel.x - f.x * along, rel.y - f.y * along, rel.z - f.z * along};
    if (along > 0.0f && along < 14.0f &&
        std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z) < radius * 0.7f)
        next.Hold(kPilotSpace);
}

void EnterCity(PilotFrame& next, bool goIn) {
    EnterCityAt(next, Find(kExitDoor), goIn);
}

void EnterCityAt(PilotFrame& next, const MV2Object* door, bool goIn) {
    if (!door || !door->matrix) return;
    const TvV3d d = door->matrix->pos, out = door->matrix->at;
    // Outside, 8 units in front of the door; the dock point, 3 units in behind it.
    const TvV3d front{d.x + out.x * 8.0f, d.y, d.z + out.z * 8.0f};
    const TvV3d dock{d.x - out.x * 3.0f, d.y, d.z - out.z * 3.0f};
    const TvV3d p = Position();
    // In front of the door once the craft is no further out than the front point and lies within
    // the door's width of the line through it.
    const float along = (p.x - d.x) * out.x + (p.z - d.z) * out.z;
    const float aside = std::fabs((p.x - d.x) * out.z - (p.z - d.z) * out.x);
    if (along <= 9.0f && aside < 1.5f) {
        if (goIn) FlyTo(next, dock, 1.0f);
        else if (!TurnTowards(next, dock, 3.0f)) HoldHeight(next, d.y);
        return;
    }
    // Far out, the craft keeps above the seabed on its way to the front point.
    const TvV3d via{front.x, FlatDistanceTo(front) > 12.0f ? d.y + 3.0f : d.y, front.z};
    FlyTo(next, via, 1.0f);
}

} // namespace pilot
// ---- end pilot45 ----

// ---- pilot67: taps, the console, the tools, the magnet and steering with its own memory ----
namespace pilot {

namespace {
constexpr uint32_t kTapHeld = 3, kTapGap = 5;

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

MV2Object* MagnetTarget() {
    MV2MagnetHead* h = MagnetHead();
    return h ? MV2GetObjectRef(&h->target) : nullptr;
}

int32_t BannerShowing() {
    if (int32_t(BannerEnd() - MV2GetGameTime()) <= 0) return -1;
    return Banner() == 76 ? 1 : 0;
}

bool Helm::Turn(PilotFrame& next, TvV3d at, float toleranceDegrees) {
    const TvV3d f = Facing();
    const float turned = TurnBetween(last_, f);
    last_ = f;
    return TurnWithLead(next, BearingTo(at), turned, toleranceDegrees);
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

// ---- pilot89: what rows 8 and 9 use ----
namespace pilot {

namespace {
// The city's doors in the order a craft going home tries them: the middle one (the one the
// craft leaves by) first.
constexpr uint32_t kDoorsInTurn[5] = {0x2001E, 0x2001F, 0x2001D, 0x20020, 0x2001C};
} // namespace

MV2Object* NearestMade(int32_t type) {
    const TvV3d from = Position();
    MV2Object* best = nullptr;
    float bestDistance = 0.0f;
    for (MV2Object* o : OfType(type)) {
        if (o->scriptId != 0 || o->energy < 0.0f) continue;
        const TvV3d d = TvV3dSub(o->matrix->pos, from);
        const float distance = TvV3dDot(d, d);
        if (!best || distance < bestDistance) best = o, bestDistance = distance;
    }
    return best;
}

void NosePitch::Toward(PilotFrame& next, float rise) {
    const float now = Facing().y, rate = now - last;
    last = now;
    const float ahead = now + rate * 6.0f;
    if (std::fabs(rise - now) < 0.03f) return;
    if (rise < now && ahead > rise - 0.02f) next.Hold(kPilotDown);
    else if (rise > now && ahead < rise + 0.02f) next.Hold(kPilotUp);
}

void CityEntry::Fly(PilotFrame& next) {
    called = called || PointedHome();
    MV2Object* at = Find(kDoorsInTurn[door % 5]);
    if (!called || !at) {
        next.ms = 133;
        return;
    }
    const TvV3d p = Position(), d = PositionOf(at);
    pitch.Toward(next, 0.0f);
    if (backOff > 0) {
        --backOff;
        next.Hold(kPilotS);
        return;
    }
    if (!lined) {
        lined = FlyTo(next, {d.x, d.y + 0.4f, d.z - 8.0f}, 1.0f);
        stillFrames = 0;
        return;
    }
    if (p.z < d.z - 12.0f || std::fabs(p.x - d.x) > 2.0f) {
        lined = false;
        return;
    }
    const float moved = std::hypot(p.x - last.x, p.z - last.z);
    last = p;
    stillFrames = moved < 0.002f ? stillFrames + 1 : 0;
    if (stillFrames > 45) {
        ++door;
        lined = false;
        backOff = 30;
        return;
    }
    HoldHeight(next, d.y + 0.4f);
    const TvV3d inside{d.x, p.y, d.z + 10.0f};
    TurnTowards(next, inside, 2.0f);
    if (std::fabs(BearingTo(inside)) < 20.0f) next.Hold(kPilotW);
}

} // namespace pilot
// ---- end pilot89 ----
