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
