// The scarab arena: scarab, stone balls, arena flies, falling prizes and the dust the scarab
// raises.
#include "game/creatures/scarab.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/animkeys.h"
#include "game/creatures/creatures.h"
#include "game/creatures/creaturemath.h"
#include "game/effects/effects.h"
#include "game/effects/fireballs.h"
#include "game/effects/primitives.h"
#include "game/effects/sfx.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "shell/gameinit.h"
#include "shell/sounds.h"

namespace {

constexpr int32_t kScarabType = 388;
constexpr int32_t kBallType = 386;
constexpr int32_t kFlyType = 375;
constexpr int32_t kBoltType = 2;
constexpr uint32_t kEmitterTag = 300;
constexpr TvV3d kWorldUp{0.0f, 1.0f, 0.0f};

constexpr uint32_t kOpensWindow = kMV2ScarabKeyOpensWindow;
constexpr uint32_t kArms = kMV2ScarabKeyArms;
constexpr uint32_t kStamps = kMV2ScarabKeyStamps;

// A puff whose expiry has passed is a free slot, so there is no separate in-use flag. The time
// left also sets its size when drawn.
struct DustPuff {
    uint32_t expiry; // game ms
    TvV3d position;
    float rise;
};

// One set of state for the whole arena, so it serves a single scarab at a time. The key callback,
// the update, the stone balls and the dust drawing all meet here.
struct ScarabModule {
    TvV3d laserTarget;
    uintptr_t laserSound;
    uintptr_t dustSound;
    int32_t dustActive;
    int32_t laserWindow;
    DustPuff dust[kMV2ScarabDustPuffs];
    // The ring the live scarab holds the player on: its home, while it lives.
    int32_t arenaLive;
    TvV3d arenaHome;
};

ScarabModule g_scarab;

uint32_t Now() {
    return MV2GameClock();
}
// The signed difference keeps the test right when the 32-bit clock wraps: with now 5 and a
// deadline of 0xFFFFFFFB the difference is 10, so it has passed. Deadlines must lie less than 2^31
// ms away.
bool Passed(uint32_t deadline) {
    return int32_t(Now() - deadline) >= 0;
}
// A player without a matrix counts as no player, so callers may read the matrix once this is not
// null.
MV2Object* Player() {
    MV2Object* player = MV2GetPlayerObject();
    return player && player->matrix ? player : nullptr;
}
void Sound(const TvV3d& at, float radius, const char* name, int32_t b) {
    MV2PlaySoundAt(&at, radius, MV2CreatureSound(name), 0, 1, b);
}
// Turns about the scarab's own up axis: applied before the matrix, that axis is the model's y.
void Turn(TvMatrix* m, float degrees) {
    MV2RotateMatrixInPlace(m, &kWorldUp, degrees, 1);
}
void AnimStep(MV2Object* object, float amount) {
    if (object->clump) MV2AddAnimTime(object->clump, amount);
}
// On failure `out` is left as it was; callers that need a position preset it with a fallback.
bool TagPosition(MV2Object* object, uint32_t tag, TvV3d* out) {
    TvFrame* frame = object->clump ? MV2FindFrameByTag(object->clump, tag) : nullptr;
    if (!frame) return false;
    *out = TvFrameGetLTM(frame)->pos;
    return true;
}
void ShowTag(MV2Object* object, uint32_t tag, uint8_t flags) {
    if (!object->clump) return;
    if (TpAtomic* atomic = MV2FindAtomicByTag(object->clump, tag)) TpAtomicSetFlags(atomic, flags);
}
// A draw of 15 gives about 0.1 units for each frame step.
float RiseSpeed() {
    return float(MV2RandomBits(15)) * 0.006666667f;
}

// Takes the first expired slot. When every slot still holds a live puff, the new one is dropped.
void AddDust(const TvV3d& at, uint32_t life, float rise) {
    const uint32_t now = Now();
    for (DustPuff& puff : g_scarab.dust)
        if (int32_t(now - puff.expiry) >= 0) {
            puff = {now + life, at, rise};
            return;
        }
}

// The laser sound is started on the player, not on the scarab, so it has to be stopped there too.
void StopLaser() {
    if (MV2Object* player = Player())
        MV2StopObjectSound(player, MV2CreatureSound("LASER"), &g_scarab.laserSound);
}

MV2ScarabData* Scarab(MV2Object* object) {
    return static_cast<MV2ScarabData*>(object->privateData);
}

// Zeroing the handle makes repeated calls harmless; the update, a fatal hit and message 4 each
// call this.
void RemoveBeam(MV2ScarabData* d) {
    if (d->beam) MV2RemoveBeam(d->beam);
    d->beam = 0;
}

// Lays the scarab on the ground at its home; a missed probe leaves the orientation alone.
void AlignToGround(MV2Object* scarab, MV2ScarabData* d) {
    // Message 75 answers with this flag, so whoever asks while the probes run can tell that the
    // scarab is being laid down.
    d->aligning = 1;
    TvMatrix* m = scarab->matrix;
    // Puts the scarab back on its home before probing, so any drift is undone in each frame of the
    // rest and guard states.
    m->pos = d->home;
    TpWorld* world = TpWorldGetCurrent();
    TvV3d hits[4];
    const float sides[4][2] = {{3, 3}, {-3, 3}, {3, -3}, {-3, -3}}; // front-right, front-left, ...
    bool all = world != nullptr;
    for (int32_t i = 0; i < 4 && all; i++) {
        // Each probe starts 10 above the body along its own up axis and runs 20 down, so it finds
        // ground up to 10 above or below.
        const TvV3d start = TvV3dAdd(TvV3dAdd(TvV3dAdd(m->pos, TvV3dScale(m->up, 10.0f)),
                                               TvV3dScale(m->right, sides[i][0])),
                                     TvV3dScale(m->at, sides[i][1]));
        const TvV3d end = TvV3dSub(start, TvV3dScale(m->up, 20.0f));
        MV2TriangleHit hit{};
        float t = 0.0f;
        if (!MV2IntersectWorldLine(world, &start, &end, &hit, &t)) {
            all = false;
            break;
        }
        // `t` is used as the fraction along the probe: 0.5 gives a point level with the scarab's
        // position.
        hits[i] = TvV3dAdd(start, TvV3dScale(TvV3dSub(end, start), t));
    }
    if (all) {
        // The midpoints of opposite pairs of hits give the slope along the body and across it,
        // which evens out a single bump under one corner.
        const TvV3d front = TvV3dScale(TvV3dAdd(hits[0], hits[1]), 0.5f);
        const TvV3d back = TvV3dScale(TvV3dAdd(hits[2], hits[3]), 0.5f);
        const TvV3d right = TvV3dScale(TvV3dAdd(hits[0], hits[2]), 0.5f);
        const TvV3d left = TvV3dScale(TvV3dAdd(hits[1], hits[3]), 0.5f);
        m->at = MV2Unit(TvV3dSub(front, back));
        m->right = MV2Unit(TvV3dSub(right, left));
        m->up = MV2Unit(TvV3dCross(m->at, m->right));
        // The measured right need not be square to `at` on uneven ground, so it is rebuilt from
        // the other two axes. Without this the matrix would shear the model.
        m->right = MV2Unit(TvV3dCross(m->up, m->at));
    }
    MV2SyncObjectFrame(scarab);
    d->aligning = 0;
}

// Sets the player's horizontal distance from home to exactly the arena radius and leaves the
// height alone, so the craft can only slide round the ring. A player right above the centre has no
// direction and is put on the +x side.
void HoldOnCircle(MV2ScarabData* d, MV2Object* player) {
    TvV3d& p = player->matrix->pos;
    TvV3d out{p.x - d->home.x, 0.0f, p.z - d->home.z};
    if (MV2Normalise(&out) <= 0.0f) out = {1.0f, 0.0f, 0.0f};
    p.x = d->home.x + out.x * kMV2ScarabArenaRadius;
    p.z = d->home.z + out.z * kMV2ScarabArenaRadius;
    MV2SyncObjectFrame(player);
}

// Runs in two phases. Until the animation reaches the key that arms the laser, it only plays on
// and keeps the aim on the player; after that it turns, drags the aim behind the player and fires
// each frame. Clearing `laserEnabled` ends the attack, but only once the laser is armed.
void Attack(MV2Object* scarab, MV2ScarabData* d, MV2Object* player) {
    TvMatrix* m = scarab->matrix;
    const float step = MV2FrameStep();
    if (!d->laserArmed) {
        AnimStep(scarab, step * 0.1f);
        // The aim sits right on the player during the wind-up, so the first beam starts there and
        // lags only from then on.
        g_scarab.laserTarget = player->matrix->pos;
        return;
    }
    if (!d->laserEnabled) {
        // Closing the window makes hits stop counting. Key 11 enters the turning loop, which the
        // key callback keeps up until the scarab is back at rest.
        g_scarab.laserWindow = 0;
        d->state = kMV2ScarabTurnBack;
        MV2SetRootKey(scarab, 11);
        StopLaser();
        return;
    }
    const TvV3d& target = player->matrix->pos;
    const TvV3d dir = MV2Unit(TvV3dSub(target, m->pos));
    const float a = TvV3dDot(m->right, dir);
    // The sign is the reverse of the guard state's turn, so the scarab settles facing the opposite
    // way relative to the player. This fits the turn away from its heading that comes before the
    // attack.
    Turn(m, step * a * -5.0f);
    // The animation advances by the amount of turning, so the legs stand still once the scarab is
    // lined up.
    AnimStep(scarab, std::fabs(a) * step * 4.0f);
    // The aim closes 5% of the gap for each frame step: a player 10 units away draws it 0.5 nearer
    // at step 1. Moving on keeps the craft ahead of the beam, standing still lets it catch up.
    g_scarab.laserTarget = TvV3dAdd(g_scarab.laserTarget,
                                    TvV3dScale(TvV3dSub(target, g_scarab.laserTarget), step * 0.05f));
    MV2StartObjectSound(player, MV2CreatureSound("LASER"), &g_scarab.laserSound, 0, 1000);
    // The body's position is the fallback when the clump has no emitter frame.
    TvV3d emitter = m->pos;
    TagPosition(scarab, kEmitterTag, &emitter);
    // This beam lasts one frame: ScarabUpdate removes it before the next one is made, so the
    // handle is not overwritten while in use.
    d->beam = MV2CreateBeam(&emitter, &g_scarab.laserTarget, 0.1f, 2, 0x1F);
    const TvV3d off = TvV3dSub(g_scarab.laserTarget, target);
    // The limit is a squared distance, so the beam hurts when its aim is within 0.2 of the player.
    // Energy drains by the frame step, which keeps the loss independent of the frame rate.
    if (TvV3dDot(off, off) < 0.04f) {
        player->energy -= step;
        TvV3d push;
        MV2RandomDirection(&push);
        push = TvV3dScale(push, 0.2f);
        MV2AddForce(player, &push);
        Sound(target, 1.0f, "GROUNDCOLLISION", 1000);
        Sound(target, 1.0f, "METALCOLLISION", 1000);
    }
}

// Turns towards the heading (sign +1) or away from it (-1); true once it is lined up.
bool TurnToHeading(MV2Object* scarab, MV2ScarabData* d, float sign) {
    TvMatrix* m = scarab->matrix;
    const float step = MV2FrameStep();
    // Runs from 0 when lined up to -2 when facing the opposite way. The turn is thus always in one
    // direction and slows as it nears the goal: -2 gives 10 degrees at step 1, -0.1 gives half a
    // degree.
    const float a = sign * TvV3dDot(m->at, d->initialHeading) - 1.0f;
    Turn(m, step * a * 5.0f);
    AnimStep(scarab, std::fabs(a) * step * 0.25f);
    MV2SyncObjectFrame(scarab);
    // The turn would only creep up on an exact match, so a cosine above 0.97, about 14 degrees
    // off, is accepted.
    return a > -0.03f;
}

// Picks a point 5 units from home in a random direction and probes 5 units down for the ground;
// without a hit there is no puff in this frame.
void DyingDust(MV2ScarabData* d) {
    TvV3d dir{float(MV2RandomBits(255)) / 255.0f - 0.5f, 0.0f,
              float(MV2RandomBits(255)) / 255.0f - 0.5f};
    MV2Normalise(&dir);
    const TvV3d p = TvV3dAdd(d->home, TvV3dScale(dir, 5.0f));
    const TvV3d below = TvV3dSub(p, {0.0f, 5.0f, 0.0f});
    TpWorld* world = TpWorldGetCurrent();
    MV2TriangleHit hit{};
    float t = 0.0f;
    if (!world || !MV2IntersectWorldLine(world, &p, &below, &hit, &t)) return;
    TvV3d at = TvV3dAdd(p, TvV3dScale(TvV3dSub(below, p), t));
    // The puff starts 2 units under the ground, so it wells up out of it as it rises.
    at.y -= 2.0f;
    // A draw of 255 adds about 2000 ms to the 4000.
    AddDust(at, 4000 + uint32_t(float(MV2RandomBits(255)) * 7.84314f), RiseSpeed());
}

// Runs the state machine for one frame. The states and the key callback drive each other: this
// code advances the animation and changes state when a turn is done, and the callback picks the
// next key from the state and can start the turn away. The old beam goes first, since only an
// attacking scarab makes a new one.
intptr_t ScarabUpdate(MV2Object* scarab, MV2ScarabData* d) {
    RemoveBeam(d);
    MV2Object* player = Player();
    TvMatrix* m = scarab->matrix;
    const float step = MV2FrameStep();
    // The player is let off the ring as soon as the scarab is dying.
    if (d->state != kMV2ScarabDying && player) HoldOnCircle(d, player);
    switch (d->state) {
    case kMV2ScarabTurnAway:
        if (TurnToHeading(scarab, d, -1.0f)) {
            d->state = kMV2ScarabAttack;
            // Each attack has to wind up again; the key callback sets this when the arming key is
            // reached.
            d->laserArmed = 0;
            if (player) {
                const int32_t slot = MV2GetSoundSlot(MV2CreatureSound("SCARABMOVE"));
                const int32_t channel = MV2PlaySound(slot, 0, 0);
                MV2SetSoundParams(slot, channel, 0, 1.0f, 0.0f);
            }
        }
        break;
    case kMV2ScarabAttack:
        if (player) Attack(scarab, d, player);
        break;
    case kMV2ScarabTurnBack:
        StopLaser();
        if (TurnToHeading(scarab, d, 1.0f)) d->state = kMV2ScarabRest;
        break;
    case kMV2ScarabRest:
        AnimStep(scarab, step * 0.1f);
        AlignToGround(scarab, d);
        break;
    case kMV2ScarabDying: {
        // Sinks 0.02 for each frame step, so 10 units take 500 steps at step 1. Dust and its sound
        // go on until then.
        m->pos.y -= step * 0.02f;
        MV2SyncObjectFrame(scarab);
        const int32_t sound = MV2CreatureSound("SHITDUST");
        if (m->pos.y <= d->home.y - 10.0f) {
            MV2StopObjectSound(scarab, sound, &g_scarab.dustSound);
        } else {
            MV2StartObjectSound(scarab, sound, &g_scarab.dustSound, 0, 0);
            if (MV2RandomBits(255) < 245) DyingDust(d);
        }
        // Returns without the default handling of message 2, so a dying scarab moves only by the
        // sinking above.
        return 1;
    }
    case kMV2ScarabGuard: {
        float a = 0.0f;
        if (player) {
            // Zero when the player is straight ahead or straight behind, largest when the player
            // is at the side; its sign picks the way to turn.
            a = TvV3dDot(m->right, MV2Unit(TvV3dSub(player->matrix->pos, m->pos)));
            Turn(m, step * a * 5.0f);
        }
        AnimStep(scarab, std::fabs(a) * step * 0.25f);
        AlignToGround(scarab, d);
        break;
    }
    default: break;
    }
    return MV2ObjectDefaultHandler(scarab, 2, 0, 0);
}

// A hit counts only during the attack, after the window key has been reached, and within 3 units
// of the emitter (9 is the square). Hits anywhere else do nothing here, though the default handler
// still gets the message.
void ScarabHit(MV2Object* scarab, MV2ScarabData* d, const float* point) {
    if (d->state != kMV2ScarabAttack || !g_scarab.laserWindow || !point) return;
    TvV3d emitter = scarab->matrix->pos;
    TagPosition(scarab, kEmitterTag, &emitter);
    const TvV3d off = TvV3dSub({point[0], point[1], point[2]}, emitter);
    if (TvV3dDot(off, off) >= 9.0f) return;
    d->hitPoints -= 1.0f;
    // A hit that counts bursts where it lands: the player sees the scarab take it.
    MV2CreateFlak(point, kMV2ScarabHitBurstSize, kMV2ScarabHitBurstMs, kMV2FlakCopyPoint);
    MV2Object* player = Player();
    if (player) Sound(player->matrix->pos, 1.0f, "MUMMYHIT", 2000);
    // Exactly 0 is still alive: with 4 hit points the fifth counted hit kills, going 3, 2, 1, 0,
    // -1.
    if (d->hitPoints >= 0.0f) return;
    if (player) Sound(player->matrix->pos, 1.0f, "SCARABDIE", 0);
    d->state = kMV2ScarabDying;
    // The attack code no longer runs in the dying state, so the sound would go on if it were not
    // stopped here.
    RemoveBeam(d);
    StopLaser();
    // The callback gets 1 for the death and 0 for each stamp.
    if (d->callback) d->callback(scarab, 1);
}

// The default handler has to accept the object before its private data is read. Returning 0
// reports that creation failed.
intptr_t ScarabCreate(MV2Object* scarab, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(scarab, 3, p1, p2)) return 0;
    MV2ScarabData* d = Scarab(scarab);
    if (!d || !scarab->matrix) return 0;
    MV2SetRootKey(scarab, 11);
    if (!MV2InstallRootKeyCallback(scarab, MV2ScarabKeyCallback)) return 0;
    // ScarabUpdate advances the animation itself, at a speed that depends on the state, so the
    // object's own animating is switched off.
    scarab->flags &= ~kMV2ObjectAnimate;
    *d = MV2ScarabData{};
    d->spareTime = Now() + 10000;
    d->state = kMV2ScarabGuard;
    // The fight is counted in these hit points, not in the object's energy, which is set very high
    // below so that ordinary damage does not end it.
    d->hitPoints = MV2InitialEnergy(scarab) * 4.0f;
    d->home = scarab->matrix->pos;
    d->initialHeading = scarab->matrix->at;
    // The module state may still hold values from an earlier scarab, so the window, sounds, dust
    // and ring are all set anew here.
    g_scarab.laserWindow = 0;
    MV2ObjectSendMessage(scarab, 0, 1, 0);
    scarab->energy = 1000000.0f;
    g_scarab.laserSound = g_scarab.dustSound = 0;
    g_scarab.dustActive = 1;
    for (DustPuff& puff : g_scarab.dust)
        puff.expiry = Now();
    g_scarab.arenaLive = 1;
    g_scarab.arenaHome = d->home;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Stone balls

MV2ScarabBallData* Ball(MV2Object* object) {
    return static_cast<MV2ScarabBallData*>(object->privateData);
}

// Whether a ball has rolled out past the ring the player is held on, missing the craft (it
// passed above or beside it): it breaks at the arena's edge, so that what hatches from it stays
// in the fight.
bool PastTheRing(const MV2Object* ball) {
    // Without a live scarab there is no ring, and a ball rolls on until it meets a surface.
    if (!g_scarab.arenaLive) return false;
    const TvV3d& p = ball->matrix->pos;
    const float dx = p.x - g_scarab.arenaHome.x, dz = p.z - g_scarab.arenaHome.z;
    // Height is left out, so only the distance over the ground counts. The ball's radius is part
    // of the edge, so the whole ball has to clear the ring.
    const float edge = kMV2ScarabArenaRadius + ball->radius + kMV2ScarabBallOverrun;
    return dx * dx + dz * dz > edge * edge;
}

// Breaks the ball or rolls it on for one frame. Only a triangle whose normal points downwards
// breaks it, so the floor it rolls over does not.
intptr_t BallUpdate(MV2Object* ball, MV2ScarabBallData* d) {
    TvMatrix* m = ball->matrix;
    TpWorld* world = TpWorldGetCurrent();
    MV2TriangleHit hit{};
    if ((world && MV2GetFacingTrianglesInSphere(world, &m->pos, ball->radius, 1, &hit) > 0 &&
         hit.normal.y < 0.0f) ||
        PastTheRing(ball)) {
        MV2ObjectSendMessage(ball, 4, 1, 0);
        // Message 4 takes the ball down, so nothing of it may be touched after this.
        return 1;
    }
    const float step = MV2FrameStep();
    const TvV3d force = TvV3dScale(d->roll, step * 0.6f);
    MV2AddForce(ball, &force);
    // The axis is level and square to the rolling direction, so the spin matches the travel. A
    // ball without a body gets speed 0 and does not spin.
    TvV3d axis = MV2Unit(TvV3dCross(d->roll, kWorldUp));
    const float speed = ball->body ? MV2Length(ball->body->velocity) : 0.0f;
    MV2RotateMatrixInPlace(m, &axis, -15.0f * speed, 2);
    m->pos.y = d->height;
    MV2SyncObjectFrame(ball);
    MV2StartObjectSound(ball, MV2CreatureSound("STONEBALL"), &d->sound, 0, 0);
    // The default handler may destroy the ball, and the matrix with it. The handle is kept so that
    // the height is put back only on a ball that still exists.
    const MV2ObjectHandle handle = ball->handle;
    const intptr_t result = MV2ObjectDefaultHandler(ball, 2, 0, 0);
    if (MV2ObjectHandleAlive(handle)) {
        // The default handling may have moved the ball up or down; it is held at the height it was
        // created at.
        m->pos.y = d->height;
        MV2SyncObjectFrame(ball);
    }
    return result;
}

// Leaves four pieces, of types 387, 240, 387 and 240 in turn, each sent off in a random direction.
// A piece that can't be created, or has no body, is passed over.
void BallBreaks(MV2Object* ball, MV2ScarabBallData* d) {
    MV2StopObjectSound(ball, MV2CreatureSound("STONEBALL"), &d->sound);
    if (d->callback) d->callback(ball, 1);
    const TvV3d& p = ball->matrix->pos;
    const float at[3] = {p.x, p.y, p.z};
    for (int32_t i = 0; i < 4; i++)
        if (MV2Object* piece = MV2CreateObject(i % 2 ? 240 : 387, at, nullptr); piece && piece->body)
            MV2RandomDirection(&piece->body->velocity);
}

// ---------------------------------------------------------------------------------------------
// Arena flies

MV2ArenaFlyData* ArenaFly(MV2Object* object) {
    return static_cast<MV2ArenaFlyData*>(object->privateData);
}

// Carries the searching fly into the sphere callback and the first neighbour out of it.
struct Separation {
    MV2Object* self;
    MV2Object* found;
};

int32_t FindNeighbour(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* s = static_cast<Separation*>(data);
    MV2Object* other = MV2GetClumpObject(TpAtomicGetClump(atomic));
    // Other flies are skipped, so flies do not push each other apart; only other kinds of object
    // make them give way.
    if (!other || other == s->self || !other->matrix || MV2TypeOf(other) == kFlyType) return 1;
    s->found = other;
    return 0;
}

void FlyShoots(MV2Object* fly, MV2Object* player) {
    const TvV3d& p = fly->matrix->pos;
    const float at[3] = {p.x, p.y, p.z};
    MV2Object* bolt = MV2CreateObject(kBoltType, at, nullptr);
    if (bolt && bolt->matrix) {
        TvV3d d = MV2Unit(TvV3dSub(player->matrix->pos, p));
        TvMatrix* m = bolt->matrix;
        // Builds the bolt's axes from its flight direction and the world's up, so it points along
        // its path.
        m->right = MV2Unit(TvV3dCross(kWorldUp, d));
        m->up = MV2Unit(TvV3dCross(d, m->right));
        m->at = d;
        MV2SyncObjectFrame(bolt);
        // The direction is passed as a pointer to a local, so it is valid only while the message
        // is handled.
        MV2ObjectSendMessage(bolt, 12, 0, reinterpret_cast<intptr_t>(&d));
        MV2ObjectSendMessage(bolt, 15, 1, reinterpret_cast<intptr_t>(fly));
    }
    Sound(player->matrix->pos, 1.0f, "BOLTFIRING", 1000);
}

// Flying is a sum of forces: a spring to the home point, a slowly changing jitter and a push away
// from neighbours. Turning and shooting need a player; without one the fly only animates and takes
// the default update.
intptr_t FlyUpdate(MV2Object* fly, MV2ArenaFlyData* d) {
    const float step = MV2FrameStep();
    // Moves the wing animation on from its resting loop to the flapping one; see MV2FlyWingKey.
    d->awake = 1;
    AnimStep(fly, step * 0.6f);
    MV2StartObjectSound(fly, MV2CreatureSound("FLY"), &d->sound, 0, 0);
    TvMatrix* m = fly->matrix;
    if (MV2Object* player = Player()) {
        const TvV3d dir = MV2Unit(TvV3dSub(player->matrix->pos, m->pos));
        MV2RotateMatrixInPlace(m, &kWorldUp, TvV3dDot(m->right, dir) * 10.0f * step, 2);
        const TvV3d spring = TvV3dScale(TvV3dSub(d->home, m->pos), step * 0.05f);
        MV2AddForce(fly, &spring);
        // The same jitter is applied each frame until its time is up, which gives a drift and not
        // a shiver. The frame that picks a new one applies none.
        if (!Passed(d->nextJitter)) {
            MV2AddForce(fly, &d->jitter);
        } else {
            MV2RandomDirection(&d->jitter);
            d->jitter = TvV3dScale(d->jitter, 0.03f);
            // A draw of 0 holds the jitter for 500 ms, a draw of 3 for 2000 ms.
            d->nextJitter = Now() + (MV2RandomBits(3) + 1) * 500;
        }
        Separation s{fly, nullptr};
        if (TpWorld* world = TpWorldGetCurrent())
            MV2ForAllAtomicsInSphere(world, &m->pos, 5.0f, FindNeighbour, &s);
        if (s.found) {
            const TvV3d away = TvV3dScale(MV2Unit(TvV3dSub(m->pos, s.found->matrix->pos)), 2.4f);
            MV2AddForce(fly, &away);
        }
        if (Passed(d->nextShot)) {
            // Shots are 2000 ms apart on a draw of 0 and 5500 ms on a draw of 7.
            d->nextShot = Now() + (MV2RandomBits(7) + 4) * 500;
            FlyShoots(fly, player);
        }
        MV2SyncObjectFrame(fly);
    }
    return MV2ObjectDefaultHandler(fly, 2, 0, 0);
}

intptr_t FlyCreate(MV2Object* fly, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(fly, 3, p1, p2)) return 0;
    MV2ArenaFlyData* d = ArenaFly(fly);
    if (!d || !fly->matrix) return 0;
    *d = MV2ArenaFlyData{};
    d->nextJitter = Now();
    // Gives the player three seconds before the first shot.
    d->nextShot = Now() + 3000;
    d->home = fly->matrix->pos;
    MV2SetRootKey(fly, 0);
    if (!MV2InstallRootKeyCallback(fly, MV2FlyAnimCallback)) return 0;
    fly->flags &= ~kMV2ObjectAnimate;
    // Both wing parts start with their flags at 0; the animation callback switches them once the
    // fly is awake.
    ShowTag(fly, 3, 0);
    ShowTag(fly, 4, 0);
    return 1;
}

} // namespace

