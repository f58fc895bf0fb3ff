// The remote vehicle tool and the vehicle's handler.
#include "game/player/remotevehicle.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/camera.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/submarines.h"
#include "game/frontend/gameover.h"
#include "game/frontend/hud.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/commands.h"
#include "game/player/playercraft.h"
#include "game/player/shots.h"
#include "game/player/tools.h"
#include "shell/gamemain.h"

namespace {

// Passed by address to the allocator when a tool is created. Refs taken from this list go back to
// it when the tool is dropped.
TvFreeList* g_refs = nullptr;
// One request flag shared by all vehicles. It stays set until a recall goes through or a launch
// clears it, and counts only for the vehicle the player steers.
int32_t g_recallKey = 0;

const TvV3d kDrive{0.0f, 50.0f, 0.0f};

// The tool's word holds the address of its MV2RovRef, 0 when it has none. Null also comes back
// once the vehicle's handle has died.
MV2Object* Vehicle(MV2Tool* tool) {
    auto* ref = tool ? reinterpret_cast<MV2RovRef*>(tool->word) : nullptr;
    return ref ? MV2GetObjectRef(&ref->vehicle) : nullptr;
}

MV2SubData* Sub(MV2Object* o) {
    return static_cast<MV2SubData*>(o->privateData);
}

// The signed difference keeps the test right when the 32-bit clock wraps: with waitUntil 0x100 and
// the clock at 0xFFFFFF00 it is -512, so the wait still runs.
bool Expired(const MV2RovDock* d) {
    return int32_t(MV2ShotClock() - d->waitUntil) >= 0;
}

// Falls back from the main camera to the player's craft, then to the zero vector, so callers need
// no null test.
TvV3d CameraPosition() {
    if (gMV2MainCamera && gMV2MainCamera->object.frame) return TvFrameGetLTM(gMV2MainCamera->object.frame)->pos;
    MV2Object* p = MV2GetPlayerObject();
    return p && p->matrix ? p->matrix->pos : TvV3d{};
}

// The dock frame, a frame of the carrier, while the carrier lives; null once it has died.
TvFrame* DockFrame(MV2RovDock* d) {
    // The frame pointer itself can't tell that its owner is gone, so the carrier's handle is asked
    // before each use. Once cleared, the dock is not looked up again.
    if (d->dock && !MV2GetObjectRef(&d->carrier)) d->dock = nullptr;
    return d->dock;
}

// One length of the up axis below the dock: a dock at height 10 with a unit up axis pointing
// upwards gives height 9. Nearness for docking is measured from here, not from the dock itself.
TvV3d EntryPoint(TvFrame* dock) {
    const TvMatrix* m = TvFrameGetLTM(dock);
    return TvV3dSub(m->pos, m->up);
}

void SetWorldMatrix(MV2Object* vehicle, const TvMatrix* m) {
    if (!vehicle->matrix) return;
    *vehicle->matrix = *m;
    MV2ShotSyncFrame(vehicle);
}

// The caller has already checked that the wait is over. A docked vehicle is sent out, one that is
// already out is only taken over again, and one on its way back is left alone.
void Launch(MV2Object* vehicle, MV2RovDock* d) {
    const uint32_t now = MV2ShotClock();
    // Only levels whose id has 4 in its top byte allow a launch. The half-second wait keeps a
    // repeated use from restarting the sound at once.
    if ((gMV2Level.currentLevelId >> 24) != 4) {
        d->waitUntil = now + 500;
        const TvV3d at = CameraPosition();
        MV2ShotPlayAt(at, 5.0f, "MAPNOTAVAILABLE", 0);
        return;
    }
    if (!d->launched) {
        MV2TakeControlOfCraft(vehicle);
        MV2SetCameraMode(0);
        d->launched = 1;
        d->waitUntil = now + 2000;
        // Creation set these flags to 0, so without this the vehicle would stay undrawn and
        // untouchable outside the dock.
        if (vehicle->clump) MV2SetAllAtomicFlags(vehicle->clump, kTpAtomicCollisionTest | kTpAtomicRender);
        if (TvFrame* dock = DockFrame(d); dock && vehicle->matrix) {
            const TvV3d pos = vehicle->matrix->pos;
            *vehicle->matrix = *TvFrameGetLTM(dock);
            vehicle->matrix->pos = pos;
            MV2ShotSyncFrame(vehicle);
        }
        if (vehicle->matrix) {
            // Pushes against the up axis, out of the dock towards the entry point.
            const TvV3d push = TvV3dScale(vehicle->matrix->up, -0.5f);
            MV2AddForce(vehicle, &push);
        }
        Sub(vehicle)->rightingOffset = kDrive;
    } else if (!d->returning) {
        d->waitUntil = now + 2000;
        MV2TakeControlOfCraft(vehicle);
    } else {
        return;
    }
    MV2ObjectSendMessage(vehicle, 11, 1, 0);
    // A request left over from earlier would otherwise call the vehicle back as soon as the new
    // wait ends.
    g_recallKey = 0;
}

// Runs on each update while the vehicle is out and not returning. Near the entry point a request
// starts the docking; farther away it only hands control to the player's sub and leaves the
// vehicle where it is.
void Recall(MV2Object* vehicle, MV2RovDock* d) {
    MV2SubData* s = Sub(vehicle);
    s->rightingOffset = kDrive;
    const bool controlled = vehicle == MV2GetPlayerObject();
    TvFrame* dock = DockFrame(d);
    // A request that fails this test is kept, so one made during the two-second wait is answered
    // by the first update after it.
    if (!Expired(d) || !(d->recallRequest || (controlled && g_recallKey)) || !dock || !vehicle->matrix)
        return;
    d->recallRequest = 0;
    g_recallKey = 0;
    MV2Object* sub = MV2GetPlayerSub();
    // Squared distance for a reach of 2.5 units: 2.4 away gives 5.76 and docks, 2.6 gives 6.76 and
    // does not.
    if (MV2ShotDistanceSquared(vehicle->matrix->pos, EntryPoint(dock)) < 6.25f) {
        if (MV2GetCameraMode() == 1) MV2ShotPlayAt(CameraPosition(), 1.0f, "DOCKINGAMBIENT", 0);
        d->returning = 1;
        if (sub) {
            d->waitUntil = MV2ShotClock() + 2000;
            MV2TakeControlOfCraft(sub);
            MV2SetCameraMode(0);
        }
        // Takes back the drive set at the top, so that it does not work against the pull to the
        // dock.
        s->rightingOffset = {};
    } else if (sub && sub != MV2GetPlayerObject()) {
        d->waitUntil = MV2ShotClock() + 2000;
        MV2TakeControlOfCraft(sub);
    }
}

// Each update covers a tenth of the remaining way, so the speed depends on the update rate. From
// 2.5 units, with a still dock and no other movement, the vehicle is within the 0.2 unit limit
// after 24 updates.
void Return(MV2Object* vehicle, MV2RovDock* d) {
    TvFrame* frame = DockFrame(d);
    if (!frame || !vehicle->matrix) return;
    const TvMatrix* dock = TvFrameGetLTM(frame);
    TvMatrix* m = vehicle->matrix;
    m->pos = TvV3dAdd(m->pos, TvV3dScale(TvV3dSub(dock->pos, m->pos), 0.1f));
    if (MV2ShotDistanceSquared(m->pos, dock->pos) < 0.04f) {
        MV2SetCameraMode(1);
        // With launched cleared, later updates take the docked branch of the handler, which holds
        // the vehicle on the dock.
        d->launched = d->returning = 0;
        MV2ObjectSendMessage(vehicle, 11, 0, 0);
        SetWorldMatrix(vehicle, dock);
        return;
    }
    // A tenth of the way towards the dock's orientation, kept orthonormal.
    m->at = MV2ShotUnit(TvV3dAdd(m->at, TvV3dScale(TvV3dSub(dock->at, m->at), 0.1f)));
    m->up = MV2ShotUnit(TvV3dAdd(m->up, TvV3dScale(TvV3dSub(dock->up, m->up), 0.1f)));
    // Blending leaves the axes slightly off square. The at axis keeps its direction and up is
    // rebuilt from at and right, which are already unit length and perpendicular, so it needs no
    // scaling.
    m->right = MV2ShotUnit(TvV3dCross(m->up, m->at));
    m->up = TvV3dCross(m->at, m->right);
    MV2ShotSyncFrame(vehicle);
}

// A touch that gets past the first two tests breaks off a return, so the player must ask for the
// recall again, and marks the contact for message 68.
intptr_t Touch(MV2Object* vehicle, MV2RovDock* d, int32_t message, intptr_t p1, intptr_t p2) {
    MV2Object* other = reinterpret_cast<MV2Object*>(p2);
    if (message == 14 && other && other->type && (other->type->words[7] & kMV2TypeCollisionTree)) return 1;
    // Leaving or entering the dock brings the vehicle against its carrier, which must not count as
    // a collision then.
    if (message == 14 && other && other == MV2GetObjectRef(&d->carrier) && (!Expired(d) || d->returning))
        return 0;
    Sub(vehicle)->rightingOffset = kDrive;
    d->returning = 0;
    d->contact = 1;
    if (!d->launched) return 0;
    return MV2SubmarineHandler(vehicle, message, p1, p2);
}

} // namespace

