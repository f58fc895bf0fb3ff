// Mission props: valve wheel, switches, touch sensors, scraping blocks and the guided missile.
#include "game/missions/missionprops.h"

#include <cmath>
#include <initializer_list>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/world.h"
#include "game/effects/bubbles.h"
#include "game/effects/explosions.h"
#include "game/effects/trails.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"

namespace {

// ---- valve ----

void ValveUpdate(MV2Object* object, MV2ValveWheelData* d) {
    // The environment mapping depends on the camera and on the wheel's own orientation, so it is
    // worked out anew on each update, even while the valve is at rest.
    if (d->shiny) MV2SetEnvMapTexCoords(d->shiny);
    const float diff = d->target - d->angle;
    // The angle closes a tenth of the remaining gap per frame step, so the turn slows as it nears
    // the target. A negative gap means ValveUse has wrapped the target: with the angle near 360
    // and the target now 45, the angle drops to 0 and climbs to 45 from there.
    if (diff >= 0.0f)
        d->angle += MV2FrameStep() * 0.1f * diff;
    else
        d->angle = 0.0f;
    // The easing never quite reaches the target, so the last degree counts as standing still. A
    // negative gap also lands here and silences the sound for the one update in which the angle is
    // reset.
    if (diff <= 1.0f)
        MV2StopNamedSound(object, "DRAGSTONE", &d->sound);
    else
        MV2LoopNamedSound(object, "DRAGSTONE", &d->sound, 5000);
    if (d->wheel && d->wheel->object.frame) {
        const TvV3d y{0, 1, 0};
        MV2RotateMatrixInPlace(TvFrameGetMatrix(d->wheel->object.frame), &y, d->angle, 0);
        TvFrameUpdateObjects(d->wheel->object.frame);
    }
}

// Takes one turn of the wheel. It moves only the target; ValveUpdate brings the angle after it, so
// the callback receives the angle from before this turn, cut to a whole number.
void ValveUse(MV2Object* object, MV2ValveWheelData* d) {
    // At most one turn is taken per 500 ms. The signed difference keeps the test right when the
    // unsigned game clock wraps round.
    if (int32_t(MV2GameClock() - d->nextTurn) <= 0) return;
    d->target += 45.0f;
    d->nextTurn = MV2GameClock() + 500;
    // A target of exactly 360 stays, so the full turn is shown; the next use makes it 405 and
    // wraps it to 45.
    if (d->target > 360.0f) d->target -= 360.0f;
    MV2RunCallback(d->callback, object, int32_t(d->angle));
}

// ---- switch ----

void SetMedium(MV2Object* object, uint32_t medium) {
    // The medium is stored twice in one word, in bits 0 to 13 and 14 to 27, and the top four bits
    // are kept. The word belongs to the object type, so the change reaches every object of that
    // type. The value must fit in 14 bits.
    if (!object->type) return;
    uint32_t& w = object->type->words[31];
    w = (w & ~((0x3FFFu << 14) | 0x3FFFu)) | (medium << 14) | medium;
}

// How far a push switch of mode 1 travels along its forward axis before it is home. Type 232 moves
// the other way and has its own limit of -0.5 in SwitchAfter.
float Stroke(int32_t type) {
    if (type == 277 || type == 278) return 5.0f;
    if (type == 287) return 0.2f;
    return 1.0f;
}

// Called once the travel is used up. The pressed mark is set before the callback runs, because
// message 11 ignores a push switch that is not pressed: a callback that re-arms its own switch
// would otherwise have no effect.
void Home(MV2Object* object, MV2SwitchData* d) {
    d->pressed = 1;
    MV2RunCallback(d->callback, object, 1);
    MV2PlayObjectSound(object, 20.0f, "FLOORSWITCH", 5000);
    MV2StopObjectSound(object, d->soundId, &d->sound);
    if (object->body) object->body->velocity = {0, 0, 0};
}

// Stops a sound only when one is playing, so it can be called on each update with the sound off. A
// switch whose soundId is 0 starts nothing.
void SwitchSound(MV2Object* object, MV2SwitchData* d, bool on) {
    if (on && d->soundId)
        MV2StartObjectSound(object, d->soundId, &d->sound, 0, 0);
    else if (d->sound)
        MV2StopObjectSound(object, d->soundId, &d->sound);
}

// Runs ahead of the default update, which does the moving, and sets up what that update may do:
// the switch keeps its resting orientation, does not spin, and a pressed one starts from its
// pressed position with no speed. SwitchAfter then limits the result.
void SwitchBefore(MV2Object* object, MV2SwitchData* d) {
    MV2Body* body = object->body;
    TvMatrix* m = object->matrix;
    // Upward speed is allowed only while the switch is returning; otherwise a knock from below or
    // buoyancy left from earlier could lift it.
    if (body && !d->returning && body->velocity.y > 0.0f) body->velocity.y = 0.0f;
    // The current's drift holds a switch against the pull of its weight.
    MV2ApplyBuoyancy(object);
    m->right = d->rest.right;
    m->up = d->rest.up;
    m->at = d->rest.at;
    if (body) body->angularVelocity = {0, 0, 0};
    const int32_t type = MV2TypeOf(object);
    if (d->mode == 0) {
        if (d->pressed && !d->returning) {
            m->pos = d->rest.pos;
            m->pos.y -= d->travel;
            if (body) body->velocity = {0, 0, 0};
        }
    } else if (d->pressed) {
        const float stroke = type == 232 ? -0.5f : Stroke(type);
        m->pos = TvV3dAdd(d->rest.pos, TvV3dScale(d->rest.at, stroke));
        if (body) body->velocity = {0, 0, 0};
    }
}

// Runs after the default update has moved the switch, and cuts that movement down to the one axis
// the switch may travel. Mode 0 moves in y only, mode 1 along the resting forward axis. This is
// also where the end of the travel is noticed and Home is called.
void SwitchAfter(MV2Object* object, MV2SwitchData* d) {
    MV2Body* body = object->body;
    TvMatrix* m = object->matrix;
    const int32_t type = MV2TypeOf(object);
    if (d->mode == 0) {
        if (d->returning) {
            // The upward force is added again on each update until the plate is above its resting
            // height; it is then set exactly on the resting position, so no overshoot remains.
            const TvV3d up{0, 0.01f * MV2FrameStep(), 0};
            MV2AddForce(object, &up);
            if (m->pos.y <= d->rest.pos.y) {
                SwitchSound(object, d, true);
            } else {
                d->returning = 0;
                m->pos = d->rest.pos;
                if (body) body->velocity = {0, 0, 0};
                SwitchSound(object, d, false);
            }
        } else if (d->pressed) {
            m->pos = d->rest.pos;
            m->pos.y -= d->travel;
            if (body) body->velocity = {0, 0, 0};
            SwitchSound(object, d, false);
        } else {
            // A plate may only sink, so sideways movement is undone. With a resting height of 10
            // and a travel of 0.25, it is home once it falls below 9.75. Until then the sound runs
            // only while it is lower than at the last update.
            m->pos.x = d->rest.pos.x;
            m->pos.z = d->rest.pos.z;
            if (m->pos.y >= d->rest.pos.y - d->travel)
                SwitchSound(object, d, d->last.y > m->pos.y);
            else
                Home(object, d);
        }
    } else if (d->returning) {
        // Unlike a floor plate, a push switch does not glide back: it is put at its resting
        // position within a single update.
        SwitchSound(object, d, false);
        d->returning = 0;
        m->pos = d->rest.pos;
        if (body) body->velocity = {0, 0, 0};
    } else if (!d->pressed) {
        // The offset from rest is projected on the forward axis, and the position is rebuilt from
        // that one number below, which drops all sideways movement.
        float s = TvV3dDot(TvV3dSub(m->pos, d->rest.pos), d->rest.at);
        if (type == 232) {
            if (body && TvV3dDot(body->velocity, body->velocity) > 0.01f) {
                body->velocity = {0, 0, 0};
                SwitchSound(object, d, true);
            }
            // Type 232 travels backwards, so its range is -0.5 to 0. An offset of -0.7 is cut to
            // -0.5 and counts as home.
            if (s > 0.0f) s = 0.0f;
            if (s < -0.5f) {
                s = -0.5f;
                Home(object, d);
            }
        } else {
            const TvV3d moved = TvV3dSub(m->pos, d->last);
            // The distance is compared squared, so the sound needs a movement of more than about
            // 0.32 units in one update.
            SwitchSound(object, d, TvV3dDot(moved, moved) > 0.1f);
            if (s < 0.0f) s = 0.0f;
            // Type 287 has a stroke of 0.2: an offset of 0.3 is cut back to 0.2 and the switch is
            // home, while exactly 0.2 does not yet count.
            if (s > Stroke(type)) {
                s = Stroke(type);
                Home(object, d);
            }
        }
        m->pos = TvV3dAdd(d->rest.pos, TvV3dScale(d->rest.at, s));
    } else {
        m->pos = TvV3dAdd(d->rest.pos, TvV3dScale(d->rest.at, Stroke(type)));
    }
    // A returning floor switch keeps the upward speed its force gave it.
    if (body && !(d->mode == 0 && d->returning)) body->velocity = {0, 0, 0};
    MV2ObjectMoved(object);
    // Stored after the limits are applied, so the next update compares its movement with the
    // position really kept.
    d->last = m->pos;
}

// A push switch whose atomics all lack the collision test (seen but not solid) takes no push.
bool Untouchable(MV2Object* object) {
    // An object without a clump answers false and can still be pushed; a clump with no atomics at
    // all answers true.
    if (!object->clump) return false;
    for (TpAtomic* a = MV2GetFirstAtomic(object->clump); a; a = MV2GetNextAtomic(object->clump, a))
        if (a->object.object.flags & kTpAtomicCollisionTest) return false;
    return true;
}

void SwitchCreated(MV2Object* object, MV2SwitchData* d) {
    *d = MV2SwitchData{};
    // The matrix at creation becomes the reference for all later movement, so the object must
    // already stand in its final place and orientation when message 3 arrives.
    d->rest = *object->matrix;
    object->typeWord &= ~(1u << 20);
    SetMedium(object, 13);
    d->last = object->matrix->pos;
    const int32_t type = MV2TypeOf(object);
    const int32_t drag = MV2CreatureSound("DRAGSTONE");
    // The type decides the kind of switch. Those named in the first two branches are floor plates
    // of mode 0, with a travel of 0.25 or 2.5; any type not named here falls to the last branch
    // and becomes a push switch of mode 1. A new floor plate type must therefore be added here as
    // well as registered.
    if ((type >= 194 && type <= 201) || type == 304) {
        SetMedium(object, 8);
        d->travel = 0.25f;
    } else if (type >= 203 && type <= 208) {
        SetMedium(object, 8);
        d->travel = 2.5f;
        d->soundId = drag;
    } else if (type == 232) {
        d->mode = 1; // a slider pulled back half a unit along its forward axis
    } else {
        if (type == 277 || type == 278) SetMedium(object, 8);
        d->mode = 1;
        d->soundId = drag;
        if (object->type) object->type->words[7] |= 1u << 12;
        object->flags |= 0x80u;
    }
}

// ---- missile ----

bool NetworkGame() {
    return gMV2GameType == 3 || gMV2GameType == 4;
}

// Only marks the missile as exploded and does not remove it, because callers up the chain still
// use the object. The next update sends it message 4. The damage source is set just for the
// explosion and cleared again, so later damage is not credited to this launcher.
void MissileExplode(MV2Object* object, MV2GuidedMissileData* d, uint32_t kind) {
    MV2Object* launcher = MV2GetObjectRef(&d->launcher);
    MV2SetDamageSource(launcher);
    const bool network = NetworkGame();
    // A shot by the player's sub outside network games does 40; all others, including a missile
    // with no launcher, do 15.
    const float damage = launcher && launcher == MV2GetPlayerSub() && !network ? 40.0f : 15.0f;
    const MV2Point3 p = MV2Point(MV2ObjectPosition(object));
    MV2CreateExplosion(p.v, network ? 5.0f : 0.7f, damage, launcher, kind, network ? 159 : 158);
    MV2SetDamageSource(nullptr);
    d->exploded = 1;
}

void MissileFly(MV2Object* object, MV2GuidedMissileData* d) {
    TvMatrix* m = object->matrix;
    const float step = MV2FrameStep();
    const float surface = MV2GetWaterHeight(&m->pos);
    // Out of the water the missile has no thrust and no guidance; gravity is applied twice, so it
    // drops back quickly.
    if (surface <= m->pos.y) {
        MV2ApplyGravity(object);
        MV2ApplyGravity(object);
    } else {
        // The test of launcher.object keeps a missile without a launcher from matching when there
        // is no player object either, as both lookups could then be null.
        const float top = MV2GetObjectRef(&d->launcher) == MV2GetPlayerObject() &&
                                  d->launcher.object
                              ? 0.1f
                              : 0.033333335f;
        if (d->speed < top) d->speed += step * 0.05f;
        if (d->speed > top) d->speed = top;
        // Guidance waits until the missile has a quarter of its top speed, 0.025 for the player's.
        // The part of the offset across the guide line is pushed back towards it: with the line
        // along z and an offset of (2, 0, 10), across is (2, 0, 0) and the force points to -x.
        if (d->guided && d->speed > 0.25f * top) {
            const TvV3d line = MV2Unit(TvV3dSub(d->guideEnd, d->guideStart));
            const TvV3d off = TvV3dSub(m->pos, d->guideStart);
            const TvV3d across = TvV3dSub(off, TvV3dScale(line, TvV3dDot(off, line)));
            const TvV3d steer = TvV3dScale(across, -0.1f * MV2FrameSeconds());
            MV2AddForce(object, &steer);
        }
        const TvV3d push = TvV3dScale(m->at, d->speed);
        MV2AddForce(object, &push);
        if (MV2RandomBits(255) < 128) {
            const MV2Point3 p = MV2Point(m->pos);
            const MV2Point3 v = MV2Point(push);
            MV2CreateBubble(p.v, v.v, 0.1f);
        }
        MV2EmitMTrail(uintptr_t(object->handle), object->handle, 0, 1.0f, m);
    }
    // The signed difference survives a wrap of the clock. Running out of time and meeting the
    // world end alike, in an explosion of kind 0.
    const bool inTime = int32_t(MV2GameClock() - d->end) <= 0;
    if (inTime && !MV2IntersectWorldLine(MV2World, &d->previous, &m->pos, nullptr, nullptr)) {
        const MV2ObjectHandle handle = object->handle;
        const float moved = MV2Length(TvV3dSub(m->pos, d->previous));
        // The collision radius is 0.6 of the distance covered, but not less than the model's own
        // radius: 5 units give 3.0, or the minimum where that is larger.
        object->radius = std::fmax(0.6f * moved, d->minimumRadius);
        if (TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr)
            if (MV2World) MV2CollideAtomicWithObjects(object, MV2World, root);
        // The collision test can run handlers that remove the missile, and its data with it, so
        // the handle copied beforehand is checked before anything is read. If a hit has exploded
        // it, its position is left where MissileHit put it.
        if (!MV2ObjectHandleAlive(handle)) return;
        if (d->exploded) return;
        MV2IntegrateMotion(object);
        if (d->spinner) {
            const TvV3d z{0, 0, 1};
            TvFrameRotate(d->spinner, &z, step * 40.0f, 1);
        }
        d->previous = m->pos;
        MV2ObjectMoved(object);
        MV2LoopNamedSound(object, "BOLTMOVING", &d->sound, 1000);
    } else {
        MissileExplode(object, d, 0);
    }
}

// Collisions; answers what the handler returns.
intptr_t MissileHit(MV2Object* object, MV2GuidedMissileData* d, int32_t message, intptr_t p1,
                    intptr_t p2) {
    auto* other = reinterpret_cast<MV2Object*>(p2);
    // One missile explodes once, even when several objects are met in the same update. The
    // launcher and other missiles, type 9, are passed through.
    if (d->exploded || !other) return 0;
    if (other == MV2GetObjectRef(&d->launcher) || MV2TypeOf(other) == 9) return 0;
    const int32_t type = MV2TypeOf(other);
    // Only message 14 has the exceptions below; message 19 goes straight to the explosion at the
    // bounding sphere. Types 114 to 118 lose their energy without stopping the missile, and the
    // touch sensor of type 55 lets it through.
    if (message == 14) {
        if (type >= 114 && type <= 118) {
            other->energy = -1.0f;
            return 0;
        }
        if (type == 55) return 0;
        if (other->type && (other->type->words[7] & (1u << 2))) {
            // For types with this bit the bounding sphere is too coarse, so the path is tested
            // against each atomic. The start value 2 lies beyond the end of the path, where
            // fractions run from 0 to 1: if it is still there, nothing was hit and the missile
            // flies on.
            float best = 2.0f;
            if (other->clump)
                for (TpAtomic* a = MV2GetFirstAtomic(other->clump); a;
                     a = MV2GetNextAtomic(other->clump, a)) {
                    float f = 0.0f;
                    if (MV2IntersectAtomicLine(a, &d->previous, &MV2ObjectPosition(object), nullptr,
                                               &f) &&
                        f < best)
                        best = f;
                }
            if (best > 1.0f) return 0;
            TvV3d back = TvV3dSub(d->previous, MV2ObjectPosition(object));
            MV2Normalise(&back);
            // Moved back 1.1 units along its path, so the explosion takes place in front of the
            // surface and not inside it.
            MV2ObjectPosition(object) = TvV3dAdd(MV2ObjectPosition(object), TvV3dScale(back, 1.1f));
            MissileExplode(object, d, 3);
            return 0;
        }
    }
    // Put on the other's bounding sphere on the side it came from.
    TvV3d side = TvV3dSub(d->previous, MV2ObjectPosition(other));
    // When the previous position is the other's centre there is no direction to use, and the
    // missile explodes where it is.
    if (MV2Normalise(&side) > 0.0f)
        MV2ObjectPosition(object) = TvV3dAdd(MV2ObjectPosition(other), TvV3dScale(side, other->radius));
    MissileExplode(object, d, 3);
    if (object->clump) MV2SetAllAtomicFlags(object->clump, 3);
    (void)p1;
    return 0;
}

} // namespace

