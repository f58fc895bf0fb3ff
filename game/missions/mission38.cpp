/*
 * Runs row 38 as a chain of phases paced by mission timers. MV2Mission38ShowStep marks a step
 * object and starts PassCheck, which polls the player's craft until it has gone through the step
 * and then queues the timer that enters the next phase. Phases 3, 5 and 7 put a fight in between:
 * deaths reach Killed as message 10, and the last one brings up the next step. All of this shares
 * gMV2Mission38, whose fields index, live and shotsLeft change meaning with the phase, so a fight
 * must set them before it uses them.
 */
#include "game/missions/mission38.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/pirates.h"
#include "game/creatures/subai.h"
#include "game/effects/arcs.h"
#include "game/effects/primitives.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/sky.h"
#include "game/player/playercraft.h"
#include "shell/cdaudio.h"
#include "shell/gamemain.h"

MV2Mission38State gMV2Mission38 = {};

namespace {

constexpr int32_t kRow = 38;
constexpr const auto& kStepIds = kMV2Mission38StepIds;
constexpr const auto& kViewIds = kMV2Mission38ViewIds;
constexpr const auto& kPairs = kMV2Mission38Pairs;
constexpr const auto& kSporePoints = kMV2Mission38SporePoints;
constexpr const auto& kEggs = kMV2Mission38Eggs;
// Each spark link's travel and pause, in ms (its ends: kMV2Mission38LinkEnds).
constexpr int32_t kLinkTimes[kMV2Mission38Links][2] = {{3000, 1500}, {1500, 2200}, {3300, 1600}};
constexpr uint32_t kLevelRecord = 0x0607FFFF;
constexpr int32_t kLastGate = 0x0607000E;
constexpr int32_t kRunnerType = 42, kHeldCraftType = 330, kEggType = 393;

// The ids double as the message numbers that Timer switches on. MV2Mission38Script passes on the
// range from kSparks to kKillSpores, so a new timer must lie inside that range or move its end.
enum Timer : int32_t {
    kSparks = 256,
    kViewEnd = 257,
    kPassCheck = 258,
    kPhase1 = 259,
    kBlink = 260,
    kPhase2 = 261,
    kPhase3 = 262,
    kRelease = 263,
    kUnhold = 264,
    kPush = 265,
    kPhase4 = 266,
    kPhase5 = 267,
    kSpawn = 268,
    kSporeTimeOut = 269,
    kSporesDone = 270,
    kPhase6 = 271,
    kPhase7 = 272,
    kEggShot = 273,
    kPhase8 = 274,
    kEnd = 275,
    kKillSpores = 276,
};

MV2Mission38State& S() {
    return gMV2Mission38;
}

uint32_t Now() {
    return gMV2DayClock.gameClock;
}

void Queue(int32_t timer, int32_t ms) {
    MV2MissionSetTimer(kRow, timer, ms);
}

void Enter(int32_t phase) {
    S().phase = phase;
    S().phaseStart = Now();
}

float DistanceSquared(const TvV3d& a, const TvV3d& b) {
    const TvV3d d = TvV3dSub(a, b);
    return TvV3dDot(d, d);
}

// The spores that were still alive.
int32_t KillAllSpores() {
    MV2CurrentLevelWorld world;
    int32_t killed = 0;
    if (TpWorld* w = TpWorldGetCurrent()) TpWorldForAllClumps(w, MV2Mission38KillSpore, &killed);
    return killed;
}

// Puts the camera at the view object with an upright frame that looks at the step: at points to
// the step, right is the world's up crossed with at, and up completes the basis. Mode 5 and the
// letterbox last 1000 ms, until kViewEnd.
void StepView(MV2Object* step, MV2Object* view) {
    TvCamera* camera = gMV2MainCamera;
    if (!camera || !camera->object.frame) return;
    TvMatrix* m = TvFrameGetMatrix(camera->object.frame);
    m->pos = view->matrix->pos;
    m->at = MV2Unit(TvV3dSub(step->matrix->pos, view->matrix->pos));
    TvV3d up{0.0f, 1.0f, 0.0f};
    m->right = MV2Unit(TvV3dCross(up, m->at));
    m->up = MV2Unit(TvV3dCross(m->at, m->right));
    TvFrameUpdateObjects(camera->object.frame);
    MV2SetCameraMode(5);
    MV2SetLetterbox(1);
    Queue(kViewEnd, 1000);
}

// Decides whether the player has gone through the current step, requeueing itself every 20 ms
// until it has. ShowStep starts it and sets passSide, passed and nextTimer for it.
void PassCheck() {
    MV2Mission38State& s = S();
    MV2Object* sub = MV2GetPlayerSub();
    MV2Object* step = MV2GetObjectRef(&s.step);
    if (!sub || !step) return;
    const float r = step->radius;
    const float d2 = DistanceSquared(step->matrix->pos, sub->matrix->pos);
    // Each check inside the radius overwrites passed, so the last position before leaving decides.
    // A craft that backs out on the side it came from is not counted.
    if (d2 < r * r) {
        MV2HudSetObjective(nullptr);
        // The value is positive while the craft is on the side that the step's right axis points
        // away from. Pass mode 1 wants it positive, mode 2 zero or negative.
        const float side = TvV3dDot(step->matrix->right, TvV3dSub(step->matrix->pos, sub->matrix->pos));
        s.passed = ((side > 0.0f) == (s.passSide != 0)) ? 1 : 0;
        Queue(kPassCheck, 20);
        return;
    }
    // Mode 1 also asks for a distance above 2.5 units, the root of 6.25. With a radius of 2, a
    // craft 2.2 units away (4.84) is still polled; with a radius of 4, leaving the sphere is
    // enough.
    const float limit = s.passSide ? 6.25f : r * r;
    if (s.passed && d2 > limit) {
        // Takes the highlight off and shows the step's view. Pass mode 0 leaves nextTimer as it
        // was, which the next line depends on.
        MV2Mission38ShowStep(s.currentStep, 0, 1, 0, 0, 0);
        if (s.nextTimer) Queue(int32_t(s.nextTimer), 1);
        return;
    }
    Queue(kPassCheck, 20);
}

// Moves each link's runner from one end to the other, hides its arc for the pause and starts
// again. A link whose arc is 0 is idle and skipped.
void UpdateSparks() {
    MV2Mission38State& s = S();
    for (MV2SparkLink& l : s.links) {
        if (!l.arc) continue;
        MV2Object* from = MV2GetObjectRef(&l.from);
        MV2Object* to = MV2GetObjectRef(&l.to);
        MV2Object* runner = MV2GetObjectRef(&l.runner);
        // Losing an end or the runner retires the link for good: its arc is destroyed and set to
        // 0, and a surviving runner is sent message 4.
        if (!from || !to || !runner) {
            MV2DestroyElectricArc(l.arc);
            l.arc = 0;
            if (runner) MV2ObjectSendMessage(runner, 4, 0, 0);
            continue;
        }
        const int32_t e = int32_t(Now() - l.start);
        TvMatrix* m = runner->matrix;
        // With a travel of 3000 and a pause of 1500, the runner is a quarter of the way at 750 ms,
        // its arc is hidden from 3000 to 4499 ms, and the run restarts at 4500 ms.
        if (e < l.travel) {
            const float t = float(e) / float(l.travel);
            m->pos = TvV3dAdd(TvV3dScale(from->matrix->pos, 1.0f - t), TvV3dScale(to->matrix->pos, t));
            m->up = MV2Unit(TvV3dAdd(TvV3dScale(from->matrix->up, 1.0f - t), TvV3dScale(to->matrix->up, t)));
            // The blended up vector is no longer square to the old right vector, so at and then
            // right are rebuilt from it.
            m->at = MV2Unit(TvV3dCross(m->up, m->right));
            m->right = TvV3dCross(m->at, m->up);
        } else if (e < l.travel + l.pause) {
            MV2HideElectricArc(l.arc);
            continue;
        } else {
            MV2ShowElectricArc(l.arc);
            *m = *from->matrix;
            l.start = Now();
        }
        MV2SyncObjectFrame(runner);
    }
    // Setting linkCount to 0, as phase 3 does, is what ends this loop.
    if (s.linkCount) Queue(kSparks, 1);
}

// The releases of phase 3: the next holder opens and its craft is pushed out.
void Release() {
    MV2Mission38State& s = S();
    // The walk ends with its phase: later phases count spawns with the same index.
    if (s.phase != 3) return;
    // releases starts at 2 and gains one with each death, so a new craft comes out only as a
    // replacement once the first two are out. Until then this looks again every 2 seconds.
    if (!s.releases) {
        Queue(kRelease, 2000);
        return;
    }
    if (++s.index >= 8) return;
    MV2Object* craft = MV2FindObjectByScriptID(kPairs[s.index][1]);
    MV2Object* holder = MV2FindObjectByScriptID(kPairs[s.index][0]);
    // index has already moved on, so a missing pair is passed over after 200 ms without spending a
    // release.
    if (!craft || !holder) {
        Queue(kRelease, 200);
        return;
    }
    MV2SetObjectRef(&s.held[0], craft);
    MV2ObjectSendMessage(holder, 63, 1, 0);
    // The push is taken along the holder's negative right axis and kept in the state, since Push
    // applies it over several timer calls.
    s.push = TvV3dScale(holder->matrix->right, -1.5f);
    Queue(kUnhold, 1800);
    s.releases--;
}

// Applies one push and requeues itself until shotsLeft runs out. Unhold sets 5 and calls this at
// once, so the pushes fall at 0, 200, 400, 600 and 800 ms.
void Push() {
    MV2Mission38State& s = S();
    MV2Object* craft = MV2GetObjectRef(&s.held[0]);
    if (!craft) {
        // A craft that died while it was pushed out ends its release.
        s.shotsLeft = 0;
        Queue(kRelease, 2000);
        return;
    }
    MV2AddForce(craft, &s.push);
    if (--s.shotsLeft > 0) {
        Queue(kPush, 200);
        return;
    }
    // The craft gets its brain and orders only after the last push. It attacks the player's craft,
    // or guards itself if there is none.
    MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2PirateBrain));
    MV2ObjectSendMessage(craft, 21, 24, 0);
    if (MV2Object* sub = MV2GetPlayerSub())
        MV2SubAIOrderAttack(craft, sub, 1);
    else
        MV2SubAIOrderGuard(craft, craft, 3, 6, 328, 10.0f);
    Queue(kRelease, 2000);
}

