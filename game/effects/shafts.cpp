/*
 * Keeps a pool of light shafts that hang from the water surface and draws each as a small fan of
 * four triangles. The update turns free slots into new shafts at random, ages the live ones
 * through a rise, a hold and a fall in brightness, and frees them afterwards. The draw only reads
 * the pool and rebuilds the shared vertices for each shaft. Initialisation has to come first, as
 * it marks the slots free and sets the vertices' alpha.
 */
#include "game/effects/shafts.h"

#include <cmath>

#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "game/effects/effectbase.h"
#include "shell/gamemain.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/sky.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"

MV2SunMoonBeam gMV2SunMoonBeams[kMV2SunMoonBeams];

namespace {

TvIm3DVertex g_vertices[5];
// A fan around vertex 2 over the outline 0, 4, 3, 1, wound to face the camera: vertex 0 lies
// on the side vector's end, which the camera shows on the left.
uint16_t g_indices[12] = {0, 2, 1, 0, 4, 2, 4, 3, 2, 3, 1, 2};

TvV3d Horizontal(TvV3d v) {
    v.y = 0.0f;
    return MV2EffectUnit(v);
}

float Fraction() {
    return float(MV2EffectRandom() & 1023) / 1023.0f;
}

// A new shaft for a free slot; false when the whole update stops here.
bool Place(MV2SunMoonBeam& s, const TvMatrix* m, const TvV3d& light) {
    const float theta = float(MV2EffectRandom() & 1023) / 256.0f * 6.2831855f;
    const TvV3d& eye = m->pos;
    if (eye.y > MV2GetWaterHeight(&eye)) return false;
    const float halfWidth = (Fraction() + 1.0f) * 0.25f;
    const float length = (Fraction() + 1.0f) * 30.0f;
    const TvV3d ahead = TvV3dAdd(eye, TvV3dScale(Horizontal(m->at), 15.0f));
    const TvV3d surface = {ahead.x, MV2GetWaterHeight(&ahead), ahead.z};
    if (MV2IntersectWorldLine(MV2World, &ahead, &surface, nullptr, nullptr)) return false;
    float a = Fraction() * std::sin(theta) * 15.0f;
    float b = Fraction() * std::cos(theta) * 15.0f;
    // An offset pointing ahead is turned back toward the eye: looking along +z with a = 0 and b =
    // 6, b becomes -6 and the shaft stands 9 ahead instead of 21.
    if (m->at.x * a + m->at.z * b > 0.0f) {
        a = -a;
        b = -b;
    }
    // The slot is taken only once the shaft is wholly placed.
    s.time = 0.0f;
    s.halfWidth = halfWidth;
    s.length = length;
    s.top = {ahead.x + a, eye.y, ahead.z + b};
    // Needs s.top at eye height, so the water height is written to it only afterwards.
    s.direction = MV2EffectUnit(TvV3dSub(TvV3dAdd(eye, light), s.top));
    // Widens as lines from the light would: light.y 60, length 30 and half width 0.5 give 90 * 0.5
    // / 60 = 0.75.
    s.bottomHalfWidth = light.y != 0.0f ? (light.y + length) * halfWidth / light.y : halfWidth;
    s.top.y = MV2GetWaterHeight(&s.top) - 0.1f;
    return true;
}

} // namespace

int32_t MV2InitialiseSunMoonBeams() {
    for (MV2SunMoonBeam& s : gMV2SunMoonBeams) {
        s = MV2SunMoonBeam{};
        s.time = -1.0f;
    }
    for (TvIm3DVertex& v : g_vertices) {
        v = TvIm3DVertex{};
        v.alpha = 255;
    }
    return 1;
}

