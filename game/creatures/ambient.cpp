// Ambient creatures, the species table, wreck pieces and the dying creature.
#include "game/creatures/ambient.h"

#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/deathsites.h"
#include "game/creatures/pathnodes.h"
#include "game/effects/effects.h"
#include "game/effects/primitives.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"

// Runs small free-swimming creatures from creation to wreckage, and picks which kind to spawn at a
// place. An update checks for death, stun, holder and pull, lets Decide choose a state at
// intervals, then has Act and CruiseAndDepth turn that state into forces, so the state stored in
// the creature's record lasts between decisions. A killed creature changes to the dying handler,
// which drifts until its time runs out. Destruction goes through MV2CreateDebris, whose pieces
// have a handler of their own. The species table gives the depth limits and cruise force, and its
// row order matters to the spawn picker.
const MV2AmbientSpecies kMV2AmbientSpecies[kMV2AmbientSpeciesRows] = {
    {10, 2.0f, 45.0f, 0.04f},   {11, 2.0f, 45.0f, 0.05f},   {71, 2.0f, 45.0f, 0.04f},
    {72, 4.0f, 20.0f, 0.05f},   {73, 2.0f, 45.0f, 0.04f},   {170, 0.5f, 25.0f, 0.03f},
    {171, 0.5f, 25.0f, 0.02f},  {172, 2.5f, 25.0f, 0.03f},  {222, 4.0f, 50.0f, 0.04f},
    {223, 4.0f, 50.0f, 0.04f},  {224, 4.0f, 50.0f, 0.04f},  {225, 4.0f, 50.0f, 0.04f},
    {226, 4.0f, 50.0f, 0.04f},  {227, 4.0f, 50.0f, 0.04f},  {41, 2.0f, 45.0f, 0.03f},
    {75, 2.0f, 45.0f, 0.03f},   {95, 2.0f, 45.0f, 0.02f},   {59, 10.0f, 1000.0f, 0.03f},
    {68, 2.0f, 45.0f, 0.03f},   {137, 2.0f, 50.0f, 0.03f},  {138, 2.0f, 50.0f, 0.03f},
    {165, 2.0f, 50.0f, 0.03f},  {173, 0.7f, 25.0f, 0.03f},  {175, 0.5f, 10.0f, 0.02f},
    {185, 10.0f, 1000.0f, 0.03f}, {335, 1.0f, 10.0f, 0.04f},
};

