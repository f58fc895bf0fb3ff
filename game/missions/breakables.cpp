// Breakable props, settling crates, floating charges and skipping charges.
#include "game/missions/breakables.h"

#include <cmath>
#include <initializer_list>

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "game/effects/explosions.h"
#include "game/effects/trails.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"

namespace {

MV2ObjectCallback BreakableCallback(MV2Object* object) {
    // For breakables privateData holds the value message 12 stored, not a block of memory; message
    // 96 accordingly answers a size of 0.
    return MV2CallbackOf(intptr_t(object->privateData));
}

// ---- breakables ----

struct StackSearch {
    MV2Object* crate;
    int32_t found;
};

// Returning 1 continues the search and 0 ends it, which happens as soon as one crate qualifies.
int32_t StackCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* s = static_cast<StackSearch*>(data);
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    // The sphere can also touch the crate being tested, which must not count as its own support.
    if (!o || o == s->crate) return 1;
    const int32_t type = MV2TypeOf(o);
    if (type != 272 && type != 308) return 1;
    const float r = s->crate->radius;
    const TvV3d d = TvV3dSub(MV2ObjectPosition(o), MV2ObjectPosition(s->crate));
    // The test is a box around the crate scaled by its radius: with r = 2 the other centre must be
    // within 2.3 in height and within 2 in x and z.
    if (std::fabs(d.y) < 1.15f * r && std::fabs(d.x) < r && std::fabs(d.z) < r) {
        s->found = 1;
        return 0;
    }
    return 1;
}

// Looks for support in order of cost: the landscape under the centre, another crate of type 272 or
// 308, then the player's craft within 1 unit of the point one radius below.
bool Supported(MV2Object* object) {
    const float r = object->radius;
    const TvV3d centre = MV2ObjectPosition(object);
    // The line is shorter than the radius, so a crate sinks until the ground is within 0.66 of its
    // radius below the centre; with r = 3 that is 1.98.
    const TvV3d down{centre.x, centre.y - 0.66f * r, centre.z};
    if (MV2IntersectWorldLine(MV2World, &centre, &down, nullptr, nullptr)) return true;
    const TvV3d below{centre.x, centre.y - r, centre.z};
    StackSearch search{object, 0};
    MV2ForAllAtomicsInSphere(MV2World, &below, 0.5f * r, StackCallback, &search);
    if (search.found) return true;
    if (MV2Object* craft = MV2GetPlayerObject()) {
        const TvV3d v = TvV3dSub(MV2ObjectPosition(craft), below);
        if (TvV3dDot(v, v) < 1.0f) return true;
    }
    return false;
}

// Plays the sound and throws out the pieces listed for the type. Type 381 has no list and gives
// only the sound. The object itself is not ended here; the caller goes on to the default update
// with its energy below zero.
void Shatter(MV2Object* object) {
    MV2PlayObjectSound(object, 1.0f, MV2RandomBits(1) ? "BRICK2" : "BRICK1", 1000);
    const int32_t type = MV2TypeOf(object);
    const int32_t pieces272[] = {288, 289, 290}, pieces308[] = {325, 326, 327},
                  pieces383[] = {384, 384};
    const int32_t* pieces = nullptr;
    int32_t count = 0;
    if (type == 272) pieces = pieces272, count = 3;
    if (type == 308) pieces = pieces308, count = 3;
    if (type == 383) pieces = pieces383, count = 2;
    const MV2Point3 at = MV2Point(MV2ObjectPosition(object));
    for (int32_t i = 0; i < count; i++) {
        MV2Object* piece = MV2CreateObject(pieces[i], at.v, nullptr);
        if (!piece || !piece->body) continue;
        TvV3d direction, spin;
        MV2RandomDirection(&direction);
        MV2RandomDirection(&spin);
        piece->body->velocity = TvV3dScale(direction, 0.3f);
        piece->body->angularVelocity = spin;
    }
}

void BreakableUpdate(MV2Object* object) {
    const int32_t type = MV2TypeOf(object);
    MV2Object* craft = MV2GetPlayerObject();
    // Type 381 rests at an energy of exactly 10000, so any other value means something has changed
    // it. The craft's side then decides: behind the object or level with it, the energy is
    // restored; in front, along its at axis, it becomes -1 and the object shatters in this same
    // update.
    if (type == 381 && craft && object->energy != 10000.0f) {
        const float s =
            TvV3dDot(object->matrix->at, TvV3dSub(MV2ObjectPosition(craft), MV2ObjectPosition(object)));
        object->energy = s <= 0.0f ? 10000.0f : -1.0f;
    }
    // An energy of exactly 0 still counts as whole; only a negative one shatters the object.
    if (object->energy >= 0.0f) {
        if ((type == 272 || type == 308) && !Supported(object)) {
            MV2ObjectPosition(object).y -= 0.032f * MV2FrameStep();
            MV2ObjectMoved(object);
        }
    } else {
        Shatter(object);
    }
}

