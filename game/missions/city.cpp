/*
 * Runs the city of level 0: its craft traffic, deliveries and lights. MV2InitialiseCityLogic comes
 * first: it looks objects up by script id and fills gMV2CityBays and gMV2City, which the other
 * functions then read through handles. Launches go by LaunchThroughBay to MV2CityDispatchCraft,
 * which stacks the AI orders and opens the bay; arrivals go to MV2CityReceiveCraft, which credits
 * cargo, lets the player in or removes the craft. The record's busy flag ties a delivery together:
 * MV2CityStartDelivery sets it, MV2CityScript clears it, and in between drop points refuse.
 */
#include "game/missions/city.h"

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/light.h"
#include "game/creatures/carrier.h"
#include "game/creatures/drones.h"
#include "game/creatures/repairdrone.h"
#include "game/creatures/subai.h"
#include "game/creatures/submarines.h"
#include "game/effects/effects.h"
#include "game/frontend/hud.h"
#include "game/missions/lightobject.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/mining.h"
#include "game/missions/missionscripts.h"
#include "game/missions/scriptevents.h"
#include "game/objects/levels.h"
#include "game/objects/budgets.h"
#include "game/objects/camera.h"
#include "game/objects/objectsounds.h"
#include "game/objects/sky.h"
#include "game/player/player.h"
#include "game/player/playercraft.h"
#include "game/player/tools.h"
#include "shell/errors.h"
#include "shell/gamestate.h"

// A row's position is the bay number: callers pass it, initialisation sends it to the door and bay
// objects, and kDroneBay and kRepairBay index it, so rows can't be reordered on their own. The
// last column, found, stays 0 until initialisation; until then a route gives no way-points and
// launches nothing.
MV2CityBay gMV2CityBays[kMV2CityBays] = {
    {0x20020, {}, 0x2006E, {}, 0x20027, {}, 1, 0}, {0x2001F, {}, 0x2006F, {}, 0x20028, {}, 0, 0},
    {0x2001E, {}, 0x20070, {}, 0x20029, {}, 1, 0}, {0x2001D, {}, 0x20071, {}, 0x2002A, {}, 0, 0},
    {0x2001C, {}, 0x20072, {}, 0x2002B, {}, 1, 0}, {0x40039, {}, 0x2006D, {}, 0x40038, {}, 2, 0},
};
MV2City gMV2City = {};
MV2CityBrains gMV2CityBrains = {MV2DroneBrain, MV2RepairDroneBrain, MV2CarrierBrain};

namespace {

constexpr int32_t kExtraIds[4] = {0x20016, 0x20015, 0x2004C, 0x2004D};
constexpr int32_t kSignIds[2] = {0x20000, 0x2006C};
constexpr int32_t kCameraPoint = 0x40055;
constexpr int32_t kDroneType = 44, kRepairDroneType = 51, kCarrierType = 103, kCargoType = 45;
constexpr int32_t kDroneBay = 2, kRepairBay = 4;
constexpr int32_t kDoorSound = 101;
// As bit 9, it flips every 512 units of the clock: clear for 0 to 511, set for 512 to 1023.
constexpr uint32_t kClockBit = 512;

uint32_t g_savedHudMode = 0;

// The leading part id of 0 is an empty slot that Resolve passes over. lightState starts at 0, a
// value MV2UpdateCityDoorState never works out, so its first call after a reset always sets the
// lights.
const MV2CityRecord kInitialRecord = {
    0,
    {},
    1,
    {0, 0x20014, 0x2004E, 0x20001, 0x20003, 0x20002},
    {},
    {0x5000D, 0x5000C, 0x5003B, 0x5003C},
    {},
    {0x5001B, 0x5001C, 0x5001D, 0x5001E},
    {},
    0,
    {0x20014, 0x20013},
    {},
    {0x20010, 0x2000F},
    {},
    {0x20004, 0x20005},
    {},
    0,
};

int32_t TypeOf(const MV2Object* object) {
    return int32_t(object->typeWord & kMV2ObjectTypeMask);
}

MV2Object* Live(MV2ObjectRef& ref) {
    return MV2GetObjectRef(&ref);
}

void Keep(MV2ObjectRef& ref, MV2Object* object) {
    if (object)
        MV2SetObjectRef(&ref, object);
    else
        MV2ClearObjectRef(&ref);
}

// Resolves ids to objects held by handle; false when any is missing.
bool Resolve(const int32_t* ids, MV2ObjectRef* objects, int32_t count) {
    // A miss doesn't end the loop, so the objects that do exist are still held. An id of 0 clears
    // its ref without counting as missing.
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
        MV2Object* found = ids[i] ? MV2FindObjectByScriptID(ids[i]) : nullptr;
        Keep(objects[i], found);
        if (ids[i] && !found) all = false;
    }
    return all;
}

