/*
 * Runs a fixed pool of explosions from blast to burn-out. Creation first damages what lies in the
 * sphere, then takes a record from the free list (or reuses the oldest active one) and starts the
 * flames, ring, debris, light and bubbles its flags ask for. Each update ages those parts, pushes
 * objects at the ring's front and returns a record to the free list once all its parts have ended;
 * drawing only reads the records. Lights and streaks are made once per record at start-up and
 * reused. Until MV2InitialiseExplosions succeeds, creating, updating, drawing and resetting do
 * nothing.
 */
#include "game/effects/explosions.h"

#include <cmath>
#include <cstdio>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/light.h"
#include "engine/world/world.h"
#include "game/effects/bubbles.h"
#include "game/effects/effectbase.h"
#include "game/effects/effects.h"
#include "game/effects/scorches.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/collision.h"
#include "game/objects/dynamics.h"
#include "game/objects/objects.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/weapons.h"
#include "shell/gameinit.h"
#include "shell/sounds.h"

namespace {

// The light of a kind fades from c0 at the start to c1 at the end, as bytes of red, green and
// blue.
struct KindColours {
    uint8_t c0[3], c1[3];
};
constexpr KindColours kKinds[kMV2ExplosionKinds] = {
    {{188, 84, 255}, {0, 175, 119}},  {{244, 226, 107}, {81, 196, 4}},
    {{131, 175, 253}, {24, 32, 137}}, {{225, 109, 16}, {74, 113, 130}},
    {{231, 231, 141}, {246, 89, 22}}, {{247, 246, 184}, {250, 87, 16}},
    {{107, 142, 184}, {130, 97, 184}}, {{246, 219, 100}, {160, 56, 10}},
    {{109, 112, 203}, {253, 0, 243}}, {{64, 172, 115}, {53, 64, 3}},
};
constexpr int32_t kMaxFrames = 7;
constexpr int32_t kMaxRings = 3;

// Both heads are sentinels inside the state, not real explosions: a list is empty when its head
// points to itself, and loops stop on reaching the head. A record is on exactly one of the two
// lists while `built` is set.
struct State {
    MV2Explosion pool[kMV2Explosions];
    MV2Explosion freeHead;
    MV2Explosion activeHead;
    TvTexture* flames[kMV2ExplosionKinds][kMaxFrames];
    TvTexture* rings[kMaxRings];
    int32_t frames; // N
    int32_t ringCount; // R
    bool built;
};
State g = {};

// A damage query's state, handed to its callback: a damaged object may explode in turn and run
// a query of its own.
struct Query {
    // `damage` is the full amount before falloff, and `size` is both the query radius and the
    // falloff range. Empty slots of `hits` are null, so the list must start zeroed.
    float damage;
    float size;
    TvV3d centre;
    MV2Object* owner;
    MV2Object* hits[kMV2ExplosionHitList];
};
// The ring push's state.
struct Push {
    TvV3d centre;
    float radius;
};

// Scratch vertices shared by all flames and rings. Texture coordinates are written once at
// start-up, while positions and greys are rewritten before each draw, so nothing may rely on them
// from one draw to the next.
TvIm3DVertex g_flame[3];
TvIm3DVertex g_ring[4];
uint16_t kFlameIndices[3] = {0, 2, 1};
// The two triangles share the edge between corners 1 and 2, which DrawRing places at opposite ends
// of one diagonal.
uint16_t kRingIndices[6] = {0, 2, 1, 1, 2, 3};

// Joins each head to itself, which makes both lists empty. Records still linked are not touched,
// so the caller has to link or clear them itself.
void ResetLists() {
    g.freeHead.next = g.freeHead.previous = &g.freeHead;
    g.activeHead.next = g.activeHead.previous = &g.activeHead;
}

// Gives 0 to 1 with both ends included: 0x3FF yields steps of 1/1023. The mask must be nonzero,
// since it is also the divisor, and a run of low one bits for an even spread.
float Random01(uint32_t mask) {
    return float(MV2EffectRandom() & mask) / float(mask);
}

// Brightness goes into the colour and alpha stays at 255, so a fade here is a fade to black and
// not to transparent.
void SetGrey(TvIm3DVertex* v, int32_t n, uint8_t grey) {
    for (int32_t i = 0; i < n; i++) {
        v[i].red = v[i].green = v[i].blue = grey;
        v[i].alpha = 255;
    }
}

// Takes the light out of its world but keeps it for the record's next explosion. A light that is
// in no world is left alone, so calling this twice does no harm.
void LightOff(MV2Explosion* e) {
    if (!e->light) return;
    if (TpWorld* world = TpLightGetWorld(e->light)) TpWorldRemoveLight(world, e->light);
}

// Reads bits 28 and 29 of the type word, giving 0 to 3. An object without a type counts as kind 0,
// which neither the damage pass nor the ring pushes.
uint32_t PhysicsKind(const MV2Object* object) {
    return object->type ? (object->type->words[31] >> 28) & 3 : 0;
}

MV2Object* AtomicObject(TpAtomic* atomic) {
    TpClump* clump = atomic ? TpAtomicGetClump(atomic) : nullptr;
    return clump ? MV2GetClumpObject(clump) : nullptr;
}

// Whether the object's collision tree meets the query sphere; each such object is hit once.
bool AlreadyHitOrMissed(Query& query, MV2Object* object, TpAtomic* atomic) {
    // An object made of several atomics reaches the callback once per atomic. Finding it in the
    // list stops the later atomics from damaging it again.
    for (MV2Object* h : query.hits)
        if (h == object) return true;
    // The collision tree is tested in the atomic's own space, so the centre goes through the
    // inverse of the frame's world matrix. Without a frame, or with a matrix that can't be
    // inverted, the world centre is used as it is. The radius is passed unscaled.
    TvMatrix inverse;
    TvV3d local = query.centre;
    if (atomic->object.frame && TvMatrixInvert(&inverse, TvFrameGetLTM(atomic->object.frame)))
        TvV3dTransformPoints(&local, &query.centre, 1, &inverse);
    MV2TriangleHit hit;
    // The query asks for one hit only, since all that matters is whether the sphere meets the tree
    // at all. A miss returns true like a repeat does, and the object is not recorded, so another
    // of its atomics can still be hit.
    if (MV2CollisionTreeSphereQuery(atomic, &local, query.size, 1, &hit) == 0) return true;
    for (MV2Object*& h : query.hits)
        if (!h) {
            h = object;
            break;
        }
    return false;
}

int32_t DamageCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float distance,
                       void* data) {
    Query& query = *static_cast<Query*>(data);
    MV2Object* object = AtomicObject(atomic);
    if (!object || !object->matrix || !object->type) return 1;
    const uint32_t typeFlags = object->type->words[7];
    // Only types with a collision tree that are not puppets get the exact test; other objects are
    // accepted on the sphere query alone and are not entered in the hit list.
    if ((typeFlags & kMV2TypeCollisionTree) && !(typeFlags & kMV2TypePuppet) &&
        AlreadyHitOrMissed(query, object, atomic))
        return 1;
    const float size = query.size;
    const TvV3d position = object->matrix->pos;
    const TvV3d d = MV2EffectUnit(TvV3dSub(position, query.centre));
    // The push falls linearly from 0.05 at distance 0 to nothing at the edge: with size 4 and
    // distance 1 it is 3 / 4 * 0.05 = 0.0375. The test for size 0 avoids a division by zero.
    const float k = size != 0.0f ? (size - distance) / size * 0.05f : 0.0f;
    const uint32_t kind = PhysicsKind(object);
    if (k > 0.0f && kind != 0 && object->body) {
        const TvV3d force = TvV3dScale(d, k);
        MV2AddForce(object, &force);
        if (kind == 2) {
            const TvV3d at = TvV3dAdd(position, d);
            MV2AddTorque(object, &force, &at);
        }
    }
    // Both distances are passed because the two formulas differ: the multiplayer one uses the
    // distance between centres, the other the distance reported by the query. The multiplayer
    // result turns negative beyond its range, so only amounts above zero go on to MV2DamageObject.
    const float amount = MV2ExplosionDamageAmount(
        distance, MV2EffectLength(TvV3dSub(position, query.centre)), object->radius, size,
        query.damage, gMV2GameType == 3 || gMV2GameType == 4);
    if (amount > 0.0f) {
        const float at[3] = {query.centre.x, query.centre.y, query.centre.z};
        MV2DamageObject(query.owner, object, at, amount, 0);
    }
    return 1;
}

