// Switches, sockets, lifts and puzzle objects.
#include "game/missions/switches.h"

#include <cmath>
#include <initializer_list>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/light.h"
#include "engine/world/world.h"
#include "game/effects/plasma.h"
#include "game/missions/lightobject.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/lighting.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "shell/gamemain.h"

namespace {

// The sphere searches report atomics, not objects, so their callbacks use this to get back to the
// owner. They check the result for null before using it.
MV2Object* ClumpObject(TpAtomic* atomic) {
    return MV2GetClumpObject(TpAtomicGetClump(atomic));
}

// Discards the object's rotation as well as its position. Held crystals are put through this on
// each update, after the default handler has moved them.
void AxesAt(MV2Object* object, const TvV3d& position) {
    TvMatrix* m = object->matrix;
    m->right = {1, 0, 0};
    m->up = {0, 1, 0};
    m->at = {0, 0, 1};
    m->pos = position;
    MV2ObjectMoved(object);
}

// ---- crystal socket ----

struct SocketVisit {
    MV2Object* socket;
    MV2CrystalSocketData* d;
    // May be null when no crystal is linked. The callback then finds no match, and a crystal close
    // to the centre is pushed away.
    MV2Object* linked;
    int32_t fill;
};

// Returns 0 only when the linked crystal is found and 1 in all other cases. Types 229 to 231 are
// the falling crystals; type 87 shares their handler but cannot fill a socket.
int32_t SocketCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* v = static_cast<SocketVisit*>(data);
    MV2Object* o = ClumpObject(atomic);
    const int32_t type = o ? MV2TypeOf(o) : 0;
    if (type < 229 || type > 231) return 1;
    const TvV3d& s = MV2ObjectPosition(v->socket);
    const TvV3d& c = MV2ObjectPosition(o);
    // Only x and z are compared, so a crystal may be at another height as long as the search
    // sphere reaches it. Being 0.15 off on both axes passes, 0.25 off on one does not.
    if (std::fabs(c.x - s.x) > 0.2f || std::fabs(c.z - s.z) > 0.2f) return 1;
    if (o == v->linked) {
        v->fill = 1;
        return 0;
    }
    // A crystal other than the linked one is driven off by equal amounts in x and y, scaled by the
    // frame step so that the push follows the frame time.
    const TvV3d push{MV2FrameStep(), MV2FrameStep(), 0.0f};
    MV2AddForce(o, &push);
    return 1;
}

// Has two phases. Until the socket is filled it searches for the linked crystal on each update;
// from then on it only puts that crystal back on the socket's position with straight axes.
void SocketUpdate(MV2Object* object, MV2CrystalSocketData* d) {
    MV2Object* crystal = MV2GetObjectRef(&d->crystal);
    if (d->filled) {
        if (crystal) AxesAt(crystal, MV2ObjectPosition(object));
        return;
    }
    SocketVisit visit{object, d, crystal, 0};
    MV2ForAllAtomicsInSphere(MV2World, &MV2ObjectPosition(object), 1.5f, SocketCallback, &visit);
    if (!visit.fill) return;
    // Set before the callback runs, so a callback that asks with message 13 already gets the
    // filled state. The crystal cannot be null here, because fill is set only by a match with it.
    d->filled = 1;
    MV2RunCallback(d->callback, object, 1);
    // The crystal's handler takes message 11 with a non-zero first parameter as an order to hold,
    // and copies the point, so it pins itself here as well.
    MV2ObjectSendMessage(crystal, 11, 1, intptr_t(&MV2ObjectPosition(object)));
    MV2PlayObjectSound(object, 1.0f, "MGHATTACH", 1000);
}

// ---- lift ----

bool RisingLift(int32_t type) {
    // Of the lift types registered below, only 221 is left out: it sinks. The answer decides the
    // direction of travel and which sound uses the first slot.
    return type == 192 || type == 417 || type == 418;
}

// Sets the height exactly, because the last step may have gone past the end. Setting arrived stops
// further movement, and both sound slots are closed; a sinking lift loops its sound in the first
// slot only.
void Arrive(MV2Object* object, MV2LiftData* d, float height) {
    MV2ObjectPosition(object).y = height;
    d->arrived = 1;
    MV2RunCallback(d->callback, object, 1);
    MV2PlayObjectSound(object, 1.0f, "MGHATTACH", 1000);
    MV2StopNamedSound(object, RisingLift(MV2TypeOf(object)) ? "COG2" : "DRAGSTONE", &d->sounds[0]);
    MV2StopNamedSound(object, "DRAGSTONE", &d->sounds[1]);
}

