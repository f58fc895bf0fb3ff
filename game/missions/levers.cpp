/*
 * Runs two lever types and a push switch through one message handler, with their state in a
 * private record that message 3 fills. For a lever, message 45 hands out the grip's frame and 19
 * or 44 marks it gripped; the update in message 2 then waits for a pull along the up axis, turns
 * the handle to its limit and notifies. A touch in message 19 flips the switch, while its update
 * moves the button, flickers the lamps and ends a timed on-state. The notification function comes
 * with message 12, which has to follow message 3 because creation clears the record.
 */
#include "game/missions/levers.h"

#include <initializer_list>

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "game/creatures/creaturemath.h"
#include "game/effects/plasma.h"
#include "game/missions/levelobjects.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "game/player/tools.h"

namespace {

constexpr int32_t kLever = 178;
constexpr int32_t kSparkLever = 179;
constexpr int32_t kPushSwitch = 180;
constexpr int32_t kMagnetHead = 52;
constexpr uint32_t kShown = 5;
constexpr uint32_t kNoPress = 0x40000; // type flag of craft that cannot press switches

// Gives null without a matrix or a large enough record, and the handler then falls back to default
// handling. Code that receives a record from here can therefore use the object's matrix unchecked.
MV2LeverSwitchData* Data(MV2Object* object) {
    return object->matrix ? MV2SizedLevelData<MV2LeverSwitchData>(object) : nullptr;
}

// Compares clock values across a wrap: 0xFFFFFFF0 is before 0x10, because the signed difference is
// -32. The times must be less than 2^31 ms apart.
bool Before(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}

TpAtomic* Atomic(MV2Object* o, uint32_t tag) {
    return o->clump ? MV2FindAtomicByTag(o->clump, tag) : nullptr;
}
TvFrame* Frame(MV2Object* o, uint32_t tag) {
    return o->clump ? MV2FindFrameByTag(o->clump, tag) : nullptr;
}
void Show(MV2Object* o, uint32_t tag, bool shown) {
    if (TpAtomic* a = Atomic(o, tag)) TpAtomicSetFlags(a, shown ? kShown : 0);
}
void Lightable(MV2Object* o, uint32_t tag) {
    if (TpAtomic* a = Atomic(o, tag))
        if (TpGeometry* g = TpAtomicGetGeometry(a)) MV2SetGeometryLightable(g);
}
void FullBright(MV2Object* o, uint32_t tag) {
    if (TpAtomic* a = Atomic(o, tag))
        if (TpGeometry* g = TpAtomicGetGeometry(a)) MV2SetGeometryFullBright(g);
}

// Each lamp function swaps the two lamps of its own pair and leaves the other pair alone, so a
// change from lit to unlit lamps goes through LampsOut first.
void LitLamp(MV2Object* o, uint32_t state) {
    Show(o, 4, state != 0);
    Show(o, 3, state == 0);
}
void UnlitLamp(MV2Object* o, uint32_t state) {
    Show(o, 21, state != 0);
    Show(o, 22, state == 0);
}
void LampsOut(MV2Object* o) {
    for (uint32_t tag : {4u, 3u, 22u, 21u})
        Show(o, tag, false);
}

// Type 178 reports 0 when gripped, 1 when thrown and 2 when let go; type 179 reports 1 when
// thrown. The push switch reports its new state after a press or a time-out.
void Notify(MV2Object* o, MV2LeverSwitchData* d, uint32_t value) {
    if (d->notify) d->notify(o, value);
}

void Sound(MV2Object* o, const char* name) {
    MV2PlaySoundAt(&o->matrix->pos, 1.0f, MV2CreatureSound(name), 0, 0, 1000);
}

void RestoreMatrix(MV2Object* o, const MV2LeverSwitchData* d) {
    o->matrix->right = d->start.right;
    o->matrix->up = d->start.up;
    o->matrix->at = d->start.at;
    o->matrix->pos = d->start.pos;
}

void Create(MV2Object* o, MV2LeverSwitchData* d, int32_t type) {
    *d = MV2LeverSwitchData{};
    if (type != kPushSwitch) {
        d->pullable = 1;
    } else {
        if (TpAtomic* root = o->clump ? MV2FindRootAtomic(o->clump) : nullptr)
            if (TpGeometry* g = TpAtomicGetGeometry(root)) MV2SetGeometryLightable(g);
        FullBright(o, 3);
        Show(o, 3, true);
        FullBright(o, 4);
        Show(o, 4, false);
        Show(o, 21, false);
        Show(o, 22, false);
        for (uint32_t tag : {2u, 5u, 21u, 22u})
            Lightable(o, tag);
        Show(o, 5, false);
        if (TvFrame* button = Frame(o, 2)) d->restZ = TvFrameGetMatrix(button)->pos.z;
        d->active = 1;
    }
    // Each lever update restores this matrix, so a lever moved later by writing its matrix goes
    // back on the next update.
    d->start = *o->matrix;
    o->typeWord &= ~kMV2ObjectCollidesWorld;
}

// ---------------------------------------------------------------------------------------------
// Levers

// A touch of `other` (the magnet's head; null when the magnet has taken hold) on the lever's part
// `struck`.
void Grip(MV2Object* o, MV2LeverSwitchData* d, int32_t type, MV2Object* other, TpAtomic* struck) {
    // Touches by other objects leave the grip as it was; null passes, since it stands for a
    // completed hold.
    if (other && (other->typeWord & kMV2ObjectTypeMask) != kMagnetHead) return;
    const uint32_t grip = type == kLever ? 3 : 4;
    // The null test matters: Atomic gives null for a part the model lacks, and two nulls would
    // otherwise count as a grip.
    const bool onGrip = struck && struck == Atomic(o, grip);
    // The head touching the lever anywhere else ends the grip. That freezes a half-turned handle,
    // which goes on turning once the grip is touched again because the state stays 1.
    d->active = onGrip ? 1 : 0;
    if (onGrip && type == kLever) {
        d->held = 1;
        Notify(o, d, 0);
    }
}

void LeverUpdate(MV2Object* o, MV2LeverSwitchData* d, int32_t type) {
    if (type == kLever && d->held)
        if (MV2Object* sub = MV2GetPlayerSub()) {
            // Starts as null, so a tool command that fills nothing in counts as having let go.
            MV2Object* holding = nullptr;
            MV2SendToolCommand(sub, 0, 34, 0, &holding);
            if (holding != o) {
                d->held = 0;
                Notify(o, d, 2);
            }
        }
    RestoreMatrix(o, d);
    if (!d->active) return;
    const float step = MV2FrameStep();
    if (d->state == 0 && o->body) {
        // The pull has to pass the threshold within one update, because a weaker velocity is
        // zeroed below and cannot build up. At step 1 a speed of 0.004 along up throws the lever
        // and 0.002 is wiped out. The same wiping happens while message 11 has made the lever
        // unpullable.
        if (d->pullable && TvV3dDot(o->body->velocity, o->matrix->up) > 0.003f * step) {
            d->state = 1;
            Sound(o, "LEVER1");
        } else {
            o->body->velocity = {0.0f, 0.0f, 0.0f};
        }
    }
    TvFrame* handle = Frame(o, 2);
    if (d->state != 1 || !handle) return;
    // The dot product of two unit axes is the cosine of the angle between them, so the handle
    // stops at about 143 degrees for type 178 and 168 for type 179.
    const float limit = type == kLever ? -0.8f : -0.98f;
    if (TvV3dDot(TvFrameGetLTM(handle)->at, o->matrix->at) <= limit) return;
    const TvV3d axis{1.0f, 0.0f, 0.0f};
    TvFrameRotate(handle, &axis, 5.0f * step, 1);
    // Only the update that crosses the limit gets past this line; later ones return at the same
    // test above the turn. That is what makes a throw notify once.
    if (TvV3dDot(TvFrameGetLTM(handle)->at, o->matrix->at) > limit) return;
    if (type == kSparkLever) {
        if (TpAtomic* root = o->clump ? MV2FindRootAtomic(o->clump) : nullptr)
            MV2AttachPlasmaSparks(o, root);
        Notify(o, d, d->state);
    } else {
        Notify(o, d, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Push switch

void SetLive(MV2Object* o, MV2LeverSwitchData* d, intptr_t p1) {
    LampsOut(o);
    d->active = uint32_t(p1);
    Show(o, 2, p1 != 0);
    Show(o, 5, p1 == 0);
    if (p1) {
        LitLamp(o, d->state);
        // Time 0 with counter 1 makes the flicker start on the next update.
        d->blinkTime = 0;
        d->blinkCounter = 1;
    } else {
        UnlitLamp(o, d->state);
    }
}

void Press(MV2Object* o, MV2LeverSwitchData* d, MV2Object* other) {
    const uint32_t now = MV2GameClock();
    if (!d->active || !other) return;
    if (other->type && (other->type->words[7] & kNoPress)) return;
    if (other != MV2GetPlayerObject()) return;
    if (Before(now, d->rearm)) return;
    // A timed switch cannot be pressed off early. With a duration of 5000 and a press at 10000,
    // presses are refused until 11000 by the rearm time and until 15000 by this test.
    if (d->duration && Before(now, d->until)) return;
    TpAtomic* struck = MV2GetCollisionState()->struck;
    if (!struck || (struck != Atomic(o, 2) && struck != Atomic(o, 5))) return;
    d->state = d->state == 0 ? 1 : 0;
    LitLamp(o, d->state);
    Notify(o, d, d->state);
    Sound(o, "PUSHSWITCH");
    d->rearm = now + 1000;
    d->until = now + d->duration;
}

void SwitchUpdate(MV2Object* o, MV2LeverSwitchData* d) {
    const uint32_t now = MV2GameClock();
    if (d->blinkCounter && Before(d->blinkTime, now)) {
        // Even steps show the unlit lamps for 50 ms and odd ones the lit lamps. Counting from 1,
        // the steps are 2 unlit, 3 lit for 150 ms, 4 unlit, 5 lit for 250 ms, 6 unlit, and 7 lit,
        // which ends the flicker.
        d->blinkCounter++;
        LampsOut(o);
        if (d->blinkCounter & 1) {
            LitLamp(o, d->state);
            if (d->blinkCounter > 5)
                d->blinkCounter = 0;
            else
                d->blinkTime = now + 50 * d->blinkCounter;
        } else {
            UnlitLamp(o, d->state);
            d->blinkTime = now + 50;
        }
    }
    TvFrame* button = Frame(o, 2);
    if (!button) return;
    TvMatrix* m = TvFrameGetMatrix(button);
    const float travel = 0.005f * MV2FrameStep();
    if (d->state) {
        // The button may overshoot for one update and is then set exactly: from 0.003 a travel of
        // 0.005 gives -0.002, and the next update makes it 0. The way back to restZ works alike.
        m->pos.z = m->pos.z <= 0.0f ? 0.0f : m->pos.z - travel;
        if (d->duration && Before(d->until, now)) {
            d->state = 0;
            Notify(o, d, 0);
            Show(o, 3, true);
            Show(o, 4, false);
        }
    } else {
        m->pos.z = m->pos.z < d->restZ ? m->pos.z + travel : d->restZ;
    }
    TvFrameUpdateObjects(button);
    // The dead button follows the live one even while hidden, so the swap in SetLive shows no
    // jump.
    if (TvFrame* dead = Frame(o, 5)) {
        TvFrameGetMatrix(dead)->pos = m->pos;
        TvFrameUpdateObjects(dead);
    }
}

intptr_t Default(MV2Object* o, int32_t message, intptr_t p1, intptr_t p2) {
    return MV2ObjectDefaultHandler(o, message, p1, p2) ? 1 : 0;
}

} // namespace

intptr_t MV2LeverSwitchHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    const int32_t type = int32_t(object->typeWord & kMV2ObjectTypeMask);
    const bool lever = type != kPushSwitch;
    // Answered before the record is looked up, since the size is asked for whether or not there is
    // a record.
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2LeverSwitchData));
    if (message == 3) {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        if (MV2LeverSwitchData* d = Data(object)) Create(object, d, type);
        return 1;
    }
    MV2LeverSwitchData* d = Data(object);
    if (!d) return message == 75 ? 0 : Default(object, message, p1, p2);
    switch (message) {
    case 2: {
        const MV2ObjectHandle self = object->handle; // the default update may end it
        if (lever) {
            LeverUpdate(object, d, type);
        } else {
            SwitchUpdate(object, d);
        }
        const intptr_t result = Default(object, message, p1, p2);
        // A lever never moves, whatever pushes it; the handler keeps its matrix.
        if (lever && result && MV2ObjectHandleAlive(self) && object->matrix)
            RestoreMatrix(object, d);
        return result;
    }
    case 11:
        if (lever)
            d->pullable = uint32_t(p1);
        else
            SetLive(object, d, p1);
        return 1;
    case 12: d->notify = MV2LeverNotifyOf(p2); break;
    case 19:
        if (!lever)
            Press(object, d, reinterpret_cast<MV2Object*>(p2));
        else if (p2)
            Grip(object, d, type, reinterpret_cast<MV2Object*>(p2), MV2GetCollisionState()->struck);
        break;
    case 24:
        if (!lever) {
            d->duration = uint32_t(p1);
            // The time runs from this message, not from the press, so a switch that is already on
            // gets the full new duration. A duration of 0 lifts the limit.
            d->until = MV2GameClock() + uint32_t(p1);
        }
        return 1;
    case 44:
        // The magnet has taken hold, by the grip message 45 gave it: a touch on the grip. (The
        // head takes hold as it meets the lever, and that meeting brings the lever no impact
        // message of its own.)
        if (lever) Grip(object, d, type, nullptr, Atomic(object, type == kLever ? 3 : 4));
        return 1;
    case 45:
        // A push switch answers 0, as it has no grip to offer.
        if (!lever) return 0;
        if (p2)
            if (TvFrame* grip = Frame(object, type == kLever ? 3 : 4))
                *reinterpret_cast<TvFrame**>(p2) = grip;
        return 1;
    case 63:
        // Sets the state without notifying and refuses presses for two seconds. A dead switch
        // ignores it.
        if (!lever && d->active) {
            d->state = uint32_t(p1);
            d->rearm = MV2GameClock() + 2000;
            LitLamp(object, d->state);
        }
        break;
    case 75: return 0;
    default: break;
    }
    return Default(object, message, p1, p2);
}

void MV2RegisterLeverSwitchHandlers() {
    for (int32_t type : {kLever, kSparkLever, kPushSwitch})
        MV2SetObjectTypeHandler(type, MV2LeverSwitchHandler);
}
