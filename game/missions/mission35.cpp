// The script of mission row 35: after an opening cut-scene a craft is escorted along a path
// while drones attack in waves and a city craft helps; the player may take over. The last
// drone of the final wave wins, the escort's death loses.
#include <initializer_list>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/creatures.h"
#include "game/creatures/drones.h"
#include "game/creatures/subai.h"
#include "game/effects/primitives.h"
#include "game/frontend/gameover.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/sky.h"
#include "game/player/commands.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"
#include "shell/cdaudio.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

namespace {

// Runs the mission as a message-driven state machine: MV2Mission35Script receives script events,
// object messages and timer ids, and the handlers hand control on by setting timers and installing
// notifications. SetUp fills the shared state g_m and starts the cut-scene; event 3 brings in the
// escort and three drones, event 4 returns the camera, and kWave then repeats the attack order.
// Until HandOver sets over, a downed drone is replaced. Afterwards, the player's kill of the last
// one leads to Finish, while the death of a type-4 craft leads through WreckView to game over.
constexpr int32_t kRow = 35;
constexpr int32_t kEscortType = 4, kDroneType = 330, kMoverType = 42, kCityCraftType = 1;
constexpr int32_t kDroneSlots = 3, kWayPoints = 4, kMovers = 4, kCameraTargets = 5;
constexpr int32_t kWayPointIds[kWayPoints] = {0x290002, 0x290003, 0x290004, 0x290005};
constexpr int32_t kCameraTargetIds[kCameraTargets] = {0x20046, 0x20048, 0x290006, 0x290001, 0x20047};
constexpr int32_t kOpeningDrones[kDroneSlots] = {0x280003, 0x280004, 0x280007};
constexpr uint32_t kOpening = 0x28FFFF, kLevelRecord = 0x29FFFF, kPathRecord = 0x2CFFFF;
constexpr int32_t kEscortId = 0x280001, kSpawnId = 0x290000, kPathActor = 0x2C0001;
constexpr int32_t kCityTarget = 0x2001E;

// A timer comes back to MV2Mission35Script as a message carrying its id, so these values must stay
// distinct from each other and from the script and object messages handled in the same switch.
enum Timer : int32_t {
    kLaunch = 256,
    kMoveMovers = 257,
    kTourPan = 258,
    kFirstWave = 259,
    kNewDrone = 260,
    kHandOver = 261,
    kWreckView = 262,
    kWreckFollow = 263,
    kLost = 264,
    kWave = 265,
    kDronesAttack = 266,
    kFinalDrone = 267,
    kDronesLeft = 268,
};

// SetUp assigns a fresh value at each start or restart, so a new field needs a line there only
// when its starting value is not zero, as with cameraIndex.
struct Mission35 {
    int32_t done;
    int32_t over; // the player's own sub was lost and replaced
    int32_t finished;
    // Set by Threatened when craft A, not the escort, falls below a tenth of its initial energy.
    // From then on A gets no more attack orders, until Launch puts out a new craft and clears
    // this.
    int32_t escortAttacked;
    // Raised by SpawnDrone and lowered by Killed. After the hand-over, reaching zero decides
    // between a win and one more drone.
    int32_t liveDrones;
    int32_t dronesCreated;
    // Objects reported by event 18, less the killed ones of types 353 and 354. MoveMovers keeps
    // the movers until this is back to zero.
    int32_t launched;
    int32_t cameraIndex; // -1..5
    // Set by WreckView, which takes the camera for itself: TourPan then stops, and Killed no
    // longer moves on to the next target.
    int32_t cameraTour;
    float damped; // the escort's energy, damped
    uint32_t tourStart, attackTime;
    MV2ObjectRef escort;
    MV2ObjectRef drones[kDroneSlots];
    MV2ObjectRef wayPoints[kWayPoints];
    MV2ObjectRef movers[kMovers];
    MV2ObjectRef cameraTargets[kCameraTargets];
    TvV3d spawn;
    // Last mover handed out by event 18. It is advanced before use, so the order is 1, 2, 3, 0.
    int32_t moverCursor;
    // The last drone the player's craft shot down: after the hand-over the final wave ends only
    // with a drone the player downs.
    MV2ObjectHandle playerKill;
};
Mission35 g_m;

uint32_t Now() {
    return gMV2DayClock.gameClock;
}

MV2Object* Ref(MV2ObjectRef& ref) {
    return MV2GetObjectRef(&ref);
}

// The reference is cleared first, so an id that is not found leaves it empty and not pointing at
// an earlier object.
void Find(MV2ObjectRef& ref, int32_t scriptId) {
    MV2ClearObjectRef(&ref);
    if (MV2Object* o = MV2FindObjectByScriptID(scriptId)) MV2SetObjectRef(&ref, o);
}

TvMatrix* CameraMatrix() {
    return gMV2MainCamera && gMV2MainCamera->object.frame ? TvFrameGetMatrix(gMV2MainCamera->object.frame)
                                                          : nullptr;
}

// Needed after each edit made through CameraMatrix, which writes to the matrix behind the frame's
// back. It does not test the camera itself, so call it only once CameraMatrix has returned
// non-null.
void CameraChanged() {
    TvFrameUpdateObjects(gMV2MainCamera->object.frame);
}

// Turns the camera to look along `at` with the world's up.
void CameraLook(TvMatrix* m, const TvV3d& at) {
    m->at = MV2Unit(at);
    // A direction straight up or down would make this cross product zero and leave no right axis.
    // For at = (0, 0, -1), right is (-1, 0, 0) and up comes out as (0, 1, 0).
    m->right = MV2Unit(TvV3dCross(TvV3d{0.0f, 1.0f, 0.0f}, m->at));
    m->up = MV2Unit(TvV3dCross(m->at, m->right));
}

int32_t TypeOf(MV2Object* object) {
    return object ? MV2TypeOf(object) : -1;
}

void Music(int32_t track) {
    MV2AddMusicTrack(track, 1);
    MV2StartMusic();
}

// The message carries the address of the by-value parameter, which is valid only until this
// function returns.
void MoveTo(MV2Object* object, TvV3d at) {
    MV2ObjectSendMessage(object, 83, 0, reinterpret_cast<intptr_t>(&at));
}

// Every live drone attacks the controlled craft; craft A takes on the first unless the escort
// was attacked.
void DronesAttack() {
    // During the camera tour the controlled craft is the current tour target, so that is what the
    // drones go for.
    MV2Object* target = MV2GetPlayerObject();
    if (!target) return;
    bool first = true;
    for (MV2ObjectRef& slot : g_m.drones) {
        MV2Object* drone = Ref(slot);
        if (!drone) continue;
        MV2SubAIOrderAttack(drone, target, 1);
        if (first && !g_m.escortAttacked)
            if (MV2Object* a = MV2GetMissionObjectA()) MV2SubAIOrderAttack(a, drone, 1);
        first = false;
    }
}

void SpawnDrone(int32_t scriptId, int32_t slot, int32_t attack) {
    // A negative slot asks for the first free one. When all three are taken nothing is spawned,
    // which caps the drones at three at a time.
    if (slot < 0) {
        for (int32_t i = 0; i < kDroneSlots && slot < 0; i++)
            if (!Ref(g_m.drones[i])) slot = i;
        if (slot < 0) return;
    }
    MV2Object* drone;
    if (scriptId == 0) {
        const MV2Point3 p = MV2Point(g_m.spawn);
        drone = MV2CreateObject(kDroneType, p.v, nullptr);
        // Each drone made here starts half a unit above the one before, so that drones created in
        // quick succession do not begin at the same point.
        g_m.spawn.y += 0.5f;
    } else {
        drone = MV2RespawnScriptObject(scriptId);
    }
    if (!drone) return;
    MV2ObjectSendMessage(drone, 29, 0, MV2FunctionWord(MV2DroneBrain));
    MV2ObjectSendMessage(drone, 21, 24, 0);
    // The count is raised only at the end, so this holds for the first six drones: the three of
    // the opening and three replacements.
    if (g_m.dronesCreated < 6) MV2ObjectSendMessage(drone, 21, 20, 0);
    MV2SetObjectRef(&g_m.drones[slot], drone);
    MV2MissionAttachObject(kRow, drone);
    if (MV2SubAIData* ai = MV2GetSubAIData(drone)) ai->passivity = 10;
    MV2Object* target = MV2GetPlayerObject();
    if (attack && target)
        MV2SubAIOrderAttack(drone, target, 1);
    else
        MV2SubAIOrderLevelOff(drone);
    g_m.dronesCreated++;
    g_m.liveDrones++;
}

// Gives the player control of the next tour target that still exists. The player's own sub is
// taken back first, so control passes through it between targets. Killed calls this again when the
// current target dies, with attack set, so the drones turn to the new one at once.
void NextCameraTarget(int32_t attack) {
    MV2Object* sub = MV2GetPlayerSub();
    if (MV2GetPlayerObject() != sub && sub) MV2TakeControlOfCraft(sub);
    MV2Object* target = nullptr;
    // The index is advanced before it is used, which is why SetUp starts it at -1. Missing targets
    // are skipped.
    while (!target && ++g_m.cameraIndex < kCameraTargets)
        target = Ref(g_m.cameraTargets[g_m.cameraIndex]);
    if (!target) {
        g_m.cameraIndex = kCameraTargets; // the tour has ended
        return;
    }
    MV2TakeControlOfCraft(target);
    // Attached so that the target's death is reported to this script, which is what moves the tour
    // on.
    MV2MissionAttachObject(kRow, target);
    if (attack) DronesAttack();
    TvMatrix* m = CameraMatrix();
    if (!m || !target->matrix) return;
    m->pos = TvV3dAdd(target->matrix->pos, TvV3d{0.0f, 1.0f, 0.0f});
    CameraLook(m, TvV3d{0.0f, 0.0f, -1.0f});
    CameraChanged();
    MV2SetCameraMode(5);
    MV2SetLetterbox(1);
    g_m.tourStart = Now();
    MV2MissionSetTimer(kRow, kTourPan, 1);
}

void SetUp() {
    g_m = Mission35{};
    g_m.cameraIndex = -1;
    for (int32_t event : {17, 6, 18})
        MV2MissionInstallNotify(kRow, event);
    // The level record has to be spawned before the Find calls below, which look objects up by
    // script id.
    MV2SpawnLevelRecord(kLevelRecord, kRow);
    for (int32_t i = 0; i < kWayPoints; i++)
        Find(g_m.wayPoints[i], kWayPointIds[i]);
    for (int32_t i = 0; i < kCameraTargets; i++)
        Find(g_m.cameraTargets[i], kCameraTargetIds[i]);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    for (MV2ObjectRef& mover : g_m.movers)
        if (MV2Object* o = MV2CreateObject(kMoverType, origin, nullptr)) MV2SetObjectRef(&mover, o);
    MV2ParkObject(MV2GetPlayerSub(), nullptr, nullptr);
    NextCameraTarget(0);
    if (MV2Object* spawn = MV2FindObjectByScriptID(kSpawnId)) {
        // The marker's position is copied before message 4 goes to the marker. SpawnDrone works
        // from this copy for the rest of the mission.
        g_m.spawn = spawn->matrix->pos;
        MV2ObjectSendMessage(spawn, 4, 0, 0);
    }
    MV2CutSceneStart(kOpening, 0);
    MV2SetLetterbox(1);
    // The mask keeps only bits 2 and 3 and the OR then sets both, so the result is 0x0C whatever
    // was there: 0x51 gives 0x00, then 0x0C. OpeningEnded puts it back to 0.
    gMV2GameState.requested = int8_t((uint8_t(gMV2GameState.requested) & ~0xF3u) | 0x0Cu);
    MV2MissionInstallNotify(kRow, 3);
    if (MV2Object* escort = MV2FindObjectByScriptID(kEscortId)) escort->typeWord &= ~kMV2ObjectCollidesWorld;
    MV2MissionBegin(kRow, 1);
    MV2SetLevelMissionFlag(1);
    MV2SelectWallSet(16);
}

// Sends out the city's craft as mission object A. If the city gives none, it tries again every two
// seconds. CraftReturned calls for a new one ten seconds after A comes back, and once done is set
// no more are launched.
void Launch() {
    if (g_m.done) return;
    MV2Object* craft = MV2CityLaunchCraft(kCityCraftType, 2, MV2FindObjectByScriptID(kCityTarget));
    if (!craft) {
        MV2MissionSetTimer(kRow, kLaunch, 2000);
        return;
    }
    MV2SetMissionObjectA(craft);
    MV2MissionAttachObject(kRow, craft);
    MV2ObjectSendMessage(craft, 21, 0, 0);
    MV2ObjectSendMessage(craft, 21, 21, 0);
    g_m.escortAttacked = 0;
    // Starts the count of 12 seconds in Damaged, so a fresh craft is not called to the player's
    // defence at once.
    g_m.attackTime = Now();
}

void MoveMovers() {
    // The movers are what event 18 hands to launched objects, so they stay until none of those is
    // left. This branch sets no timer, which ends the cycle.
    if (g_m.done && g_m.launched <= 0) {
        for (MV2ObjectRef& ref : g_m.movers)
            if (MV2Object* o = Ref(ref)) MV2ObjectSendMessage(o, 4, 0, 0);
        for (MV2ObjectRef& ref : g_m.wayPoints)
            if (MV2Object* o = Ref(ref)) MV2ObjectSendMessage(o, 4, 0, 0);
        return;
    }
    for (MV2ObjectRef& ref : g_m.movers) {
        MV2Object* mover = Ref(ref);
        if (!mover) continue;
        const uint32_t first = MV2RandomBits(3);
        const uint32_t r = uint32_t(TvRandom());
        // The mask keeps the index within the four way points: first = 1 and r = 10 give 3 + 10 +
        // 1 = 14, and 14 & 3 = 2. It may equal first, and then the mover goes exactly to that way
        // point.
        const uint32_t second = (r / 3 + r + first) & 3;
        // Runs from 0 to 1, both included, so the goal lies on the straight line between the two
        // way points.
        const float blend = float(MV2RandomBits(0xFFF)) / 4095.0f;
        MV2Object* a = Ref(g_m.wayPoints[first]);
        MV2Object* b = Ref(g_m.wayPoints[second]);
        if (!a || !b) continue;
        const TvV3d pa = a->matrix->pos, pb = b->matrix->pos;
        MoveTo(mover, TvV3dAdd(pa, TvV3dScale(TvV3dSub(pb, pa), blend)));
    }
    MV2MissionSetTimer(kRow, kMoveMovers, 12000);
}

void TourPan() {
    // Gives up without setting the timer again once the wreck view or another camera mode has
    // taken over.
    if (g_m.cameraTour || MV2GetCameraMode() != 5) return;
    if (Now() - g_m.tourStart < 3000) {
        if (TvMatrix* m = CameraMatrix()) {
            m->pos.y += MV2FrameStep() * 0.18f;
            CameraChanged();
        }
        MV2MissionSetTimer(kRow, kTourPan, 1);
        return;
    }
    if (g_m.cameraIndex < kCameraTargets) {
        MV2SetCameraMode(1);
        MV2SetLetterbox(2);
    }
}

// Turns the camera to the escort and sets its own timer again, so the view follows the wreck until
// the camera leaves mode 5 or the escort's reference comes back empty.
void WreckFollow() {
    MV2Object* escort = Ref(g_m.escort);
    TvMatrix* m = CameraMatrix();
    if (MV2GetCameraMode() != 5 || !escort || !m) return;
    CameraLook(m, TvV3dSub(escort->matrix->pos, m->pos));
    CameraChanged();
    MV2MissionSetTimer(kRow, kWreckFollow, 1);
}

void WreckView() {
    MV2Object* escort = Ref(g_m.escort);
    if (!escort) return;
    if (MV2Object* craft = MV2GetPlayerObject()) {
        craft->energy = 1e8f;
        MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2WreckBrain));
    }
    if (TvMatrix* m = CameraMatrix()) {
        m->pos = TvV3dAdd(escort->matrix->pos, TvV3d{0.0f, 5.0f, 10.0f});
        CameraChanged();
    }
    // Mode 5 has to be set before WreckFollow is called, since that returns at once in another
    // mode.
    MV2SetCameraMode(5);
    g_m.cameraTour = 1;
    WreckFollow();
}

