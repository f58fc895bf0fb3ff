// The homing launcher and homing missiles.
#include "game/player/homing.h"

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "game/effects/effects.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/shots.h"
#include "game/player/weapons.h"

namespace {

// Fires fans of three missiles and flies each one through waiting, seeking, turning, homing and
// burnt out. The launcher fills the shared target list, creates the missiles and sends each a
// target with a delay by message 33. On message 2 a missile steers, moves, tests its path against
// the world and then looks for touching objects, which come back to it as messages 14 and 19. The
// list and its index are shared by the launcher and by seeking missiles, so a search must come
// directly before the picks that depend on it.
constexpr uint32_t kHudStandard = (97u << 16) | (189u << 8) | 255u;
// Lies far below any score within reach of the search, so the first candidate always displaces an
// empty entry.
constexpr float kEmpty = -1.0e9f;

MV2HomingTarget g_targets[3];
int32_t g_index = -1;

// Signed, so that times can be compared by the sign of their difference, which keeps working when
// the clock wraps.
int32_t Now() {
    return int32_t(MV2ShotClock());
}

MV2HomingMissile* Missile(MV2Object* object) {
    return static_cast<MV2HomingMissile*>(object->privateData);
}

struct Search {
    MV2Object* from;
    TvV3d at;
};

int32_t Consider(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    const auto* s = static_cast<const Search*>(data);
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    if (!o || o == s->from || !(o->flags & 16u) || o->aiCategory != 6) return 1;
    // The query reports atomics, so an object made of several can arrive more than once; it must
    // not fill several entries.
    for (const MV2HomingTarget& t : g_targets)
        if (t.object == o) return 1;
    const TvV3d rel = TvV3dSub(o->matrix->pos, s->from->matrix->pos);
    const float distance = MV2ShotLength(rel);
    // Direction is worth up to 50 units of distance. A target 20 units dead ahead scores 50 - 20 =
    // 30 and beats one 10 units away at a right angle, which scores -10.
    const float score = 50.0f * TvV3dDot(s->at, MV2ShotUnit(rel)) - distance;
    for (int32_t i = 0; i < 3; ++i)
        if (g_targets[i].score < score) {
            // Lower entries move down from the end, so the list stays sorted best first and the
            // third drops out.
            for (int32_t j = 2; j > i; --j)
                g_targets[j] = g_targets[j - 1];
            g_targets[i] = {o, score};
            break;
        }
    return 1;
}

// The next entry in turn: the index wraps at 3 and at an empty entry.
MV2Object* NextTarget() {
    // With a single target the index goes 0, then 1 is empty and it returns to 0, so a whole fan
    // shares that target. An empty list gives null.
    ++g_index;
    if (g_index >= 3 || !g_targets[g_index].object) g_index = 0;
    return g_targets[g_index].object;
}

void Rebuild(MV2Object* missile, const TvV3d& at) {
    MV2ShotFaceAlong(missile->matrix, at);
    MV2ShotSyncFrame(missile);
}

void StopSound(MV2Object* missile, MV2HomingMissile* d) {
    MV2StopObjectSound(missile, MV2ShotSound("BOLTMOVING"), &d->sound);
}

// Turns the velocity together with the model while keeping its speed, so the missile flies where
// it points.
void Aim(MV2Object* missile, const TvV3d& at) {
    Rebuild(missile, at);
    if (missile->body)
        missile->body->velocity = TvV3dScale(missile->matrix->at, MV2ShotLength(missile->body->velocity));
}

void Steer(MV2Object* missile, MV2HomingMissile* d) {
    const int32_t now = Now();
    MV2Object* target = MV2GetObjectRef(&d->target);
    switch (d->state) {
    case 0:
        if (now - d->nextTime < 0) return;
        if (target) {
            d->startDirection = missile->matrix->at;
            d->state = 2;
            // The 999 ms match the factor 0.001001 in the turn below, which scales the remaining
            // time to the range 1 to 0.
            d->nextTime = now + 999;
            break; // the turn starts at once
        }
        d->state = 1;
        // The random wait of 0 to 255 ms spreads out the searches of missiles launched without a
        // target.
        d->nextTime = now + int32_t(TvRandom() & 255);
        return;
    case 1:
        if (now - d->nextTime < 0) return;
        // The search also resets the index, so the pick that follows returns the best entry. The
        // missile then sends itself message 33 with a delay of -1, which returns it to state 0
        // with the wait already over.
        MV2FindHomingTargets(missile);
        if (MV2Object* found = NextTarget())
            MV2ObjectSendMessage(missile, 33, -1, reinterpret_cast<intptr_t>(found));
        else
            d->nextTime = now + 250;
        return;
    default: break;
    }
    if (d->state != 2 && d->state != 3) return;
    // A target that no longer resolves sends the missile back to seeking after a quarter of a
    // second.
    if (!target) {
        d->state = 1;
        d->nextTime = now + 250;
        return;
    }
    const TvV3d toward = MV2ShotUnit(TvV3dSub(target->matrix->pos, missile->matrix->pos));
    if (d->state == 2) {
        if (now - d->nextTime < 0) {
            // The share of the launch direction shrinks over the turn: with 333 ms left f is about
            // 0.33, so the heading is two thirds towards the target.
            const float f = float(d->nextTime - now) * 0.001001001f;
            Aim(missile, MV2ShotUnit(TvV3dAdd(TvV3dScale(toward, 1.0f - f),
                                              TvV3dScale(d->startDirection, f))));
            return;
        }
        d->state = 3;
    }
    Aim(missile, toward);
}

intptr_t Update(MV2Object* missile, MV2HomingMissile* d) {
    // Hit only marks the missile, and the removal waits for the next update, so the object is not
    // deleted while collisions are still being handled.
    if (d->exploded) {
        MV2ObjectSendMessage(missile, 4, 1, 0);
        return 1;
    }
    MV2Object* owner = MV2GetObjectRef(&d->owner);
    const int32_t age = Now() - d->created;
    const bool far = owner && MV2ShotDistanceSquared(owner->matrix->pos, missile->matrix->pos) >
                           kMV2HomingReach * kMV2HomingReach;
    // A burnt-out missile stays in the level until it is over 10 seconds old and its owner is gone
    // or more than 50 units away.
    if (d->state == 4) {
        if (age > 10000 && (!owner || far)) {
            MV2ObjectSendMessage(missile, 4, 1, 0);
            return 1;
        }
    } else if (age > 2500 || far) {
        d->state = 4;
        StopSound(missile, d);
    }
    // Must be taken before the motion step: the world test and Hit both sweep from this point to
    // the new position.
    d->lastPosition = missile->matrix->pos;
    Steer(missile, d);

    const TvV3d& pos = missile->matrix->pos;
    // Out of the water the missile has no thrust and gets gravity twice, so it drops back quickly.
    // Burnt out under water it sinks under a single gravity.
    if (pos.y >= MV2GetWaterHeight(&pos)) {
        MV2ApplyGravity(missile);
        MV2ApplyGravity(missile);
    } else if (d->state == 4) {
        MV2ApplyGravity(missile);
    } else {
        const TvV3d push = TvV3dScale(missile->matrix->at, 0.05f);
        MV2AddForce(missile, &push);
        if (TvRandom() & 1) {
            float position[3], velocity[3];
            MV2ShotPoint(pos, position);
            MV2ShotPoint(push, velocity);
            MV2CreateBubble(position, velocity, 0.05f);
        }
        MV2EmitMTrail(reinterpret_cast<uintptr_t>(missile), missile->handle, 0, 1.0f,
                      missile->matrix);
    }
    MV2IntegrateMotion(missile);
    MV2ShotSyncFrame(missile);
    if (d->state != 4) {
        if (d->spinner) {
            MV2ShotTurn(TvFrameGetMatrix(d->spinner), TvV3d{0.0f, 0.0f, 1.0f},
                        MV2ShotFrameStep() * 40.0f);
            TvFrameUpdateObjects(d->spinner);
        }
        MV2StartObjectSound(missile, MV2ShotSound("BOLTMOVING"), &d->sound, 0, 1000);
    }
    MV2TriangleHit hit;
    float fraction = 1.0f;
    TpWorld* world = TpWorldGetCurrent();
    // Testing the whole step as a line keeps a fast missile from passing through a thin surface
    // between two updates.
    if (world && MV2IntersectWorldLine(world, &d->lastPosition, &missile->matrix->pos, &hit, &fraction)) {
        MV2HomingMissileBurst(missile, &fraction);
        MV2ObjectSendMessage(missile, 4, 1, 0);
        return 1;
    }
    // The radius grows with the step so the touch test covers the path flown: a step of 2 units
    // gives 1.2, unless the model's own radius is larger.
    const float moved = MV2ShotLength(TvV3dSub(missile->matrix->pos, d->lastPosition)) * 0.6f;
    MV2ShotSetRadius(missile, moved > d->minimumRadius ? moved : d->minimumRadius);
    MV2ShotCollideTouching(missile);
    return 1;
}

// Decides whether a touched object was really struck. The touch test works with the enlarged
// radius, so the step just flown is checked against the object's triangles before the missile
// bursts.
intptr_t Hit(MV2Object* missile, MV2HomingMissile* d, MV2Object* other) {
    if (!other || other == MV2GetObjectRef(&d->owner) || other->aiCategory == 1 || d->exploded ||
        !other->clump)
        return 0;
    // Starts above 1, the end of the step, so an unchanged value means that no atomic was crossed.
    // The nearest crossing wins.
    float best = 2.0f;
    const TvV3d end = missile->matrix->pos;
    for (TpAtomic* a = MV2GetFirstAtomic(other->clump); a; a = MV2GetNextAtomic(other->clump, a)) {
        int32_t triangle = 0;
        float fraction = 0.0f;
        if (MV2IntersectAtomicLine(a, &d->lastPosition, &end, &triangle, &fraction) && fraction < best)
            best = fraction;
    }
    if (best > 1.0f) return 0;
    MV2HomingMissileBurst(missile, &best);
    // Stops further touches from bursting the missile again before the next update removes it.
    d->exploded = 1;
    MV2ShotShowModel(missile, 0);
    return 0;
}

} // namespace

