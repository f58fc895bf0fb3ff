/*
 * Runs a rescue of three craft against separate deadlines. Notifications lead from the city
 * through a cut-scene to Setup, which fills gMV2Rescue and puts its own handler on nine objects.
 * That handler holds pinned objects in place and frees a craft once its obstacles are cleared,
 * while Watch looks every two seconds at deadlines, nearness and the step to show. Timers carry
 * the spoken lines and most wait for quiet. Arrivals and losses are counted until the mission
 * closes or a second loss fails it.
 */
#include "game/missions/mission10.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/random.h"
#include "game/creatures/repairdrone.h"
#include "game/creatures/subai.h"
#include "game/creatures/submarines.h"
#include "game/effects/bubbles.h"
#include "game/effects/primitives.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/city.h"
#include "game/missions/cutscenes.h"
#include "game/missions/friendlyfire.h"
#include "game/missions/levelobjects.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionscripts.h"
#include "game/missions/missiontimers.h"
#include "game/missions/rocks.h"
#include "game/missions/routepoint.h"
#include "game/missions/rowsteps.h"
#include "game/missions/scriptevents.h"
#include "game/missions/scriptkit.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"
#include "shell/errors.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

// Shared by the script, the object handler and the public functions below. Setup fills it, so its
// targets and records mean nothing for a new run before then.
MV2RescueMission gMV2Rescue = {};