int32_t PushCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float distance,
                     void* data) {
    const Push& push = *static_cast<const Push*>(data);
    const float radius = push.radius;
    // Only objects in the one-unit band behind the ring's front are pushed. With a blast radius of
    // 10 the front moves about 0.33 units in a 1/30 s update, so an object standing still is
    // pushed in about three updates.
    if (!(distance > radius - 1.0f && distance < radius)) return 1;
    MV2Object* object = AtomicObject(atomic);
    if (!object || !object->matrix || PhysicsKind(object) == 0 || !object->body) return 1;
    // Small objects are pushed less: the force is 0.5 times the square of the radius, with the
    // radius capped at 1. A radius of 0.5 gives 0.125, and any radius from 1 up gives 0.5.
    const float m = object->radius < 1.0f ? object->radius : 1.0f;
    const TvV3d force = TvV3dScale(MV2EffectUnit(TvV3dSub(object->matrix->pos, push.centre)),
                                   m * m * 0.5f);
    MV2AddForce(object, &force);
    return 1;
}

// Starts one debris piece: out from the centre along a random direction.
void StartDebris(MV2Explosion* e, MV2ExplosionPiece* piece, float headSize) {
    // The unit direction serves as the velocity and also places the piece half the explosion's
    // size out from the centre. The streak is restarted there, so it doesn't trail from where its
    // last explosion ended.
    piece->velocity = MV2EffectRandomDirection();
    piece->position = TvV3dAdd(e->centre, TvV3dScale(piece->velocity, e->size * 0.5f));
    if (piece->streak) {
        const float at[3] = {piece->position.x, piece->position.y, piece->position.z};
        MV2InitialiseStreak(piece->streak, at, g.flames[e->kind][0], headSize, 1.25f, 0.9f, 1,
                            0.95f);
    }
}