// A null object just empties the list. The scores are taken from the object's position, not from
// the sphere's centre, which lies 2 units ahead of it.
void MV2FindHomingTargets(MV2Object* object) {
    for (MV2HomingTarget& t : g_targets)
        t = {nullptr, kEmpty};
    g_index = -1;
    if (!object) return;
    Search search{object, object->matrix->at};
    const TvV3d centre = TvV3dAdd(object->matrix->pos, TvV3dScale(object->matrix->at, 2.0f));
    MV2ForAllAtomicsInSphere(TpWorldGetCurrent(), &centre, 50.0f, Consider, &search);
}

const MV2HomingTarget* MV2GetHomingTargets() {
    return g_targets;
}

void MV2HomingMissileBurst(MV2Object* missile, const float* fraction) {
    MV2HomingMissile* d = Missile(missile);
    const float f = fraction ? *fraction : 1.0f;
    TvMatrix* m = missile->matrix;
    // Moves the missile back to the point of impact: from x = 10 to 14 with a fraction of 0.25 it
    // bursts at 11. A null fraction leaves it at the end of its step.
    m->pos = TvV3dAdd(d->lastPosition, TvV3dScale(TvV3dSub(m->pos, d->lastPosition), f));
    MV2ShotSyncFrame(missile);
    float position[3];
    MV2ShotPoint(m->pos, position);
    MV2CreateExplosion(position, 0.7f, 14.0f, MV2GetObjectRef(&d->owner), 0, 0x9e);
}