int32_t MV2ScarabNextKey(int32_t k, int32_t* state, int32_t laserEnabled, uint32_t* effects) {
    *effects = 0;
    // While the state is guard, turn away or turn back, keys 11 to 14 loop. At rest, 14 leads to
    // the stamping loop of 5 to 10, and key 10 starts a turn away if the laser is enabled. In the
    // attack, 14 leads to 0, then 2 opens the window, 3 arms the laser, and 16 to 19 loop while it
    // fires. Keys outside the range give -1.
    switch (k) {
    case 2: *effects = kOpensWindow; return 3;
    case 3: *effects = kArms; return 16;
    case 19: return 16;
    case 8: *effects = kStamps; return 9;
    case 10:
        if (laserEnabled) {
            *state = kMV2ScarabTurnAway;
            return 11;
        }
        return *state != kMV2ScarabGuard ? 5 : 11;
    case 14: return *state == kMV2ScarabAttack ? 0 : *state == kMV2ScarabRest ? 5 : 11;
    default: return k >= 0 && k < 19 ? k + 1 : -1;
    }
}

float MV2ScarabKeyCallback(TpAtomic* atomic, float position) {
    const int32_t k = TpAnimSequenceAtomicGetCurrentKeyIndex(atomic);
    MV2Object* scarab = MV2AtomicObject(atomic);
    MV2ScarabData* d = scarab && MV2TypeOf(scarab) == kScarabType ? Scarab(scarab) : nullptr;
    // An atomic without a scarab is treated as on guard with the laser off, so its animation still
    // steps.
    int32_t state = d ? d->state : kMV2ScarabGuard;
    uint32_t effects = 0;
    const int32_t next = MV2ScarabNextKey(k, &state, d ? d->laserEnabled : 0, &effects);
    if (d) {
        // Written back because key 10 can change the state to the turn away.
        d->state = state;
        if (effects & kOpensWindow) g_scarab.laserWindow = 1;
        if (effects & kArms) d->laserArmed = 1;
        if ((effects & kStamps) && scarab->matrix) {
            for (uint32_t tag : {5u, 6u}) {
                TvV3d foot;
                if (TagPosition(scarab, tag, &foot)) AddDust(foot, 2000, RiseSpeed());
            }
            // Tells the owner of a stamp, with 0 as the second argument.
            if (d->callback) d->callback(scarab, 0);
            if (MV2Object* player = Player()) {
                TvV3d push;
                MV2RandomDirection(&push);
                // The random push is made to point upwards, so a stamp never presses the craft
                // down.
                push.y = std::fabs(push.y);
                push = TvV3dScale(push, 4.0f);
                MV2AddForce(player, &push);
            }
        }
    }
    return MV2StepAnimKey(atomic, position, next, true);
}

