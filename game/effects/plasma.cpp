/*
 * Runs two fixed pools of ribbon effects held in one shared state: beams cast from an owner
 * object, and sparks that walk over a struck object's mesh. The strips, lights and materials are
 * built once at initialisation and reused by the slots until shutdown. A beam is created, then
 * shown; the update casts it, applies the hit, which may attach a spark, and lays the vertices
 * that the draw call renders. Objects are followed by handle as well as by pointer, because they
 * can die while an effect still refers to them.
 */
#include "game/effects/plasma.h"

#include "engine/core/frame.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/light.h"
#include "engine/world/material.h"
#include "engine/world/world.h"
#include "game/effects/bubbles.h"
#include "game/effects/effectbase.h"
#include "game/effects/primitives.h"
#include "game/effects/scorches.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/player/weapons.h"
#include "shell/gamemain.h"

namespace {

// Indexes both the material and the texture array. kBits serves the second beam strip and the
// spark strips; the kGlow texture goes straight to MV2DrawSprite for the glow at the hit point.
enum { kCore, kBits, kGlow, kMaterials };
constexpr const char* kMaterialNames[kMaterials] = {"CORE", "BITS", "PLASMA2"};

struct State {
    MV2PlasmaBeam beams[kMV2PlasmaBeams];
    MV2PlasmaSpark sparks[kMV2PlasmaSparks];
    TpMaterial* materials[kMaterials];
    TvTexture* textures[kMaterials];
    // Tells a repeated initialise that the pools already hold engine objects, which it then tears
    // down first.
    bool built;
};
State g = {};

TpAtomic* StripAtomic(TpClump* clump) {
    return clump ? MV2GetFirstAtomic(clump) : nullptr;
}

bool InWorld(TpClump* clump) {
    return clump && TpClumpGetWorld(clump);
}

void ShowStrip(TpClump* clump) {
    if (clump && !InWorld(clump) && MV2World) TpWorldAddClump(MV2World, clump);
}

void HideStrip(TpClump* clump) {
    if (!clump) return;
    if (TpWorld* world = TpClumpGetWorld(clump)) TpWorldRemoveClump(world, clump);
}

void HideLight(TpLight* light) {
    if (!light) return;
    if (TpWorld* world = TpLightGetWorld(light)) TpWorldRemoveLight(world, light);
}

// Takes the pointer by reference and nulls it, so a second call returns at once.
void DestroyStrip(TpClump*& clump) {
    if (!clump) return;
    HideStrip(clump);
    TpClumpDestroy(clump); // its frame goes with it
    clump = nullptr;
}

// Ends the spark but keeps its strip and light for the next one that takes the slot; they just
// leave the world.
void FreeSpark(MV2PlasmaSpark& s) {
    s.active = 0;
    HideStrip(s.strip);
    HideLight(s.light);
}

TvV3d CameraPosition() {
    return MV2CameraMatrix(gMV2MainCamera)->pos;
}

int32_t VertexCount(TpAtomic* atomic) {
    TpGeometry* geometry = atomic ? TpAtomicGetGeometry(atomic) : nullptr;
    return geometry ? TpGeometryGetNumVertices(geometry) : 0;
}

// The atomic's place among the clump's atomics that have vertices; -1 when it is not one.
int32_t AtomicNumber(TpClump* clump, TpAtomic* atomic) {
    int32_t n = 0;
    for (TpAtomic* a = MV2GetFirstAtomic(clump); a; a = MV2GetNextAtomic(clump, a)) {
        if (VertexCount(a) <= 0) continue;
        if (a == atomic) return n;
        n++;
    }
    return -1;
}

// The inverse of AtomicNumber. Both skip atomics without vertices, so the numbers agree: with
// vertex counts 12, 0 and 30 the third atomic is number 1.
TpAtomic* AtomicByNumber(TpClump* clump, uint32_t number) {
    uint32_t n = 0;
    for (TpAtomic* a = MV2GetFirstAtomic(clump); a; a = MV2GetNextAtomic(clump, a)) {
        if (VertexCount(a) <= 0) continue;
        if (n++ == number) return a;
    }
    return nullptr;
}

// Lays the strip from S toward E: n rows up to the hit, the rest piled up at it.
void BuildStrip(TpClump* clump, const TvV3d& s, const TvV3d& e, int32_t n, float vOffset) {
    TpAtomic* atomic = StripAtomic(clump);
    TpGeometry* geometry = atomic ? TpAtomicGetGeometry(atomic) : nullptr;
    if (!geometry || !clump->frame) return;
    TpGeometryLock(geometry, kTpLockVertices | kTpLockTexCoords);
    TvV3d* v = TpMorphTargetGetVertices(TpGeometryGetMorphTarget(geometry, 0));
    // The frame carries S alone, so the vertices written below are offsets from S.
    TvFrameTranslate(clump->frame, &s, kTvCombineReplace);
    TvFrameUpdateObjects(clump->frame);
    const TvV3d camera = CameraPosition();
    // Ten steps span S to E, with a row at each end of a step: row 0 at S and, when n is 10, row
    // 10 at E.
    TvV3d step = TvV3dScale(TvV3dSub(e, s), 0.1f);
    TvV3d acc = {0, 0, 0};
    for (int32_t i = 0; i < kMV2PlasmaStripRows; i++) {
        const TvV3d p = TvV3dAdd(s, TvV3dScale(step, float(i + 1)));
        // Perpendicular to both the line of sight and the beam, so the flat ribbon turns its face
        // to the camera. w is half the ribbon's width.
        const TvV3d side = MV2EffectUnit(TvV3dCross(TvV3dSub(p, camera), step));
        const TvV3d w = TvV3dScale(side, 0.08f);
        TvV3d centre = acc;
        // The sideways jitter runs from -0.05 to just under 0.05. Rows 0 and n get none, which
        // pins the beam to its start and to the hit.
        if (i != 0 && i != n)
            centre = TvV3dAdd(centre, TvV3dScale(side, float(int32_t(MV2EffectRandom() & 255) - 128) *
                                                           0.000390625f));
        // From row n on, the step shrinks tenfold per row. With n at 5, row 5 lies at 0.5 of the
        // way, row 6 at 0.51 and row 7 at 0.511, so the surplus rows gather there and the triangle
        // list can stay the same.
        if (i >= n) step = TvV3dScale(step, 0.1f);
        v[2 * i] = TvV3dSub(centre, w);
        v[2 * i + 1] = TvV3dAdd(centre, w);
        geometry->texCoords[2 * i].v = vOffset + float(i);
        geometry->texCoords[2 * i + 1].v = vOffset + float(i);
        acc = TvV3dAdd(acc, step);
    }
    TpGeometryUnlock(geometry);
}

// Applies one update's worth of a hit: a push, a spark, damage, then a message. Push and damage
// scale with the elapsed seconds, so a damageRate of 10 over 0.05 seconds deals 0.5.
void HitObject(MV2PlasmaBeam& b, MV2Object* object, TpAtomic* atomic) {
    const float seconds = MV2EffectSeconds();
    // Copied before the damage call, after which the object may be gone; the handle then decides
    // whether the pointer may still be used.
    const MV2ObjectHandle handle = object->handle;
    if (object->body) {
        // The push goes in a new random direction on each update, not along the beam.
        const TvV3d r = MV2EffectRandomDirection();
        const TvV3d force = TvV3dScale(r, seconds);
        MV2AddForce(object, &force);
        // Types whose bits 28 and 29 of words[31] hold 2 also get the opposite force as a torque.
        // It acts at a point offset by r from the root frame, or from the object's matrix when
        // there is no root.
        if (object->type && ((object->type->words[31] >> 28) & 3) == 2) {
            const TvV3d back = TvV3dScale(force, -1.0f);
            TvFrame* root = MV2GetRootFrame(object->clump);
            const TvV3d at = TvV3dAdd(root ? TvFrameGetLTM(root)->pos : object->matrix->pos, r);
            MV2AddTorque(object, &back, &at);
        }
    }
    MV2AttachPlasmaSparks(object, atomic);
    MV2Object* owner = b.owner && MV2ObjectHandleAlive(b.ownerHandle) ? b.owner : nullptr;
    const float at[3] = {b.hitPoint.x, b.hitPoint.y, b.hitPoint.z};
    MV2DamageObject(owner, object, at, b.damageRate * seconds, 0);
    if (MV2ObjectHandleAlive(handle)) MV2ObjectSendMessage(object, 78, 0, 0);
}

// The cast and the strips wait until MV2ShowPlasmaBeam has put the core strip in the world; the
// glow is stepped either way.
void UpdateBeam(MV2PlasmaBeam& b) {
    const float seconds = MV2EffectSeconds();
    if (!MV2ObjectHandleAlive(b.ownerHandle)) {
        b.active = 0;
        return;
    }
    if (InWorld(b.core) && b.owner->matrix) {
        const TvMatrix* m = b.owner->matrix;
        TvV3d s, e;
        TvV3dTransformPoints(&s, &b.start, 1, m);
        TvV3dTransformPoints(&e, &b.end, 1, m);
        MV2TriangleHit triangle;
        float t = 1.0f;
        TpAtomic* atomic = nullptr;
        int32_t rows = 10;
        // The owner's own clump is left out of the test.
        if (!MV2IntersectSceneLine(MV2World, &s, &e, &triangle, &t, &atomic, b.owner)) {
            b.hit = 0;
        } else {
            // The first frame of contact starts the glow at full strength, falling.
            if (!b.hit) {
                b.hit = 1;
                b.glowRising = 0;
                b.glow = 1.0f;
            }
            // t is the fraction of the line at which it was hit. Stopping at 95 percent of that
            // distance keeps the glow sprite in front of the surface.
            b.hitPoint = TvV3dAdd(s, TvV3dScale(TvV3dSub(e, s), 0.95f * t));
            TpClump* clump = atomic ? TpAtomicGetClump(atomic) : nullptr;
            // The callback marks a clump that belongs to an object. A hit on another clump
            // shortens the beam and has no further effect on what was struck.
            MV2Object* object = clump && TpClumpGetCallBack(clump) == MV2UpdateClumpObject
                                    ? MV2GetClumpObject(clump)
                                    : nullptr;
            if (object) {
                HitObject(b, object, atomic);
            } else if (!atomic && (MV2EffectRandom() & 127) < 64) {
                // Reached when the hit gave no atomic, and then for 64 of 128 random values, so
                // about half of such frames leave a scorch.
                const float at[3] = {b.hitPoint.x, b.hitPoint.y, b.hitPoint.z};
                MV2AddScorch(at, 0.2f, 0);
            }
            // A hit at t = 0.43 gives row 5, the first row past it. At t = 1.0 the sum is 11, cut
            // to 10 because that is the last row's index.
            rows = int32_t(10.0f * t) + 1;
            if (rows > 10) rows = 10;
            // Time is added again below, so the textures run at double speed while the beam
            // touches something.
            b.scroll += seconds;
        }
        b.scroll += seconds;
        while (b.scroll > 1.0f)
            b.scroll -= 1.0f;
        // HitObject runs code that may kill the owner or release this beam, so both are checked
        // again before the strips are rebuilt.
        if (b.active && MV2ObjectHandleAlive(b.ownerHandle)) {
            // The two offsets run in opposite directions, so the textures slide against each
            // other.
            BuildStrip(b.core, s, e, rows, 1.0f - b.scroll);
            BuildStrip(b.bits, s, e, rows, b.scroll);
        }
    }
    // During contact the glow swings between 0.5 and 1, about half a second each way. When contact
    // ends, a rise in progress still runs up to 1 before the glow falls to 0.
    if (b.glowRising) {
        b.glow += seconds;
        if (b.glow >= 1.0f) {
            b.glow = 1.0f;
            b.glowRising = 0;
        }
    } else {
        b.glow -= seconds;
        if (b.hit) {
            if (b.glow < 0.5f) b.glowRising = 1;
        } else if (b.glow < 0.0f) {
            b.glow = 0.0f;
        }
    }
}

// Lays the strip over successive vertices of the struck atomic and lets a bubble go at the
// starting vertex. Beginning one vertex further on at each update makes the strip crawl.
void UpdateSpark(MV2PlasmaSpark& s) {
    const float seconds = MV2EffectSeconds();
    s.timeLeft -= seconds;
    if (s.timeLeft < 0.0f || !MV2ObjectHandleAlive(s.objectHandle)) {
        FreeSpark(s);
        return;
    }
    MV2Object* object = s.object;
    // Over a spark's two seconds this takes about 0.4 in total.
    object->energy -= 0.2f * seconds;
    // The atomic is looked up afresh by number on each update, so a spark ends when the object's
    // clump no longer has such an atomic.
    TpAtomic* atomic = object->clump ? AtomicByNumber(object->clump, s.atomicNumber) : nullptr;
    if (!atomic || !atomic->object.frame || !s.strip || !s.strip->frame) {
        FreeSpark(s);
        return;
    }
    const TvMatrix* w = TvFrameGetLTM(atomic->object.frame);
    TpGeometry* geometry = TpAtomicGetGeometry(atomic);
    // Above zero, since AtomicByNumber passes over atomics without vertices; the modulo operations
    // below rely on that.
    const uint32_t count = uint32_t(TpGeometryGetNumVertices(geometry));
    const TpMorphTarget* target = TpGeometryGetMorphTarget(geometry, 0);
    const TvV3d* vertices = TpMorphTargetGetVertices(target);
    const uint32_t a = s.vertex % count;
    TvV3d previous;
    TvV3dTransformPoints(&previous, &vertices[a], 1, w);
    const float p0[3] = {previous.x, previous.y, previous.z};
    const TvV3d* normals = (TpGeometryGetFlags(geometry) & kTpGeometryNormals)
                               ? TpMorphTargetGetNormals(target)
                               : nullptr;
    // Held at 1 while the bubble is created, then put back so the previous value survives.
    const int32_t inView = MV2InViewUpdateFlag;
    MV2InViewUpdateFlag = 1;
    if (normals) {
        TvV3d n;
        TvV3dTransformVectors(&n, &normals[a], 1, w);
        const float velocity[3] = {n.x * 0.05f, n.y * 0.05f, n.z * 0.05f};
        MV2CreateBubble(p0, velocity, 0.04f);
    } else {
        MV2CreateBubble(p0, nullptr, 0.04f);
    }
    MV2InViewUpdateFlag = inView;

    TvMatrix* frame = TvFrameGetMatrix(s.strip->frame);
    TvMatrixSetIdentity(frame);
    // Only the position is taken over. The atomic's rotation is already in the transformed
    // vertices, so the strip's frame stays unrotated and w->pos is subtracted from them below.
    frame->pos = w->pos;
    TvFrameUpdateObjects(s.strip->frame);
    TpAtomic* stripAtomic = StripAtomic(s.strip);
    TpGeometry* strip = stripAtomic ? TpAtomicGetGeometry(stripAtomic) : nullptr;
    TvV3d q = previous;
    if (strip) {
        TpGeometryLock(strip, kTpLockVertices | kTpLockTexCoords);
        TvV3d* out = TpMorphTargetGetVertices(TpGeometryGetMorphTarget(strip, 0));
        const TvV3d camera = CameraPosition();
        float along = 0.0f;
        for (uint32_t row = 0; row < uint32_t(kMV2PlasmaStripRows); row++) {
            // Wraps round the vertex list: with 8 vertices and a at 6, the rows visit 7, 0, 1 and
            // so on.
            TvV3dTransformPoints(&q, &vertices[(a + 1 + row) % count], 1, w);
            const TvV3d d = TvV3dSub(q, previous);
            const TvV3d side =
                TvV3dScale(MV2EffectUnit(TvV3dCross(TvV3dSub(q, camera), d)), 0.1f);
            // Texture v follows the distance covered, so the pattern keeps its scale over long and
            // short hops.
            along += MV2EffectLength(d);
            out[2 * row] = TvV3dSub(TvV3dAdd(q, side), w->pos);
            out[2 * row + 1] = TvV3dSub(TvV3dSub(q, side), w->pos);
            strip->texCoords[2 * row].v = along;
            strip->texCoords[2 * row + 1].v = along;
            previous = q;
        }
        TpGeometryUnlock(strip);
    }
    // q is now the last row's point, or the starting vertex when there was no strip to lay. The
    // light is moved there before it enters the world.
    if (s.light) {
        if (TvFrame* lightFrame = s.light->object.frame) {
            TvFrameTranslate(lightFrame, &q, kTvCombineReplace);
            TvFrameUpdateObjects(lightFrame);
        }
        if (!TpLightGetWorld(s.light) && MV2World) TpWorldAddLight(MV2World, s.light);
    }
    s.vertex = (s.vertex + 1) % count;
}

// The render flag is on just for this one draw; at 0 the rest of the time, it keeps the world's
// own rendering from showing the strip.
void RenderStrip(TpClump* clump) {
    if (!InWorld(clump)) return;
    TpAtomic* atomic = StripAtomic(clump);
    if (!atomic) return;
    TpAtomicSetFlags(atomic, kTpAtomicRender);
    TpClumpRender(clump);
    TpAtomicSetFlags(atomic, 0);
}

} // namespace

