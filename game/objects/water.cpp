/*
 * Holds the level's water height and fog table, animates and draws the water surface, and
 * simulates the ripples, drops and splashes on it. The surface part shares gMV2Water; the effects
 * share g_ripples, which exists between MV2InitialiseRipples and MV2ShutdownRipples.
 * MV2GetWaterHeight links the two: drops, splashes and sinking debris ask it where the surface is,
 * and it answers from a pool region or from the level height. A drop that falls through the
 * surface becomes a ripple. MV2InitialiseWater has to run before surface objects are created,
 * because their handler puts the shared water material into their geometry.
 */
#include "game/objects/water.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "engine/core/image.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/material.h"
#include "engine/world/world.h"
#include "game/effects/effects.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/sky.h"
#include "game/objects/utilities.h"
#include "game/objects/world.h"
#include "shell/errors.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "shell/sounds.h"

MV2WaterState gMV2Water{};

namespace {

// Filled by MV2LoadFog; MV2ResetFog passes its address to the render state, so it has to stay a
// lasting array.
uint8_t g_fog[256];

// A fixed pool of records with an active list (newest first) and a free stack; nothing is
// allocated after it is made.
template <typename T, int32_t N> struct Pool {
    T items[N];
    // The links are slot numbers rather than pointers, and -1 ends the list in both directions.
    int32_t next[N];
    int32_t prev[N];
    int32_t head = -1;
    int32_t freeTop = 0;
    int32_t freeStack[N];
    int32_t count = 0;
    // Has to run before the first Take, since freeTop starts at 0 and the pool looks full until
    // then. The stack is filled backwards so that slot 0 is handed out first.
    void Reset() {
        head = -1;
        count = 0;
        for (int32_t i = 0; i < N; i++)
            freeStack[i] = N - 1 - i;
        freeTop = N;
    }
    // Answers null when every slot is in use, so callers must check. The record is cleared to T{}
    // first, which is why a new splash starts at age 0 without setting it. The pointer holds until
    // its slot is freed; records do not move.
    T* Take() {
        if (freeTop == 0) return nullptr;
        const int32_t i = freeStack[--freeTop];
        next[i] = head;
        prev[i] = -1;
        if (head >= 0) prev[head] = i;
        head = i;
        count++;
        items[i] = T{};
        return &items[i];
    }
    // Frees item i and answers the next one in list order.
    int32_t Free(int32_t i) {
        // Read before the slot is given up, so a loop can free and move on in one step. Item i
        // must be on the active list: freeing it twice would put the slot on the stack twice and
        // hand it to two owners.
        const int32_t after = next[i];
        if (prev[i] >= 0)
            next[prev[i]] = after;
        else
            head = after;
        if (after >= 0) prev[after] = prev[i];
        freeStack[freeTop++] = i;
        count--;
        return after;
    }
};

// Life runs from 1 down to 0 and gives the brightness, while size grows. The orientation's at and
// right axes span the flat square that is drawn.
struct Ripple {
    TvMatrix orientation;
    float size;
    float life;
};

struct Drop {
    TvV3d position;
    TvV3d velocity;
    float size;
};

// Age drives the whole look: the ring radii, the place in the height profile and the brightness
// are worked out from it at draw time. The owner is compared and not dereferenced, so it may be
// null.
struct Splash {
    MV2Object* owner;
    TvV3d position;
    float age; // seconds
    float duration;
};

constexpr int32_t kRipples = 64, kDrops = 64, kSplashes = 16;
constexpr float kSplashDuration = 1.0f;
constexpr float kDropGravity = 0.02f; // per tick
constexpr float kDropSpeed = 0.05f;   // of the velocity per tick

struct RippleState {
    bool ready;
    Pool<Ripple, kRipples> ripples;
    Pool<Drop, kDrops> drops;
    Pool<Splash, kSplashes> splashes;
    TvTexture* ripple;
    TvTexture* splash;
    TpMaterial* drop;
    // When nonzero, ripples and splashes keep the heights they were created with; when zero, they
    // are set to the water height at their place.
    int32_t surfaceMode;
    float heights[200];
    TvV3d directions[12];
    // Vertex 0 is the centre, 1 to 12 the inner ring, 13 to 24 the middle ring and 25 to 36 the
    // outer ring. It is scratch space that MV2DrawRipples refills for one splash after another.
    TvIm3DVertex mesh[37];
};
RippleState* g_ripples = nullptr;

// Frame 0 gives WATERA and WATERAM, frame 19 gives WATERT and WATERTM. The sizes 8 and 9 are the
// callers' buffer sizes and must match them.
void FrameNames(int32_t i, char* name, char* mask) {
    std::snprintf(name, 8, "WATER%c", char('A' + i));
    std::snprintf(mask, 9, "WATER%cM", char('A' + i));
}

void DestroyWaterTextures() {
    for (TvTexture*& t : gMV2Water.textures) {
        MV2KeepTexture(t); // the surface made next may take it back
        t = nullptr;
    }
}

TvTexture* ReadFrame(int32_t i) {
    char name[8], mask[9];
    FrameNames(i, name, mask);
    // The game's texture reader looks in the loaded level's folder first, then in the default
    // image folder.
    return MV2ReadKeptTexture(name, mask);
}

// Sums a sine and one of half its rate, scaled to stay within -0.5 and 0.5. The angle is in
// degrees: 512 steps of about 1.318 make 675, and 512 of about 2.197 make 1125, 1800 in all. Both
// sines are back at zero there, so the end of the table meets its start without a jump.
void FillWaves() {
    float a = 0.0f;
    for (int32_t i = 0; i < kMV2WaveSamples; i++) {
        const float value =
            (std::sin(a * 0.5f * 0.017453292f) + std::sin(a * 0.017453292f)) * 0.25f;
        gMV2Water.waves[i] = value;
        // The second copy lets a reader start at any index below kMV2WaveSamples and run a full
        // cycle on without wrapping.
        gMV2Water.waves[i + kMV2WaveSamples] = value;
        a += i < 512 ? 1.3183594f : 2.1972656f;
    }
}

float ClampTicks() {
    return gMV2FrameTimer.ticks;
}

// The looped surface sound near the water: its slot and channel while it plays, and the point
// it is attached to.
struct SurfaceSound {
    int32_t slot;
    // Nonzero while the sound plays; zero makes UpdateSurfaceSound start it again.
    int32_t channel;
    TvV3d at;
};
SurfaceSound g_surface{};

// Clearing the channel makes a second call harmless.
void StopSurfaceSound() {
    if (g_surface.channel) MV2StopSound(g_surface.slot, g_surface.channel);
    g_surface.channel = 0;
}

void UpdateSurfaceSound(const TvV3d* camera) {
    if (!camera || (MV2GetCurrentLevelId() >> 24) == 1) return;
    // Only the height difference counts, above or below the surface, because the sound is placed
    // straight over or under the camera.
    const float distance = std::fabs(camera->y - gMV2Water.height);
    if (distance >= 10.0f) {
        StopSurfaceSound();
        return;
    }
    if (!g_surface.channel) {
        g_surface.slot = MV2GetSoundSlot(MV2FindSoundByName("WATERSURFACE"));
        // A missing sound or a refused channel leaves channel at 0, so the start is tried again on
        // the next update.
        if (!g_surface.slot) return;
        g_surface.channel = MV2PlaySound(g_surface.slot, 0, 1);
        if (!g_surface.channel) return;
    }
    g_surface.at = {camera->x, gMV2Water.height, camera->z};
    // The last value falls by 1000 for each unit of distance: 2.5 units from the surface gives
    // -2500, and at 10 units the sound has already been stopped above.
    MV2PlaceSound3D(g_surface.slot, g_surface.channel, &g_surface.at, nullptr, 0,
                    float(int32_t(distance * -1000.0f)));
}

} // namespace

