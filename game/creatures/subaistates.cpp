// SubAI states: one function per command code, run on the top frame each update.
#include "game/creatures/subaistates.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/drones.h"
#include "game/creatures/subai.h"
#include "game/creatures/subaisteer.h"
#include "game/creatures/submarines.h"
#include "game/effects/effects.h"
#include "game/missions/city.h"
#include "game/missions/cutscenes.h"
#include "game/missions/missions.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/player.h"
#include "game/player/playercraft.h"
#include "game/player/suckup.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"

namespace {

// Slot flags of the weapon rows 0 to 27, as the fire step chooses by them.
constexpr uint8_t kSlotFlags[28] = {34, 34, 1,  50, 40, 52, 50, 36, 34, 33, 33, 33, 33, 49,
                                    33, 40, 50, 33, 0,  0,  0,  35, 52, 0,  33, 0,  34, 33};

// One switch shared by every object that runs MV2CruiserHandler: message 12 sets it, message 2
// reads it, and message 3 or MV2ResetCruiser clears it.
int32_t g_cruiserSwitch = 0;

TvV3d Pos(const MV2Object* o) {
    return o->matrix->pos;
}

// The cast is unchecked, so call this only for objects whose private data is an MV2SubData. The
// result can be null and callers test for that.
MV2SubData* Sub(MV2Object* o) {
    return static_cast<MV2SubData*>(o->privateData);
}

// The message carries the address of the local `value`, which is gone once the call returns, so a
// handler has to read the float while it handles the message.
void Send(MV2Object* craft, int32_t message, intptr_t p1, float value) {
    MV2ObjectSendMessage(craft, message, p1, reinterpret_cast<intptr_t>(&value));
}

// `d` and `speed` are taken by value because MV2SubAISteer wants pointers; whatever it writes
// through them stays out of the caller's variables.
void Steer(MV2Object* craft, TvV3d d, float speed, int32_t reverse) {
    MV2SubAISteer(craft, &d, &speed, reverse);
}

// When the push is refused nothing is set and the current command stays as it was. The states call
// this from a distance test that still holds on the next update, so the order is simply tried
// again. After a successful push the caller's `frame` is no longer the top one, which is why
// callers return soon after.
void PushGoTo(MV2Object* craft, MV2Object* target, float arrival) {
    if (MV2SubAIPushCommand(craft)) MV2SubAISetGoTo(craft, target, arrival);
}

void PushAttack(MV2Object* craft, MV2Object* target, int32_t mode) {
    if (MV2SubAIPushCommand(craft)) MV2SubAISetAttack(craft, target, mode);
}

void UprightAndGravity(MV2Object* craft) {
    const TvV3d offset{0.0f, 10.0f, 0.0f};
    MV2ApplyUprightForce(craft, &offset);
    MV2ApplyGravity(craft);
}

// Compares sides, not identity: two objects are enemies when exactly one of them counts as
// friendly.
bool Different(const MV2Object* a, const MV2Object* b) {
    return MV2IsObjectFriendly(a) != MV2IsObjectFriendly(b);
}

int32_t TypeOf(const MV2Object* o) {
    return int32_t(o->typeWord & kMV2ObjectTypeMask);
}

// The approach step: a go-to when far, steering when near; the distance.
float Approach(MV2Object* craft, MV2Object* target, TvV3d v) {
    // The length returned is the one before any movement. Beyond 10 units a go-to is pushed, and
    // at 0.5 or less nothing is done. In between the speed is 0.25 down to 4 units and then falls
    // in proportion, so 2 units gives 2 x 0.25 x 0.25 = 0.125, and the two formulas meet at 4
    // without a jump.
    const float length = MV2Normalise(&v);
    if (length > 10.0f)
        PushGoTo(craft, target, 5.0f);
    else if (length > 0.5f)
        Steer(craft, v, length >= 4.0f ? 0.25f : length * 0.25f * 0.25f, 1);
    return length;
}

// Null when no record in the list has the current slot, so callers must test the result.
MV2WeaponRecord* CurrentWeapon(MV2SubData* sub) {
    for (MV2WeaponRecord* w = sub->weapons.first; w; w = w->next)
        if (w->slot == sub->weapons.currentWeaponSlot) return w;
    return nullptr;
}

// One shared bit with `wanted` is enough, while one shared bit with `excluded` rules the weapon
// out. The slot is checked first because it indexes a table of 28 rows. Ammunition is compared
// with zero only, so a negative count passes.
bool Matches(const MV2WeaponRecord* w, uint32_t wanted, uint32_t excluded) {
    if (w->slot < 0 || w->slot >= 28) return false;
    const uint32_t flags = kSlotFlags[w->slot];
    return (flags & wanted) && !(flags & excluded) && w->ammunition != 0;
}

// The current weapon is kept when it fits, which avoids needless switching. Otherwise the first
// match in list order is selected, and message 64 is sent again after the change of slot. False
// means nothing carried fits and the selection is unchanged.
bool ChooseWeapon(MV2Object* craft, uint32_t wanted, uint32_t excluded) {
    MV2SubData* sub = Sub(craft);
    if (!sub) return false;
    MV2ObjectSendMessage(craft, 64, 0, 0);
    if (const MV2WeaponRecord* w = CurrentWeapon(sub); w && Matches(w, wanted, excluded))
        return true;
    for (MV2WeaponRecord* w = sub->weapons.first; w; w = w->next)
        if (Matches(w, wanted, excluded)) {
            MV2SelectWeapon(&sub->weapons, w->slot);
            MV2ObjectSendMessage(craft, 64, 0, 0);
            return true;
        }
    return false;
}

// Both firing paths, FireStep and RearCheck, ask this first, so neither fires while the game is in
// state 12.
bool FiringAllowed() {
    return gMV2GameState.current != 12;
}

// Fires along `d`, the unit vector to the target, when three things hold: the last line test was
// clear, the craft faces the target closely enough, and a weapon fits the distance. Otherwise
// message 64 is sent instead of the fire message.
void FireStep(MV2Object* craft, MV2SubAICommand* frame, MV2Object* target, const TvV3d& d,
              float distance) {
    if (!FiringAllowed()) return;
    // Up to 12 units a weapon needs bit 32; beyond that bit 1 will do as well. Bit 4 is ruled out
    // at any distance, and bit 2 too when nearer than 4 units. At 3 units the masks are therefore
    // 32 and 6, at 20 units 33 and 4.
    const uint32_t wanted = distance <= 12.0f ? 32u : 33u;
    const uint32_t excluded = distance < 4.0f ? 6u : 4u;
    frame->attack.lineCountdown -= MV2FrameSeconds();
    // The line test runs at most twice a second and its answer is kept in the frame between tests.
    // Attack zeroes the countdown when it starts, so the first call tests at once and `lineClear`
    // is set before it is read.
    if (frame->attack.lineCountdown <= 0.0f) {
        frame->attack.lineCountdown = 0.5f;
        // Both ends are pulled in by 1.4 radii so that the line starts outside the craft and stops
        // short of the target; otherwise the target's own hull would count as an obstruction.
        const TvV3d start = TvV3dAdd(Pos(craft), TvV3dScale(d, craft->radius * 1.4f));
        const TvV3d end = TvV3dSub(Pos(target), TvV3dScale(d, target->radius * 1.4f));
        TvV3d point, normal;
        float fraction;
        TpAtomic* atomic = nullptr;
        TpWorld* world = TpWorldGetCurrent();
        frame->attack.lineClear =
            !world || !MV2TraceLine(world, &start, &end, &point, &normal, &fraction, &atomic, craft);
    }
    // A dot product above 0.7 means the nose is within about 45 degrees of the target. The weapon
    // choice comes last because it can change the selected slot, which should not happen when the
    // shot is impossible anyway.
    if (frame->attack.lineClear && TvV3dDot(craft->matrix->at, d) > 0.7f &&
        ChooseWeapon(craft, wanted, excluded)) {
        TvV3d aim = d;
        MV2ObjectSendMessage(craft, 10, 2, reinterpret_cast<intptr_t>(&aim));
    } else {
        MV2ObjectSendMessage(craft, 64, 0, 0);
    }
}

// Carried through the sphere walk of RearCheck: the craft that looks behind itself, and the
// answer.
struct RearSearch {
    MV2Object* craft;
    bool pursued;
};

// Sets `pursued` for an enemy of category 6 within 10 units that moves faster than 0.05 towards
// the craft while the craft moves away from it along the same line. Both dot products must pass
// 0.8, about 37 degrees. Returning 1 goes on with the walk, and 0 ends it at the first pursuer.
int32_t RearAtomic(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* s = static_cast<RearSearch*>(data);
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    if (!o || o == s->craft || o->aiCategory != 6 || !Different(o, s->craft) || !o->body)
        return 1;
    TvV3d toCraft = TvV3dSub(Pos(s->craft), Pos(o));
    if (MV2Normalise(&toCraft) > 10.0f) return 1;
    const TvV3d velocity = o->body->velocity;
    if (MV2Length(velocity) <= 0.05f) return 1;
    // A craft without a body gets a zero vector, whose dot product is 0, so it never counts as
    // pursued.
    const TvV3d own = s->craft->body ? MV2Unit(s->craft->body->velocity) : TvV3d{};
    if (TvV3dDot(MV2Unit(velocity), toCraft) > 0.8f && TvV3dDot(own, toCraft) > 0.8f) {
        s->pursued = true;
        return 0;
    }
    return 1;
}

void RearCheck(MV2Object* craft) {
    TpWorld* world = TpWorldGetCurrent();
    if (!FiringAllowed() || !world) return;
    RearSearch search{craft, false};
    // The sphere is centred 10 units behind the nose direction with radius 8, so it starts 2 units
    // behind the craft's centre. RearAtomic then cuts it down to objects within 10 units of the
    // craft.
    const TvV3d centre = TvV3dSub(Pos(craft), TvV3dScale(craft->matrix->at, 10.0f));
    MV2ForAllAtomicsInSphere(world, &centre, 8.0f, RearAtomic, &search);
    // Asks for weapons with bit 4, the ones FireStep excludes, so these are used against pursuers
    // and not against the target ahead. Message 64 follows the shot directly, so each check fires
    // once.
    if (search.pursued && ChooseWeapon(craft, 4u, 0u)) {
        MV2ObjectSendMessage(craft, 10, 0, 0);
        MV2ObjectSendMessage(craft, 64, 0, 0);
    }
}

void AttackApproach(MV2Object* craft, MV2SubAIData* data, MV2Object* target, const TvV3d& d,
                    float distance) {
    UprightAndGravity(craft);
    // The remembered position follows the target in steps: it is replaced only once the target is
    // more than 5 units away from it.
    if (MV2Length(TvV3dSub(Pos(target), data->sightedPosition)) > 5.0f)
        data->sightedPosition = Pos(target);
    const bool submarine = target->aiCategory == 6;
    const MV2SubData* other = submarine ? Sub(target) : nullptr;
    const MV2SubData* own = Sub(craft);
    float speed = 1.0f;
    bool closeIn = !submarine;
    // Against another submarine the speed is the difference in thrust, so the craft matches its
    // pace: 0.8 against an own 0.5 gives 0.3. A target with almost no thrust is treated like a
    // fixed object and closed in on.
    if (submarine) {
        const float theirs = other ? other->thrust : 0.0f;
        speed = theirs - (own ? own->thrust : 0.0f);
        closeIn = theirs < 0.001f;
    }
    // Distance is kept when both face roughly the same way or the target is to be closed in on.
    // With radii adding up to 3, speed is 1 beyond 7 units and 0 below 5. Between the two, the
    // value found above stands, which avoids jumping back and forth at a single limit.
    if (TvV3dDot(craft->matrix->at, target->matrix->at) > 0.0f || closeIn) {
        const float r = craft->radius + target->radius;
        if (distance > r + 4.0f) speed = 1.0f;
        if (distance < r + 2.0f) speed = 0.0f;
    }
    Steer(craft, d, speed, submarine ? 0 : 1);
}

// Runs in order: mining mode, loss of the target, go-to when far, the short attack of phase 2,
// then movement followed by firing. Movement is either evasion or approach, and firing goes on
// during both.
void Attack(MV2Object* craft, MV2SubAIData* data, MV2SubAICommand* frame) {
    MV2Object* target = MV2SubAICommandGetTarget(frame);
    // Mode 5 never fights by itself. It pushes a mode 1 attack on one part of the site and, when
    // that pops, comes back here for the next part. It is handled before the target test, so
    // losing the target does not end it; the target is needed only to find the site while that is
    // still -1.
    if (frame->attack.mode == 5) {
        if (frame->attack.site == -1 && target)
            frame->attack.site = MV2MiningFindNearestSite(&target->matrix->pos, nullptr);
        if (MV2Object* part = MV2MiningPickTargetPart(frame->attack.site))
            PushAttack(craft, part, 1);
        return;
    }
    if (!target) {
        MV2SubAICommandSetTarget(frame, nullptr);
        frame->attack.evading = 0;
        MV2SubAIPopCommand(craft);
        return;
    }
    TvV3d d = TvV3dSub(Pos(target), Pos(craft));
    const float distance = MV2Normalise(&d);
    // The go-to ends at 32 units, well inside the 40 that starts it, so a target near the limit
    // does not cause a push on each update. 32 is also the range below which firing begins.
    if (distance >= 40.0f) {
        PushGoTo(craft, target, 32.0f);
        return;
    }
    const float dt = MV2FrameSeconds();
    // The first update picks the kind of attack by target: category 3 gets the half-second attack
    // of phase 2, anything else the lasting one of phase 1.
    if (frame->attack.phase == 0) {
        frame->attack.lineCountdown = 0.0f;
        if (target->aiCategory == 3) {
            frame->attack.phase = 2;
            frame->attack.briefCountdown = 0.5f;
        } else {
            frame->attack.phase = 1;
        }
    }
    if (frame->attack.phase == 2) {
        frame->attack.briefCountdown -= dt;
        if (frame->attack.briefCountdown < 0.0f) {
            MV2SubAIPopCommand(craft);
            // After the pop `depth` names the command beneath. Its target is cleared too, so a
            // fetch that was on its way somewhere searches afresh around the craft instead of
            // going on to the old target.
            MV2SubAICommandSetTarget(&data->frames[data->depth], nullptr);
        } else {
            FireStep(craft, frame, target, d, distance);
        }
        return;
    }
    // Coming nearer than 5 units starts an evasion. If the point picked is not in a free line
    // `evading` stays 0, the normal approach runs, and another point is tried on the next update.
    if (!frame->attack.evading && distance < 5.0f) MV2SubAIPickEvadePoint(craft, frame);
    if (frame->attack.evading) {
        TvV3d v = TvV3dSub(frame->attack.evadePoint, Pos(craft));
        const float toPoint = MV2Length(v);
        Steer(craft, v, 1.0f, 1);
        // Evasion ends when the craft has opened the distance beyond 17 units or is within 1 unit
        // of the point, whichever comes first.
        if (distance > 17.0f || toPoint < 1.0f) frame->attack.evading = 0;
    } else {
        AttackApproach(craft, data, target, d, distance);
    }
    frame->attack.fireCheck -= dt;
    if (frame->attack.fireCheck < 0.0f) {
        RearCheck(craft);
        frame->attack.fireCheck = 2.0f;
    }
    if (distance >= 32.0f) {
        MV2ObjectSendMessage(craft, 64, 0, 0);
        return;
    }
    FireStep(craft, frame, target, d, distance);
}

// Filter and result of a guard's hunt. kMV2AnyCategory and kMV2AnyType switch the respective test
// off.
struct HuntSearch {
    MV2Object* craft;
    int32_t category;
    int32_t type;
    MV2Object* found;
};

// Takes the first object that passes the filter and belongs to the other side, then ends the walk
// with 0. The result depends on the order of the walk, so it need not be the nearest enemy.
int32_t HuntAtomic(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* s = static_cast<HuntSearch*>(data);
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    if (!o || o == s->craft) return 1;
    if (s->category != kMV2AnyCategory && o->aiCategory != s->category) return 1;
    if (s->type != kMV2AnyType && TypeOf(o) != s->type) return 1;
    if (!Different(o, s->craft)) return 1;
    s->found = o;
    return 0;
}

// The hunt of the guard: the first enemy in range becomes an attack; true when one was found.
bool Hunt(MV2Object* craft, MV2SubAIData* data, MV2SubAICommand* frame) {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return false;
    HuntSearch search{craft, frame->guard.category, frame->guard.type, nullptr};
    const TvV3d centre = Pos(craft);
    MV2ForAllAtomicsInSphere(world, &centre, frame->guard.range, HuntAtomic, &search);
    if (!search.found) return false;
    // Set before the push so that AttackApproach starts from where the enemy was found and not
    // from the position of an earlier target.
    data->sightedPosition = Pos(search.found);
    PushAttack(craft, search.found, 1);
    return true;
}

// Mode 1 follows a route and hunts about once a second, mode 2 hovers near the target and hunts on
// each update, and mode 3 makes passes by the target. A successful hunt pushes an attack, and the
// guard resumes with its own frame when that ends.
void Guard(MV2Object* craft, MV2SubAIData* data, MV2SubAICommand* frame) {
    MV2Object* target = MV2SubAICommandGetTarget(frame);
    // A target with no energy left is dropped here, so the modes below treat it like a missing
    // one.
    if (target && target->energy <= 0.0f) {
        MV2SubAICommandSetTarget(frame, nullptr);
        target = nullptr;
    }
    switch (frame->guard.mode) {
    case 1: {
        if (frame->timer > 1.0f) {
            frame->timer = 0.0f;
            if (Hunt(craft, data, frame)) return;
        }
        // A non-zero answer means the route is still being followed. Once it is used up, message
        // 86 is asked whether there is a next destination.
        if (MV2SubAIRouteStep(craft, data, 0)) return;
        intptr_t chosen = 0;
        MV2ObjectSendMessage(craft, 86, 0, reinterpret_cast<intptr_t>(&chosen));
        // The target is read from the frame again, not taken from `target`, so one that is changed
        // while message 86 is handled is the one the new route leads to.
        if (chosen == 1)
            if (MV2Object* next = MV2SubAICommandGetTarget(frame)) {
                const TvV3d from = Pos(craft), to = Pos(next);
                MV2RoutePlan(&data->route, &from, &to);
                MV2ObjectSendMessage(craft, 33, 1, reinterpret_cast<intptr_t>(next));
            }
        return;
    }
    case 2: {
        // Every 10 seconds a new hover place is drawn, 5 units out in a random horizontal
        // direction and 6 units up, so the craft does not stay on one side of what it guards.
        if (frame->timer > 10.0f && target) {
            TvV3d h;
            MV2RandomHorizontalDirection(&h);
            frame->guard.hover = {5.0f * h.x, 6.0f, 5.0f * h.z};
            frame->timer = 0.0f;
        }
        if (Hunt(craft, data, frame)) return;
        if (target) {
            const TvV3d v = TvV3dSub(TvV3dAdd(Pos(target), frame->guard.hover), Pos(craft));
            // Speed is 0.5 until the last unit and then shrinks with the distance, so 0.4 units
            // away gives 0.2 and the craft settles instead of overshooting.
            Steer(craft, v, std::min(MV2Length(v), 1.0f) * 0.5f, 0);
        }
        return;
    }
    case 3: {
        // Away from its target the craft does not hunt. The timer is not reset then, so a hunt
        // follows at once when it comes back within 20 units.
        if (frame->timer > 1.0f &&
            (!target || MV2Length(TvV3dSub(Pos(target), Pos(craft))) <= 20.0f)) {
            frame->timer = 0.0f;
            if (Hunt(craft, data, frame)) return;
        }
        if (!target) return;
        if (MV2RouteIsEmpty(&data->route)) {
            TvV3d goal{};
            TpWorld* world = TpWorldGetCurrent();
            for (int32_t tries = 0; tries < 5; ++tries) {
                TvV3d h;
                MV2RandomHorizontalDirection(&h);
                // The heading to the target is bent by a random horizontal part of 0.35 and made
                // unit length again, so successive passes differ but still lead past the target.
                const TvV3d w = MV2Unit(TvV3dAdd(MV2Unit(TvV3dSub(Pos(target), Pos(craft))),
                                                 TvV3dScale(h, 0.35f)));
                const TvV3d t = Pos(target);
                // Draws 20 to 24 units beyond the target, separately for each axis. With w.x = 0.5
                // the goal lies 10 to 12 units past the target in x.
                auto r = [] { return 20.0f + float(uint32_t(TvRandom()) % 5u); };
                goal.x = t.x + r() * w.x;
                goal.y = t.y + r() * w.y;
                goal.z = t.z + r() * w.z;
                const TvV3d from = Pos(craft);
                const bool above = goal.y > MV2GetWaterHeight(&goal);
                const bool blocked =
                    world && MV2IntersectWorldLine(world, &from, &goal, nullptr, nullptr);
                // A goal above the water or behind a wall is drawn again, five times at most.
                // After the fifth the last goal is used even if it failed, so a route is always
                // asked for.
                if (!above && !blocked) break;
            }
            const TvV3d from = Pos(craft);
            MV2RoutePlan(&data->route, &from, &goal);
        }
        // When the target has moved 40 units or more from the route's end, the route is dropped,
        // and the next update plans a new pass from the empty route.
        if (MV2Length(TvV3dSub(data->route.end, Pos(target))) < 40.0f)
            MV2SubAIRouteStep(craft, data, 0);
        else
            MV2RouteClear(&data->route);
        return;
    }
    default: return;
    }
}

// Pops itself on arrival, when the target is gone or when the route runs out, and so hands control
// back to the command that pushed it.
void GoTo(MV2Object* craft, MV2SubAIData* data, MV2SubAICommand* frame) {
    if (frame->goTo.bubbles) {
        TvV3d r;
        MV2RandomDirection(&r);
        const TvV3d at = TvV3dAdd(Pos(craft), TvV3dScale(r, 0.5f * MV2RandomUnit()));
        const float position[3] = {at.x, at.y, at.z};
        MV2CreateBubble(position, nullptr, 0.05f);
    }
    MV2Object* target = MV2SubAICommandGetTarget(frame);
    if (!target) {
        MV2RouteClear(&data->route);
        MV2SubAIPopCommand(craft);
        return;
    }
    const float arrival = frame->goTo.arrival;
    const TvV3d from = Pos(craft), to = Pos(target);
    switch (frame->goTo.phase) {
    case 1:
        // Planning that fails leaves phase 1 in place, so it is tried again on the next update.
        if (MV2RoutePlan(&data->route, &from, &to)) frame->goTo.phase = 2;
        return;
    case 2:
        // Zero means the route is used up. Phase 3 is set before the pop, so if this frame is run
        // again it waits there until the route has points.
        if (!MV2SubAIRouteStep(craft, data, TypeOf(craft) == 51 ? 1 : 0)) {
            frame->goTo.phase = 3;
            MV2SubAIPopCommand(craft);
            return;
        }
        if (MV2Length(TvV3dSub(to, Pos(craft))) < arrival) {
            MV2RouteClear(&data->route);
            MV2SubAIPopCommand(craft);
            return;
        }
        // The target has drifted from where the route leads. With an arrival distance of 5, a
        // target 6 units from the route's end has the route planned anew; if that fails, phase 1
        // keeps trying.
        if (MV2Length(TvV3dSub(to, data->route.end)) > arrival) {
            MV2RouteClear(&data->route);
            frame->goTo.phase = MV2RoutePlan(&data->route, &from, &to) ? 2 : 1;
        }
        return;
    case 3:
        if (!MV2RouteIsEmpty(&data->route)) frame->goTo.phase = 2;
        return;
    case 4:
    case 5: {
        TvV3d v = TvV3dSub(to, from);
        const float distance = MV2Normalise(&v);
        // Speed follows how well the nose points at the target: 0.5 when dead ahead, 0.25 at 60
        // degrees, and never less than 0.05, so a craft facing away mostly turns before it moves
        // off.
        float speed = std::max(TvV3dDot(craft->matrix->at, v) * 0.5f, 0.05f);
        // Obstacle avoidance is reset on each update before steering, so a push left over from an
        // earlier command does not bend the direct move.
        data->avoiding = 0;
        data->avoidanceCountdown = 5.0f;
        if (frame->goTo.phase == 4)
            MV2SubAISteer(craft, &v, &speed, 0);
        else
            MV2SubAISteerKinematic(craft, &v, &speed);
        if (distance < arrival) MV2SubAIPopCommand(craft);
        return;
    }
    default: return;
    }
}

// The tool the fetch and deliver commands drive.
int32_t ToolCommand(MV2Object* craft, int32_t kind, int32_t command, intptr_t a, intptr_t b) {
    // Answers come back in two ways: as the return value, or through the address passed in `b`,
    // which must point to something as large as the command writes. Fetch drives tool kind 5 and
    // deliver kind 0.
    return int32_t(MV2SendToolCommand(craft, kind, command, a, reinterpret_cast<void*>(b)));
}

// The fetch search: the objects met by a sphere about the craft, gathered first and scored after
// the walk, so that the scoring's line tests run outside it. Owned here and reused.
constexpr int32_t kFetchCandidates = 64;
struct FetchSearch {
    MV2Object* craft;
    int32_t category;
    int32_t type;
    int32_t count;
    MV2Object* candidates[kFetchCandidates];
};
// A single buffer for all craft, so one search has to finish before the next begins. The pointers
// in it are meant for the running search and are not looked at afterwards.
FetchSearch g_fetchSearch;

int32_t FetchAtomic(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* s = static_cast<FetchSearch*>(data);
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    if (!o || o == s->craft || !o->matrix) return 1;
    if (s->category != kMV2AnyCategory && o->aiCategory != s->category) return 1;
    if (s->type != kMV2AnyType && TypeOf(o) != s->type) return 1;
    // Only a repeat directly after the same object is dropped; an object met again later in the
    // walk is entered twice.
    if (s->count > 0 && s->candidates[s->count - 1] == o) return 1; // its next atomic
    if (s->count < kFetchCandidates) s->candidates[s->count++] = o;
    return s->count < kFetchCandidates ? 1 : 0;
}

// The best object to fetch within the radius: distance by bounding radius, below the best so
// far, then weighed by how much it faces away from the craft, and tripled when a world line
// from the craft stops short of it (at most 4 line tests a search); the lowest score wins.
MV2Object* FetchBest(MV2Object* craft, const MV2SubAICommand* frame, float radius) {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return nullptr;
    FetchSearch& s = g_fetchSearch;
    s.craft = craft;
    s.category = frame->fetch.category;
    s.type = frame->fetch.type;
    s.count = 0;
    const TvV3d centre = Pos(craft);
    MV2ForAllAtomicsInSphere(world, &centre, radius, FetchAtomic, &s);
    // The starting value is also the limit: an object whose score is not below 720 is never
    // chosen, even when it is the only one.
    float best = 720.0f;
    int32_t lineTests = 0;
    MV2Object* found = nullptr;
    for (int32_t i = 0; i < s.count; ++i) {
        MV2Object* o = s.candidates[i];
        const TvV3d to = Pos(o);
        const float distance = MV2Length(TvV3dSub(to, centre));
        float score = distance * o->radius;
        // The facing factor below lies between 2 and 4 and the wall factor is 3, so a score can
        // only grow. One that is not below the best already cannot win, and no line test is spent
        // on it.
        if (!(score < best)) continue;
        const TvV3d flat = MV2Unit(TvV3d{to.x - centre.x, 0.0f, to.z - centre.z});
        // At distance 10 with radius 2 the score starts at 20. It becomes 40 when the object faces
        // straight away from the craft, 60 side on and 80 when it faces the craft.
        score *= 3.0f - TvV3dDot(o->matrix->at, flat);
        if (lineTests < 4) {
            ++lineTests;
            float fraction = 1.0f;
            // A hit inside the object's own radius does not count as a wall. At distance 10 and
            // radius 2 a fraction of 0.9 leaves 1 unit and passes, while 0.5 leaves 5 units and
            // triples the score. Candidates after the fourth test are scored as if in clear view.
            if (MV2IntersectWorldLine(world, &centre, &to, nullptr, &fraction) &&
                (1.0f - fraction) * distance > o->radius)
                score *= 3.0f;
        }
        if (score < best) {
            best = score;
            found = o;
        }
    }
    return found;
}

// The types that the suck-up takes in whole. Any other type found by the search has to be broken
// first.
bool IsCollectable(int32_t type) {
    return type == 98 || type == 90 || type == 91 || type == 82;
}

// Where the craft waits to attack a breakable object: 6 units out from the world's nearest
// triangle facing it (the normal made horizontal), else out in a random horizontal direction,
// and 2 units up.
TvV3d FetchApproachPoint(const MV2Object* object) {
    const TvV3d at = Pos(object);
    TvV3d out{};
    bool found = false;
    const int32_t type = TypeOf(object);
    if (type == 88 || type == 92 || type == 93 || type == 101 || type == 102) {
        MV2TriangleHit hits[8];
        TpWorld* world = TpWorldGetCurrent();
        const int32_t n = world ? MV2GetFacingTrianglesInSphere(world, &at, 0.5f, 8, hits) : 0;
        float nearest = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            const float away = std::fabs(TvV3dDot(TvV3dSub(at, hits[i].point), hits[i].normal));
            const TvV3d flat{hits[i].normal.x, 0.0f, hits[i].normal.z};
            // Triangles with a vertical normal, such as level floors, give no horizontal way out
            // and are skipped. Of the rest, the one whose plane is nearest to the object wins.
            if (MV2Length(flat) <= 0.0f || (found && away >= nearest)) continue;
            nearest = away;
            out = MV2Unit(flat);
            found = true;
        }
    }
    if (!found) MV2RandomHorizontalDirection(&out);
    return TvV3dAdd(TvV3dAdd(at, TvV3dScale(out, 6.0f)), TvV3d{0.0f, 2.0f, 0.0f});
}