void Unhold() {
    MV2Mission38State& s = S();
    MV2Object* craft = MV2GetObjectRef(&s.held[0]);
    if (!craft) {
        Queue(kRelease, 2000);
        return;
    }
    s.shotsLeft = 5;
    // Undoes the message 12 with 1 that SetUp sent to each held craft; it has to come before the
    // first push.
    MV2ObjectSendMessage(craft, 12, 0, 0);
    Push();
}

void SpawnSpore() {
    MV2Mission38State& s = S();
    // live is a weight here, 2 for type 353 and 1 for type 354. The limit is tested before the
    // spawn, so a weight of 4 still admits a large spore and becomes 6.
    if (s.live >= 5 || s.index >= 6) return;
    if (MV2Object* point = MV2FindObjectByScriptID(kSporePoints[s.index])) {
        const MV2Point3 p = MV2Point(point->matrix->pos);
        MV2CreateObject(353, p.v, nullptr);
    }
    // A point that is not found is used up as well, so the six points are tried at most once each.
    s.index++;
}

// Sends message 10 to the next living egg in turn, 5500 ms apart. In phase 7 live is the cursor
// into held, index the number of eggs left and shotsLeft the messages still to send.
void EggShot() {
    MV2Mission38State& s = S();
    if (s.phase != 7) return;
    for (int32_t tries = 0; tries < 5; tries++) {
        MV2ObjectRef& egg = s.held[s.live];
        // The cursor wraps after slot 4 and also moves past dead eggs. With eggs 0 and 1 gone, a
        // cursor at 0 picks egg 2 and stops at 3.
        s.live = (s.live + 1) % 5;
        MV2Object* o = MV2GetObjectRef(&egg);
        if (!o) continue;
        if (s.shotsLeft <= 0) return;
        MV2ObjectSendMessage(o, 10, 3, 0);
        s.shotsLeft--;
        Queue(kEggShot, 5500);
        return;
    }
}