MV2LightObjectData* LightData(MV2Object* light) {
    if (!light || light->typeHandler != MV2LightObjectHandler) return nullptr;
    return static_cast<MV2LightObjectData*>(light->privateData);
}

void SetGlow(MV2Object* light, bool on) {
    if (MV2LightObjectData* d = LightData(light)) d->flags = on ? d->flags | kMV2LightOn : d->flags & ~kMV2LightOn;
}

void SetRadius(MV2Object* light, float radius) {
    MV2LightObjectData* d = LightData(light);
    if (d && d->light) TpLightSetRadius(d->light, radius);
}

void SetLight(MV2Object* light, bool on) {
    SetGlow(light, on);
    SetRadius(light, on ? 1.0f : 0.1f);
}

// The four light set-ups; A1..A4 and B1..B4 are the record's lights 0..3.
void SetUp(int32_t n) {
    // Set-up 3 undoes 1, and 4 undoes 2. Set-up 1 turns B0 and B3 fully on but does half the work
    // on the A lights: A1 and A2 lose their glow, A0 and A3 their radius; set-up 2 does the other
    // halves. So an A light is wholly off only after both 1 and 2, and wholly on only after both 3
    // and 4.
    MV2Object* a[4];
    MV2Object* b[4];
    for (int32_t i = 0; i < 4; ++i) {
        a[i] = Live(gMV2City.record.lightsA[i]);
        b[i] = Live(gMV2City.record.lightsB[i]);
    }
    switch (n) {
    case 1:
        SetLight(b[0], true), SetLight(b[3], true);
        SetGlow(a[1], false), SetRadius(a[0], 0.1f), SetGlow(a[2], false), SetRadius(a[3], 0.1f);
        break;
    case 2:
        SetLight(b[1], true), SetLight(b[2], true);
        SetGlow(a[0], false), SetRadius(a[1], 0.1f), SetGlow(a[3], false), SetRadius(a[2], 0.1f);
        break;
    case 3:
        SetLight(b[0], false), SetLight(b[3], false);
        SetGlow(a[1], true), SetRadius(a[0], 1.0f), SetGlow(a[2], true), SetRadius(a[3], 1.0f);
        break;
    default:
        SetLight(b[1], false), SetLight(b[2], false);
        SetGlow(a[0], true), SetRadius(a[1], 1.0f), SetGlow(a[3], true), SetRadius(a[2], 1.0f);
        break;
    }
}

void InitialiseCityRecord() {
    MV2CityRecord& r = gMV2City.record;
    r = kInitialRecord;
    bool all = Resolve(r.partIds, r.parts, 6);
    // Resolve stands to the left of && so that a miss in an earlier group doesn't skip the lookup
    // of the later ones.
    all = Resolve(r.lightIdsA, r.lightsA, 4) && all;
    all = Resolve(r.lightIdsB, r.lightsB, 4) && all;
    all = Resolve(r.dropPointIds, r.dropPoints, 2) && all;
    all = Resolve(r.dropDoorIds, r.dropDoors, 2) && all;
    all = Resolve(r.dropPostIds, r.dropPosts, 2) && all;
    r.recordComplete = all ? 1 : 0;
}

float DistanceSquared(MV2Object* a, MV2Object* b) {
    // An object without a place counts as very far off, so a nearness test fails without a null
    // check of its own.
    if (!a || !b || !a->matrix || !b->matrix) return 1e30f;
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void SendDoors(int32_t message, intptr_t p1) {
    for (MV2ObjectRef& ref : gMV2City.record.dropDoors)
        if (MV2Object* door = Live(ref)) MV2ObjectSendMessage(door, message, p1, 0);
}

bool IsPlayerSub(MV2Object* craft) {
    return craft && craft == MV2GetPlayerSub();
}

MV2Object* LaunchThroughBay(int32_t type, int32_t bayIndex, MV2ObjectHandler brain, MV2Object* target) {
    MV2CurrentLevelWorld current;
    MV2CityBay& bay = gMV2CityBays[bayIndex];
    MV2Object* door = Live(bay.bay);
    if (!bay.found || !door || !door->matrix) return nullptr;
    // The craft starts 7 units behind the bay along its facing, while initialisation put the outer
    // door 3 units in front: for a bay at z 0 facing +z, the craft appears at z -7 and the door
    // stands at z 3.
    const TvV3d at = TvV3dSub(door->matrix->pos, TvV3dScale(door->matrix->at, 7.0f));
    MV2Object* craft = MV2CreateObject(type, &at.x, nullptr);
    if (!craft) return nullptr;
    MV2ObjectSendMessage(craft, 0, 1, 0);
    if (brain) MV2ObjectSendMessage(craft, 29, 0, reinterpret_cast<intptr_t>(brain));
    MV2CityDispatchCraft(craft, bayIndex, target);
    return craft;
}

} // namespace

