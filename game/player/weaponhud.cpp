// The weapon part of the HUD: the player's lock-on with its reticle, the ammunition gauge and
// bar, the icon strips.
#include "game/player/weaponhud.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/camera.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/hud.h"
#include "game/frontend/radar.h"
#include "game/objects/camera.h"
#include "game/objects/objecttypes.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/sounds.h"

namespace {

// The weapon HUD's state words.
struct WeaponHud {
    int32_t weaponStrip;
    int32_t toolStrip;
    // Index of the ring lit last, or -1 for none; a change in it is what triggers the lock sound.
    int32_t litRing;
    // Running sum of frame times, used for the blinking of a full lock.
    uint32_t milliseconds;
    float candidateX, candidateY;
};
WeaponHud g_hud;
MV2LockOnState g_lock;

void ClearTarget() {
    g_lock.target = nullptr;
    g_lock.targetHandle = 0;
    g_lock.progress = 0.0f;
}

// The stored pointer may outlive its object, so the handle decides whether it may still be used.
bool TargetAlive() {
    return g_lock.target && MV2ObjectHandleAlive(g_lock.targetHandle);
}

void PlayLock1() {
    const int32_t slot = MV2GetSoundSlot(MV2ShotSound("LOCK1"));
    const int32_t channel = MV2PlaySound(slot, 0, 0);
    // Without a channel there is nothing to filter or place, so the rest is skipped.
    if (channel <= 0) return;
    MV2SetSoundLowPass(slot, channel, 1);
    if (gMV2MainCamera && gMV2MainCamera->object.frame)
        MV2PlaceSound3D(slot, channel, &TvFrameGetLTM(gMV2MainCamera->object.frame)->pos, nullptr,
                        0, 0.0f);
}

// `count` arcs of `segments` 5-degree steps of the circle table, spaced evenly round it,
// `width` pixels thick, about the screen centre.
void Arcs(float radius, int32_t count, int32_t segments, int32_t width, uint32_t colour) {
    float sx = 1.0f, sy = 1.0f;
    MV2GetScreenScale(&sx, &sy);
    // The centre of a 640 by 480 layout, scaled to the real screen.
    const float cx = 320.0f * sx, cy = 240.0f * sy;
    MV2Set2DColourARGB(colour);
    auto point = [&](int32_t entry, float r, bool move) {
        const int32_t x = int32_t(cx + gMV2CircleTable[entry][0] * r * sx);
        const int32_t y = int32_t(cy + gMV2CircleTable[entry][1] * r * sy);
        if (move)
            MV2Move2DPen(x, y);
        else
            MV2Draw2DLineTo(x, y);
    };
    for (int32_t k = 0; k < count; ++k) {
        // The circle has 72 entries: three arcs start at 0, 24 and 48, four at 0, 18, 36 and 54.
        // Four segments span 20 degrees.
        const int32_t first = k * 72 / count;
        for (int32_t w = 0; w < width; ++w) {
            // Thickness comes from repeating the arc one unit further in: radius 62 with width 3
            // draws 62, 61 and 60.
            const float r = radius - float(w);
            for (int32_t s = 0, e = first; s < segments; ++s) {
                point(e, r, true);
                e = MV2CircleTableStep(e, 1);
                point(e, r, false);
            }
        }
    }
}

// Shows lock progress as six rings lit from the outside in, then blinks them all once locked. The
// sound part runs before the camera test, so it is heard in other camera modes too.
void Reticle() {
    static constexpr float kRadii[6] = {62, 56, 50, 44, 38, 32};
    const bool locked = g_lock.progress >= 1.0f;
    int32_t lit = -1;
    for (int32_t k = 0; k < 6; ++k)
        if (float(k) / 6.0f < g_lock.progress && g_lock.progress < float(k + 1) / 6.0f) lit = k;
    if (lit != g_hud.litRing) {
        g_hud.litRing = lit;
        if (lit >= 0) PlayLock1();
    }
    if (MV2GetCameraMode() != 1) return;
    // A 100 ms cycle, lit for remainders 51 to 99.
    const bool blinkOn = g_hud.milliseconds % 100 > 50;
    for (int32_t k = 0; k < 6; ++k) {
        const bool on = locked ? blinkOn : k == lit;
        Arcs(kRadii[k], 3, 4, 3, on ? 0xff00ff00u : 0x4000ff00u);
    }
    if (locked) {
        const float p = g_lock.progress < 1.25f ? g_lock.progress : 1.25f;
        // After the lock a thin outer ring grows from radius 50 to 200, where progress 1.25 caps
        // it.
        Arcs(50.0f + (p - 1.0f) * 600.0f, 4, 8, 1, 0x8000ff00u);
    }
}

// The HUD element's rectangle: x, y, width, height words after the sprite.
void ElementRect(const MV2HudElement* e, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    *x = e->Int(1);
    *y = e->Int(2);
    *w = e->Int(4);
    *h = e->Int(5);
}

// Fills a share of the element's rectangle, clamped to 0 through 1, at half size unless the camera
// mode is 1. Wide elements fill from the left, tall ones from the bottom.
void Bar(const MV2HudElement* e, float fraction, uint32_t colour) {
    int32_t x, y, w, h;
    ElementRect(e, &x, &y, &w, &h);
    const float scale = MV2GetCameraMode() == 1 ? 1.0f : 0.5f;
    fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    MV2Set2DColourARGB(colour);
    if (w >= h) {
        MV2Draw2DRect(x, y, x + int32_t(float(w) * scale * fraction), y + int32_t(float(h) * scale), 0);
    } else {
        // The bottom edge stays put and the top moves: height 40 at full scale with fraction 0.25
        // starts 30 below y and fills the last 10.
        const int32_t top = y + int32_t(float(h) * scale * (1.0f - fraction));
        MV2Draw2DRect(x, top, x + int32_t(float(w) * scale), y + int32_t(float(h) * scale), 0);
    }
}

} // namespace

