// The eel boss, its electric barriers, the zapper mine and the protected submarine.
#include "game/creatures/eel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "game/creatures/ambient.h"
#include "game/creatures/animkeys.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/puppetboss.h"
#include "game/creatures/subai.h"
#include "game/effects/effects.h"
#include "game/missions/missionflow.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/cdaudio.h"

namespace {

void EelTongueStart(void*);
void EelDying(void*);
void EelDeadNow(void*);
void EelNothing(void*) {}

// The row count is repeated as the 6 in g_kind below, so adding or removing an event means
// changing both.
const MV2PuppetCallback kEelEvents[] = {
    {"deadnow", EelDeadNow},     {"dying", EelDying},         {"tongueend", EelNothing},
    {"tonguestart", EelTongueStart}, {"zapend", EelNothing}, {"zapstart", EelNothing},
};

MV2PuppetBossKind g_kind{"bosseel", kEelEvents, 6, 15.0f, {}, 0, 0, {}};
// One record serves the whole fight: Create wipes it, Update and the puppet events change it, and
// the neck callback keeps its angles here. The boss object itself asks for no private data, so two
// eels alive together would share phase, arc and angles.
MV2EelState g_eel{};

struct ProtectedSub {
    MV2ObjectRef sub;
    int32_t flag;
} g_protected{};

// Nonzero stops the flashing in BarrierUpdate; the barriers still slide, turn and hurt on contact.
int32_t g_boltsPaused = 0;

constexpr uint32_t kArenaObject = 0x03080007;

uint32_t Now() {
    return MV2GameClock();
}


// A random size in [low, high] with a random sign.
float SignedRandom(float low, float high) {
    const float size = low + (high - low) * MV2RandomUnit();
    return (TvRandom() & 1) ? size : -size;
}

// Multiplies component by component along the world axes, so unequal factors change the direction
// as well as the length. ChargeBolt uses this to scatter its points.
TvV3d Scaled(const TvV3d& v, const TvV3d& s) {
    return {v.x * s.x, v.y * s.y, v.z * s.z};
}

// The zeroed handle means "no arc": a second call does nothing, and StepArc is free to start
// another.
void DestroyArc() {
    if (g_eel.arc) MV2DestroyElectricArc(g_eel.arc);
    g_eel.arc = 0;
}

MV2Object* Player() {
    return MV2GetPlayerObject();
}

// The player's sub follows the tongue tip while the tongue holds it.
void HoldWithTongue(MV2Object* eel, MV2Object* player) {
    if (!MV2PuppetBossFired(eel, "tongueing") || !player || !player->matrix) return;
    TvMatrix node;
    MV2PuppetNodeInstance* n = MV2PuppetFindNode(MV2PuppetBossInstance(eel), "lowermouth");
    if (!n || !MV2PuppetBossNodeMatrix(eel, "lowermouth", &node)) return;
    // The tip is worked out in the eel's own space, one unit along the node's at and six along its
    // up, then carried into the world by the eel's matrix.
    const TvV3d local = TvV3dAdd(TvV3dAdd(n->world.pos, n->world.at), TvV3dScale(n->world.up, 6.0f));
    TvV3d tip;
    TvV3dTransformPoints(&tip, &local, 1, eel->matrix);
    TvV3d& pos = player->matrix->pos;
    const TvV3d d = TvV3dSub(tip, pos);
    // The length is squared, so the tongue pulls only within about 1.73 units of the tip.
    if (TvV3dDot(d, d) >= 3.0f) return;
    // Closes a share of the gap equal to the frame time: a 0.05 s frame moves the craft 5% of the
    // way. The cap of 1 keeps a long frame from overshooting the tip.
    pos = TvV3dAdd(pos, TvV3dScale(d, std::min(MV2FrameSeconds(), 1.0f)));
    MV2SyncObjectFrame(player);
}

// Runs an arc through two stages: a scheduled start while there is no handle, then a live arc
// until its end time. A start time of zero means nothing is scheduled.
void StepArc(MV2Object* eel, MV2Object* player) {
    const uint32_t now = Now();
    if (!g_eel.arc) {
        // The signed difference keeps the comparison right when the 32-bit clock wraps.
        if (!g_eel.arcStartTime || int32_t(now - g_eel.arcStartTime) < 0) return;
        if (g_eel.arcSound) MV2PlaySoundAt(&g_eel.arcStartA, 25.0f, g_eel.arcSound, 0, 1, 0);
        g_eel.arc = MV2CreateElectricArc(&g_eel.arcStartA, &g_eel.arcEndB, 6);
        // The field changes meaning here: until now it held a duration, from now on the end time.
        // A life of 750 started at clock 10000 becomes 10750.
        g_eel.arcLife = int32_t(now) + g_eel.arcLife;
        // Without this reset the same arc would start again as soon as it was destroyed, and
        // ChargeBolt, which waits for a zero here, would never schedule the next one.
        g_eel.arcStartTime = 0;
        return;
    }
    if (int32_t(now) - g_eel.arcLife < 0) return;
    // An arc that runs out in the bolt phase turns into a shot from its far end towards the
    // player. The long arc of the charge phase just goes out.
    if (g_eel.phase == kMV2EelBolts && player && player->matrix) {
        TvV3d direction = MV2Unit(TvV3dSub(player->matrix->pos, g_eel.arcEndB));
        const MV2Point3 at = MV2Point(g_eel.arcEndB);
        if (MV2Object* bolt = MV2CreateObject(2, at.v, nullptr)) {
            if (bolt->matrix) {
                MV2AimMatrix(bolt->matrix, direction);
                MV2SyncObjectFrame(bolt);
            }
            MV2BossSoundAt(g_eel.arcEndB, 15.0f, "MUMMYBOLT2");
            // Taken before the first message, so that the second is sent only if the bolt still
            // exists after it.
            const MV2ObjectHandle handle = bolt->handle;
            MV2ObjectSendMessage(bolt, 15, 0, reinterpret_cast<intptr_t>(eel));
            if (MV2ObjectHandleAlive(handle))
                MV2ObjectSendMessage(bolt, 12, 0, reinterpret_cast<intptr_t>(&direction));
        }
    }
    DestroyArc();
}

// Moves to the next phase once the current one has run out: bolts (10 s), tongue (up to 20 s), aim
// (0.5 s), charge (3 s), then bolts again. The caller must have checked the player and its matrix,
// because the tongue case reads them unguarded. The dying phase matches no case, so nothing leads
// out of it.
void StepPhase(MV2Object* eel, MV2Object* player) {
    const uint32_t now = Now();
    switch (g_eel.phase) {
    case kMV2EelBolts:
        // An arc still live when the bolt phase ends is dropped here without firing.
        DestroyArc();
        g_eel.phase = kMV2EelTongue;
        g_eel.phaseEnd = now + 20000;
        MV2PuppetBossPlay(eel, "dotongue", 1);
        MV2PuppetBossPlay(eel, "dobolt", 0);
        break;
    case kMV2EelTongue:
        // The target is fixed now, while the arc starts 500 + 812 ms later at the earliest, so the
        // player has about 1.3 s to move away from it.
        g_eel.arcEndB = TvV3dAdd(player->matrix->pos, eel->matrix->at);
        g_eel.phase = kMV2EelAim;
        g_eel.phaseEnd = now + 500;
        break;
    case kMV2EelAim:
        MV2BossSoundAt(g_eel.arcStartA, 25.0f, "EELCHARGE2");
        // Start delay and life add up to 2312 ms, which fits inside the 3000 ms phase, so the arc
        // is normally gone before the bolts begin.
        g_eel.arcStartTime = now + 812;
        g_eel.arcLife = 1500;
        g_eel.arcSound = MV2CreatureSound("EELBOLT2");
        g_eel.phase = kMV2EelCharge;
        g_eel.phaseEnd = now + 3000;
        break;
    case kMV2EelCharge:
        MV2PuppetBossPlay(eel, "dotongue", 0);
        MV2PuppetBossPlay(eel, "dobolt", 1);
        g_eel.phase = kMV2EelBolts;
        g_eel.phaseEnd = now + 10000;
        break;
    default: break;
    }
}

// A new arc of the bolt phase, at a random point about the eel.
void ChargeBolt(MV2Object* eel) {
    const TvMatrix& m = *eel->matrix;
    const TvV3d up = Scaled(m.up, {SignedRandom(1, 4), SignedRandom(1, 4), SignedRandom(1, 4)});
    const TvV3d right =
        Scaled(m.right, {SignedRandom(1, 4), SignedRandom(1, 4), SignedRandom(1, 4)});
    // These factors are all positive, unlike the signed ones above. For an eel lined up with the
    // world axes the point lies 1 to 4 units to either side, 1 to 4 above or below, and 1.5 to 4.5
    // ahead.
    const TvV3d at = Scaled(m.at, {1.5f + 3.0f * MV2RandomUnit(), 1.5f + 3.0f * MV2RandomUnit(),
                                   1.5f + 3.0f * MV2RandomUnit()});
    g_eel.arcEndB = TvV3dAdd(TvV3dAdd(TvV3dAdd(m.pos, up), right), at);
    MV2BossSoundAt(g_eel.arcStartA, 25.0f, "EELCHARGE");
    // With 574 ms of waiting and 750 ms of life, a bolt leaves about every 1.3 s, roughly seven in
    // a 10 s phase.
    g_eel.arcStartTime = Now() + 574;
    g_eel.arcLife = 750;
    // Zero makes StepArc start this arc silently; the charge sound above has already announced it.
    g_eel.arcSound = 0;
}

void ClearArenaBit() {
    // The size test guards the write below: word 14 exists only if the private data holds at least
    // 15 words, 60 bytes.
    MV2Object* arena = MV2FindObjectByWorldID(int32_t(kArenaObject));
    if (!arena || !arena->privateData || !arena->type || arena->type->privateDataSize < 15 * 4)
        return;
    static_cast<uint32_t*>(arena->privateData)[14] &= ~(1u << 14);
}

// The order matters: death is tested before StepArc so that a live arc ends in the same frame, and
// ChargeBolt comes after StepPhase so that a new bolt phase gets its first arc at once. Puppet and
// arc run even before the fight is engaged; the phases do not.
intptr_t Update(MV2Object* eel) {
    const float seconds = MV2FrameSeconds();
    MV2PuppetBossUpdate(eel, seconds * 0.5f);
    if (g_eel.puppetResetTimer > 0.0f) g_eel.puppetResetTimer -= seconds;
    MV2Object* player = Player();
    HoldWithTongue(eel, player);
    // Runs on the first update after Create, which clears the flag with the rest of the state.
    if (!g_eel.setUpDone) {
        g_eel.setUpDone = 1;
        ClearArenaBit();
    }
    // The phase test lets this block run once, although the energy stays at or below zero for the
    // whole death animation.
    if (eel->energy <= 0.0f && g_eel.phase != kMV2EelDying) {
        MV2PuppetBossPlay(eel, "dodie", 1);
        g_eel.phase = kMV2EelDying;
        // An end time of zero has already passed, so StepArc destroys a live arc this frame, and
        // because the phase is no longer bolts it fires no shot.
        g_eel.arcLife = 0;
        MV2StopMusicTrack();
    }
    // During the fight the player is put back on one x plane every frame, leaving movement in y
    // and z.
    if (g_eel.engaged && player && player->matrix && player->matrix->pos.x != g_eel.heldX) {
        player->matrix->pos.x = g_eel.heldX;
        MV2SyncObjectFrame(player);
    }
    StepArc(eel, player);
    if (player && player->matrix && g_eel.engaged &&
        int32_t(Now() - g_eel.phaseEnd) >= 0)
        StepPhase(eel, player);
    if (g_eel.phase == kMV2EelBolts && !g_eel.arc && !g_eel.arcStartTime) ChargeBolt(eel);
    if (g_eel.phase == kMV2EelCharge && g_eel.arc && player && player->matrix) {
        const TvV3d d = TvV3dSub(player->matrix->pos, g_eel.arcEndB);
        // Being within about 1.41 units of the arc's far end (squared distance below 2) drains
        // energy for as long as it lasts, in proportion to the frame step.
        if (TvV3dDot(d, d) < 2.0f) player->energy -= MV2FrameStep();
    }
    return 1;
}

// Must succeed in the default handler first. The puppet hook set here is what gets the neck
// callback run.
intptr_t Create(MV2Object* eel, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(eel, 3, p1, p2)) return 0;
    if (MV2PuppetBossCreate(&g_kind, eel) && g_kind.set.puppet)
        g_kind.set.puppet->hook = MV2EelNeckCallback;
    g_eel = MV2EelState{};
    // Charge with an end time of zero counts as already over, so the first phase step after Engage
    // goes straight to the bolts.
    g_eel.phase = kMV2EelCharge;
    g_eel.phaseEnd = 0;
    // Arcs start one unit below the eel's creation point; it is stored once and not updated
    // afterwards.
    g_eel.arcStartA = eel->matrix ? eel->matrix->pos : TvV3d{};
    g_eel.arcStartA.y -= 1.0f;
    g_eel.puppetResetTimer = 1.0f;
    return 1;
}