namespace {

// The answer of MV2PickAmbientCreatureType when no species fits; callers must test for it before
// creating anything.
constexpr int32_t kNoType = 461;
const TvV3d kUp{0.0f, 1.0f, 0.0f};

// The scan's variables, valid during one scan.
struct Scan {
    MV2Object* self;
    // Once this is set, mates are ignored and last holds a threat.
    int32_t threat;
    // Starts at 0 and only grows, so the farthest threat met is the one kept.
    float threatValue;
    float mateValue;
    MV2Object* last;
    int32_t hits;
};
// The walk's data pointer is passed as null and ScanAtomic works through this instead, so a second
// scan must not start inside one.
Scan g_scan;
constexpr float kScanRadius = 5.0f;

MV2AmbientCreature* Record(MV2Object* object) {
    return static_cast<MV2AmbientCreature*>(object->privateData);
}

// For these two types the extension slot holds an MV2AmbientPull; for the others it is a plain
// pointer that this code never looks into.
bool PullType(const MV2Object* object) {
    const int32_t t = MV2TypeOf(object);
    return t == 75 || t == 95;
}

void AnimateAtRate(MV2Object* object) {
    if (object->clump) MV2AddAnimTime(object->clump, MV2FrameStep() * MV2TypeAnimRate(object));
}

void Torque(MV2Object* object, const TvV3d& torque, const TvV3d& at) {
    MV2AddTorque(object, &torque, &at);
}

TvV3d AheadPoint(MV2Object* object, float distance) {
    return TvV3dAdd(object->matrix->pos, TvV3dScale(object->matrix->at, distance));
}

// Expects a unit direction. Sideways parts reach their limit at 0.4 and the vertical part at 0.25,
// so (0.6, 0, 0.8) gives 0.04 on both x and z, and pitching stays at most a quarter as strong as
// turning.
void SteeringTorque(MV2Object* object, const TvV3d& d) {
    const TvV3d v{std::clamp(d.x * 0.1f, -0.04f, 0.04f), std::clamp(d.y * 0.04f, -0.01f, 0.01f),
                  std::clamp(d.z * 0.1f, -0.04f, 0.04f)};
    Torque(object, v, AheadPoint(object, object->radius));
}

// Threats are objects of a higher category and replace any mate found earlier. Of two creatures of
// one type only the one with the higher address follows the other, so a pair never chases each
// other. The distance is scaled by the radius: 0.8 becomes 4.0, the limit between near and far in
// Decide.
int32_t ScanAtomic(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float distance, void*) {
    MV2Object* other = MV2GetClumpObject(TpAtomicGetClump(atomic));
    MV2Object* self = g_scan.self;
    if (!other || other == self) return 1;
    const float value = distance * kScanRadius;
    if (other->aiCategory > self->aiCategory) {
        if (value > g_scan.threatValue) {
            g_scan.threat = 1;
            g_scan.threatValue = value;
            g_scan.last = other;
            ++g_scan.hits;
        }
    } else if (MV2TypeOf(other) == MV2TypeOf(self) && !g_scan.threat && other < self) {
        // Mates rank by record address: a fixed order over live objects.
        g_scan.mateValue = value;
        g_scan.last = other;
        ++g_scan.hits;
    }
    // Five accepted hits are enough; returning 0 then ends the walk, which bounds the cost in a
    // crowd.
    return g_scan.hits < 5 ? 1 : 0;
}

// Walls come first, then threats, then mates. The idle state and the next decision time are set at
// the start, so that every early return leaves a valid result.
void Decide(MV2Object* object, MV2AmbientCreature* d) {
    d->state = kMV2AmbientIdle;
    d->nextDecision = int32_t(MV2GameClock()) + 1500 + int32_t(MV2RandomBits(1023));
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return;
    MV2TriangleHit walls[8];
    // The probe sphere reaches 2.5 radii ahead of the creature's centre and 0.9 behind it: with
    // radius 2 its centre is 1.6 ahead and it extends to 5.0.
    const TvV3d probe = AheadPoint(object, 0.8f * object->radius);
    const int32_t n = MV2GetFacingTrianglesInSphere(world, &probe, 1.7f * object->radius, 8, walls);
    if (n > 0) {
        TvV3d sum{};
        for (int32_t i = 0; i < n; ++i)
            sum = TvV3dAdd(sum, walls[i].normal);
        // The summed normals point away from the walls as a group, so a corner turns the creature
        // out between its sides.
        d->direction = MV2Unit(sum);
        d->state = kMV2AmbientWall;
        return;
    }
    g_scan = Scan{object, 0, 0.0f, 0.0f, nullptr, 0};
    const TvV3d centre = AheadPoint(object, 3.0f);
    MV2ForAllAtomicsInSphere(world, &centre, kScanRadius, ScanAtomic, nullptr);
    // The results are copied and the global cleared at once, so no object pointer outlives the
    // scan.
    const Scan scan = g_scan;
    g_scan = Scan{};
    // Type 95 never flees. If a threat was found it falls to the next branch, where last is that
    // threat, and turns towards it.
    if (scan.threat && MV2TypeOf(object) != 95) {
        d->direction = MV2Unit(TvV3dSub(object->matrix->pos, scan.last->matrix->pos));
        // A near threat gets extra thrust in Act while a far one only turns the creature. For
        // mates it is the reverse: the far one is swum after.
        d->state = scan.threatValue < 4.0f ? kMV2AmbientThreatNear : kMV2AmbientThreatFar;
    } else if (scan.last) {
        d->direction = MV2Unit(TvV3dSub(scan.last->matrix->pos, object->matrix->pos));
        d->state = scan.mateValue > 4.0f ? kMV2AmbientMateFar : kMV2AmbientMateNear;
    }
}

// A row outside the table falls back to row 0, so the index is always valid.
const MV2AmbientSpecies& Species(const MV2AmbientCreature* d) {
    return kMV2AmbientSpecies[d->speciesRow < uint32_t(kMV2AmbientSpeciesRows) ? d->speciesRow : 0];
}

// The pull in the extension slot while its owner lives; a dead owner's pull is dropped.
const MV2AmbientPull* CurrentPull(MV2AmbientCreature* d) {
    // A pull offered without an owner has no puller object to check, so it is not dropped here.
    if (d->extension && d->puller.object && !MV2GetObjectRef(&d->puller)) d->extension = nullptr;
    return static_cast<const MV2AmbientPull*>(d->extension);
}

// The pull is read afresh on each update through the stored pointer, so its owner can move the
// point or end the pull by setting kind to 0.
void Pull(MV2Object* object, MV2AmbientCreature* d, const MV2AmbientSpecies& species) {
    const MV2AmbientPull* pull = CurrentPull(d);
    if (!pull) return;
    if (pull->kind == 0) {
        d->extension = nullptr;
        return;
    }
    TvMatrix* m = object->matrix;
    const TvV3d to = TvV3dSub(pull->point, m->pos);
    MV2RotateMatrixInPlace(m, &m->up, TvV3dDot(m->right, to), 1);
    float s = TvV3dDot(m->up, to);
    if (pull->kind == 2) {
        s = std::clamp(s, -0.03f, 0.03f);
        // CruiseAndDepth adds the ordinary cruise force as well: for type 75 this is 0.105 plus
        // 0.03.
        const TvV3d force = TvV3dScale(m->at, species.cruiseForce * 3.5f);
        MV2AddForce(object, &force);
        d->state = kMV2AmbientIdle;
        // Renewed on every update, which keeps Decide from running while a kind 2 pull lasts.
        d->nextDecision = int32_t(MV2GameClock()) + 500;
    } else {
        s = std::clamp(s, -0.015f, 0.015f);
    }
    Torque(object, TvV3dScale(m->up, s), AheadPoint(object, 1.0f));
}

// Adds only what the state needs beyond cruising; the idle state adds nothing.
void Act(MV2Object* object, MV2AmbientCreature* d, const MV2AmbientSpecies& species) {
    TvMatrix* m = object->matrix;
    switch (d->state) {
    case kMV2AmbientMateFar:
    case kMV2AmbientThreatNear: {
        AnimateAtRate(object);
        const TvV3d force = TvV3dScale(m->at, species.cruiseForce * 0.5f);
        MV2AddForce(object, &force);
        SteeringTorque(object, d->direction);
        break;
    }
    case kMV2AmbientMateNear:
    case kMV2AmbientThreatFar: SteeringTorque(object, d->direction); break;
    case kMV2AmbientWall:
        Torque(object, {0.0f, std::clamp(d->direction.y * 0.04f, -0.01f, 0.01f), 0.0f},
               AheadPoint(object, object->radius));
        // Applied at the creature's side rather than ahead of it, and without a clamp, so turning
        // from a wall is stronger than ordinary steering.
        Torque(object, {d->direction.x * 0.2f, 0.0f, d->direction.z * 0.2f},
               TvV3dAdd(m->pos, m->right));
        break;
    // Update returns before Act while the stun timer runs, so this roll is seen only afterwards,
    // until the next decision replaces the state.
    case kMV2AmbientStunned:
        AnimateAtRate(object);
        MV2RotateMatrixInPlace(m, &m->at, MV2FrameStep() * m->right.x, 1);
        break;
    case kMV2AmbientHeld: {
        const TvV3d force = TvV3dScale(m->at, species.cruiseForce);
        MV2AddForce(object, &force);
        AnimateAtRate(object);
        break;
    }
    default: break;
    }
}

void CruiseAndDepth(MV2Object* object, const MV2AmbientSpecies& species) {
    TvMatrix* m = object->matrix;
    TvV3d force = TvV3dScale(m->at, species.cruiseForce);
    // The height above the highest level the species may swim at. With water at 100 and a minimum
    // depth of 2, a creature at 99 has e = 1 and gets -0.08; the push grows to -0.4 at e = 5 and
    // stays there.
    const float e = m->pos.y - (MV2GetWaterHeight(&m->pos) - species.minDepth);
    if (e > 0.0f) {
        // Replaces the vertical part of the cruise force, so a creature pointing upwards cannot
        // swim against the push.
        force.y = e > 5.0f ? -0.4f : -0.08f * e;
        Torque(object, {0.0f, -0.01f, 0.0f}, AheadPoint(object, object->radius));
    }
    MV2AddForce(object, &force);
    // Update sets the flag again each time, so this must come after it and holds for one update
    // only.
    if (MV2BeyondFarClip(m->pos)) object->flags &= ~kMV2ObjectAnimate;
}

intptr_t Update(MV2Object* object, MV2AmbientCreature* d) {
    // After a result of 1 the object must not be touched again, so this comes before everything
    // else.
    if (MV2CheckObjectDestroyed(object)) return 1;
    object->flags |= kMV2ObjectAnimate;
    const MV2AmbientSpecies& species = Species(d);
    const int32_t now = int32_t(MV2GameClock());
    if (d->stunTimer > 0.0f) {
        d->stunTimer -= MV2FrameSeconds();
        if (d->stunTimer > 0.0f) {
            d->state = kMV2AmbientStunned;
            d->nextDecision = now + 500;
        }
        // Also taken on the update in which the timer runs out; steering and cruising resume on
        // the next one.
        return MV2ObjectDefaultHandler(object, 2, 0, 0);
    }
    const bool held = MV2GetObjectRef(&d->holder) != nullptr;
    if (held) {
        d->state = kMV2AmbientHeld;
        d->nextDecision = now + 500;
    } else {
        const TvV3d offset{0.0f, 50.0f, 0.0f};
        MV2ApplyUprightForce(object, &offset);
        // Must come before the decision check, since a kind 2 pull postpones the decision. A held
        // creature skips the upright force, the pull and the decision alike.
        if (PullType(object) && d->extension) Pull(object, d, species);
        if (d->nextDecision - now < 0) Decide(object, d);
    }
    Act(object, d, species);
    CruiseAndDepth(object, species);
    return MV2ObjectDefaultHandler(object, 2, 0, 0);
}

intptr_t Create(MV2Object* object, MV2AmbientCreature* d, intptr_t p1, intptr_t p2) {
    const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
    if (!result) return 0;
    *d = MV2AmbientCreature{};
    const uint32_t r = uint32_t(TvRandom());
    // Spreads the first decisions over 0 to 15 clock units, so creatures made together do not all
    // scan at once: r = 1 gives 13.
    d->nextDecision = int32_t(MV2GameClock() + ((0u - 3u * r) & 15u));
    MV2RotateMatrixInPlace(object->matrix, &kUp, float(uint32_t(TvRandom())), 2);
    MV2SyncObjectFrame(object);
    // A type without a row, such as 66, keeps the row that a fresh record starts with.
    for (int32_t row = 0; row < kMV2AmbientSpeciesRows; ++row)
        if (kMV2AmbientSpecies[row].type == uint32_t(MV2TypeOf(object))) {
            d->speciesRow = uint32_t(row);
            break;
        }
    // ScanAtomic asks for a strictly higher category, so two creatures left at 5 are no threat to
    // each other.
    object->aiCategory = 5;
    return result;
}

MV2Object* ScriptObject(int32_t id) {
    return MV2FindObjectByScriptID(id);
}

float Coordinate(MV2Object* object, int32_t axis) {
    const TvV3d& p = object->matrix->pos;
    return axis == 1 ? p.y : p.z;
}

// World 0's ambient area is bounded by three marker objects.
bool OutsideWorldZeroArea(const TvV3d& position) {
    // A point is outside when it is below this marker, when its z is less than the second
    // marker's, or when it is greater than the third's. A marker that is absent or has no matrix
    // sets no bound.
    MV2Object* top = ScriptObject(0x40170);
    if (top && top->matrix && Coordinate(top, 1) > position.y) return true;
    MV2Object* front = ScriptObject(0x40113);
    if (front && front->matrix && Coordinate(front, 2) > position.z) return true;
    MV2Object* back = ScriptObject(0x4016C);
    return back && back->matrix && Coordinate(back, 2) < position.z;
}

} // namespace