int32_t MV2LoadFog(const char* name) {
    char path[128];
    std::snprintf(path, sizeof path, ".\\data\\%s.fog", name ? name : "");
    TvFileInterface& f = TV_ENGINE->fileFuncs;
    void* file = f.open(path, "rb");
    // A level without its own fog file falls back to the default one; only when both fail does the
    // error box appear.
    if (!file) file = f.open(".\\data\\default.fog", "rb");
    if (!file) {
        MV2ErrorBox("Could not open default.fog file\n");
        return 0;
    }
    uint8_t table[256];
    const size_t got = f.read(table, 1, sizeof table, file);
    f.close(file);
    // A short file keeps the previous table rather than half of one.
    if (got == sizeof table) std::memcpy(g_fog, table, sizeof g_fog);
    // The result says that a file was opened, not that the table changed: a short file also ends
    // here.
    return 1;
}

const uint8_t* MV2GetFogTable() {
    return g_fog;
}

// Makes the renderer use the table that MV2LoadFog filled. The state is set between a begin and
// end of the main camera's update, and nothing happens while there is no main camera or it cannot
// begin.
void MV2ResetFog() {
    if (!gMV2MainCamera) return;
    if (TvCameraBeginUpdate(gMV2MainCamera)) {
        TvRenderStateSet(kTvRenderStateFogTable, intptr_t(g_fog));
        TvCameraEndUpdate(gMV2MainCamera);
    }
}

