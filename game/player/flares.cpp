// The flare tool and the flare object.
#include "game/player/flares.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/light.h"
#include "game/creatures/submarines.h"
#include "game/effects/explosions.h"
#include "game/effects/trails.h"
#include "game/frontend/hud.h"
#include "game/missions/lightobject.h"
#include "game/objects/collision.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "engine/world/random.h"
#include "game/objects/clumpdata.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/shots.h"
#include "game/player/tools.h"

namespace {

// Burns, flies and sticks the flares, and paces the tool that releases them. A new flare makes its
// own light object; messages 15, 87 and 12 then give it an owner and variant, a direction and a
// launch speed. Each update sets the glow first, then ends the flare, rests it, carries it along
// with what it stuck to, or lets it fly. A collision runs MV2FlareTouch over the other object's
// atomics, and the result travels back in the flare's data. The variant must be known before
// launch, since it indexes the speed table.
constexpr float kLaunchSpeed[3] = {0.2f, 0.4f, 0.8f};
constexpr float kLightRadius[3] = {5.0f, 10.0f, 15.0f};
constexpr uint32_t kBurnTime = 10000;

TvFreeList* g_tools = nullptr;

// The tool's word holds a pointer to the data, and 0 when there is none.
MV2FlareToolData* ToolData(MV2Tool* tool) {
    return tool ? reinterpret_cast<MV2FlareToolData*>(tool->word) : nullptr;
}

MV2FlareData* Data(MV2Object* object) {
    return static_cast<MV2FlareData*>(object->privateData);
}

MV2LightObjectData* LightData(MV2Object* light) {
    return light ? static_cast<MV2LightObjectData*>(light->privateData) : nullptr;
}

// v expressed in the rows of m.
TvV3d Local(const TvMatrix* m, const TvV3d& v) {
    return {TvV3dDot(v, m->right), TvV3dDot(v, m->up), TvV3dDot(v, m->at)};
}

// Undoes Local only while the rows are perpendicular and of unit length; with rows of length 2 a
// round trip returns four times the vector. Neither one handles position, so callers add or
// subtract it.
TvV3d World(const TvMatrix* m, const TvV3d& v) {
    return TvV3dAdd(TvV3dAdd(TvV3dScale(m->right, v.x), TvV3dScale(m->up, v.y)), TvV3dScale(m->at, v.z));
}

// Writes the object's data and also the engine light, if there is one, so the two stay in step.
void SetLightColour(MV2Object* light, float r, float g, float b) {
    MV2LightObjectData* d = LightData(light);
    if (!d) return;
    d->red = r;
    d->green = g;
    d->blue = b;
    if (d->light) TpLightSetColor(d->light, r, g, b, 1.0f);
}

void Glow(MV2Object* flare, MV2FlareData* d) {
    MV2Object* light = MV2GetObjectRef(&d->light);
    if (light && light->matrix) {
        light->matrix->pos = flare->matrix->pos;
        MV2ShotSyncFrame(light);
    }
    // Subtracting first and reading the result as signed keeps this right when the clock wraps,
    // and makes time past the burn-out negative.
    const int32_t left = int32_t(d->burnOut - MV2ShotClock());
    // True for about one update in eight, which makes the flicker.
    const bool dim = (TvRandom() & 7) == 0;
    float r = 0.75f, g = 0.75f, b = 1.0f;
    if (left > 2000) {
        if (dim) {
            r = g = 0.5625f;
            b = 0.75f;
            float at[3];
            MV2ShotPoint(flare->matrix->pos, at);
            // Sparks go with the dim flickers, but only until the final fade begins.
            MV2CreateExplosion(at, 0.1f, 0.0f, nullptr, 0, kMV2ExplosionDebrisPieces);
        }
    } else {
        // The last 2000 counts fade to black: with 1000 left t is 0.5, giving 0.375, 0.375 and
        // 0.5. At 2000 it equals the steady colour, so there is no jump.
        const float t = float(left > 0 ? left : 0) * 0.0005f;
        r = g = 0.75f * t;
        b = t;
        if (dim) {
            r *= 0.75f;
            g *= 0.75f;
            b *= 0.75f;
        }
    }
    SetLightColour(light, r, g, b);
    // Follows the brightness: blue at 0.75 gives -500 and at 0.5 gives -1000.
    const int32_t bend = b != 1.0f ? int32_t((1.0f - b) * -2000.0f) : 0;
    MV2StartObjectSound(flare, MV2ShotSound("FLAREFIZZLOOP"), &d->sound, 0, bend);
}

intptr_t Update(MV2Object* flare, MV2FlareData* d, intptr_t p1, intptr_t p2) {
    if (!flare->matrix) return MV2ObjectDefaultHandler(flare, 2, p1, p2);
    Glow(flare, d);
    const uint32_t now = MV2ShotClock();
    if (int32_t(now - d->burnOut) > 0) {
        // The flare may be gone after this message, so nothing touches it again.
        MV2ObjectSendMessage(flare, 4, 0, 0);
        return 1;
    }
    MV2Object* stuck = MV2GetObjectRef(&d->stuckTo);
    // A settled flare stays put by returning before gravity and the default handler.
    if (d->settled && !stuck && d->variant != 1) return 1;
    if (d->variant != 1 && stuck && d->stuckFrame) {
        // The frame pointer is followed only while the object it belongs to still resolves. Offset
        // and rows were stored in this frame, so the flare moves and turns with the part it
        // struck.
        const TvMatrix* s = TvFrameGetLTM(d->stuckFrame);
        TvMatrix* m = flare->matrix;
        m->pos = TvV3dAdd(s->pos, World(s, d->stuckOffset));
        m->right = World(s, d->stuckRows[0]);
        m->up = World(s, d->stuckRows[1]);
        m->at = World(s, d->stuckRows[2]);
        MV2ShotSyncFrame(flare);
        return 1;
    }
    const TvV3d pos = flare->matrix->pos;
    const float surface = MV2GetWaterHeight(&pos);
    if (surface < pos.y) {
        // Above the surface gravity is applied twice in each update.
        MV2ApplyGravity(flare);
        MV2ApplyGravity(flare);
    }
    const float speed = flare->body ? MV2ShotLength(flare->body->velocity) : 0.0f;
    // Grows with speed and never falls below the model's own radius: at speed 5 it is at least 3.
    // MV2FlareTouch searches with the flare's radius, so a fast flare reaches further.
    MV2ShotSetRadius(flare, std::fmax(d->minimumRadius, 0.6f * speed));
    d->lastPosition = pos;
    // The trail is laid only under water.
    if (surface > pos.y)
        MV2EmitMTrail(reinterpret_cast<uintptr_t>(flare), flare->handle, 0, 1.0f, flare->matrix);
    return MV2ObjectDefaultHandler(flare, 2, p1, p2);
}

int32_t Create(MV2Object* flare, MV2FlareData* d) {
    *d = MV2FlareData{};
    // MV2FlareTouch is handed just this data and finds the flare through it.
    d->self = flare;
    d->burnOut = MV2ShotClock() + kBurnTime;
    d->minimumRadius = MV2ShotModelRadius(flare);
    d->lastPosition = flare->matrix ? flare->matrix->pos : TvV3d{};
    float at[3];
    MV2ShotPoint(d->lastPosition, at);
    MV2Object* light = MV2CreateObject(69, at, nullptr);
    MV2LightObjectData* ld = LightData(light);
    if (!ld) {
        // A light without usable data is removed here, as the flare holds no reference to it yet.
        if (light) MV2ObjectSendMessage(light, 4, 0, 0);
        return 0;
    }
    MV2SetObjectRef(&d->light, light);
    ld->red = ld->green = 0.75f;
    ld->blue = 1.0f;
    ld->glowSize = 0.5f;
    ld->radius = kLightRadius[d->variant];
    // The mask clears bits 6 to 10 and leaves the newly set bit 11 alone.
    ld->flags = (ld->flags | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 11)) & ~0x7C0u;
    MV2ObjectSendMessage(light, 11, 1, 0);
    MV2ObjectSendMessage(flare, 0, 1, 0);
    if (flare->clump) MV2SetAllAtomicFlags(flare->clump, kTpAtomicCollisionTest);
    return 1;
}