MV2CityBay* MV2CityRoute(int32_t route) {
    return route >= 0 && route < kMV2CityBays ? &gMV2CityBays[route] : nullptr;
}

MV2Object* MV2CityRoutePoint(MV2CityBay* route, int32_t index) {
    if (!route || !route->found) return nullptr;
    switch (index) {
    case 0: return Live(route->door);
    case 1: return Live(route->post);
    case 2: return Live(route->bay);
    default: return nullptr;
    }
}

int32_t MV2InitialiseCityLogic() {
    MV2CurrentLevelWorld current;
    for (int32_t i = 0; i < kMV2CityBays; ++i) {
        MV2CityBay& b = gMV2CityBays[i];
        b.found = 0;
        MV2Object* door = MV2FindObjectByScriptID(b.doorId);
        MV2Object* bay = MV2FindObjectByScriptID(b.bayId);
        MV2Object* post = MV2FindObjectByScriptID(b.postId);
        if (!door || !bay || !post) {
            MV2ErrorBox("Could not find city doors");
            return 0;
        }
        if (door->matrix && bay->matrix) {
            door->matrix->pos = TvV3dAdd(bay->matrix->pos, TvV3dScale(bay->matrix->at, 3.0f));
            TvMatrixUpdate(door->matrix);
            if (door->clump) TvFrameUpdateObjects(door->clump->frame);
        }
        Keep(b.door, door);
        Keep(b.post, post);
        Keep(b.bay, bay);
        // Message 12 gets the address of this local, so a receiver has to read the number during
        // the call. The signs below get theirs by value in p1, as 1 and 2.
        float index = float(i);
        MV2ObjectSendMessage(door, 12, 0, reinterpret_cast<intptr_t>(&index));
        MV2ObjectSendMessage(bay, 12, 0, reinterpret_cast<intptr_t>(&index));
        b.found = 1;
    }
    for (int32_t i = 0; i < 4; ++i)
        Keep(gMV2City.extras[i], MV2FindObjectByScriptID(kExtraIds[i]));
    gMV2City.active = 1;
    InitialiseCityRecord();
    // An incomplete record still counts as success, but the signs are then neither looked up nor
    // numbered. Only a missing bay object or sign makes the function return 0.
    if (!gMV2City.record.recordComplete) return 1;
    for (int32_t i = 0; i < 2; ++i) {
        MV2Object* sign = MV2FindObjectByScriptID(kSignIds[i]);
        Keep(gMV2City.signs[i], sign);
        if (!sign) {
            MV2ErrorBox("Could not find drop point");
            return 0;
        }
        MV2ObjectSendMessage(sign, 12, i + 1, 0);
    }
    return 1;
}

void MV2SetCityActive(int32_t flag) {
    gMV2City.active = flag;
}

void MV2UpdateCity() {
    MV2CurrentLevelWorld current;
    MV2UpdateCityDoorState();
}

void MV2UpdateCityDoorState() {
    MV2CityRecord& r = gMV2City.record;
    const bool open = gMV2City.active && MV2GetEquipmentLevel() > 4;
    const bool bit = (gMV2DayClock.gameClock & kClockBit) != 0;
    int32_t state;
    if (!open)
        state = 2;
    else if (!r.busy)
        state = 1;
    else
        state = bit ? 4 : 3;
    if (state == r.lightState) return;
    r.lightState = state;
    // Indexed by state; row 0 is never reached. Each pair takes one of set-ups 1 and 3 and one of
    // 2 and 4, so all eight lights are covered. Busy at clock 600 has the bit set and gives state
    // 4, set-ups 3 and 2: B0 and B3 off, B1 and B2 on. At 1024 the bit clears, state 3 applies 1
    // and 4, and the pairs swap.
    static constexpr int32_t kSetUps[5][2] = {{0, 0}, {1, 2}, {3, 4}, {1, 4}, {3, 2}};
    SetUp(kSetUps[state][0]);
    SetUp(kSetUps[state][1]);
}

