// The bullet gun and its swept bullets (type 145).
#include "game/player/bulletgun.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/world.h"
#include "game/effects/effects.h"
#include "game/objects/dynamics.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "game/player/weapons.h"
#include "shell/errors.h"
#include "shell/gameinit.h"

namespace {

// Moves bullets by hand, one straight step per update, and meters the gun that fires them. A
// bullet's update first cuts the step short at the world, then runs a sphere query whose callback
// cuts it further at objects, and at last either moves the bullet or explodes it. The callback
// takes its ray from g_sweep and leaves its result there, so that state must be filled right
// before the query and sweeps must not nest. The gun keeps its own charge and shot interval,
// refilled by its update message and spent by its firing message.
constexpr uint32_t kHudStandard = (97u << 16) | (189u << 8) | 255u;
constexpr float kSpeed = kMV2BulletSpeed;

// One list serves the data of every bullet gun, so a record must go back here and not to the
// general heap.
TvFreeList* g_gunData = nullptr;

// The sweep of one bullet step; valid only during one query.
struct Sweep {
    MV2Object* bullet;
    MV2BulletData* data;
    TvV3d start;
    // Not scaled by the step, so hit parameters are in the same measure as the step length.
    TvV3d direction;
    // Starts as the step length and is only lowered, so what remains is the nearest entry found.
    float best;
    // The object that last lowered best; null when nothing did.
    MV2Object* hit;
};
Sweep g_sweep;

MV2BulletData* Bullet(MV2Object* object) {
    return static_cast<MV2BulletData*>(object->privateData);
}

// Objects of category 10 are passed over except types 333, 332 and 291, so a category 10 object of
// type 291 can be struck while one of type 290 cannot. Types 55 and 296 are passed over whatever
// their category.
bool SkipInSweep(MV2Object* other) {
    if (other == g_sweep.bullet || other == MV2GetObjectRef(&g_sweep.data->owner)) return true;
    const int32_t type = MV2ShotTypeOf(other);
    if (other->aiCategory == 10 && type != 333 && type != 332 && type != 291) return true;
    return type == 55 || type == 296;
}

// The ray against every triangle of the atomic, in the atomic's own frame.
void SweepTriangles(TpAtomic* atomic) {
    TpGeometry* geometry = TpAtomicGetGeometry(atomic);
    TpMorphTarget* target = geometry ? TpGeometryGetMorphTarget(geometry, 0) : nullptr;
    const TvV3d* vertices = target ? TpMorphTargetGetVertices(target) : nullptr;
    const TpTriangle* triangles = geometry ? TpGeometryGetTriangles(geometry) : nullptr;
    if (!vertices || !triangles || !atomic->object.frame) return;
    const int32_t nv = TpGeometryGetNumVertices(geometry);
    const int32_t nt = TpGeometryGetNumTriangles(geometry);
    TvMatrix inverse;
    TvMatrixInvert(&inverse, TvFrameGetLTM(atomic->object.frame));
    TvV3d origin, direction;
    TvV3dTransformPoints(&origin, &g_sweep.start, 1, &inverse);
    // The direction must not be normalised again here. Left as transformed, a parameter along the
    // local ray equals the one along the world ray: in a frame scaled by 2 both the distance and
    // the direction halve, so a hit at 4 stays 4 and can be compared with g_sweep.best.
    TvV3dTransformVectors(&direction, &g_sweep.direction, 1, &inverse);
    for (int32_t i = 0; i < nt; ++i) {
        const TpTriangle& t = triangles[i];
        // A triangle that names a vertex past the array is dropped before anything is read through
        // it.
        if (t.vertex[0] >= nv || t.vertex[1] >= nv || t.vertex[2] >= nv) continue;
        const TvV3d a = vertices[t.vertex[0]];
        const TvV3d e1 = TvV3dSub(vertices[t.vertex[1]], a);
        const TvV3d e2 = TvV3dSub(vertices[t.vertex[2]], a);
        const TvV3d p = TvV3dCross(direction, e2);
        const float det = TvV3dDot(e1, p);
        // Near zero the ray runs along the triangle's plane, or the triangle has no area, and the
        // division below would blow up. Taking the absolute value keeps both facings, so back
        // faces stop a bullet too.
        if (std::fabs(det) < 1e-06f) continue;
        const float inv = 1.0f / det;
        const TvV3d s = TvV3dSub(origin, a);
        const float u = TvV3dDot(s, p) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        const TvV3d q = TvV3dCross(s, e1);
        const float v = TvV3dDot(direction, q) * inv;
        // Outside the triangle: u 0.7 and v 0.5 each pass alone, but their sum of 1.2 lies beyond
        // the far edge.
        if (v < 0.0f || u + v > 1.0f) continue;
        const float hit = TvV3dDot(e2, q) * inv;
        // A negative parameter lies behind the start; a larger one is hidden by something nearer.
        if (hit >= 0.0f && hit < g_sweep.best) g_sweep.best = hit;
    }
}

// A null name plays nothing, as when the bullet's life runs out in the open.
void HitSound(const TvV3d& at, const char* name) {
    if (name) MV2ShotPlayAt(at, 30.0f, name, 1000);
}

// The step field drives the bullet: -1 spends one update standing still, 0 takes it clear of its
// owner, and 1 is normal flight. Life and both hit tests apply only once it is above 0.
intptr_t Update(MV2Object* bullet, MV2BulletData* d) {
    // Tested before any movement, so a flagged bullet goes without a sweep or an explosion.
    if (d->destroy) {
        MV2ObjectSendMessage(bullet, 4, 1, 0);
        return 1;
    }
    const TvV3d at = bullet->matrix->at;
    const TvV3d pos = bullet->matrix->pos;
    MV2Object* owner = MV2GetObjectRef(&d->owner);
    float step;
    if (d->step < 0 || (d->step == 0 && !owner)) {
        step = 0.0f;
        d->step = 0;
    } else if (d->step == 0) {
        // Out of the owner's bounding sphere first, so the bullet never strikes its shooter.
        const TvV3d rel = TvV3dSub(pos, owner->matrix->pos);
        const float b = TvV3dDot(at, rel);
        const float r = MV2ShotModelRadius(owner);
        const float disc = b * b - 4.0f * (TvV3dDot(rel, rel) - r * r);
        step = disc >= 0.0f ? (std::sqrt(disc) - b) * 0.5f + 0.05f : 0.05f;
        d->step = 1;
    } else {
        // A frame of 0.02 seconds gives a step of 3.5 units.
        step = MV2ShotFrameSeconds() * kSpeed;
    }
    const char* sound = nullptr;
    if (d->step > 0) {
        d->life -= MV2ShotFrameSeconds();
        // When life runs out in this update both tests are skipped, and the bullet explodes
        // silently at the end of its full step.
        if (d->life > 0.0f) {
            TpWorld* world = TpWorldGetCurrent();
            const TvV3d end = TvV3dAdd(pos, TvV3dScale(at, step));
            MV2TriangleHit hit;
            float fraction = 1.0f;
            if (world && step > 0.0f && MV2IntersectWorldLine(world, &pos, &end, &hit, &fraction)) {
                d->life = 0.0f;
                // Shortened before the object sweep, so nothing behind the wall can be struck: 3.5
                // units with a fraction of 0.4 leaves 1.4.
                step *= fraction;
                sound = MV2ShotWorldHitSoundName();
            }
            if (world && step > 0.0f) {
                g_sweep = {bullet, d, pos, at, step, nullptr};
                const TvV3d centre = TvV3dAdd(pos, TvV3dScale(at, step * 0.5f));
                // The smallest sphere that holds the whole step: for 3.5 units it is centred 1.75
                // ahead with radius 1.75.
                MV2ForAllAtomicsInSphere(world, &centre, step * 0.5f, MV2BulletSweepCallback, nullptr);
                // Only an object nearer than the wall gets here, and its sound then replaces the
                // wall's.
                if (g_sweep.best < step) {
                    d->life = 0.0f;
                    step = g_sweep.best;
                    if (g_sweep.hit) sound = MV2ShotHitSoundName(MV2ShotMaterialClass(g_sweep.hit));
                }
            }
        }
    }
    const TvV3d end = TvV3dAdd(pos, TvV3dScale(at, step));
    if (d->step > 0 && d->life <= 0.0f) {
        // Drawn back 0.2 along the flight, so the burst sits in front of the surface and not in
        // it.
        const TvV3d point = TvV3dSub(end, TvV3dScale(at, 0.2f));
        HitSound(point, sound);
        float position[3];
        MV2ShotPoint(point, position);
        // Names the owner for the explosion alone; without the reset after it, later damage could
        // be put down to this owner.
        MV2SetDamageSource(owner);
        MV2CreateExplosion(position, 0.5f, 2.0f, owner, 6, 0x86);
        MV2SetDamageSource(nullptr);
        MV2ObjectSendMessage(bullet, 4, 1, 0);
        return 1;
    }
    bullet->matrix->pos = end;
    MV2ShotSyncFrame(bullet);
    return 1;
}

} // namespace