int32_t MV2FlyWingKey(int32_t k, int32_t awake, int32_t* wings) {
    *wings = -1;
    // Asleep, keys 0 to 2 loop. Awake, 2 runs on to 5 and 6, which then alternate and name wing
    // part 4 and part 3 in turn. Falling asleep at key 6 names part 0, which turns both off; -1
    // leaves the wings as they are.
    switch (k) {
    case 2: return awake ? 3 : 0;
    case 5: *wings = 4; return 6;
    case 6:
        *wings = awake ? 3 : 0;
        return awake ? 5 : 0;
    default: return k >= 0 && k < 9 ? k + 1 : -1;
    }
}

float MV2FlyAnimCallback(TpAtomic* atomic, float position) {
    const int32_t k = TpAnimSequenceAtomicGetCurrentKeyIndex(atomic);
    MV2Object* fly = MV2AtomicObject(atomic);
    MV2ArenaFlyData* d =
        fly && MV2TypeOf(fly) == kFlyType ? static_cast<MV2ArenaFlyData*>(fly->privateData) : nullptr;
    int32_t wings = -1;
    const int32_t next = MV2FlyWingKey(k, d ? d->awake : 1, &wings);
    if (fly && wings >= 0) {
        // One part gets flag 4 and the other 0, so the two wing poses swap and are not drawn
        // together.
        ShowTag(fly, 3, wings == 3 ? 4 : 0);
        ShowTag(fly, 4, wings == 4 ? 4 : 0);
    }
    return MV2StepAnimKey(atomic, position, next, true);
}