MV2Object* MV2CityCheckDropPoint(MV2Object* object) {
    MV2CityRecord& r = gMV2City.record;
    if (!object || !gMV2City.active || MV2GetEquipmentLevel() < 5 || r.busy) return nullptr;
    // The record's objects are level 0's: on any other level they are gone with their level.
    if ((MV2GetCurrentLevelId() >> 24) != 0) return nullptr;
    for (int32_t i = 0; i < 2; ++i) {
        MV2Object* point = Live(r.dropPoints[i]);
        MV2Object* door = Live(r.dropDoors[i]);
        if (!point || !door) continue;
        // The distance is squared, so this means within 6 units. The first point in reach wins.
        if (DistanceSquared(object, point) < 36.0f) {
            // Copied before the message, because the door may not survive it and its own field
            // could then no longer be read.
            const MV2ObjectHandle handle = door->handle;
            MV2ObjectSendMessage(door, 33, 1, 0);
            gMV2City.lastDropPoint = i;
            return MV2ObjectHandleAlive(handle) ? door : nullptr;
        }
    }
    return nullptr;
}

void MV2CityStartDelivery(MV2Object* object, int32_t dropPointId) {
    MV2CurrentLevelWorld current;
    MV2CityRecord& r = gMV2City.record;
    if (r.busy || (dropPointId != r.dropPointIds[0] && dropPointId != r.dropPointIds[1])) return;
    r.busy = 1;
    Keep(r.delivering, object);
    // Both notifications go in before the cut-scene starts, so MV2CityScript is already listening
    // for events 3 and 16. Event 3 is the one that clears busy.
    MV2MissionInstallNotify(kMV2CityRow, 3);
    MV2MissionInstallNotify(kMV2CityRow, 16);
    SendDoors(24, 1);
    if (dropPointId == r.dropPointIds[0]) {
        r.firstDropPoint = 1;
        MV2PlayCutScene(0x4DFFFF, 0x4D0001);
    } else {
        MV2PlayCutScene(0x4EFFFF, 0x4E0001);
    }
}

void MV2CityReceiveCraft(MV2Object* craft, MV2Object** arriving) {
    if (!craft) return;
    if (arriving && *arriving) MV2ObjectSendMessage(*arriving, 13, 0, 0);
    if (TypeOf(craft) == kDroneType) {
        MV2Object* cargo = nullptr;
        MV2ObjectSendMessage(craft, 39, 0, reinterpret_cast<intptr_t>(&cargo));
        // A drone that brings nothing earns nothing.
        if (cargo && TypeOf(cargo) == kCargoType) {
            // Class and amount are read before message 4 removes the cargo. The amount loses its
            // fraction: 7.9 counts as 7. The drone itself is not removed.
            const int32_t cls = int32_t(MV2ObjectSendMessage(cargo, 13, 0, 0));
            float amount = 0.0f;
            MV2ObjectSendMessage(cargo, 34, 0, reinterpret_cast<intptr_t>(&amount));
            MV2AddClassCount(cls, int32_t(amount));
            MV2ObjectSendMessage(cargo, 4, 0, 0);
        }
        return;
    }
    if (craft == MV2GetPlayerObject()) {
        // The flag shares its bit with kMV2ObjectCollidesWorld, so setting or clearing it also
        // changes what a test of that flag sees.
        craft->typeWord |= kMV2InCityFlag;
        MV2EnterCity();
        return;
    }
    MV2NotifyScripts(craft, 6, 0);
    MV2ObjectSendMessage(craft, 4, 0, 0);
}

void MV2CityCraftExited(MV2Object* craft, MV2CityBay* bay) {
    if (craft && !IsPlayerSub(craft)) craft->typeWord &= ~kMV2InCityFlag;
    if (MV2Object* b = bay ? Live(bay->bay) : nullptr) MV2ObjectSendMessage(b, 33, 1, 0);
}