void MV2SetEnvMapTexCoords(TpAtomic* atomic) {
    TpGeometry* g = atomic ? TpAtomicGetGeometry(atomic) : nullptr;
    if (!g || !gMV2MainCamera || !gMV2MainCamera->object.frame || !atomic->object.frame) return;
    const TvMatrix* camera = TvFrameGetLTM(gMV2MainCamera->object.frame);
    const TvMatrix* own = TvFrameGetLTM(atomic->object.frame);
    auto local = [own](const TvV3d& v) {
        // Turns a world direction into the atomic's own space by dot products with its axes. Doing
        // this for two camera axes is cheaper than turning every normal into world space.
        return TvV3d{TvV3dDot(v, own->right), TvV3dDot(v, own->up), TvV3dDot(v, own->at)};
    };
    const TvV3d right = local(camera->right), up = local(camera->up);
    TpMorphTarget* target = TpGeometryGetMorphTarget(g, 0);
    const TvV3d* normals = target ? TpMorphTargetGetNormals(target) : nullptr;
    // Checked before the lock, so that an early return cannot leave the geometry locked.
    if (!normals || !TpGeometryGetTexCoords(g)) return;
    TpGeometryLock(g, kTpLockTexCoords);
    TpTexCoords* uv = TpGeometryGetTexCoords(g);
    for (int32_t i = 0; i < TpGeometryGetNumVertices(g); i++) {
        // Maps the range -1 to 1 onto 0 to 1: a normal along the camera's right gives u = 1, one
        // at right angles to it 0.5, the opposite one 0. The clamp catches values that scaled axes
        // or rounding push outside.
        uv[i].u = std::fmin(std::fmax((TvV3dDot(normals[i], right) + 1.0f) * 0.5f, 0.0f), 1.0f);
        uv[i].v = std::fmin(std::fmax((TvV3dDot(normals[i], up) + 1.0f) * 0.5f, 0.0f), 1.0f);
    }
    TpGeometryUnlock(g);
}

