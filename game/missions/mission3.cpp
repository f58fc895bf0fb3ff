// Mission row 3: the cargo escort. A sick drone carries a cargo from mining site 3 to a
// destination and unloads it there; the player brings it to the city drop point with the
// magnet while a pirate craft attacks. A city drone reaching the cargo wins.
#include <cstdint>
#include <initializer_list>

#include "game/creatures/drones.h"
#include "game/creatures/subai.h"
#include "game/effects/explosions.h"
#include "game/frontend/hud.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/missionscripts.h"
#include "game/missions/missiontimers.h"
#include "game/missions/mining.h"
#include "game/missions/scriptevents.h"
#include "game/missions/scriptkit.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "engine/world/random.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "game/player/targetgroups.h"
#include "shell/cdaudio.h"

namespace {

constexpr int32_t kRow = 3;
constexpr uint32_t kRecord = 0x8FFFF;
constexpr int32_t kDestinationId = 0x80000, kAmbushId = 0x80001, kDroneStartId = 0x80002;
constexpr int32_t kStationId = 0x2003C, kSignId = 0x20000;
constexpr int32_t kDroneType = 44, kCargoType = 45, kPirateType = 56;
constexpr int32_t kPeriod = 180; // seconds
constexpr int32_t kEnd = 3;
// These ids are timer ids and also the messages that come back to the script when the timers run
// out. The mission's flow is therefore a chain of timers, each step setting the next, and each id
// needs its own case in the script's switch.
constexpr int32_t kWaitSite = 256, kWaitAssigned = 257, kWaitUnload = 258, kWaitPickup = 259,
                  kWaitHold = 260, kWaitDelivery = 261, kLevelOff = 262, kAttackerWatch = 263,
                  kSickDrone = 264;

// Each reference pairs a raw pointer with the handle it had when stored. The pointer can outlast
// its object, so it must pass through Live before anything is read through it.
struct Mission3 {
    MV2ObjectRef drone, cargo, attacker;
    MV2ObjectRef destination;
    MV2ObjectRef station;
    int32_t cargoTargeted;
    int32_t ambushCreated;
};
Mission3 g = {};

MV2Object* Live(MV2ObjectRef& ref) {
    return ref.object && MV2ObjectHandleAlive(ref.handle) ? ref.object : nullptr;
}

const float* PositionOf(MV2Object* object) {
    return object && object->matrix ? &object->matrix->pos.x : nullptr;
}

// The cargo reference is left alone on purpose: MakeCargo still needs the old pointer to free the
// wait slot of the earlier run.
void ClearFlags() {
    g.cargoTargeted = 0;
    g.ambushCreated = 0;
    g.attacker = {};
}

// A new cargo registered for the drone's arrival; a cargo of an earlier run gives up its slot.
void MakeCargo(const float* at) {
    // The slot is keyed by the pointer value, so the raw pointer is used without Live; a cargo
    // that has since been destroyed still gives up its slot.
    if (g.cargo.object) MV2MissionWaitSlotOp(intptr_t(g.cargo.object), kMV2WaitRemove);
    g.cargo = {};
    MV2Object* cargo = at ? MV2CreateObject(kCargoType, at, nullptr) : nullptr;
    if (!cargo) return;
    g.cargo = {cargo, cargo->handle};
    MV2ObjectSendMessage(cargo, 0, 1, 0);
    MV2MissionWaitSlotOp(intptr_t(cargo), kMV2WaitAdd);
}

// The old reference is dropped first, so a failed creation leaves no drone, and WaitUnload then
// goes straight to the pickup briefing.
MV2Object* MakeDrone(const float* at) {
    g.drone = {};
    MV2Object* drone = at ? MV2CreateObject(kDroneType, at, nullptr) : nullptr;
    if (!drone) return nullptr;
    g.drone = {drone, drone->handle};
    MV2ObjectSendMessage(drone, 29, 0, MV2FunctionWord(MV2DroneBrain));
    return drone;
}

// Messages 597 and 598, then the pickup watch; 598 repeats.
void BriefPickup() {
    MV2MissionSetTimer(kRow, kSickDrone, 1000);
    const int32_t first = int32_t(MV2PlayMissionMessage(597));
    const int32_t both = MV2MissionQueueMessage(kRow, 598, first);
    // The wait is counted from the end value of the two chained messages: if `both` came to 6000,
    // the first pickup check would come at 6500.
    MV2MissionSetTimer(kRow, kWaitPickup, both + 500);
    MV2MissionSetPeriodicMessage(598, kPeriod);
}

// The tool command writes the held object into `held`, which stays zero if nothing is written. The
// test on `cargo` keeps a dead cargo and an empty magnet from comparing equal as two nulls.
bool CargoHeld() {
    MV2Object* cargo = Live(g.cargo);
    intptr_t held = 0;
    MV2MissionToolCommand(MV2GetPlayerObject(), 0, 34, 0, &held);
    return cargo && reinterpret_cast<MV2Object*>(held) == cargo;
}

// Several steps call this, some of them on every pass, so the flag limits it to one attempt a run.
// It is set before the mark is looked up, so a failed attempt is not repeated either.
void CreateAmbush() {
    if (g.ambushCreated) return;
    g.ambushCreated = 1;
    MV2Object* mark = MV2FindObjectByWorldID(kAmbushId);
    if (!mark || !mark->matrix) return;
    TvV3d at;
    MV2RandomDirection(&at);
    at = TvV3dAdd(at, mark->matrix->pos);
    MV2Object* pirate = MV2CreateObject(kPirateType, &at.x, nullptr);
    if (!pirate) return;
    MV2SubAIOrderAttack(pirate, MV2GetPlayerObject(), 1);
    if (MV2SubAIData* ai = MV2GetSubAIData(pirate)) ai->passivity = 2;
    MV2ObjectSendMessage(pirate, 21, 0, 0);
    g.attacker = {pirate, pirate->handle};
    MV2MissionAttachObject(kRow, pirate);
    MV2MissionSetTimer(kRow, kAttackerWatch, 1000);
}

// The cargo is gone: the mission is lost, and the city still leads on to the next row.
void CargoLost(bool objectiveOff) {
    // Both ways of losing end here. Only a loss during delivery passes true, because by then the
    // objective points at the drop point's sign.
    const int32_t first = int32_t(MV2PlayMissionMessage(619));
    const int32_t both = MV2MissionQueueMessage(kRow, 676, first);
    if (MV2Object* attacker = Live(g.attacker)) MV2SubAIOrderAttack(attacker, MV2GetPlayerObject(), 1);
    if (objectiveOff) MV2HudSetObjective(nullptr);
    MV2MissionSetTimer(kRow, kEnd, both + 500);
    MV2HudShowResultBanner(0);
    MV2MissionSetPeriodicMessage(-1, 0);
}

void GoForDropPoint() {
    CreateAmbush();
    MV2HudSetObjective(MV2FindObjectByScriptID(kSignId));
}

// The timer is set again only from the last line, so the bursts go on while the drone is alive,
// nearer than 20 and not below zero energy. BriefPickup sets the first one.
void SickDrone() {
    MV2Object* drone = Live(g.drone);
    if (!drone || !drone->matrix || MV2ObjectDistance(nullptr, drone) >= 20.0f) return;
    TvV3d at;
    MV2RandomDirection(&at);
    at = TvV3dAdd(TvV3dScale(at, 0.3f), drone->matrix->pos);
    MV2CreateExplosion(&at.x, 0.3f, 0.0f, nullptr, 3, 16);
    const float initial = drone->type ? MV2TypeFloat(drone->type, 1) : 0.0f;
    // A burst takes a random share of one thirtieth of the type's initial value: with 300 and a
    // draw of 0.5, the drone loses 5. Without a type it loses nothing.
    drone->energy -= MV2RandomUnit() * initial / 30.0f;
    if (drone->energy >= 0.0f) MV2MissionSetTimer(kRow, kSickDrone, TvRandom() % 2000);
}

// The first run skips the mining site: the cargo already lies at the destination, the drone sets
// out from its own mark, and the pickup briefing follows at once.
void Start() {
    MV2SpawnLevelRecord(kRecord, kRow);
    MV2ScriptKeep(g.destination, MV2FindObjectByWorldID(kDestinationId));
    ClearFlags();
    MV2MissionBegin(kRow, 1);
    MakeCargo(PositionOf(Live(g.destination)));
    MV2Object* mark = MV2FindObjectByWorldID(kDroneStartId);
    if (MV2Object* drone = MakeDrone(PositionOf(mark)); drone && Live(g.destination))
        MV2SubAIOrderGoTo(drone, Live(g.destination), 2.0f);
    MV2HudSetObjective(Live(g.drone));
    BriefPickup();
}

// A repeated run plays the whole trip instead: it waits for the site, loads a new cargo there, and
// reaches the briefing only through WaitUnload.
void Restart() {
    MV2SpawnLevelRecord(kRecord, kRow);
    MV2ScriptKeep(g.destination, MV2FindObjectByWorldID(kDestinationId));
    ClearFlags();
    MV2MissionBegin(kRow, 1);
    MV2ScriptKeep(g.station, MV2FindObjectByWorldID(kStationId));
    MV2MissionSetTimer(kRow, kWaitSite, 1000);
}

// The drone fetches a new cargo from the site's station.
void LoadAtSite() {
    if (MV2MiningGetSiteState(Live(g.station)) >= 2) {
        MV2MissionSetTimer(kRow, kWaitSite, 1000);
        return;
    }
    const float* at = PositionOf(Live(g.station));
    MakeCargo(at);
    if (MV2Object* drone = MakeDrone(at)) {
        if (MV2Object* cargo = Live(g.cargo))
            MV2ObjectSendMessage(drone, 38, 0, reinterpret_cast<intptr_t>(cargo));
        if (MV2Object* station = Live(g.station)) {
            // The station answers message 55 with its site number, which the mining code needs to
            // tie the drone to that site.
            const int32_t site = int32_t(MV2ObjectSendMessage(station, 55, 0, 0));
            MV2MiningAssignCraft(site, drone);
        }
    }
    MV2MissionSetTimer(kRow, kWaitAssigned, 10000);
}

// Polls until the drone is gone or has arrived. With no drone left, the cargo itself becomes the
// objective and the briefing starts anyway, so the mission cannot stall here.
void WaitUnload() {
    MV2Object* drone = Live(g.drone);
    if (drone && MV2ObjectSendMessage(drone, 54, 0, 0) == 0) drone->energy = -1.0f;
    if (!Live(g.drone)) {
        MV2HudSetObjective(Live(g.cargo));
        BriefPickup();
        return;
    }
    // Without its destination the drone never unloads.
    MV2Object* destination = Live(g.destination);
    // The distance is squared, so 400 means 20 units.
    if (!destination || MV2ObjectDistanceSquared(drone, destination) >= 400.0) {
        MV2MissionSetTimer(kRow, kWaitUnload, 1000);
        return;
    }
    MV2ObjectSendMessage(drone, 39, 0, 0);
    MV2HudSetObjective(drone);
    BriefPickup();
}

void WaitPickup() {
    // Closeness to the drone is tested before the cargo's state; a cargo lost at that moment is
    // noticed by the first WaitHold pass instead.
    if (MV2Object* drone = Live(g.drone); drone && MV2ObjectDistance(nullptr, drone) < 10.0f) {
        MV2MissionSetTimer(kRow, kWaitHold, int32_t(MV2PlayMissionMessage(600)) + 500);
        MV2MissionSetPeriodicMessage(600, kPeriod);
        CreateAmbush();
    } else if (!Live(g.cargo)) {
        CargoLost(false);
    } else if (CargoHeld()) {
        GoForDropPoint();
        MV2MissionSetTimer(kRow, kWaitDelivery, int32_t(MV2PlayMissionMessage(606)) + 500);
        MV2MissionSetPeriodicMessage(606, kPeriod);
    } else {
        MV2MissionSetTimer(kRow, kWaitPickup, 1000);
    }
}

void WaitHold() {
    if (!Live(g.cargo)) {
        CargoLost(false);
    } else if (CargoHeld()) {
        GoForDropPoint();
        // A player who has already targeted the cargo is not played message 606 here, so there is
        // no speech to wait out and 1000 is enough. The periodic reminder is set in both cases.
        const int32_t wait = g.cargoTargeted ? 1000 : int32_t(MV2PlayMissionMessage(606)) + 500;
        MV2MissionSetTimer(kRow, kWaitDelivery, wait);
        MV2MissionSetPeriodicMessage(606, kPeriod);
    } else {
        // The first branch has ruled out a dead cargo, so having no target cannot match a null
        // here.
        if (MV2GetTargetedObject() == Live(g.cargo)) g.cargoTargeted = 1;
        CreateAmbush();
        MV2MissionSetTimer(kRow, kWaitHold, 1000);
    }
}

// The city drone marks the cargo's slot and then takes the cargo in, so the slot is read before
// the cargo's life.
void WaitDelivery() {
    if (g.cargo.object && MV2MissionWaitSlotOp(intptr_t(g.cargo.object), kMV2WaitQuery)) {
        const int32_t shown = int32_t(MV2PlayMissionMessage(608));
        MV2MissionQueueMessage(kRow, 917, shown);
        MV2HudSetObjective(nullptr);
        // The end waits for the first message only, whereas CargoLost waits for both of its
        // messages.
        MV2MissionSetTimer(kRow, kEnd, shown + 500);
        MV2HudShowResultBanner(1);
        MV2MissionSetPeriodicMessage(-1, 0);
    } else if (!Live(g.cargo)) {
        CargoLost(true);
    } else {
        MV2MissionSetTimer(kRow, kWaitDelivery, 1000);
    }
}

// Checks once per 1000 until the attacker is within 50 units (2500 squared), then gives the
// warning and the music once, as the timer is not set again. Otherwise the polling lasts until the
// end step purges the row's timers.
void WatchAttacker() {
    MV2Object* attacker = Live(g.attacker);
    MV2Object* player = MV2GetPlayerObject();
    if (!attacker || !player || MV2ObjectDistanceSquared(attacker, player) >= 2500.0) {
        MV2MissionSetTimer(kRow, kAttackerWatch, 1000);
        return;
    }
    MV2MissionQueueMessage(kRow, 916, int32_t(MV2PlayMissionMessage(915)));
    MV2PlayMusicTrack(12);
}

} // namespace