// Starts the fight: phases begin to advance and Update holds the player 3 units along x from the
// starter's position. EelDeadNow undoes the hold and the thrust setting.
void Engage(MV2Object* starter) {
    if (!starter || !starter->matrix) return;
    g_eel.engaged = 1;
    g_eel.heldX = starter->matrix->pos.x + 3.0f;
    MV2SetAltThrustControl(1, 1, 1);
    MV2PlayMusicTrack((TvRandom() & 1) ? 17 : 16);
}

// A hit on a part: only with the mouth open, never on the flappy skin.
void PartDamage(MV2Object* eel, intptr_t damage, intptr_t part) {
    if (!part) return;
    MV2PuppetNodeInstance* skin = MV2PuppetFindNode(MV2PuppetBossInstance(eel), "flappy skin");
    if (skin && uint32_t(part) == skin->node->id) return;
    // Damage arrives in thousandths of an energy unit: 2500 takes off 2.5.
    if (MV2PuppetBossFired(eel, "mouthopen")) eel->energy -= float(damage) * 0.001f;
}

MV2Object* EelOf(void* user) {
    return static_cast<MV2Object*>(user);
}

void EelTongueStart(void*) {
    // Ends the current phase at the next Update. In the tongue phase this makes aiming follow the
    // tongue's start, with the 20 s as an upper limit should the event not come.
    g_eel.phaseEnd = Now();
}