// The straight layout made here lasts until BuildStrip or UpdateSpark overwrites the positions and
// v coordinates. The u coordinates, colours and triangles stay as set.
TpClump* MV2CreatePlasmaAtomic(TpMaterial* material) {
    MV2ModelParts parts;
    if (!MV2CreateModelParts(&parts, 2 * kMV2PlasmaStripRows, 20,
                             kTpGeometryTextured | kTpGeometryPreLit, false))
        return nullptr;
    TpGeometry* geometry = parts.geometry;
    // Stays at "no material" when none is given or the append fails. Index 0 counts on the list
    // being empty beforehand.
    uint16_t materialIndex = kTpNoMaterial;
    if (material && TpMaterialListAppendMaterial(&geometry->materials, material) >= 0)
        materialIndex = 0;
    TvV3d* v = TpMorphTargetGetVertices(TpGeometryGetMorphTarget(geometry, 0));
    for (int32_t k = 0; k < kMV2PlasmaStripRows; k++) {
        v[2 * k] = {0.5f, 0.0f, 0.5f * float(k)};
        v[2 * k + 1] = {-0.5f, 0.0f, 0.5f * float(k)};
        geometry->texCoords[2 * k] = {0.375f, float(k)};
        geometry->texCoords[2 * k + 1] = {0.625f, float(k)};
    }
    for (int32_t i = 0; i < 2 * kMV2PlasmaStripRows * 4; i++)
        geometry->preLight[i] = 255;
    // Two triangles join row k to row k + 1. The first pair uses vertices 0, 1, 2 and 1, 3, 2; the
    // last uses 18, 19, 20 and 19, 21, 20.
    for (int32_t k = 0; k < 10; k++) {
        const auto b = uint16_t(2 * k);
        geometry->triangles[2 * k] = {{b, uint16_t(b + 1), uint16_t(b + 2)}, kTpNoMaterial};
        geometry->triangles[2 * k + 1] = {{uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)},
                                          kTpNoMaterial};
    }
    MV2SetTriangleMaterials(geometry, materialIndex);
    const TvSphere sphere{{0, 0, 0}, 5.0f};
    TpMorphTargetSetBoundingSphere(TpGeometryGetMorphTarget(geometry, 0), &sphere);
    TpGeometrySetSurfaceProperties(geometry, 1.0f, 1.0f, 1.0f);
    TpGeometryUnlock(geometry);
    TpClump* clump = MV2JoinModelParts(parts);
    TpAtomicSetFlags(parts.atomic, 0); // neither drawn nor tested by the world
    return clump;
}