intptr_t MV2AmbientCreatureHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Messages 96 and 80 are answered before the object is looked at; the size has to be known
    // before a record can exist.
    if (message == 96) {
        if (p2) *reinterpret_cast<intptr_t*>(p2) = intptr_t(sizeof(MV2AmbientCreature));
        return 1;
    }
    if (message == 80) return 1;
    MV2AmbientCreature* d = Record(object);
    switch (message) {
    case 2:
        if (!d) break;
        return Update(object, d);
    case 3:
        if (!d) break;
        return Create(object, d, p1, p2);
    case 27:
        if (d && p2) *reinterpret_cast<void**>(p2) = d->extension;
        return 1;
    case 28:
        if (!d) return 1;
        if (PullType(object) && p2) {
            // CurrentPull first drops a dead owner's pull, so it cannot block a new one. A live
            // pull gives way only to a higher kind: 2 replaces 1, but a second 1 is refused. The
            // sender gets 1 either way.
            const MV2AmbientPull* current = CurrentPull(d);
            const auto* offered = reinterpret_cast<const MV2AmbientPull*>(p2);
            if (current && offered->kind <= current->kind) return 1;
        }
        // Only the pointer is kept, so what it points to must stay valid while it is in the slot.
        // A null p2 empties the slot whatever its kind.
        d->extension = reinterpret_cast<void*>(p2);
        if (PullType(object) && p1)
            MV2SetObjectRef(&d->puller, reinterpret_cast<MV2Object*>(p1));
        else
            MV2ClearObjectRef(&d->puller);
        return 1;
    case 43:
        if (d) MV2ClearObjectRef(&d->holder);
        break;
    case 44:
        if (d) {
            if (p2)
                MV2SetObjectRef(&d->holder, reinterpret_cast<MV2Object*>(p2));
            else
                MV2ClearObjectRef(&d->holder);
        }
        break;
    case 71:
        if (d) d->stunTimer = 40.0f;
        return 1;
    default: break;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

void* MV2GetAmbientExtension(MV2Object* object) {
    void* extension = nullptr;
    MV2AmbientCreatureHandler(object, 27, 0, reinterpret_cast<intptr_t>(&extension));
    return extension;
}

// For types that extend the ambient record: theirs must begin with MV2AmbientCreature, because
// Record casts the private data to it.
intptr_t MV2AnswerAmbientSize(MV2Object* object, intptr_t p1, intptr_t p2, size_t extra) {
    MV2AmbientCreatureHandler(object, 96, p1, p2);
    if (p2) *reinterpret_cast<intptr_t*>(p2) += intptr_t(extra);
    return 1;
}

// Energy of exactly 0 counts as destroyed. The debris is made before message 4 goes out, because
// it needs the object's type and position.
int32_t MV2CheckObjectDestroyed(MV2Object* object) {
    if (object->energy > 0.0f) return 0;
    MV2CreateDebris(object);
    MV2ObjectSendMessage(object, 4, 1, 0);
    return 1;
}

void MV2KillAmbientCreature(MV2Object* creature) {
    // The decision time is reused as the moment the body is removed, 10000 to 59999 clock units
    // from now; the dying handler reads it.
    if (MV2AmbientCreature* d = Record(creature))
        d->nextDecision = int32_t(MV2GameClock() + 10000u + uint32_t(TvRandom()) % 50000u);
    creature->typeHandler = MV2AmbientCreatureDyingHandler;
    creature->flags &= ~kMV2ObjectAnimate;
    MV2ObjectSendMessage(creature, 0, 1, 0);
}

intptr_t MV2AmbientCreatureDyingHandler(MV2Object* object, int32_t message, intptr_t p1,
                                        intptr_t p2) {
    if (message == 80) return 1;
    if (message != 2) return MV2ObjectDefaultHandler(object, message, p1, p2) ? 1 : 0;
    if (MV2CheckObjectDestroyed(object)) return 1;
    MV2AmbientCreature* d = Record(object);
    // A body whose time is up, or that has no record to hold a time, goes without debris; one
    // destroyed by damage has already left its debris above.
    if (!d || MV2Elapsed(d->nextDecision) > 0) {
        MV2ObjectSendMessage(object, 4, 1, 0);
        return 1;
    }
    TvMatrix* m = object->matrix;
    MV2RotateMatrixInPlace(m, &m->at, MV2FrameStep() * m->right.x, 1);
    MV2SyncObjectFrame(object);
    return MV2ObjectDefaultHandler(object, 2, p1, p2) ? 1 : 0;
}

// Moves the caller's position to a path node plus a random offset, and leaves it moved even when
// no type is found.
int32_t MV2PickAmbientCreatureType(TvV3d* position) {
    const uint32_t world = MV2GetCurrentLevelId() >> 24;
    if (world > 2) return kNoType;
    MV2SnapToHiddenPathNode(position);
    float* axes[3] = {&position->x, &position->y, &position->z};
    // Scales the random value to between -0.7 and just under 0.7 on each axis.
    for (float* v : axes)
        *v += (float(MV2RandomBits(0xFFFF)) * (1.0f / 32768.0f) - 1.0f) * 0.7f;
    if (world == 0 && OutsideWorldZeroArea(*position)) return kNoType;
    // First and last table rows per world: 0 to 4, 5 to 7 and 8 to 13. Rows from 14 on are never
    // picked here, and inserting a row before them shifts these ranges. In world 1 at depth 1.0,
    // rows 5 and 6 fit but row 7 needs more than 2.5, so the result is 170 or 171.
    static constexpr int32_t kFirst[3] = {0, 5, 8};
    static constexpr int32_t kLast[3] = {4, 7, 13};
    const float depth = MV2GetWaterHeight(position) - position->y;
    int32_t rows[kMV2AmbientSpeciesRows];
    int32_t count = 0;
    for (int32_t row = kFirst[world]; row <= kLast[world]; ++row)
        if (kMV2AmbientSpecies[row].minDepth < depth && depth < kMV2AmbientSpecies[row].maxDepth)
            rows[count++] = row;
    // Also keeps the remainder below from dividing by zero.
    if (!count) return kNoType;
    return int32_t(kMV2AmbientSpecies[rows[uint32_t(TvRandom()) % uint32_t(count)]].type);
}

int32_t MV2IsOutsideAmbientArea(const TvV3d* position) {
    // Ids below this have world number 0, the only world with markers; elsewhere nothing is
    // outside.
    if (MV2GetCurrentLevelId() >= 0x1000000u) return 0;
    return OutsideWorldZeroArea(*position) ? 1 : 0;
}

// With variant set, each piece is randomly of type base or base + 1.
void MV2SpawnDebrisPieces(MV2Object* object, int32_t base, int32_t count, int32_t variant) {
    if (!object->matrix) return;
    const float scale = 0.1f * MV2TypeRadius(object);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = base + (variant ? int32_t(MV2RandomBits(1)) : 0);
        const MV2Point3 at = MV2Point(object->matrix->pos);
        MV2Object* piece = MV2CreateObject(type, at.v, nullptr);
        TvV3d o;
        o.x = (float(MV2RandomBits(1023)) * (2.0f / 1023.0f) - 1.0f) * scale;
        o.y = (float(MV2RandomBits(1023)) * (2.0f / 1023.0f) - 1.0f) * scale;
        o.z = (float(MV2RandomBits(1023)) * (2.0f / 1023.0f) - 1.0f) * scale;
        // The object itself takes each random step, so the first piece starts at its centre and
        // later ones, including those of a following call, wander from there. The same step serves
        // as the piece's velocity and spin; with a type radius of 2 it is at most 0.2 per axis.
        object->matrix->pos = TvV3dAdd(object->matrix->pos, o);
        if (piece && piece->body) {
            piece->body->velocity = o;
            piece->body->angularVelocity = o;
        }
    }
}