void MV2SetWaterHeight(float height) {
    gMV2Water.height = height;
    // Without this MV2UpdateWater would at once start moving the level back towards the old
    // target.
    gMV2Water.targetHeight = height;
}

void MV2SetWaterTargetHeight(float height) {
    gMV2Water.targetHeight = height;
}

// Tries the pool regions in order and the first match wins. The box test is cheap and loose, and
// the line test against the surface mesh then settles pools that are not rectangular. The answer
// is the top of the region's box, not the height of the hit, and any other point gets the level
// height.
float MV2GetWaterHeight(const TvV3d* point) {
    for (const MV2WaterRegion& r : gMV2Water.regions) {
        if (!(point->x > r.min.x && point->x < r.max.x && point->z > r.min.z &&
              point->z < r.max.z && point->y > r.min.y - 50.0f))
            continue;
        // The handle has to be tested before r.object is touched, since the region outlives the
        // object it was made from.
        if (!MV2ObjectHandleAlive(r.handle) || !r.object->clump) continue;
        TpAtomic* atomic = MV2GetFirstAtomic(r.object->clump);
        if (!atomic) continue;
        const TvV3d top{point->x, 5000.0f, point->z};
        // The line ends 10 units under the point, so a pool counts for points beneath its surface
        // and for those slightly above. With a surface at 20, a point at 28 probes down to 18 and
        // hits; one at 31 stops at 21 and gets the level height.
        const TvV3d bottom{point->x, point->y - 10.0f, point->z};
        if (MV2IntersectAtomicLine(atomic, &top, &bottom, nullptr, nullptr)) return r.max.y;
    }
    return gMV2Water.height;
}

// The floor of the level's landscape: the lowest point of its world's bounding box.
float MV2GetWorldDepthReference() {
    return MV2World ? TpWorldGetBBox(MV2World)->inf.y : 0.0f;
}

// Positive under the surface and negative above it: water at 5 and a point at 3 give 2. The result
// is always 1.
int32_t MV2GetWaterDepth(const TvV3d* point, float* depth) {
    *depth = MV2GetWaterHeight(point) - point->y;
    return 1;
}

// Must run while the surface clumps are still in the world, because MV2WaterSurfaceHandler takes
// them out on message 2. MV2GetWaterHeight reads the stored boxes, so a surface that moves later
// needs this run again.
void MV2SetUpWaterRegions() {
    gMV2Water.regions.clear();
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return;
    for (TpClump* c = MV2GetFirstWorldClump(world); c; c = MV2GetNextWorldClump(world, c)) {
        MV2Object* o = MV2GetClumpObject(c);
        const int32_t type = o ? int32_t(o->typeWord & kMV2ObjectTypeMask) : 0;
        // A clump with no object counts as type 0 and is skipped. The last test skips a clump that
        // is not its object's main one, so an object is not listed twice.
        if (type < 160 || type > 164 || o->clump != c) continue;
        // The box starts inside out, maximum first, so that the first vertex replaces both
        // corners. Without geometry it stays inside out and no point can fall within it.
        MV2WaterRegion r{{-10000.0f, -10000.0f, -10000.0f}, {10000.0f, 10000.0f, 10000.0f}, 0, o};
        // Message 17 is given the address of the handle that MV2GetWaterHeight later tests.
        MV2ObjectSendMessage(o, 17, 0, intptr_t(&r.handle));
        TpAtomic* atomic = MV2FindRootAtomic(o->clump);
        TpGeometry* g = atomic ? TpAtomicGetGeometry(atomic) : nullptr;
        if (g) {
            const TvV3d* v = TpMorphTargetGetVertices(TpGeometryGetMorphTarget(g, 0));
            for (int32_t i = 0; i < TpGeometryGetNumVertices(g); i++) {
                r.max = {std::max(r.max.x, v[i].x), std::max(r.max.y, v[i].y),
                         std::max(r.max.z, v[i].z)};
                r.min = {std::min(r.min.x, v[i].x), std::min(r.min.y, v[i].y),
                         std::min(r.min.z, v[i].z)};
            }
        }
        // Only the frame's position is added to the model-space box; a turn of the frame is not
        // taken into account.
        const TvV3d at = TvFrameGetLTM(MV2GetRootFrame(o->clump))->pos;
        r.max = TvV3dAdd(r.max, at);
        r.min = TvV3dAdd(r.min, at);
        gMV2Water.regions.push_back(r);
    }
}