// Phase 0 of the fetch: the object to take next, taken at once when no player is there to see.
void FetchSearchStep(MV2Object* craft, MV2SubAICommand* frame, intptr_t hold) {
    // Near objects come first: the 30 unit search runs only when nothing is found within 5.
    MV2Object* x = FetchBest(craft, frame, 5.0f);
    if (!x) x = FetchBest(craft, frame, 30.0f);
    if (!x) {
        // With an empty hold the craft goes home through bay 1. That order clears the stack, so
        // `frame` must not be touched afterwards. With something in the hold it returns to its
        // drone first.
        if (hold == 0)
            MV2SubAIOrderCityRoute(craft, 1);
        else
            frame->fetch.phase = 2;
        return;
    }
    MV2Object* player = MV2GetPlayerObject();
    // Without a player object this is false, so the craft then flies and works as if it were
    // watched.
    const bool unseen = player && player->matrix && MV2Length(TvV3dSub(Pos(player), Pos(craft))) > 30.0f;
    const int32_t type = TypeOf(x);
    if (unseen) {
        if (IsCollectable(type)) {
            MV2SuckUpTake(craft, x);
            frame->fetch.wait = 0.5f * MV2RandomUnit();
        } else {
            // The energy is put below zero and message 2 sent directly, so the object breaks
            // within this call and the pieces can be found by a later search.
            x->energy = -0.1f;
            MV2ObjectSendMessage(x, 2, 0, 0); // it breaks at once
            frame->fetch.wait = 7.0f * MV2RandomUnit();
        }
        frame->fetch.phase = 3;
        return;
    }
    if (!MV2SubAIPushCommand(craft)) return;
    // Only target, phase and approach point are written to the new frame. Its code, category, type
    // and drone are left as the push made them, so a change to MV2SubAIPushCommand affects this
    // step.
    MV2SubAICommand* top = MV2SubAIGetCommand(craft);
    if (IsCollectable(type)) {
        MV2SubAICommandSetTarget(top, x);
        top->fetch.phase = 1;
        return;
    }
    if (type != 88 && type != 89 && type != 92 && type != 93 && type != 101 && type != 102) {
        MV2SubAISetAttack(craft, x, 1);
        return;
    }
    MV2SubAICommandSetTarget(top, x);
    top->fetch.phase = 4;
    top->fetch.approach = FetchApproachPoint(x);
    TpWorld* world = TpWorldGetCurrent();
    const TvV3d from = Pos(craft);
    // The approach point can be random, so a blocked one is given up: the pop returns to the
    // searching frame, which may draw a better point next time.
    if (world && MV2IntersectWorldLine(world, &from, &top->fetch.approach, nullptr, nullptr))
        MV2SubAIPopCommand(craft);
}