void Aim(MV2Object* flare, const TvV3d& direction) {
    TvV3d at, right, up;
    // A vector of almost no length leaves the flare's present facing unchanged.
    if (!(TvV3dNormalize(&at, &direction) > 1e-6f)) return;
    const TvV3d across = TvV3dCross({0.0f, 1.0f, 0.0f}, at);
    // Straight up or down there is no sideways direction to derive, so the x axis stands in. Aimed
    // up, the flare then gets an up row of (0, 0, -1).
    if (!(TvV3dNormalize(&right, &across) > 1e-6f)) right = {1.0f, 0.0f, 0.0f};
    const TvV3d upward = TvV3dCross(at, right);
    TvV3dNormalize(&up, &upward);
    flare->matrix->right = right;
    flare->matrix->up = up;
    flare->matrix->at = at;
    MV2ShotSyncFrame(flare);
}

// Type 296 is also one the bullet sweep passes over, so bullets fly through flares.
bool IsFlare(MV2Object* object) {
    return object && MV2ShotTypeOf(object) == 296;
}

// Answers 1 only when a variant 1 flare touches something. Other variants stop dead, remember
// where they stuck and answer 0.
intptr_t Collide(MV2Object* flare, MV2FlareData* d, MV2Object* other) {
    if (!other || other == MV2GetObjectRef(&d->owner) || IsFlare(other)) return 0;
    // The first contact holds: once stuck, a flare ignores further collisions while that object
    // lives.
    if (d->variant != 1 && MV2GetObjectRef(&d->stuckTo)) return 0;
    // Cleared for this collision, then set by MV2FlareTouch, which also ends the loop at the first
    // atomic touched.
    d->touched = 0;
    if (other->clump)
        for (TpAtomic* a = MV2GetFirstAtomic(other->clump); a && !d->touched;
             a = MV2GetNextAtomic(other->clump, a))
            MV2FlareTouch(a, d);
    if (!d->touched) return 0;
    if (d->variant == 1) return 1;
    if (flare->body) flare->body->velocity = {};
    return 0;
}

} // namespace

