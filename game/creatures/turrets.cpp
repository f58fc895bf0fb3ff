// Turret craft and their bases, fire jets, the firefly light and fireflies.
#include "game/creatures/turrets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/light.h"
#include "engine/world/world.h"
#include "game/creatures/creatures.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/heat.h"
#include "game/creatures/submarines.h"
#include "game/effects/effects.h"
#include "game/missions/lightobject.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "game/player/weapons.h"
#include "shell/errors.h"
#include "shell/gameinit.h"

// Runs turret craft with their bases, timed fire jets, short-lived firefly lights and fireflies as
// message handlers bound to object type numbers. Each handler answers message 96 with the size of
// its private data, sets that data up on message 3, advances it on message 2 and lets go of what
// it holds on message 4; what it doesn't answer goes to the default handler or, for the turret
// craft, to the submarine handler. A craft and its base refer to each other through object
// references, which are looked up again at each use. The firefly lights share one slot table, and
// drawing walks that table.
MV2ObjectRef gMV2FireflyReleased = {};

namespace {

// Holds the type 331 light objects, not the type 270 fireflies. An empty reference marks a free
// slot.
MV2ObjectRef g_fireflySlots[kMV2FireflySlots];
// While true, the next firefly light to be created empties the slot table before taking a slot.
bool g_fireflyReset = true;

TvFrame* AtomicFrame(TpAtomic* atomic) {
    return atomic ? atomic->object.frame : nullptr;
}

MV2TurretCraftExtension* Turret(MV2Object* object) {
    auto* sub = static_cast<MV2SubData*>(object->privateData);
    return sub ? static_cast<MV2TurretCraftExtension*>(sub->extension) : nullptr;
}

// The submarine handler must create its data first, because the extension sits directly behind it.
// The answer is 0 when the clump has no frame with tag 2 or the base can't be created.
intptr_t TurretCreate(MV2Object* object, intptr_t p1, intptr_t p2) {
    const intptr_t result = MV2SubmarineHandler(object, 3, p1, p2);
    auto* sub = static_cast<MV2SubData*>(object->privateData);
    if (!result || !sub) return result;
    if (MV2ObjectType* type = object->type) {
        // The inertia and its reciprocal go into the type record, not into the object. A zero
        // inertia stores 0 as the reciprocal instead of dividing by zero.
        const float inertia = MV2SphereInertia(MV2TypeFloat(type, 2), 0.25f);
        MV2SetTypeFloat(type, 4, inertia);
        MV2SetTypeFloat(type, 5, inertia != 0.0f ? 1.0f / inertia : 0.0f);
        type->words[7] &= ~2u;
    }
    MV2ObjectSendMessage(object, 0, 1, 0);
    // These bytes exist only because the turret's answer to message 96 adds the extension's size
    // to the submarine's. The two must stay in step, or this writes past the block.
    auto* e = reinterpret_cast<MV2TurretCraftExtension*>(sub + 1);
    *e = MV2TurretCraftExtension{};
    sub->extension = e;
    e->barrel = object->clump ? MV2FindFrameByTag(object->clump, 2) : nullptr;
    if (!e->barrel) return 0;
    for (TpAtomic* a = MV2GetFirstAtomic(object->clump); a; a = MV2GetNextAtomic(object->clump, a))
        if (AtomicFrame(a) == e->barrel) {
            e->barrelAtomic = a;
            break;
        }
    // Each update puts the craft back at this point, so moving a turret means changing home and
    // not just its matrix.
    e->home = object->matrix->pos;
    // Recoil is subtracted from this stored depth rather than from the current one, so the
    // barrel's offsets never add up.
    e->barrelRestZ = TvFrameGetMatrix(e->barrel)->pos.z;
    const MV2Point3 at = MV2Point(e->home);
    MV2Object* base = MV2CreateObject(40, at.v, nullptr);
    if (!base) {
        MV2ErrorBox("Could not create turret base");
        return 0;
    }
    // The base reads an object pointer through p2, hence the address of the local variable. It
    // keeps a reference to the craft, not this address.
    MV2ObjectSendMessage(base, 12, 0, reinterpret_cast<intptr_t>(&object));
    MV2SetObjectRef(&e->base, base);
    if (TvFrame* baseFrame = base->clump ? MV2FindFrameByTag(base->clump, 2) : nullptr) {
        TvFrameGetMatrix(baseFrame)->pos.y -= 0.5f;
        TvFrameUpdateObjects(baseFrame);
    }
    object->aiCategory = 9;
    MV2ObjectSendMessage(object, 21, 10, 0);
    MV2ObjectSendMessage(object, 21, 10, 2);
    e->up = {0.0f, 1.0f, 0.0f};
    // The aim gets a pointer to the barrel frame's own matrix, not a copy, so it is tied to the
    // life of that frame.
    e->aim.turretMatrix = TvFrameGetMatrix(e->barrel);
    return result;
}

// Runs after the submarine update and overrides the movement it made: heading is kept, but tilt,
// position and velocity are reset.
void TurretUpdate(MV2Object* object, MV2TurretCraftExtension* e) {
    TvMatrix* m = object->matrix;
    MV2RebuildAroundUp(m, e->up);
    if (MV2Object* base = MV2GetObjectRef(&e->base)) {
        TvMatrix* b = base->matrix;
        // The base takes the craft's heading and is rebuilt around the same up vector, so it turns
        // with the craft. Its position is left alone.
        b->at = m->at;
        MV2RebuildAroundUp(b, e->up);
        MV2SyncObjectFrame(base);
    }
    const bool controlled = object == MV2GetPlayerObject();
    if (controlled && object->clump) MV2SetAllAtomicFlags(object->clump, 1);
    // Must follow the call that sets all atomics to 1, since the barrel is one of them and has to
    // end up with 5.
    if (e->barrelAtomic) TpAtomicSetFlags(e->barrelAtomic, 5);
    m->pos = e->home;
    if (object->body) object->body->velocity = {};
    if (e->barrel) {
        // A shot sets recoil to 0.4. The barrel then sits 0.4 behind its rest depth on the next
        // update, 0.36 on the one after and 0.324 after that.
        TvFrameGetMatrix(e->barrel)->pos.z = e->barrelRestZ - e->recoil;
        TvFrameUpdateObjects(e->barrel);
    }
    e->recoil *= 0.9f;
    MV2SyncObjectFrame(object);
    // Automatic aiming is left out while the player controls this craft, so the two don't compete
    // for the barrel.
    if (!controlled) MV2TurretTrackTarget(object, &e->aim);
}

// Asks through message 16. The result stays null when there is no object or its handler writes no
// owner.
MV2Object* OwnerOf(MV2Object* other) {
    MV2Object* owner = nullptr;
    if (other) MV2ObjectSendMessage(other, 16, 0, reinterpret_cast<intptr_t>(&owner));
    return owner;
}

// Fire balls along the jet's up axis for each whole unit of the accumulator.
void JetFire(MV2Object* jet, MV2FireJet* d) {
    // Adds 33.33 balls for each second of frame time: a 0.1 s frame adds about 3.3, and the part
    // below one is carried to the next frame.
    d->accumulator += MV2FrameSeconds() * 33.333332f;
    const TvMatrix* m = jet->matrix;
    const int32_t left = d->nextSwitch - int32_t(MV2GameClock());
    uint8_t brightness = 255;
    // Fades the flame over its last second: 500 ms before the switch gives 127, and the floor
    // keeps it from falling below about 25.
    if (left < 1000)
        brightness = uint8_t(255.0f * std::max(float(left) * 0.001f, 0.09803922f));
    // Taken before the loop uses up the whole units. An accumulator of 2.5 places balls at -0.85
    // and -0.55 along up and leaves 0.5. The 0.3 step equals the 10 in v divided by 33.33 balls a
    // second, which keeps the stream even across frames.
    float fraction = d->accumulator - std::floor(d->accumulator);
    for (int32_t i = 0; d->accumulator >= 1.0f; ++i, d->accumulator -= 1.0f) {
        TvV3d at = TvV3dAdd(m->pos, TvV3dScale(m->up, fraction * 0.3f - 1.0f + 0.3f * float(i)));
        // Maps the draw to -1 to 1, so a ball starts at most 0.1 off the axis along right and
        // along at.
        const float a = float(MV2RandomBits(1023)) * (2.0f / 1023.0f) - 1.0f;
        const float b = float(MV2RandomBits(1023)) * (2.0f / 1023.0f) - 1.0f;
        at = TvV3dAdd(at, TvV3dAdd(TvV3dScale(m->right, 0.1f * a), TvV3dScale(m->at, 0.1f * b)));
        const MV2Point3 p = MV2Point(at), v = MV2Point(TvV3dScale(m->up, 10.0f));
        MV2CreateFireball(p.v, v.v, 1.0f - MV2RandomUnit() * 0.3f, jet, 0.0f, brightness);
    }
}

// Does nothing unless a fireball of this very jet touches the player. Damage is scaled by frame
// time, 40 for each second of contact.
void JetTouch(MV2Object* jet, MV2Object* player) {
    const MV2Point3 at = MV2Point(player->matrix->pos);
    float offset[3] = {};
    float value = 0.0f;
    if (!MV2FireballHitTest(at.v, 0.9f, jet, offset, &value)) return;
    MV2AddHeat(0.001f);
    MV2DamageObject(jet, player, at.v, MV2FrameSeconds() * 40.0f, 0);
    // Full strength below -0.55, then falling in a straight line: -0.1 gives 0.5 and 0.35 gives 0.
    // Both branches meet at 1, so there is no jump.
    const float scale = value < -0.55f ? 1.0f : (0.35f - value) * 1.1111112f;
    const TvV3d push = TvV3dScale(jet->matrix->up, -0.05f * scale);
    MV2AddForce(player, &push);
    // Objects of this kind are also turned, by applying the same push one up vector away from
    // their centre.
    if (MV2CollisionSoundKind(player) == 2) {
        const TvV3d point = TvV3dAdd(player->matrix->pos, player->matrix->up);
        MV2AddTorque(player, &push, &point);
    }
}

intptr_t JetUpdate(MV2Object* jet, MV2FireJet* d) {
    // Creation leaves -1 here, so the timings are unpacked once, on the first update. Thousands
    // are the burning time and the remainder the pause, both in tenths of a second: 20015 gives
    // 2000 ms on and 1500 ms off.
    if (d->onTime < 0) {
        const int32_t v = MV2TakeCreationValue(jet);
        d->onTime = int32_t(float(v) * 0.001f) * 100;
        d->offTime = (v % 1000) * 100;
    }
    MV2Object* player = MV2GetPlayerObject();
    // A jet pointing within about 45 degrees of straight up works within 5 units of the player,
    // others within 20. Only the x distance counts. Out of reach the cycle stands still, and an
    // overdue switch happens on the first update back in reach.
    const float reach = jet->matrix->up.y >= 0.71f ? 5.0f : 20.0f;
    if (player && player->matrix && std::fabs(player->matrix->pos.x - jet->matrix->pos.x) < reach) {
        const int32_t sound = MV2CreatureSound("FIREJET");
        const int32_t now = int32_t(MV2GameClock());
        if (now - d->nextSwitch > 0) {
            // Flip first, then choose the duration, because the time added belongs to the state
            // just entered.
            d->burning = !d->burning;
            d->nextSwitch = now + (d->burning ? d->onTime : d->offTime);
            if (!d->burning && d->sound) MV2StopObjectSound(jet, sound, &d->sound);
        }
        if (d->burning) {
            MV2StartObjectSound(jet, sound, &d->sound, 1000, 0);
            JetFire(jet, d);
            JetTouch(jet, player);
        }
    }
    return MV2ObjectDefaultHandler(jet, 2, 0, 0);
}

MV2Firefly* Firefly(MV2Object* object) {
    return static_cast<MV2Firefly*>(object->privateData);
}

// Being caught takes precedence over carrying, and carrying over idling. Glow and spin change
// together at 720 of spin per unit of glow, so rising from 0.2 to 1.5 adds about 936. Carrying
// brightens twice as fast as being caught.
void FireflyGlow(MV2Object* fly, MV2Firefly* d) {
    const float s = MV2FrameSeconds();
    if (d->caught) {
        d->catchTimer -= s;
        if (d->glow < 1.5f) {
            d->glow += s;
            d->spinRate += s * 720.0f;
        }
    } else if (!d->carrying) {
        if (d->glow > 0.2f) {
            d->glow -= s;
            d->spinRate -= s * 720.0f;
        }
    } else if (d->glow < 1.5f) {
        d->glow += 2.0f * s;
        d->spinRate += s * 1440.0f;
    }
    // Fading can overshoot slightly below zero, and the test stops the body from turning backwards
    // then.
    if (d->spinRate > 0.0f) {
        TvMatrix* m = fly->matrix;
        MV2RotateMatrixInPlace(m, &m->up, s * d->spinRate, 1);
    }
}

void FireflyFollow(MV2Object* fly, MV2Firefly* d) {
    MV2Object* leader = nullptr;
    MV2ObjectSendMessage(fly, 34, 0, reinterpret_cast<intptr_t>(&leader));
    if (!leader || !leader->matrix) return;
    const TvV3d to = TvV3dSub(leader->matrix->pos, fly->matrix->pos);
    const float squared = TvV3dDot(to, to);
    // Leaders with this type bit are told on each update whether the firefly is within 1 unit of
    // them.
    if (leader->typeWord & (1u << 21)) MV2ObjectSendMessage(leader, 12, squared < 1.0f ? 1 : 0, 0);
    MV2Object* player = MV2GetPlayerObject();
    const float range = d->followRange * d->followRange;
    bool follow;
    // In close mode the firefly follows at any distance from the leader unless the player is
    // farther than followRange from it. Otherwise the leader itself must be in range, and a
    // leading player is not approached nearer than 5 units. With the default range of 8 it thus
    // follows the player between 5 and 8.
    if (d->followClose) {
        follow = !(player && MV2ObjectDistanceSquared(player, fly) > range);
    } else {
        follow = squared < range && (leader != player || squared > 25.0f);
    }
    if (!follow) return;
    const float distance = std::sqrt(squared);
    // The pull grows with distance up to 0.2 units and then stays at 0.1, so a far leader doesn't
    // fling the firefly.
    const TvV3d force = TvV3dScale(MV2Unit(to), 0.5f * std::min(distance, 0.2f));
    MV2AddForce(fly, &force);
}

// Heals the target while carrying. It starts below 5 units and breaks off only at 10, so small
// movements around one limit don't toggle it.
void FireflyHelp(MV2Object* fly, MV2Firefly* d) {
    MV2Object* target = MV2GetObjectRef(&d->target);
    if (!d->helping || !target) return;
    const float distance = std::sqrt(float(MV2ObjectDistanceSquared(fly, target)));
    if (distance < 5.0f && !d->carrying) {
        d->carrying = 1;
        d->targetEnergy = 0.25f * MV2InitialEnergy(target);
        MV2PlaySoundAt(&fly->matrix->pos, 10.0f, MV2CreatureSound("FIREFLYCALL"), 0, 1, 0);
        const MV2Point3 at = MV2Point(fly->matrix->pos);
        if (MV2Object* companion = MV2CreateObject(264, at.v, nullptr)) {
            // The reference is kept so that later updates can send the companion the firefly's
            // position and end it on release.
            MV2SetObjectRef(&d->companion, companion);
            if (companion->clump) MV2SetAllAtomicFlags(companion->clump, 0);
            const float range = 10.0f;
            MV2ObjectSendMessage(companion, 24, 0, reinterpret_cast<intptr_t>(&range));
            MV2ObjectSendMessage(companion, 12, 0, MV2FunctionWord(MV2FireflyCallback));
            MV2ObjectSendMessage(companion, 63, 0, reinterpret_cast<intptr_t>(target));
        }
    }
    if (!d->carrying) return;
    if (distance >= 10.0f) {
        d->carrying = 0;
        return;
    }
    const float initial = MV2InitialEnergy(target);
    // Restores 20 energy a second, so a target 50 short needs 2.5 seconds. The clamp keeps it from
    // passing its initial energy.
    target->energy += MV2FrameSeconds() * 20.0f;
    if (target->energy >= initial) {
        target->energy = initial;
        d->carrying = 0;
    }
    if (MV2Object* companion = MV2GetObjectRef(&d->companion))
        MV2ObjectSendMessage(companion, 83, 0, reinterpret_cast<intptr_t>(&fly->matrix->pos));
}

intptr_t FireflyUpdate(MV2Object* fly, MV2Firefly* d) {
    FireflyGlow(fly, d);
    TvMatrix* m = fly->matrix;
    // Takes off the last sway before following and forces are worked out, so they see the true
    // position. Without this step the sway would pile up in the position on every update.
    m->pos = TvV3dSub(m->pos, d->drift);
    // A target that no longer exists ends the helping before FireflyHelp runs.
    if (!MV2GetObjectRef(&d->target)) d->helping = 0;
    FireflyFollow(fly, d);
    const TvV3d upright{0.0f, 1.0f, 0.0f};
    MV2ApplyUprightForce(fly, &upright);
    const float s = MV2FrameSeconds();
    for (int32_t i = 0; i < 3; ++i)
        d->phases[i] += d->phaseRates[i] * s;
    // Each axis swings with its own phase, as wide as the current glow: 0.2 units when dim, about
    // 1.5 at full glow.
    d->drift = TvV3dScale({std::cos(d->phases[0]), std::cos(d->phases[1]), std::cos(d->phases[2])},
                          d->glow);
    m->pos = TvV3dAdd(m->pos, d->drift);
    MV2SyncObjectFrame(fly);
    FireflyHelp(fly, d);
    // Scaling by frame time gives about 4 sparks a second, or 8 when caught, whatever the frame
    // rate. A 0.02 s frame has a chance of 0.08.
    const float chance = s * (d->caught ? 8.0f : 4.0f);
    if (float(MV2RandomBits(0xFFFF)) / 65535.0f < chance) {
        const MV2Point3 at = MV2Point(m->pos);
        MV2CreateExplosion(at.v, 0.0f, 0.0f, nullptr, 3, 16);
        TvV3d offset;
        MV2RandomDirection(&offset);
        const MV2Point3 b = MV2Point(TvV3dAdd(m->pos, TvV3dScale(offset, 0.2f)));
        MV2CreateBubble(b.v, nullptr, 0.1f);
    }
    MV2Object* companion = MV2GetObjectRef(&d->companion);
    // The null test matters, since two empty references would compare equal. Both references are
    // cleared afterwards, so one release ends one companion.
    if (companion && companion == MV2GetObjectRef(&gMV2FireflyReleased)) {
        MV2ObjectSendMessage(companion, 4, 1, 0);
        MV2ClearObjectRef(&d->companion);
        MV2ClearObjectRef(&gMV2FireflyReleased);
    }
    MV2StartObjectSound(fly, MV2CreatureSound("FIREFLYMOVE"), &d->sound, 1000, 0);
    return MV2ObjectDefaultHandler(fly, 2, 0, 0);
}

// Answers message 14, with 0 for objects to be ignored and 1 for the rest. It also drives
// catching: the first contact with type 267 or 269 starts a 3 second timer that FireflyGlow runs
// down, and a contact after it has expired hands the firefly over with message 63.
intptr_t FireflyContact(MV2Firefly* d, MV2Object* other) {
    if (!other) return 0;
    switch (MV2TypeOf(other)) {
    case 266:
    case 166: return 0;
    case 67:
        if (d->carrying) return 0;
        return 1;
    case 267:
    case 269:
        // Once released it can't be caught again until message 33 gives it a new leader or clears
        // the old one.
        if (d->released) return 0;
        if (!d->caught) {
            d->catchTimer = 3.0f;
            d->caught = 1;
        } else if (d->catchTimer <= 0.0f) {
            MV2ObjectSendMessage(other, 63, 0, 0);
            d->caught = 0;
            d->released = 1;
        }
        return 0;
    default: return 1;
    }
}

intptr_t FireflyCreate(MV2Object* fly, MV2Firefly* d, intptr_t p1, intptr_t p2) {
    // The default creation comes first; the firefly's own data is then reset as a whole, so the
    // values below must be set after that.
    const intptr_t result = MV2ObjectDefaultHandler(fly, 3, p1, p2);
    *d = MV2Firefly{};
    d->followRange = 8.0f;
    d->catchTimer = 3.0f;
    d->ten = 10.0f;
    d->glow = 0.2f;
    for (float& rate : d->phaseRates)
        rate = 1.0f + MV2RandomUnit();
    if ((d->light = TpLightCreate(128))) {
        // Sharing the clump's frame makes the light move with the firefly without any work in the
        // update.
        if (fly->clump) TpLightSetFrame(d->light, fly->clump->frame);
        TpLightSetFlags(d->light, 3);
        TpLightSetRadius(d->light, 8.0f);
        TpLightSetColor(d->light, 0.1f, 0.5f, 1.0f, 1.0f);
        if (TpWorld* world = TpWorldGetCurrent()) TpWorldAddLight(world, d->light);
    }
    return result;
}

void FireflyDestroy(MV2Object* fly, MV2Firefly* d) {
    if (d->light) {
        // The light leaves its world and its frame before it is destroyed, so neither is left
        // pointing at it. Clearing the pointer makes a second call harmless.
        if (TpWorld* world = TpLightGetWorld(d->light)) TpWorldRemoveLight(world, d->light);
        TpLightSetFrame(d->light, nullptr);
        TpLightDestroy(d->light);
        d->light = nullptr;
    }
    if (d->sound) MV2StopObjectSound(fly, MV2CreatureSound("FIREFLYMOVE"), &d->sound);
}

} // namespace