int32_t MV2InitialiseWeaponSystem() {
    g_hud = WeaponHud{};
    // Zero would name the outermost ring as already lit, so none is marked with -1.
    g_hud.litRing = -1;
    g_lock = MV2LockOnState{};
    return 1;
}

MV2LockOnState* MV2GetLockOnState() {
    return &g_lock;
}

// Reports a target only when it is alive and progress has reached 1; otherwise both outputs become
// null and 0. Either pointer may be null.
void MV2GetLockedTarget(MV2Object** target, uint32_t* handle) {
    const bool locked = TargetAlive() && g_lock.progress >= 1.0f;
    if (target) *target = locked ? g_lock.target : nullptr;
    if (handle) *handle = locked ? g_lock.targetHandle : 0;
}

MV2Object* MV2GetLockedTarget() {
    MV2Object* target = nullptr;
    MV2GetLockedTarget(&target, nullptr);
    return target;
}

void MV2ClearLockOn() {
    ClearTarget();
}

void MV2ShiftWeaponStrip(int32_t steps) {
    // One step is 34 units, so -2 moves the strip by -68. The offset is not wrapped or limited
    // here.
    g_hud.weaponStrip += 34 * steps;
}

void MV2ShiftToolStrip(int32_t steps) {
    g_hud.toolStrip += 34 * steps;
}

int32_t MV2GetWeaponStripOffset() {
    return g_hud.weaponStrip;
}

// Advances the lock by one frame. The order matters: the object receives the lock state first,
// then a dead or unwanted target is dropped, then a candidate may replace it, and only then does
// progress grow.
void MV2UpdateLockOn(MV2Object* object, MV2Object* candidate, int32_t targetOnScreen) {
    g_hud.milliseconds += uint32_t(MV2ShotFrameMilliseconds());
    // Passes the shared state by address, so flags the object writes there count in the tests just
    // below.
    MV2ObjectSendMessage(object, 61, 0, reinterpret_cast<intptr_t>(&g_lock));
    if (!TargetAlive() || !(g_lock.flags & 3u)) ClearTarget();
    // Either lock takes the candidate when there is no target or it has left the screen.
    if ((g_lock.flags & 3u) && (!TargetAlive() || !targetOnScreen)) {
        g_lock.target = candidate;
        g_lock.targetHandle = candidate ? candidate->handle : 0;
        // A new target starts from zero, so progress is not carried over from the old one.
        g_lock.progress = 0.0f;
    }
    // Adds 0.0005 per millisecond: a full lock takes 2000 ms, and the growing ring stops 500 ms
    // later.
    if (TargetAlive()) g_lock.progress += float(MV2ShotFrameMilliseconds()) * 0.0005f;
}