// A texture that does not load leaves its material null, and the strips are then built without
// one. Nothing enters the world here: strips wait to be shown, lights for their first spark
// update.
int32_t MV2InitialisePlasmaBeams() {
    if (g.built) MV2ShutdownPlasmaBeams();
    for (int32_t i = 0; i < kMaterials; i++) {
        g.textures[i] = MV2ReadEffectTexture(kMaterialNames[i], nullptr);
        g.materials[i] = g.textures[i] ? TpMaterialCreate() : nullptr;
        if (g.materials[i]) TpMaterialSetTexture(g.materials[i], g.textures[i]);
    }
    for (MV2PlasmaBeam& b : g.beams) {
        b = MV2PlasmaBeam{};
        b.core = MV2CreatePlasmaAtomic(g.materials[kCore]);
        b.bits = MV2CreatePlasmaAtomic(g.materials[kBits]);
    }
    for (MV2PlasmaSpark& s : g.sparks) {
        s = MV2PlasmaSpark{};
        s.strip = MV2CreatePlasmaAtomic(g.materials[kBits]);
        TvFrame* frame = TvFrameCreate();
        s.light = frame ? TpLightCreate(128) : nullptr;
        if (s.light) {
            TpLightSetRadius(s.light, 0.1f);
            TpLightSetColor(s.light, 0.9f, 0.9f, 1.0f, 1.0f);
            TpLightSetFlags(s.light, 3);
            TpLightSetFrame(s.light, frame);
        } else if (frame) {
            TvFrameDestroy(frame);
        }
    }
    g.built = true;
    return 1;
}

