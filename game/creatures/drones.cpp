// The drone brain, the drone station and the pick-up of a station by a carrying craft.
#include "game/creatures/drones.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/subai.h"
#include "game/creatures/submarines.h"
#include "game/effects/effects.h"
#include "game/missions/missions.h"
#include "game/objects/budgets.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"

namespace {

// Runs three linked behaviours by numbered messages. MV2DroneBrain layers docking and a carried
// object over the SubAI brain. MV2DroneHandler runs a station, whose claws and lift move through a
// state machine that takes loads into a cargo table. MV2DronePickUp puts MV2DroneCarryHandler on a
// carrier; after each of the carrier's own updates, that handler draws it above the station and
// drops objects there one by one. The carrier and its station meet through g_stations, so a
// station must have been created by message 3 before the carrying can work.
constexpr uint16_t kEmpty = 461;
const TvV3d kAxisY{0.0f, 1.0f, 0.0f};

// Shared by the brains: message 32 allocates from it, message 4 gives the data back, and
// MV2ShutdownDrones destroys it.
TvFreeList* g_drones = nullptr;
// The level's two drone stations.
MV2ObjectRef g_stations[2];
// The player's camera mode kept while the player carries a station.
int32_t g_savedCameraMode = 0;
// The station whose update runs, and the last object its lift scan met.
MV2Object* g_updating = nullptr;
MV2Object* g_touching = nullptr;
// The load the updating station's closed claws hold: in the claws, not lying on the lift.
MV2Object* g_holding = nullptr;

// The type test comes before the cast, since privateData has another layout for other types. The
// answer may still be null.
MV2Drone* Station(MV2Object* object) {
    return object && MV2TypeOf(object) == 65 ? static_cast<MV2Drone*>(object->privateData) : nullptr;
}

void ZeroMotion(MV2Object* object) {
    if (object->body) {
        object->body->velocity = {};
        object->body->angularVelocity = {};
    }
}

// The object must have a matrix; it is written without a test.
void Place(MV2Object* object, const TvV3d& at) {
    object->matrix->pos = at;
    MV2SyncObjectFrame(object);
}

// Brain update: docking phases and the carried object.
void BrainUpdate(MV2Object* craft, MV2DroneBrainData* d) {
    MV2SubAICommand* frame = MV2SubAIGetCommand(craft);
    // Docking starts when a go-to order has reached phase 3 and the type 43 target accepts the
    // craft. The held position starts at the craft's own, so that the glide begins without a jump.
    if (frame && frame->code == kMV2SubAIGoTo && frame->goTo.phase == 3) {
        MV2Object* target = MV2SubAICommandGetTarget(frame);
        if (target && MV2TypeOf(target) == 43 && MV2MiningDockCraft(target, craft)) {
            d->phase = 0;
            MV2SetObjectRef(&d->dock, target);
            d->held = craft->matrix->pos;
            MV2SubAISetIdle(craft);
        }
    }
    // Read again because the block above may just have set the craft idle; docking then starts in
    // this same update.
    frame = MV2SubAIGetCommand(craft);
    MV2Object* docked = MV2GetObjectRef(&d->dock);
    if (frame && frame->code == kMV2SubAIIdle && docked && docked->matrix) {
        const TvV3d dock = docked->matrix->pos;
        // The phases run 0, 1, 4 on the way in and 3, 2 on the way out. Phase 4 has no case: the
        // craft is only pinned in place until message 40 sets phase 3.
        switch (d->phase) {
        case 0: {
            const TvV3d target = TvV3dAdd(dock, {0.0f, 2.0f, 0.0f});
            const TvV3d e = TvV3dSub(d->held, target);
            // Removes 5 % of the remaining offset per update, so 2 units become 1.9. The phase
            // ends once the offset is under 0.1 units, as 0.01 is a squared length.
            d->held = TvV3dSub(d->held, TvV3dScale(e, 0.05f));
            if (TvV3dDot(e, e) < 0.01f) {
                d->phase = 1;
                MV2ObjectSendMessage(docked, 33, 1, 0);
            }
            break;
        }
        case 1: {
            MV2ObjectSendMessage(craft, 8, 0, 0);
            // The craft sinks from 2 above the dock to 2 below it, by 1 % of the remaining way per
            // update. From 4 units it takes about 370 updates to come within 0.1.
            const float e = d->held.y - (dock.y - 2.0f);
            d->held.y -= 0.01f * e;
            if (e < 0.1f) {
                // The dock gets message 33 with 1 when a vertical move begins and with 0 when it
                // ends, here and on the way out.
                MV2ObjectSendMessage(docked, 33, 0, 0);
                d->phase = 4;
                MV2MiningStartLoading(docked);
            }
            break;
        }
        case 2: {
            const float e = (dock.y + 2.0f) - d->held.y;
            d->held.y += 0.01f * e;
            if (e < 0.1f) {
                MV2MiningReleaseSite(docked);
                MV2ObjectSendMessage(docked, 33, 0, 0);
                MV2SubAIOrderCityRoute(craft, 3);
            }
            break;
        }
        case 3:
            d->phase = 2;
            // The rise starts from a fixed point 2 below the dock, wherever the craft was before.
            d->held = TvV3dAdd(dock, {0.0f, -2.0f, 0.0f});
            MV2ObjectSendMessage(docked, 33, 1, 0);
            break;
        default: break;
        }
        // Reached in every phase, also those that move nothing. Zeroing the motion keeps speed
        // from building up while the position is dictated here.
        Place(craft, d->held);
        ZeroMotion(craft);
    }
    // A craft at half its initial energy or less, or with a cargo level under 0.25, lets its load
    // go. This comes before the carrying below, so a dropped load is not moved once more.
    const float initial = MV2InitialEnergy(craft);
    if (d->cargoLevel < 0.25f || craft->energy <= 0.5f * initial)
        MV2ObjectSendMessage(craft, 39, 0, 0);
    // The load takes the craft's axes and hangs 0.4 below it along world Y. Its previous position
    // is set to the same point, so the two show no movement between them.
    if (MV2Object* carried = MV2GetObjectRef(&d->carried)) {
        TvMatrix* m = carried->matrix;
        const TvMatrix* c = craft->matrix;
        m->right = c->right;
        m->up = c->up;
        m->at = c->at;
        const TvV3d at = TvV3dAdd(c->pos, {0.0f, -0.4f, 0.0f});
        Place(carried, at);
        carried->previousPosition = at;
        ZeroMotion(carried);
    }
}

// Tests a cylinder along the station's own up axis, so it also holds for a tilted station: radius
// 2, from 1 below to 6 above. An object 1.5 to the side is inside; one 1.5 along both right and at
// is not, as 4.5 exceeds 4.
bool InReach(MV2Object* drone, MV2Object* object) {
    if (!object || !object->matrix) return false;
    const TvMatrix* m = drone->matrix;
    const TvV3d d = TvV3dSub(object->matrix->pos, m->pos);
    const float above = TvV3dDot(d, m->up);
    const float x = TvV3dDot(d, m->right), z = TvV3dDot(d, m->at);
    return above > -1.0f && above < 6.0f && x * x + z * z < 4.0f;
}

// Only ever lifts an object to the given height above the station, never lowers it. The footprint
// is a square along the world axes, 2 units to each side. Both objects need a matrix.
void RaiseOnto(MV2Object* drone, MV2Object* object, float height) {
    TvV3d& p = object->matrix->pos;
    const TvV3d& base = drone->matrix->pos;
    if (std::fabs(p.x - base.x) < 2.0f && std::fabs(p.z - base.z) < 2.0f && p.y < base.y + height) {
        p.y = base.y + height;
        MV2SyncObjectFrame(object);
    }
}

// Sets the height from the rest value instead of adding to the present one, so rounding cannot
// pile up.
void SetLift(MV2Drone* d) {
    if (!d->lift) return;
    TvFrameGetMatrix(d->lift)->pos.y = d->liftRest + d->liftHeight;
    TvFrameUpdateObjects(d->lift);
}

// Called on every update in which the lift moves. The handle kept in liftSound is what a later
// call needs to stop the sound.
void LiftSound(MV2Object* drone, MV2Drone* d, bool on) {
    const int32_t sound = MV2CreatureSound("LIFT");
    if (on)
        MV2StartObjectSound(drone, sound, &d->liftSound, uint32_t(-400), 0);
    else if (d->liftSound)
        MV2StopObjectSound(drone, sound, &d->liftSound);
}

// Turns relative to the present pose, so callers must change clawAngle by the same amount.
void TurnClaws(MV2Drone* d, float degrees) {
    for (TvFrame* claw : d->claws)
        if (claw) {
            MV2RotateMatrixInPlace(TvFrameGetMatrix(claw), &kAxisY, degrees, 1);
            TvFrameUpdateObjects(claw);
        }
}

void CloseClaws(MV2Drone* d) {
    if (d->clawAngle >= 60.0f) return;
    // The last turn is cut to what is left: at 58 degrees only 2 are turned. With a frame step of
    // 1 the claws close in 12 updates.
    const float turn = std::min(MV2FrameStep() * 5.0f, 60.0f - d->clawAngle);
    d->clawAngle += turn;
    TurnClaws(d, turn);
}

// The lift sinks toward its rest height; answers true on arriving.
bool SinkLift(MV2Object* drone, MV2Drone* d) {
    // From the full height of 0.5 this takes about 100 frame steps.
    d->liftHeight -= MV2FrameStep() * 0.005f;
    if (d->liftHeight > 0.0f) {
        LiftSound(drone, d, true);
        SetLift(d);
        return false;
    }
    d->liftHeight = 0.0f;
    SetLift(d);
    LiftSound(drone, d, false);
    return true;
}

void TakeIn(MV2Object* drone, MV2Drone* d, MV2Object* object) {
    // The table is a ring: the index moves on before the write, so the first entry of a new
    // station is 1, not 0. After 64 loads the oldest entries are overwritten and the count stays
    // at 64.
    d->cargoIndex = (d->cargoIndex + 1) % kMV2DroneCargo;
    d->cargo[d->cargoIndex] = uint16_t(MV2TypeOf(object));
    d->cargoCount = std::min(d->cargoCount + 1, kMV2DroneCargo);
    MV2AddObjectClassWeights(object);
    // The mission's wait slots hold the object itself.
    MV2SetMissionSlotDone(reinterpret_cast<intptr_t>(object));
    MV2RaiseScriptEvent(21, object, drone);
    // Sent last, because the type, the weights, the mission slot and the script event all still
    // need the object.
    MV2ObjectSendMessage(object, 4, 1, 0);
}

// Objects that have already ended are skipped, but every ref is cleared, so the next pick-up
// starts with empty slots and a count of 0.
void DestroySpawned(MV2Drone* d) {
    for (MV2ObjectRef& ref : d->spawned) {
        if (MV2Object* o = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(o, 4, 1, 0);
        MV2ClearObjectRef(&ref);
    }
    d->spawnCount = 0;
}

// Works in a fixed order: scan the lift, raise the player, change state by what was found, then
// move claws and lift for the resulting state. A state set in the middle part therefore acts in
// the same update.
void StationUpdate(MV2Object* drone, MV2Drone* d) {
    g_updating = drone;
    g_touching = nullptr;
    g_holding = d->state == kMV2DroneHolding ? MV2GetObjectRef(&d->held) : nullptr;
    if (TpWorld* world = TpWorldGetCurrent()) {
        const TvV3d centre = drone->matrix->pos;
        // The callback reports through g_touching instead of its data pointer, so the result must
        // be fetched before the globals are cleared.
        MV2ForAllAtomicsInSphere(world, &centre, 2.5f, MV2DroneLiftScan, nullptr);
    }
    MV2Object* touching = g_touching;
    // With no updating station the scan callback ignores whatever it is given.
    g_updating = g_touching = g_holding = nullptr;
    if (MV2Object* player = MV2GetPlayerObject(); player && player->matrix) {
        const TvV3d& p = player->matrix->pos;
        const TvV3d& b = drone->matrix->pos;
        // A player over the station is kept at least 1.5 above its base.
        if (std::fabs(p.x - b.x) < 2.0f && std::fabs(p.z - b.z) < 2.0f) {
            MV2SendToolCommand(player, 0, 34, 0, nullptr);
            RaiseOnto(drone, player, 1.5f);
        }
    }
    MV2Object* held = MV2GetObjectRef(&d->held);
    if (d->state == kMV2DroneHolding) {
        if (held && InReach(drone, held)) {
            // The scan skipped the held load in this state, so touching is another object or null,
            // and a load in reach goes on to be lowered.
            if (held != touching) d->state = kMV2DroneLowering;
        } else {
            MV2ClearObjectRef(&d->held);
            d->state = kMV2DroneOpening;
        }
    } else if (d->state == kMV2DroneWaiting && !held && touching && InReach(drone, touching)) {
        // The mode chooses which object flag makes a load acceptable: 0x100 in mode 1, 0x200 in
        // the others. An object without it is left alone and the station keeps waiting.
        const uint32_t flag = d->mode == 1 ? 0x100u : 0x200u;
        if (touching->flags & flag) {
            MV2SetObjectRef(&d->held, touching);
            d->state = kMV2DroneClosing;
            const MV2Point3 at = MV2Point(drone->matrix->pos);
            MV2SpawnBubbles(at.v, 1.0f);
        }
    }
    // Fetched again, since the changes above may have set or cleared the ref.
    held = MV2GetObjectRef(&d->held);
    const float step = MV2FrameStep();
    switch (d->state) {
    case kMV2DroneClosing:
        CloseClaws(d);
        if (d->liftHeight < 0.5f) {
            // The lift rises much faster than the claws close: with a step of 1 it goes 0.2, 0.4,
            // 0.5 in three updates. Its sound stops on arrival while the claws still turn.
            d->liftHeight = std::min(d->liftHeight + step * 0.2f, 0.5f);
            SetLift(d);
            LiftSound(drone, d, d->liftHeight < 0.5f);
        }
        if (d->clawAngle >= 60.0f) d->state = kMV2DroneHolding;
        break;
    case kMV2DroneOpening: {
        const float turn = std::min(step * 5.0f, d->clawAngle);
        d->clawAngle -= turn;
        TurnClaws(d, -turn);
        // Everything below runs once, in the update in which the claws are fully open.
        if (d->clawAngle > 0.0f) break;
        d->clawAngle = 0.0f;
        // Copies the rest matrices back, so that rounding from many small turns does not carry
        // over into the next closing.
        for (int32_t i = 0; i < kMV2DroneClaws; ++i)
            if (d->claws[i]) {
                *TvFrameGetMatrix(d->claws[i]) = d->clawRest[i];
                TvFrameUpdateObjects(d->claws[i]);
            }
        // Needed when a delivery ends, because the claws then open with the lift still at 0.5.
        d->liftHeight = 0.0f;
        SetLift(d);
        LiftSound(drone, d, false);
        d->state = kMV2DroneWaiting;
        // Only a load still referenced and in reach becomes cargo. The paths that cleared the ref
        // before opening leave the object as it is.
        if (held && InReach(drone, held)) TakeIn(drone, d, held);
        MV2ClearObjectRef(&d->held);
        DestroySpawned(d);
        break;
    }
    case kMV2DroneLowering:
        if (held && InReach(drone, held)) {
            if (SinkLift(drone, d)) d->state = kMV2DroneOpening;
        } else {
            // The load was lost on the way down: the ref is dropped so that nothing is taken in,
            // and the sound is stopped here because SinkLift no longer runs to do it.
            MV2ClearObjectRef(&d->held);
            LiftSound(drone, d, false);
            d->state = kMV2DroneOpening;
        }
        break;
    case kMV2DroneLoaded:
        CloseClaws(d);
        // Raises a load handed over by message 33 slowly, in about 100 frame steps; the claws
        // close meanwhile and are done well before.
        d->liftHeight += step * 0.005f;
        if (d->liftHeight >= 0.5f) {
            d->liftHeight = 0.5f;
            LiftSound(drone, d, false);
            d->state = kMV2DroneDelivered;
        } else {
            LiftSound(drone, d, true);
        }
        SetLift(d);
        break;
    case kMV2DroneDelivered:
        // Here the scan does report the load, as only the Holding state hides it. Clearing the ref
        // before opening keeps a delivered load from being taken in as cargo.
        if (!held || !InReach(drone, held) || held == touching) {
            MV2ClearObjectRef(&d->held);
            d->state = kMV2DroneOpening;
        }
        break;
    case kMV2DronePickedUp:
        // A picked-up station sinks its lift without a load, then opens; the opening also destroys
        // the objects spawned during the carry.
        if (SinkLift(drone, d)) d->state = kMV2DroneOpening;
        break;
    default: break;
    }
}

// Counts (and clears) cargo entries: modes 0 and 1 of one type, 3 and 4 all; modes 1, 2 and 4
// then empty the table.
int32_t CountCargo(MV2Drone* d, intptr_t mode, int32_t type) {
    int32_t count = 0;
    for (uint16_t& entry : d->cargo) {
        if (entry == kEmpty) continue;
        const bool match = (mode == 0 || mode == 1) ? entry == type : (mode == 3 || mode == 4);
        if (match) {
            ++count;
            entry = kEmpty;
        }
    }
    // With entries 10, 10 and 20, mode 0 for type 10 answers 2 and leaves the 20, mode 1 answers 2
    // and empties the table, and mode 2 answers 0 and empties it.
    if (mode == 1 || mode == 2 || mode == 4) {
        for (uint16_t& entry : d->cargo)
            entry = kEmpty;
        d->cargoCount = 0;
    }
    return count;
}

// Gives the carrier back what it had before the pick-up.
void EndPickUp(MV2Drone* d, MV2Object* carrier) {
    // The player's handler is changed by messages 31 and 29, as in MV2DronePickUp, and the camera
    // comes back too. Other carriers have overrideHandler written directly.
    if (carrier == MV2GetPlayerObject()) {
        MV2ObjectSendMessage(carrier, 31, 0, 0);
        if (d->savedBrain)
            MV2ObjectSendMessage(carrier, 29, 0, reinterpret_cast<intptr_t>(d->savedBrain));
        MV2SetCameraMode(g_savedCameraMode);
        MV2SetLetterbox(0);
    } else {
        carrier->overrideHandler = d->savedBrain;
    }
    // This is what ends the carrying: MV2DroneCarryHandler finds its station only through this
    // ref.
    MV2ClearObjectRef(&d->carrier);
    d->savedBrain = nullptr;
}

intptr_t CarryUpdate(MV2Object* carrier, MV2Object* drone, MV2Drone* d) {
    // Must happen before the station's next update, which would find Holding without a load and
    // start to open.
    if (d->state == kMV2DroneHolding) d->state = kMV2DronePickedUp;
    // The carrier's private data is taken to be MV2SubData, so only craft with that layout may
    // carry.
    if (auto* sub = static_cast<MV2SubData*>(carrier->privateData)) sub->thrust *= 0.1f;
    const TvV3d target = TvV3dAdd(drone->matrix->pos, {0.0f, 2.5f, 0.0f});
    const TvV3d e = TvV3dSub(target, d->heldPosition);
    ZeroMotion(carrier);
    // Closes 5 % of the gap to a point 2.5 above the station per frame step. Nothing is spawned
    // until the gap is under 0.1 units.
    d->heldPosition = TvV3dAdd(d->heldPosition, TvV3dScale(e, MV2FrameStep() * 0.05f));
    Place(carrier, d->heldPosition);
    if (TvV3dDot(e, e) >= 0.01f) return 1;
    // After the 40th slot the carrier is told so and gets its own handler back.
    if (d->spawnCount >= kMV2DroneSpawns) {
        MV2SendToolCommand(carrier, 5, 39, 0, nullptr);
        EndPickUp(d, carrier);
        return 1;
    }
    d->spawnTimer -= MV2FrameSeconds();
    if (d->spawnTimer >= 0.0f) return 1;
    // Adding the interval instead of setting it keeps the overshoot: -0.02 becomes 0.08. One slot
    // is handled per update at most, so 40 slots take about 4 s.
    d->spawnTimer += 0.1f;
    // The carrier's tool fills in the type for this slot. If it leaves 461, nothing is created,
    // but the slot is still counted below.
    intptr_t type = kEmpty;
    MV2SendToolCommand(carrier, 5, 34, d->spawnCount, &type);
    if (type != kEmpty) {
        const MV2Point3 at = MV2Point(carrier->matrix->pos);
        if (MV2Object* o = MV2CreateObject(int32_t(type), at.v, nullptr)) {
            MV2SetObjectRef(&d->spawned[d->spawnCount], o);
            MV2ObjectSendMessage(o, 24, 1, 0);
            // Random values from 0 to 4095 give a sideways push between about -0.125 and 0.125,
            // with a steady 0.5 downward.
            const TvV3d force{(float(MV2RandomBits(4095)) - 2047.5f) / 16384.0f, -0.5f,
                              (float(MV2RandomBits(4095)) - 2047.5f) / 16384.0f};
            MV2AddForce(o, &force);
            const TvV3d torque = TvV3dScale(o->matrix->up, (MV2RandomUnit() - 1.0f) * 1.5f);
            // The torque acts at a point ahead of the object's centre, along its at axis.
            const TvV3d point = TvV3dAdd(o->matrix->pos, o->matrix->at);
            MV2AddTorque(o, &torque, &point);
        }
    }
    ++d->spawnCount;
    return 1;
}

} // namespace

// Handles docking, supply and carrying itself; the messages that break out of the switch, 2 and 4
// among them, then go on to the SubAI brain. The data may be missing, so each case tests it.
intptr_t MV2DroneBrain(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    auto* d = static_cast<MV2DroneBrainData*>(message == 32 ? nullptr : MV2GetLayeredData(object));
    switch (message) {
    case 2:
        if (d) BrainUpdate(object, d);
        break;
    case 4:
        // The load is let go while the data still exists; after the free, d must not be used.
        // Message 31 then goes straight to the type handler, past this brain.
        MV2ObjectSendMessage(object, 39, 0, 0);
        MV2FreeLayeredData(object, g_drones, d);
        if (object->typeHandler) object->typeHandler(object, 31, 0, 0);
        break;
    case 12:
        if (d && p2) d->cargoLevel = *reinterpret_cast<const float*>(p2);
        return 1;
    case 13:
        if (d && p2) *reinterpret_cast<float*>(p2) = d->cargoLevel;
        return 1;
    case 14: {
        // Answers 0 only for the very object being carried, and 1 for everything else.
        MV2Object* carried = d ? MV2GetObjectRef(&d->carried) : nullptr;
        return carried && reinterpret_cast<MV2Object*>(p2) == carried ? 0 : 1;
    }
    case 32:
        d = static_cast<MV2DroneBrainData*>(MV2AllocLayeredData(
            object, &g_drones, sizeof(MV2DroneBrainData), 10, "Cannot create freelist for drone"));
        if (!d) return 0;
        // Starts full, since a level under 0.25 would drop any load at the next update.
        d->cargoLevel = 1.0f;
        d->initialSupply = 5000000;
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    case 38: {
        auto* carried = reinterpret_cast<MV2Object*>(p2);
        if (!d || !carried) return 0;
        MV2SetObjectRef(&d->carried, carried);
        MV2ObjectSendMessage(carried, 15, 0, reinterpret_cast<intptr_t>(object));
        return 1;
    }
    case 39: {
        MV2Object* carried = d ? MV2GetObjectRef(&d->carried) : nullptr;
        // The caller gets the object before the ref is cleared; the answer is 1 only if there was
        // something to let go.
        if (p2) *reinterpret_cast<MV2Object**>(p2) = carried;
        if (!carried) return 0;
        MV2ClearObjectRef(&d->carried);
        return 1;
    }
    case 40:
        if (!d) return 1;
        // The docking phases run only while the craft is idle, so it is set idle before phase 3
        // starts the way out. Without an object in p2 the dock is cleared and no phase runs.
        MV2SubAISetIdle(object);
        d->phase = 3;
        if (p2)
            MV2SetObjectRef(&d->dock, reinterpret_cast<MV2Object*>(p2));
        else
            MV2ClearObjectRef(&d->dock);
        return 1;
    case 54:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = d ? MV2GetObjectRef(&d->carried) : nullptr;
        return 1;
    default: break;
    }
    return MV2SubAIBrain(object, message, p1, p2) ? 1 : 0;
}

// Accepted only by a waiting station; otherwise it answers 0 and changes nothing. The carrier must
// have a matrix.
int32_t MV2DronePickUp(MV2Object* drone, MV2Object* carrier) {
    MV2Drone* d = Station(drone);
    if (!d || !carrier || d->state != kMV2DroneWaiting) return 0;
    MV2SetObjectRef(&d->carrier, carrier);
    // Must be read before the carry handler is installed below, or the carrier could not get its
    // own back.
    d->savedBrain = carrier->overrideHandler;
    DestroySpawned(d);
    d->spawnTimer = 0.1f;
    d->heldPosition = carrier->matrix->pos;
    d->state = kMV2DroneClosing;
    if (carrier == MV2GetPlayerObject()) {
        MV2ObjectSendMessage(carrier, 31, 0, 0);
        MV2ObjectSendMessage(carrier, 29, 0, MV2FunctionWord(MV2DroneCarryHandler));
        g_savedCameraMode = MV2GetCameraMode();
        MV2SetCameraMode(0);
        MV2SetLetterbox(3);
        // Puts the view behind the carrier by one at vector, with the carrier's orientation.
        TvMatrix view = *carrier->matrix;
        view.pos = TvV3dSub(view.pos, view.at);
        MV2SetCameraMatrix(&view);
    } else {
        carrier->overrideHandler = MV2DroneCarryHandler;
    }
    return 1;
}

// Stands in for the carrier's own handler: it finds the station, passes the message to the type
// handler, and adds the carry step after a successful update.
intptr_t MV2DroneCarryHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    MV2Object* drone = nullptr;
    for (MV2ObjectRef& slot : g_stations)
        if (MV2Object* s = MV2GetObjectRef(&slot))
            if (MV2Drone* d = Station(s); d && MV2GetObjectRef(&d->carrier) == object) drone = s;
    // In message 14, an object that answers message 70 with non-zero is refused before the type
    // handler sees it.
    if (message == 14 && p2 && MV2ObjectSendMessage(reinterpret_cast<MV2Object*>(p2), 70, 0, 0))
        return 0;
    const MV2ObjectHandle self = object->handle; // its update may end it
    const intptr_t result = object->typeHandler ? object->typeHandler(object, message, p1, p2) : 0;
    if (!result) return 0;
    // The carry step moves the carrier, so it must not run when the update has ended it.
    if (message == 2 && drone && MV2ObjectHandleAlive(self))
        CarryUpdate(object, drone, Station(drone));
    return result;
}