// Ends the egg phase, either on the last egg's death or at once when phase 7 finds no eggs.
void EggsDone() {
    MV2Mission38ShowStep(7, 1, 0, 1, 2, kPhase8);
    KillAllSpores();
}

void SetUp() {
    MV2Mission38State& s = S();
    s = MV2Mission38State{};
    MV2SpawnLevelRecord(kLevelRecord, kRow);
    for (const auto& pair : kPairs)
        if (MV2Object* craft = MV2FindObjectByScriptID(pair[1])) MV2ObjectSendMessage(craft, 12, 1, 0);
    MV2AddMusicTrack(10, 1);
    MV2AddMusicTrack(11, 1);
    MV2StartMusic();
    // No step has this number, so the first ShowStep always counts as a change of step.
    s.currentStep = -1;
    MV2Mission38ShowStep(0, 1, 0, 1, 1, kPhase1);
    Enter(0);
    for (int32_t i = 0; i < kMV2Mission38Links; i++)
        MV2Mission38AddSparkLink(kMV2Mission38LinkEnds[i][0], kMV2Mission38LinkEnds[i][1], kLinkTimes[i][0],
                                 kLinkTimes[i][1]);
    Queue(kSparks, 100);
}

// Counts a death toward the fight of the current phase; deaths in other phases, or of other types,
// are ignored.
void Killed(MV2Object* object) {
    MV2Mission38State& s = S();
    const int32_t type = object ? MV2TypeOf(object) : -1;
    if (s.phase == 3 && type == kHeldCraftType) {
        s.live--;
        s.releases++;
        if (s.live == 0) {
            MV2Mission38ShowStep(3, 1, 0, 1, 2, kPhase4);
            MV2StopMusicTrack();
        }
    } else if (s.phase == 5 && (type == 353 || type == 354)) {
        // The weight removed must match the one MV2Mission38Script added for the type, or live
        // would not return to 0.
        s.live -= type == 353 ? 2 : 1;
        SpawnSpore();
        if (s.live <= 0) Queue(kSporesDone, 1);
    } else if (s.phase == 7 && type == kEggType) {
        if (--s.index == 0) {
            EggsDone();
            Queue(kKillSpores, 1);
        }
    }
}