void EelDying(void*) {
    // The scream is placed at the camera, not at the eel, so the distance to the eel does not
    // affect it.
    TvV3d camera;
    if (MV2BossCameraPosition(&camera)) MV2BossSoundAt(camera, 15.0f, "EELSCREAM1");
}

void EelDeadNow(void* user) {
    MV2Object* eel = EelOf(user);
    TvMatrix skin;
    if (eel && MV2PuppetBossNodeMatrix(eel, "flappy skin", &skin)) {
        MV2PuppetNodeInstance* n = MV2PuppetFindNode(MV2PuppetBossInstance(eel), "flappy skin");
        TvV3d along;
        TvV3dTransformVectors(&along, &n->world.at, 1, eel->matrix);
        const MV2Point3 at = MV2Point(skin.pos);
        for (int i = 0; i < 25; ++i) {
            // All 25 bubbles share one direction, the skin's at axis turned into the world, and
            // differ by a random speed.
            const MV2Point3 v = MV2Point(TvV3dScale(along, MV2RandomUnit()));
            MV2CreateBubble(at.v, v.v, 0.05f);
        }
        TvV3d raised = skin.pos;
        raised.y += 2.0f;
        // The script receives a pointer to a local, valid only during this call.
        MV2NotifyObjectScript(eel, 13, 0, reinterpret_cast<intptr_t>(&raised));
    }
    // Outside the test above, so the player is released even when the skin node is not found.
    g_eel.engaged = 0;
    MV2SetAltThrustControl(0, 1, 1);
}