void DrawFlame(const MV2Explosion& e, const MV2ExplosionFlame& f, const TvMatrix& camera) {
    const int32_t n = g.frames;
    // Progress picks a frame, and the fraction sets the blend with the following one. With 7
    // frames and progress 0.5, np is 3.5: frame 3 with a fraction of 0.5. A flame at progress 1,
    // or a count of no frames, returns here.
    const float np = float(n) * f.progress;
    const int32_t frame = int32_t(np);
    if (frame >= n) return;
    const float frac = np - float(frame);
    // The flame moves along its direction as it ages: half its swing at progress 0, none at 0.25,
    // the full swing at 0.75 and half again at 1.
    const float swing =
        f.swing * (std::sin((f.progress - 0.5f) * 6.2831855f) + 1.0f) * 0.5f;
    const TvV3d p = TvV3dAdd(f.position, TvV3dScale(f.direction, swing));
    // The direction is projected on the camera's right and up axes so that the triangle faces the
    // viewer yet points the way the flame flies. A direction straight towards or away from the
    // camera has no projection, and the right axis stands in to avoid dividing by zero.
    float dx = TvV3dDot(f.direction, camera.right), dy = TvV3dDot(f.direction, camera.up);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length < 1e-5f) {
        dx = 1.0f;
        dy = 0.0f;
    } else {
        dx /= length;
        dy /= length;
    }
    const TvV3d a = TvV3dScale(TvV3dAdd(TvV3dScale(camera.right, dx), TvV3dScale(camera.up, dy)),
                               f.scale);
    // b is a turned a quarter circle in the camera plane. The base runs from p - a + b to p - a -
    // b and the tip lies at p + a, so the flame is twice its scale both in width and in length.
    const TvV3d b = TvV3dScale(TvV3dAdd(TvV3dScale(camera.right, -dy), TvV3dScale(camera.up, dx)),
                               f.scale);
    g_flame[0].objVertex = TvV3dAdd(TvV3dSub(p, a), b);
    g_flame[1].objVertex = TvV3dSub(TvV3dSub(p, a), b);
    g_flame[2].objVertex = TvV3dAdd(p, a);
    const uint32_t kind = f.kind < uint32_t(kMV2ExplosionKinds) ? f.kind : 0;
    const uint8_t next = uint8_t(int32_t(frac * 255.0f));
    auto draw = [&](int32_t index, uint8_t grey) {
        TvTexture* texture = g.flames[kind][index];
        if (!texture) return; // a missing frame draws nothing
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(TvTextureGetRaster(texture)));
        SetGrey(g_flame, 3, grey);
        if (!TvIm3DTransform(g_flame, 3, nullptr, kTvIm3DVertexUV)) return;
        TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, kFlameIndices, 3);
        TvIm3DEnd();
    };
    // The two greys add up to 255, so the brightness is handed from one frame to the next: a
    // fraction of 0.5 gives 127 to the next frame and 128 to the current one. The last frame has
    // no successor and fades to black.
    if (frame < n - 1) {
        draw(frame + 1, next);
        draw(frame, uint8_t(255 - next));
    } else {
        draw(frame, uint8_t(255 - next));
    }
    (void)e;
}