void MV2CreateDebris(MV2Object* object) {
    if (!object || !object->matrix) return;
    switch (MV2TypeOf(object)) {
    case 185:
        MV2SpawnDebrisPieces(object, 113, 3, 0);
        MV2SpawnDebrisPieces(object, 114, 2, 0);
        return;
    case 59:
    case 370:
        MV2SpawnDebrisPieces(object, 112, 2, 0);
        MV2SpawnDebrisPieces(object, 111, 3, 0);
        return;
    case 60:
    case 61: MV2SpawnDebrisPieces(object, 111, 3, 0); return;
    case 271:
        MV2SpawnDebrisPieces(object, 115, 3, 0);
        MV2SpawnDebrisPieces(object, 116, 3, 0);
        return;
    case 175: return;
    // These types skip the blood, death site and scorch but still break into the general pieces
    // below.
    case 104:
    case 147:
    case 148:
    case 186:
    case 258:
    case 396: break;
    default: {
        const TvV3d position = object->matrix->pos;
        const MV2Point3 at = MV2Point(position);
        MV2CreateBloodCloud(at.v, object->radius);
        MV2PostDeathSite(&position);
        MV2AddScorch(at.v, 1.5f * object->radius, 0);
        break;
    }
    }
    // Bigger bodies add to the smaller set: radius 1.2 gives two pieces and three, radius 2 gives
    // seven in all.
    const float r = MV2TypeRadius(object);
    if (r > 1.5f) MV2SpawnDebrisPieces(object, 109, 2, 1);
    if (r > 1.0f) MV2SpawnDebrisPieces(object, 107, 2, 1);
    MV2SpawnDebrisPieces(object, 105, 3, 1);
}