void Finish() {
    if (g_m.finished) return;
    g_m.finished = 1;
    if (MV2Object* a = MV2GetMissionObjectA()) MV2ObjectSendMessage(a, 4, 0, 0);
    MV2MissionDetachObject(MV2GetPlayerSub());
    for (int32_t event : {6, 7, 8, 18})
        MV2MissionRemoveNotify(kRow, event);
    MV2MissionRestart(36);
}

// Serves event 6 and also the end of HandOver. Craft A is scheduled for another launch; a type-4
// craft starts the lines that lead to the hand-over.
void CraftReturned(MV2Object* object) {
    if (!object) return;
    if (object == MV2GetMissionObjectA()) MV2MissionSetTimer(kRow, kLaunch, 10000);
    if (TypeOf(object) != kEscortType || g_m.done) return;
    int32_t ms = int32_t(MV2PlayMissionMessage(1297));
    // That drones are still about is said after that line, while they still are.
    if (g_m.liveDrones > 0) {
        MV2MissionSetTimer(kRow, kDronesLeft, ms);
        // The hand-over waits for both lines. If they last 4000 and 3000 ms, kDronesLeft fires at
        // 4000 and kHandOver at 7000.
        ms += int32_t(MV2MissionMessageDuration(1298));
    }
    MV2MissionSetTimer(kRow, kHandOver, ms);
}