void Fetch(MV2Object* craft, MV2SubAIData*, MV2SubAICommand* frame) {
    intptr_t hold = 0; // the suck-up answers in a whole word
    ToolCommand(craft, 5, 37, 0, reinterpret_cast<intptr_t>(&hold));
    // Tested before the phase is looked at, so a hold of 40 or more turns any phase into the
    // return to the drone.
    if (hold >= 40) frame->fetch.phase = 2;
    MV2Object* target = MV2SubAICommandGetTarget(frame);
    switch (frame->fetch.phase) {
    case 0:
        // A fetch that lost its target (an attack on something it met clears it) searches
        // about the craft: it finds what to take next or, with nothing there, goes home.
        if (target && MV2Length(TvV3dSub(Pos(target), Pos(craft))) > 25.0f) {
            PushGoTo(craft, target, 5.0f);
            return;
        }
        FetchSearchStep(craft, frame, hold);
        return;
    case 1: {
        if (!target) {
            MV2SubAIPopCommand(craft);
            return;
        }
        const TvV3d velocity = target->body ? target->body->velocity : TvV3d{};
        // Aims ahead of a moving object by its velocity over 30 frame steps. Upward movement is
        // left out of the lead and 1 unit is added, so the craft comes in from above.
        TvV3d lead = TvV3dScale(velocity, MV2FrameStep() * 30.0f);
        lead.y = std::min(lead.y, 0.0f);
        const TvV3d goal = TvV3dAdd(TvV3dAdd(Pos(target), lead), TvV3d{0.0f, 1.0f, 0.0f});
        const float distance = Approach(craft, target, TvV3dSub(goal, Pos(craft)));
        const int32_t on = ToolCommand(craft, 5, 13, 0, 0);
        const bool inRange = distance < 4.0f;
        // Command 53 switches the tool over and does not set a state, so it is sent only when the
        // state reported by command 13 differs from the wanted one: on within 4 units, off
        // outside.
        if ((!on && inRange) || (on && !inRange)) ToolCommand(craft, 5, 53, 0, 0);
        return;
    }
    case 2: {
        MV2Object* drone = MV2GetObjectRef(&frame->fetch.drone);
        if (!drone) {
            MV2SubAIPopCommand(craft);
            return;
        }
        if (MV2Length(TvV3dSub(Pos(drone), Pos(craft))) > 15.0f) {
            PushGoTo(craft, drone, 10.0f);
            return;
        }
        const TvV3d goal = TvV3dAdd(Pos(drone), TvV3d{0.0f, 2.5f, 0.0f});
        // The pick-up is asked for only within 4 units, and a refusal leaves phase 2 in place to
        // try again. Approach pushes nothing at that distance, so this frame is still on top when
        // the go-to is pushed below.
        if (Approach(craft, drone, TvV3dSub(goal, Pos(craft))) < 4.0f && MV2DronePickUp(drone, craft)) {
            frame->fetch.phase = 0;
            if (target) PushGoTo(craft, target, 10.0f);
        }
        return;
    }
    case 3:
        frame->fetch.wait -= MV2FrameSeconds();
        if (frame->fetch.wait < 0.0f) frame->fetch.phase = 0;
        return;
    case 4: {
        if (!target) {
            MV2SubAIPopCommand(craft);
            return;
        }
        if (MV2Length(TvV3dSub(Pos(target), Pos(craft))) > 15.0f) {
            PushGoTo(craft, target, 10.0f);
            return;
        }
        TvV3d v = TvV3dSub(frame->fetch.approach, Pos(craft));
        if (MV2Length(v) >= 1.0f) {
            Steer(craft, v, 0.1f, 1);
            return;
        }
        const TvV3d toTarget = MV2Unit(TvV3dSub(Pos(target), Pos(craft)));
        // At the approach point the craft turns and levels until its nose is within about 45
        // degrees of the object, and only then attacks. When the object is gone the target test
        // above ends this frame.
        if (TvV3dDot(craft->matrix->at, toTarget) >= 0.7f) {
            PushAttack(craft, target, 1);
        } else {
            MV2SubSteerTowards(craft, &toTarget);
            MV2SubAILevelOff(craft);
        }
        return;
    }
    default: return;
    }
}

