/*
 * Keeps the day clock and turns it into a sky: a textured plane that follows the camera, the sun
 * and moon, and the direction of the level's directional light. MV2GetDaylight derives the phase
 * and its value from the clock and stores them in gMV2DayClock. MV2UpdateSkyPlaces uses them to
 * place the bodies in g_sky, and MV2RenderSky draws from both, so a frame advances the clock,
 * updates the places and then draws. Textures and model may come in either order, because
 * MV2LoadSky and MV2BuildSkyModel each join the two when the other is already there.
 */
#include "game/objects/sky.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/light.h"
#include "engine/world/material.h"
#include "engine/world/world.h"
#include "game/effects/effects.h"
#include "game/objects/levels.h"
#include "game/objects/lighting.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/objects/world.h"
#include "game/player/player.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"

MV2DayClock gMV2DayClock{};

namespace {

// The material is a borrowed pointer: the model's geometry holds the references, so it is good
// only while the model lives and is cleared with it. The offsets run from the camera, and
// sunDirection is the sun's offset at unit length.
struct SkyState {
    TpClump* model;
    TpMaterial* material;
    TvTexture* clouds;
    TvTexture* sun;
    TvTexture* moon;
    TvV3d sunOffset;
    TvV3d moonOffset;
    TvV3d sunDirection;
};
SkyState g_sky{};

// The level's directional light shines from the sun: its frame's at axis, along which it shines,
// points from the sun towards the scene.
void AimSunLight(const TvV3d& towardsSun) {
    TvFrame* frame = gMV2DirectionalLight ? gMV2DirectionalLight->object.frame : nullptr;
    if (!frame || TvV3dDot(towardsSun, towardsSun) < 1e-6f) return;
    TvMatrix* m = TvFrameGetMatrix(frame);
    m->at = TvV3dScale(towardsSun, -1.0f);
    // Any up that is not along the light will do; the right axis completes the frame.
    const TvV3d y = std::fabs(m->at.y) < 0.9f ? TvV3d{0, 1, 0} : TvV3d{1, 0, 0};
    // With the sun overhead, at is (0, -1, 0), so the x axis is crossed instead: the y axis would
    // give a right axis of no length.
    const TvV3d right = TvV3dCross(y, m->at);
    TvV3dNormalize(&m->right, &right);
    m->up = TvV3dCross(m->at, m->right);
    // The axes were written straight into the matrix, so the matrix and then the objects on the
    // frame have to be brought up to date.
    TvMatrixUpdate(m);
    TvFrameUpdateObjects(frame);
}

bool OnLevelZero() {
    return (MV2GetCurrentLevelId() >> 24) == 0;
}

float FarClip() {
    return gMV2MainCamera ? gMV2MainCamera->farPlane : 1.0f;
}

} // namespace

int32_t MV2ResetDayClock() {
    gMV2DayClock.gameClock = 0;
    gMV2DayClock.dayClock = 0;
    return 1;
}

void MV2AdvanceDayClock() {
    const uint32_t ms = uint32_t(gMV2FrameTimer.milliseconds);
    gMV2DayClock.gameClock += ms;
    gMV2DayClock.dayClock += ms;
}

// Hours are 24ths of the day length, counted from the start of the day phase: hour 12 gives 900000
// ms, a phase of 0.5, which is still day. The game clock is left alone.
void MV2SetTimeOfDay(float hour) {
    gMV2DayClock.dayClock = uint32_t(float(kMV2DayLength) * hour * 0.041666668f);
}

// The day clock runs on unwrapped and is reduced to a fraction of a day here. Day fills 0 to 0.66,
// dusk ends at 0.76, night at 0.9 and dawn at 1. The phase value rises from 0 to 1 in each of them
// but dusk, where it falls from 1 to 0, so it can serve as the light level: 0.71 is dusk at 0.5.
// Off level zero the stored phase is not touched.
float MV2GetDaylight() {
    if (!OnLevelZero()) return 1.0f;
    const float minimum = MV2GetMinimumLightLevel();
    const float phase = float(gMV2DayClock.dayClock % kMV2DayLength) / float(kMV2DayLength);
    MV2DayClock& c = gMV2DayClock;
    if (phase < 0.66f) {
        c.phase = kMV2Day;
        c.phaseValue = phase * 1.5151515f;
        return 1.0f;
    }
    if (phase < 0.76f) {
        c.phase = kMV2Dusk;
        c.phaseValue = (0.76f - phase) * 10.0f;
        return std::max(c.phaseValue, minimum);
    }
    if (phase < 0.9f) {
        c.phase = kMV2Night;
        c.phaseValue = (phase - 0.76f) * 7.1428585f;
        return minimum;
    }
    c.phase = kMV2Dawn;
    c.phaseValue = 1.0f - (1.0f - phase) * 10.0f;
    return std::max(c.phaseValue, minimum);
}