intptr_t MV2TurretCraftHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Handled before any private data is read. The submarine handler writes its own size first,
    // and the extension is added on top.
    if (message == 96) {
        MV2SubmarineHandler(object, 96, p1, p2);
        if (p2) *reinterpret_cast<intptr_t*>(p2) += intptr_t(sizeof(MV2TurretCraftExtension));
        return 1;
    }
    if (message == 3) return TurretCreate(object, p1, p2);
    MV2TurretCraftExtension* e = Turret(object);
    switch (message) {
    case 2: {
        // In these two game types the craft is refilled on every update, so damage doesn't last.
        if (gMV2GameType == 3 || gMV2GameType == 4) object->energy = MV2InitialEnergy(object);
        // Limits reverse thrust before the submarine update uses it.
        if (auto* sub = static_cast<MV2SubData*>(object->privateData))
            sub->thrust = std::max(sub->thrust, -0.025f);
        // The submarine update can destroy the craft. The handle is copied beforehand, so the
        // check doesn't read the object, and the extension is used only if it is still alive.
        const MV2ObjectHandle handle = object->handle;
        const intptr_t result = MV2SubmarineHandler(object, 2, p1, p2);
        if (e && MV2ObjectHandleAlive(handle)) TurretUpdate(object, e);
        return result;
    }
    case 23:
        if (e) e->recoil = 0.4f;
        return 1;
    // Ignores the craft's own base and whatever names this craft as its owner, such as its own
    // shots.
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        if (e && other && other == MV2GetObjectRef(&e->base)) return 0;
        return OwnerOf(other) != object ? 1 : 0;
    }
    case 4:
        // The base goes first, while the extension can still be read; the submarine handler then
        // takes down the craft itself.
        if (e)
            if (MV2Object* base = MV2GetObjectRef(&e->base)) MV2ObjectSendMessage(base, 4, 1, 0);
        break;
    case 27:
    // The turret keeps its brain word in the extension, so these messages must not reach the
    // submarine handler.
    case 28: return MV2BrainWordMessage(e ? &e->brainData : nullptr, message, p2);
    default: break;
    }
    return MV2SubmarineHandler(object, message, p1, p2);
}