void MV2UpdateSunMoonBeams(TvCamera* camera) {
    if (!MV2GetLevelSkyFlag() || !camera) return;
    const TvMatrix* m = MV2CameraMatrix(camera);
    const int32_t mode = gMV2DayClock.phase;
    const float seconds = MV2EffectSeconds();
    for (MV2SunMoonBeam& s : gMV2SunMoonBeams) {
        s.brightness = 0;
        if (s.time < 0.0f) {
            if (MV2EffectFar() < 15.0f || mode == kMV2Dusk || mode == kMV2Dawn) return;
            const TvV3d light = mode == kMV2Night ? *MV2GetMoonOffset() : *MV2GetSunOffset();
            if ((MV2EffectRandom() & 15) == 0 &&
                TvV3dDot(Horizontal(light), Horizontal(m->at)) >= 0.0f && !Place(s, m, light))
                return;
        } else if (s.time <= 1.2f) {
            const float t = s.time;
            // Rises to 15 over 0.4 s, holds until 0.8 and falls to 0 at 1.2; 0.2 s gives 7, as 7.5
            // is cut.
            s.brightness = uint8_t(t < 0.4f ? int32_t(37.5f * t) : t <= 0.8f ? 15 : int32_t(37.5f * (1.2f - t)));
            s.time += seconds;
        } else {
            s.time = -1.0f;
        }
    }
}

void MV2DrawSunMoonBeams(TvCamera* camera) {
    if (!MV2GetLevelSkyFlag() || !camera) return;
    const intptr_t source = MV2BeginAdditiveGlow();
    const TvMatrix* m = MV2CameraMatrix(camera);
    const TvV3d farPoint = TvV3dAdd(m->pos, TvV3dScale(m->at, MV2EffectFar()));
    for (const MV2SunMoonBeam& s : gMV2SunMoonBeams) {
        const TvV3d& d = s.direction;
        // A level or downward direction is left out, since the lengths below are divided by d.y.
        if (s.time < 0.0f || !(d.y > 1.0e-6f)) continue;
        const TvV3d v = MV2EffectUnit(TvV3dSub(s.top, m->pos));
        const TvV3d side = MV2EffectUnit({d.y * v.z - d.z * v.y, 0.0f, d.x * v.y - d.y * v.x});
        g_vertices[0].objVertex = TvV3dAdd(s.top, TvV3dScale(side, s.halfWidth));
        g_vertices[1].objVertex = TvV3dSub(s.top, TvV3dScale(side, s.halfWidth));
        g_vertices[2].objVertex = TvV3dSub(s.top, TvV3dScale(d, 2.0f / d.y));
        // Only this inner vertex, 2 below the top, is lit; the outline stays black, so the light
        // fades out toward the edges.
        g_vertices[2].red = g_vertices[2].green = g_vertices[2].blue = s.brightness;
        // Makes length a vertical drop: 30 with d.y 0.5 runs 60 along the shaft.
        const float run = s.length / d.y;
        TvV3d end = TvV3dSub(s.top, TvV3dScale(d, run));
        float width = s.bottomHalfWidth;
        const float along = TvV3dDot(m->at, d);
        if (TvV3dDot(m->at, TvV3dSub(end, farPoint)) > 0.0f && along != 0.0f) {
            // Cut back along the shaft onto the far plane.
            const float kept = TvV3dDot(m->at, TvV3dSub(s.top, farPoint)) / along;
            end = TvV3dSub(s.top, TvV3dScale(d, kept));
            // The width follows the cut: half of run kept, between 0.5 and 0.75, gives 0.625.
            width = s.halfWidth + (s.bottomHalfWidth - s.halfWidth) * (kept / run);
        }
        g_vertices[3].objVertex = TvV3dSub(end, TvV3dScale(side, width));
        g_vertices[4].objVertex = TvV3dAdd(end, TvV3dScale(side, width));
        // The end has to lie lower than the lit vertex, or the fan would fold over itself.
        if (!(s.top.y - 2.0f > end.y)) continue;
        if (!TvIm3DTransform(g_vertices, 5, nullptr, 0)) continue;
        TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, g_indices, 12);
        TvIm3DEnd();
    }
    MV2EndAdditiveGlow(source);
}