void DrawRing(const MV2Explosion& e, const TvMatrix& camera) {
    const TvV3d& at = camera.at;
    const float r = e.blastRadius * e.ringProgress;
    // s and t are perpendicular to the ring's direction and to each other, so the quad lies flat
    // in the ring's plane instead of facing the camera. Its corners are r from the centre, and so
    // r is half the diagonal.
    TvV3d s = TvV3dScale(MV2EffectUnit(TvV3dCross(e.ringDirection, at)), 1.0f);
    TvV3d t = TvV3dCross(s, e.ringDirection);
    s = TvV3dScale(s, r);
    t = TvV3dScale(t, r);
    if (TvV3dDot(at, t) < 0.0f) {
        s = TvV3dScale(s, -1.0f);
        t = TvV3dScale(t, -1.0f);
    }
    // The ring can be seen from either side. Turning s round when its direction points against the
    // camera's at axis reverses the triangles' order, which keeps their winding the same as seen
    // from the camera.
    if (TvV3dDot(at, e.ringDirection) < 0.0f) s = TvV3dScale(s, -1.0f);
    g_ring[0].objVertex = TvV3dAdd(e.centre, t);
    g_ring[1].objVertex = TvV3dAdd(e.centre, s);
    g_ring[2].objVertex = TvV3dSub(e.centre, s);
    g_ring[3].objVertex = TvV3dSub(e.centre, t);
    const int32_t rings = g.ringCount;
    if (rings <= 0) return;
    // The ring brightens from black to full at half its life and darkens again by its end.
    const float gLevel = std::sin(e.ringProgress * 3.1415927f) * 255.0f;
    const int32_t whole = int32_t(e.ringFramePosition);
    // The position keeps growing and the remainder loops it through the frames. With three frames,
    // a position of 4.25 and a level of 200, frame 2 is drawn at 50 and frame 1 at 150.
    const int32_t i = whole % rings;
    const float frac = e.ringFramePosition - float(whole);
    const int32_t next = int32_t(gLevel * frac);
    auto draw = [&](int32_t index, int32_t grey) {
        TvTexture* texture = g.rings[index];
        if (!texture) return;
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(TvTextureGetRaster(texture)));
        SetGrey(g_ring, 4, MV2WrapByte(float(grey)));
        if (!TvIm3DTransform(g_ring, 4, nullptr, kTvIm3DVertexUV)) return;
        TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, kRingIndices, 6);
        TvIm3DEnd();
    };
    draw((i + 1) % rings, next);
    draw(i, int32_t(gLevel) - next);
}

} // namespace