namespace {

constexpr int32_t kRow = 10;
constexpr uint32_t kCutScene = 0x52FFFF, kTargetRecord = 0x6FFFF, kOverheadRecord = 0x1FFFFF;
constexpr int32_t kOverheadObject = 0x1F0002, kDestinationId = 0x20000, kStartPoint = 0x40055;

// Time limits are in milliseconds from Setup: 4, 8 and 7 minutes. msPerUnit goes to the panel as
// its divisor.
struct TargetDesc {
    int32_t scriptId, timeLimit, msPerUnit;
    uint32_t label;
};
constexpr TargetDesc kTargets[kMV2RescueTargets] = {
    {0x60000, 240000, 900, 678}, {0x60001, 480000, 3333, 725}, {0x60002, 420000, 2230, 678}};
// The position in this table is the record number used throughout the handler. Targets 0, 1 and 2
// are records 0, 4 and 5, so reordering the table breaks the numbers written out there.
constexpr int32_t kObjectIds[kMV2RescueObjects] = {0x60000, 0x60010, 0x60007, 0x60008, 0x60001,
                                                   0x60002, 0x6000C, 0x6000D, 0x60009};

// kAnnounce, kWarn and kTimeOut are each the first of three ids, one per target: 263 to 265, 267
// to 269 and 271 to 273. kFreed covers 274 for target 0 and 275 for target 2. New ids must stay
// clear of these ranges.
constexpr int32_t kSetup = 256, kWatch = 257, kOverhead = 259, kSoundOff = 260, kOverheadEnd = 261,
                  kAmbush = 262, kAnnounce = 263, kTowHint = 266, kWarn = 267, kWarnOver = 270,
                  kTimeOut = 271, kFreed = 274, kClosing = 276, kNextRow = 277, kSecondLoss = 278;

// This table and the four after it are indexed by target number.
constexpr uint32_t kAnnounceMessages[3] = {1022, 1023, 1024};
constexpr uint32_t kLeftMessages[3] = {1025, 1039, 1040};
constexpr uint32_t kWarnMessages[3] = {1026, 1037, 1038};
constexpr uint32_t kLostMessages[3] = {1028, 1029, 1030};
constexpr uint32_t kRescuedMessages[3] = {1033, 1034, 1035};
// What the row asks of each craft while it waits: the pinned ones freed by shots, the disabled one
// gripped with the magnet and then towed to the drop point. Asked in the order 0, 2, 1.
constexpr uint32_t kFreeFirstLine = 2164, kFreeNextLine = 2165, kGripLine = 2166, kTowLine = 1041;
constexpr int32_t kStepOrder[3] = {0, 2, 1};
MV2RowStep g_step;

int32_t Now() {
    return int32_t(MV2GetGameTime());
}

// The handle is checked besides the pointer, because the pointer stays in the record after the
// object is gone.
bool Alive(const MV2RescueTarget& t) {
    return t.object && MV2ObjectHandleAlive(t.handle);
}

// True once a target can no longer change the outcome; waiting and freed targets are still open.
bool Done(uint32_t state) {
    return (state & (kMV2RescueRescued | kMV2RescueLost | kMV2RescueDestroyed)) != 0;
}

// The panel shows the targets as their records stand.
void ShowOnPanel(int32_t i) {
    const MV2RescueTarget& t = gMV2Rescue.targets[i];
    MV2RepairDroneEntry e{};
    e.object = {t.object, t.handle};
    e.endTime = t.deadline;
    e.divisor = t.msPerUnit;
    e.label = t.label;
    e.alarmTime = t.lastThreat;
    e.status = int32_t(t.state);
    MV2SetRepairDroneEntry(i, &e);
}

void SetState(int32_t i, uint32_t state) {
    gMV2Rescue.targets[i].state = state;
    ShowOnPanel(i);
}

MV2RescueObjectRecord& Record(int32_t i) {
    return gMV2Rescue.objects[i];
}

// Hands the object over to the debris handler for good. The record is unpinned even when the
// object is already gone, so that tests on it by other objects pass.
void ToDebris(int32_t i) {
    MV2RescueObjectRecord& r = Record(i);
    if (r.object && MV2ObjectHandleAlive(r.handle)) r.object->typeHandler = MV2RescueDebrisHandler;
    r.pinned = 0;
}

// The tool writes an object pointer into `held`; left at 0, it reads as nothing held.
MV2Object* HeldByMagnet() {
    intptr_t held = 0;
    MV2MissionToolCommand(MV2GetPlayerSub(), 0, 34, 0, &held);
    return reinterpret_cast<MV2Object*>(held);
}

// The null test matters because a target missing from the level has a null object and would match.
int32_t TargetOf(MV2Object* object) {
    for (int32_t i = 0; i < kMV2RescueTargets; i++)
        if (object && gMV2Rescue.targets[i].object == object) return i;
    return -1;
}

// Rescued calls this, so it catches the case where the last open craft comes home: 2 rescued and 1
// lost make 3. When a loss is the last decision, MV2RescueTargetLost sets kClosing itself.
void CheckAllDecided(int32_t after) {
    if (gMV2Rescue.rescued + gMV2Rescue.lost == kMV2RescueTargets)
        MV2MissionSetTimer(kRow, kClosing, after);
}

void Rescued(int32_t i) {
    gMV2Rescue.rescued++;
    const int32_t shown = int32_t(MV2PlayMissionMessage(kRescuedMessages[i]));
    SetState(i, kMV2RescueRescued);
    CheckAllDecided(shown);
}

bool Quiet() {
    return MV2MissionHudMessagesFinished() && MV2MissionMessagesDone();
}

// The step at hand: the first craft still waiting, in the order the row asks them, its marker on
// the craft (on the drop point while the magnet holds the disabled one); none once every craft is
// freed or decided. The first is said after the briefing's lines.
void NameStep() {
    MV2RescueMission& m = gMV2Rescue;
    // With no step shown yet, wait until the briefing has been spoken; later changes of step do
    // not wait.
    if (!g_step.textId && !MV2MissionMessagesDone()) return;
    for (int32_t i : kStepOrder) {
        const MV2RescueTarget& t = m.targets[i];
        // Passes over craft that are freed, decided or gone. With target 0 freed and target 2
        // waiting, the step is to free target 2, and target 1 comes up only after that.
        if (t.state != kMV2RescueWaiting || !Alive(t) || m.over) continue;
        if (i == 1) {
            if (HeldByMagnet() == t.object) MV2RowStepTo(g_step, kTowLine, MV2ScriptLive(m.destination));
            else MV2RowStepTo(g_step, kGripLine, t.object);
        } else {
            MV2RowStepTo(g_step, i == 0 ? kFreeFirstLine : kFreeNextLine, t.object);
        }
        return;
    }
    MV2RowStepTo(g_step, 0, nullptr);
}

// A freed target heads home along the city route.
void FreeTarget(int32_t i, int32_t object, int32_t timer) {
    MV2RescueTarget& t = gMV2Rescue.targets[i];
    MV2RescueObjectRecord& r = Record(object);
    if (r.object && MV2ObjectHandleAlive(r.handle)) r.object->typeHandler = MV2SubmarineHandler;
    r.pinned = 0;
    // A craft whose time has run out is still let go, but neither its state nor its orders change.
    if (t.state != kMV2RescueWaiting) return;
    MV2MissionSetTimer(kRow, timer, 1);
    SetState(i, kMV2RescueFreed);
    if (Alive(t)) MV2SubAIOrderCityRoute(t.object, 3);
    gMV2Rescue.guideMode = 0;
    // 3, one past the last target, stands for no target being guided.
    gMV2Rescue.guideTarget = 3;
}

// Runs once the player's craft is out of the city. The level record is spawned first, because the
// targets, the objects and the destination are looked up in it.
void Setup() {
    MV2RescueMission& m = gMV2Rescue;
    g_step = {};
    MV2MissionBegin(kRow, 1);
    MV2MissionInstallNotify(kRow, 6);
    MV2MissionInstallNotify(kRow, 21);
    MV2SpawnLevelRecord(kTargetRecord, kRow);
    // The counters are cleared before the targets are set up, since MV2RescueSetupTarget may
    // already add a loss.
    m.over = m.hintPending = 0;
    m.guideTime = 0;
    m.lost = m.rescued = 0;
    m.guideMode = 0;
    m.firstPickup = 1;
    m.guideTarget = 3;
    m.nextTowHint = Now();
    for (int32_t i = 0; i < kMV2RescueTargets; i++)
        MV2RescueSetupTarget(i, kTargets[i].scriptId, kTargets[i].timeLimit, kTargets[i].msPerUnit,
                             kTargets[i].label);
    m.displayOn = 1;
    MV2EnableRepairDroneHud();
    for (int32_t i = 0; i < kMV2RescueObjects; i++) {
        MV2RescueObjectRecord& r = m.objects[i];
        r = {};
        MV2Object* o = MV2FindObjectByScriptID(kObjectIds[i]);
        // A missing object keeps an empty record, which MV2RescueIsClear treats as no obstacle.
        if (!o) continue;
        o->typeHandler = MV2RescueObjectHandler;
        // The pose the handler puts back each frame while the object is pinned.
        if (o->matrix) r.saved = *o->matrix;
        r.nextCheck = Now();
        r.handle = o->handle;
        r.object = o;
        // All but the disabled craft start pinned; that one has to follow the magnet.
        r.pinned = kObjectIds[i] != 0x60001;
    }
    MV2ScriptKeep(m.destination, MV2FindObjectByScriptID(kDestinationId));
}

void Begin() {
    const int32_t first = int32_t(MV2PlayMissionMessage(1015));
    // The inner call runs first: 1016 is queued behind 1015, and its result is the delay for 1017.
    MV2MissionQueueMessage(kRow, 1017, MV2MissionQueueMessage(kRow, 1016, first));
    MV2MissionSetTimer(kRow, kWatch, 2000);
    // Set for row 11, not for this row.
    MV2MissionSetTimer(11, 1001, 35000);
}

// The regular look, every 2 s until the mission is over. It sets off time-outs, starts or ends the
// guiding of a nearby target, and then renews the step.
void Watch() {
    MV2RescueMission& m = gMV2Rescue;
    const int32_t now = Now();
    for (int32_t i = 0; i < kMV2RescueTargets; i++) {
        const MV2RescueTarget& t = m.targets[i];
        // Sent through a timer so that the loss waits for quiet. Until then each look sets it
        // again, and MV2RescueTargetLost ignores a target that is already decided.
        if ((t.state == kMV2RescueWaiting || t.state == kMV2RescueFreed) && Alive(t) && t.deadline < now)
            MV2MissionSetTimer(kRow, kTimeOut + i, 1);
    }
    if (m.guideMode == 0) {
        m.guideTime += 2000;
        m.guideTarget = 3;
        int32_t candidate = -1;
        // A waiting craft in range replaces an earlier candidate, while another state is taken
        // only if there is none yet. Target 0 freed and target 2 waiting gives 2; targets 0 and 1
        // both waiting gives 1.
        for (int32_t i = 0; i < kMV2RescueTargets; i++)
            if (MV2RescueTargetNearPlayer(i) &&
                (candidate < 0 || m.targets[i].state == kMV2RescueWaiting))
                candidate = i;
        if (candidate >= 0) {
            MV2RescueTarget& t = m.targets[candidate];
            if (t.state == kMV2RescueWaiting && !t.announced) {
                t.announced = 1;
                MV2MissionSetTimer(kRow, kAnnounce + candidate, 1);
            } else if (t.state == kMV2RescueWaiting) {
                // After its announcement only the disabled craft is guided again when the player
                // comes back to it.
                if (candidate == 1) {
                    m.guideTarget = 1;
                    m.guideMode = 1;
                }
            } else if (t.state == kMV2RescueLost && !t.announced) {
                t.announced = 1;
                MV2PlayMissionMessage(1088);
            }
        } else {
            bool waiting = false;
            for (const MV2RescueTarget& t : m.targets) waiting = waiting || t.state == kMV2RescueWaiting;
            // The exact comparison works because guideTime starts at 0 and grows by 2000: the 60th
            // look gives 120000 and the 90th 180000. Changing the look's interval or the step
            // needs these two values checked.
            if (waiting && m.guideTime == 120000) MV2PlayMissionMessage(1020);
            if (waiting && m.guideTime == 180000) MV2FriendlyFireTrigger(1021);
        }
    } else if (m.guideTarget < 3) {
        m.guideTime = 0;
        const int32_t g = int32_t(m.guideTarget);
        MV2RescueTarget& t = m.targets[g];
        // Guiding ends without a word when the craft is gone or decided. Clearing `announced` lets
        // a lost craft be remarked on once when the player is near it.
        if (!Alive(t) || Done(t.state)) {
            t.announced = 0;
            m.guideTarget = 3;
            m.guideMode = 0;
        } else if (t.state == kMV2RescueWaiting && !MV2RescueTargetNearPlayer(g)) {
            // The player has left a waiting craft. The reproach is held back for the disabled
            // craft within 3 units (9 squared) of the drop point, where leaving it is what was
            // asked.
            MV2Object* destination = MV2ScriptLive(m.destination);
            const bool atDropPoint =
                g == 1 && destination && MV2ObjectDistanceSquared(t.object, destination) < 9.0;
            if (!atDropPoint) MV2PlayMissionMessage(kLeftMessages[g]);
            m.guideTarget = 3;
            m.guideMode = 0;
        }
    } else {
        m.guideMode = 0;
    }
    NameStep();
    if (!m.over) MV2MissionSetTimer(kRow, kWatch, 2000);
}

// Shows target 2's place from above for 2.5 s. If the marker is missing it returns before it
// changes the camera or the player, so nothing needs undoing.
void Overhead() {
    MV2SpawnLevelRecord(kOverheadRecord, kRow);
    MV2Object* mark = MV2FindObjectByScriptID(kOverheadObject);
    if (!mark || !mark->matrix) return;
    if (TvFrame* frame = gMV2MainCamera ? gMV2MainCamera->object.frame : nullptr) {
        TvMatrix* m = TvFrameGetMatrix(frame);
        const TvV3d p = mark->matrix->pos;
        // Just above the marker's top: at height 10 with radius 2 the camera sits at 12.5. The
        // three axes below make it look straight down.
        m->pos = {p.x, p.y + mark->radius + 0.5f, p.z - 0.25f};
        m->right = {-1, 0, 0};
        m->up = {0, 0, -1};
        m->at = {0, -1, 0};
        // The matrix was written directly, so the frame has to be told to bring its objects into
        // line.
        TvFrameUpdateObjects(frame);
    }
    MV2SetCameraMode(5);
    MV2SetLetterbox(1);
    if (MV2Object* player = MV2GetPlayerObject()) {
        // Takes the player's handler off the craft for the duration of the view; kOverheadEnd
        // installs MV2PlayerHandler again.
        MV2ObjectSendMessage(player, 31, 0, reinterpret_cast<intptr_t>(player->overrideHandler));
        // Clears the craft's motion, so it does not drift while nobody steers it.
        if (player->body) *player->body = MV2Body{};
    }
    MV2MissionSetTimer(kRow, kOverheadEnd, 2500);
}

// Set off by the first grip of the disabled craft. Each leg looks for a route point at its
// distance from a fixed object and puts one attacker there; a leg without an object or a point is
// skipped without affecting the other.
void Ambush() {
    struct Leg {
        int32_t id;
        float reach;
    };
    for (const Leg& leg : {Leg{0x40290, 75.0f}, Leg{0x400FA, 60.0f}}) {
        MV2Object* goal = MV2FindObjectByScriptID(leg.id);
        TvV3d at;
        if (!goal || !goal->matrix || !MV2FindRoutePointAtDistance(&goal->matrix->pos, &leg.reach, &at))
            continue;
        // Passes x as the start of three floats, which relies on x, y and z lying one after the
        // other.
        MV2Object* pirate = MV2CreateObject(56, &at.x, nullptr);
        if (!pirate) continue;
        MV2ObjectSendMessage(pirate, 21, 0, 0);
        MV2SubAIOrderAttack(pirate, MV2GetPlayerSub(), 1);
        if (MV2SubAIData* ai = MV2GetSubAIData(pirate)) ai->passivity = 10;
    }
}

void Closing() {
    MV2RescueMission& m = gMV2Rescue;
    int32_t shown;
    if (m.lost == 0) {
        shown = int32_t(MV2PlayMissionMessage(1044));
        MV2AddAwardCounter(0, 1, 5);
    } else {
        shown = int32_t(MV2PlayMissionMessage(1043));
    }
    // Must be set before NameStep, which then finds no open craft and clears the step.
    m.over = 1;
    NameStep();
    MV2HudShowResultBanner(1);
    MV2MissionSetTimer(kRow, kNextRow, shown + 5000);
}

// Each threat takes 4 s off the craft's deadline: 100000 becomes 96000. The spoken warning comes
// only with more than 12 s left and none pending, so a run of hits does not fill the queue.
void Threat(MV2Object* object) {
    MV2RescueMission& m = gMV2Rescue;
    for (int32_t i = 0; i < kMV2RescueTargets; i++) {
        MV2RescueTarget& t = m.targets[i];
        if (t.state == kMV2RescueLost || t.state == kMV2RescueDestroyed || !Alive(t) || t.object != object)
            continue;
        const int32_t now = Now();
        t.deadline -= 4000;
        t.lastThreat = now;
        ShowOnPanel(i);
        if (!m.hintPending && t.deadline > now + 12000) {
            MV2MissionSetTimer(kRow, kWarn + i, 2);
            m.hintPending = 1;
        }
        return;
    }
}

// Each stage installs the notification for the next and removes its own: 13 picks the craft, 8
// starts the cut-scene, 3 ends it, 4 sends the player out and sets kSetup. Events 6 and 21 are the
// arrivals of the targets.
void OnEvent(MV2Object* object, intptr_t event, intptr_t value) {
    MV2RescueMission& m = gMV2Rescue;
    switch (event) {
    case 13:
        MV2MissionRemoveNotify(kRow, 13);
        MV2SelectSub(67);
        MV2MissionInstallNotify(kRow, 8);
        break;
    case 8:
        MV2PendingMission = 0;
        MV2MissionRemoveNotify(kRow, 8);
        // The city is switched off for the cut-scene and comes back when event 16 reports 42.
        MV2SetCityActive(0);
        MV2CutSceneStart(kCutScene, 0);
        MV2SetLetterbox(1);
        gMV2GameState.requested = 12;
        MV2MissionInstallNotify(kRow, 16);
        MV2MissionInstallNotify(kRow, 3);
        break;
    case 16:
        if (value != 42) break;
        MV2MissionRemoveNotify(kRow, 16);
        MV2SetCityActive(1);
        break;
    case 3:
        MV2DestroyLevelRecordObjects(kCutScene);
        MV2MissionRemoveNotify(kRow, 3);
        MV2MissionInstallNotify(kRow, 4);
        gMV2GameState.requested = 0;
        break;
    case 4:
        MV2MissionRemoveNotify(kRow, 4);
        MV2MovePlayerToStartPoint(kStartPoint);
        if (MV2Object* sub = MV2GetPlayerSub()) {
            // The brain is installed before the city dispatches the craft, as it does the piloting
            // on the way out.
            MV2ObjectSendMessage(sub, 29, 0, MV2FunctionWord(MV2SubAIBrain));
            MV2CityDispatchCraft(sub, 2, nullptr);
            MV2UpdateCamera(sub);
        }
        MV2MissionSetTimer(kRow, kSetup, 1);
        break;
    case 6:
        // Only the two freed craft count through event 6; the towed one has event 21.
        for (int32_t i : {0, 2})
            if (Alive(m.targets[i]) && object == m.targets[i].object) {
                Rescued(i);
                break;
            }
        break;
    case 21: {
        MV2RescueTarget& t = m.targets[1];
        if (!Alive(t) || object != t.object) break;
        MV2MissionRemoveNotify(kRow, 21);
        // Brought in after its time ran out, the craft is not counted a second time.
        if (t.state != kMV2RescueLost) Rescued(1);
        break;
    }
    default: break;
    }
}

void Timer(int32_t timer) {
    MV2RescueMission& m = gMV2Rescue;
    // Covers 263 to 269 and 271 to 275, the timers that speak or report a loss. While other
    // messages run they are put off by 500 ms at a time, so the cases below must check the
    // target's state again.
    const bool waitsForQuiet = (timer >= kAnnounce && timer <= kWarn + 2) || (timer >= kTimeOut && timer <= kFreed + 1);
    if (waitsForQuiet && !Quiet()) {
        MV2MissionSetTimer(kRow, timer, 500);
        return;
    }
    if (timer >= kAnnounce && timer < kAnnounce + 3) {
        const int32_t i = timer - kAnnounce;
        MV2RescueTarget& t = m.targets[i];
        if (t.state != kMV2RescueWaiting || !Alive(t)) return;
        MV2PlayMissionMessage(kAnnounceMessages[i]);
        m.guideTarget = uint32_t(i);
        m.guideMode = 1;
        if (i == 2) {
            MV2StartCameraShake(1, 0.25f);
            // The view from above starts at 1.5 s and ends at 4.0 s, so the shaking lasts half a
            // second longer.
            MV2MissionSetTimer(kRow, kSoundOff, 4500);
            MV2MissionSetTimer(kRow, kOverhead, 1500);
        }
        return;
    }
    if (timer >= kWarn && timer < kWarn + 3) {
        const MV2RescueTarget& t = m.targets[timer - kWarn];
        if (Alive(t) && !Done(t.state)) MV2PlayMissionMessage(kWarnMessages[timer - kWarn]);
        // Set even when the warning was dropped, since only kWarnOver clears hintPending and
        // allows another.
        MV2MissionSetTimer(kRow, kWarnOver, 5000);
        return;
    }
    if (timer >= kTimeOut && timer < kTimeOut + 3) {
        const int32_t i = timer - kTimeOut;
        const MV2RescueTarget& t = m.targets[i];
        if (!(t.state & (kMV2RescueRescued | kMV2RescueDestroyed)) && Alive(t)) MV2RescueTargetLost(i, 1, 0);
        return;
    }
    if (timer == kFreed || timer == kFreed + 1) {
        // Target 1 has no line here: it is towed, not freed.
        const int32_t i = timer == kFreed ? 0 : 2;
        if (m.targets[i].state == kMV2RescueFreed && Alive(m.targets[i]))
            MV2PlayMissionMessage(i == 0 ? 1027 : 1042);
        return;
    }
    switch (timer) {
    case kSetup: Setup(); break;
    case kWatch:
        if (!m.over) Watch();
        break;
    case kOverhead: Overhead(); break;
    case kSoundOff: MV2StartCameraShake(0, 0.0f); break;
    case kOverheadEnd:
        MV2SetCameraMode(1);
        MV2SetLetterbox(2);
        if (MV2Object* player = MV2GetPlayerObject())
            MV2ObjectSendMessage(player, 29, 0, MV2FunctionWord(MV2PlayerHandler));
        break;
    case kAmbush: Ambush(); break;
    case kTowHint: {
        // The disabled craft gripped: towing it to the drop point is the step at hand.
        const MV2RescueTarget& t = m.targets[1];
        if (t.state != kMV2RescueWaiting || !Alive(t)) break;
        NameStep();
        break;
    }
    case kWarnOver: m.hintPending = 0; break;
    case kClosing: Closing(); break;
    case kNextRow:
        MV2HideRescueTargets();
        MV2MissionRemoveNotify(kRow, 6);
        MV2MissionRestart(11);
        break;
    case kSecondLoss: MV2FriendlyFireTrigger(1032); break;
    default: break;
    }
}

} // namespace