// Moves the lift between start and arrival, then places the rider. The rider part runs on every
// update, so a rider keeps turning in its seat before the lift starts and after it has arrived.
void LiftUpdate(MV2Object* object, MV2LiftData* d) {
    const float step = MV2FrameStep();
    float& y = MV2ObjectPosition(object).y;
    if (d->started && !d->arrived) {
        if (RisingLift(MV2TypeOf(object))) {
            // The rise is 15 units at 0.01 per unit of frame step, so it takes 1500 units of step.
            // The end is tested before moving, so a step past the top is corrected one update
            // later.
            if (y >= d->base + 15.0f) {
                Arrive(object, d, d->base + 15.0f);
            } else {
                MV2LoopNamedSound(object, "COG2", &d->sounds[0]);
                MV2LoopNamedSound(object, "DRAGSTONE", &d->sounds[1]);
                const TvV3d z{0, 0, 1};
                for (MV2ObjectRef& ref : d->cogs)
                    if (MV2Object* cog = MV2GetObjectRef(&ref))
                        if (cog->clump) TvFrameRotate(cog->clump->frame, &z, -2.0f * step, 1);
                // Over the last 5 units of the rise the signal is sent message 11 with zero on
                // every update, not just once, so its handler must accept repeats.
                if (y > d->base + 10.0f)
                    if (MV2Object* signal = MV2GetObjectRef(&d->signal))
                        MV2ObjectSendMessage(signal, 11, 0, 0);
                y += 0.01f * step;
            }
        } else if (y <= d->base) {
            // For a sinking lift the base is the lower end. Type 221 is created 20 units above it,
            // so the way down takes 2000 units of frame step.
            Arrive(object, d, d->base);
        } else {
            y -= 0.01f * step;
            MV2LoopNamedSound(object, "DRAGSTONE", &d->sounds[0]);
        }
        MV2ObjectMoved(object);
    }
    MV2Object* rider = MV2GetObjectRef(&d->rider);
    // The seat is the frame with tag 11. It is read after the lift has been moved above, and
    // without a rider or a seat nothing is placed.
    TvFrame* seat = object->clump ? MV2FindFrameByTag(object->clump, 11) : nullptr;
    if (rider && seat) {
        MV2ObjectPosition(rider) = TvFrameGetLTM(seat)->pos;
        const TvV3d yAxis{0, 1, 0}, xAxis{1, 0, 0};
        MV2RotateMatrixInPlace(rider->matrix, &yAxis, 5.0f * step, 2);
        MV2RotateMatrixInPlace(rider->matrix, &xAxis, 3.0f * step, 2);
        MV2ObjectMoved(rider);
    }
}

// ---- rotator ----

void RotatorUpdate(MV2Object* object, MV2RotatorData* d) {
    // While the speed is zero the saved pose follows the matrix, so a turn starts from the pose
    // the object has at that moment. During a turn the saved pose stays fixed.
    if (d->speed == 0.0f) {
        d->saved = *object->matrix;
        MV2StopNamedSound(object, "COG2", &d->sound);
        return;
    }
    const float before = d->angle;
    d->angle += d->speed * MV2FrameStep();
    // The product is zero or negative when the stop angle lies between the old and the new angle.
    // With a stop at 90, going from 88 to 91 gives -2 * 1 = -2, so the turn ends at exactly 90. A
    // stop angle of 0 means there is no stop.
    if (d->stopAngle != 0.0f && (before - d->stopAngle) * (d->angle - d->stopAngle) <= 0.0f) {
        d->speed = 0.0f;
        d->angle = d->stopAngle;
    }
    // Wrapping must come after the stop test. With a stop at 360, a move from 359 to 362 is caught
    // and ends at 360, which becomes 0 here; wrapped first, it would be 2 and the crossing would
    // be missed. Backwards, -2 becomes 358.
    d->angle = std::fmod(d->angle, 360.0f);
    if (d->angle < 0.0f) d->angle += 360.0f;
    // The pose is rebuilt from the saved one with the whole angle on every update, rather than
    // turned a little further, so rounding errors do not add up.
    TvMatrix* m = object->matrix;
    *m = d->saved;
    if (MV2TypeOf(object) == 298) {
        // The axis is a copy from the saved pose, so it stays constant while the matrix is
        // rewritten. Type 298 turns about its right axis, the other registered type about its at
        // axis.
        const TvV3d right = d->saved.right;
        MV2RotateMatrixInPlace(m, &right, d->angle, 2);
    } else {
        const TvV3d at = d->saved.at;
        MV2RotateMatrixInPlace(m, &at, d->angle, 2);
    }
    MV2ObjectMoved(object);
    if (d->speed != 0.0f)
        MV2LoopNamedSound(object, "COG2", &d->sound);
    else
        MV2StopNamedSound(object, "COG2", &d->sound);
}