// Replaces the craft under the player's control with a newly selected sub, and from here on drones
// are no longer replaced as they fall.
void HandOver() {
    // The CraftReturned call at the end can set kHandOver again when the new sub is of type 4;
    // this test keeps the swap from happening twice.
    if (g_m.over) return;
    g_m.over = 1;
    MV2DestroyLevelRecordObjects(kPathRecord);
    MV2SetLevelMissionFlag(0);
    MV2MissionDetachObject(MV2GetPlayerObject());
    if (MV2Object* sub = MV2GetPlayerSub()) {
        MV2TakeControlOfCraft(sub);
        MV2ObjectSendMessage(sub, 4, 0, 0);
    }
    MV2SelectSub(-1);
    MV2SelectSub(1);
    MV2SpawnPlayer();
    MV2SetGameMode();
    // The final wave is the player's to finish: with none left, one comes for it.
    if (g_m.liveDrones <= 0) SpawnDrone(0, -1, 1);
    // Fetched again because the sub has been replaced since the lookup above.
    MV2Object* sub = MV2GetPlayerSub();
    MV2MissionAttachObject(kRow, sub);
    MV2MissionInstallNotify(kRow, 8);
    CraftReturned(sub);
}

void OpeningEnded() {
    MV2MissionRemoveNotify(kRow, 3);
    if (MV2Object* escort = MV2RespawnScriptObject(kEscortId)) {
        MV2SetObjectRef(&g_m.escort, escort);
        // Damped energy must start at the real value. From 0, the first hit on an escort with 100
        // left would give (0 + 100) * 0.1 = 10.
        g_m.damped = escort->energy;
        MV2ObjectSendMessage(escort, 29, 0, MV2FunctionWord(MV2SubAIBrain));
        MV2SubAIOrderCityRoute(escort, 5);
        if (MV2SubAIPushCommand(escort)) MV2SubAISetFollowSpline(escort, kPathActor, 5.0f);
        MV2MissionAttachObject(kRow, escort);
        if (MV2Object* actor = MV2FindObjectByScriptID(kPathActor)) MoveTo(escort, actor->matrix->pos);
    }
    // These drones are told to level off and not to attack; their first attack order comes with
    // kWave, after message 1296.
    for (int32_t i = 0; i < kDroneSlots; i++)
        SpawnDrone(kOpeningDrones[i], i, 0);
    MV2DestroyLevelRecordObjects(kOpening);
    gMV2GameState.requested = 0;
    MV2MissionInstallNotify(kRow, 4);
}