// Projects the centre on the ray, then steps back by half the chord; direction must have unit
// length. With a centre 10 ahead, radius 2 and *best 12, b is 10, diff is 4 and the entry is 8,
// which becomes *best. With *best at 7 it returns 0 and leaves *best alone.
int32_t MV2RaySphereEntry(const float* centre, float radius, const float* start,
                          const float* direction, float* best) {
    const TvV3d c{centre[0], centre[1], centre[2]};
    const TvV3d s{start[0], start[1], start[2]};
    const TvV3d dir{direction[0], direction[1], direction[2]};
    const TvV3d rel = TvV3dSub(c, s);
    const float b = TvV3dDot(rel, dir);
    const float r2 = radius * radius;
    const bool inside = TvV3dDot(rel, rel) < r2;
    // A sphere behind the start counts only if the start is inside it.
    if (!(b > 0.0f || inside)) return 0;
    const float diff = r2 - (TvV3dDot(rel, rel) - b * b);
    if (diff <= 0.0f) return 0;
    float t = b - std::sqrt(diff);
    if (t < 0.0f) t = 0.0f; // started inside: the entry is the start
    // A sphere that is only entered past the end of the step is not met.
    if (t >= *best) return 0;
    *best = t;
    return 1;
}

// Objects without the collision tree flag are met as a sphere of the object's radius about the
// atomic's centre; flagged ones are tested by triangle. It goes on after a hit because a later
// atomic may be nearer.
int32_t MV2BulletSweepCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void*) {
    MV2Object* other = MV2GetClumpObject(TpAtomicGetClump(atomic));
    if (!other || SkipInSweep(other)) return 1;
    float start[3], direction[3];
    MV2ShotPoint(g_sweep.start, start);
    MV2ShotPoint(g_sweep.direction, direction);
    const float before = g_sweep.best;
    if (!(other->type && (other->type->words[7] & kMV2TypeCollisionTree))) {
        float centre[3];
        MV2ShotPoint(TpAtomicGetWorldBoundingSphere(atomic)->center, centre);
        // A bullet whose owner is gone names nobody and leaves the attacker named before.
        MV2Object* owner = MV2GetObjectRef(&g_sweep.data->owner);
        // The entry test stands first because it also lowers best, which must happen whatever the
        // game type or owner.
        if (MV2RaySphereEntry(centre, other->radius, start, direction, &g_sweep.best) && owner &&
            (gMV2GameType == 3 || gMV2GameType == 4) && other == MV2GetPlayerObject())
            MV2SetLastAttacker(owner);
    } else {
        const TvSphere* sphere = TpAtomicGetWorldBoundingSphere(atomic);
        float centre[3];
        MV2ShotPoint(sphere->center, centre);
        // A copy, since the ray may enter the bounding sphere and still miss every triangle.
        float probe = g_sweep.best;
        if (MV2RaySphereEntry(centre, sphere->radius, start, direction, &probe))
            for (TpAtomic* a = MV2GetFirstAtomic(other->clump); a; a = MV2GetNextAtomic(other->clump, a))
                SweepTriangles(a);
    }
    // One comparison covers both branches above.
    if (g_sweep.best < before) g_sweep.hit = other;
    return 1;
}