// ---- fuse holder ----

int32_t FuseCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    // The data pointer is the address of the caller's object pointer, which is written only on a
    // match. Callers set it to null first and read null as nothing found.
    MV2Object* o = ClumpObject(atomic);
    if (!o || MV2TypeOf(o) != 181) return 1;
    *static_cast<MV2Object**>(data) = o;
    return 0;
}

void ReleaseFuseBeams(MV2FuseHolderData* d) {
    for (MV2PlasmaBeam*& beam : d->beams)
        if (beam) MV2ReleasePlasmaBeam(&beam);
}

// Has two phases: without a fuse it looks for one of type 181 within 1.5 units and switches
// everything on; with one it flickers the light and draws the fuse to the centre.
void FuseUpdate(MV2Object* object, MV2FuseHolderData* d) {
    MV2Object* fuse = MV2GetObjectRef(&d->fuse);
    // The reference's own object field decides on the search, and it is read after the lookup
    // above, so the order of these two lines matters.
    if (!d->fuse.object) {
        MV2ForAllAtomicsInSphere(MV2World, &MV2ObjectPosition(object), 1.5f, FuseCallback, &fuse);
        if (!fuse) return;
        MV2SetObjectRef(&d->fuse, fuse);
        for (MV2ObjectRef& ref : d->lights)
            if (MV2Object* light = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(light, 11, 1, 0);
        MV2PlayObjectSound(fuse, 30.0f, "FUSEACTIVATE", 5000);
        MV2RunCallback(d->callback, object, 1);
        // Half the way from the first pole to the second. Poles at x = 2 and x = 6 give 2, so the
        // beam ends lie at -2 and 2, and the second beam runs the opposite way.
        const TvV3d h = TvV3dScale(TvV3dSub(d->poles[1], d->poles[0]), 0.5f);
        const float plus[3] = {h.x, h.y, h.z}, minus[3] = {-h.x, -h.y, -h.z};
        ReleaseFuseBeams(d); // those of a fuse found before
        d->beams[0] = MV2CreatePlasmaBeam(object, object->handle, 0.0f, minus, plus);
        d->beams[1] = MV2CreatePlasmaBeam(object, object->handle, 0.0f, plus, minus);
        for (MV2PlasmaBeam* beam : d->beams)
            if (beam) MV2ShowPlasmaBeam(beam);
        // Message 3 creates the light without putting it in a world, so it starts to shine here.
        // The check keeps it from being added twice when another fuse is found later.
        if (d->light && MV2World && !TpLightGetWorld(d->light)) TpWorldAddLight(MV2World, d->light);
        return;
    }
    if (d->light) TpLightSetFlags(d->light, MV2RandomBits(1) ? 3 : 0);
    if (fuse) {
        TvV3d& p = MV2ObjectPosition(fuse);
        // Closes half of the remaining gap per update: a distance of 1 becomes 0.5, then 0.25. The
        // frame step plays no part, so the speed depends on the update rate.
        p = TvV3dAdd(p, TvV3dScale(TvV3dSub(MV2ObjectPosition(object), p), 0.5f));
        const TvV3d x{1, 0, 0};
        // The factor is 4 / 31, so a draw of 31 turns the fuse by 4 degrees and a draw of 0 leaves
        // it as it is.
        MV2RotateMatrixInPlace(fuse->matrix, &x, float(MV2RandomBits(31)) * 0.12903225f, 1);
        MV2ObjectMoved(fuse);
    }
}

// The light leaves its world and lets go of its frame before it is destroyed. The frame is that of
// the object's clump, so this has to happen before the default handler deals with message 4.
void FuseDestroy(MV2FuseHolderData* d) {
    if (d->light) {
        if (TpWorld* world = TpLightGetWorld(d->light)) TpWorldRemoveLight(world, d->light);
        TpLightSetFrame(d->light, nullptr);
        TpLightDestroy(d->light);
        d->light = nullptr;
    }
    ReleaseFuseBeams(d);
    // The holder created these pole lights itself in message 3, so it also has to end them.
    for (MV2ObjectRef& ref : d->lights)
        if (MV2Object* light = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(light, 4, 0, 0);
}

// A light object of type 69 at a point, switched off and hidden; null when it cannot be made.
MV2Object* PoleLight(const TvV3d& at) {
    const MV2Point3 p = MV2Point(at);
    MV2Object* light = MV2CreateObject(69, p.v, nullptr);
    if (!light) return nullptr;
    if (auto* l = MV2LevelData<MV2LightObjectData>(light)) {
        l->radius = 0.0f;
        l->glowSize = 0.25f;
        // Only the blink bit is cleared and one bit set; the other flags keep the values the light
        // was created with.
        l->flags = (l->flags & ~kMV2LightRandomBlink) | 4u;
    }
    MV2ObjectSendMessage(light, 11, 0, 0);
    if (light->clump)
        if (TpAtomic* root = MV2FindRootAtomic(light->clump)) TpAtomicSetFlags(root, 0);
    return light;
}

// ---- scales ----

MV2ScalesData g_scales;

// Turns types 315 to 321 into indexes 0 to 6 of the weight tables. Type 133 shares the weight
// handler but gives -1, so it never counts on the scales.
int32_t WeightIndex(int32_t type) {
    return type >= 315 && type <= 321 ? type - 315 : -1;
}

// Takes back what the pan handler did when the weight landed: the atomic flags go from 4 to 5 and
// the type word's bit is set again. That word belongs to the type, so the change reaches all
// objects sharing it.
void ReleaseWeight(MV2ScalesData::Weight* w) {
    w->placed = 0;
    if (MV2Object* o = MV2GetObjectRef(&w->object)) {
        if (o->clump) MV2SetAllAtomicFlags(o->clump, 5);
        if (o->type) o->type->words[7] |= 1u;
    }
}

// Places the pans, judges the weights, tilts the beam and then moves the weights with their pan.
// The pans are read before the new tilt is applied, so they show the beam as the previous update
// left it.
void ScalesUpdate(MV2Object* object, MV2ScalesData* d) {
    MV2Object* pans[2] = {MV2GetObjectRef(&d->pans[0]), MV2GetObjectRef(&d->pans[1])};
    for (int32_t i = 0; i < 2; i++)
        if (pans[i]) {
            MV2ObjectPosition(pans[i]) = TvFrameGetLTM(d->panFrames[i])->pos;
            MV2ObjectMoved(pans[i]);
        }
    int32_t placed = 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < kMV2WeightTypes; i++)
        if (d->weights[i].placed) {
            placed++;
            sum += MV2WeightValue(315 + i);
        }
    // Nothing is judged below four weights. From four on, an exact 4 is right and anything else is
    // wrong and throws all of them off.
    if (placed > 3) {
        // The exact comparison works because 1.0 adds up without rounding, while one 1.1 among
        // four or more lifts the sum above 4. While the right four stay placed, the callback runs
        // on every update.
        if (sum == 4.0f) {
            MV2RunCallback(d->callback, object, 1);
        } else {
            MV2RunCallback(d->callback, object, 0);
            for (MV2ScalesData::Weight& w : d->weights)
                if (w.placed) ReleaseWeight(&w);
            // The weights have just been released, so the tilt below must be worked out for empty
            // scales.
            sum = 0.0f;
        }
    }
    // The beam eases towards a target of 15 degrees for each unit missing from 4. A sum of 2 aims
    // at 30, and from level with a step of 1 the tilt grows by 30 * 0.02 = 0.6. Empty scales aim
    // at 60, but the limit holds them at 45.
    d->tilt += ((sum - 4.0f) * -15.0f - d->tilt) * MV2FrameStep() * 0.02f;
    d->tilt = std::fmin(std::fmax(d->tilt, -45.0f), 45.0f);
    TvMatrix* m = object->matrix;
    const TvV3d x{1, 0, 0}, y{0, 1, 0};
    TvMatrixRotate(m, &x, d->tilt, kTvCombineReplace);
    TvMatrixRotate(m, &y, 270.0f, kTvCombinePostConcat);
    // The first rotation replaces the matrix, so the position is written back from the saved home
    // after both rotations.
    m->pos = d->home;
    MV2ObjectMoved(object);
    if (!pans[1]) return;
    for (MV2ScalesData::Weight& w : d->weights)
        if (w.placed)
            if (MV2Object* o = MV2GetObjectRef(&w.object)) {
                // The offset is pan minus weight at landing, so subtracting it keeps the weight
                // where it touched down. With the pan at 10 and the weight at 10.5 it is -0.5;
                // when the pan sinks to 9, the weight goes to 9.5.
                MV2ObjectPosition(o) = TvV3dSub(MV2ObjectPosition(pans[1]), w.offset);
                MV2ObjectMoved(o);
            }
}

// ---- lighting zone ----

bool CameraPosition(TvV3d* out) {
    // Without a camera or its frame, out is left unset, so callers must test the result before
    // they use the point.
    if (!gMV2MainCamera || !gMV2MainCamera->object.frame) return false;
    *out = TvFrameGetLTM(gMV2MainCamera->object.frame)->pos;
    return true;
}

void ZoneBlend(MV2Object* object, MV2LightingZoneData* d, const TvV3d& from) {
    const TvV3d v = TvV3dSub(MV2ObjectPosition(object), from);
    // Reach is a squared distance, which saves a square root. It is 3 times the squared radius, so
    // the zone acts out to about 1.73 times its radius.
    if (TvV3dDot(v, v) >= d->reach) return;
    // The distance along the zone's at axis as a share of the radius, from -1 to 1. With radius 10
    // and the point 5 units behind the centre along at, this is 5 * 0.1 = 0.5; past the centre it
    // turns negative.
    float s = TvV3dDot(object->matrix->at, v) * d->inverseRadius;
    s = std::fmin(std::fmax(s, -1.0f), 1.0f);
    if (d->cameraBlend && s >= 0.0f) MV2CancelCameraBlend();
    // There is one shared result for all zones, so where zones overlap the last one handled
    // replaces the others.
    gMV2LightingZone = {object, object->handle, s};
}

// Without a root atomic the earlier radius is kept, so a usable one must be set first. A radius of
// 10 gives a reach of 300 and an inverse of 0.1; a radius of 0 gives a reach of 0, and ZoneBlend
// then never acts.
void ZoneMeasure(MV2Object* object, MV2LightingZoneData* d) {
    TpAtomic* root = object->clump ? MV2FindRootAtomic(object->clump) : nullptr;
    if (root) d->radius = TpAtomicGetBoundingSphere(root)->radius;
    d->reach = 3.0f * d->radius * d->radius;
    d->inverseRadius = d->radius > 0.0f ? 1.0f / d->radius : 0.0f;
}

} // namespace