intptr_t MV2DebrisHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return 0;
    if (message == 80) return 1;
    // Copied before the default handler runs, since the object may be gone afterwards and its
    // handle could not be read then.
    const MV2ObjectHandle self = object->handle;
    const intptr_t result = MV2ObjectDefaultHandler(object, message, p1, p2);
    if (!result) return 0;
    if (message == 3) {
        object->words[0] = intptr_t(MV2GameClock() + 5000u); // the expiry time
        if (MV2ObjectType* type = object->type) {
            // Sets the two lowest 14-bit fields of the word to 10 each, 0x2800A together, and
            // keeps the top four bits. The word belongs to the type, so each new piece writes the
            // same value again.
            const uint32_t medium = 10u << 14;
            type->words[31] = (type->words[31] & ~((0x3FFFu << 14) | 0x3FFFu)) | medium | 10u;
        }
    } else if (message == 2) {
        // The default update may already have destroyed it.
        if (!MV2ObjectHandleAlive(self)) return result;
        const bool expired = MV2Elapsed(int32_t(object->words[0])) > 0;
        if (object->energy < 0.0f || expired)
            MV2ObjectSendMessage(object, 4, 1, 0);
    }
    return result;
}

void MV2RegisterAmbientHandlers() {
    for (int32_t type : {10, 11, 41, 66, 71, 72, 73, 75, 95, 170, 171, 172, 222, 223, 224, 225,
                         226, 227, 335})
        MV2SetObjectTypeHandler(type, MV2AmbientCreatureHandler);
    // Covers every type that MV2CreateDebris spawns, 105 to 116 with the variants.
    for (int32_t type = 105; type <= 119; ++type)
        MV2SetObjectTypeHandler(type, MV2DebrisHandler);
}