intptr_t MV2CityDispatchCraft(MV2Object* craft, int32_t bayIndex, MV2Object* target) {
    if (!craft || bayIndex < 0 || bayIndex >= kMV2CityBays) return 0;
    if (IsPlayerSub(craft) && craft->matrix) {
        MV2SetCameraMatrix(craft->matrix);
        MV2SetCameraMode(2);
        // The play mode is entered between frames, with no world current: the point is looked
        // for in the level's.
        MV2CurrentLevelWorld level;
        if (MV2Object* point = MV2FindObjectByScriptID(kCameraPoint)) MV2MoveCameraToObject(point);
    }
    // Out through the bay, then to the target: first near it, then close.
    if (target) {
        // Orders are stacked, so they are given in reverse: the last approach, with 2, goes in
        // first, the wider one with 5 over it, and the bay route on top. If the first push fails,
        // the wider order is skipped rather than written over the closer one.
        MV2SubAIOrderGoTo(craft, target, 2.0f);
        if (MV2SubAIPushCommand(craft)) MV2SubAISetGoTo(craft, target, 5.0f);
        MV2SubAIPushCommand(craft);
    }
    MV2SubAIPlaceOnCityRoute(craft, bayIndex);
    if (!IsPlayerSub(craft)) craft->typeWord &= ~kMV2InCityFlag;
    MV2Object* bay = Live(gMV2CityBays[bayIndex].bay);
    return bay ? MV2ObjectSendMessage(bay, 33, 1, 0) : 0;
}

MV2Object* MV2CityLaunchCraft(int32_t type, int32_t bay, MV2Object* target) {
    // LaunchThroughBay indexes the table unchecked, and this is the one launch whose bay comes
    // from the caller.
    if (bay < 0 || bay >= kMV2CityBays) return nullptr;
    MV2ObjectHandler brain = type == kCarrierType ? gMV2CityBrains.carrier : MV2SubAIBrain;
    return LaunchThroughBay(type, bay, brain, target);
}

MV2Object* MV2CityLaunchDrone(int32_t site) {
    return LaunchThroughBay(kDroneType, kDroneBay, gMV2CityBrains.drone, MV2MiningGetSiteObject(site));
}

MV2Object* MV2CityLaunchRepairDrone(int32_t, MV2Object* target) {
    return LaunchThroughBay(kRepairDroneType, kRepairBay, gMV2CityBrains.repairDrone, target);
}

void MV2CityReleaseCraft(MV2Object* craft, MV2Object** object) {
    if (!craft) return;
    if (object && *object) MV2ObjectSendMessage(*object, 13, 0, 0);
    // Only the player's craft has a view and controls to hand back: the HUD mode saved by
    // MV2EnterCity, camera mode 1, and MV2PlayerHandler, sent with the same message 29 that gives
    // launched craft their brains.
    if (craft == MV2GetPlayerObject()) {
        MV2HudSetMode(g_savedHudMode);
        MV2SetCameraMode(1);
        MV2SetLetterbox(2);
        MV2ObjectSendMessage(craft, 31, 0, 0);
        MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2PlayerHandler));
        MV2ObjectSendMessage(craft, 1, 1, 0);
    }
    craft->typeWord |= kMV2InCityFlag;
}

void MV2EnterCity() {
    g_savedHudMode = MV2HudGetMode();
    gMV2GameState.requested = 9;
    MV2Object* player = MV2GetPlayerObject();
    if (player && player->typeHandler == MV2SubmarineHandler && player->privateData)
        MV2BroadcastToolCommand(player->privateData, 39, 0, 0);
}

int32_t MV2CityScript(MV2Object* object, int32_t message, intptr_t a, intptr_t b) {
    if (message != kMV2ScriptEvent) return 1;
    MV2CityRecord& r = gMV2City.record;
    // With busy clear, drop points can accept again and the next light update leaves the
    // alternating states 3 and 4.
    if (a == 3) {
        MV2SetCameraMode(1);
        MV2MissionRemoveNotify(kMV2CityRow, 3);
        r.busy = 0;
    } else if (a == 16 && !object && (b == 26 || b == 28)) {
        // Reverses the message 24 that began the delivery, then plays the sound at each drop door
        // that is still there.
        SendDoors(24, 0);
        for (MV2ObjectRef& ref : r.dropDoors)
            if (MV2Object* door = Live(ref); door && door->matrix)
                MV2PlaySoundAt(&door->matrix->pos, 20.0f, kDoorSound, 0, 0, 0);
        MV2MissionRemoveNotify(kMV2CityRow, 16);
    }
    return 1;
}