// Outside multiplayer, with radius 1, size 4 and damage 100, a distance of 4 leaves e = 3, and 100
// - (3 - 2) / 2 * 100 gives 50. Inside the object's radius e is negative, which means full damage.
// In multiplayer the same object with its centre 2 away takes (5 - 2) * 100 / 5 = 60, and the
// result drops below zero past radius + size, so callers must check the sign.
float MV2ExplosionDamageAmount(float distance, float centreDistance, float radius, float size,
                               float damage, bool multiplayer) {
    if (multiplayer) {
        const float s = radius + size;
        return s != 0.0f ? (s - centreDistance) * damage / s : 0.0f;
    }
    const float e = distance - radius;
    if (e >= size) return 0.0f;
    if (e < size * 0.5f) return damage;
    return damage - (e - size * 0.5f) / (size - size * 0.5f) * damage;
}

int32_t MV2InitialiseExplosions() {
    // Clearing first makes a second start possible without leaking textures or lights, and frees
    // textures kept from a start that failed.
    MV2ShutdownExplosions();
    char name[32], mask[40];
    for (int32_t kind = 0; kind < kMV2ExplosionKinds; kind++) {
        int32_t found = 0;
        for (int32_t f = 0; f < kMaxFrames; f++) {
            std::snprintf(name, sizeof name, "explo%d%c", kind, 'a' + f);
            g.flames[kind][f] = MV2ReadEffectTexture(name, name, true);
            // Frames are lettered from 'a' without gaps: the first missing one ends the search for
            // its kind.
            if (!g.flames[kind][f]) break;
            found++;
        }
        g.frames = found;
    }
    g.ringCount = 0;
    for (int32_t r = 0; r < kMaxRings; r++) {
        std::snprintf(name, sizeof name, "ering%c", 'a' + r);
        std::snprintf(mask, sizeof mask, "%sm", name);
        g.rings[r] = MV2ReadEffectTexture(name, mask, true);
        if (!g.rings[r]) break;
        g.ringCount++;
    }
    // Missing flames are tolerated, but fewer than two ring frames fail the start. `built` then
    // stays false, and the textures already read are kept until the next shutdown.
    if (g.ringCount < 2) return 0;
    ResetLists();
    // Each record gets its light, frame and streaks here, once. They stay with it through later
    // explosions, so creation must set fields one by one and never assign a fresh record.
    for (MV2Explosion& e : g.pool) {
        e = MV2Explosion{};
        e.lightProgress = 1.0f;
        MV2EffectLinkAfter(&g.freeHead, &e);
        const float origin[3] = {0, 0, 0};
        for (MV2ExplosionPiece& piece : e.debris)
            piece.streak = MV2CreateStreak(origin, nullptr, 0.1f, 0.8f, 0.95f, 1, 0.95f);
        e.light = TpLightCreate(128);
        e.lightFrame = TvFrameCreate();
        if (e.light) {
            TpLightSetFlags(e.light, 3);
            if (e.lightFrame) TpLightSetFrame(e.light, e.lightFrame);
        }
    }
    constexpr float flameUV[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
    for (int32_t i = 0; i < 3; i++) {
        g_flame[i].u = flameUV[i][0];
        g_flame[i].v = flameUV[i][1];
    }
    constexpr float ringUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int32_t i = 0; i < 4; i++) {
        g_ring[i].u = ringUV[i][0];
        g_ring[i].v = ringUV[i][1];
    }
    SetGrey(g_flame, 3, 255);
    SetGrey(g_ring, 4, 255);
    g.built = true;
    return 1;
}