void MV2FlareTouch(TpAtomic* atomic, MV2FlareData* d) {
    MV2Object* flare = d ? d->self : nullptr;
    if (!flare || !flare->matrix || !atomic) return;
    TvFrame* frame = atomic->object.frame;
    if (!frame) return;
    const TvMatrix* s = TvFrameGetLTM(frame);
    // The query runs in the atomic's own frame, and the same local centre later serves as the
    // stuck offset.
    const TvV3d centre = Local(s, TvV3dSub(flare->matrix->pos, s->pos));
    MV2TriangleHit hit{};
    const float radius = flare->radius > 0.0f ? flare->radius : d->minimumRadius;
    if (MV2CollisionTreeSphereQuery(atomic, &centre, radius, 1, &hit) <= 0) return;
    d->touched = 1;
    MV2Object* other = MV2GetClumpObject(TpAtomicGetClump(atomic));
    // Recorded for variant 1 too, though that one keeps no offset because it never rides along.
    MV2SetObjectRef(&d->stuckTo, other);
    if (d->variant == 1) return;
    const TvMatrix* m = flare->matrix;
    d->stuckFrame = frame;
    d->stuckOffset = centre;
    d->stuckRows[0] = Local(s, m->right);
    d->stuckRows[1] = Local(s, m->up);
    d->stuckRows[2] = Local(s, m->at);
}