// Strips go before the materials they use, and materials before their textures.
void MV2ShutdownPlasmaBeams() {
    for (MV2PlasmaBeam& b : g.beams) {
        DestroyStrip(b.core);
        DestroyStrip(b.bits);
        b = MV2PlasmaBeam{};
    }
    for (MV2PlasmaSpark& s : g.sparks) {
        DestroyStrip(s.strip);
        if (s.light) {
            HideLight(s.light);
            TvFrame* frame = s.light->object.frame;
            // The frame was created separately from the light, so it is detached first and
            // destroyed on its own.
            TpLightSetFrame(s.light, nullptr);
            TpLightDestroy(s.light);
            if (frame) TvFrameDestroy(frame);
        }
        s = MV2PlasmaSpark{};
    }
    for (int32_t i = 0; i < kMaterials; i++) {
        if (g.materials[i]) TpMaterialDestroy(g.materials[i]);
        g.materials[i] = nullptr;
        MV2DestroyEffectTexture(g.textures[i]);
    }
    g.built = false;
}

// Takes the effects out of the world without destroying them. Beams keep their active flag but
// cast nothing until shown again; sparks end.
void MV2ResetPlasmaBeams() {
    for (MV2PlasmaBeam& b : g.beams) {
        HideStrip(b.core);
        HideStrip(b.bits);
        b.hit = 0;
    }
    for (MV2PlasmaSpark& s : g.sparks)
        FreeSpark(s);
}