TpClump* MV2GetSkyModel() {
    return g_sky.model;
}

const TvV3d* MV2GetSunOffset() {
    return &g_sky.sunOffset;
}

const TvV3d* MV2GetMoonOffset() {
    return &g_sky.moonOffset;
}

TpClump* MV2BuildSkyModel() {
    if (g_sky.model) return g_sky.model;
    // The model is built once, so the far plane at this moment fixes its size until MV2FreeSky.
    const float f = FarClip();
    MV2ModelParts parts;
    // Pre-light colours, which make it full-bright below: without them it would draw black.
    if (!MV2CreateModelParts(&parts, 4, 2, kTpGeometryTextured | kTpGeometryPreLit, true))
        return nullptr;
    TpGeometry* geometry = parts.geometry;
    TpMaterial* material = parts.material;
    if (g_sky.clouds) TpMaterialSetTexture(material, g_sky.clouds);
    TpMaterialListAppendMaterial(&geometry->materials, material);
    TpMaterialDestroy(material); // the list holds its own reference
    g_sky.material = material;
    const float e = 8.0f * f, t = 8.046875f;
    TpMorphTarget* target = TpGeometryGetMorphTarget(geometry, 0);
    const TvV3d corners[4] = {{-e, 0, -e}, {e, 0, -e}, {e, 0, e}, {-e, 0, e}};
    const TpTexCoords uv[4] = {{0, t}, {t, t}, {t, 0}, {0, 0}};
    for (int32_t i = 0; i < 4; i++) {
        target->vertices[i] = corners[i];
        geometry->texCoords[i] = uv[i];
    }
    // The triangles start without a material, so that MV2SetTriangleMaterials finds no old
    // reference to release and only takes the new ones.
    geometry->triangles[0] = {{0, 1, 2}, kTpNoMaterial};
    geometry->triangles[1] = {{0, 2, 3}, kTpNoMaterial};
    MV2SetTriangleMaterials(geometry, 0);
    TpGeometrySetSurfaceProperties(geometry, 1.0f, 1.0f, 1.0f);
    // The corners lie e along both x and z, so the sphere must reach e times the root of two.
    const TvSphere sphere{{0, 0, 0}, e * std::sqrt(2.0f)};
    TpMorphTargetSetBoundingSphere(target, &sphere);
    TpGeometryUnlock(geometry);
    MV2SetGeometryFullBright(geometry);
    g_sky.model = MV2JoinModelParts(parts);
    return g_sky.model;
}

int32_t MV2LoadSky() {
    // Each level load makes the sky again: the pictures the last one let go of are taken back.
    g_sky.clouds = MV2ReadKeptTexture("CLOUDS", "");
    g_sky.sun = MV2ReadKeptTexture("SUN", "SUNM");
    g_sky.moon = MV2ReadKeptTexture("MOON", "MOONM");
    // A model that outlived the last load gets the new clouds here; one built later picks them up
    // in MV2BuildSkyModel.
    if (g_sky.material && g_sky.clouds) TpMaterialSetTexture(g_sky.material, g_sky.clouds);
    return 1;
}

void MV2FreeSky() {
    if (g_sky.model) {
        MV2DestroyClump(g_sky.model);
        TpClumpDestroy(g_sky.model);
    }
    g_sky.model = nullptr;
    g_sky.material = nullptr;
    for (TvTexture** t : {&g_sky.clouds, &g_sky.sun, &g_sky.moon}) {
        MV2KeepTexture(*t); // the sky made next may take it back
        *t = nullptr;
    }
}

// Replaces the frame's translation instead of adding to it, so repeated calls do not drift. The
// height comes from the level, not from the camera.
static void PlaceSky(float x, float z) {
    TvFrame* frame = g_sky.model ? MV2GetRootFrame(g_sky.model) : nullptr;
    if (!frame) return;
    const TvV3d at{x, MV2GetSkyHeight(), z};
    TvFrameTranslate(frame, &at, kTvCombineReplace);
}