// ---- Barrier ----

MV2Barrier* BarrierOf(MV2Object* object) {
    return object && object->privateData ? static_cast<MV2Barrier*>(object->privateData) : nullptr;
}

void SetAtomicFlags(TpAtomic* atomic, uint8_t flags) {
    if (atomic) TpAtomicSetFlags(atomic, flags);
}

// Message 12 makes an end copy the barrier's matrix and animation key, so this has to follow each
// move of the barrier. An end that no longer exists is skipped.
void SendEnds(MV2Object* barrier, MV2Barrier* d) {
    for (MV2ObjectRef* end : {&d->endA, &d->endB})
        if (MV2Object* o = MV2GetObjectRef(end))
            MV2ObjectSendMessage(o, 12, 0, reinterpret_cast<intptr_t>(barrier));
}

// Cycles through four steps: both ends off, A on, both off, B on. The off steps last 150 ms plus a
// random extra, the on steps just a short random time. Creation sets step 3 with no waiting time,
// so B comes on first.
void Flash(MV2Object* barrier, MV2Barrier* d) {
    const int32_t now = int32_t(Now());
    if (now - d->nextFlash < 0) return;
    switch (d->flashStep) {
    case 0:
    case 2:
        SetAtomicFlags(d->endAAtomic, 0);
        SetAtomicFlags(d->endBAtomic, 0);
        d->nextFlash = now + 150 + int32_t(MV2RandomBits(255));
        break;
    case 1:
    case 3:
        SetAtomicFlags(d->flashStep == 1 ? d->endAAtomic : d->endBAtomic, 4);
        d->nextFlash = now + int32_t(MV2RandomBits(63));
        MV2BossSoundAt(barrier->matrix->pos, 30.0f, "EELBOLT");
        break;
    default: break;
    }
    d->flashStep = (d->flashStep + 1) & 3;
}

// The barrier's animate flag is cleared at creation, so its sequence advances only through this
// call, at the rate the caller picks.
void AnimateBarrier(MV2Object* barrier, float amount) {
    if (TpAtomic* root = MV2FindRootAtomic(barrier->clump))
        TpAnimSequenceAtomicAddTime(root, amount);
}

intptr_t BarrierUpdate(MV2Object* barrier, MV2Barrier* d) {
    // Message 4 destroys the barrier and, through its handler, both ends, so nothing may touch
    // them after it; hence the immediate return.
    if (barrier->energy <= 0.0f) {
        MV2CreateDebris(barrier);
        MV2ObjectSendMessage(barrier, 4, 0, 0);
        return 1;
    }
    TvMatrix* m = barrier->matrix;
    // The axes start from the stored orientation every frame, so the turn below is an absolute
    // angle and rounding errors cannot pile up.
    m->at = d->startAt;
    m->right = d->startRight;
    m->up = d->startUp;
    if (!g_boltsPaused) Flash(barrier, d);
    const float step = MV2FrameStep();
    // State 0 slides, 1 waits at an end of the path, 2 turns round. Sliding leads to waiting here,
    // but the step from waiting to turning is made by MV2BarrierNextKey when key 9 finishes.
    if (d->state == 0) {
        AnimateBarrier(barrier, 0.6f * step);
        if (d->opening) {
            // The clamp makes the offset land exactly on the length, which the next test needs. At
            // 0.18 per step the default length of 5 takes 28 steps.
            d->offset = std::min(d->offset + 0.18f * step, d->length);
            if (d->offset >= d->length) d->state = 1;
        } else {
            d->offset = std::max(d->offset - 0.18f * step, 0.0f);
            if (d->offset <= 0.0f) d->state = 1;
        }
    } else if (d->state == 1) {
        // The key callback runs off this animation and may set state 2 and the turn's end time.
        AnimateBarrier(barrier, step);
    } else if (d->state == 2) {
        const int32_t remaining = d->turnEnd - int32_t(Now());
        if (remaining <= 0) {
            d->turnAngle = d->opening ? 0.0f : -180.0f;
            d->state = 0;
            // Reversing the direction as sliding resumes is what sends the barrier back along its
            // path.
            d->opening = !d->opening;
        } else {
            d->turnAngle = float(remaining) / 300.0f * -180.0f + (d->opening ? 180.0f : 0.0f);
        }
    }
    const TvV3d ownUp{0.0f, 1.0f, 0.0f};
    MV2RotateMatrixInPlace(m, &ownUp, d->turnAngle, 1);
    // Worked out from the start point and the unturned axis, so the path stays the same however
    // the barrier is rotated.
    m->pos = TvV3dAdd(d->startPosition, TvV3dScale(d->startAt, d->offset));
    MV2SyncObjectFrame(barrier);
    SendEnds(barrier, d);
    return 1;
}