void ModeChanged() {
    MV2MissionRemoveNotify(kRow, 4);
    MV2SetCameraMode(1);
    MV2SetLetterbox(2);
    if (MV2Object* craft = MV2GetPlayerObject()) MV2UpdateCamera(craft);
    Music(15);
    MV2MissionSetTimer(kRow, kFirstWave, 1);
}

void Event(MV2Object* object, intptr_t event) {
    switch (event) {
    case 3: OpeningEnded(); break;
    case 4: ModeChanged(); break;
    case 6: CraftReturned(object); break;
    case 7:
        MV2MissionRemoveNotify(kRow, 7);
        Finish();
        break;
    case 8: MV2MissionSetTimer(kRow, kDronesAttack, 2000); break;
    case 18: {
        if (!object) break;
        g_m.moverCursor = (g_m.moverCursor + 1) & 3;
        if (MV2Object* mover = Ref(g_m.movers[g_m.moverCursor]))
            MV2ObjectSendMessage(object, 33, 1, reinterpret_cast<intptr_t>(mover));
        g_m.launched++;
        // Attached so that the object's death reaches Killed, which lowers the launched count.
        MV2MissionAttachObject(kRow, object);
        break;
    }
    default: break;
    }
}

// Object message 65 of an owned object.
void Threatened(MV2Object* object) {
    // Brings the damped value level with the real energy, so the next hit is averaged from there.
    if (TypeOf(object) == kEscortType) g_m.damped = object->energy;
    MV2Object* a = MV2GetMissionObjectA();
    // For a craft that began with 200, this holds once it drops below 20. The flag keeps the line
    // and the order to one time per launched craft.
    if (a && !g_m.escortAttacked && a->energy < MV2InitialEnergy(a) * 0.1f) {
        MV2PlayMissionMessage(1302);
        MV2SubAIOrderCityRoute(a, 3);
        g_m.escortAttacked = 1;
    }
}