// Releases what an earlier call made before it loads again. A missing frame gives up the ones
// already read and answers 0, so a partial set is never left behind.
int32_t MV2InitialiseWater() {
    FillWaves();
    MV2ResetWater();
    DestroyWaterTextures();
    for (int32_t i = 0; i < kMV2WaterFrames; i++) {
        TvTexture* t = ReadFrame(i);
        if (!t) {
            DestroyWaterTextures();
            return 0;
        }
        TvTextureSetFilterMode(t, 4);
        gMV2Water.textures[i] = t;
    }
    gMV2Water.material = TpMaterialCreate();
    if (!gMV2Water.material) {
        DestroyWaterTextures();
        return 0;
    }
    TpMaterialSetTexture(gMV2Water.material, gMV2Water.textures[0]);
    // Frame 0 has to agree with the texture just put into the material; MV2UpdateWater changes
    // both together.
    gMV2Water.frame = 0;
    gMV2Water.accumulator = 0.0f;
    return 1;
}

// Safe to repeat, since the material pointer is cleared. The water heights, the wave table and the
// regions are left as they are.
void MV2ResetWater() {
    StopSurfaceSound();
    if (gMV2Water.material) TpMaterialDestroy(gMV2Water.material);
    gMV2Water.material = nullptr;
    DestroyWaterTextures();
}

void MV2UpdateWater(const TvV3d* cameraPosition) {
    MV2WaterState& w = gMV2Water;
    const float step = ClampTicks();
    w.accumulator += step;
    if (w.accumulator >= 3.0f) {
        // Subtracting rather than clearing keeps the remainder, so the animation speed stays even:
        // 2.5 plus a step of 1 gives 3.5, which advances a frame and leaves 0.5. A call advances
        // one frame at most.
        w.accumulator -= 3.0f;
        w.frame = w.frame == kMV2WaterFrames - 1 ? 0 : w.frame + 1;
        // The surface objects share this one material, so changing its texture here animates them
        // together.
        if (w.material && w.textures[w.frame])
            TpMaterialSetTexture(w.material, w.textures[w.frame]);
    }
    // Far from the target the level moves at a steady 0.04 per tick. Within 0.04 it closes a
    // hundredth of the remaining gap per tick, which slows it to a gentle stop instead of stepping
    // back and forth across the target.
    const float difference = w.targetHeight - w.height;
    if (difference > 0.04f)
        w.height += 0.04f * step;
    else if (difference < -0.04f)
        w.height -= 0.04f * step;
    else
        w.height += difference * step * 0.01f;
    UpdateSurfaceSound(cameraPosition);
}

void MV2DrawWaterSurface() {
    MV2DrawWaterSurfaceForCamera(gMV2MainCamera);
}

// Draws a flat strip at the level height around the camera, but only if the surface cuts the view.
// Pool regions play no part here.
void MV2DrawWaterSurfaceForCamera(TvCamera* camera) {
    if (!camera || !camera->object.frame || !gMV2Water.textures[gMV2Water.frame]) return;
    const TvMatrix* m = TvFrameGetLTM(camera->object.frame);
    const float w = camera->viewWindow.x, h = camera->viewWindow.y, f = camera->farPlane;
    const float level = gMV2Water.height, cy = m->pos.y;
    bool crosses = false;
    const float corners[4][2] = {{w, h}, {-w, h}, {w, -h}, {-w, -h}};
    for (const auto& c : corners) {
        // World height of one corner of the far plane. If it lies on the other side of the surface
        // from the camera, the product is negative: camera at 10, level 0 and a corner at -30 give
        // -300. With no such corner nothing is drawn.
        const float y = c[0] * f * m->right.y + c[1] * f * m->up.y + cy + m->at.y * f;
        if ((y - level) * (cy - level) < 0.0f) crosses = true;
    }
    if (!crosses) return;
    TvRenderStateSet(kTvRenderStateTextureRaster,
                     intptr_t(TvTextureGetRaster(gMV2Water.textures[gMV2Water.frame])));
    const TvV3d up{0, 1, 0};
    TvV3d right;
    // Both axes are level, so the strip turns with the camera's heading but does not tilt with it.
    // The double cross product makes forward point against the view direction.
    const TvV3d cross = TvV3dCross(m->at, up);
    TvV3dNormalize(&right, &cross);
    const TvV3d forward = TvV3dCross(right, up);
    const bool above = cy > level;
    TvIm3DVertex v[20];
    float minU = 1e30f, minV = 1e30f;
    for (int32_t i = 0; i < 20; i++) {
        float x = (i & 1) ? 1.5f * f : -1.5f * f;
        if (above) x = -x; // the strip faces the camera on either side of the surface
        // Integer division drops towards zero, so vertices 0 and 1 give -5 and -4, while from
        // vertex 10 on both ends of a row agree. With a far plane of 100 the strip reaches from
        // 150 ahead of the camera to 120 behind it.
        const float z = float((i - 10) / 2) * f * 0.3f;
        TvV3d p = TvV3dAdd(m->pos, TvV3dAdd(TvV3dScale(right, x), TvV3dScale(forward, z)));
        p.y = level;
        v[i].objVertex = p;
        // Taken from the world position, so the texture stays put while the strip follows the
        // camera; it repeats every 8 units.
        v[i].u = p.x / 8.0f;
        v[i].v = p.z / 8.0f;
        minU = std::min(minU, v[i].u);
        minV = std::min(minV, v[i].v);
        v[i].red = v[i].green = v[i].blue = v[i].alpha = 255;
    }
    // Shifting by a whole number of repeats does not change the picture but keeps the coordinates
    // small far from the origin. Taking off minU itself, fraction included, would make the texture
    // slide with the camera.
    const float du = std::trunc(minU), dv = std::trunc(minV);
    for (TvIm3DVertex& x : v) {
        x.u -= du;
        x.v -= dv;
    }
    if (TvIm3DTransform(v, 20, nullptr, kTvIm3DVertexUV)) {
        TvIm3DRenderPrimitive(4);
        TvIm3DEnd();
    }
}