intptr_t MV2FlareHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2ShotAnswerSize(p2, sizeof(MV2FlareData));
    MV2FlareData* d = Data(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3: {
        // If default creation fails there is no light to make, and the failure is passed on.
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        return Create(object, d);
    }
    case 2: return Update(object, d, p1, p2);
    case 12:
        // Adds the launch speed to the velocity of the body at p2: moving at 3 along its nose, a
        // variant 2 flare leaves at 3.8.
        if (p2 && object->body && object->matrix)
            object->body->velocity =
                TvV3dAdd(reinterpret_cast<const MV2Body*>(p2)->velocity,
                         TvV3dScale(object->matrix->at, kLaunchSpeed[d->variant]));
        return 1;
    case 15: {
        auto* owner = reinterpret_cast<MV2Object*>(p2);
        MV2SetObjectRef(&d->owner, owner);
        const MV2Tool* current = MV2GetCurrentTool(owner);
        const int32_t kind = current ? current->kind : -1;
        // Tool kind 8 gives variant 1, kind 9 gives 2, and anything else, or no tool, gives 0, so
        // the index stays within the tables.
        d->variant = kind == 8 ? 1 : kind == 9 ? 2 : 0;
        return 1;
    }
    case 16:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->owner);
        return 1;
    case 87:
        // Aimed along the vector at p2: the launch (message 12) then follows it.
        if (p2 && object->matrix) Aim(object, *reinterpret_cast<const TvV3d*>(p2));
        return 1;
    case 14:
    case 19: return Collide(object, d, reinterpret_cast<MV2Object*>(p2));
    case 18:
        if (d->variant == 1) return 0;
        // Only the first settling resets the clock, so this test must come before settled is set.
        // The 2000 counts match the fade, so a variant 0 flare starts to dim at once.
        if (!d->settled && d->variant == 0) d->burnOut = MV2ShotClock() + 2000;
        d->settled = 1;
        if (object->body) object->body->velocity = {};
        return 0;
    case 4:
        MV2StopObjectSound(object, MV2ShotSound("FLAREFIZZLOOP"), &d->sound);
        // The light is a separate object and would stay behind if the flare did not end it.
        if (MV2Object* light = MV2GetObjectRef(&d->light)) MV2ObjectSendMessage(light, 4, 0, 0);
        MV2ClearObjectRef(&d->light);
        return MV2ObjectDefaultHandler(object, message, p1, p2);
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

int32_t MV2FlareToolHandler(MV2Tool* tool, int32_t command, intptr_t p1, intptr_t p2) {
    MV2FlareToolData* d = ToolData(tool);
    switch (command) {
    case 3: {
        auto* made = static_cast<MV2FlareToolData*>(MV2ShotGunDataAlloc(
            &g_tools, sizeof(MV2FlareToolData), "Could not create free list for flare tool",
            "FlareTool data alloc error"));
        if (!g_tools) return 0;
        if (!made || !tool) return 1;
        *made = {0, 255.0f};
        tool->word = reinterpret_cast<uintptr_t>(made);
        return 1;
    }
    case 4:
        if (d) TvFreeListFree(g_tools, d);
        // With the word at 0, ToolData answers null and later commands do not reach the freed
        // record.
        if (tool) tool->word = 0;
        return 1;
    case 2:
        if (d && d->reloading) {
            // A reload from 0 to 255 takes about two seconds.
            d->gauge += MV2ShotFrameSeconds() * 127.0f;
            if (d->gauge >= 255.0f) {
                d->gauge = 255.0f;
                d->reloading = 0;
            }
        }
        return 1;
    case 53:
        if (!d) return 0;
        // Answers 1 while reloading. A ready tool answers 0 and starts its reload in the same
        // call, so asking uses up the shot.
        if (d->reloading) return 1;
        d->gauge = 0.0f;
        d->reloading = 1;
        return 0;
    case 57:
        if (auto* icon = reinterpret_cast<MV2ToolIcon*>(p2))
            *icon = {tool && tool->kind == 8 ? 80 : tool && tool->kind == 9 ? 79 : 25,
                     kMV2HudColour & 0xFFFFFFu};
        return 1;
    case 59:
        if (auto* g = reinterpret_cast<MV2ToolGauge*>(p2)) {
            // The gauge is capped at 255, so the mask never wraps it: 127.5 shows as 127.
            g->level = d ? int32_t(d->gauge) & 255 : 0;
            g->coloured = 1;
            g->colour = 0xFF000000u | (kMV2HudColour & 0xFFFFFFu);
        }
        return 1;
    default: return MV2DefaultToolHandler(tool, command, p1, p2);
    }
}