// Object message 76 of an owned object: `attacker` hit it.
void Damaged(MV2Object* object, MV2Object* attacker) {
    if (!object) return;
    MV2Object* a = MV2GetMissionObjectA();
    MV2Object* controlled = MV2GetPlayerObject();
    if (TypeOf(object) != kEscortType) {
        if (!attacker) return;
        // A hit by craft A shows that it is already fighting, so the 12 seconds start again.
        if (attacker == a) g_m.attackTime = Now();
        // Craft A is sent against whoever hits the player's craft only if it has neither scored a
        // hit nor been sent this way for over 12 seconds, and is not already withdrawn.
        if (object == controlled && (attacker->flags & 0x10) && Now() - g_m.attackTime > 12000 &&
            !g_m.escortAttacked && a) {
            MV2SubAIOrderAttack(a, attacker, 1);
            g_m.attackTime = Now();
        }
        return;
    }
    if (attacker) {
        const int32_t type = TypeOf(attacker);
        if (type == kDroneType) {
            // A drone that hits the escort is drawn off it, towards the controlled craft or,
            // without one, craft A.
            if (MV2Object* target = controlled ? controlled : a) MV2SubAIOrderAttack(attacker, target, 1);
        } else if (type == 235 || type == 353 || type == 354) {
            if (type == 235) {
                MV2Object* owner = nullptr;
                // The receiver writes its owner through the pointer. With no answer owner stays
                // null, and the test below then skips the order.
                MV2ObjectSendMessage(attacker, 16, 0, reinterpret_cast<intptr_t>(&owner));
                attacker = owner;
            }
            if (attacker && controlled)
                MV2ObjectSendMessage(attacker, 33, 0, reinterpret_cast<intptr_t>(controlled));
        }
    }
    // Only a tenth of a hit counts. With 100 before and 80 after, (900 + 80) * 0.1 = 98 is kept
    // and written back as the energy, so a loss of 20 becomes 2.
    g_m.damped = (g_m.damped * 9.0f + object->energy) * 0.1f;
    object->energy = g_m.damped;
}