// A horizontal offset whose sphere at the cargo touches no facing wall, in at most 16 tries;
// the last offset drawn is kept.
void SeekClearOffset(MV2Object* cargo, MV2SubAICommand* frame) {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return;
    MV2TriangleHit hits[9];
    // The offset already in the frame is tested first, so one that is still clear is kept. The
    // caller has to set it beforehand.
    for (int32_t tries = 0; tries < 16; ++tries) {
        const TvV3d centre = TvV3dAdd(Pos(cargo), frame->deliver.offset);
        if (MV2GetFacingTrianglesInSphere(world, &centre, 0.8f, 9, hits) == 0) return;
        MV2RandomHorizontalDirection(&frame->deliver.offset);
    }
}

// Phase 0 flies to the cargo, phase 1 catches it with the tool, and phase 2 carries it to the
// destination. Losing the cargo ends the command in any phase.
void Deliver(MV2Object* craft, MV2SubAICommand* frame) {
    MV2Object* cargo = MV2SubAICommandGetTarget(frame);
    if (!cargo) {
        MV2SubAIPopCommand(craft);
        return;
    }
    const float dt = MV2FrameSeconds();
    switch (frame->deliver.phase) {
    case 0:
        if (MV2Length(TvV3dSub(Pos(cargo), Pos(craft))) > 10.0f) {
            PushGoTo(craft, cargo, 5.0f);
            return;
        }
        frame->deliver.phase = 1;
        // Zero lets the first catch start at once, since phase 1 subtracts the frame time before
        // it tests.
        frame->deliver.countdown = 0.0f;
        frame->deliver.offset = {1.0f, 0.0f, 0.0f};
        SeekClearOffset(cargo, frame);
        return;
    case 1: {
        intptr_t held = 0;
        ToolCommand(craft, 0, 34, 0, reinterpret_cast<intptr_t>(&held));
        // Asked before anything else in this phase, so that a cargo just caught is not let go by
        // the switching below.
        if (reinterpret_cast<MV2Object*>(held) == cargo) {
            frame->deliver.phase = 2;
            return;
        }
        MV2ToolGauge gauge{};
        ToolCommand(craft, 0, 59, 0, reinterpret_cast<intptr_t>(&gauge));
        const bool active = gauge.on != 0;
        TvV3d v = TvV3dSub(TvV3dAdd(Pos(cargo), frame->deliver.offset), Pos(craft));
        frame->deliver.countdown -= dt;
        // While the countdown runs the craft just keeps its place: 4 seconds for a catch to
        // succeed, or 2 seconds of pause after a failed one.
        if (frame->deliver.countdown >= 0.0f) {
            Approach(craft, cargo, v);
            return;
        }
        // The time for the catch is over, the tool is still on and the cargo is not held. The tool
        // is switched off and another side of the cargo is tried.
        if (active) {
            ToolCommand(craft, 0, 53, 0, 0);
            frame->deliver.countdown = 2.0f;
            SeekClearOffset(cargo, frame);
            return;
        }
        const float length = MV2Length(v);
        if (length >= 2.5f) {
            Approach(craft, cargo, v);
            return;
        }
        // `v` is not unit length, so the pull grows with the square of the distance: 2 units gives
        // 0.2 and 1 unit 0.05. This eases the craft into place where Approach would be too coarse.
        const TvV3d pull = TvV3dScale(v, length * 0.05f);
        if (craft->body) MV2AddForce(craft, &pull);
        MV2SubAILevelOff(craft);
        TvV3d toCargo = TvV3dSub(Pos(cargo), Pos(craft));
        toCargo.y = 0.0f;
        toCargo = MV2Unit(toCargo);
        MV2SubSteerTowards(craft, &toCargo);
        const TvV3d forward = MV2Unit(TvV3d{craft->matrix->at.x, 0.0f, craft->matrix->at.z});
        // The tool is switched on only within 1 unit of the place and with the cargo within about
        // 18 degrees of straight ahead, both measured on the level.
        if (TvV3dDot(forward, toCargo) > 0.95f && length < 1.0f) {
            ToolCommand(craft, 0, 53, 0, 0);
            frame->deliver.countdown = 4.0f;
        }
        return;
    }
    case 2: {
        MV2Object* destination = MV2GetObjectRef(&frame->deliver.destination);
        if (!destination) {
            MV2SubAIPopCommand(craft);
            return;
        }
        if (MV2Length(TvV3dSub(Pos(destination), Pos(craft))) > 5.0f) {
            PushGoTo(craft, destination, 5.0f);
            return;
        }
        TvV3d apart = TvV3dSub(Pos(cargo), Pos(destination));
        apart.y = 0.0f;
        // Height is left out because the craft carries the cargo above the destination. Command 53
        // switches the tool off here, which drops the cargo.
        if (MV2Length(apart) < 2.0f) {
            ToolCommand(craft, 0, 53, 0, 0);
            MV2SubAIPopCommand(craft);
            return;
        }
        const TvV3d goal = TvV3dAdd(Pos(destination), TvV3d{0.0f, 2.5f, 0.0f});
        Approach(craft, destination, TvV3dSub(goal, Pos(craft)));
        return;
    }
    default: return;
    }
}