void MV2HideRescueTargets() {
    gMV2Rescue.displayOn = 0;
    MV2DisableRepairDroneHud();
}

void MV2RescueSetupTarget(int32_t index, int32_t scriptId, int32_t timeLimit, int32_t msPerUnit,
                          uint32_t labelId) {
    MV2RescueMission& m = gMV2Rescue;
    MV2RescueTarget& t = m.targets[index];
    const int32_t now = Now();
    t = {};
    t.object = MV2FindObjectByScriptID(scriptId);
    t.deadline = now + timeLimit;
    // Puts the last threat a second into the past, so a new target does not look as if it had just
    // been hit.
    t.lastThreat = now - 1000;
    t.msPerUnit = msPerUnit;
    t.label.id = labelId;
    MV2GetText(&t.label);
    if (!t.object) {
        // A target the level does not hold counts as lost, without a word, so that the other
        // two can still decide the mission.
        t.state = kMV2RescueDestroyed;
        // Counted here directly and not through MV2RescueTargetLost, which would queue messages.
        // The next loss is then the second and fails the mission.
        m.lost++;
        ShowOnPanel(index);
        return;
    }
    t.handle = t.object->handle;
    t.state = kMV2RescueWaiting;
    MV2ObjectSendMessage(t.object, 29, 0, MV2FunctionWord(MV2SubAIBrain));
    if (index == 1) MV2ObjectSendMessage(t.object, 0, 256, 0);
    MV2ObjectSendMessage(t.object, 0, 128, 0);
    MV2SubAIOrderSink(t.object);
    MV2MissionAttachObject(kRow, t.object);
    ShowOnPanel(index);
}