void Timer(int32_t message) {
    MV2Mission38State& s = S();
    switch (message) {
    case kSparks: UpdateSparks(); break;
    case kViewEnd:
        // A camera mode set by something else in the meantime is left alone.
        if (MV2GetCameraMode() == 5) {
            MV2SetCameraMode(1);
            MV2SetLetterbox(0);
        }
        break;
    case kPassCheck: PassCheck(); break;
    case kPhase1:
        Enter(1);
        // The step was just highlighted, so the first blink after 4 seconds turns it off and the
        // next turns it on again.
        s.blink = 0;
        MV2Mission38ShowStep(1, 1, 0, 1, 2, kPhase2);
        Queue(kBlink, 4000);
        break;
    case kBlink:
        if (s.phase != 1) break;
        MV2Mission38ShowStep(1, int32_t(s.blink), 0, 1, 0, 0);
        s.blink ^= 1;
        Queue(kBlink, 4000);
        break;
    case kPhase2:
        Enter(2);
        MV2Mission38ShowStep(2, 1, 0, 0, 1, kPhase3);
        break;
    case kPhase3:
        Enter(3);
        MV2PlayMusicTrack(15);
        MV2ClearElectricArcs();
        // Release increments index before using it, so -1 makes pair 0 the first.
        s.index = -1;
        s.linkCount = 0;
        s.releases = 2;
        s.live = 0;
        for (const auto& pair : kPairs)
            if (MV2Object* craft = MV2FindObjectByScriptID(pair[1])) {
                MV2MissionAttachObject(kRow, craft);
                s.live++;
            }
        // With no craft to fight the step is presented at once, not waited for forever.
        if (s.live == 0) {
            MV2Mission38ShowStep(3, 1, 0, 1, 2, kPhase4);
            MV2StopMusicTrack();
            break;
        }
        Queue(kRelease, 3000);
        break;
    case kRelease: Release(); break;
    case kUnhold: Unhold(); break;
    case kPush: Push(); break;
    case kPhase4:
        Enter(4);
        MV2Mission38ShowStep(4, 1, 0, 0, 1, kPhase5);
        break;
    case kPhase5:
        Enter(5);
        s.index = 0;
        s.live = 0;
        MV2MissionInstallNotify(kRow, 18);
        MV2PlayMusicTrack(15);
        // Three large spores bring the weight to 2, 4 and 6; after that, deaths call SpawnSpore
        // for the remaining points.
        for (int32_t ms : {1000, 4000, 7000})
            Queue(kSpawn, ms);
        Queue(kSporeTimeOut, 240000);
        break;
    case kSpawn: SpawnSpore(); break;
    case kSporeTimeOut:
        if (s.phase != 5) break;
        // Past the last point, so the deaths caused below cannot spawn replacements.
        s.index = 6;
        // With no spore left alive no death will come to end the phase.
        if (KillAllSpores() == 0) Queue(kSporesDone, 1);
        Queue(kKillSpores, 1);
        break;
    case kKillSpores: KillAllSpores(); break;
    case kSporesDone:
        // Once: the time-out and the last death may both end the phase.
        if (s.phase != 5 || !MV2MissionNotifyInstalled(kRow, 18)) break;
        MV2MissionRemoveNotify(kRow, 18);
        MV2Mission38ShowStep(5, 1, 0, 1, 2, kPhase6);
        break;
    case kPhase6:
        Enter(6);
        MV2Mission38ShowStep(6, 1, 0, 0, 1, kPhase7);
        break;
    case kPhase7:
        Enter(7);
        s.index = s.live = 0;
        s.shotsLeft = 5;
        // Slot 0 may still refer to the last craft released in phase 3, and slots without an egg
        // must read as empty in EggShot.
        for (MV2ObjectRef& ref : s.held)
            MV2ClearObjectRef(&ref);
        for (int32_t id : kEggs)
            if (MV2Object* egg = MV2FindObjectByScriptID(id)) {
                MV2MissionAttachObject(kRow, egg);
                MV2SetObjectRef(&s.held[s.index++], egg);
            }
        if (s.index > 0)
            Queue(kEggShot, 1000);
        else
            EggsDone();
        break;
    case kEggShot: EggShot(); break;
    case kPhase8:
        Enter(8);
        MV2Mission38ShowStep(8, 1, 0, 0, 1, kEnd);
        if (MV2Object* gate = MV2FindObjectByScriptID(kLastGate)) MV2ObjectSendMessage(gate, 63, 1, 0);
        break;
    case kEnd: MV2MissionRestart(39); break;
    default: break;
    }
}

} // namespace