// Claims a slot and leaves its strips as they are. Later updates test ownerHandle, so it must
// belong to owner. A glow of 0 keeps the slot's old hit point from being drawn.
MV2PlasmaBeam* MV2CreatePlasmaBeam(MV2Object* owner, uint32_t ownerHandle, float damageRate,
                                   const float* start, const float* end) {
    if (!owner || !start || !end) return nullptr;
    for (MV2PlasmaBeam& b : g.beams) {
        if (b.active) continue;
        b.active = 1;
        b.start = MV2V3d(start);
        b.end = MV2V3d(end);
        b.scroll = 0.0f;
        b.owner = owner;
        b.ownerHandle = ownerHandle;
        b.damageRate = damageRate;
        b.hit = 0;
        b.glow = 0.0f;
        b.glowRising = 0;
        return &b;
    }
    return nullptr;
}

void MV2ShowPlasmaBeam(MV2PlasmaBeam* beam) {
    if (!beam) return;
    ShowStrip(beam->core);
    ShowStrip(beam->bits);
}

// Clears the caller's pointer too, since the slot may go to another beam at the next create.
void MV2ReleasePlasmaBeam(MV2PlasmaBeam** beam) {
    if (!beam) return;
    if (*beam) (*beam)->active = 0;
    *beam = nullptr;
}