// Full thrust, gravity applied twice and a steady torque send the craft tumbling down. Nothing
// here ends the command.
void DieRun(MV2Object* craft, MV2SubAICommand* frame) {
    Send(craft, 5, 0, 1.0f);
    MV2ApplyGravity(craft);
    MV2ApplyGravity(craft);
    const TvMatrix* m = craft->matrix;
    TvV3d torque, point;
    // The torque and its point are stored in the craft's own space and turned into world space on
    // each update, so the spin stays fixed to the hull as it rolls.
    TvV3dTransformVectors(&torque, &frame->die.torque, 1, m);
    TvV3dTransformPoints(&point, &frame->die.point, 1, m);
    if (craft->body) MV2AddTorque(craft, &torque, &point);
    // The chance of an explosion is scaled by frame time so that the rate does not depend on the
    // frame rate: 0.04 seconds gives a limit of 10.2 for the random number.
    if (float(MV2RandomBits(255)) < MV2FrameSeconds() * 255.0f) {
        TvV3d r;
        MV2RandomDirection(&r);
        const TvV3d at = TvV3dAdd(m->pos, TvV3dScale(r, craft->radius));
        const float position[3] = {at.x, at.y, at.z};
        MV2CreateExplosion(position, 1.0f, 0.0f, nullptr, 4, 30);
    }
}