void MV2SetRovRecallKey(int32_t on) {
    g_recallKey = on;
}

// The dock data lies directly behind the submarine data in the same private block. The handler and
// size tests prove that layout before the pointer is formed; any other object, or null, gives
// null.
MV2RovDock* MV2GetRovDock(MV2Object* vehicle) {
    if (!vehicle || !vehicle->type || vehicle->typeHandler != MV2RovHandler ||
        vehicle->type->privateDataSize < sizeof(MV2SubData) + sizeof(MV2RovDock) || !vehicle->privateData)
        return nullptr;
    return reinterpret_cast<MV2RovDock*>(static_cast<MV2SubData*>(vehicle->privateData) + 1);
}

// Extends the submarine handler: cases that break go on to it, those that return keep the message.
// Messages 96 and 3 come before the dock lookup because they size and set up the data it needs.
intptr_t MV2RovHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) {
        const intptr_t r = MV2SubmarineHandler(object, 96, p1, p2);
        if (p2) *reinterpret_cast<intptr_t*>(p2) += intptr_t(sizeof(MV2RovDock));
        return r;
    }
    if (message == 3) {
        if (!MV2SubmarineHandler(object, 3, p1, p2)) return 0;
        MV2RovDock* d = MV2GetRovDock(object);
        if (!d) return 0;
        *d = MV2RovDock{};
        MV2ObjectSendMessage(object, 0, 1, 0);
        MV2ObjectSendMessage(object, 11, 0, 0);
        // Hides the vehicle and takes it out of collision tests until its first launch.
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 0);
        MV2ShotSyncFrame(object);
        return 1;
    }
    MV2RovDock* d = MV2GetRovDock(object);
    if (!d) return MV2SubmarineHandler(object, message, p1, p2);
    auto out = [p2](intptr_t v) {
        if (p2) *reinterpret_cast<intptr_t*>(p2) = v;
    };
    switch (message) {
    case 2: {
        if (object->energy <= 0.0f) MV2StartGameOver(1000);
        MV2Object* carrier = MV2GetObjectRef(&d->carrier);
        if (!d->launched) {
            // The vehicle is put back on the dock before the submarine update, so it follows the
            // moving carrier.
            if (TvFrame* dock = DockFrame(d)) SetWorldMatrix(object, TvFrameGetLTM(dock));
            // The submarine update may end the vehicle (its death path): its data is touched
            // again only while its handle lives.
            const MV2ObjectHandle handle = object->handle;
            const intptr_t r = MV2SubmarineHandler(object, message, p1, p2);
            if (carrier && MV2ObjectHandleAlive(handle)) {
                const MV2SubDefinition* def = MV2GetSubDefinition(object);
                if (def) MV2StopObjectSound(object, def->soundId, &Sub(object)->soundSlot);
            }
            return r;
        }
        if (d->returning) Return(object, d);
        else Recall(object, d);
        break;
    }
    // The parameter is inverted: 0 marks the vehicle as launched, anything else as docked. Message
    // 13 with 0 answers in the same sense, 1 for docked.
    case 12: d->launched = p1 == 0; return 1;
    case 13: out(p1 == 0 ? (d->launched ? 0 : 1) : d->returning); return 1;
    case 14:
    case 19: return Touch(object, d, message, p1, p2);
    case 53:
        // The use key while the vehicle is steered asks for the recall; not while the wait after
        // a launch runs, when the key still held from the launch would send it back at once.
        if (object == MV2GetPlayerObject() && Expired(d)) g_recallKey = 1;
        return 1;
    // Unlike the use key, this request works whoever is steering, but it still has to wait for the
    // running delay.
    case 63: d->recallRequest = 1; return 1;
    case 68: {
        MV2Object* sub = MV2GetPlayerSub();
        int32_t near = 0;
        TvFrame* dock = DockFrame(d);
        if (dock && object->matrix && sub && sub->matrix && !d->contact &&
            MV2ShotDistanceSquared(object->matrix->pos, EntryPoint(dock)) < 6.25f) {
            const TvV3d from = object->matrix->pos;
            near = MV2HasLineOfSight(TpWorldGetCurrent(), &from, &sub->matrix->pos, object, sub) ? 1 : 0;
        }
        out(near);
        // A touch spoils only the next query; the one after it is judged afresh.
        d->contact = 0;
        return 1;
    }
    case 75:
        if (!d->launched) return 0;
        break;
    default: break;
    }
    return MV2SubmarineHandler(object, message, p1, p2);
}