intptr_t MV2TurretBaseHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2TurretBase));
    auto* d = static_cast<MV2TurretBase*>(object->privateData);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2TurretBase{};
        if (object->type) object->type->words[7] |= 1u << 4;
        object->aiCategory = 9;
        return result;
    }
    case 12:
        if (p2)
            if (MV2Object* owner = *reinterpret_cast<MV2Object**>(p2)) MV2SetObjectRef(&d->owner, owner);
        return 1;
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        MV2Object* owner = MV2GetObjectRef(&d->owner);
        if (other && other == owner) return 0;
        return OwnerOf(other) != owner ? 1 : 0;
    }
    case 37:
        // Reports the owner's energy as a fraction, so 150 of 200 gives 0.75. A missing owner
        // makes initial 0, which also keeps the null owner from being read.
        if (p1 == 0) {
            MV2Object* owner = MV2GetObjectRef(&d->owner);
            const float initial = owner ? MV2InitialEnergy(owner) : 0.0f;
            if (p2) *reinterpret_cast<float*>(p2) = initial > 0.0f ? owner->energy / initial : 0.0f;
            return 1;
        }
        break;
    case 62:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->owner);
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2FireJetHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2FireJet));
    auto* d = static_cast<MV2FireJet*>(object->privateData);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return JetUpdate(object, d);
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2FireJet{};
        // The negative times tell JetUpdate that the creation value is still to be unpacked.
        d->onTime = d->offTime = -1;
        // Makes the first switch due as soon as the clock moves on.
        d->nextSwitch = int32_t(MV2GameClock());
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 0);
        return result;
    }
    case 4:
        if (d->sound) MV2StopObjectSound(object, MV2CreatureSound("FIREJET"), &d->sound);
        break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2FireflyLightHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2FireflyLight));
    auto* d = static_cast<MV2FireflyLight*>(object->privateData);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2FireflyLight{};
        d->slot = -1;
        // The reset function sets the flag again, so it has to be cleared after the call, not
        // before.
        if (g_fireflyReset) MV2ResetFireflies();
        g_fireflyReset = false;
        // Takes the first free slot. With all slots in use the light keeps slot -1 and is never
        // drawn by MV2RenderFireflies.
        for (int32_t i = 0; i < kMV2FireflySlots; ++i)
            if (!MV2GetObjectRef(&g_fireflySlots[i])) {
                MV2SetObjectRef(&g_fireflySlots[i], object);
                d->slot = i;
                break;
            }
        const MV2Point3 at = MV2Point(object->matrix->pos);
        if (MV2Object* light = MV2CreateObject(69, at.v, nullptr)) {
            if (auto* l = static_cast<MV2LightObjectData*>(light->privateData))
                l->red = l->green = l->blue = 1.0f;
            MV2SetObjectRef(&d->light, light);
        }
        return result;
    }
    case 2:
        // The first update only arms the object and the second removes it, so it lasts from one
        // update to the next.
        if (!d->armed) {
            d->armed = 1;
            break;
        }
        if (MV2Object* light = MV2GetObjectRef(&d->light)) MV2ObjectSendMessage(light, 11, 1, 0);
        MV2ObjectSendMessage(object, 4, 1, 0); // and its light with it

        // Returns without the default update, because the object has just been told to go.
        return 1;
    case 4:
        // Frees the slot for the next light; the range test covers a light that never got one.
        if (d->slot >= 0 && d->slot < kMV2FireflySlots) MV2ClearObjectRef(&g_fireflySlots[d->slot]);
        d->slot = -1;
        if (MV2Object* light = MV2GetObjectRef(&d->light)) MV2ObjectSendMessage(light, 4, 1, 0);
        break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