// Ripples, drops and splashes.

int32_t MV2InitialiseRipples() {
    MV2ShutdownRipples();
    g_ripples = new RippleState{};
    RippleState& s = *g_ripples;
    s.ripples.Reset();
    s.drops.Reset();
    s.splashes.Reset();
    s.ripple = TvTextureRead("RIPPLE", "");
    s.splash = TvTextureRead("NWSPLASH", "");
    TvTexture* drop = TvTextureRead("DROP", "");
    s.drop = TpMaterialCreate();
    if (s.drop && drop) TpMaterialSetTexture(s.drop, drop);
    if (drop) TvTextureDestroy(drop); // the material keeps its reference
    for (TvTexture* t : {s.ripple, s.splash})
        if (t) TvTextureSetFilterMode(t, 4);
    const float base = std::sin(0.7853982f);
    // The profile follows a sine from 45 to 135 degrees, shifted and scaled to run from 0 up to
    // 0.1 and back. Entry 0 gives 0, entry 50 reaches 90 degrees and gives 0.1, and entries from
    // 100 on are flat.
    for (int32_t i = 0; i < 200; i++)
        s.heights[i] =
            i < 100 ? 0.1f * (std::sin(0.7853982f + 0.015707964f * float(i)) - base) / (1 - base)
                    : 0.0f;
    // Twelve spokes 30 degrees apart, starting along +z.
    for (int32_t i = 0; i < 12; i++) {
        const TvV3d d{std::sin(float(i) * 0.5235988f), 0.0f, std::cos(float(i) * 0.5235988f)};
        TvV3dNormalize(&s.directions[i], &d);
    }
    // Texture coordinates depend only on the vertex's place in the mesh, so they are set once and
    // drawing rewrites just positions and colours. With an even number of spokes the alternating u
    // closes round the ring without a seam.
    for (int32_t i = 0; i < 37; i++) {
        TvIm3DVertex& v = s.mesh[i];
        v.u = (i & 1) ? 1.0f : 0.0f;
        v.v = i == 0 ? 1.0f : i <= 12 ? 0.75f : i <= 24 ? 0.5f : 0.0f;
    }
    return s.ripple && s.splash && s.drop ? 1 : 0;
}

void MV2ShutdownRipples() {
    if (!g_ripples) return;
    if (g_ripples->ripple) TvTextureDestroy(g_ripples->ripple);
    if (g_ripples->splash) TvTextureDestroy(g_ripples->splash);
    if (g_ripples->drop) TpMaterialDestroy(g_ripples->drop);
    delete g_ripples;
    g_ripples = nullptr;
}

void MV2SetRippleSurfaceMode(int32_t on) {
    if (g_ripples) g_ripples->surfaceMode = on;
}

int32_t MV2CountRipples() {
    return g_ripples ? g_ripples->ripples.count : 0;
}
int32_t MV2CountDrops() {
    return g_ripples ? g_ripples->drops.count : 0;
}
int32_t MV2CountSplashes() {
    return g_ripples ? g_ripples->splashes.count : 0;
}