void FollowActor(MV2Object* craft, MV2SubAICommand* frame) {
    MV2Object* actor = MV2SubAICommandGetTarget(frame);
    if (!actor) {
        MV2SubAIPopCommand(craft);
        return;
    }
    const TvV3d v = TvV3dSub(Pos(actor), Pos(craft));
    const bool near = MV2Length(v) < frame->follow.lag;
    // The actor's path runs only while the craft keeps up; at its end the craft is done once near.
    if (MV2CutSceneActorTime(actor) < uint32_t(frame->follow.endIndex)) {
        MV2ObjectSendMessage(actor, 12, near ? 1 : 0, 0);
        if (near) MV2ObjectSendMessage(actor, 2, 0, 0);
    } else if (near) {
        MV2SubAIPopCommand(craft);
        return;
    } else {
        MV2ObjectSendMessage(actor, 12, 0, 0);
    }
    Steer(craft, v, 0.5f, 0);
}

// Puts the craft on the route's moving point, at rest.
// The moving point closes on `aim` by the part `rate` x frame time of what is left; the craft
// is put on it under thrust. Answers the distance that was left.
float MoveAlongRoute(MV2Object* craft, MV2SubAICommand* frame, const TvV3d& aim, float rate,
                     const MV2Object* turnAs) {
    const TvV3d v = TvV3dSub(aim, frame->city.point);
    // At rate 1.5 and 0.04 seconds the point covers 6 percent of what is left, so 0.6 of 10 units.
    // It slows down as it closes in, which is why callers accept less than 0.5 units as arrived.
    frame->city.point = TvV3dAdd(frame->city.point, TvV3dScale(v, MV2FrameSeconds() * rate));
    Send(craft, 5, 0, 1.0f);
    MV2SubAIPlaceCraft(craft, frame->city.point, turnAs);
    return MV2Length(v);
}