// With `announce` set the craft still exists but its time is up: it is told to sink and becomes
// Lost. Without it the craft was destroyed and no line of its own is spoken. `delay` is the start
// of the first message, and `after` carries the end of that message to whatever follows.
void MV2RescueTargetLost(int32_t index, int32_t announce, int32_t delay) {
    MV2RescueMission& m = gMV2Rescue;
    MV2RescueTarget& t = m.targets[index];
    // Lets each target be lost once only, and not after it has been rescued; a repeated time-out
    // or a later destruction ends here.
    if (m.over || Done(t.state)) return;
    m.lost++;
    int32_t after = delay;
    if (announce) {
        after = MV2MissionQueueMessage(kRow, kLostMessages[index], delay);
        if (index == 1) MV2HudSetObjective(nullptr);
        if (Alive(t)) MV2SubAISetSink(t.object);
        SetState(index, kMV2RescueLost);
    } else {
        SetState(index, kMV2RescueDestroyed);
    }
    if (m.over) return;
    if (m.lost == 1) {
        // At the first loss, two rescues mean all three are decided and the mission can close.
        // Otherwise the player is told that no further loss is allowed for.
        if (m.rescued < 2)
            MV2MissionQueueMessage(kRow, 1031, after);
        else
            MV2MissionSetTimer(kRow, kClosing, after);
    } else if (m.lost == 2) {
        MV2HudShowResultBanner(0);
        MV2MissionSetTimer(kRow, kSecondLoss, after);
    }
}