float MV2WeightValue(int32_t type) {
    // Types 316, 318, 320 and 321 weigh exactly 1, so these four are the one set that balances the
    // scales at 4. The others are slightly too heavy.
    static const float kValues[kMV2WeightTypes] = {1.1f, 1.0f, 1.1f, 1.0f, 1.1f, 1.0f, 1.0f};
    const int32_t i = WeightIndex(type);
    return i < 0 ? 0.0f : kValues[i];
}

MV2ScalesData* MV2GetScales() {
    return &g_scales;
}

// Bit 0 notes a press since the last update and bit 1 the state last reported. A first press makes
// the bits 3 after the callback and 2 at the end of the update; without a new contact the next
// update reports 0 and clears both.
intptr_t MV2FloorSwitchHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2FloorSwitchData));
    auto* d = MV2LevelData<MV2FloorSwitchData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        // While bit 21 of the type word is set, the switch neither reports nor moves, but the
        // default handler still runs and the press is still cleared.
        if (!(object->typeWord & (1u << 21))) {
            const uint32_t now = d->bits & 1u;
            if (now != ((d->bits >> 1) & 1u)) {
                MV2RunCallback(d->callback, object, int32_t(now));
                d->bits = (d->bits & ~2u) | (now << 1);
                MV2PlayObjectSound(object, 20.0f, "FLOORSWITCH", 5000);
            }
            TvV3d at = d->home;
            // The height is worked out from home each time, so a switch held down stays 0.2 lower
            // and does not sink further.
            if (d->bits & 2u) at.y -= 0.2f;
            MV2ObjectPosition(object) = at;
            MV2ObjectMoved(object);
        }
        const intptr_t result = MV2ObjectDefaultHandler(object, 2, p1, p2);
        // A press lasts for one update. Whatever holds the switch down has to send message 14
        // again before the next one, or the switch comes up.
        d->bits &= ~1u;
        return result;
    }
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        MV2ObjectSendMessage(object, 0, 1, 0);
        d->callback = nullptr;
        d->home = p2 ? *reinterpret_cast<const TvV3d*>(p2) : MV2ObjectPosition(object);
        d->bits = 0;
        object->typeWord &= ~(1u << 20);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    case 12: d->callback = MV2CallbackOf(p2); break;
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        // Only types 286 and 306 press the switch. Other objects, the player included, still reach
        // the default handler without changing its state.
        if (other && (MV2TypeOf(other) == 286 || MV2TypeOf(other) == 306)) d->bits |= 1u;
        break;
    }
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2CrystalSocketHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2CrystalSocketData));
    auto* d = MV2LevelData<MV2CrystalSocketData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: SocketUpdate(object, d); break;
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2CrystalSocketData{};
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 0);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    case 13:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = intptr_t(d->filled);
        return 1;
    case 33:
        // Names the one crystal that can fill this socket. A null is ignored, so an existing link
        // cannot be removed this way.
        if (p2) MV2SetObjectRef(&d->crystal, reinterpret_cast<MV2Object*>(p2));
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// A crystal is created held at its place. Message 11 with zero lets it go, and with a non-zero
// first parameter it is held at the given point or, without one, where it is.
intptr_t MV2CrystalHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2CrystalData));
    auto* d = MV2LevelData<MV2CrystalData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    const bool falls = MV2TypeOf(object) != 87;
    switch (message) {
    case 2: {
        if (falls) {
            // Five calls per update make the crystal fall faster than a single one would. They are
            // made for a held crystal too, which is put back after the default handler.
            for (int32_t i = 0; i < 5; i++)
                MV2ApplyGravity(object);
            MV2LoopNamedSound(object, "CRYSTAL", &d->sound);
        }
        const intptr_t result = MV2ObjectDefaultHandler(object, 2, p1, p2);
        // The object is touched again only if the default handler returned non-zero.
        if (result && d->held) AxesAt(object, d->hold);
        return result;
    }
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2CrystalData{};
        d->hold = MV2ObjectPosition(object);
        d->held = 1;
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    case 4: MV2StopNamedSound(object, "CRYSTAL", &d->sound); break;
    case 11:
        if (!p1) {
            d->held = 0;
        } else {
            d->held = 1;
            d->hold = p2 ? *reinterpret_cast<const TvV3d*>(p2) : MV2ObjectPosition(object);
        }
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2LiftHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2LiftData));
    if (message == 44) return 1;
    auto* d = MV2LevelData<MV2LiftData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: LiftUpdate(object, d); break;
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        MV2ObjectSendMessage(object, 0, 1, 0);
        *d = MV2LiftData{};
        // The base is the height at creation. For type 221 this is the end of the way, so the lift
        // is raised by 20 and later sinks back to it; the others climb from it.
        d->base = MV2ObjectPosition(object).y;
        if (MV2TypeOf(object) == 221) {
            MV2ObjectPosition(object).y = d->base + 20.0f;
            MV2ObjectMoved(object);
        }
        return 1;
    case 4:
        // A lift can be ended on its way, so the sounds are stopped with the same names and slots
        // that LiftUpdate uses to loop them.
        MV2StopNamedSound(object, RisingLift(MV2TypeOf(object)) ? "COG2" : "DRAGSTONE",
                          &d->sounds[0]);
        MV2StopNamedSound(object, "DRAGSTONE", &d->sounds[1]);
        break;
    // The parameters are not looked at, so a message 11 with zero starts the lift as well, and no
    // message here stops it again.
    case 11: d->started = 1; return 1;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    case 33:
        if (auto* rider = reinterpret_cast<MV2Object*>(p2)) {
            MV2SetObjectRef(&d->rider, rider);
            rider->radius = 0.0f;
        }
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2RotatorHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2RotatorData));
    auto* d = MV2LevelData<MV2RotatorData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: RotatorUpdate(object, d); break;
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2RotatorData{};
        // Taken after the record has been reset and the default handler has run, so the first turn
        // starts from the pose the object was created with.
        d->saved = *object->matrix;
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    case 4: MV2StopNamedSound(object, "COG2", &d->sound); break;
    case 14:
        // Answers a contact with the player with 0 and keeps it from the default handler; contacts
        // with other objects go on to it.
        if (p2 && reinterpret_cast<MV2Object*>(p2) == MV2GetPlayerObject()) return 0;
        break;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2FuseHolderHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2FuseHolderData));
    auto* d = MV2LevelData<MV2FuseHolderData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: FuseUpdate(object, d); break;
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2FuseHolderData{};
        TvFrame* frames[2] = {nullptr, nullptr};
        for (int32_t i = 0; i < 2; i++) {
            // Frames with tags 1 and 2 mark the poles. A model without either of them makes the
            // creation fail with 0.
            frames[i] = object->clump ? MV2FindFrameByTag(object->clump, uint32_t(i + 1)) : nullptr;
            if (!frames[i]) return 0;
            // Adds the frame's own offset to the object's position. The object's rotation does not
            // enter, so the points fit a holder that stands unturned.
            d->poles[i] = TvV3dAdd(MV2ObjectPosition(object), TvFrameGetMatrix(frames[i])->pos);
            MV2SetObjectRef(&d->lights[i], PoleLight(d->poles[i]));
        }
        d->light = TpLightCreate(128);
        if (d->light) {
            TpLightSetFlags(d->light, 3);
            TpLightSetRadius(d->light, 6.0f);
            TpLightSetColor(d->light, 0.1f, 0.1f, 1.0f, 1.0f);
            TpLightSetConeAngle(d->light, 1.0f);
            // The clump has been proved present, because the frames above were found in it. The
            // light then moves with the holder.
            TpLightSetFrame(d->light, object->clump->frame);
        }
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    case 4: FuseDestroy(d); break;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2ScalesHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The size is 0 because the scales keep their state in one shared record, not with the object.
    if (message == 96) return MV2AnswerSize(p2, 0);
    MV2ScalesData* d = &g_scales;
    if (message == 3) {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2ScalesData{};
        for (int32_t i = 0; i < 2; i++) {
            d->panFrames[i] =
                object->clump ? MV2FindFrameByTag(object->clump, uint32_t(i + 1)) : nullptr;
            if (!d->panFrames[i]) return 0;
        }
        const MV2Point3 at = MV2Point(MV2ObjectPosition(object));
        for (int32_t i = 0; i < 2; i++) {
            // Creates types 311 and 312. Only the second has the pan handler, and weights are
            // carried along with that one.
            MV2Object* pan = MV2CreateObject(311 + i, at.v, nullptr);
            if (!pan) return 0;
            MV2SetObjectRef(&d->pans[i], pan);
        }
        d->home = MV2ObjectPosition(object);
        // Set last, so messages that arrive while the pans are being created still go to the
        // default handler. New scales take over the shared record from earlier ones.
        MV2SetObjectRef(&d->owner, object);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    }
    // The record serves one object at a time. Scales that are not its owner must not touch it, or
    // they would move the pans and weights of the current ones.
    if (!MV2RefIs(d->owner, object)) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: ScalesUpdate(object, d); break;
    case 4:
        for (MV2ObjectRef& ref : d->pans)
            if (MV2Object* pan = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(pan, 4, 0, 0);
        break;
    case 12: d->callback = MV2CallbackOf(p2); return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2ScalePanHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 19 && p2) {
        auto* weight = reinterpret_cast<MV2Object*>(p2);
        const int32_t i = WeightIndex(MV2TypeOf(weight));
        const MV2CollisionState* state = MV2GetCollisionState();
        TpAtomic* own = object->clump ? MV2FindAtomicByTag(object->clump, 11) : nullptr;
        // A weight counts only when the contact struck the pan's own atomic with tag 11, and only
        // once per type until it is released. Hits elsewhere go straight to the default handler.
        if (i >= 0 && own && state && state->struck == own && !g_scales.weights[i].placed) {
            MV2PlayObjectSound(object, 1.0f, "SCALES", 1000);
            MV2ScalesData::Weight& w = g_scales.weights[i];
            w.placed = 1;
            w.offset = TvV3dSub(MV2ObjectPosition(object), MV2ObjectPosition(weight));
            MV2SetObjectRef(&w.object, weight);
            if (weight->clump) MV2SetAllAtomicFlags(weight->clump, 4);
            // ReleaseWeight sets this bit again and puts the atomic flags back to 5, so the two
            // places must be changed together.
            if (weight->type) weight->type->words[7] &= ~1u;
        }
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// Weights have no record of their own: the private data pointer holds the callback itself. Message
// 12 stores it and message 4 runs it, so the size answered is 0.
intptr_t MV2WeightHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 2:
        if (MV2TypeOf(object) == 133)
            for (int32_t i = 0; i < 6; i++)
                MV2ApplyGravity(object);
        break;
    case 4:
        MV2RunCallback(MV2CallbackOf(intptr_t(object->privateData)), object, 1);
        break;
    case 12: object->privateData = reinterpret_cast<void*>(p2); return 1;
    case 14:
        // Contacts between two weights of the scales are answered with 0 and do not reach the
        // default handler.
        if (p2 && WeightIndex(MV2TypeOf(reinterpret_cast<MV2Object*>(p2))) >= 0) return 0;
        break;
    case 70: return 1;
    case 96: return MV2AnswerSize(p2, 0);
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// Keeps three separate values for others to read: the link through messages 12 and 13, the owner
// through 15 and 16, and a stored word through 33 and 34. Message 12 takes its value directly,
// while 33 reads it through a pointer.
intptr_t MV2LinkTagHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2LinkTagData));
    auto* d = MV2LevelData<MV2LinkTagData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        *d = MV2LinkTagData{};
        return 1;
    case 12: d->link = p1; return 1;
    case 13:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = d->link;
        return 1;
    case 14:
        // The owner's own contact is answered with 0, so the object does not react to the one it
        // belongs to.
        if (p2 && reinterpret_cast<MV2Object*>(p2) == MV2GetObjectRef(&d->owner)) return 0;
        break;
    case 15: MV2SetObjectRef(&d->owner, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 16:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = MV2GetObjectRef(&d->owner);
        return 1;
    case 33:
        if (p2) d->stored = *reinterpret_cast<const intptr_t*>(p2);
        return 1;
    case 34:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = d->stored;
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t MV2LightingZoneHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2LightingZoneData));
    auto* d = MV2LevelData<MV2LightingZoneData>(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: {
        TvV3d camera;
        if (CameraPosition(&camera)) ZoneBlend(object, d, camera);
        break;
    }
    case 3:
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 0);
        *d = MV2LightingZoneData{};
        // These three agree with each other for a radius of 1, and they remain in force if the
        // measuring below finds no root atomic.
        d->radius = 1.0f;
        d->inverseRadius = 1.0f;
        d->reach = 3.0f;
        d->factorA = d->factorB = 0.1f;
        d->colourA = {1.0f, 1.0f, 1.0f};
        d->colourB = {-1.0f, -1.0f, -1.0f};
        d->blendWithCurrent = 1;
        // Measures the zone from its model at once. It has to follow the reset of the record,
        // which would otherwise wipe the result.
        MV2ObjectSendMessage(object, 24, 0, 0);
        MV2ObjectSendMessage(object, 0, 1, 0);
        return 1;
    case 12: {
        // Blends for a given point, or for the camera when none is given. Without a point or a
        // camera the message is answered and the shared result stays as it is.
        TvV3d from;
        if (p2)
            from = *reinterpret_cast<const TvV3d*>(p2);
        else if (!CameraPosition(&from))
            return 1;
        ZoneBlend(object, d, from);
        return 1;
    }
    case 24: ZoneMeasure(object, d); return 1;
    case 25:
        if (p2) *reinterpret_cast<float*>(p2) = d->radius;
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