void MV2RenderFireflies() {
    for (MV2ObjectRef& slot : g_fireflySlots) {
        MV2Object* o = MV2GetObjectRef(&slot);
        if (!o || !o->clump) continue;
        // The flags are 4 only around this draw call and go back to 0 right after it.
        MV2SetAllAtomicFlags(o->clump, 4);
        TpClumpRender(o->clump);
        MV2SetAllAtomicFlags(o->clump, 0);
    }
}

intptr_t MV2FireflyHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2Firefly));
    MV2Firefly* d = Firefly(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return FireflyUpdate(object, d);
    case 3: return FireflyCreate(object, d, p1, p2);
    case 4: FireflyDestroy(object, d); break;
    case 14: return FireflyContact(d, reinterpret_cast<MV2Object*>(p2));
    case 33:
        if (auto* leader = reinterpret_cast<MV2Object*>(p2))
            MV2SetObjectRef(&d->leader, leader);
        else
            MV2ClearObjectRef(&d->leader);
        // Sent along with the leader: a nonzero p1 selects the close mode of FireflyFollow.
        d->followClose = p1 != 0 ? 1 : 0;
        d->released = 0;
        return 1;
    case 34:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->leader);
        return 1;
    case 63:
        d->helping = 1;
        // A null target still turns helping on and keeps the earlier target, if there is one.
        if (auto* target = reinterpret_cast<MV2Object*>(p2)) MV2SetObjectRef(&d->target, target);
        return 1;
    case 79:
        if (p2) d->followRange = *reinterpret_cast<const float*>(p2);
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// The companions' stages need no answer from the firefly.
void MV2FireflyCallback(MV2Object*, int32_t) {}

// Drops the references without sending the objects any message, so they are not destroyed here.
void MV2ResetFireflies() {
    for (MV2ObjectRef& slot : g_fireflySlots)
        MV2ClearObjectRef(&slot);
    MV2ClearObjectRef(&gMV2FireflyReleased);
    g_fireflyReset = true;
}

// The numbers must match those used to create objects: TurretCreate asks for type 40 and relies on
// getting the base handler.
void MV2RegisterTurretHandlers() {
    MV2SetObjectTypeHandler(15, MV2TurretCraftHandler);
    MV2SetObjectTypeHandler(40, MV2TurretBaseHandler);
    MV2SetObjectTypeHandler(295, MV2FireJetHandler);
    MV2SetObjectTypeHandler(331, MV2FireflyLightHandler);
    MV2SetObjectTypeHandler(270, MV2FireflyHandler);
}