int32_t MV2RescueTargetNearPlayer(int32_t index) {
    const MV2RescueTarget& t = gMV2Rescue.targets[index];
    MV2Object* sub = MV2GetPlayerSub();
    if (!Alive(t) || !sub) return 0;
    // Within 13 units, compared as squares.
    return MV2ObjectDistanceSquared(t.object, sub) < 169.0 ? 1 : 0;
}

// Tells whether object `b` no longer blocks `a`. An object that is missing, dead or without a
// matrix blocks nothing.
int32_t MV2RescueIsClear(int32_t a, int32_t b) {
    const MV2RescueObjectRecord& ra = Record(a);
    const MV2RescueObjectRecord& rb = Record(b);
    if (!rb.object || !MV2ObjectHandleAlive(rb.handle)) return 1;
    if (!ra.object || !MV2ObjectHandleAlive(ra.handle)) return 1;
    if (!ra.object->matrix || !rb.object->matrix) return 1;
    const TvV3d d = TvV3dSub(ra.object->matrix->pos, rb.object->matrix->pos);
    // `d` runs from b to a, so this holds when b is no higher than a and a lies ahead of b along
    // a's own forward axis: a has passed it.
    if (rb.object->matrix->pos.y <= ra.object->matrix->pos.y && TvV3dDot(d, ra.object->matrix->at) >= 0.0f)
        return 1;
    // Otherwise there must be a gap of 2 units between the two spheres: radii 3 and 1 are clear
    // from a distance of 6.
    return std::sqrt(TvV3dDot(d, d)) >= ra.object->radius + rb.object->radius + 2.0f ? 1 : 0;
}