void MV2ShutdownExplosions() {
    // Only a completed start has lights and frames to release, whereas the textures below are
    // freed in either case, because a failed start can leave some loaded.
    if (g.built) {
        for (MV2Explosion& e : g.pool) {
            // The light leaves the world and lets go of its frame before either is destroyed, so
            // neither the world nor the light keeps a pointer to something gone.
            LightOff(&e);
            if (e.light) {
                TpLightSetFrame(e.light, nullptr);
                TpLightDestroy(e.light);
            }
            if (e.lightFrame) TvFrameDestroy(e.lightFrame);
            e = MV2Explosion{};
        }
    }
    for (auto& kind : g.flames)
        for (TvTexture*& t : kind)
            MV2DestroyEffectTexture(t);
    for (TvTexture*& t : g.rings)
        MV2DestroyEffectTexture(t);
    ResetLists();
    g.frames = g.ringCount = 0;
    g.built = false;
}

void MV2CreateExplosion(const float* position, float size, float damage, MV2Object* owner,
                        uint32_t kind, uint32_t flags) {
    if (!position || !g.built) return;
    if (kind >= uint32_t(kMV2ExplosionKinds)) kind = 0;
    const TvV3d centre = MV2V3d(position);
    if (damage != 0.0f) {
        // Damage is dealt before a record is taken, since a damaged object may explode and come
        // back into this function. Such inner explosions finish with the lists before this one
        // touches them.
        Query query{damage, size, centre, owner, {}};
        if (MV2World) MV2ForAllAtomicsInSphere(MV2World, &centre, size, DamageCallback, &query);
        MV2AddScorch(position, size < 0.5f ? size : 0.5f, 0);
        // The splash appears only when the water surface is less than the explosion's size above
        // or below the centre.
        if (std::fabs(centre.y - MV2GetWaterHeight(&centre)) < size)
            MV2AddObjectSplash(nullptr, &centre);
    }
    // With the free list empty, the active record with the lowest birth frame is reused, and on a
    // tie the one nearest the head. It is already active, so it isn't linked again and keeps its
    // place in the list.
    MV2Explosion* e = g.freeHead.next;
    if (e != &g.freeHead) {
        MV2EffectUnlink(e);
        MV2EffectLinkAfter(&g.activeHead, e);
    } else {
        e = nullptr;
        for (MV2Explosion* a = g.activeHead.next; a != &g.activeHead; a = a->next)
            if (!e || a->birthFrame < e->birthFrame) e = a;
        if (!e) return;
    }
    if (flags & kMV2ExplosionSound) {
        const char* sound = "EXPLOSIONSMALL";
        if (size >= 1.0f) sound = (MV2EffectRandom() & 1) ? "EXPLOSION" : "EXPLOSION2";
        MV2PlaySoundAt(&centre, 10.0f, MV2EffectSound(sound), 0, 0, 2000);
    }
    e->birthFrame = MV2EffectFrame();
    e->size = size;
    // This radius scales the ring, its push and the culling sphere, not the damage. Size 2 gives
    // 10 in most games and 2 in game types 3 and 4.
    e->blastRadius = (gMV2GameType == 3 || gMV2GameType == 4) ? size : size * 5.0f;
    e->kind = kind;
    e->centre = centre;
    e->flameCount = 0;
    if (size != 0.0f) {
        // The count is 4 to 8, within the flame array. Speeds of 1.5 to 2.5 per second let a flame
        // burn for about 0.4 to 0.67 seconds.
        e->flameCount = 4 + int32_t(MV2EffectRandom() % 5);
        for (int32_t i = 0; i < e->flameCount; i++) {
            MV2ExplosionFlame& f = e->flames[i];
            f.swing = Random01(0x3FF) * 0.33f;
            f.speed = 1.5f + Random01(0x3FF);
            f.scale = (0.33f + Random01(0x3FF) * 0.66f) * size;
            f.progress = 0.0f;
            f.position = centre;
            f.kind = kind;
            f.direction = MV2EffectRandomDirection();
        }
    }
    if (flags & kMV2ExplosionRing) {
        e->ringActive = 1;
        e->ringGrowth = 1.0f;
        e->ringProgress = 0.0f;
        e->ringFramePosition = 0.0f;
        // The ring lives one second at a growth of 1, and its frames change at 24 / count per
        // second: 8 for three frames, 12 for two.
        e->ringFrameRate = g.ringCount ? 24.0f / float(g.ringCount) : 0.0f;
        e->ringDirection = MV2EffectRandomDirection();
    } else {
        e->ringActive = 0;
    }
    e->debrisCount = 0;
    if (flags & kMV2ExplosionDebrisPieces) {
        e->debrisCount = size == 0.0f ? 1 : 10;
        for (int32_t i = 0; i < e->debrisCount; i++)
            StartDebris(e, &e->debris[i], 0.05f + Random01(0x3FF) * 0.05f);
    }
    // This replaces the plain debris when both flags are set: all twelve pieces are started
    // afresh, with an upward velocity and scattered around a point above the centre.
    if (flags & kMV2ExplosionRisingDebris) {
        e->debrisCount = kMV2ExplosionDebris;
        for (MV2ExplosionPiece& piece : e->debris) {
            StartDebris(e, &piece, 0.5f);
            piece.velocity.y += 3.0f;
            piece.position.y += 3.0f;
            piece.position = TvV3dAdd(piece.position, TvV3dScale(MV2EffectRandomDirection(), 6.0f));
        }
    }
    // A reused record may still have its light in the world. It has to come out before it is moved
    // and added again, and it stays out if this explosion asks for no light.
    LightOff(e);
    e->lightProgress = 1.0f;
    if ((flags & kMV2ExplosionLight) && e->light) {
        e->lightProgress = 0.0f;
        if (e->lightFrame) {
            TvFrameTranslate(e->lightFrame, &centre, kTvCombineReplace);
            TvFrameUpdateObjects(e->lightFrame);
        }
        TpLightSetRadius(e->light, size * 5.0f);
        if (MV2World) TpWorldAddLight(MV2World, e->light);
    }
    if (flags & kMV2ExplosionBubbles) {
        // The count is cut to a whole number: size 2 gives 16 bubbles, and a size under 0.125
        // gives none. Each drifts outwards along the direction it was placed in.
        const int32_t n = int32_t(size * 8.0f);
        for (int32_t i = 0; i < n; i++) {
            const TvV3d d = MV2EffectRandomDirection();
            const TvV3d p = TvV3dAdd(centre, TvV3dScale(d, size * 0.1f));
            const TvV3d v = TvV3dScale(d, size * 0.02f);
            const float at[3] = {p.x, p.y, p.z}, velocity[3] = {v.x, v.y, v.z};
            MV2CreateBubble(at, velocity, size * 0.1f);
        }
    }
}