intptr_t MV2BulletGunHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1, intptr_t p2) {
    auto* d = weapon ? static_cast<MV2BulletGunData*>(weapon->handlerData) : nullptr;
    switch (message) {
    case 3:
        if (!weapon) return 0;
        d = static_cast<MV2BulletGunData*>(MV2ShotGunDataAlloc(&g_gunData, sizeof(MV2BulletGunData), "Could not create free list for bullet",
                                                 "Bullet data alloc error"));
        if (!d) return 0;
        *d = {1.0f, 0.0f};
        // The gun starts full, but the interval starts at 0, so the first shot waits more than
        // 0.16 seconds.
        weapon->handlerData = d;
        return 1;
    case 4:
        if (weapon) MV2ShotGunDataFree(g_gunData, &weapon->handlerData);
        return 1;
    case 2:
        if (d) {
            // An empty gun fills in 2.5 seconds. Firing every 0.16 seconds regains 0.064 for each
            // 0.1 spent, so steady fire still drains it.
            d->charge += MV2ShotFrameSeconds() * 0.4f;
            if (d->charge > 1.0f) d->charge = 1.0f;
            d->sinceLastShot += MV2ShotFrameSeconds();
        }
        return 1;
    case 10:
        if (p1 == 1) return 0;
        // Answers 1 and spends nothing while the gun is not ready. The charge must exceed the 0.1
        // a shot costs, so it cannot fall below 0.
        if (!d || !(d->charge > 0.1f) || !(d->sinceLastShot > 0.16f)) return 1;
        d->sinceLastShot = 0.0f;
        d->charge -= 0.1f;
        return 0;
    case 57:
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {16, kHudStandard};
        return 1;
    case 60:
        if (p2) *reinterpret_cast<float*>(p2) = d ? d->charge : 0.0f;
        return 1;
    default: return MV2StandardWeaponHandler(weapon, message, p1, p2);
    }
}