intptr_t BarrierCreate(MV2Object* barrier, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(barrier, 3, p1, p2)) return 0;
    MV2Barrier* d = BarrierOf(barrier);
    if (!d || !barrier->matrix) return 0;
    *d = MV2Barrier{};
    const TvMatrix& m = *barrier->matrix;
    d->startPosition = m.pos;
    d->startAt = m.at;
    d->startRight = m.right;
    d->startUp = m.up;
    d->opening = 1;
    // Default slide distance; message 79 can replace it later.
    d->length = 5.0f;
    d->flashStep = 3;
    if (TpAtomic* root = MV2FindRootAtomic(barrier->clump)) {
        if (TpGeometry* g = TpAtomicGetGeometry(root))
            TpAnimSequenceGeometrySetCallBack(g, MV2BarrierKeyCallback);
        TpAnimSequenceAtomicSetCurrentKey(root, 0);
    }
    barrier->flags &= ~kMV2ObjectAnimate;
    const MV2Point3 at = MV2Point(m.pos);
    MV2Object* a = MV2CreateObject(415, at.v, nullptr);
    if (!a) return 0;
    MV2Object* b = MV2CreateObject(416, at.v, nullptr);
    if (!b) {
        // A barrier needs both ends: if the second cannot be made, the first is destroyed so that
        // it is not left behind.
        MV2ObjectSendMessage(a, 4, 0, 0);
        return 0;
    }
    for (MV2Object* end : {a, b}) {
        if (end->clump) MV2SetAllAtomicFlags(end->clump, 0);
        // Puts the end on the barrier's matrix and key at once, before the first update.
        MV2ObjectSendMessage(end, 12, 0, reinterpret_cast<intptr_t>(barrier));
    }
    MV2SetObjectRef(&d->endA, a);
    MV2SetObjectRef(&d->endB, b);
    d->endAAtomic = MV2FindRootAtomic(a->clump);
    d->endBAtomic = MV2FindRootAtomic(b->clump);
    return 1;
}

intptr_t BarrierContact(MV2Object* barrier, MV2Object* other) {
    MV2Object* player = Player();
    if (!other || other != player || !other->matrix) return 1;
    const TvMatrix& m = *barrier->matrix;
    // Falls back to the type's radius when the object has none of its own.
    const float r = barrier->radius > 0.0f ? barrier->radius : MV2TypeRadius(barrier);
    const float sphere = 0.42f * r;
    bool inside = false;
    // Tests two overlapping spheres along the at axis rather than one. With a radius of 10 they
    // have radius 4.2 and sit 1.8 either side of the centre, reaching 6 along the axis but only
    // 4.2 across it.
    for (float side : {0.18f, -0.18f}) {
        const TvV3d centre = TvV3dAdd(m.pos, TvV3dScale(MV2Unit(m.at), side * r));
        const TvV3d d = TvV3dSub(other->matrix->pos, centre);
        inside = inside || TvV3dDot(d, d) < sphere * sphere;
    }
    if (!inside) return 0;
    other->energy -= 4.0f;
    // A unit push away from the barrier's centre, so its strength does not depend on the distance.
    const TvV3d push = MV2Unit(TvV3dSub(other->matrix->pos, m.pos));
    MV2AddForce(other, &push);
    return 0;
}

// ---- Zapper mine ----

MV2ZapperMine* MineOf(MV2Object* object) {
    return object && object->privateData ? static_cast<MV2ZapperMine*>(object->privateData)
                                         : nullptr;
}

constexpr float kArmAge = 1.5f;

intptr_t MineUpdate(MV2Object* mine, MV2ZapperMine* d) {
    // A mine told to go off early waits until it is older than 1.5 s. After message 4 it must not
    // be touched, hence the return.
    if (d->done && d->age > kArmAge) {
        MV2CreateExplosion(&mine->matrix->pos.x, 0.5f, 30.0f, nullptr, 0, 154);
        MV2ObjectSendMessage(mine, 4, 0, 0);
        return 1;
    }
    if (mine->body) mine->body->velocity.y += 0.001f * MV2FrameStep();
    d->age += MV2FrameSeconds();
    // The same threshold as kArmAge written as a fraction: it is reached at an age of 1.5 s.
    if (d->age * 2.0f / 3.0f >= 1.0f) {
        // An 8 s cycle counted from arming: 4 s of mode 1, then 4 s of mode 0. At age 3.5 the
        // phase is 0.25, giving mode 1; at 6.5 it is 0.625, giving mode 0.
        const float phase = (d->age - kArmAge) * 0.125f;
        intptr_t mode = phase - std::floor(phase) >= 0.5f ? 0 : 1;
        TpClumpForAllAtomics(mine->clump, MV2ZapperGlowCallback, reinterpret_cast<void*>(mode));
        MV2AttachPlasmaSparks(mine, MV2FindRootAtomic(mine->clump));
    }
    return MV2ObjectDefaultHandler(mine, 2, 0, 0);
}