// ---- charges ----

void SetArming(MV2Object* object, float position) {
    if (!object->clump) return;
    for (TpAtomic* a = MV2GetFirstAtomic(object->clump); a; a = MV2GetNextAtomic(object->clump, a)) {
        TpGeometry* g = TpAtomicGetGeometry(a);
        if (!g || TpGeometryGetNumMorphTargets(g) < 2) continue; // no second shape to blend
        TpInterpolator* in = TpAtomicGetInterpolator(a);
        // The blend runs from shape 1 at position 0 to shape 0 at position 1.
        TpInterpolatorSetStartMorphTarget(in, 1);
        TpInterpolatorSetEndMorphTarget(in, 0);
        TpInterpolatorSetPosition(in, position);
    }
}

// Shared by both charges for messages 15 and 16: 15 stores the object in p2 as the owner, 16
// writes the owner to the pointer p2 holds, if there is one.
void OwnerMessages(MV2ObjectRef* owner, int32_t message, intptr_t p2) {
    if (message == 15) {
        MV2SetObjectRef(owner, reinterpret_cast<MV2Object*>(p2));
    } else if (p2) {
        *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(owner);
    }
}

void FloatingUpdate(MV2Object* object, MV2FloatingChargeData* d) {
    // The flag is set by a contact or by the end of the lifetime and acted on here at the next
    // update, so the explosion does not start inside a collision message.
    if (d->explode) {
        MV2Object* owner = MV2GetObjectRef(&d->owner);
        // The owner is the damage source only while the explosion is created; resetting it
        // afterwards keeps later damage from being put down to this owner.
        MV2SetDamageSource(owner);
        const MV2Point3 p = MV2Point(MV2ObjectPosition(object));
        MV2CreateExplosion(p.v, 0.5f, 30.0f, owner, 0, 0x9A);
        MV2SetDamageSource(nullptr);
        MV2ObjectSendMessage(object, 4, 0, 0);
        return;
    }
    // At or above the surface gravity is applied four times per update; below it the charge gains
    // a little upward speed instead, so it drifts up to the surface.
    if (MV2GetWaterHeight(&MV2ObjectPosition(object)) <= MV2ObjectPosition(object).y) {
        for (int32_t i = 0; i < 4; i++)
            MV2ApplyGravity(object);
    } else if (object->body) {
        object->body->velocity.y += 0.001f * MV2FrameStep();
    }
    d->age += MV2FrameSeconds();
    // The shape holds for the first second and then blends over 0.2 s: an age of 1.1 gives (1.1 -
    // 1.0) * 5 = 0.5.
    SetArming(object, d->age < 1.0f ? 0.0f : d->age < 1.2f ? (d->age - 1.0f) * 5.0f : 1.0f);
    if (d->age >= d->lifetime) d->explode = 1;
}

void SkipExplode(MV2Object* object, MV2SkippingChargeData* d, float fraction, bool world) {
    TvV3d& p = MV2ObjectPosition(object);
    // Moves the charge back to the point of impact on its last step. A fraction of 0.25 puts it a
    // quarter of the way from the previous position; 1 leaves it where it is.
    p = TvV3dAdd(d->previous, TvV3dScale(TvV3dSub(p, d->previous), fraction));
    MV2ObjectMoved(object);
    const MV2Point3 at = MV2Point(p);
    MV2CreateExplosion(at.v, 1.0f, 25.0f, MV2GetObjectRef(&d->owner), 3, 0x9A);
    // The negative energy marks the charge as gone off: SkipHit ignores further hits, and
    // SkipUpdate sends message 4 at its next run. After a hit on an object the charge stays hidden
    // until then; a hit on the world ends it at once.
    object->energy = -1.0f;
    if (object->clump) MV2SetAllAtomicFlags(object->clump, 0);
    if (world) MV2ObjectSendMessage(object, 4, 0, 0);
}