// A beam that stays on its target calls this on every hit, yet a new spark starts only once the
// object's last one has run out. With no free slot the request is dropped.
void MV2AttachPlasmaSparks(MV2Object* object, TpAtomic* atomic) {
    if (!object || !atomic || !object->clump) return;
    MV2PlasmaSpark* slot = nullptr;
    for (MV2PlasmaSpark& s : g.sparks) {
        // The search continues past a free slot, because a later one may already belong to this
        // object.
        if (s.active && s.objectHandle == object->handle) return;
        if (!s.active && !slot) slot = &s;
    }
    if (!slot) return;
    // Only an atomic of the object's clump that has vertices can carry sparks.
    const int32_t number = AtomicNumber(object->clump, atomic);
    const int32_t count = VertexCount(atomic);
    if (number < 0 || count <= 0) return;
    slot->active = 1;
    slot->object = object;
    slot->objectHandle = object->handle;
    slot->timeLeft = 2.0f;
    slot->atomicNumber = uint32_t(number);
    slot->vertex = MV2EffectRandom() % uint32_t(count);
    ShowStrip(slot->strip);
}

// Beams go first, so a spark attached by a hit has its vertices laid in the same pass.
void MV2UpdatePlasmaBeams() {
    for (MV2PlasmaBeam& b : g.beams)
        if (b.active) UpdateBeam(b);
    for (MV2PlasmaSpark& s : g.sparks)
        if (s.active) UpdateSpark(s);
}

void MV2DrawPlasmaBeams() {
    for (MV2PlasmaBeam& b : g.beams) {
        if (!b.active) continue;
        // The glow outlasts contact, so it fades out at the last hit point.
        if (b.glow > 0.0f) MV2DrawSprite(g.textures[kGlow], &b.hitPoint, 0.1f, 0.1f, b.glow);
        RenderStrip(b.core);
        RenderStrip(b.bits);
    }
    for (MV2PlasmaSpark& s : g.sparks)
        if (s.active) RenderStrip(s.strip);
}

MV2PlasmaBeam* MV2GetPlasmaBeam(int32_t index) {
    return index >= 0 && index < kMV2PlasmaBeams ? &g.beams[index] : nullptr;
}

const MV2PlasmaSpark* MV2GetPlasmaSpark(int32_t index) {
    return index >= 0 && index < kMV2PlasmaSparks ? &g.sparks[index] : nullptr;
}