// The order of the tests decides the answer: collision-tree types get 1 and category 1 gets 0
// whether or not the mine is armed; the age matters only for the rest.
intptr_t MineContact(MV2Object* mine, MV2ZapperMine* d, MV2Object* other) {
    if (!other) return 1;
    if (other->type && (other->type->words[7] & kMV2TypeCollisionTree)) return 1;
    if (other->aiCategory == 1) return 0;
    if (d->age < kArmAge) return 1;
    const MV2Point3 at = MV2Point(other->matrix ? other->matrix->pos : mine->matrix->pos);
    // Scaled by frame time, so lasting contact costs 8 per second at any frame rate.
    MV2DamageObject(mine, other, at.v, 8.0f * MV2FrameSeconds(), 0);
    MV2AttachPlasmaSparks(other, MV2FindRootAtomic(other->clump));
    if (MV2Elapsed(d->nextSound) >= 0) {
        MV2BossSoundAt(mine->matrix->pos, 30.0f, "EELBOLT");
        d->nextSound = int32_t(Now()) + int32_t(MV2RandomBits(511));
    }
    return 1;
}

} // namespace

// Hands out the live record, not a copy, so a caller's writes take effect in the fight.
MV2EelState* MV2GetEelState() {
    return &g_eel;
}

void MV2ResetEel() {
    // Must come before the wipe, which would lose the handle and leave the arc behind.
    DestroyArc();
    g_eel = MV2EelState{};
    g_protected = ProtectedSub{};
    g_boltsPaused = 0;
}

intptr_t MV2EelBossHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 96: return MV2AnswerSize(p2, 0);
    case 3: return Create(object, p1, p2);
    // Without a puppet instance the update is skipped, as nearly every step of it works on the
    // puppet.
    case 2: return MV2PuppetBossInstance(object) ? Update(object) : 1;
    case 4:
        DestroyArc();
        MV2PuppetBossDestroy(&g_kind, object);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 12: Engage(reinterpret_cast<MV2Object*>(p2)); return 1;
    case 13:
        if (p2) MV2PuppetBossNodePosition(object, "lowermouth", reinterpret_cast<TvV3d*>(p2));
        return 1;
    case 63: MV2PuppetBossPartHit(object, p2); return 1;
    case 76: PartDamage(object, p1, p2); return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

// Turns the neck towards the player while "lookat" is on and the eel is not dying; otherwise the
// angles ease back to zero. They are kept in g_eel between frames, which is what makes the motion
// smooth.
void MV2EelNeckCallback(MV2PuppetInstance* instance) {
    auto* eel = instance ? static_cast<MV2Object*>(instance->userData) : nullptr;
    if (!eel || !eel->matrix) return;
    MV2PuppetNodeInstance* neck = MV2PuppetFindNode(instance, "neck2");
    if (!neck) return;
    const float step = MV2FrameStep();
    MV2Object* player = Player();
    bool looking = false;
    if (player && player->matrix && MV2PuppetBossFired(eel, "lookat") &&
        !MV2PuppetBossFired(eel, "dying")) {
        const TvMatrix& m = *eel->matrix;
        const TvV3d rel = TvV3dSub(player->matrix->pos, m.pos);
        // Dot products with the eel's axes bring the player into its own space, so the neck's
        // pivot can be subtracted there.
        TvV3d local{TvV3dDot(rel, m.right), TvV3dDot(rel, m.up), TvV3dDot(rel, m.at)};
        local = TvV3dSub(local, neck->node->pivot);
        const float distance = MV2Normalise(&local);
        // After normalising, z above 0.1 keeps the target within about 84 degrees of straight
        // ahead and keeps the divisions below away from zero.
        if (distance < 15.0f && local.z > 0.1f) {
            looking = true;
            // Converts radians to degrees: equal x and z give 45.
            const float yaw = std::atan(local.x / local.z) * 57.3f;
            const float pitch = std::atan(local.y / local.z) * 57.3f;
            const float k = std::min(2.0f * MV2FrameSeconds(), 1.0f);
            g_eel.neckYaw += (yaw - g_eel.neckYaw) * k;
            g_eel.neckPitch += (pitch - g_eel.neckPitch) * k;
        }
    }
    if (!looking) {
        // Takes off an eighth of the angle per frame step; the cap stops a long frame from
        // swinging it past zero.
        const float k = std::min(step / 8.0f, 1.0f);
        g_eel.neckYaw -= g_eel.neckYaw * k;
        g_eel.neckPitch -= g_eel.neckPitch * k;
    }
    // Fixed point with 32768 units per degree, so 45 degrees becomes 1474560. Pitch is stored with
    // the opposite sign.
    neck->accumulators[0] = int32_t(g_eel.neckYaw * 128.0f * 256.0f);
    neck->accumulators[1] = int32_t(-g_eel.neckPitch * 128.0f * 256.0f);
}

