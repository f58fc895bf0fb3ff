// The deployable turret.
#include "game/player/turret.h"

#include <cfloat>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/subai.h"
#include "game/creatures/submarines.h"
#include "game/frontend/radar.h"
#include "game/missions/mining.h"
#include "game/missions/missionflow.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "game/player/shots.h"
#include "game/player/weapons.h"

namespace {

// Both the radius FindTarget searches and the distance past which Guard drops a target, so one
// change moves both limits.
constexpr float kRange = 30.0f;
const TvV3d kX{1.0f, 0.0f, 0.0f};
const TvV3d kY{0.0f, 1.0f, 0.0f};

// The target search of one turret.
struct Search {
    // Null outside FindTarget, which makes the callback skip everything.
    MV2Object* searcher;
    MV2Object* best;
    // The candidate that the current best displaced. FindTarget falls back on it when the best is
    // of type 70.
    MV2Object* previous;
    float bestDistance;
} g_search;

MV2SubData* Sub(MV2Object* o) {
    return static_cast<MV2SubData*>(o->privateData);
}

// The up row's y measures how far a part has turned: for a unit row 1 is upright, 0 on its side
// and -1 upside down. The animation steps below read it back from the frame, so no angle counter
// is stored.
float UpY(TvFrame* frame) {
    return TvFrameGetMatrix(frame)->up.y;
}

void Turn(TvFrame* frame, const TvV3d& axis, float degrees, int32_t combine) {
    TvFrameRotate(frame, &axis, degrees, combine);
}

// Replaces the frame's rotation, keeping its position.
void SetRows(TvFrame* frame, const TvV3d& right, const TvV3d& up, const TvV3d& at) {
    TvMatrix* m = TvFrameGetMatrix(frame);
    m->right = right;
    m->up = up;
    m->at = at;
    TvFrameUpdateObjects(frame);
}

// Writes the pose saved by Land back over the matrix, undoing any drift or push since the last
// call. It needs t->rest filled, which holds because the landed and deployed states are reached
// only through Land.
void Hold(MV2Object* turret, MV2DeployableTurretData* t) {
    if (!turret->matrix) return;
    *turret->matrix = t->rest;
    MV2ShotSyncFrame(turret);
    if (turret->body) turret->body->velocity = {};
}

int32_t TypeOf(MV2Object* o) {
    return MV2ShotTypeOf(o);
}

// Answers 0 as soon as a needed part is missing; all seven tagged frames and the barrel's atomic
// must be found for creation to succeed.
intptr_t Create(MV2Object* turret, MV2DeployableTurretData* t) {
    *t = MV2DeployableTurretData{};
    // The state has to be set by hand, since the zeroed data would read as kMV2TurretDropped.
    t->state = kMV2TurretFolded;
    t->carried = 1;
    TpClump* clump = turret->clump;
    if (!clump) return 0;
    // Entry i here is filled from tags[i] below, so the two arrays must be reordered together.
    TvFrame** slots[7] = {&t->fold[0], &t->fold[1], &t->fold[2], &t->spare, &t->gun, &t->barrel, &t->mount};
    const uint32_t tags[7] = {2, 3, 4, 9, 1, 8, 6};
    for (int32_t i = 0; i < 7; ++i) {
        *slots[i] = MV2FindFrameByTag(clump, tags[i]);
        if (!*slots[i]) return 0;
    }
    if (TpAtomic* spare = MV2FindAtomicByTag(clump, 9)) TpAtomicSetFlags(spare, 0);
    Turn(t->fold[2], kY, -45.0f, 2);
    Sub(turret)->brainData = t;
    // Fixed reference for the recoil: PostUpdate computes the barrel's z from this value each
    // time, so offsets do not add up.
    t->barrelRest = TvFrameGetMatrix(t->barrel)->pos;
    t->recoil = t->barrelRest.z;
    MV2ObjectSendMessage(turret, 21, 10, 0);
    MV2ObjectSendMessage(turret, 21, 10, 1);
    // The search callback accepts only category 6, so a turret carrying 9 is not picked as a
    // target by another turret.
    turret->aiCategory = 9;
    for (TpAtomic* a = MV2GetFirstAtomic(clump); a; a = MV2GetNextAtomic(clump, a))
        if (a->object.frame == t->barrel) {
            t->barrelAtomic = a;
            break;
        }
    // A model without a barrel atomic cannot show its recoil.
    return t->barrelAtomic ? 1 : 0;
}

// Decides whether letting go sets the turret down. The count is lowered only at the end, so a
// value of 1 in the test means that the last magnet is releasing it.
void Release(MV2Object* turret, MV2DeployableTurretData* t, MV2Object* releaser) {
    if (t->state == kMV2TurretFolded && t->magnets <= 1 && turret->matrix) {
        bool deploy = false;
        const TvV3d& pos = turret->matrix->pos;
        if (t->dropSet) {
            const float dx = pos.x - t->dropX, dz = pos.z - t->dropZ;
            // Compares squares, so the limit is 2 units on the ground plane: dx 1.2 and dz 1.5
            // give 3.69 and deploy. Height is ignored.
            if (dx * dx + dz * dz < 4.0f) {
                // A named point is used up by the drop; later releases go by mining sites until
                // message 33 sets another.
                t->dropSet = 0;
                deploy = true;
            }
        } else {
            float distance = 0.0f;
            // Without a named point, a site must exist (index 0 or above) and lie closer than 40
            // units.
            deploy = MV2MiningFindNearestSite(&pos, &distance) >= 0 && distance < 40.0f;
        }
        // Goes back through the turret's own handler, where message 93 moves it from folded to
        // dropped.
        if (deploy) MV2ObjectSendMessage(turret, 93, 0, reinterpret_cast<intptr_t>(releaser));
        const uint32_t message = deploy ? 960 : 251;
        if (releaser && releaser == MV2GetPlayerSub() && MV2MissionHudMessagesFinished())
            MV2PlayMissionMessage(message);
    }
    if (t->magnets > 0) --t->magnets;
}

// Advances the unfolding by one step per update message. The cycle is folded, dropped by message
// 93, landed by message 18, deployed once the mount stands upright, folding by message 63, then
// folded again.
void StateStep(MV2Object* turret, MV2DeployableTurretData* t) {
    switch (t->state) {
    case kMV2TurretDropped: {
        const float c = UpY(t->fold[0]);
        // The turn shrinks as the panels open: c = -1 gives 5 degrees, c = -0.8 gives 4, and it
        // stops at -0.7. All three panels take their angle from the first. The state stays dropped
        // until message 18 calls Land.
        if (c < -0.7f)
            for (TvFrame* f : t->fold)
                Turn(f, kX, c * -5.0f, 1);
        break;
    }
    case kMV2TurretLanded: {
        const float c = UpY(t->mount);
        // From upside down the mount needs 33 turns of 5 degrees: that leaves 15 degrees, whose
        // cosine 0.966 passes the limit. The gun turns at half the rate because its folded pose is
        // a quarter turn from upright, not a half turn.
        if (c < 0.95f) {
            Turn(t->mount, kX, 5.0f, 1);
            Turn(t->gun, kX, 2.5f, 1);
        } else {
            // Snaps both parts to exact axes, removing the remaining angle and any rounding from
            // the repeated turns.
            SetRows(t->mount, kX, kY, {0.0f, 0.0f, 1.0f});
            SetRows(t->gun, kX, kY, {0.0f, 0.0f, 1.0f});
            t->state = kMV2TurretDeployed;
            MV2ClearTarget();
        }
        Hold(turret, t);
        break;
    }
    case kMV2TurretDeployed: Hold(turret, t); break;
    case kMV2TurretFolding: {
        const float c = UpY(t->fold[0]);
        // c is used with the opposite sign to the dropped step, so the panels turn back. At c =
        // -0.7 they turn -3.5 degrees, the mount -14 and the gun -7.
        if (c > -0.999f) {
            for (TvFrame* f : t->fold)
                Turn(f, kX, c * 5.0f, 1);
            Turn(t->mount, kX, c * 20.0f, 1);
            Turn(t->gun, kX, c * 10.0f, 1);
        } else {
            t->state = kMV2TurretFolded;
            // The mount and gun were driven by the panel's angle, not their own, so their folded
            // pose is written outright: mount upside down, gun a quarter turn over.
            SetRows(t->mount, kX, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
            SetRows(t->gun, kX, {0.0f, 0.0f, -1.0f}, kY);
        }
        break;
    }
    default: break;
    }
}

// Runs one sphere search and stores the pick as an object reference. The callback gets no data
// pointer and works through g_search, so two searches must not overlap.
void FindTarget(MV2Object* turret, MV2DeployableTurretData* t) {
    g_search = {turret, nullptr, nullptr, FLT_MAX};
    MV2ForAllAtomicsInSphere(TpWorldGetCurrent(), &turret->matrix->pos, kRange,
                             MV2DeployableTurretSearchCallback, nullptr);
    MV2Object* pick = g_search.best;
    // Type 70 is a last choice. With another craft at 20 and a type 70 at 10, the type 70 ends as
    // best and the craft as previous, and the craft is taken.
    if (pick && TypeOf(pick) == 70 && g_search.previous) pick = g_search.previous;
    g_search = {};
    if (!pick) {
        MV2ClearObjectRef(&t->target);
        return;
    }
    MV2SetObjectRef(&t->target, pick);
    // Three seconds from now; Guard applies this limit only to targets of type 70.
    t->giveUp = MV2ShotClock() + 3000;
}

// One step of unattended guarding: find a target, turn toward it, check the line and fire.
// PostUpdate calls it only when the player is not steering this turret.
void Guard(MV2Object* turret, MV2DeployableTurretData* t) {
    MV2SubData* s = Sub(turret);
    const uint32_t now = MV2ShotClock();
    MV2Object* target = MV2GetObjectRef(&t->target);
    if (!target || !target->matrix) {
        MV2WeaponsTriggerReleased(&s->weapons);
        // The signed difference keeps working when the clock wraps: nextTest 0xFFFFFFF0 against
        // now 5 gives -21, so the test is due. The search and the line test share this timer, so
        // at most one of them runs per 100 ms.
        if (int32_t(t->nextTest - now) < 0) {
            t->nextTest = now + 100;
            FindTarget(turret, t);
        }
        return;
    }
    TvV3d d = TvV3dSub(target->matrix->pos, turret->matrix->pos);
    if (MV2ShotLength(d) > kRange) {
        MV2ClearObjectRef(&t->target);
        return;
    }
    d = MV2ShotUnit(d);
    if (TypeOf(target) == 70 && int32_t(now - t->giveUp) > 0) {
        MV2ClearObjectRef(&t->target);
        return;
    }
    const TvMatrix* gun = TvFrameGetLTM(t->gun);
    // With unit rows these are the sideways and upward parts of the target's direction as seen
    // from the gun; both are 0 when it points straight along its at row.
    const float across = TvV3dDot(gun->right, d), rise = TvV3dDot(gun->up, d);
    t->gunYaw -= across * MV2ShotFrameStep() * 0.1f;
    s->pitchRate += rise * MV2ShotFrameStep() * 0.01f;
    if (!(across < 0.1f && rise < 0.1f)) return;
    const TvV3d mount = s->mounts[0] ? TvFrameGetLTM(s->mounts[0])->pos : turret->matrix->pos;
    if (int32_t(t->nextTest - now) < 0) {
        t->nextTest = now + 100;
        TvV3d point{}, normal{};
        float distance = 0.0f;
        TpAtomic* atomic = nullptr;
        // The trace runs from the first mount to the target, and any reported hit counts as
        // blocked. The result is kept between tests.
        t->clearLine = MV2TraceLine(TpWorldGetCurrent(), &mount, &target->matrix->pos, &point, &normal,
                                    &distance, &atomic, turret)
                           ? 0
                           : 1;
    }
    if (!t->clearLine) return;
    const TvV3d aim = MV2ShotUnit(TvV3dSub(target->matrix->pos, mount));
    MV2CreationRecord record{};
    // The record only points at aim, so aim must stay in scope until MV2FireWeapon returns.
    record.aim = &aim.x;
    MV2FireWeapon(&s->weapons, turret, &record, nullptr);
}

// Runs after the submarine update, so that Hold can overwrite whatever movement that update made.
void PostUpdate(MV2Object* turret, MV2DeployableTurretData* t) {
    if (!turret->matrix) return;
    if (t->state == kMV2TurretLanded) {
        Hold(turret, t);
        return;
    }
    if (t->state != kMV2TurretDeployed) return;
    MV2SubData* s = Sub(turret);
    const float step = MV2ShotFrameStep();
    // The mount keeps the turret's heading, rebuilt about its own up row.
    TvMatrix* mount = TvFrameGetMatrix(t->mount);
    mount->at = turret->matrix->at;
    mount->right = turret->matrix->right;
    mount->at = MV2ShotUnit(TvV3dCross(mount->right, mount->up));
    mount->right = MV2ShotUnit(TvV3dCross(mount->up, mount->at));
    TvFrameUpdateObjects(t->mount);
    // Closes 40 percent of the gap per unit of step: at step 1 a gap of 1.0 becomes 0.6.
    t->gunPitch += (s->pitchRate - t->gunPitch) * 0.4f * step;
    // Saved before the two rotations and put back after them, so turning the gun cannot shift it
    // from its place on the mount.
    const TvV3d gunPos = TvFrameGetMatrix(t->gun)->pos;
    TvFrameRotate(t->gun, &kX, t->gunPitch * -600.0f, 0);
    t->gunYaw += s->yawRate * 0.4f * step;
    if (t->gunYaw >= 360.0f) t->gunYaw -= 360.0f;
    if (t->gunYaw < 0.0f) t->gunYaw += 360.0f;
    TvFrameRotate(t->gun, &kY, t->gunYaw * -300.0f, 2);
    TvFrameGetMatrix(t->gun)->pos = gunPos;
    TvFrameUpdateObjects(t->gun);
    if (turret->body) turret->body->velocity = {};
    const bool controlled = turret == MV2GetPlayerObject();
    if (controlled)
        if (TpAtomic* root = MV2FindRootAtomic(turret->clump)) TpAtomicSetFlags(root, kTpAtomicCollisionTest);
    if (t->barrelAtomic) TpAtomicSetFlags(t->barrelAtomic, kTpAtomicRender);
    Hold(turret, t);
    TvFrameGetMatrix(t->barrel)->pos.z = t->barrelRest.z - t->recoil;
    TvFrameUpdateObjects(t->barrel);
    // Each update keeps nine tenths of the kick: the 0.4 set by message 23 becomes 0.36, then
    // 0.324.
    t->recoil *= 0.9f;
    if (!controlled) Guard(turret, t);
}

void Land(MV2Object* turret, MV2DeployableTurretData* t) {
    TvMatrix* m = turret->matrix;
    if (!m) return;
    m->up = kY;
    // Rebuilds the rows around the new vertical up. The second product is needed because the old
    // right row may have been tilted; the heading is kept.
    m->at = MV2ShotUnit(TvV3dCross(m->right, m->up));
    m->right = MV2ShotUnit(TvV3dCross(m->up, m->at));
    m->pos.y -= 0.2f;
    MV2ShotSyncFrame(turret);
    // Must come after the straightening and lowering, since Hold restores exactly this copy.
    t->rest = *m;
    t->state = kMV2TurretLanded;
    t->carried = 0;
}

// Restores only the three rotation rows from the rest pose, leaving the position free to follow
// the carrier.
void PickUp(MV2Object* turret, MV2DeployableTurretData* t) {
    t->state = kMV2TurretFolding;
    t->carried = 1;
    MV2ClearTarget();
    const TvV3d push = kY;
    MV2AddForce(turret, &push);
    if (turret->body) turret->body->angularVelocity = {};
    if (turret->matrix) {
        turret->matrix->right = t->rest.right;
        turret->matrix->up = t->rest.up;
        turret->matrix->at = t->rest.at;
        MV2ShotSyncFrame(turret);
    }
}

void Answer(intptr_t p2, intptr_t v) {
    if (p2) *reinterpret_cast<intptr_t*>(p2) = v;
}

} // namespace

// Gives null unless the object runs this handler and its type reserves room for both data blocks,
// so callers must test the result.
MV2DeployableTurretData* MV2GetTurretData(MV2Object* turret) {
    if (!turret || !turret->type || turret->typeHandler != MV2DeployableTurretHandler || !turret->privateData ||
        turret->type->privateDataSize < sizeof(MV2SubData) + sizeof(MV2DeployableTurretData))
        return nullptr;
    return reinterpret_cast<MV2DeployableTurretData*>(static_cast<MV2SubData*>(turret->privateData) + 1);
}

int32_t MV2DeployableTurretSearchCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float distance,
                                          void*) {
    MV2Object* o = atomic ? MV2GetClumpObject(TpAtomicGetClump(atomic)) : nullptr;
    if (!o || !g_search.searcher || o->aiCategory != 6) return 1;
    if (MV2IsObjectFriendly(o) == MV2IsObjectFriendly(g_search.searcher)) return 1;
    // A current best of type 70 yields to the next candidate even if that one is farther: type 70
    // at 5 is replaced by a craft at 20, and bestDistance rises to 20.
    if (distance < g_search.bestDistance || (g_search.best && TypeOf(g_search.best) == 70)) {
        g_search.previous = g_search.best;
        g_search.bestDistance = distance;
        g_search.best = o;
    }
    return 1;
}