void Killed(MV2Object* object) {
    const int32_t type = TypeOf(object);
    if (type == kDroneType) {
        g_m.liveDrones--;
        if (!g_m.over) {
            // Before the hand-over the drones cannot run out for good: each loss asks for another
            // 400 ms later.
            MV2MissionSetTimer(kRow, kNewDrone, 400);
        } else if (g_m.liveDrones <= 0 && !g_m.done && object->handle != g_m.playerKill) {
            // The last drone fell to the city's craft, not to the player: another comes.
            MV2MissionSetTimer(kRow, kFinalDrone, 400);
        } else if (g_m.liveDrones <= 0 && !g_m.done) {
            MV2FadeMusic(0.0f, 3.0f);
            const int32_t ms = int32_t(MV2PlayMissionMessage(1299));
            MV2MissionQueueMessage(kRow, 797, ms + 500);
            MV2LockNearestTarget();
            if (MV2Object* a = MV2GetMissionObjectA()) MV2SubAIOrderCityRoute(a, 2);
            MV2MissionInstallNotify(kRow, 7);
            MV2HudShowResultBanner(1);
            // Stops new launches and the repeating wave, and keeps this branch from running twice.
            g_m.done = 1;
        }
    } else if (type == 353 || type == 354) {
        g_m.launched--;
    }
    // The range test keeps -1 and the end value 5 from being used as an index.
    if (!g_m.over && !g_m.cameraTour && g_m.cameraIndex >= 0 && g_m.cameraIndex < kCameraTargets &&
        object == g_m.cameraTargets[g_m.cameraIndex].object)
        NextCameraTarget(1);
}

} // namespace