MV2Object* MV2GetProtectedSub() {
    return MV2GetObjectRef(&g_protected.sub);
}

void MV2SetProtectedSub(MV2Object* sub) {
    MV2SubAIData* data = sub ? MV2GetSubAIData(sub) : nullptr;
    // An object without sub AI data is refused, and the submarine protected before stays in place.
    if (!data) return;
    MV2SetObjectRef(&g_protected.sub, sub);
    // Either message may end the sub's life, so the handle is checked before each later use of the
    // sub or its data.
    const MV2ObjectHandle handle = sub->handle;
    MV2ObjectSendMessage(sub, 36, intptr_t(int32_t(0xFFFF0003u)), 0);
    if (MV2ObjectHandleAlive(handle)) MV2ObjectSendMessage(sub, 0, 1, 0);
    g_protected.flag = 1;
    if (MV2ObjectHandleAlive(handle)) data->cannotDie = 1;
}

void MV2SetProtectedSubFlag(int32_t value) {
    g_protected.flag = value;
}

int32_t MV2GetProtectedSubFlag() {
    return g_protected.flag;
}

void MV2SetEelBoltsPaused(int32_t paused) {
    g_boltsPaused = paused;
}

intptr_t MV2EelBoltGeneratorHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2Barrier));
    if (message == 3) return BarrierCreate(object, p1, p2);
    // Fetched after the create case, because BarrierCreate looks up the private data itself once
    // the default handler has run.
    MV2Barrier* d = BarrierOf(object);
    switch (message) {
    case 2: return d ? BarrierUpdate(object, d) : MV2ObjectDefaultHandler(object, 2, p1, p2);
    case 4:
        if (d)
            for (MV2ObjectRef* end : {&d->endA, &d->endB})
                if (MV2Object* o = MV2GetObjectRef(end)) MV2ObjectSendMessage(o, 4, 0, 0);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 14: return d ? BarrierContact(object, reinterpret_cast<MV2Object*>(p2)) : 1;
    case 75:
    case 80: return 1;
    case 79:
        if (d && p2) d->length = *reinterpret_cast<const float*>(p2);
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

// Keys 0 to 8 repeat while the barrier slides. Finishing 8 leads to 9 if it is waiting or near its
// goal; finishing 9 starts the 300 ms turn and plays 10, which leads back to 0. Calling this
// therefore changes the barrier's state as well as choosing a key.
int32_t MV2BarrierNextKey(int32_t finished, MV2Barrier* d, int32_t nearEnd) {
    switch (finished) {
    case 8: return d->state == 1 || (d->state == 0 && nearEnd) ? 9 : 0;
    case 9:
        d->state = 2;
        d->turnEnd = int32_t(Now()) + 300;
        return 10;
    case 10: return 0;
    default: return finished + 1 < 11 ? finished + 1 : finished;
    }
}

float MV2BarrierKeyCallback(TpAtomic* atomic, float position) {
    const int32_t key = TpAnimSequenceAtomicGetCurrentKeyIndex(atomic);
    MV2Barrier* d = BarrierOf(MV2AtomicObject(atomic));
    if (!d) return MV2StepAnimKey(atomic, position, key);
    // "Near" is within 2.5 units of the end being approached: beyond 2.5 on the way out with a
    // length of 5, below 2.5 on the way back.
    const int32_t nearEnd = d->opening ? d->offset > d->length - 2.5f : d->offset < 2.5f;
    return MV2StepAnimKey(atomic, position, MV2BarrierNextKey(key, d, nearEnd));
}

intptr_t MV2EelBoltEndHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 96: return MV2AnswerSize(p2, 0);
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        if (TpAtomic* root = MV2FindRootAtomic(object->clump))
            TpAnimSequenceAtomicSetCurrentKey(root, 3);
        object->flags &= ~kMV2ObjectAnimate;
        return 1;
    }
    case 2: return 1;
    case 12: {
        auto* barrier = reinterpret_cast<MV2Object*>(p2);
        if (!barrier || !barrier->matrix || !object->matrix) return 1;
        // The end keeps its own matrix flags through the copy, minus the identity bit, since the
        // copied matrix need not be the identity.
        const uint32_t flags = object->matrix->flags;
        *object->matrix = *barrier->matrix;
        object->matrix->flags = flags & ~kTvMatrixIdentity;
        TpAtomic* from = MV2FindRootAtomic(barrier->clump);
        TpAtomic* to = MV2FindRootAtomic(object->clump);
        if (from && to) {
            const int32_t key = TpAnimSequenceAtomicGetCurrentKeyIndex(from);
            // The key is copied only if this end's own geometry has it; otherwise the end keeps
            // its current pose.
            if (key >= 0 && TpAnimSequenceGeometryGetKey(TpAtomicGetGeometry(to), key)) {
                TpAnimSequenceAtomicSetCurrentKey(to, key);
                TpAnimSequenceAtomicSetPosition(to, from->interpolator.position);
            }
        }
        MV2SyncObjectFrame(object);
        return 1;
    }
    case 75: return 0;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2EelBoltShotHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2ZapperMine));
    // Read before the switch, so the private data must already exist when message 3 arrives;
    // without it creation fails.
    MV2ZapperMine* d = MineOf(object);
    switch (message) {
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2) || !d) return 0;
        *d = MV2ZapperMine{};
        d->radius = MV2GetBoundingRadius(MV2FindRootAtomic(object->clump));
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    case 2: return d ? MineUpdate(object, d) : 1;
    case 12:
        if (p2 && object->body && object->matrix)
            object->body->velocity = TvV3dSub(*reinterpret_cast<const TvV3d*>(p2),
                                              TvV3dScale(object->matrix->at, 0.4f));
        return 1;
    case 13:
        // Gives the caller a pointer into the live matrix, which is valid only as long as the
        // mine's matrix is.
        if (p2 && object->matrix) *reinterpret_cast<const TvV3d**>(p2) = &object->matrix->at;
        return 1;
    case 14:
    case 19: return d ? MineContact(object, d, reinterpret_cast<MV2Object*>(p2)) : 1;
    case 15:
        if (d) MV2ClearObjectRef(&d->owner);
        return 1;
    case 16:
        if (p2)
            *reinterpret_cast<intptr_t*>(p2) =
                d ? reinterpret_cast<intptr_t>(MV2GetObjectRef(&d->owner)) : 0;
        return 1;
    case 18:
        // Merely marks the mine; MineUpdate sets off the explosion once it is old enough.
        if (d) d->done = 1;
        return 0;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