int32_t MV2RovToolHandler(MV2Tool* tool, int32_t command, intptr_t p1, intptr_t p2) {
    MV2Object* vehicle = Vehicle(tool);
    MV2RovDock* d = MV2GetRovDock(vehicle);
    switch (command) {
    case 3: {
        auto* ref = static_cast<MV2RovRef*>(
            MV2ShotGunDataAlloc(&g_refs, sizeof(MV2RovRef), "Could not create free list for rov tool", nullptr));
        if (!ref || !tool) return 0;
        *ref = MV2RovRef{};
        tool->word = reinterpret_cast<uintptr_t>(ref);
        auto* carrier = reinterpret_cast<MV2Object*>(p2);
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        MV2Object* made = MV2CreateObject(kMV2RovType, origin, nullptr);
        MV2RovDock* dock = MV2GetRovDock(made);
        if (!dock) {
            if (made) MV2ObjectSendMessage(made, 4, 0, 0);
            return 0;
        }
        MV2SetObjectRef(&ref->vehicle, made);
        MV2SetObjectRef(&ref->carrier, carrier);
        dock->contact = 0;
        MV2SetObjectRef(&dock->carrier, carrier);
        // Ends the wait at once, so a new tool can be used immediately.
        dock->waitUntil = MV2ShotClock();
        dock->dock = carrier && carrier->clump ? MV2FindFrameByTag(carrier->clump, kMV2RovDockTag) : nullptr;
        // A craft without a dock frame cannot carry the vehicle: the tool is refused and lets go
        // of what it made.
        if (!dock->dock) {
            MV2ObjectSendMessage(made, 4, 0, 0);
            TvFreeListFree(g_refs, ref);
            tool->word = 0;
            return 0;
        }
        return 1;
    }
    case 4:
        if (vehicle) MV2ObjectSendMessage(vehicle, 4, 0, 0);
        if (tool && tool->word) TvFreeListFree(g_refs, reinterpret_cast<void*>(tool->word));
        if (tool) tool->word = 0;
        return 1;
    case 2:
        // The vehicle has died, so its tool is taken from the carrier. The selection moves on
        // before the removal, and the size test guards reading the carrier's private data as
        // submarine data.
        if (tool && !vehicle) {
            auto* ref = reinterpret_cast<MV2RovRef*>(tool->word);
            MV2Object* carrier = ref ? MV2GetObjectRef(&ref->carrier) : nullptr;
            if (carrier && carrier->type && carrier->type->privateDataSize >= sizeof(MV2SubData)) {
                MV2ToolList* list = &Sub(carrier)->tools;
                MV2SelectNextTool(list);
                MV2RemoveTool(list, 6);
            }
        }
        return 1;
    case 13:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = vehicle;
        return 1;
    case 34:
        // Reports the vehicle only while it is out, whereas command 13 reports it docked as well.
        if (p2) *reinterpret_cast<MV2Object**>(p2) = d && d->launched ? vehicle : nullptr;
        return 1;
    case 53:
        if (vehicle && d && Expired(d)) {
            Launch(vehicle, d);
            // A first launch refused by the level leaves launched at 0 and the charges untouched.
            if (d->launched && tool) tool->charges = -1;
        }
        return 1;
    case 57:
        if (auto* icon = reinterpret_cast<MV2ToolIcon*>(p2)) {
            uint32_t colour = kMV2HudColour & 0xFFFFFFu;
            // The launched colour takes precedence over the one for a level that allows no launch.
            if (d && d->launched) colour = 0xFFFF00u;
            else if ((gMV2Level.currentLevelId >> 24) != 4) colour = 0xFF0000u;
            *icon = {50, colour};
        }
        return 1;
    default: return MV2DefaultToolHandler(tool, command, p1, p2);
    }
}