void SkipUpdate(MV2Object* object, MV2SkippingChargeData* d) {
    // The signed difference keeps the comparison right when the millisecond clock wraps round.
    if (int32_t(MV2GameClock() - d->end) > 0 || object->energy < 0.0f) {
        MV2ObjectSendMessage(object, 4, 0, 0);
        return;
    }
    const float step = MV2FrameStep();
    TvMatrix* m = object->matrix;
    // Must be stored before the charge moves, because the world test below, SkipHit and
    // SkipExplode all work along the line from here to the new position.
    d->previous = m->pos;
    if (TvFrame* spinner = object->clump ? MV2FindFrameByTag(object->clump, 5) : nullptr) {
        TvMatrix* s = TvFrameGetMatrix(spinner);
        // The axis is copied because the rotation changes the matrix it comes from.
        const TvV3d up = s->up;
        MV2RotateMatrixInPlace(s, &up, float(MV2GameClock() % 360), 0);
        TvFrameUpdateObjects(spinner);
    }
    float surface;
    MV2GetWaterDepth(&m->pos, &surface);
    // The depth is measured from the charge, so adding its height gives the height of the surface:
    // 3 deep at y = 10 means a surface at 13.
    surface += m->pos.y;
    MV2Body* body = object->body;
    if (body) {
        // Capping the rise here also caps highestRise, and with it the strength of the later
        // skips.
        if (body->velocity.y >= 0.5f) body->velocity.y = 0.5f;
        if (m->pos.y > surface) {
            d->airborne = 1;
            // The strongest rise seen above water is kept, as gravity has eaten it up by the time
            // the charge comes down.
            if (body->velocity.y > d->highestRise) d->highestRise = body->velocity.y;
            body->velocity.y -= 0.1f * step;
        } else if (!d->airborne) {
            for (uint32_t tag : {2u, 3u})
                if (TvFrame* f = object->clump ? MV2FindFrameByTag(object->clump, tag) : nullptr)
                    MV2EmitMTrail(uintptr_t(object), object->handle, tag, 0.6f, TvFrameGetLTM(f));
        } else {
            // Once the charge has been airborne it no longer dives: on reaching the water it is
            // set on the surface and thrown up again with its highest rise. The airborne flag
            // stays set, so this repeats at each landing.
            m->pos.y = surface;
            body->velocity.y = d->highestRise;
        }
    }
    if (d->thrust < 1.5f) d->thrust += 0.4f * step;
    const TvV3d right = m->right, at = m->at;
    // Both turns are proportional to how far the axis tilts, so they fade to nothing as at.y and
    // right.y approach zero.
    MV2RotateMatrixInPlace(m, &right, step * m->at.y, 2);
    MV2RotateMatrixInPlace(m, &at, step * m->right.y * -2.0f, 2);
    const TvV3d force = TvV3dScale(m->at, d->thrust);
    MV2AddForce(object, &force);
    MV2IntegrateMotion(object);
    MV2ObjectMoved(object);
    float fraction = 0.0f;
    // Testing the whole step, not just the end point, catches walls the charge would otherwise
    // jump over in one update.
    if (MV2IntersectWorldLine(MV2World, &d->previous, &m->pos, nullptr, &fraction)) {
        SkipExplode(object, d, fraction, true);
        return;
    }
    const float moved = MV2Length(TvV3dSub(m->pos, d->previous));
    // The radius grows with the distance covered so that the object search spans the step: a move
    // of 10 gives 6, unless minimumRadius is larger.
    object->radius = std::fmax(0.6f * moved, d->minimumRadius);
    if (TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr)
        if (MV2World) MV2CollideAtomicWithObjects(object, MV2World, root);
}

void SkipHit(MV2Object* object, MV2SkippingChargeData* d, MV2Object* other) {
    if (!other || other == MV2GetObjectRef(&d->owner) || other->aiCategory == 1) return;
    if (object->energy < 0.0f) return; // already gone off
    if (MV2TypeOf(other) == 337) {
        const TvV3d v = TvV3dSub(MV2ObjectPosition(other), MV2ObjectPosition(object));
        // 0.64 is 0.8 squared, so type 337 is hit within 0.8 of its radius: 8 units for a radius
        // of 10. No line is traced, so the charge explodes where it is.
        if (TvV3dDot(v, v) < 0.64f * other->radius * other->radius) SkipExplode(object, d, 1.0f, false);
        return;
    }
    // Starts beyond the end of the line, so a value of at most 1 after the loop means some atomic
    // was hit, and the nearest hit wins.
    float best = 2.0f;
    if (other->clump)
        for (TpAtomic* a = MV2GetFirstAtomic(other->clump); a; a = MV2GetNextAtomic(other->clump, a)) {
            float f = 0.0f;
            if (MV2IntersectAtomicLine(a, &d->previous, &MV2ObjectPosition(object), nullptr, &f) &&
                f < best)
                best = f;
        }
    if (best <= 1.0f) SkipExplode(object, d, best, false);
}

} // namespace