// Sets the highlight of a step and, as asked, shows its view, updates the objective and starts the
// pass check. Pass mode 0 leaves a running check and its nextTimer untouched, which lets the
// blinking of step 1 call this repeatedly.
void MV2Mission38ShowStep(int32_t step, int32_t highlight, int32_t show, int32_t objective,
                          int32_t passMode, uint32_t nextTimer) {
    MV2Mission38State& s = S();
    if (step < 0 || step >= kMV2Mission38Steps) return;
    if (step != s.currentStep) {
        s.currentStep = step;
        // Drops the cached object so that the lookup below finds the new step's.
        s.step.handle = 0;
    }
    MV2Object* object = MV2GetObjectRef(&s.step);
    if (!object) {
        object = MV2FindObjectByScriptID(kStepIds[step]);
        if (!object) return;
        MV2SetObjectRef(&s.step, object);
        if (!s.step.handle) return;
    }
    MV2ObjectSendMessage(object, 63, highlight, 0);
    // The view is shown only from camera mode 1, so it does not cut into another view. An id of 0
    // means the step has none.
    if (show && kViewIds[step] && MV2GetCameraMode() == 1)
        if (MV2Object* view = MV2FindObjectByScriptID(kViewIds[step])) StepView(object, view);
    if (objective) MV2HudSetObjective(highlight == 1 ? object : nullptr);
    if (passMode) {
        Queue(kPassCheck, 500);
        s.nextTimer = nextTimer;
        s.passSide = passMode == 1 ? 1 : 0;
        s.passed = 0;
    }
}