int32_t MV2Mission35Script(MV2Object* object, int32_t message, intptr_t a, intptr_t b) {
    MV2CurrentLevelWorld world;
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart:
        SetUp();
        Launch();
        break;
    case kLaunch: Launch(); break;
    case kMV2ScriptBegin:
        // The length of the first line is the delay of the second, so they play one after the
        // other.
        MV2MissionQueueMessage(kRow, 1295, int32_t(MV2PlayMissionMessage(1294)));
        MV2MissionSetTimer(kRow, kMoveMovers, 1);
        break;
    case kMoveMovers: MoveMovers(); break;
    case kTourPan: TourPan(); break;
    case kFirstWave: MV2MissionSetTimer(kRow, kWave, int32_t(MV2PlayMissionMessage(1296))); break;
    case kNewDrone:
        // The hand-over may have come in the 400 ms since the kill, and by then replacements have
        // ended.
        if (!g_m.over) SpawnDrone(0, -1, 1);
        break;
    case kFinalDrone:
        if (g_m.over && !g_m.done && g_m.liveDrones <= 0) SpawnDrone(0, -1, 1);
        break;
    case kDronesLeft:
        if (g_m.liveDrones > 0 && !g_m.done) MV2PlayMissionMessage(1298);
        break;
    case kHandOver: HandOver(); break;
    case kWreckView: WreckView(); break;
    case kWreckFollow: WreckFollow(); break;
    case kLost: MV2StartGameOver(0); break;
    case kWave:
        if (!g_m.done) MV2MissionSetTimer(kRow, kWave, 15000);
        DronesAttack();
        break;
    case kDronesAttack: DronesAttack(); break;
    case kMV2ScriptEvent: Event(object, a); break;
    case kMV2ScriptObjectKilled:
        if (TypeOf(object) == kDroneType) {
            MV2Object* killer = reinterpret_cast<MV2Object*>(b);
            // This has to be recorded before message 10 brings the same drone to Killed, which
            // compares the handles to decide whether the player won.
            if (killer && killer == MV2GetPlayerObject()) g_m.playerKill = object->handle;
        }
        // The test is by type, so it holds for an attached type-4 craft other than g_m.escort too.
        if (TypeOf(object) == kEscortType) {
            MV2MissionDetachObject(object);
            MV2MissionSetTimer(kRow, kWreckView, 4000);
            // Both timers run from the death, so the wreck view has nine seconds before the
            // game-over screen.
            MV2MissionSetTimer(kRow, kLost, 13000);
        }
        break;
    case 8: Threatened(object); break;
    case 9: Damaged(object, reinterpret_cast<MV2Object*>(b)); break;
    case 10: Killed(object); break;
    default: break;
    }
    return 1;
}