int32_t MV2Mission3Script(MV2Object* object, int32_t message, intptr_t a, intptr_t) {
    switch (message) {
    case kMV2ScriptStart: Start(); break;
    case kMV2ScriptRestart: Restart(); break;
    case kWaitSite: LoadAtSite(); break;
    case kWaitAssigned:
        // State 3 holds the drone at the site; it is ordered to the destination only once the site
        // has left that state.
        if (MV2MiningGetSiteState(Live(g.station)) == 3) {
            MV2MissionSetTimer(kRow, kWaitAssigned, 1000);
            break;
        }
        if (MV2Object* drone = Live(g.drone); drone && Live(g.destination))
            MV2SubAIOrderGoTo(drone, Live(g.destination), 2.0f);
        MV2MissionSetTimer(kRow, kWaitUnload, 5000);
        break;
    case kWaitUnload: WaitUnload(); break;
    case kWaitPickup: WaitPickup(); break;
    case kWaitHold: WaitHold(); break;
    case kWaitDelivery: WaitDelivery(); break;
    case kLevelOff:
        if (MV2Object* drone = Live(g.drone)) MV2SubAIOrderLevelOff(drone);
        break;
    case kAttackerWatch: WatchAttacker(); break;
    case kSickDrone: SickDrone(); break;
    case kEnd:
        MV2LockNearestTarget();
        if (g.cargo.object) MV2MissionWaitSlotOp(intptr_t(g.cargo.object), kMV2WaitRemove);
        // Won or lost, the row now waits for event 7, which leads on to row 4. Purging the timers
        // stops the watches still running, such as the attacker's and the sick drone's.
        MV2MissionInstallNotify(kRow, 7);
        MV2MissionPurgeTimers(kRow);
        break;
    case kMV2ScriptEvent:
        if (a == 7) {
            // The notification is removed first, so a repeat of the event cannot start row 4
            // twice.
            MV2MissionRemoveNotify(kRow, 7);
            if (MV2Object* drone = Live(g.drone)) MV2ObjectSendMessage(drone, 4, 0, 0);
            MV2MissionRestart(4);
        }
        break;
    case 10: // an owned object is being destroyed
        // The handle must still be alive when this message arrives, or Live would give null and
        // the music started by WatchAttacker would play on.
        if (object && object == Live(g.attacker)) MV2FadeMusic(0.0f, 3.0f);
        break;
    default: break;
    }
    return 1;
}