MV2Object* MV2GetNearestDrone(MV2Object* object) {
    MV2Object* a = MV2GetObjectRef(&g_stations[0]);
    MV2Object* b = MV2GetObjectRef(&g_stations[1]);
    if (!a || !object) return b;
    if (!b) return a;
    // At equal distances the second station is chosen.
    return MV2ObjectDistanceSquared(object, a) < MV2ObjectDistanceSquared(object, b) ? a : b;
}

MV2Object* MV2FindDroneInReach(MV2Object* object) {
    if (!object) return nullptr;
    intptr_t able = 0;
    // The object's tool must first say that it is able to pick up a station.
    if (!MV2SendToolCommand(object, 5, 37, 0, &able) || !able) return nullptr;
    for (MV2ObjectRef& slot : g_stations) {
        MV2Object* s = MV2GetObjectRef(&slot);
        if (!s) continue;
        intptr_t state = 0;
        MV2ObjectSendMessage(s, 37, 0, reinterpret_cast<intptr_t>(&state));
        // The limit is a squared distance, about 8.4 units. The first waiting station in slot
        // order is taken, even if the other is nearer.
        if (state == kMV2DroneWaiting && MV2ObjectDistanceSquared(object, s) < 70.4) return s;
    }
    return nullptr;
}

intptr_t MV2DroneHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Comes before privateData is read, as the size is asked for to create that data.
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2Drone));
    MV2Drone* d = static_cast<MV2Drone*>(object->privateData);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2:
        StationUpdate(object, d);
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *d = MV2Drone{};
        for (int32_t i = 0; i < kMV2DroneClaws; ++i) {
            d->claws[i] = object->clump ? MV2FindFrameByTag(object->clump, uint32_t(2 + i)) : nullptr;
            // The rest pose is taken before any claw has turned; opening later returns to it.
            if (d->claws[i]) d->clawRest[i] = *TvFrameGetMatrix(d->claws[i]);
        }
        d->lift = object->clump ? MV2FindFrameByTag(object->clump, 10) : nullptr;
        d->liftRest = d->lift ? TvFrameGetMatrix(d->lift)->pos.y : 0.0f;
        for (uint16_t& entry : d->cargo)
            entry = kEmpty;
        d->state = kMV2DroneWaiting;
        // Takes the first free or dead slot. A station that finds none still runs, but the
        // searches through g_stations do not see it.
        for (MV2ObjectRef& slot : g_stations)
            if (!MV2GetObjectRef(&slot)) {
                MV2SetObjectRef(&slot, object);
                break;
            }
        MV2ObjectSendMessage(object, 0, 1, 0);
        return result;
    }
    case 4:
        // Without this a carrier would keep the carry handler, and a player the changed camera,
        // after its station is gone.
        if (MV2Object* carrier = MV2GetObjectRef(&d->carrier)) EndPickUp(d, carrier);
        LiftSound(object, d, false);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 12: d->mode = uint32_t(p1); return 1;
    case 13:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = intptr_t(d->liftSound);
        return 1;
    case 33: {
        auto* load = reinterpret_cast<MV2Object*>(p2);
        if (!load) return 1;
        MV2SetObjectRef(&d->held, load);
        // The load is put 1 below the lift's world position, or the station's own if it has no
        // lift. The state becomes Loaded whatever it was before.
        const TvV3d on = d->lift ? TvFrameGetLTM(d->lift)->pos : object->matrix->pos;
        Place(load, TvV3dAdd(on, {0.0f, -1.0f, 0.0f}));
        d->state = kMV2DroneLoaded;
        return 1;
    }
    case 34: {
        auto* io = reinterpret_cast<intptr_t*>(p2);
        // The same word carries the type in and the count out. Without it the type is 461, which
        // matches nothing because empty entries are skipped.
        const int32_t count = CountCargo(d, p1, io ? int32_t(*io) : kEmpty);
        if (io) *io = count;
        return 1;
    }
    case 37:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = d->state;
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

int32_t MV2DroneLiftScan(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void*) {
    MV2Object* o = MV2GetClumpObject(TpAtomicGetClump(atomic));
    // Each path answers 1, which lets the scan go on, so g_touching ends as the last object met.
    if (!o || !g_updating || o == g_updating) return 1;
    // Objects of type 96 are lifted at once, during the scan, to 2 above the station's base.
    if (MV2TypeOf(o) == 96) RaiseOnto(g_updating, o, 2.0f);
    // The load in the closed claws is no object lying on the lift: the claws waited for another
    // object to be met after it, and a load alone on the lift was held for ever.
    if (o != g_holding) g_touching = o;
    return 1;
}

void MV2RegisterDroneHandlers() {
    MV2SetObjectTypeHandler(65, MV2DroneHandler);
}

void MV2ResetDrones() {
    // Only the refs are dropped; the stations' own records are not touched.
    for (MV2ObjectRef& slot : g_stations)
        MV2ClearObjectRef(&slot);
    g_savedCameraMode = 0;
    g_updating = g_touching = nullptr;
}

void MV2ShutdownDrones() {
    // Clearing the pointer afterwards makes a second call harmless.
    if (g_drones) TvFreeListDestroy(g_drones);
    g_drones = nullptr;
}
