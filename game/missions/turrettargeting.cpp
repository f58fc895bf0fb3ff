/*
 * Each update either pursues the target kept in the record or, lacking one, looks for a new one.
 * The search hands its state to the sphere callback through the global gMV2TurretScan, which ends
 * up holding the nearest acceptable object with a clear line. With a target the craft steers, the
 * turret pitches, and range and alignment decide between message 10 and 64. Losing range or line
 * of sight clears the reference, so later updates search again.
 */
#include "game/missions/turrettargeting.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/subai.h"
#include "game/creatures/subaisteer.h"
#include "game/objects/clumpdata.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "shell/gameinit.h"

MV2TurretScan gMV2TurretScan;

namespace {

constexpr float kScanRange = 30.0f;
constexpr float kFireRange = 20.0f;
constexpr int32_t kTurretBaseType = 40;

void Tell(MV2Object* craft, int32_t message) {
    if (craft->typeHandler) craft->typeHandler(craft, message, 0, 0);
}

// Nothing but the target itself or a turret base lies between the craft and the target.
bool ClearLine(MV2Object* craft, MV2Object* target) {
    TpAtomic* atomic = nullptr;
    if (!MV2IntersectSceneLine(TpWorldGetCurrent(), &craft->matrix->pos, &target->matrix->pos,
                               nullptr, nullptr, &atomic, craft))
        return true;
    if (!atomic) return false; // the landscape
    MV2Object* hit = MV2GetClumpObject(TpAtomicGetClump(atomic));
    return hit == target || (hit && MV2TypeOf(hit) == kTurretBaseType);
}

int32_t ScanCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float distance, void*) {
    MV2TurretScan& s = gMV2TurretScan;
    // Testing the distance first spares the costly line test for anything no nearer than the best
    // so far.
    if (distance >= s.bestDistance) return 1;
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    if (!o || o == s.craft || !o->matrix) return 1;
    // Game types 3 and 4 accept the player's object alone; otherwise a target needs category 6 and
    // the opposite friendliness.
    if (gMV2GameType == 3 || gMV2GameType == 4) {
        if (o != MV2GetPlayerObject()) return 1;
    } else if (o->aiCategory != 6 || MV2IsObjectFriendly(o) == MV2IsObjectFriendly(s.craft)) {
        return 1;
    }
    if (!ClearLine(s.craft, o)) return 1;
    s.best = o;
    s.bestDistance = distance;
    return 1;
}

// The direction in the craft's own space, where the turret frame hangs.
TvV3d ToCraftSpace(const MV2Object* craft, const TvV3d& v) {
    const TvMatrix* m = craft->matrix;
    return {TvV3dDot(v, m->right), TvV3dDot(v, m->up), TvV3dDot(v, m->at)};
}

} // namespace

void MV2TurretAim(MV2Object* craft, MV2TurretTargetRecord* record, const TvV3d* direction) {
    TvMatrix* t = record->turretMatrix;
    if (!t) return;
    const TvV3d d = ToCraftSpace(craft, *direction);
    // Rounding can push the dot product of unit vectors past 1 or below -1, where acos gives NaN,
    // hence both clamps.
    const float c = std::min(1.0f, TvV3dDot(t->at, d));
    float angle = std::acos(std::max(-1.0f, c)) * 57.29578f;
    angle = std::min(angle, 60.0f * MV2FrameSeconds());
    if (angle <= 0.0f) return;
    // Raise the at axis when the direction lies above it, lower it when below.
    const bool raise = TvV3dDot(d, t->up) > 0.0f;
    // The turn is tried on a copy, so a pitch outside the band leaves the real matrix untouched.
    TvMatrix turned = *t;
    const TvV3d right = t->right;
    MV2RotateMatrixInPlace(&turned, &right, angle, 2);
    // The rotation's sign is found by trial: if at.y moved the wrong way, start again from the
    // original and turn by the negative angle.
    if ((turned.at.y > t->at.y) != raise) {
        turned = *t;
        MV2RotateMatrixInPlace(&turned, &right, -angle, 2);
    }
    // The turret pitches only within its band.
    if (raise && turned.at.y > 0.9f) return;
    // With a unit axis these limits are about 64 degrees up and 6 down; a turn back towards the
    // band is still allowed.
    if (!raise && turned.at.y < -0.1f) return;
    *t = turned;
}

void MV2TurretTrackTarget(MV2Object* craft, MV2TurretTargetRecord* record) {
    if (!craft || !record || !craft->matrix) return;
    const float seconds = MV2FrameSeconds();
    record->sightTimer += seconds;
    MV2Object* target = MV2GetObjectRef(&record->target);
    if (!target || !target->matrix) {
        MV2SubAILevelOff(craft);
        record->scanTimer += seconds;
        // Scans run about once a second, and a target found here is first pursued on the next
        // update.
        if (record->scanTimer > 1.0f) {
            record->scanTimer = 0.0f;
            gMV2TurretScan = {craft, nullptr, FLT_MAX};
            MV2ForAllAtomicsInSphere(TpWorldGetCurrent(), &craft->matrix->pos, kScanRange,
                                     ScanCallback, nullptr);
            if (gMV2TurretScan.best) MV2SetObjectRef(&record->target, gMV2TurretScan.best);
        }
        Tell(craft, 64);
        return;
    }
    TvV3d v = TvV3dSub(target->matrix->pos, craft->matrix->pos);
    const float d = MV2Normalise(&v);
    if (d >= kScanRange) {
        MV2ClearObjectRef(&record->target);
        Tell(craft, 64);
        return;
    }
    // Between 20 and 30 units the craft still steers and aims, but gets 64 instead of the fire
    // order.
    MV2SubSteerTowards(craft, &v);
    MV2TurretAim(craft, record, &v);
    if (d >= kFireRange) {
        Tell(craft, 64);
        return;
    }
    // The turret matrix is in craft space, so the direction is converted first; 0.7 accepts about
    // 45 degrees of error.
    const bool onTarget =
        record->turretMatrix && TvV3dDot(record->turretMatrix->at, ToCraftSpace(craft, v)) >= 0.7f;
    Tell(craft, onTarget ? 10 : 64);
    record->sightTimer += seconds;
    if (record->sightTimer > 0.5f) {
        record->sightTimer = 0.0f;
        if (!ClearLine(craft, target)) {
            MV2ClearObjectRef(&record->target);
            Tell(craft, 64);
        }
    }
}