void MV2AddDrop(const TvV3d* position, const TvV3d* velocity) {
    if (!g_ripples) return;
    Drop* d = g_ripples->drops.Take();
    // A full pool loses the new drop silently.
    if (!d) return;
    d->position = *position;
    if (velocity) {
        d->velocity = *velocity;
    } else {
        const float r1 = MV2RandomUnit(), r2 = MV2RandomUnit(), r3 = MV2RandomUnit();
        d->velocity = {r1 - 0.5f, r2 + 1.0f, r3 - 0.5f};
    }
    d->size = 0.01f;
}

// Answers 0 when no ripple was made, otherwise a value of at most 0.7 that shrinks as the level
// part of the direction grows: length 0.1 gives 0.7 / 6, about 0.117.
float MV2AddRipple(const TvV3d* position, const TvV3d* direction) {
    if (!g_ripples) return 0.0f;
    Ripple* r = g_ripples->ripples.Take();
    if (!r) return 0.0f;
    TvMatrixSetIdentity(&r->orientation);
    r->orientation.flags = 0x20003;
    r->orientation.pos = *position;
    r->size = 0.05f;
    r->life = 1.0f;
    // Drops landing in MV2UpdateRipples come through here with no direction, so they leave before
    // the MV2AddDrop below and a drop does not breed another one.
    if (!direction) return 0.7f;
    const TvV3d flat{direction->x, 0.0f, direction->z};
    const float length = TvV3dLength(&flat);
    // Too short to normalise reliably, so the ripple faces +x.
    if (length <= 0.01f) {
        r->orientation.at = {1, 0, 0};
    } else {
        TvV3dNormalize(&r->orientation.at, &flat);
        r->orientation.pos.x += (MV2RandomUnit() - 0.5f) * 0.5f;
        r->orientation.pos.z += (MV2RandomUnit() - 0.5f) * 0.5f;
        MV2AddDrop(position, nullptr);
    }
    // The at axis has just changed, so right is rebuilt to keep the drawn square's sides
    // perpendicular.
    r->orientation.right = TvV3dCross(r->orientation.up, r->orientation.at);
    return length <= 0.01f ? 0.7f : 0.7f / (length * 50.0f + 1.0f);
}

// Meant to be callable on every update while an object is in the water: a splash by the same owner
// that is younger than 0.25 seconds and within 1 unit swallows the request, sound and drop
// included.
void MV2AddObjectSplash(MV2Object* object, const TvV3d* position) {
    if (!g_ripples) return;
    auto& pool = g_ripples->splashes;
    for (int32_t i = pool.head; i >= 0; i = pool.next[i]) {
        const Splash& s = pool.items[i];
        if (s.owner != object || s.age >= 0.25f) continue;
        const TvV3d d = TvV3dSub(s.position, *position);
        if (TvV3dDot(d, d) <= 1.0f) return;
    }
    // The sound and the drop come before the pool is asked, so they still happen when no splash
    // slot is free.
    MV2PlaySoundAt(position, 30.0f, 8, 0, 0, 0);
    MV2AddDrop(position, nullptr);
    Splash* s = pool.Take();
    if (!s) return;
    s->owner = object;
    s->position = *position;
    s->duration = kSplashDuration;
}

void MV2UpdateRipples() {
    if (!g_ripples) return;
    RippleState& st = *g_ripples;
    const float ticks = gMV2FrameTimer.ticks, seconds = gMV2FrameTimer.seconds;
    for (int32_t i = st.ripples.head; i >= 0;) {
        Ripple& r = st.ripples.items[i];
        // At half a unit per second a ripple lives two seconds and grows from 0.05 to about 1.05.
        r.life -= 0.5f * seconds;
        r.size += 0.5f * seconds;
        i = r.life < 0.0f ? st.ripples.Free(i) : st.ripples.next[i];
    }
    for (int32_t i = st.drops.head; i >= 0;) {
        Drop& d = st.drops.items[i];
        d.position = TvV3dAdd(d.position, TvV3dScale(d.velocity, kDropSpeed * ticks));
        d.velocity.y -= kDropGravity * ticks;
        float depth;
        MV2GetWaterDepth(&d.position, &depth);
        // The drop must be falling as well as under the surface; otherwise one thrown upwards from
        // the water would vanish on its first update.
        if (d.velocity.y < 0.0f && depth >= 0.0f) {
            // Copied out because the slot is given back before the position is used. Ripples were
            // aged earlier in this call, so one made here starts ageing on the next.
            const TvV3d at = d.position;
            i = st.drops.Free(i);
            MV2AddRipple(&at, nullptr);
        } else {
            i = st.drops.next[i];
        }
    }
    for (int32_t i = st.splashes.head; i >= 0;) {
        Splash& s = st.splashes.items[i];
        s.age += seconds;
        // Removing a splash at its full duration keeps age / duration below 1, which the
        // brightness and profile lookup in MV2DrawRipples depend on.
        if (s.age >= s.duration) {
            i = st.splashes.Free(i);
            continue;
        }
        if (!st.surfaceMode) s.position.y = MV2GetWaterHeight(&s.position);
        i = st.splashes.next[i];
    }
}