intptr_t MV2BulletHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Answered before the private data is looked at, so it works for an object that has none.
    if (message == 96) return MV2ShotAnswerSize(p2, sizeof(MV2BulletData));
    MV2BulletData* d = Bullet(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    // In a match each player's view is its craft's own: a bullet flies from the craft's middle
    // along its nose, through the middle of the view, and leaves the craft on its second update.
    if (message == 15 && p2 && object->matrix && (gMV2GameType == 3 || gMV2GameType == 4)) {
        object->matrix->pos = reinterpret_cast<MV2Object*>(p2)->matrix->pos;
        MV2ShotSyncFrame(object);
    }
    // Message 15 also comes through here after the move above.
    if (intptr_t answer; MV2ShotCommonMessage(object, &d->owner, message, p2, &answer)) return answer;
    switch (message) {
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2BulletData{};
        d->life = kMV2BulletLife;
        // Makes the first update stand still, which leaves the launch messages time to place and
        // aim the bullet.
        d->step = -1;
        MV2ShotShowModel(object, 1);
        MV2ObjectSendMessage(object, 0, 1, 0);
        MV2AttachTrail(object);
        return result;
    }
    case 2: return Update(object, d);
    case 4:
        MV2StopObjectSound(object, MV2ShotSound("BOLTMOVING"), &d->sound);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 87:
        if (p2) {
            // Only this row steers the flight, so the other two are left alone. The vector should
            // have unit length, as Update multiplies it by distances.
            object->matrix->at = *reinterpret_cast<const TvV3d*>(p2);
            MV2ShotSyncFrame(object);
        }
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}