intptr_t MV2BreakableHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 2: BreakableUpdate(object); break;
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        object->privateData = nullptr;
        if (MV2TypeOf(object) == 381) object->energy = 10000.0f;
        return 1;
    // The callback runs before the default handler deals with message 4, while the object is still
    // intact.
    case 4: MV2RunCallback(BreakableCallback(object), object, 1); break;
    case 12: object->privateData = reinterpret_cast<void*>(p2); return 1;
    case 96: return MV2AnswerSize(p2, 0);
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2FloatingChargeHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2FloatingChargeData));
    if (message == 18) return 0;
    auto* d = MV2LevelData<MV2FloatingChargeData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        const MV2ObjectHandle self = object->handle; // the update may end it
        FloatingUpdate(object, d);
        if (!MV2ObjectHandleAlive(self)) return 1;
        break;
    }
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2FloatingChargeData{};
        d->lifetime = 15.0f + 5.0f * MV2RandomUnit();
        TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
        d->radius = root ? MV2GetBoundingRadius(root) : 0.0f;
        SetArming(object, 0.0f);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    case 12:
        if (p2 && object->body) object->body->velocity = *reinterpret_cast<const TvV3d*>(p2);
        return 1;
    case 13:
        // Hands out a pointer into the object's own matrix, not a copy: it follows the object's
        // turns and must not be used after the object is gone.
        if (p2) *reinterpret_cast<TvV3d**>(p2) = &object->matrix->at;
        return 1;
    case 14:
    case 19:
        // Contacts count only after 1.2 s, when the blend in SetArming has finished.
        if (d->age > 1.2f) d->explode = 1;
        return 0;
    case 15:
    case 16: OwnerMessages(&d->owner, message, p2); return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2SkippingChargeHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2SkippingChargeData));
    if (message == 80) return 1;
    auto* d = MV2LevelData<MV2SkippingChargeData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    // The default update is left out, since SkipUpdate integrates the motion itself and the charge
    // may be gone when it returns.
    case 2: SkipUpdate(object, d); return 1;
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2SkippingChargeData{};
        d->self = object;
        d->end = MV2GameClock() + 5000;
        TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
        d->minimumRadius = root ? MV2GetBoundingRadius(root) : object->radius;
        d->thrust = 1.5f;
        // A charge launched above the water starts as airborne and so skips at its first contact
        // with the surface instead of diving.
        d->airborne = MV2GetWaterHeight(&MV2ObjectPosition(object)) < MV2ObjectPosition(object).y;
        d->previous = MV2ObjectPosition(object);
        object->typeWord &= ~(1u << 20);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    case 12:
        // The launch velocity is the one passed in plus 1.5 along the charge's at axis.
        if (p2 && object->body)
            object->body->velocity = TvV3dAdd(*reinterpret_cast<const TvV3d*>(p2),
                                              TvV3dScale(object->matrix->at, 1.5f));
        return 1;
    case 13:
        if (p2) *reinterpret_cast<TvV3d**>(p2) = &object->matrix->at;
        return 1;
    case 14:
    case 19: SkipHit(object, d, reinterpret_cast<MV2Object*>(p2)); return 0;
    case 15:
    case 16: OwnerMessages(&d->owner, message, p2); return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2CrateSoundHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // p2 of message 18 is read as a pointer to a float, while message 19 is judged by p1. Either
    // way the message still goes on to the default handler.
    if ((message == 18 && p2 && std::fabs(*reinterpret_cast<const float*>(p2)) > 0.01f) ||
        (message == 19 && p1 <= -201))
        MV2PlayObjectSound(object, 5.0f, "CRATECOLLIDE", 0);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

void MV2RegisterBreakableHandlers() {
    for (int32_t type : {272, 308, 381, 383})
        MV2SetObjectTypeHandler(type, MV2BreakableHandler);
    MV2SetObjectTypeHandler(332, MV2FloatingChargeHandler);
    MV2SetObjectTypeHandler(334, MV2SkippingChargeHandler);
    MV2SetObjectTypeHandler(347, MV2CrateSoundHandler);
}