namespace {
int32_t ShieldCallback(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    MV2Object* o = ClumpObject(atomic);
    if (!o || MV2TypeOf(o) != 236) return 1;
    *static_cast<MV2Object**>(data) = o;
    return 0;
}
} // namespace

intptr_t MV2SporeShieldHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 3: {
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 5);
        MV2Object* boss = nullptr;
        // The search for a type 236 object within 30 units is made once, at creation, so that
        // object has to exist before the shield does. If none is found, the shield is created
        // without a link.
        MV2ForAllAtomicsInSphere(MV2World, &MV2ObjectPosition(object), 30.0f, ShieldCallback, &boss);
        if (boss) MV2ObjectSendMessage(boss, 33, 0, intptr_t(object));
        return 1;
    }
    case 14:
        if (p2) {
            const int32_t type = MV2TypeOf(reinterpret_cast<MV2Object*>(p2));
            // Contacts with types 353 and 354 are answered with 0 and skip the default handler;
            // other types are passed on.
            if (type == 353 || type == 354) return 0;
        }
        break;
    case 96: return MV2AnswerSize(p2, 0);
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// Several types share a handler that tells them apart by number, so a new type may need changes
// elsewhere too. A lift type added here but not to RisingLift counts as a sinking one, and as it
// already stands at its base it arrives as soon as it is started.
void MV2RegisterSwitchHandlers() {
    MV2SetObjectTypeHandler(285, MV2FloorSwitchHandler);
    MV2SetObjectTypeHandler(307, MV2FloorSwitchHandler);
    MV2SetObjectTypeHandler(234, MV2CrystalSocketHandler);
    for (int32_t type : {87, 229, 230, 231})
        MV2SetObjectTypeHandler(type, MV2CrystalHandler);
    for (int32_t type : {192, 417, 418, 221})
        MV2SetObjectTypeHandler(type, MV2LiftHandler);
    MV2SetObjectTypeHandler(298, MV2RotatorHandler);
    MV2SetObjectTypeHandler(302, MV2RotatorHandler);
    MV2SetObjectTypeHandler(182, MV2FuseHolderHandler);
    MV2SetObjectTypeHandler(310, MV2ScalesHandler);
    MV2SetObjectTypeHandler(312, MV2ScalePanHandler);
    for (int32_t type : {133, 315, 316, 317, 318, 319, 320, 321})
        MV2SetObjectTypeHandler(type, MV2WeightHandler);
    MV2SetObjectTypeHandler(45, MV2LinkTagHandler);
    MV2SetObjectTypeHandler(136, MV2LightingZoneHandler);
    MV2SetObjectTypeHandler(241, MV2SporeShieldHandler);
}
