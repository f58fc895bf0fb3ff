#include "tests/support/campaign_pilot.h"

#include <cmath>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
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
    if (!target || !target->matrix) return;
    if (KeepClear(next)) return;
    const TvV3d p = Position(), f = Facing();
    // At the level's edge the craft sticks: back in towards the middle first.
    if (!Inside(p, 2.0f)) {
        const TvV3d middle{(kLevelLow[0] + kLevelHigh[0]) * 0.5f, p.y, (kLevelLow[1] + kLevelHigh[1]) * 0.5f};
        TurnTowards(next, middle, 10.0f);
        if (std::fabs(BearingTo(middle)) < 45.0f) next.Hold(kPilotW);
        return;
    }
    const TvV3d at = target->matrix->pos;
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
        std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z) < target->radius * 0.7f)
        next.Hold(kPilotSpace);
}

void EnterCity(PilotFrame& next, bool goIn) {
    MV2Object* door = Find(kExitDoor);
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