// City route: in through a bay (phases 0-2, the city takes the craft) or out (3-4, the city
// lets it go at the door). Answers 0 when the city took the craft.
int32_t CityRoute(MV2Object* craft, MV2SubAICommand* frame) {
    MV2Object* door = MV2CityRoutePoint(frame->city.route, 0);
    MV2Object* post = MV2CityRoutePoint(frame->city.route, 1);
    MV2Object* bay = MV2CityRoutePoint(frame->city.route, 2);
    if (!door || !post || !bay || !door->matrix || !post->matrix || !bay->matrix || !craft->matrix) {
        // A level without the city (or a route gone with its level) ends the command.
        MV2SubAIPopCommand(craft);
        return 1;
    }
    switch (frame->city.phase) {
    case 0: {
        // The go-to stops 2 units inside the distance tested here, so its end is sure to pass.
        // With radius 4 the reach is 5: the go-to ends at 10 units and the entry starts below 12.
        const float reach = craft->radius * 1.25f;
        if (MV2Length(TvV3dSub(Pos(door), Pos(craft))) < reach + 7.0f) {
            frame->city.phase = 1;
            // Starting the moving point at the craft itself avoids a visible jump when placement
            // takes over from steering.
            frame->city.point = Pos(craft);
        } else {
            PushGoTo(craft, door, reach + 5.0f);
        }
        break;
    }
    case 1:
    case 2: {
        const int32_t phase = frame->city.phase;
        TvV3d v = TvV3dSub(Pos(phase == 1 ? door : post), frame->city.point);
        MV2SubAILevelOff(craft);
        MV2SubSteerTowards(craft, &v);
        const float left =
            MoveAlongRoute(craft, frame, Pos(phase == 1 ? door : post), 1.5f, nullptr);
        // The bay gets message 33 throughout phase 1 and in phase 2 until 6.5 units are left; for
        // the last stretch it is no longer sent.
        if (phase != 2 || left > 6.5f) MV2ObjectSendMessage(bay, 33, 1, 0);
        if (left < 0.5f) {
            if (phase == 1) {
                frame->city.phase = 2;
            } else {
                // The command becomes idle before the city takes the craft, so the route is not
                // run again on it. The return of 0 skips the rest of this function and tells the
                // caller that the craft was taken.
                frame->code = kMV2SubAIIdle;
                MV2Object* arriving = door;
                MV2CityReceiveCraft(craft, &arriving);
                return 0;
            }
        }
        break;
    }
    case 3:
        frame->city.phase = 4;
        // Leaving starts at the inside post, and the movement to the door begins with the next
        // update.
        frame->city.point = Pos(post);
        break;
    case 4: {
        if (MoveAlongRoute(craft, frame, Pos(door), 2.5f, bay) >= 0.5f) {
            MV2ObjectSendMessage(bay, 33, 1, 0);
            break;
        }
        MV2Object* first = door;
        MV2CityReleaseCraft(craft, &first);
        // The pop follows the release, so the command beneath takes over once the city has let go.
        MV2SubAIPopCommand(craft);
        // The release already gave the player's object its handler; the player's own
        // submarine gets it here when the player controls something else.
        if (craft == MV2GetPlayerSub() && craft != MV2GetPlayerObject()) {
            MV2ObjectSendMessage(craft, 31, 0, 0);
            MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2PlayerHandler));
        }
        return 1;
    }
    default: break;
    }
    // A craft of type 4 gets its full energy back on each update of the route, so damage taken in
    // the passage does not last. The updates that hand over or release the craft return before
    // this.
    if (TypeOf(craft) == 4) craft->energy = MV2InitialEnergy(craft);
    return 1;
}

} // namespace