void MV2DrawRipples(TvCamera* camera) {
    if (!g_ripples || !camera || !camera->object.frame) return;
    RippleState& st = *g_ripples;
    const TvV3d eye = TvFrameGetLTM(camera->object.frame)->pos;
    if (st.ripples.head >= 0 && st.ripple)
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(TvTextureGetRaster(st.ripple)));
    // Raises each further ripple drawn by 0.002 towards the viewer's side of the surface, so
    // overlapping ones do not lie in the same plane.
    float lift = 0.0f;
    for (int32_t i = st.ripples.head; i >= 0; i = st.ripples.next[i]) {
        const Ripple& r = st.ripples.items[i];
        const TvV3d p = r.orientation.pos, a = r.orientation.at, rt = r.orientation.right;
        const float s = r.size;
        TvV3d q = p;
        float depth;
        if (!st.surfaceMode) {
            MV2GetWaterDepth(&q, &depth);
            q.y += depth;
        }
        // Tested at the height where the ripple will be drawn, not at the stored one.
        const TvSphere sphere{q, s};
        if (TvCameraFrustumTestSphere(camera, &sphere) == kTvSphereOutside) continue;
        const bool above = eye.y > q.y;
        const TvV3d corners[4] = {TvV3dAdd(p, TvV3dScale(TvV3dSub(a, rt), s)),
                                  TvV3dAdd(p, TvV3dScale(TvV3dAdd(a, rt), s)),
                                  TvV3dSub(p, TvV3dScale(TvV3dAdd(a, rt), s)),
                                  TvV3dAdd(p, TvV3dScale(TvV3dSub(rt, a), s))};
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        // Fading is done by darkening the colour; alpha stays at 255.
        const uint8_t grey = uint8_t(std::clamp(r.life, 0.0f, 1.0f) * 255.0f);
        TvIm3DVertex v[4];
        for (int32_t c = 0; c < 4; c++) {
            v[c].objVertex = corners[c];
            // Each corner asks for its own water height, so the square follows the surface under
            // every corner.
            if (!st.surfaceMode) v[c].objVertex.y = MV2GetWaterHeight(&corners[c]);
            v[c].objVertex.y += above ? lift : -lift;
            v[c].u = uv[c][0];
            v[c].v = uv[c][1];
            v[c].red = v[c].green = v[c].blue = grey;
            v[c].alpha = 255;
        }
        if (TvIm3DTransform(v, 4, nullptr, kTvIm3DVertexUV)) {
            // Each side's pair is wound to face the camera under the pipeline's back-face test.
            if (above) {
                TvIm3DRenderTriangle(0, 1, 2);
                TvIm3DRenderTriangle(2, 1, 3);
            } else {
                TvIm3DRenderTriangle(0, 2, 1);
                TvIm3DRenderTriangle(2, 3, 1);
            }
            TvIm3DEnd();
            lift += 0.002f;
        }
    }
    TvTexture* drop = st.drop ? st.drop->texture : nullptr;
    for (int32_t i = st.drops.head; i >= 0; i = st.drops.next[i]) {
        const Drop& d = st.drops.items[i];
        MV2DrawSprite(drop, &d.position, d.size, d.size, 1.0f);
    }
    for (int32_t i = st.splashes.head; i >= 0; i = st.splashes.next[i]) {
        const Splash& sp = st.splashes.items[i];
        const float a = sp.age, dur = sp.duration;
        const uint8_t grey = uint8_t(255 - int32_t(a * 255.0f / dur));
        // Halfway through a one-second splash, age 0.5 gives grey 128 and n 100. The outer ring,
        // at radius 0.5, is then flat again, while the middle ring at 0.25 reads entry 50 and is
        // at its peak of 0.1.
        const int32_t n = std::min(int32_t(a / dur * 200.0f), 199);
        TvIm3DVertex* m = st.mesh;
        const TvV3d c = sp.position;
        m[0].objVertex = c;
        for (int32_t k = 0; k < 12; k++) {
            const TvV3d d = st.directions[k];
            m[25 + k].objVertex = {c.x + a * d.x, c.y + dur * st.heights[n], c.z + a * d.z};
            m[13 + k].objVertex = {c.x + a / 2 * d.x, c.y + dur * st.heights[n / 2],
                                   c.z + a / 2 * d.z};
            m[1 + k].objVertex = {c.x + a / 4 * d.x, c.y, c.z + a / 4 * d.z};
        }
        for (int32_t k = 0; k < 37; k++) {
            m[k].red = m[k].green = m[k].blue = grey;
            m[k].alpha = 255;
        }
        if (st.splash)
            TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(TvTextureGetRaster(st.splash)));
        if (!TvIm3DTransform(m, 37, nullptr, kTvIm3DVertexUV)) continue;
        for (int32_t s = 0; s < 2; s++) {
            uint16_t strip[26], swapped[26];
            // Band 0 joins the inner and middle rings and band 1 the middle and outer ones. The
            // thirteenth step wraps to spoke 0 to close the ring, which makes 26 indices. The
            // swapped copy has the opposite winding, so the band shows from both sides.
            for (int32_t j = 0; j <= 12; j++) {
                const int32_t jj = j % 12;
                strip[2 * j] = uint16_t(12 * s + jj + 1);
                strip[2 * j + 1] = uint16_t(12 * s + jj + 13);
                swapped[2 * j] = strip[2 * j + 1];
                swapped[2 * j + 1] = strip[2 * j];
            }
            TvIm3DRenderIndexedPrimitive(4, strip, 26);
            TvIm3DRenderIndexedPrimitive(4, swapped, 26);
        }
        TvIm3DEnd();
    }
}