intptr_t MV2ScarabHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The size is asked for before the private data is looked at, as it may not exist yet.
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2ScarabData));
    if (message == 80) return 1;
    if (message == 3) return ScarabCreate(object, p1, p2);
    MV2ScarabData* d = Scarab(object);
    if (!d || !object->matrix) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return ScarabUpdate(object, d);
    case 4:
        // The dust, the ring, the beam and both sounds live outside the object, so they have to be
        // ended by hand before the default handler gets the message.
        g_scarab.dustActive = 0;
        g_scarab.arenaLive = 0;
        RemoveBeam(d);
        StopLaser();
        MV2StopObjectSound(object, MV2CreatureSound("SHITDUST"), &g_scarab.dustSound);
        break;
    case 12: d->callback = MV2CallbackOf(p2); break;
    case 65: ScarabHit(object, d, reinterpret_cast<const float*>(p1)); break;
    case 75: return d->aligning;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2StoneBallHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2ScarabBallData));
    // Read again after creation, since the default handler may only then have set the private
    // data.
    MV2ScarabBallData* d = Ball(object);
    if (message == 3) {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        d = Ball(object);
        if (!d || !object->matrix) return 0;
        *d = MV2ScarabBallData{};
        d->height = object->matrix->pos.y;
        object->energy = 10.0f;
        // BallUpdate makes its own test against the world, so the general one is switched off.
        object->typeWord &= ~kMV2ObjectCollidesWorld;
        MV2ObjectSendMessage(object, 0, 1, 0);
        if (MV2Object* player = Player())
            d->roll = MV2Unit(TvV3dSub(player->matrix->pos, object->matrix->pos));
        return 1;
    }
    if (!d || !object->matrix) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return BallUpdate(object, d);
    case 4: BallBreaks(object, d); break;
    case 12:
        d->callback = MV2CallbackOf(p2);
        if (MV2Object* player = Player()) Sound(player->matrix->pos, 5.0f, "ROCKLANDCOLLISION", 0);
        return 1;
    case 14:
        if (MV2Object* player = Player(); player && reinterpret_cast<MV2Object*>(p2) == player) {
            // Meeting the player costs the craft 5 energy and puts the ball's own energy below
            // zero. Other objects change nothing.
            object->energy = -1.0f;
            player->energy -= 5.0f;
        }
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2FlyHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2ArenaFlyData));
    if (message == 3) return FlyCreate(object, p1, p2);
    MV2ArenaFlyData* d = ArenaFly(object);
    if (!d || !object->matrix) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return FlyUpdate(object, d);
    case 4:
        MV2StopObjectSound(object, MV2CreatureSound("FLY"), &d->sound);
        if (d->callback) d->callback(object, 0);
        break;
    case 12: d->callback = MV2CallbackOf(p2); break;
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        // Answers 0 for another fly and 1 for anything else, null included.
        return other && MV2TypeOf(other) == kFlyType ? 0 : 1;
    }
    case 24:
        // Moves the point the spring pulls to, so the fly travels there by itself. The position is
        // copied.
        if (p2) d->home = *reinterpret_cast<const TvV3d*>(p2);
        break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// The item hangs at the place it was created until message 11 lets go of it, then falls. Message