void MV2UpdateExplosions() {
    if (!g.built) return;
    const float dt = MV2EffectSeconds();
    for (MV2Explosion* e = g.activeHead.next; e != &g.activeHead;) {
        // The successor is saved first, because moving a finished record to the free list
        // overwrites its links.
        MV2Explosion* next = e->next;
        bool done = true;
        for (int32_t i = 0; i < e->flameCount; i++) {
            MV2ExplosionFlame& f = e->flames[i];
            if (f.progress < 1.0f) f.progress += dt * f.speed;
            if (f.progress < 1.0f) done = false;
        }
        if (e->ringActive) {
            e->ringProgress += e->ringGrowth * dt;
            e->ringFramePosition += e->ringFrameRate * dt;
            // On its last step the ring is switched off but still pushes once, at its full radius
            // or slightly beyond.
            if (e->ringProgress >= 1.0f) e->ringActive = 0;
            Push push{e->centre, e->blastRadius * e->ringProgress};
            if (MV2World)
                MV2ForAllAtomicsInSphere(MV2World, &e->centre, push.radius, PushCallback, &push);
            if (e->ringActive) done = false;
        }
        const float drag = MV2GetMediumDrag(12);
        for (int32_t i = 0; i < e->debrisCount; i++) {
            MV2ExplosionPiece& piece = e->debris[i];
            piece.velocity.y -= dt * 0.5f;
            piece.velocity = TvV3dScale(piece.velocity, drag);
            piece.position = TvV3dAdd(piece.position, TvV3dScale(piece.velocity, dt));
            const float head[3] = {piece.position.x, piece.position.y, piece.position.z};
            // A nonzero result from MV2UpdateStreak counts as a finished streak. Debris without a
            // streak never holds the record back.
            if (piece.streak && !MV2UpdateStreak(piece.streak, head)) done = false;
        }
        if (e->lightProgress < 1.0f) {
            e->lightProgress += dt;
            if (e->lightProgress < 1.0f) {
                // The colour mixes from c0 to c1 while a cosine dims it to black over one second.
                // For kind 3 at p = 0.5, red is 0.707 * (0.5 * 225 + 0.5 * 74) / 255, about 0.41.
                const float p = e->lightProgress;
                const float k = std::cos(p * 1.5707964f);
                const KindColours& c = kKinds[e->kind];
                float rgb[3];
                for (int32_t i = 0; i < 3; i++)
                    rgb[i] = k * ((1.0f - p) * float(c.c0[i]) + p * float(c.c1[i])) / 255.0f;
                if (e->light) TpLightSetColor(e->light, rgb[0], rgb[1], rgb[2], 1.0f);
                done = false;
            } else {
                LightOff(e);
            }
        }
        if (done) {
            MV2EffectUnlink(e);
            MV2EffectLinkAfter(&g.freeHead, e);
        }
        e = next;
    }
}