// Updates the lock as well as drawing, so it must run once per frame. The lock and reticle do not
// need an element; only the weapon icon does.
void MV2DrawWeaponHud(const MV2HudElement* element, MV2Object* object) {
    if (!object) return;
    MV2Object* candidate = nullptr;
    bool onScreen = false;
    if (gMV2GameType == 2) {
        // The search gets a copy of the lock values, taken before this frame's update, so it
        // cannot change g_lock through it.
        MV2WeaponLock lock{g_lock.target, g_lock.range, float(g_lock.captureSize)};
        MV2LockOnCandidate best;
        candidate = MV2WeaponLockOnIndicators(object, &lock, &best);
        onScreen = candidate && best.x != 32767.0f;
        g_hud.candidateX = best.x;
        g_hud.candidateY = best.y;
    }
    // The target counts as on screen if it is again the candidate, or if a candidate was found
    // with a real position.
    MV2UpdateLockOn(object, candidate, TargetAlive() && (candidate == g_lock.target || onScreen));
    if (g_lock.flags & 1u) Reticle();
    if (!element) return;
    MV2WeaponRecord* w = MV2GetCurrentWeapon(object);
    if (!w) return;
    MV2WeaponIcon icon{kMV2NoShotType, 0};
    MV2WeaponSendMessage(w, 57, w->slot, reinterpret_cast<intptr_t>(&icon));
    const uint32_t alpha = element->Word(3) & 0xFF000000u;
    // Colour comes from the weapon's answer and opacity from the element: the top byte of word 3
    // replaces the icon's own.
    MV2Draw2DIcon(element->Int(1), element->Int(2), icon.sprite, (icon.colour & 0xFFFFFFu) | alpha);
}

void MV2DrawWeaponGauge(const MV2HudElement* element, MV2Object* object) {
    if (!element || !object) return;
    const float fraction = MV2GetCurrentWeaponAmmoFraction(object);
    Bar(element, 1.0f - fraction, kMV2HudColour);
    int32_t ammo = 0;
    // The number is drawn only from 0 to 999; outside that range the bar stands alone.
    if (MV2GetCurrentWeaponAmmo(object, &ammo) && ammo >= 0 && ammo <= 999)
        MV2HudDrawNumber(ammo, element->Int(1), element->Int(2), kMV2HudColour, 0);
    if (object->energy > 0.0f) {
        const float value = 1.0f - fraction;
        // The bands are half or less, under three quarters, and the rest: 0.5 keeps the HUD
        // colour, 0.6 is yellow and 0.75 is already red.
        const uint32_t colour = value <= 0.5f ? kMV2HudColour : value < 0.75f ? 0xffffff00u : 0xffff0000u;
        Bar(element, value, colour);
    }
}

void MV2DrawWeaponBar(const MV2HudElement* element, MV2Object* object) {
    if (!element || !object) return;
    Bar(element, MV2GetCurrentWeaponAmmoFraction(object), kMV2HudColour);
}

// Kinds 2 and 4 pick the icon with lock-on and the gauge; every other kind is drawn as a plain
// bar. A panel without a kind 2 element does not advance the lock through this path.
void MV2DrawWeaponPanel(MV2Object* sub, const MV2HudElement* element) {
    if (!element) return;
    switch (element->kind) {
    case 2: MV2DrawWeaponHud(element, sub); break;
    case 4: MV2DrawWeaponGauge(element, sub); break;
    default: MV2DrawWeaponBar(element, sub); break;
    }
}