int32_t MV2InitialiseSky() {
    MV2BuildSkyModel();
    const TvV3d* start = MV2GetStartPosition();
    PlaceSky(start ? start->x : 0.0f, start ? start->z : 0.0f);
    return 1;
}

void MV2PlaceSkyAtCamera(TvCamera* camera) {
    if (!g_sky.model || !MV2GetLevelSkyFlag() || !camera || !camera->object.frame) return;
    const TvV3d p = TvFrameGetLTM(camera->object.frame)->pos;
    PlaceSky(p.x, p.z);
}

// The line from the camera towards a body hits nothing (the player's object ignored).
static bool SkyInSight(const TvV3d& from, const TvV3d& offset) {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return true;
    const TvV3d to = TvV3dAdd(from, offset);
    return !MV2TraceLine(world, &from, &to, nullptr, nullptr, nullptr, nullptr,
                         MV2GetPlayerObject());
}

void MV2UpdateSkyPlaces() {
    if (!MV2GetLevelSkyFlag() || !gMV2MainCamera) return;
    const float s = 1.5f * FarClip();
    // Called for the phase and value it stores; the light level is not needed.
    MV2GetDaylight();
    const float p = gMV2DayClock.phaseValue;
    // The paths meet where the phases change. By day the sun goes from (s, s, s) over (0, s, 0) to
    // (-s, s, -s), where dusk takes over with p at 1 and lowers it to the horizon while the moon
    // rises at (s, 0, 0). At night the sun's offset is left as it was, so the light keeps its last
    // direction.
    switch (gMV2DayClock.phase) {
    case kMV2Day:
        g_sky.sunOffset = {s - 2 * s * p, s, s - 2 * s * p};
        break;
    case kMV2Dusk:
        g_sky.sunOffset = {-s, s * p, -s};
        g_sky.moonOffset = {s, s * (1 - p), 0};
        break;
    case kMV2Night:
        g_sky.moonOffset = {s - 2 * s * p, s, 0};
        break;
    default:
        g_sky.sunOffset = {s, s * p, s};
        g_sky.moonOffset = {-s, s * (1 - p), 0};
        break;
    }
    TvV3dNormalize(&g_sky.sunDirection, &g_sky.sunOffset);
    g_sky.sunOffset = TvV3dScale(g_sky.sunDirection, s);
    AimSunLight(g_sky.sunDirection);
}

void MV2RenderSky() {
    if (!MV2GetLevelSkyFlag() || !gMV2MainCamera || !gMV2MainCamera->object.frame) return;
    const int32_t phase = gMV2DayClock.phase;
    const float p = gMV2DayClock.phaseValue;
    const float b = phase == kMV2Dusk || phase == kMV2Dawn ? p : 1.0f;
    const float m = phase == kMV2Dusk || phase == kMV2Dawn ? 1 - p : 1.0f;

    const TvV3d camera = TvFrameGetLTM(gMV2MainCamera->object.frame)->pos;
    const float d = MV2GetWaterHeight(&camera) - camera.y;
    // Below the water surface the sun fades with depth: at 1 unit t is 0.2 and the sun keeps 0.6
    // of its brightness, and from 2.5 units down nothing is drawn.
    const float t = std::max(0.2f * d, 0.0f);
    if (d >= 5.0f || t >= 0.5f) return;
    if (phase != kMV2Night && SkyInSight(camera, g_sky.sunOffset)) {
        // The sun's offset is 1.5 far planes long, so 0.3 of it puts the sprite at 0.45 of the far
        // plane, where it is not clipped. The sight test above uses the full offset.
        const TvV3d at = TvV3dAdd(camera, TvV3dScale(g_sky.sunOffset, 0.3f));
        MV2DrawSpriteFixedSize(g_sky.sun, &at, 0.3f, b * (1 - 2 * t));
        MV2DrawLightFlare(nullptr, &at);
    }
    if (phase != kMV2Day) {
        // The stars are drawn even when the moon is hidden. The fade they return also dims the
        // moon, which is gone at 0.5.
        const float fade = MV2DrawStars(m);
        if (fade < 0.5f && SkyInSight(camera, g_sky.moonOffset)) {
            const TvV3d at = TvV3dAdd(camera, TvV3dScale(g_sky.moonOffset, 0.3f));
            MV2DrawSpriteFixedSize(g_sky.moon, &at, 0.3f, m * (1 - 2 * fade));
        }
    }
}