// Sets a point to swerve to, at the target's height, and starts the evasion only when the straight
// line to it is free. An evasion under way is left alone.
void MV2SubAIPickEvadePoint(MV2Object* craft, MV2SubAICommand* frame) {
    MV2Object* target = MV2SubAICommandGetTarget(frame);
    if (!target || frame->attack.evading) return;
    const TvV3d h = MV2Unit(TvV3d{Pos(target).x - Pos(craft).x, 0.0f,
                                  Pos(target).z - Pos(craft).z});
    const TvV3d p{h.z, 0.0f, -h.x};
    const float u1 = MV2RandomUnit(), u2 = MV2RandomUnit();
    // The point lies up to 10 units beyond the target and up to 8 to either side of the line to
    // it. With u1 = 0.5 and u2 = 0.75 it is 5 units beyond and 4 to the side.
    const TvV3d point = TvV3dAdd(TvV3dAdd(Pos(target), TvV3dScale(h, 10.0f * u1)),
                                 TvV3dScale(p, (u2 - 0.5f) * 16.0f));
    TpWorld* world = TpWorldGetCurrent();
    const TvV3d from = Pos(craft);
    if (!world || !MV2IntersectWorldLine(world, &from, &point, nullptr, nullptr)) {
        frame->attack.evadePoint = point;
        frame->attack.evading = 1;
    }
}

// Runs the top frame alone. Its timer advances here, so the timers of commands beneath stand still
// until they are on top again. The answer is 1 except when the city has just taken the craft, and
// also 1 for a craft without a record. Idle and unknown codes do nothing.
int32_t MV2SubAIRunCommand(MV2Object* craft) {
    MV2SubAIData* data = MV2GetSubAIData(craft);
    if (!data) return 1;
    MV2SubAICommand* frame = &data->frames[data->depth];
    frame->timer += MV2FrameSeconds();
    switch (frame->code) {
    case kMV2SubAIAttack: Attack(craft, data, frame); break;
    case kMV2SubAIGuard: Guard(craft, data, frame); break;
    case kMV2SubAIFetch: Fetch(craft, data, frame); break;
    case kMV2SubAIGoTo: GoTo(craft, data, frame); break;
    case kMV2SubAICityRoute: return CityRoute(craft, frame);
    case kMV2SubAIFullAhead: Send(craft, 5, 0, 1.0f); break;
    case kMV2SubAILevelOffCode: MV2SubAILevelOff(craft); break;
    case kMV2SubAIDie: DieRun(craft, frame); break;
    case kMV2SubAIDeliver: Deliver(craft, frame); break;
    case kMV2SubAISink:
        MV2ApplyGravity(craft);
        MV2ApplyGravity(craft);
        break;
    case kMV2SubAIFollowActor: FollowActor(craft, frame); break;
    default: break;
    }
    return 1;
}

// Turns the object and plays its sound while the shared switch is on. `words[0]` keeps the handle
// of the playing sound, and each message goes on to the default handler after the work here.
intptr_t MV2CruiserHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 12: g_cruiserSwitch = p1 != 0; break;
    case 2: {
        const int32_t sound = MV2FindSoundByName("CRUISER");
        if (g_cruiserSwitch) {
            // Turns about the object's own up axis by an amount scaled with the frame step, so the
            // speed of rotation does not depend on the frame rate.
            MV2RotateMatrixInPlace(object->matrix, &object->matrix->up,
                                   MV2FrameStep() * 17.142857f, 1);
            if (sound >= 0)
                MV2StartObjectSound(object, sound, reinterpret_cast<uintptr_t*>(&object->words[0]), 0, 5000);
        } else if (object->words[0] && sound >= 0) {
            MV2StopObjectSound(object, sound, reinterpret_cast<uintptr_t*>(&object->words[0]));
        }
        // The matrix was changed in place, so the objects attached to the clump's frame are
        // updated from here.
        if (object->clump) TvFrameUpdateObjects(object->clump->frame);
        break;
    }
    case 4: {
        const int32_t sound = MV2FindSoundByName("CRUISER");
        if (sound >= 0) MV2StopObjectSound(object, sound, reinterpret_cast<uintptr_t*>(&object->words[0]));
        break;
    }
    case 3:
        g_cruiserSwitch = 0;
        // Zero stands for no sound playing; message 2 relies on it when it decides whether there
        // is one to stop.
        object->words[0] = 0;
        break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// Clears the shared switch without an object at hand. A sound still playing is stopped by the next
// message 2 its object gets.
void MV2ResetCruiser() {
    g_cruiserSwitch = 0;
}