// Object types.

intptr_t MV2WaterSurfaceHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    const intptr_t result = MV2ObjectDefaultHandler(object, message, p1, p2);
    if (message == 3 && result && object->clump && gMV2Water.material) {
        TpAtomic* atomic = MV2FindRootAtomic(object->clump);
        TpGeometry* g = atomic ? TpAtomicGetGeometry(atomic) : nullptr;
        if (g && TpGeometryLock(g, kTpLockPolygons)) {
            MV2SetTriangleMaterials(g, kTpNoMaterial); // the triangles let go of the old list's
            TpMaterialListDeinitialise(&g->materials);
            TpMaterialListInitialise(&g->materials);
            // The list was just emptied, so the water material gets index 0, which is the index
            // the triangles are given next.
            TpMaterialListAppendMaterial(&g->materials, gMV2Water.material);
            MV2SetTriangleMaterials(g, 0);
            TpGeometryUnlock(g);
        }
    }
    // Once out of the world the clump has no world and later updates do nothing here. The object
    // keeps the clump, so MV2GetWaterHeight can still test against it.
    if (message == 2 && object->clump) {
        if (TpWorld* world = TpClumpGetWorld(object->clump)) TpWorldRemoveClump(world, object->clump);
    }
    return result;
}

intptr_t MV2SinkingDebrisHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The time at which the object goes away is kept in the handler's first object word.
    intptr_t& end = object->words[0];
    switch (message) {
    case 2: {
        if (object->clump && object->body) {
            const TvV3d at = TvFrameGetLTM(MV2GetRootFrame(object->clump))->pos;
            // Above the water the extra gravity makes the object drop quickly; at or under the
            // surface only the default handling moves it.
            if (at.y > MV2GetWaterHeight(&at))
                for (int32_t i = 0; i < 6; i++)
                    MV2ApplyGravity(object);
        }
        // The signed difference stays right when the clock wraps: clock 5 against an end 10 units
        // earlier, just below the wrap, still gives 10.
        if (int32_t(gMV2DayClock.gameClock - uint32_t(end)) > 0) {
            MV2ObjectSendMessage(object, 4, 0, 0);
            // The object has been told to go, so the default handler must not run on it
            // afterwards.
            return 0;
        }
        break;
    }
    case 18:
    case 19:
        // Both messages are answered here and do not reach the default handler.
        object->energy = -1.0f;
        return 1;
    case 96:
        return 0;
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, message, p1, p2);
        // Set after the default handler has succeeded; the object lasts 40000 units of the game
        // clock from its creation.
        if (result) end = intptr_t(gMV2DayClock.gameClock + 40000u);
        return result;
    }
    default:
        break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

void MV2RegisterWaterHandlers() {
    // The same range of types that MV2SetUpWaterRegions collects; the two have to change together.
    for (int32_t t = 160; t <= 164; t++)
        MV2SetObjectTypeHandler(t, MV2WaterSurfaceHandler);
    for (int32_t t : {240, 288, 289, 290, 322, 325, 326, 327, 384, 385, 387})
        MV2SetObjectTypeHandler(t, MV2SinkingDebrisHandler);
}