// Finds the record number by script id. An unknown or null object brings up an error box and gives
// -1, so do not use it merely to ask whether an object belongs here.
int32_t Mv2RescueGetObjectID(MV2Object* object) {
    if (object)
        for (int32_t i = 0; i < kMV2RescueObjects; i++)
            if (object->scriptId == kObjectIds[i]) return i;
    MV2ErrorBox("Unhandled object passed to Mv2RescueGetObjectID\n");
    return -1;
}

// Handler of the nine objects. It first applies the rescue rules, then passes the message to the
// ordinary handler, and last puts a pinned object back where it was.
intptr_t MV2RescueObjectHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    MV2RescueMission& m = gMV2Rescue;
    int32_t i = Mv2RescueGetObjectID(object);
    // An object whose record was set up for another object (or not at all) only gets the
    // fallback handling.
    if (i >= 0 && (Record(i).object != object || !MV2ObjectHandleAlive(Record(i).handle))) i = -1;
    if (i >= 0) {
        MV2RescueObjectRecord& r = Record(i);
        switch (message) {
        case 2: {
            const int32_t now = Now();
            // The rules are looked at every 400 to 463 ms, not every frame. The early exit leaves
            // only the switch, so the ordinary handling and the pinning below still run.
            if (now <= r.nextCheck) break;
            r.nextCheck = now + 400 + (TvRandom() & 63);
            if (object->aiCategory == 6 && object->matrix) {
                const float still[3] = {0, 0, 0};
                MV2CreateBubble(&object->matrix->pos.x, still, 0.05f + float(TvRandom() & 255) / 2550.0f);
            }
            if (i == 0 || i == 5) {
                const int32_t target = i == 0 ? 0 : 2;
                // Target 0 must be clear of records 1 and 2, target 2 of records 6 and 8.
                const bool clear = i == 0 ? MV2RescueIsClear(0, 2) && MV2RescueIsClear(0, 1)
                                          : MV2RescueIsClear(5, 6) && MV2RescueIsClear(5, 8);
                // A craft still hanging on the magnet is not freed until the player lets it go.
                if (clear && HeldByMagnet() != object) {
                    FreeTarget(target, i, i == 0 ? kFreed : kFreed + 1);
                    // Returns at once because the craft now has another handler, and the rest of
                    // this function no longer applies to it.
                    return 1;
                }
                if (i == 5 && !r.pinned) Record(8).pinned = 0;
            } else if (i == 1 && !MV2ObjectHandleAlive(Record(2).handle)) {
                ToDebris(1);
            }
            break;
        }
        case 4: r.pinned = 0; break;
        case 14:
        case 19: {
            auto* other = reinterpret_cast<MV2Object*>(p2);
            // Between two objects that are both pinned the message is dropped, so they don't act
            // on each other while held in place.
            if (r.pinned && other && other->typeHandler == MV2RescueObjectHandler) {
                for (int32_t k = 0; k < kMV2RescueObjects; k++)
                    if (other->scriptId == kObjectIds[k] && Record(k).pinned) return 0;
            }
            break;
        }
        case 43:
            // Let go: gripping it again is the step at hand from the next look.
            if (i == 4 && !m.over) MV2HudSetObjective(nullptr);
            break;
        case 44: {
            bool handed = false;
            if (i == 4) {
                if (m.targets[1].state == kMV2RescueWaiting) MV2MissionSetTimer(kRow, kTowHint, 1);
                // The ambush comes 8 s after the first grip only; letting go and gripping again
                // brings no second one.
                if (m.firstPickup) {
                    m.firstPickup = 0;
                    MV2MissionSetTimer(kRow, kAmbush, 8000);
                }
            } else if (i == 1 || i == 2 || i == 3) {
                // Gripping record 2 also releases record 1. Any of records 1 to 3 unpins target 0,
                // which can then move.
                if (i == 2) ToDebris(1);
                Record(0).pinned = 0;
                ToDebris(i);
                handed = true;
            } else if (i == 6 || i == 7) {
                ToDebris(i);
                handed = true;
            } else if (i == 8 && !Record(6).pinned) {
                // Record 8 comes loose only after record 6. Before that nothing changes here and
                // the pinning pulls it back.
                Record(5).pinned = 0;
                ToDebris(8);
                handed = true;
            }
            // ToDebris changed the handler in the middle of this message, so the new one is given
            // the message by hand or it would miss the grip.
            if (handed) MV2RescueDebrisHandler(object, message, p1, p2);
            break;
        }
        default: break;
        }
    }
    // The craft's own handling, or the default one.
    const intptr_t result = object->aiCategory == 6 ? MV2SubmarineHandler(object, message, p1, p2)
                                                    : MV2ObjectDefaultHandler(object, message, p1, p2);
    if (result == 0) return 0;
    // Comes after the ordinary handling, so movement made there in this frame is undone. The body
    // is cleared too, or speed would build up and show when the object is released.
    if (message == 2 && i >= 0) {
        MV2RescueObjectRecord& r = Record(i);
        if (r.pinned && MV2ObjectHandleAlive(r.handle) && object->matrix) {
            *object->matrix = r.saved;
            MV2ObjectMoved(object);
            if (object->body) *object->body = MV2Body{};
        }
    }
    return 1;
}