// 70 reaches the callback only after that release.
intptr_t MV2FallingItemHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2FallingItemData));
    auto* d = static_cast<MV2FallingItemData*>(object->privateData);
    if (message == 3) {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        d = static_cast<MV2FallingItemData*>(object->privateData);
        if (!d || !object->matrix) return 0;
        *d = MV2FallingItemData{nullptr, 1, object->matrix->pos};
        return 1;
    }
    if (!d || !object->matrix) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2:
        if (d->held) {
            // Position, axes and speed are reset each frame, so nothing can push or turn a held
            // item, and it starts its fall from rest.
            TvMatrix* m = object->matrix;
            m->right = {1.0f, 0.0f, 0.0f};
            m->up = kWorldUp;
            m->at = {0.0f, 0.0f, 1.0f};
            m->pos = d->hold;
            if (object->body) object->body->velocity = {};
            MV2SyncObjectFrame(object);
        } else {
            // Gravity is applied five times in each update, so the item drops faster than an
            // ordinary object.
            for (int32_t i = 0; i < 5; i++)
                MV2ApplyGravity(object);
        }
        break;
    case 11: d->held = 0; break;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    case 70:
        if (!d->held && d->callback) d->callback(object, 1);
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

void MV2DrawScarabDust() {
    if (!g_scarab.dustActive) return;
    const uint32_t now = Now();
    const float step = MV2FrameStep();
    const bool paused = gMV2Paused != 0;
    for (DustPuff& puff : g_scarab.dust) {
        if (int32_t(now - puff.expiry) >= 0) continue;
        // The time left as a fraction of 4000 ms: with 2000 ms to go it is 0.5, which draws the
        // puff at size 1. Puffs therefore shrink and fade together.
        const float t = float(puff.expiry - now) * 0.00025f;
        MV2DrawSpriteTranslucent(gMV2Dirt2Texture, &puff.position, 2.0f * t, t);
        // Drawing goes on while the game is paused, so the rise has to be held back here.
        if (!paused) puff.position.y += step * puff.rise;
    }
}

