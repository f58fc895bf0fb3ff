/*
 * Finds level objects by script id, sends them messages and settles what each may be handed
 * through message 12. Binding a table looks up each id, gives the object the address of its handle
 * slot, then offers a callback. MV2RowMessage12Kind compares the object's handlers with two lists,
 * and Give replaces the callback with 0 when the kinds differ. A table must be bound before it is
 * searched for live objects, because that search relies on the pointers and handles the bind
 * stored.
 */
#include "game/missions/rowkit.h"

#include "engine/core/matrix.h"
#include "engine/world/world.h"
#include "game/frontend/hudmessages.h"
#include "game/creatures/drones.h"
#include "game/creatures/eel.h"
#include "game/creatures/heat.h"
#include "game/creatures/leapramp.h"
#include "game/creatures/mumspores.h"
#include "game/creatures/pond.h"
#include "game/creatures/pirates.h"
#include "game/creatures/repairdrone.h"
#include "game/creatures/submarines.h"
#include "game/creatures/turrets.h"
#include "game/effects/prelight.h"
#include "game/effects/sonic.h"
#include "game/effects/sparks.h"
#include "game/missions/blocks.h"
#include "game/missions/breakables.h"
#include "game/missions/creatureprops.h"
#include "game/missions/dragstone.h"
#include "game/missions/fanrocket.h"
#include "game/missions/locator.h"
#include "game/missions/machinery.h"
#include "game/missions/mission35objects.h"
#include "game/missions/missionprops.h"
#include "game/missions/orbstation.h"
#include "game/missions/stickycharges.h"
#include "game/missions/switches.h"
#include "game/player/flares.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/utilities.h"
#include "game/objects/levels.h"
#include "game/player/playercraft.h"
#include "shell/cdaudio.h"

uint32_t MV2RowNow() {
    return MV2GetGameTime();
}

uint32_t MV2RowLevelNumber() {
    // Only the top byte counts: an id of 0x05000012 gives 5.
    return MV2GetCurrentLevelId() >> 24;
}

MV2Object* MV2RowFind(uint32_t scriptId) {
    return MV2FindObjectByScriptID(int32_t(scriptId));
}

intptr_t MV2RowSend(uint32_t scriptId, int32_t message, intptr_t p1, intptr_t p2) {
    MV2Object* object = MV2RowFind(scriptId);
    // A 0 may mean that the object is missing or that its handler answered 0, so callers that need
    // to tell these apart must look the object up themselves.
    return object ? MV2ObjectSendMessage(object, message, p1, p2) : 0;
}

MV2Object* MV2RowPlayer() {
    return MV2GetPlayerObject();
}

float MV2RowDistanceSquared(MV2Object* a, MV2Object* b) {
    // Each null stands for the player's object, so two nulls measure the player against itself and
    // give 0. The -1 for a missing object or matrix is below any squared range, so a caller
    // testing for nearness must rule out negative results first.
    if (!a) a = MV2RowPlayer();
    if (!b) b = MV2RowPlayer();
    if (!a || !b || !a->matrix || !b->matrix) return -1.0f;
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    return TvV3dDot(d, d);
}

float MV2RowPlayerDistanceSquared(MV2Object* object) {
    MV2Object* player = MV2RowPlayer();
    // Null is caught here because MV2RowDistanceSquared would take it for the player and answer 0,
    // making a missing object look as near as possible.
    if (!player || !object) return 1e30f;
    return MV2RowDistanceSquared(player, object);
}

int32_t MV2RowType(const MV2Object* object) {
    return object ? int32_t(object->typeWord & kMV2ObjectTypeMask) : -1;
}

int32_t MV2RowCutScene(uint32_t recordId, uint32_t actorId) {
    return MV2PlayCutScene(recordId, actorId);
}

void MV2RowMusic(int32_t repeat, const int32_t* tracks, int32_t count) {
    // The tracks are added in array order before the music starts; with a count of 0 the start is
    // still called.
    for (int32_t i = 0; i < count; ++i)
        MV2AddMusicTrack(tracks[i], repeat);
    MV2StartMusic();
}

void MV2RowBindTable(MV2RowTable& table, MV2ObjectCallback callback, MV2LeverNotify levers) {
    for (int32_t i = 0; i < table.count; ++i) {
        // Cleared before the lookup, so an id without an object ends with a zero handle and a null
        // pointer instead of what an earlier bind left there.
        table.handles[i] = 0;
        MV2Object* object = MV2RowFind(table.ids[i]);
        table.objects[i] = object;
        if (!object) continue;
        MV2ObjectSendMessage(object, 17, 0, reinterpret_cast<intptr_t>(&table.handles[i]));
        if (MV2RowType(object) == 42) continue;
        // Touch sensors and leap ramps take the else branch too, but they keep another kind of
        // callback, so Give sends them message 12 with 0 as its second word.
        if (MV2RowMessage12Kind(object) == MV2RowMessage12::kLeverNotify)
            MV2RowGiveCallback(object, levers);
        else
            MV2RowGiveCallback(object, callback);
    }
}