// Adds a link in the next free slot and returns 1, or returns 0 when the slots are full or an
// object is missing. linkCount rises only on success, so a failed link's slot is reused.
int32_t MV2Mission38AddSparkLink(int32_t fromId, int32_t toId, int32_t travelMs, int32_t pauseMs) {
    MV2Mission38State& s = S();
    if (s.linkCount >= kMV2Mission38Links) return 0;
    MV2Object* from = MV2FindObjectByScriptID(fromId);
    MV2Object* to = MV2FindObjectByScriptID(toId);
    if (!from || !to) return 0;
    const MV2Point3 p = MV2Point(from->matrix->pos);
    MV2Object* runner = MV2CreateObject(kRunnerType, p.v, nullptr);
    if (!runner) return 0;
    MV2SparkLink& l = s.links[s.linkCount];
    l = MV2SparkLink{};
    MV2SetObjectRef(&l.from, from);
    MV2SetObjectRef(&l.to, to);
    MV2SetObjectRef(&l.runner, runner);
    l.travel = travelMs;
    l.pause = pauseMs;
    l.start = Now();
    l.arc = MV2CreateElectricArc(runner, nullptr, kMV2ArcPair | kMV2ArcFlicker);
    if (!l.arc) {
        // Without an arc the runner has no use, so it is removed and the slot cleared.
        MV2ObjectSendMessage(runner, 4, 0, 0);
        l = MV2SparkLink{};
        return 0;
    }
    s.linkCount++;
    return 1;
}

// Callback for the walk over the world's clumps; it returns the clump in every case so that the
// walk goes on.
TpClump* MV2Mission38KillSpore(TpClump* clump, void* data) {
    if (TpClumpGetCallBack(clump) != MV2UpdateClumpObject) return clump;
    MV2Object* object = MV2GetClumpObject(clump);
    if (!object) return clump;
    const int32_t type = MV2TypeOf(object);
    if (type == 353 || type == 354 || type == 235) {
        // Counted before the energy is overwritten, so a spore already killed by an earlier sweep
        // is not counted again.
        if (data && object->energy > 0.0f) ++*static_cast<int32_t*>(data);
        object->energy = -1000.0f;
    }
    return clump;
}

int32_t MV2Mission38Script(MV2Object* object, int32_t message, intptr_t a, intptr_t) {
    MV2CurrentLevelWorld world;
    MV2Mission38State& s = S();
    if (message == kMV2ScriptStart || message == kMV2ScriptRestart) {
        SetUp();
    } else if (message == 10) {
        Killed(object);
    } else if (message == kMV2ScriptEvent) {
        if (a == 18 && s.phase == 5 && object) {
            if (MV2Object* sub = MV2GetPlayerSub())
                MV2ObjectSendMessage(object, 33, 0, reinterpret_cast<intptr_t>(sub));
            // Attached to the row so that the spore's death comes back as message 10 and lowers
            // live again.
            MV2MissionAttachObject(kRow, object);
            s.live += MV2TypeOf(object) == 353 ? 2 : 1;
        }
    } else if (message >= kSparks && message <= kKillSpores) {
        Timer(message);
    }
    return 1;
}