void MV2DrawExplosions(TvCamera* camera) {
    if (!g.built) return;
    const TvMatrix& m = *MV2CameraMatrix(camera);
    for (MV2Explosion* e = g.activeHead.next; e != &g.activeHead; e = e->next) {
        // The blast sphere decides whether anything of the explosion is drawn, and the smaller
        // core sphere then decides on the flames alone. A null camera skips both tests. Flames and
        // rings set only the texture raster, so blending and depth states are whatever the caller
        // left.
        const TvSphere blast = {e->centre, e->blastRadius};
        if (camera && TvCameraFrustumTestSphere(camera, &blast) == kTvSphereOutside) continue;
        const TvSphere core = {e->centre, e->size};
        if (e->flameCount > 0 &&
            (!camera || TvCameraFrustumTestSphere(camera, &core) != kTvSphereOutside))
            for (int32_t i = 0; i < e->flameCount; i++)
                DrawFlame(*e, e->flames[i], m);
        if (e->ringActive && e->ringProgress < 1.0f) DrawRing(*e, m);
        for (int32_t i = 0; i < e->debrisCount; i++)
            if (e->debris[i].streak) MV2DrawStreak(e->debris[i].streak);
    }
}

void MV2ResetExplosions() {
    if (!g.built) return;
    for (MV2Explosion* e = g.activeHead.next; e != &g.activeHead;) {
        MV2Explosion* next = e->next;
        // Unlike a shutdown, this keeps lights, frames and streaks with their records. The light
        // must leave the world here, because free records are not updated and nothing else would
        // remove it until reuse.
        LightOff(e);
        e->lightProgress = 1.0f;
        MV2EffectUnlink(e);
        MV2EffectLinkAfter(&g.freeHead, e);
        e = next;
    }
}

MV2Explosion* MV2FirstExplosion() {
    return g.built && g.activeHead.next != &g.activeHead ? g.activeHead.next : nullptr;
}

// The record passed in must still be on the active list. One that has gone back to the free list
// would lead the walk along that list, where the active head is never met.
MV2Explosion* MV2NextExplosion(MV2Explosion* explosion) {
    return explosion && explosion->next != &g.activeHead ? explosion->next : nullptr;
}

int32_t MV2ExplosionFrameCount() {
    return g.frames;
}

int32_t MV2ExplosionRingCount() {
    return g.ringCount;
}