namespace {
// The handlers and brains whose message 12 reads its second word as a value, not a callback.
// (Breakables and weights keep theirs and call it when destroyed: they are handed the row's.)
const MV2ObjectHandler kValueAtMessage12[] = {
    MV2SlidingMachineHandler, MV2PanelDoorHandler, MV2DragStoneHandler, MV2FanHandler,
    MV2DummyObjectHandler, MV2AntennaHandler, MV2BurrowTongueHandler, MV2BlockHandler,
    MV2LightingZoneHandler, MV2FloatingChargeHandler,
    MV2SkippingChargeHandler, MV2StickyChargeHandler, MV2GuidedMissileHandler, MV2Type355Handler,
    MV2Type340Handler, MV2ProcessObjectHandler, MV2SparksHandler, MV2SonicBlastHandler,
    MV2FlareHandler, MV2StunDartHandler, MV2MissileHandler, MV2PinHandler, MV2DrillHandler,
    MV2TurretBaseHandler, MV2EelBossHandler, MV2EelBoltEndHandler, MV2EelBoltShotHandler,
    MV2SilentMumLaserHandler, MV2SporeDebrisHandler, MV2DroneBrain, MV2RepairDroneBrain,
    MV2PondyHandler,
};

// The handlers that keep a callback of a kind other than the object callback.
const struct {
    MV2ObjectHandler handler;
    MV2RowMessage12 kind;
} kOtherCallbacks[] = {
    {MV2LeverSwitchHandler, MV2RowMessage12::kLeverNotify},
    {MV2TouchSensorHandler, MV2RowMessage12::kTouchCallback},
    {MV2LeapRampHandler, MV2RowMessage12::kLeapFilter},
};

// An object matches by its type handler or by its override, so one whose override is listed is
// classed by it even when its type handler is not.
bool Runs(const MV2Object* object, MV2ObjectHandler h) {
    return object->typeHandler == h || object->overrideHandler == h;
}

// Message 12 to the object, its second word the callback's when the object keeps that kind.
void Give(MV2Object* object, MV2RowMessage12 kind, intptr_t p1, intptr_t word) {
    if (!object) return;
    // The message goes out even when the kinds differ, since `p1` still has to arrive; only the
    // function word is held back.
    MV2ObjectSendMessage(object, 12, p1, MV2RowMessage12Kind(object) == kind ? word : 0);
}
} // namespace

// The value list is searched first, then the other callback kinds, and a handler in neither is
// taken to keep an object callback. A new handler that uses message 12's second word differently
// therefore needs an entry above, or it will receive a function's address as its value.
MV2RowMessage12 MV2RowMessage12Kind(const MV2Object* object) {
    if (!object) return MV2RowMessage12::kValue;
    for (MV2ObjectHandler h : kValueAtMessage12)
        if (Runs(object, h)) return MV2RowMessage12::kValue;
    for (const auto& other : kOtherCallbacks)
        if (Runs(object, other.handler)) return other.kind;
    return MV2RowMessage12::kCallback;
}

void MV2RowGiveCallback(MV2Object* object, MV2ObjectCallback callback, intptr_t p1) {
    Give(object, MV2RowMessage12::kCallback, p1, MV2FunctionWord(callback));
}
void MV2RowGiveCallback(MV2Object* object, MV2LeverNotify notify, intptr_t p1) {
    Give(object, MV2RowMessage12::kLeverNotify, p1, MV2FunctionWord(notify));
}
void MV2RowGiveCallback(MV2Object* object, MV2TouchCallback callback, intptr_t p1) {
    Give(object, MV2RowMessage12::kTouchCallback, p1, MV2FunctionWord(callback));
}

int32_t MV2RowTableIndex(const MV2RowTable& table, uint32_t id) {
    // With duplicate ids the first entry answers for all of them.
    for (int32_t i = 0; i < table.count; ++i)
        if (table.ids[i] == id) return i;
    return -1;
}

MV2Object* MV2RowTableObject(const MV2RowTable& table, uint32_t id) {
    const int32_t i = MV2RowTableIndex(table, id);
    // The stored pointer may outlive its object, so the handle decides whether it is still good,
    // and the pointer is returned without being read.
    if (i < 0 || !table.objects[i] || !MV2ObjectHandleAlive(table.handles[i])) return nullptr;
    return table.objects[i];
}

void MV2RowClumpInWorld(MV2Object* object, int32_t inWorld) {
    if (!object || !object->clump) return;
    // Removal uses the world that holds the clump, whichever that is, while insertion happens only
    // when the clump is in no world at all.
    TpWorld* world = TpClumpGetWorld(object->clump);
    if (inWorld && !world && MV2World) TpWorldAddClump(MV2World, object->clump);
    else if (!inWorld && world) TpWorldRemoveClump(world, object->clump);
}

MV2Object* MV2RowNextWorldObject(MV2Object* after) {
    if (!MV2World) return nullptr;
    // The walk resumes from the clump of `after`, so that object must still exist at the next
    // call. One that has lost its clump starts the walk again from the first.
    TpClump* clump = after && after->clump ? MV2GetNextWorldClump(MV2World, after->clump)
                                           : MV2GetFirstWorldClump(MV2World);
    // Clumps that belong to no game object are passed over.
    for (; clump; clump = MV2GetNextWorldClump(MV2World, clump))
        if (MV2Object* object = MV2GetClumpObject(clump)) return object;
    return nullptr;
}