// A resting scarab acts on this only when its animation reaches key 10, while an armed attack ends
// at its next update if it is 0.
void MV2SetScarabLaserEnabled(MV2Object* scarab, int32_t enabled) {
    if (scarab && MV2TypeOf(scarab) == kScarabType && scarab->privateData)
        Scarab(scarab)->laserEnabled = enabled;
}
// Sets only the state and does none of the work of a normal change, such as clearing `laserArmed`.
// Values outside the range are ignored.
void MV2SetScarabState(MV2Object* scarab, int32_t state) {
    if (scarab && MV2TypeOf(scarab) == kScarabType && scarab->privateData && state >= 0 &&
        state <= kMV2ScarabGuard)
        Scarab(scarab)->state = state;
}
void MV2HoldArenaFlyFire(MV2Object* fly, uint32_t ms) {
    if (!fly || MV2TypeOf(fly) != kFlyType || !fly->privateData) return;
    MV2ArenaFlyData* d = ArenaFly(fly);
    if (!d) return;
    const uint32_t until = Now() + ms;
    // Only ever puts the next shot off: if it is due in 1000 ms, a hold of 500 changes nothing.
    if (int32_t(until - d->nextShot) > 0) d->nextShot = until;
}
// Also gives 0 for null or another type, so 0 alone does not prove that a scarab is there.
float MV2GetScarabHitPoints(MV2Object* scarab) {
    return scarab && MV2TypeOf(scarab) == kScarabType && scarab->privateData
               ? Scarab(scarab)->hitPoints
               : 0.0f;
}
int32_t MV2GetScarabLaserWindow() {
    return g_scarab.laserWindow;
}
int32_t MV2CountScarabDust() {
    int32_t n = 0;
    for (const DustPuff& puff : g_scarab.dust)
        n += int32_t(Now() - puff.expiry) < 0;
    return n;
}

// Forgets the sound handles without stopping the sounds, so the scarab should have had its message
// 4 first.
void MV2ResetScarab() {
    g_scarab = ScarabModule{};
}

void MV2RegisterScarabHandlers() {
    MV2SetObjectTypeHandler(kScarabType, MV2ScarabHandler);
    MV2SetObjectTypeHandler(kBallType, MV2StoneBallHandler);
    MV2SetObjectTypeHandler(kFlyType, MV2FlyHandler);
    for (int32_t type = 389; type <= 391; type++)
        MV2SetObjectTypeHandler(type, MV2FallingItemHandler);
}