intptr_t MV2HomingLauncherHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1,
                                  intptr_t p2) {
    switch (message) {
    case 10: {
        if (p1 == 1) return 0;
        const auto* record = reinterpret_cast<const MV2CreationRecord*>(p2);
        if (!record || !record->matrix) return 1;
        MV2Object* shooter = record->owner;
        MV2FindHomingTargets(shooter);
        // Centre, left and right missiles start turning 200 ms apart, so the fan opens before it
        // closes in on its targets.
        static constexpr int32_t kDelays[3] = {200, 400, 600};
        static constexpr float kTurns[3] = {0.0f, 5.0f, -5.0f};
        static constexpr float kShifts[3] = {0.0f, 0.2f, -0.2f};
        for (int32_t i = 0; i < 3; ++i) {
            // Each missile gets its own copy of the matrix and record, so the turns do not add up
            // and the caller's record stays unchanged.
            TvMatrix m = *record->matrix;
            if (kTurns[i] != 0.0f) MV2ShotTurn(&m, m.up, kTurns[i]);
            m.pos = TvV3dAdd(record->matrix->pos, TvV3dScale(record->matrix->right, kShifts[i]));
            MV2CreationRecord own = *record;
            own.matrix = &m;
            float position[3];
            MV2ShotPoint(m.pos, position);
            MV2Object* missile = MV2CreateObject(394, position, &own);
            if (!missile) continue;
            // Taken before message 15, whose handling could remove the missile; the target is sent
            // only if the handle is still alive.
            const MV2ObjectHandle handle = missile->handle;
            if (shooter) MV2ObjectSendMessage(missile, 15, 0, reinterpret_cast<intptr_t>(shooter));
            MV2Object* target = NextTarget();
            if (MV2ObjectHandleAlive(handle))
                MV2ObjectSendMessage(missile, 33, kDelays[i], reinterpret_cast<intptr_t>(target));
        }
        return 1;
    }
    case 57:
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {60, kHudStandard};
        return 1;
    default: return MV2StandardWeaponHandler(weapon, message, p1, p2);
    }
}