// Entry point for the row's messages. A start only asks for the city stage and waits for event 13;
// the notifications in OnEvent do the rest.
int32_t MV2RescueMissionScript(MV2Object* object, int32_t message, intptr_t a, intptr_t b) {
    MV2RescueMission& m = gMV2Rescue;
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart:
        MV2PendingMission = 4;
        MV2MissionInstallNotify(kRow, 13);
        break;
    case kMV2ScriptBegin: Begin(); break;
    case kMV2ScriptEvent: OnEvent(object, a, b); break;
    case 8: Threat(object); break;
    case 10:
        // The craft is destroyed: counted as a loss without a line of its own.
        if (const int32_t i = TargetOf(object); i >= 0) MV2RescueTargetLost(i, 0, 0);
        break;
    case kMV2ScriptObjectKilled:
        // Only a kill by the player's own craft is reproached, with a different line if the
        // target's time had already run out.
        if (const int32_t i = TargetOf(object);
            i >= 0 && b && reinterpret_cast<MV2Object*>(b) == MV2GetPlayerSub())
            MV2FriendlyFireTrigger(m.targets[i].state == kMV2RescueLost ? 1094 : 1036);
        break;
    default:
        if (message >= kMV2ScriptFirstTimer) Timer(message);
        break;
    }
    return 1;
}