intptr_t MV2DeployableTurretHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Messages 96 and 3 come before the turret data lookup, as they deal with its size and its
    // setup. Here the turret's share is added to the size the submarine handler reported.
    if (message == 96) {
        const intptr_t r = MV2SubmarineHandler(object, 96, p1, p2);
        if (r) Answer(p2, (p2 ? *reinterpret_cast<intptr_t*>(p2) : 0) + intptr_t(sizeof(MV2DeployableTurretData)));
        return r ? 1 : 0;
    }
    if (message == 3) {
        if (!MV2SubmarineHandler(object, 3, p1, p2)) return 0;
        MV2DeployableTurretData* t = MV2GetTurretData(object);
        return t ? Create(object, t) : 0;
    }
    MV2DeployableTurretData* t = MV2GetTurretData(object);
    if (!t) return MV2SubmarineHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        if (TpAtomic* spare = MV2FindAtomicByTag(object->clump, 9)) TpAtomicSetFlags(spare, 0);
        if (object->body) object->body->velocity.y -= 0.001f * MV2ShotFrameStep();
        // The submarine update may end the turret (its death path): its record and data are
        // touched again only while its handle lives.
        const MV2ObjectHandle handle = object->handle;
        // The parts move before the submarine update, and PostUpdate corrects the pose after it.
        StateStep(object, t);
        if (!MV2ObjectHandleAlive(handle)) return 1;
        if (!MV2SubmarineHandler(object, 2, p1, p2)) return 0;
        if (!MV2ObjectHandleAlive(handle)) return 1;
        PostUpdate(object, t);
        return 1;
    }
    case 13: Answer(p2, t->magnets > 0 ? 1 : 0); return 1;
    case 14: {
        MV2Object* owner = nullptr;
        MV2ObjectSendMessage(reinterpret_cast<MV2Object*>(p2), 16, 0, reinterpret_cast<intptr_t>(&owner));
        return owner == object ? 0 : 1;
    }
    case 18:
        // Lands first, so the submarine handler gets the message with the turret already upright.
        // In other states only that handler acts.
        if (t->state == kMV2TurretDropped) Land(object, t);
        return MV2SubmarineHandler(object, message, p1, p2) ? 1 : 0;
    case 23: t->recoil = 0.4f; return 1;
    case 33:
        if (p1) {
            // Since dropSet is on, Release looks only at this far-off point and no mining site can
            // trigger a deployment.
            t->dropX = t->dropZ = -5000.0f;
            t->dropSet = 1;
        } else if (p2) {
            // The point the mission names: a position.
            const auto* at = reinterpret_cast<const TvV3d*>(p2);
            t->dropX = at->x;
            t->dropZ = at->z;
            t->dropSet = 1;
        } else {
            t->dropSet = 0;
        }
        return 1;
    case 43: Release(object, t, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 44:
        ++t->magnets;
        return MV2SubmarineHandler(object, message, p1, p2) ? 1 : 0;
    case 45: return t->state == kMV2TurretFolded ? 1 : 0;
    case 59: Answer(p2, t->state != kMV2TurretFolded ? 1 : 0); return 1;
    case 63:
        if (t->state == kMV2TurretDeployed) PickUp(object, t);
        return 1;
    case 75: return t->carried;
    case 93:
        // Acts only from the folded state, so a repeated message cannot restart the unfolding.
        if (t->state == kMV2TurretFolded) {
            t->state = kMV2TurretDropped;
            MV2ObjectSendMessage(object, 0, 1, 0);
        }
        return 1;
    default: return MV2SubmarineHandler(object, message, p1, p2);
    }
}