intptr_t MV2HomingMissileHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Comes before the private data is read, because the size must be answerable while the object
    // has none.
    if (message == 96) return MV2ShotAnswerSize(p2, sizeof(MV2HomingMissile));
    MV2HomingMissile* d = Missile(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    if (intptr_t answer; MV2ShotCommonMessage(object, &d->owner, message, p2, &answer)) return answer;
    switch (message) {
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2HomingMissile{};
        d->created = Now();
        d->spinner = object->clump ? MV2FindFrameByTag(object->clump, 101) : nullptr;
        d->minimumRadius = MV2ShotModelRadius(object);
        d->nextTime = Now() + 200;
        d->lastPosition = object->matrix->pos;
        // World hits are found by the line test in Update, so the general world collision is
        // switched off for this object.
        object->typeWord &= ~kMV2ObjectCollidesWorld;
        MV2ObjectSendMessage(object, 0, 1, 0);
        object->aiCategory = 10;
        return result;
    }
    case 2: return Update(object, d);
    case 4:
        // A burnt-out missile has already stopped its sound on entering state 4.
        if (d->state != 4) StopSound(object, d);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 14:
    case 19: return Hit(object, d, reinterpret_cast<MV2Object*>(p2));
    case 33: {
        auto* target = reinterpret_cast<MV2Object*>(p2);
        if (target) MV2SetObjectRef(&d->target, target);
        else MV2ClearObjectRef(&d->target);
        // Whatever the state was, a new target restarts the wait, with p1 as the delay in
        // milliseconds. A null target leads to seeking once the wait ends.
        d->state = 0;
        d->nextTime = Now() + int32_t(p1);
        return 1;
    }
    case 34:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->target);
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}
