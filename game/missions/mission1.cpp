// Mission row 1: the opening eruption cut-scene, the console, and a timed collecting race
// against two rival craft; every craft's carried and delivered scores show in the HUD's
// score table, and the tally after nine minutes passes the campaign on to row 2.
#include "game/missions/missionscripts.h"

#include <cmath>
#include <initializer_list>

#include "engine/core/frame.h"
#include "engine/world/random.h"
#include "game/creatures/drones.h"
#include "game/creatures/subai.h"
#include "game/effects/lava.h"
#include "game/effects/primitives.h"
#include "game/frontend/hud.h"
#include "game/frontend/missionmap.h"
#include "game/missions/city.h"
#include "game/missions/missionflow.h"
#include "game/missions/missiontimers.h"
#include "game/missions/mining.h"
#include "game/missions/rowsteps.h"
#include "game/missions/scriptevents.h"
#include "game/missions/scriptkit.h"
#include "game/objects/budgets.h"
#include "game/objects/camera.h"
#include "game/objects/caustics.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "game/player/geiger.h"
#include "game/player/playercraft.h"
#include "game/player/tools.h"
#include "shell/cdaudio.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"

namespace {

constexpr int32_t kRow = 1;

// Numbers of the notifications this row installs and removes; Event receives them. kEventModeLeft
// serves twice: before the race it leads to RaceSetUp, during the race it marks the return from
// the city after an unload.
enum : int32_t {
    kEventDelivery = 0,
    kEventUnloaded = 1,
    kEventCutSceneEnd = 3,
    kEventModeLeft = 4,
    kEventSuckedUp = 5,
    kEventConsoleLeft = 8,
};

// Timer ids share one number space with the script's messages: SetTimer's id comes back as
// `message` in MV2Mission1Script, which passes it to Timer only from kMV2ScriptFirstTimer up. A
// new id must be unique here and not below that bound, or its case is not reached.
enum : int32_t {
    kTimerOpening = 256,
    kTimerFlyOverB = 257,
    kTimerCollector = 258,
    kTimerRaceStart = 260,
    kTimerLaunch = 261,
    kTimerOutOfCity = 262,
    kTimerGeiger = 263,
    kTimerIdentify = 264,
    kTimerCarrying = 266,
    kTimerHeavy = 267,
    kTimerSuckUp = 268,
    kTimerEnd = 269,
    kTimerClosing = 270,
    kTimerLastMinute = 271,
    kTimerConsole = 272,
    kTimerFlyOverA = 273,
    kTimerEruption = 274,
    kTimerLastThrow = 275,
    kTimerPulse = 276,
    kTimerRestart = 277,
    kTimerLastWarning = 278,
};

// Level records spawned and destroyed as groups. Their upper digits match the ids of the objects
// looked up after the spawn: 0x12FFFF goes with 0x120000 to 0x120003, and 0xFFFFF with 0xF0011.
constexpr uint32_t kStartRecord = 0x1FFFF, kEruptionRecord = 0x12FFFF, kFlyOverA = 0xFFFFF,
                   kFlyOverB = 0x10FFFF;
constexpr int32_t kGauge = 0x2002C, kCollector = 0x2002F, kStartPost = 0x40056, kPulsed = 0x20029,
                  kCityExit = 0x2001E, kLaunchPoint = 0x10000, kRaceGoal = 0x10011;
constexpr int32_t kVolcano = 0x120000, kEruptionEye = 0x120002, kEruptionLook = 0x120003;
constexpr int32_t kFlyOverAEye = 0xF0011, kFlyOverALook = 0xF000B;
constexpr int32_t kFlyOverBEye = 0x100004, kFlyOverBLook = 0x100003;
constexpr int32_t kRaceEye = 0x10008, kRaceLook = 0x10003, kRaceMoveFrom = 0x10001;
// Parallel to kLabelTexts, index by index. The first two objects are also the fetch targets of
// slots 3 and 4, and the third is kRaceGoal, so a changed id must be changed there too.
constexpr int32_t kLabelObjects[3] = {0x1000D, 0x1000C, 0x10011};
constexpr int32_t kLabelTexts[3] = {325, 323, 324};
// Labels Tally takes off the map, one entry for each label added: 53 stands twice because
// kTimerHeavy puts it on two objects.
constexpr int32_t kRemovedLabels[6] = {323, 324, 325, 53, 53, 394};

constexpr int32_t kEruptionType = 149, kRockTypeA = 140, kRockTypeB = 141;
constexpr int32_t kMaxThrown = 30;
// Both run from the moment OutOfCity starts the race. The last stretch begins at 510 s of 540 s,
// so 30 s remain when the shaking starts.
constexpr int32_t kRaceMs = 540000, kLastMinuteMs = 510000;
constexpr int32_t kIdleLimit = 61;
// A rival's slot is the launch counter's value at its launch, 3 or 4. The arrays are indexed with
// it directly, which leaves entries 0 to 2 empty.
constexpr int32_t kFirstRival = 3, kRivals = 5;
constexpr int32_t kGeigerKind = 4, kSuckUpKind = 5, kQueryCommand = 59;
// The launch counter once the player's craft is out in the race.
constexpr int32_t kRaceRunning = 6;
// Said as play comes back after the player's craft unloaded in the city during the race: the
// unload itself happens as the console opens, where no message shows.
constexpr int32_t kUnloadedMessage = 1900;
// What the race asks: collect rocks (the suction tool's keys are told when it is off), then bring
// them to the beacon's door, which stays the step at hand after an unload until the race is over.
constexpr uint32_t kCollectLine = 288, kBringLine = 296;

// The row's whole state, cleared by Start. The player's score has its own two fields, while the
// rivals' scores lie in arrays indexed by slot.
struct Mission1 {
    int32_t playerDelivered, playerCarried;
    MV2ObjectRef craft[kRivals];
    int32_t carried[kRivals], delivered[kRivals], unloads[kRivals];
    // Drives the launches: 3 and 4 create a rival, 5 sends out the player's craft, 6
    // (kRaceRunning) means all are out. It also decides what kEventModeLeft means.
    int32_t launchCounter;
    int32_t idleSeconds;
    // `hinted` keeps message 317 to once per start. `done` is set by Tally, and timers still
    // pending from the race test it so that they neither speak nor set themselves again.
    int32_t hinted, done, spare;
    int32_t thrown;
    int32_t pulse;
    MV2ObjectRef gauge;
    MV2ObjectRef collector;
    MV2ObjectRef eruption;
    // The caustics settings found before the eruption scene changed them, put back by RaceSetUp.
    int32_t savedWorldCaustics, savedAtomicCaustics;
    MV2ObjectRef labels[3];
    int32_t unloadToTell; // the player unloaded; told when play comes back
    MV2RowStep step;      // what the race asks now
};
Mission1 g_m;

// The world id each rival is sent to fetch from (slots 3 and 4).
int32_t FetchTarget(int32_t slot) {
    return slot == 3 ? 0x1000D : 0x1000C;
}

MV2Object* Rival(int32_t slot) {
    return MV2GetObjectRef(&g_m.craft[slot]);
}

// The slot of a rival craft, or -1.
int32_t SlotOf(const MV2Object* object) {
    // An empty slot may give null from Rival, so a null object would otherwise match it and pass
    // for a rival.
    if (!object) return -1;
    for (int32_t i = kFirstRival; i < kRivals; ++i)
        if (Rival(i) == object) return i;
    return -1;
}

// The pointer leads into the object's own matrix, so use it at once and don't keep it across calls
// that may move or destroy the object. Null stands for no object or no matrix.
const TvV3d* PositionOf(MV2Object* object) {
    return object && object->matrix ? &object->matrix->pos : nullptr;
}

void SetTimer(int32_t event, int32_t ms) {
    MV2MissionSetTimer(kRow, event, ms);
}

// Gives 0 to 312 ms. The cast to unsigned comes before the remainder, so a negative random number
// can't yield a negative delay.
int32_t RandomMs() {
    return int32_t(uint32_t(TvRandom()) % 313u);
}

// Writes all the rows anew from g_m instead of changing one, so it must run after each change of a
// score. Row 739 holds the player's figures, 733 those of slot 3 and 732 those of slot 4; the sort
// comes last, when all three are in.
void RebuildScoreTable() {
    MV2HudAddScoreRow(0, 0, 0, 1);
    MV2HudAddScoreRow(739, g_m.playerCarried, g_m.playerDelivered, 0);
    MV2HudAddScoreRow(733, g_m.carried[3], g_m.delivered[3], 0);
    MV2HudAddScoreRow(732, g_m.carried[4], g_m.delivered[4], 0);
    MV2HudSortScoreTable(737, 738);
}

// Camera mode 6 at one object, looking at another.
void AimCamera(MV2Object* eye, MV2Object* look) {
    // Either object may be null: that half of the aim is skipped, but the mode still changes.
    MV2SetCameraMode(kMV2CameraTracking);
    if (look) MV2SetCameraTarget(look);
    if (eye) MV2MoveCameraToObject(eye);
}

// The ids are looked up at once, so the level record holding the two objects must have been
// spawned before.
void AimCameraAtWorldIds(int32_t eye, int32_t look) {
    AimCamera(MV2FindObjectByWorldID(eye), MV2FindObjectByWorldID(look));
}

void RequestMode(int8_t mode) {
    gMV2GameState.requested = mode;
}

// One thrown rock of the eruption, at `at` with `velocity`; it joins the eruption's group.
MV2Object* Throw(const TvV3d& at, const TvV3d& velocity) {
    const int32_t type = (TvRandom() & 1) ? kRockTypeB : kRockTypeA;
    const float position[3] = {at.x, at.y, at.z};
    MV2Object* rock = MV2CreateObject(type, position, nullptr);
    if (!rock) return nullptr;
    if (rock->body) rock->body->velocity = velocity;
    // Marks the rock with the eruption's record, so that RaceSetUp's destruction of that record
    // covers the thrown rocks as well as the spawned objects.
    MV2ObjectSendMessage(rock, 36, int32_t(kEruptionRecord), 0);
    return rock;
}

// First link of the timer chain before the race: eruption at once, first fly-over after 8 s,
// second after 6 more, collector after 4 more, console after another 6, about 24 s in all. The
// eruption record is spawned before its objects are looked up for the camera.
void OpeningCutScene() {
    MV2SetLetterbox(1);
    MV2SetCameraMode(kMV2CameraTracking);
    MV2SpawnLevelRecord(kEruptionRecord, kRow);
    AimCameraAtWorldIds(kEruptionEye, kEruptionLook);
    MV2Object* volcano = MV2FindObjectByWorldID(kVolcano);
    MV2Object* eye = MV2FindObjectByWorldID(kEruptionEye);
    if (const TvV3d* v = PositionOf(volcano)) {
        const float at[3] = {v->x, v->y, v->z};
        MV2StartLavaBlobs(at);
        // Four units beyond the volcano on the line from the camera through it.
        TvV3d dir = {0.0f, 0.0f, 0.0f};
        // Without the camera's object `dir` stays zero, and the eruption lands on the volcano
        // itself, shifted only by the fixed -1 in x.
        if (const TvV3d* e = PositionOf(eye)) {
            const TvV3d d = TvV3dSub(*v, *e);
            TvV3dNormalize(&dir, &d);
        }
        // With the camera at (0, 0, 0) and the volcano at (10, 0, 0), `dir` is (1, 0, 0) and the
        // eruption stands at x = 10 + 4 - 1 = 13.
        const float position[3] = {v->x + 4.0f * dir.x - 1.0f, v->y + 4.0f * dir.y, v->z + 4.0f * dir.z};
        MV2SetObjectRef(&g_m.eruption, MV2CreateObject(kEruptionType, position, nullptr));
    }
    SetTimer(kTimerFlyOverA, 8000);
    SetTimer(kTimerEruption, RandomMs());
    SetTimer(kTimerLastThrow, 3500);
    g_m.thrown = 0;
    // Both settings must be read before the two calls below overwrite them, or RaceSetUp would put
    // back the cut-scene's values.
    g_m.savedWorldCaustics = MV2GetWorldCaustics();
    g_m.savedAtomicCaustics = MV2GetAtomicCaustics();
    MV2SetWorldCaustics(1);
    MV2SetAtomicCaustics(0);
    RequestMode(13);
    // The shaking goes on through both fly-overs and the collector step, until kTimerConsole stops
    // it.
    MV2StartCameraShake(1, 0.25f);
}

// Throws one rock and sets its own timer again. The direction's z is made positive, so rocks fly
// to one side only. For d = (0.6, 0, -0.8), z becomes 0.8, the rock starts at that offset from the
// volcano and moves off at 0.3 in x and 0.4 in z, with a random speed in y.
void EruptionThrow() {
    if (const TvV3d* v = PositionOf(MV2FindObjectByWorldID(kVolcano))) {
        TvV3d d;
        MV2RandomHorizontalDirection(&d);
        d.z = std::fabs(d.z);
        const TvV3d at = {v->x + d.x, v->y + d.y, v->z + d.z};
        Throw(at, {0.5f * d.x, MV2RandomUnit(), 0.5f * d.z});
    }
    // Counts the attempt even when no rock could be made, so the chain ends after 30 calls in any
    // case.
    if (++g_m.thrown < kMaxThrown) SetTimer(kTimerEruption, RandomMs());
}

// One rock with a fixed start and velocity, unlike the random ones, so it takes the same course at
// each showing. It is not counted in `thrown`.
void LastThrow() {
    const TvV3d* v = PositionOf(MV2FindObjectByWorldID(kVolcano));
    if (!v) return;
    MV2Object* rock = Throw({v->x - 0.5f, v->y, v->z}, {-0.48f, 0.38f, 0.055f});
    if (rock && rock->clump) MV2SetAllAtomicFlags(rock->clump, 4);
}

// Ends the cut-scenes and prepares the race; reached through kEventModeLeft once the console has
// been left. The notification is removed first and installed again only when the player unloads
// during the race.
void RaceSetUp() {
    MV2MissionRemoveNotify(kRow, kEventModeLeft);
    MV2PendingMission = 0;
    MV2DestroyLevelRecordObjects(kEruptionRecord);
    MV2DestroyLevelRecordObjects(kFlyOverA);
    MV2DestroyLevelRecordObjects(kFlyOverB);
    for (int32_t i = 0; i < 3; ++i) {
        // The label is added only if the reference just stored is live, so an object the level
        // does not hold is passed over.
        MV2ScriptKeep(g_m.labels[i], MV2FindObjectByWorldID(kLabelObjects[i]));
        if (MV2Object* label = MV2ScriptLive(g_m.labels[i])) MV2MapAddLabel(label, kLabelTexts[i]);
    }
    MV2ResetSounds();
    MV2SetCameraMode(kMV2CameraTracking);
    AimCamera(MV2FindObjectByWorldID(kRaceEye), MV2FindObjectByScriptID(kRaceLook));
    if (MV2Object* from = MV2FindObjectByWorldID(kRaceMoveFrom)) MV2StartCameraMove(from, 14000);
    MV2SetWorldCaustics(g_m.savedWorldCaustics);
    MV2SetAtomicCaustics(g_m.savedAtomicCaustics);
    RequestMode(13);
    MV2MovePlayerToStartPoint(kStartPost);
    // The race's first step, said as its line always was: the queue after it keeps its time.
    MV2RowStepTo(g_m.step, kCollectLine, nullptr);
    int32_t t = int32_t(MV2MissionMessageDuration(kCollectLine));
    t = MV2MissionQueueMessage(kRow, 723, t);
    MV2MissionQueueMessage(kRow, 724, t);
    SetTimer(kTimerRaceStart, 500);
    // Must be set before the first pulse timer fires, since kTimerPulse ends its chain when it
    // finds 0.
    g_m.pulse = 1;
    SetTimer(kTimerPulse, 500);
    RebuildScoreTable();
}

// Runs three times, led by the counter. At 3 it makes the first rival and returns in 1000 ms, at 4
// the second and returns in 100 ms, at 5 it sends out the player's craft. Any other value does
// nothing.
void Launch() {
    if (g_m.launchCounter < 5) {
        // Set before the rival is created, so a failed creation doesn't stop the launches after
        // it.
        SetTimer(kTimerLaunch, g_m.launchCounter == 4 ? 100 : 1000);
        MV2Object* rival = MV2MissionCreateObject(0, MV2FindObjectByWorldID(kLaunchPoint), kRow);
        if (rival) {
            MV2ObjectSendMessage(rival, 29, 0, MV2FunctionWord(MV2SubAIBrain));
            MV2SubAIOrderFullAhead(rival);
            MV2ObjectSendMessage(rival, 21, 21, 0);
            MV2ObjectSendMessage(rival, 48, 5, 0);
            if (g_m.launchCounter == 3)
                MV2SetMissionObjectB(rival);
            else
                MV2SetMissionObjectA(rival);
        }
        // A failed creation stores null here; OutOfCity then skips the slot and SlotOf finds no
        // match for it.
        MV2SetObjectRef(&g_m.craft[g_m.launchCounter], rival);
        ++g_m.launchCounter;
        return;
    }
    if (g_m.launchCounter != 5) return;
    // The player's craft is piloted out of the city.
    MV2Object* player = MV2GetPlayerObject();
    MV2Object* exit = MV2FindObjectByScriptID(kCityExit);
    if (player && exit) {
        MV2ObjectSendMessage(player, 29, 0, MV2FunctionWord(MV2SubAIBrain));
        // The city took the craft off the active list when it let it go: back on it, so that
        // the brain runs every frame wherever the camera looks.
        MV2ObjectSendMessage(player, 0, 1, 0);
        MV2SubAIOrderGoTo(player, exit, 0.5f);
        MV2SubAIPushCommand(player);
        MV2SubAIPlaceOnCityRoute(player, 2);
        MV2CityCraftExited(player, &gMV2CityBays[2]);
    }
    // Set even when the player or the exit is missing, so the race still starts.
    SetTimer(kTimerOutOfCity, 4000);
    // The counter becomes kRaceRunning here, at least 4 s before the countdown starts. From now on
    // kEventModeLeft no longer leads to RaceSetUp.
    ++g_m.launchCounter;
}

// Looks every 100 ms until the player's craft is near the exit, then hands over control and starts
// the countdown, the rivals' fetching and the advice timers.
void OutOfCity() {
    MV2Object* sub = MV2GetPlayerSub();
    MV2Object* exit = MV2FindObjectByScriptID(kCityExit);
    // Compares squares: 2.0 is a distance of about 1.41 units. A missing craft or exit ends the
    // wait instead of prolonging it.
    if (sub && exit && MV2ObjectDistanceSquared(sub, exit) >= 2.0) {
        SetTimer(kTimerOutOfCity, 100);
        return;
    }
    RequestMode(0);
    MV2HudSetMode(0);
    g_m.pulse = 0;
    MV2ScriptPlacesPlayer = 0;
    for (int32_t slot = kFirstRival; slot < kRivals; ++slot) {
        MV2Object* rival = Rival(slot);
        if (!rival) continue;
        MV2Object* target = MV2FindObjectByWorldID(FetchTarget(slot));
        MV2SubAIOrderFetch(rival, target, 3, kMV2AnyType, MV2GetNearestDrone(target));
        // Keeps both rivals in the race to the end.
        if (MV2SubAIData* data = MV2GetSubAIData(rival)) data->cannotDie = 1;
    }
    MV2SetMissionObjectAState(2);
    MV2SetMissionObjectBState(2);
    MV2HudSetObjective(MV2FindObjectByWorldID(kRaceGoal));
    MV2MissionSetCountdown(kRow, kRaceMs);
    SetTimer(kTimerLastMinute, kLastMinuteMs);
    g_m.idleSeconds = 0;
    SetTimer(kTimerGeiger, 1000);
}

// The gauge starts zeroed, so a tool that fills in nothing reads as 0 and off.
MV2ToolGauge QueryTool(int32_t kind) {
    MV2ToolGauge gauge = {};
    MV2MissionToolCommand(MV2GetPlayerObject(), kind, kQueryCommand, 0, &gauge);
    return gauge;
}

// First stage of the advice, once a second. A reading above 0.001 moves on to IdentifySecond and
// this timer is not set again. Otherwise the 61st quiet look in a row repeats the collecting line
// and the count starts over.
void GeigerSecond() {
    if (QueryTool(kGeigerKind).reading > 0.001f) {
        g_m.idleSeconds = 0;
        SetTimer(kTimerIdentify, 1000);
        return;
    }
    if (++g_m.idleSeconds >= kIdleLimit) {
        MV2PlayMissionMessage(288);
        g_m.idleSeconds = 0;
    }
    SetTimer(kTimerGeiger, 1000);
}

// Second stage: waits until one of the five listed types counts as destroyed, then passes on to
// kTimerCarrying. The hint about type 88 is given on the way and does not hold up the chain.
void IdentifySecond() {
    if (!g_m.hinted && MV2TestKnownType(88)) {
        g_m.hinted = 1;
        MV2PlayMissionMessage(317);
    }
    for (int32_t type : {88, 92, 93, 101, 102}) {
        if (MV2TestDestroyedType(type)) {
            SetTimer(kTimerCarrying, 1000);
            return;
        }
    }
    SetTimer(kTimerIdentify, 1000);
}

// Sums the lengths of the messages so that the restart waits for them: 3000 for 898 and 5000 for
// 305 set the timer to 12000 ms. Slot 4 ahead of the player skips the first message. A tie does
// not: with player 10, slot 4 10 and slot 3 12, message 899 plays.
void ClosingMessages() {
    MV2HudAddScoreRow(0, 0, 0, 1);
    int32_t t = 0;
    if (g_m.delivered[4] <= g_m.playerDelivered)
        t += int32_t(MV2PlayMissionMessage(g_m.delivered[4] < g_m.delivered[3] ? 899 : 898));
    if (g_m.playerDelivered == 0) t += int32_t(MV2PlayMissionMessage(621));
    t += int32_t(MV2PlayMissionMessage(305));
    SetTimer(kTimerRestart, t + 4000);
}

void Timer(int32_t event) {
    switch (event) {
    case kTimerOpening: OpeningCutScene(); break;
    case kTimerEruption: EruptionThrow(); break;
    case kTimerLastThrow: LastThrow(); break;
    case kTimerFlyOverA:
        MV2SpawnLevelRecord(kFlyOverA, kRow);
        AimCameraAtWorldIds(kFlyOverAEye, kFlyOverALook);
        SetTimer(kTimerFlyOverB, 6000);
        break;
    case kTimerFlyOverB:
        MV2SpawnLevelRecord(kFlyOverB, kRow);
        AimCameraAtWorldIds(kFlyOverBEye, kFlyOverBLook);
        SetTimer(kTimerCollector, 4000);
        // Sent before the reference is cleared, because the reference is the row's only hold on
        // the object.
        if (MV2Object* e = MV2GetObjectRef(&g_m.eruption)) MV2ObjectSendMessage(e, 4, 0, 0);
        MV2ClearObjectRef(&g_m.eruption);
        MV2StopLavaBlobs();
        break;
    case kTimerCollector:
        if (MV2Object* collector = MV2ScriptLive(g_m.collector)) {
            // Energy below zero followed by a mining update makes the installation take in the
            // loss at once, not at its next regular turn.
            collector->energy = -0.01f;
            MV2UpdateMining();
            int32_t result = 0;
            // The update may have ended the collector, so the reference is asked again before the
            // plain pointer is used.
            if (MV2ScriptLive(g_m.collector))
                MV2ObjectSendMessage(collector, 12, 0, reinterpret_cast<intptr_t>(&result));
        }
        SetTimer(kTimerConsole, 6000);
        break;
    case kTimerConsole:
        MV2StartCameraShake(0, 0.0f);
        // From here play waits on notifications, not timers: leaving the console brings
        // kEventConsoleLeft, which installs kEventModeLeft, which calls RaceSetUp.
        MV2EnterCity();
        MV2MissionInstallNotify(kRow, kEventConsoleLeft);
        MV2PendingMission = 1;
        break;
    case kTimerRaceStart:
        if (MV2Object* p = MV2FindObjectByWorldID(kPulsed)) MV2ObjectSendMessage(p, 33, 1, 0);
        g_m.launchCounter = 3;
        SetTimer(kTimerLaunch, 1000);
        break;
    case kTimerLaunch: Launch(); break;
    case kTimerOutOfCity: OutOfCity(); break;
    case kTimerGeiger:
        if (!g_m.done) GeigerSecond();
        break;
    case kTimerIdentify: IdentifySecond(); break;
    case kTimerCarrying:
        if (g_m.done) break;
        // Third stage: asks each second whether the player carries anything. Its first success
        // starts two separate chains, kTimerSuckUp and kTimerHeavy.
        if (g_m.playerCarried == 0) {
            SetTimer(kTimerCarrying, 1000);
            break;
        }
        SetTimer(kTimerSuckUp, 5000);
        // The first load moves the step on, which says the line itself. If the step has already
        // moved, the line is only played, and the step and its marker stay.
        if (g_m.step.textId == kCollectLine)
            MV2RowStepTo(g_m.step, kBringLine, MV2FindObjectByWorldID(kRaceGoal));
        else
            MV2PlayMissionMessage(296);
        SetTimer(kTimerHeavy, 1000);
        break;
    case kTimerHeavy:
        if (g_m.done) break;
        // The load must reach a weight of 41 at the moment of a look; unloading before that sets
        // it back to 0.
        if (g_m.playerCarried < 41) {
            SetTimer(kTimerHeavy, 1000);
            break;
        }
        MV2MissionQueueMessage(kRow, 299, int32_t(MV2PlayMissionMessage(297)));
        if (MV2Object* o = MV2FindObjectByWorldID(0x20000)) MV2MapAddLabel(o, 53);
        if (MV2Object* o = MV2FindObjectByWorldID(0x2006C)) MV2MapAddLabel(o, 53);
        if (MV2Object* o = MV2FindObjectByWorldID(0x2002A)) MV2MapAddLabel(o, 394);
        break;
    case kTimerSuckUp:
        if (g_m.done) break;
        // While the suction tool runs it looks again every 2 s. The first look that finds it off
        // gives the advice and ends the chain.
        if (QueryTool(kSuckUpKind).on) {
            SetTimer(kTimerSuckUp, 2000);
            break;
        }
        {
            const int32_t t = int32_t(MV2PlayMissionMessage(300));
            if (!g_m.done) MV2MissionQueueMessage(kRow, 303, t);
        }
        break;
    case kTimerLastMinute:
        MV2StartCameraShake(1, 0.5f);
        SetTimer(kTimerLastWarning, 5000);
        break;
    case kTimerLastWarning:
        MV2PlayMissionMessage(908);
        MV2StartCameraShake(0, 0.0f);
        break;
    case kTimerPulse:
        if (!g_m.pulse) break;
        if (MV2Object* p = MV2FindObjectByWorldID(kPulsed)) MV2ObjectSendMessage(p, 33, 1, 0);
        SetTimer(kTimerPulse, 500);
        break;
    case kTimerEnd:
        // Lets the messages finish, then uses the script's own sequence-end message as a timer id,
        // which brings Tally.
        if (!MV2MissionMessagesDone())
            SetTimer(kTimerEnd, 1000);
        else
            SetTimer(kMV2ScriptSequenceEnd, 1000);
        break;
    case kTimerClosing: ClosingMessages(); break;
    case kTimerRestart:
        if (MV2MissionHudMessagesFinished() && MV2MissionMessagesDone()) {
            MV2HudSetObjective(nullptr);
            MV2MissionRestart(2);
        } else {
            SetTimer(kTimerRestart, 1000);
        }
        break;
    default: break;
    }
}

void Start() {
    // Clears scores, flags and references together, so a restart carries nothing over. It must
    // come before the references below are stored.
    g_m = {};
    for (int32_t e : {kEventDelivery, kEventSuckedUp, kEventUnloaded, kEventCutSceneEnd})
        MV2MissionInstallNotify(kRow, e);
    MV2SpawnLevelRecord(kStartRecord, kRow);
    MV2ScriptKeep(g_m.gauge, MV2FindObjectByWorldID(kGauge));
    if (MV2Object* gauge = MV2ScriptLive(g_m.gauge)) gauge->energy = 0.5f;
    MV2ScriptKeep(g_m.collector, MV2FindObjectByWorldID(kCollector));
    SetTimer(kTimerOpening, 1);
    MV2Object* player = MV2GetPlayerObject();
    if (const TvV3d* post = PositionOf(MV2FindObjectByWorldID(kStartPost)); player && post) {
        TvV3d at = *post;
        // Passes the address of a local copy, valid only during this call, so the receiver must
        // not keep it.
        MV2ObjectSendMessage(player, 83, 0, reinterpret_cast<intptr_t>(&at));
    }
    MV2MissionBegin(kRow, 1);
    MV2AddMusicTrack(5, 1);
    MV2StartMusic();
    MV2HudSetMode(1);
    MV2SelectWallSet(1);
    MV2ArmGeigerAlert(1);
    // Stays set through the cut-scenes and the launch; OutOfCity clears it when the player gets
    // the craft back.
    MV2ScriptPlacesPlayer = 1;
}

// The notifications go first, so the score stands still from here on. The banner asks only whether
// the player delivered anything, not who won: 1 against a rival's 50 still shows success.
void Tally() {
    for (int32_t e : {kEventDelivery, kEventSuckedUp, kEventUnloaded, kEventCutSceneEnd})
        MV2MissionRemoveNotify(kRow, e);
    for (int32_t label : kRemovedLabels) MV2MapRemoveLabel(label);
    MV2HudShowResultBanner(g_m.playerDelivered > 0 ? 1 : 0);
    MV2MissionSetCountdown(0, 0);
    g_m.done = 1;
    MV2RowStepTo(g_m.step, 0, nullptr);
    SetTimer(kTimerClosing, 4000);
}

// A rival's unload: the first always speaks, later ones only while that rival leads.
void Unloaded(MV2Object* object) {
    if (!object) return;
    if (object == MV2GetPlayerObject()) {
        // Sets the load to exactly 0, whatever the deliveries before it have subtracted.
        g_m.playerCarried = 0;
        if (g_m.launchCounter == kRaceRunning && !g_m.done) {
            g_m.unloadToTell = 1;
            MV2MissionInstallNotify(kRow, kEventModeLeft);
        }
        return;
    }
    const int32_t slot = SlotOf(object);
    if (slot < 0) return;
    const int32_t other = slot == 3 ? 4 : 3;
    // Strictly ahead of both the player and the other rival; a tie does not count as leading.
    const bool leads = g_m.delivered[slot] > g_m.playerDelivered &&
                       g_m.delivered[slot] > g_m.delivered[other];
    if (slot == 3) {
        if (g_m.unloads[3] == 0)
            MV2PlayMissionMessage(914);
        else if (leads)
            MV2PlayMissionMessage(897);
    } else {
        // Slot 4 says 624 at its first unload and at later ones where it does not lead, so unlike
        // slot 3 it speaks each time.
        MV2PlayMissionMessage(g_m.unloads[4] > 0 && leads ? 913 : 624);
    }
    // Raised only after the tests above, which need 0 at the first unload.
    ++g_m.unloads[slot];
}

// Events 5 (sucked up) and 0 (delivered): the type's score moves into carried, or from
// carried into delivered.
void Score(MV2Object* object, int32_t event, int32_t type) {
    if (!object) return;
    const int32_t score = MV2GetTypeClassWeight(type, 1);
    const bool delivery = event == kEventDelivery;
    int32_t* carried = nullptr;
    int32_t* delivered = nullptr;
    if (object == MV2GetPlayerObject()) {
        carried = &g_m.playerCarried;
        delivered = &g_m.playerDelivered;
    } else if (int32_t slot = SlotOf(object); slot >= 0) {
        carried = &g_m.carried[slot];
        delivered = &g_m.delivered[slot];
    }
    if (carried) {
        if (delivery) {
            *delivered += score;
            *carried -= score;
        } else {
            *carried += score;
        }
    }
    RebuildScoreTable();
}

void Event(MV2Object* object, intptr_t event, intptr_t b) {
    switch (event) {
    case kEventSuckedUp:
    case kEventDelivery: Score(object, int32_t(event), int32_t(b)); break;
    case kEventUnloaded: Unloaded(object); break;
    case kEventConsoleLeft:
        MV2MissionRemoveNotify(kRow, kEventConsoleLeft);
        MV2MissionInstallNotify(kRow, kEventModeLeft);
        break;
    case kEventModeLeft:
        if (g_m.launchCounter != kRaceRunning) {
            RaceSetUp();
        } else {
            // Back from the city after an unload.
            MV2MissionRemoveNotify(kRow, kEventModeLeft);
            // The step at hand stays the bringing of rocks to the beacon's door.
            if (g_m.unloadToTell && !g_m.done) MV2PlayMissionMessage(kUnloadedMessage);
            // Cleared even when the message was held back, so an old unload is not told at a later
            // return.
            g_m.unloadToTell = 0;
        }
        break;
    default: break;
    }
}

} // namespace

// Entry point for the row's messages. The race ends through it in steps: countdown over sets
// kTimerEnd, that waits for the messages and sends the sequence end, and Tally closes the row.
int32_t MV2Mission1Script(MV2Object* object, int32_t message, intptr_t a, intptr_t b) {
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart: Start(); break;
    case kMV2ScriptSequenceEnd: Tally(); break;
    case kMV2ScriptShutdown: MV2ArmGeigerAlert(0); break;
    case kMV2ScriptEvent: Event(object, a, b); break;
    case kMV2ScriptCountdownOver: SetTimer(kTimerEnd, 100); break;
    default:
        if (message >= kMV2ScriptFirstTimer) Timer(message);
        break;
    }
    return 1;
}