// The pointer carries either a small mode number, 0 to 2, or the address of a position, to which
// the atomic's frame is then moved.
TpAtomic* MV2ZapperGlowCallback(TpAtomic* atomic, void* data) {
    const intptr_t mode = reinterpret_cast<intptr_t>(data);
    TpInterpolator& in = atomic->interpolator;
    auto set = [&](int16_t target, bool running) {
        const int32_t targets = TpGeometryGetNumMorphTargets(TpAtomicGetGeometry(atomic));
        // Falls back to the last morph target when the geometry has fewer: target 2 of 2 becomes
        // 1.
        if (target >= targets) target = int16_t(std::max(targets - 1, 0));
        in.startMorphTarget = in.endMorphTarget = target;
        if (running) in.flags |= kTpInterpolateVertices;
        else in.flags &= ~kTpInterpolateVertices;
    };
    switch (mode) {
    case 0: set(2, true); break;
    case 1: set(1, false); break;
    case 2: set(0, true); break;
    default:
        if (data) TvFrameGetMatrix(atomic->object.frame)->pos = *static_cast<const TvV3d*>(data);
        break;
    }
    return atomic;
}

intptr_t MV2ZapperWeaponHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1,
                                intptr_t p2) {
    if (message == 57) {
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {0x1C, kMV2BossHudColour};
        return 1;
    }
    if (message != 10) return MV2StandardWeaponHandler(weapon, message, p1, p2);
    if (p1 == 1) return 1;
    MV2Object* firer = weapon ? weapon->owner : nullptr;
    if (!firer || !firer->matrix) return 1;
    const TvMatrix& m = *firer->matrix;
    // The mine appears 0.9 behind the firer, 0.2 above and 0.3 to the right.
    const TvV3d launch = TvV3dAdd(TvV3dAdd(TvV3dAdd(m.pos, TvV3dScale(MV2Unit(m.at), -0.9f)),
                                           TvV3dScale(MV2Unit(m.up), 0.2f)),
                                  TvV3dScale(MV2Unit(m.right), 0.3f));
    const MV2Point3 at = MV2Point(launch);
    MV2Object* mine = MV2CreateObject(weapon->row ? weapon->row->shotType : 333, at.v, nullptr);
    if (!mine) return 1;
    mine->aiCategory = 10;
    // The mine inherits the firer's velocity; its message 12 handler then takes off the backward
    // kick.
    TvV3d velocity = firer->body ? firer->body->velocity : TvV3d{};
    const MV2ObjectHandle handle = mine->handle;
    MV2ObjectSendMessage(mine, 12, 0, reinterpret_cast<intptr_t>(&velocity));
    if (MV2ObjectHandleAlive(handle))
        MV2ObjectSendMessage(mine, 15, 1, reinterpret_cast<intptr_t>(firer));
    MV2BossSoundAt(m.pos, 1.0f, "BABYMINELAUNCH", -200);
    return 1;
}

// The numbers must agree with the creating code: BarrierCreate makes types 415 and 416, which
// share one handler, and the zapper falls back to type 333 when its weapon has no row.
void MV2RegisterEelHandlers() {
    MV2SetObjectTypeHandler(166, MV2EelBossHandler);
    MV2SetObjectTypeHandler(348, MV2EelBoltGeneratorHandler);
    MV2SetObjectTypeHandler(415, MV2EelBoltEndHandler);
    MV2SetObjectTypeHandler(416, MV2EelBoltEndHandler);
    MV2SetObjectTypeHandler(333, MV2EelBoltShotHandler);
    MV2SetWeaponRowHandler(7, MV2ZapperWeaponHandler);
}