intptr_t MV2ValveWheelHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The size is asked for before the object has its data, so this answer must come ahead of the
    // lookup. The other handlers here keep the same order.
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2ValveWheelData));
    auto* d = MV2LevelData<MV2ValveWheelData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: ValveUpdate(object, d); break;
    case 3:
        // The default handler creates the object first; if it fails, the answer 0 is passed on and
        // the data stays untouched.
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2ValveWheelData{};
        if (object->clump) {
            d->shiny = MV2FindAtomicByTag(object->clump, 1);
            d->wheel = MV2FindAtomicByTag(object->clump, 2);
        }
        object->energy = 10.0f;
        return 1;
    case 4: MV2StopNamedSound(object, "DRAGSTONE", &d->sound); break;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    case 13:
        if (p2) *reinterpret_cast<float*>(p2) = d->angle;
        return 1;
    case 25:
        if (p2 && d->wheel && d->wheel->object.frame)
            *reinterpret_cast<TvV3d*>(p2) = TvFrameGetMatrix(d->wheel->object.frame)->at;
        return 1;
    case 65: ValveUse(object, d); break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2SwitchHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2SwitchData));
    auto* d = MV2LevelData<MV2SwitchData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        // The default update must lie between the two halves. It may also remove the switch, so
        // the handle is copied first and SwitchAfter is skipped when the object is gone.
        SwitchBefore(object, d);
        const MV2ObjectHandle handle = object->handle;
        if (!MV2ObjectDefaultHandler(object, 2, p1, p2)) return 0;
        if (MV2ObjectHandleAlive(handle)) SwitchAfter(object, d);
        return 1;
    }
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        SwitchCreated(object, d);
        return 1;
    case 4: SwitchSound(object, d, false); break;
    case 11:
        // A push switch that is not home has nothing to spring back from: it stays free, so a
        // push given with the re-arming (a script's force) still carries it home.
        if (d->mode == 1 && !d->pressed) return 1;
        d->pressed = 0;
        d->returning = 1;
        return 1;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    case 14:
        if (d->mode == 0 && p2) {
            auto* toucher = reinterpret_cast<MV2Object*>(p2);
            // Floor plates ignore touches by objects of aiCategory 5, except the player's own.
            if (toucher != MV2GetPlayerObject() && toucher->aiCategory == 5) return 0;
        }
        if (d->mode == 1 && Untouchable(object)) return 0;
        break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2TouchSensorHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2TouchSensorData));
    if (message == 75) return 0;
    auto* d = MV2LevelData<MV2TouchSensorData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2TouchSensorData{};
        d->state = 1;
        if (object->type) object->type->words[7] &= ~(1u << 6);
        const float radius = 5.0f;
        // Sent to itself so that the starting radius takes the same path as a later change,
        // reaching the data, the object and the clump's sphere together. The data must be reset
        // before this, or the radius would be wiped.
        MV2ObjectSendMessage(object, 79, 0, intptr_t(&radius));
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 1);
        return 1;
    }
    case 12: d->callback = MV2TouchCallbackOf(p2); return 1;
    case 14: {
        auto* toucher = reinterpret_cast<MV2Object*>(p2);
        if (!toucher) return 0;
        MV2ObjectSendMessage(toucher, 47, 0, intptr_t(object));
        if (d->callback) d->callback(object, toucher);
        // Answering 0 without the default handler means that the touch is reported but gets no
        // ordinary collision response.
        return 0;
    }
    case 33: d->state = p1; return 1;
    case 34:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = d->state;
        return 1;
    case 63:
        // Unlike message 33, this also writes the state's low eight bits to the atomics as their
        // flags.
        d->state = p1;
        if (object->clump) MV2SetAllAtomicFlags(object->clump, uint8_t(p1));
        return 1;
    case 79: {
        if (!p2) return 1;
        d->radius = *reinterpret_cast<const float*>(p2);
        object->radius = d->radius;
        TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
        if (root) {
            TpAtomicGetBoundingSphere(root)->radius = d->radius;
            if (TpWorld* world = TpWorldGetCurrent()) {
                // Taken out and put back so that its sectors are found again.
                TpWorldRemoveClump(world, object->clump);
                TpWorldAddClump(world, object->clump);
            }
        }
        return 1;
    }
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2SlidingBlockHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2SlidingBlockData));
    auto* d = MV2LevelData<MV2SlidingBlockData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        const MV2ObjectHandle handle = object->handle;
        if (!MV2ObjectDefaultHandler(object, 2, p1, p2)) return 0;
        if (!MV2ObjectHandleAlive(handle)) return 1;
        // Only a change in height counts, compared exactly; a block that moves purely sideways
        // makes no sound.
        if (MV2ObjectPosition(object).y == d->last.y)
            MV2StopNamedSound(object, "DRAGSTONE", &d->sound);
        else
            MV2LoopNamedSound(object, "DRAGSTONE", &d->sound);
        d->last = MV2ObjectPosition(object);
        return 1;
    }
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2SlidingBlockData{0, MV2ObjectPosition(object)};
        return 1;
    case 4: MV2StopNamedSound(object, "DRAGSTONE", &d->sound); break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2GuidedMissileHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2GuidedMissileData));
    auto* d = MV2LevelData<MV2GuidedMissileData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2:
        if (d->exploded) {
            // The missile may be gone after this message, so nothing of it is touched afterwards.
            MV2ObjectSendMessage(object, 4, 0, 0);
            return 1;
        }
        MissileFly(object, d);
        return 1;
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2GuidedMissileData{};
        d->end = MV2GameClock() + 3000;
        d->spinner = object->clump ? MV2FindFrameByTag(object->clump, 101) : nullptr;
        TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
        d->minimumRadius = root ? MV2GetBoundingRadius(root) : object->radius;
        d->previous = MV2ObjectPosition(object);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    case 4: MV2StopNamedSound(object, "BOLTMOVING", &d->sound); break;
    case 12:
        if (p2 && object->body) {
            object->body->velocity = *reinterpret_cast<const TvV3d*>(p2);
            object->body->velocity.y -= 0.01f;
        }
        return 1;
    case 13:
        // Hands out a pointer into the live matrix, not a copy; it follows the missile's turns and
        // must not be kept beyond the missile's life.
        if (p2) *reinterpret_cast<TvV3d**>(p2) = &object->matrix->at;
        return 1;
    case 14:
    case 19: return MissileHit(object, d, message, p1, p2);
    case 15: {
        auto* launcher = reinterpret_cast<MV2Object*>(p2);
        MV2SetObjectRef(&d->launcher, launcher);
        // The guide line is taken from the launcher's position and forward axis at this moment and
        // stays fixed when the launcher turns later. With p1 other than 0 the launcher is still
        // recorded, but the missile flies unguided.
        if (launcher && p1 == 0) {
            const TvMatrix* m = launcher->matrix;
            d->guided = 1;
            d->guideStart = m->pos;
            d->guideEnd = TvV3dAdd(m->pos, m->at);
        }
        return 1;
    }
    case 16:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->launcher);
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2MissileSlotHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 10:
        if (p1 == 1) return 0;
        break;
    case 57:
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {12, (97u << 16) | (189u << 8) | 255u};
        return 1;
    case 61:
        if (auto* lock = reinterpret_cast<MV2LockOnState*>(p2)) {
            lock->flags = (lock->flags & ~1u) | 2u;
            lock->range = 300.0f;
            lock->captureSize = 150;
        }
        return 1;
    case 103:
        // Leaves the switch rather than returning, so the standard handler still gets the message,
        // with 0.1 already stored.
        if (p1 == 0 && p2) *reinterpret_cast<float*>(p2) = 0.1f;
        break;
    default: break;
    }
    return MV2StandardWeaponHandler(weapon, message, p1, p2);
}

void MV2RegisterMissionPropHandlers() {
    MV2SetObjectTypeHandler(54, MV2ValveWheelHandler);
    // Type 202 lies inside the range but is no switch. SwitchCreated sorts the types registered
    // here into floor plates and push switches.
    for (int32_t type = 194; type <= 219; type++)
        if (type != 202) MV2SetObjectTypeHandler(type, MV2SwitchHandler);
    for (int32_t type : {232, 273, 274, 276, 277, 278, 284, 287, 301, 304})
        MV2SetObjectTypeHandler(type, MV2SwitchHandler);
    MV2SetObjectTypeHandler(55, MV2TouchSensorHandler);
    MV2SetObjectTypeHandler(242, MV2TouchSensorHandler);
    MV2SetObjectTypeHandler(153, MV2SlidingBlockHandler);
    MV2SetObjectTypeHandler(380, MV2SlidingBlockHandler);
    MV2SetObjectTypeHandler(9, MV2GuidedMissileHandler);
    MV2SetWeaponRowHandler(0, MV2MissileSlotHandler);
}
