/*
 * Creates, messages, finds and destroys the game's objects, whose records come from one free list.
 * MV2CreateObject fills a record, builds its clump and sends message 3; destruction is message 4,
 * which by default ends in Destroy. Behaviour goes through MV2ObjectSendMessage, which picks the
 * object's override handler or its type's handler. Each object gets a serial handle with a live
 * bit, so references can tell a dead object from a later one in the same memory. Shared state also
 * covers the active list, the guest frames hung under other objects and bitmaps of type history.
 * MV2InitialiseObjects has to run before the first creation, and MV2FreeObjectTypes undoes it.
 */
#include "game/objects/objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/frame.h"
#include "engine/core/list_walk.h"
#include "engine/core/matrix.h"
#include "engine/core/memory.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "game/creatures/creatures.h"
#include "game/effects/effects.h"
#include "game/missions/missions.h"
#include "game/objects/budgets.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objectupdate.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "platform/win32/win32.h"
#include "shell/errors.h"

namespace {

// One bit per type, rounded up to whole bytes: 9 types would need 2.
constexpr uint32_t kTypeBitmapBytes = (kMV2ObjectTypes + 7) / 8;

TvFreeList* g_objects = nullptr;
// Counts up and is not reset, so a handle is not given to a second object. It starts at 1, which
// leaves 0 free to mean no object.
MV2ObjectHandle g_serial = 1;
uint8_t g_live[kMV2MaxObjectHandle / 8];
// A circular list whose head points to itself when empty, so linking and unlinking need no null
// tests.
MV2ActiveLink g_activeList = {&g_activeList, &g_activeList};
TvListWalks<MV2ActiveLink> g_activeWalks;
uint8_t g_destroyedTypes[8192];
uint8_t g_knownTypes[kTypeBitmapBytes];
uint8_t g_failureBoxed[kTypeBitmapBytes];
uint8_t g_failureLogged[kTypeBitmapBytes];
bool g_creationBoxesHeld = false;
// Set only while a model is being built or message 3 is running; handlers read it through
// MV2GetCreationRecord.
const MV2CreationRecord* g_creationRecord = nullptr;
// The half-built object a failed creation is cleaning up: its destruction is no loss in play.
const MV2Object* g_failedCreation = nullptr;

MV2ObjectHandler g_handlers[kMV2ObjectTypes];
bool g_handlersFilled = false;

// Filled on first use rather than in MV2InitialiseObjects, so a handler registered earlier than
// that is not overwritten by the defaults.
MV2ObjectHandler* Handlers() {
    if (!g_handlersFilled) {
        for (MV2ObjectHandler& h : g_handlers)
            h = MV2ObjectDefaultHandler;
        g_handlersFilled = true;
    }
    return g_handlers;
}

// Steps back from the embedded link to the record holding it. The list head is embedded in no
// object, so callers must test for it first.
MV2Object* FromLink(MV2ActiveLink* link) {
    return reinterpret_cast<MV2Object*>(reinterpret_cast<uint8_t*>(link) -
                                        offsetof(MV2Object, active));
}

// Index 19, for example, is bit 3 of byte 2. The range is not checked here; callers do that.
bool TestBit(const uint8_t* bits, uint32_t index) {
    return (bits[index / 8] >> (index % 8)) & 1;
}

void SetBit(uint8_t* bits, uint32_t index, bool on) {
    if (on)
        bits[index / 8] |= uint8_t(1u << (index % 8));
    else
        bits[index / 8] &= uint8_t(~(1u << (index % 8)));
}

int32_t TypeNumber(const MV2Object* object) {
    return int32_t(object->typeWord & kMV2ObjectTypeMask);
}

bool HasBodyClass(const MV2ObjectType* type) {
    return (type->words[31] >> 28) & 3;
}

// New entries go in at the head, so an object activated during a walk lands behind the walk's
// position. A second call changes nothing, as the flag shows the object is already linked.
void Activate(MV2Object* object) {
    if (object->flags & kMV2ObjectActive) return;
    object->flags |= kMV2ObjectActive;
    object->active.next = g_activeList.next;
    object->active.prev = &g_activeList;
    g_activeList.next->prev = &object->active;
    g_activeList.next = &object->active;
}

void Deactivate(MV2Object* object) {
    if (!(object->flags & kMV2ObjectActive)) return;
    // Running walks are told of the removal while the link still has its neighbours; once the
    // links are nulled, a walk standing here could not go on.
    g_activeWalks.Unlinking(&object->active, object->active.next);
    object->active.prev->next = object->active.next;
    object->active.next->prev = object->active.prev;
    object->active = {nullptr, nullptr};
    object->flags &= ~kMV2ObjectActive;
}

// Does nothing without a position or a clump with a frame. The previous position is set as well,
// so the jump does not look like movement.
void PlaceObject(MV2Object* object, const float* position) {
    if (!position || !object->clump || !object->clump->frame) return;
    TvMatrix* matrix = TvFrameGetMatrix(object->clump->frame);
    matrix->pos = {position[0], position[1], position[2]};
    TvFrameUpdateObjects(object->clump->frame);
    object->previousPosition = matrix->pos;
}

// The owner of `other`, when it has one that is not `object`, attacks `object`.
void ReportAttacker(MV2Object* object, MV2Object* other) {
    if (!other) return;
    // Starts at 0, so a handler that leaves the question unanswered counts as having no owner.
    intptr_t owner = 0;
    MV2ObjectSendMessage(other, 16, 0, reinterpret_cast<intptr_t>(&owner));
    if (owner && reinterpret_cast<MV2Object*>(owner) != object)
        MV2ObjectSendMessage(object, 76, 0, owner);
}

// Frames of other objects hung in some object's hierarchy (MV2HangFrame).
constexpr int32_t kMaxGuests = 2048;
TvFrame* g_guests[kMaxGuests];
int32_t g_guestCount = 0;

bool InHierarchy(const TvFrame* frame, const TvFrame* top) {
    for (const TvFrame* f = frame; f; f = f->parent)
        if (f == top) return true;
    return false;
}

// The guests hung under the dying frame go back to being roots of their own, in place.
void ReleaseGuests(TvFrame* dying) {
    if (!dying) return;
    for (int32_t i = 0; i < g_guestCount;) {
        TvFrame* guest = g_guests[i];
        // Comparing roots first is cheap and rules out guests in other hierarchies before the walk
        // up the parents.
        if (guest->parent && guest->parent->root == dying->root &&
            InHierarchy(guest->parent, dying)) {
            // It stays where it was in the world.
            const TvMatrix world = *TvFrameGetLTM(guest);
            // The world matrix was copied beforehand because removal changes what the frame hangs
            // from. As a root, the guest's own matrix is its world matrix, so the copy can be
            // written straight in.
            TvFrameRemoveChild(guest);
            *TvFrameGetMatrix(guest) = world;
            TvFrameUpdateObjects(guest);
            // The last entry fills the gap, so i stays where it is and that entry is examined
            // next.
            g_guests[i] = g_guests[--g_guestCount];
        } else {
            i++;
        }
    }
}

// Takes the object apart and gives its record back. A nonzero p1 returns the class budget;
// otherwise the type is marked as destroyed, unless this is the clean-up of a failed creation.
// Parts that were never built are null and are skipped, so half-built objects can come through
// here too.
void Destroy(MV2Object* object, intptr_t p1) {
    // A record already destroyed (its handle dead, its handlers gone) is left alone: giving it
    // back twice would hand it to two later objects.
    if (!object->typeHandler && !MV2ObjectHandleAlive(object->handle)) return;
    MV2ObjectType* type = object->type;
    // The looped sounds' variables live in the private data, which is still the object's.
    MV2FreeObjectSounds(object);
    if (object->privateData && type && type->privateData)
        TvFreeListFree(type->privateData, object->privateData);
    object->privateData = nullptr;
    // From here references to this object read as empty, although the record is still being taken
    // apart.
    if (object->handle < kMV2MaxObjectHandle)
        SetBit(g_live, object->handle, false);
    else
        MV2ErrorBox("Hit object maximum");
    Deactivate(object);
    if (TpClump* clump = object->clump) {
        // Guests belong to other objects, so they are detached before this clump and its frames
        // go.
        ReleaseGuests(clump->frame);
        if (TpWorld* world = TpClumpGetWorld(clump)) TpWorldRemoveClump(world, clump);
        if (type && (type->words[7] & kMV2TypePuppet)) MV2DestroyClump(clump);
        TpClumpDestroy(clump);
        object->clump = nullptr;
    }
    if (type && HasBodyClass(type)) MV2FreeBody(type, object->body);
    object->body = nullptr;
    // This block is owned by the object alone and is freed with it.
    if (object->ownedMemory) TvFree(object->ownedMemory);
    object->ownedMemory = nullptr;
    if (type) {
        if (p1)
            MV2ReturnClassBudget(type);
        else if (object != g_failedCreation)
            MV2SetDestroyedType(TypeNumber(object));
    }
    // Messages that still reach the record through a stale pointer find no handler.
    object->overrideHandler = nullptr;
    object->typeHandler = nullptr;
    object->flags = 0;
    TvFreeListFree(g_objects, object);
}

// Sends message 4 to a half-built object and answers the failed creation.
MV2Object* FailCreation(MV2Object* object, int32_t typeNumber, const char* text) {
    if (text) MV2ReportCreationFailure(typeNumber, text);
    const MV2Object* saved = g_failedCreation;
    g_failedCreation = object;
    MV2ObjectSendMessage(object, 4, 0, 0);
    g_failedCreation = saved;
    return nullptr;
}

// The model of a new object: the type's, a copy of the record's atomic or clump, or its own.
bool BuildModel(MV2Object* object, const MV2CreationRecord* record, const char** failure) {
    MV2ObjectType* type = object->type;
    if (type->model) {
        if (type->words[7] & kMV2TypePuppet) {
            *failure = "Could not load base clump for puppet";
            // A puppet gets its clump freshly loaded from file rather than cloned from the type's
            // model.
            char path[64];
            std::snprintf(path, sizeof path, ".\\CLUMP\\%s.dff", MV2TypeModelName(type).name);
            object->clump = MV2ClumpLoad(path);
        } else {
            *failure = "Could not clone clump";
            object->clump = TpClumpClone(type->model);
        }
        return object->clump != nullptr;
    }
    if (record && record->atomic) {
        *failure = "Could not clone atomic/create frame";
        TpClump* clump = TpClumpCreate();
        if (!clump) return false;
        // Given to the object before the remaining steps, so if one of them fails, message 4 finds
        // the clump and destroys it.
        object->clump = clump;
        TvFrame* frame = TvFrameCreate();
        if (!frame) return false;
        TpClumpSetFrame(clump, frame);
        TpAtomic* atomic = TpAtomicClone(record->atomic);
        if (!atomic) return false;
        TpAtomicSetFrame(atomic, frame);
        TpClumpAddAtomic(clump, atomic);
        TpAtomicSetFlags(atomic, 5);
        return true;
    }
    if (record && record->clump) {
        *failure = "Could not clone clump";
        object->clump = TpClumpClone(record->clump);
        return object->clump != nullptr;
    }
    *failure = "Nothing to create";
    // The handler must both answer nonzero and set object->clump. MV2ObjectDefaultHandler answers
    // 0 to message 98, so a type without a model or its own handling fails here.
    return MV2ObjectSendMessage(object, 98, 0, 0) != 0 && object->clump;
}

// Starts the animation at a random point so that objects made together do not move in step. It
// needs an animated object and a root geometry with more than one morph target.
void AddStartPhase(MV2Object* object) {
    const MV2ObjectType* type = object->type;
    if (!(type->words[33] & (3u << 19)) || !(object->flags & kMV2ObjectAnimate)) return;
    TpAtomic* root = MV2FindRootAtomic(object->clump);
    const TpGeometry* geometry = root ? TpAtomicGetGeometry(root) : nullptr;
    if (!geometry || geometry->numMorphTargets <= 1) return;
    TvRandom(); // decides a sign that is never negative
    const int32_t r = TvRandom() & 511;
    // The factor is about 1/511, so the time runs from 0 to the number of morph targets: r = 255
    // with 4 targets gives about 2.0.
    MV2AddAnimTime(object->clump, float(r) * float(geometry->numMorphTargets) * 0.0019569471f);
}

// Sets up a fresh record from its type. Free list memory may hold an old object's values, so the
// record is cleared from overrideHandler onward before the fields are filled.
void FillRecord(MV2Object* object, int32_t typeNumber) {
    const MV2ObjectType* type = object->type;
    const uint32_t tf = type->words[7];
    std::memset(reinterpret_cast<uint8_t*>(object) + offsetof(MV2Object, overrideHandler), 0,
                sizeof *object - offsetof(MV2Object, overrideHandler));
    // Written again after the clearing, so it holds wherever the field lies in the record.
    object->type = const_cast<MV2ObjectType*>(type);
    object->typeHandler = Handlers()[typeNumber];
    object->energy = MV2TypeFloat(type, 1);
    object->radius = MV2TypeFloat(type, 10);
    // The low part is the type number, bits 16 to 19 take the top four bits of word 32, and
    // collision with the world starts switched on.
    object->typeWord =
        uint32_t(typeNumber) | ((type->words[32] >> 28) << 16) | kMV2ObjectCollidesWorld;
    // Moves type bits to their object flag places: 9 to 11 go to 2 to 4, 14 to 5, 12 to 7, 16 to
    // 8, 17 to 9 and 5 to 10. Message 45 later reads the one at 7.
    object->flags = ((tf >> 9) & 7) << 2 | ((tf >> 14) & 1) << 5 | ((tf >> 12) & 1) << 7 |
                    ((tf >> 16) & 1) << 8 | ((tf >> 17) & 1) << 9 | ((tf >> 5) & 1) << 10;
    object->typeHigh = uint16_t(type->words[30] >> 16);
    object->typeWord68 = type->words[68];
    object->byte0 = 255;
    // A random part of each check interval, reckoned wide: the product passes 32 bits.
    object->nextWorldCheck = int32_t((TvRandom() & 255) * int64_t(int32_t(type->words[69])) / 255);
    object->nextObjectCheck = int32_t((TvRandom() & 255) * int64_t(int32_t(type->words[70])) / 255);
}

struct ClumpSearch {
    TpClump* first;
};

// Returning null ends the clump walk, so just the first clump is stored.
TpClump* TakeFirst(TpClump* clump, void* data) {
    static_cast<ClumpSearch*>(data)->first = clump;
    return nullptr;
}

struct ScriptSearch {
    int32_t id;
    MV2Object* found;
};

TpClump* MatchScriptId(TpClump* clump, void* data) {
    auto* search = static_cast<ScriptSearch*>(data);
    // The callback is set by MV2CreateObject and marks clumps that carry an object; others are
    // passed over.
    if (TpClumpGetCallBack(clump) != MV2UpdateClumpObject) return clump;
    MV2Object* object = MV2GetClumpObject(clump);
    if (!object) return clump;
    int32_t id = 0;
    // Asked by message instead of read from the field, so a handler can answer with another id. No
    // answer counts as 0.
    MV2ObjectSendMessage(object, 35, 0, reinterpret_cast<intptr_t>(&id));
    if (id != search->id) return clump;
    search->found = object;
    return nullptr;
}

// Carries the query in and the best hit so far out. `best` is compared with a squared distance
// from the ray, or with a depth along the facing axis when `facing` is set.
struct RayPick {
    TvV3d origin, direction, end;
    float length;
    const MV2Object* player;
    bool facing;
    TvV3d facingOrigin, facingAxis;
    float best;
    MV2Object* found;
    int32_t triangle;
    float distance;
};

// Tests one atomic against the ray in two stages: a cheap sphere test, then the exact triangle
// test. It returns 1 on each path so that the walk goes on and the best candidate can still be
// replaced.
int32_t PickOnRay(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    auto* pick = static_cast<RayPick*>(data);
    TpClump* clump = TpAtomicGetClump(atomic);
    MV2Object* object = clump ? MV2GetClumpObject(clump) : nullptr;
    if (!object || object == pick->player || !atomic->object.frame) return 1;
    const TvV3d& at = TvFrameGetLTM(atomic->object.frame)->pos;
    const TvV3d& o = pick->origin;
    const TvV3d& d = pick->direction;
    // Distance along the ray to the point nearest the atomic, which holds only for a direction of
    // unit length. It is then clamped to the ray's two ends.
    float t = (at.x - o.x) * d.x + (at.y - o.y) * d.y + (at.z - o.z) * d.z;
    t = t < 0.0f ? 0.0f : (t > pick->length ? pick->length : t);
    const TvV3d nearest = {o.x + d.x * t, o.y + d.y * t, o.z + d.z * t};
    const TvV3d off = {nearest.x - at.x, nearest.y - at.y, nearest.z - at.z};
    const float squared = off.x * off.x + off.y * off.y + off.z * off.z;
    const float radius = MV2GetBoundingRadius(atomic);
    // For a ray from the origin along z with length 50 and an atomic at (3, 4, 20), t is 20 and
    // the squared distance 25. A radius of 6 passes (36), one of 4 does not (16).
    if (squared > radius * radius) return 1;
    int32_t triangle = 0;
    float fraction = 0.0f;
    if (!MV2IntersectAtomicLine(atomic, &pick->origin, &pick->end, &triangle, &fraction)) return 1;
    // Without facing, the winner is the object whose position lies closest to the ray, not the one
    // nearest its start.
    float value = squared;
    if (pick->facing) {
        const TvV3d& f = pick->facingOrigin;
        const TvV3d& a = pick->facingAxis;
        // Depth in front of the player, or of the ray's origin when there is no player matrix.
        // Anything level with or behind that point is dropped.
        value = (nearest.x - f.x) * a.x + (nearest.y - f.y) * a.y + (nearest.z - f.z) * a.z;
        if (value <= 0.0f) return 1;
    }
    if (value < pick->best) {
        pick->best = value;
        pick->found = object;
        pick->triangle = triangle;
        pick->distance = fraction * pick->length;
    }
    return 1;
}

// Sets the same grey on each vertex, four bytes apiece with full alpha. A geometry without
// prelight colours is left alone.
void SetPreLight(TpGeometry* geometry, uint8_t level) {
    if (!geometry || !geometry->preLight) return;
    TpGeometryLock(geometry, kTpLockPreLight);
    for (int32_t i = 0; i < geometry->numVertices; i++) {
        uint8_t* c = geometry->preLight + 4 * i;
        c[0] = c[1] = c[2] = level;
        c[3] = 255;
    }
    TpGeometryUnlock(geometry);
}

TvV3d Sub(const TvV3d& a, const TvV3d& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

TvV3d Normalised(TvV3d v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned as it is, which avoids a division by zero.
    if (length > 0.0f) v = {v.x / length, v.y / length, v.z / length};
    return v;
}

// Rebuilds vertex normals by adding up the unit normals of the triangles around each vertex, for
// each morph target that has both vertices and normals.
TpAtomic* ComputeNormals(TpAtomic* atomic, void*) {
    TpGeometry* geometry = TpAtomicGetGeometry(atomic);
    if (!geometry || !TpGeometryLock(geometry, kTpLockNormals | kTpLockPreLight)) return atomic;
    for (int32_t m = 0; m < geometry->numMorphTargets; m++) {
        TpMorphTarget& target = geometry->morphTargets[m];
        if (!target.normals || !target.vertices) continue;
        for (int32_t v = 0; v < geometry->numVertices; v++)
            target.normals[v] = {0, 0, 0};
        for (int32_t t = 0; t < geometry->numTriangles; t++) {
            const uint16_t* idx = geometry->triangles[t].vertex;
            // A triangle pointing past the vertex array is skipped, as adding its normal would
            // write out of bounds.
            if (idx[0] >= geometry->numVertices || idx[1] >= geometry->numVertices ||
                idx[2] >= geometry->numVertices)
                continue;
            const TvV3d& a = target.vertices[idx[0]];
            const TvV3d e1 = Sub(target.vertices[idx[1]], a), e2 = Sub(target.vertices[idx[2]], a);
            // The cross product of two edges: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), so corner
            // order decides the side. Being scaled to length 1, large and small triangles count
            // the same, and one without area adds nothing.
            const TvV3d n = Normalised(
                {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
            for (uint16_t i : {idx[0], idx[1], idx[2]}) {
                target.normals[i].x += n.x;
                target.normals[i].y += n.y;
                target.normals[i].z += n.z;
            }
        }
        for (int32_t v = 0; v < geometry->numVertices; v++)
            target.normals[v] = Normalised(target.normals[v]);
    }
    TpGeometryUnlock(geometry);
    // Comes after the unlock because SetPreLight takes its own lock.
    MV2ResetGeometryPreLight(geometry);
    return atomic;
}

TpAtomic* SetSurface(TpAtomic* atomic, void*) {
    if (TpGeometry* geometry = TpAtomicGetGeometry(atomic))
        TpGeometrySetSurfaceProperties(geometry, 1.0f, 1.0f, 1.0f);
    return atomic;
}

} // namespace

// Prepares an empty object system and can be called again: the record list is made once and kept.
// Returns 0 if it cannot be made. Live bits are cleared, so handles given out earlier read as
// dead.
int32_t MV2InitialiseObjects() {
    if (!g_objects) g_objects = TvFreeListCreate(sizeof(MV2Object), 50);
    if (!g_objects) return 0;
    MV2ForgetCreationFailures();
    std::memset(g_live, 0, sizeof g_live);
    g_activeWalks.Emptied(&g_activeList);
    g_activeList = {&g_activeList, &g_activeList};
    MV2StopAllObjectSounds();
    return 1;
}

// A null handler restores the default. Objects already made keep the handler copied into their
// record.
void MV2SetObjectTypeHandler(int32_t type, MV2ObjectHandler handler) {
    if (type < 0 || type >= kMV2ObjectTypes) return;
    Handlers()[type] = handler ? handler : MV2ObjectDefaultHandler;
}

MV2ObjectHandler MV2GetObjectTypeHandler(int32_t type) {
    return type >= 0 && type < kMV2ObjectTypes ? Handlers()[type] : nullptr;
}

// Returns the new object, or null if the type, its model, the class budget, memory or the handler
// refuses. The position may be null, and then PlaceObject leaves the clump where it is.
MV2Object* MV2CreateObject(int32_t typeNumber, const float* position,
                           const MV2CreationRecord* record) {
    MV2ObjectType* type = MV2GetObjectType(typeNumber);
    if (!type || !g_objects) return nullptr;
    if (!(type->words[7] & kMV2TypeModelLoaded) && !MV2LoadObjectTypeModel(type)) return nullptr;
    auto* object = static_cast<MV2Object*>(TvFreeListAlloc(g_objects));
    if (!object) return nullptr;
    object->type = type;
    if (!MV2CheckClassBudget(type)) {
        // Up to the handle being issued nothing else is attached, so the record is simply given
        // back. Later failures go through FailCreation.
        TvFreeListFree(g_objects, object);
        return nullptr;
    }
    FillRecord(object, typeNumber);
    if (type->privateData) {
        object->privateData = TvFreeListAlloc(type->privateData);
        if (!object->privateData) {
            MV2ErrorBox("Could not allocate private data structure for object");
            TvFreeListFree(g_objects, object);
            return nullptr;
        }
    }
    object->handle = g_serial++;
    if (object->handle < kMV2MaxObjectHandle)
        SetBit(g_live, object->handle, true);
    else
        MV2ErrorBox("Hit object maximum");
    object->active = {nullptr, nullptr};

    // Saved and restored because a handler may create further objects while this one is being
    // built.
    const MV2CreationRecord* savedRecord = g_creationRecord;
    g_creationRecord = record;
    const char* failure = nullptr;
    const bool built = BuildModel(object, record, &failure);
    g_creationRecord = savedRecord;
    if (!built) return FailCreation(object, typeNumber, failure);

    if (HasBodyClass(type)) {
        TpAtomic* root = MV2FindRootAtomic(object->clump);
        // The body's size comes from the root atomic's bounding sphere, or is 0 without a root
        // atomic, so the model has to be built first.
        const float radius = root ? TpAtomicGetBoundingSphere(root)->radius : 0.0f;
        object->body = MV2CreateBody(type, radius);
        if (!object->body) return FailCreation(object, typeNumber, "Could not create body ");
    }
    object->matrix = TvFrameGetMatrix(object->clump->frame);
    // Copied before message 3, so a position given as well replaces the one in this matrix.
    if (record && record->matrix) *object->matrix = *record->matrix;
    TpClumpSetCallBack(object->clump, MV2UpdateClumpObject);
    // Ties clump and object together before message 3; the searches by script id and by ray find
    // objects through this link.
    MV2SetClumpObject(object->clump, object);

    g_creationRecord = record;
    const intptr_t created =
        MV2ObjectSendMessage(object, 3, 0, reinterpret_cast<intptr_t>(position));
    g_creationRecord = savedRecord;
    // The handler may refuse the creation by answering 0. That is not reported as a failure.
    if (!created) return FailCreation(object, typeNumber, nullptr);

    MV2AssignObjectBrain(object);
    AddStartPhase(object);
    // Taken last, so a failed creation uses up no budget.
    MV2TakeClassBudget(type);
    if (type->words[33] & (1u << 17)) MV2SetKnownType(typeNumber);
    // The new object stands in the world's sectors at once, not from the frame's end: what
    // looks for objects later in the same frame finds it.
    if (TpClumpGetWorld(object->clump)) TvFrameSyncNow(object->clump->frame);
    return object;
}

const MV2CreationRecord* MV2GetCreationRecord() {
    return g_creationRecord;
}

// The object must not be null. For a mission-owned object the script sees the message first, and a
// 0 from it stops delivery with an answer of 1. An override handler replaces the type's handler
// completely; there is no falling through to it from here.
intptr_t MV2ObjectSendMessage(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if ((object->flags & kMV2ObjectMissionOwned) &&
        !MV2ObjectToScriptMessage(object, message, p1, p2))
        return 1;
    if (object->overrideHandler) return object->overrideHandler(object, message, p1, p2);
    if (object->typeHandler) return object->typeHandler(object, message, p1, p2);
    return 0;
}

// The behaviour shared by types that do not handle a message themselves. It answers 1 for messages
// it knows, flag values for 45 and 75, and 0 for unknown ones. Where p2 is an address for the
// answer, null is accepted and nothing is written.
intptr_t MV2ObjectDefaultHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 0:
        if (p1 == 1)
            Activate(object);
        else if (p1 >= 4 && p1 <= 2048 && (p1 & (p1 - 1)) == 0)
            object->flags |= uint32_t(p1);
        return 1;
    case 1:
        if (p1 == 1) Deactivate(object);
        return 1;
    case 2: MV2DefaultObjectUpdate(object); return 1;
    case 3:
        PlaceObject(object, reinterpret_cast<const float*>(p2));
        // The clump joins the current world only if it is in none yet, so a handler may have added
        // it beforehand.
        if (object->clump && !TpClumpGetWorld(object->clump))
            if (TpWorld* world = TpWorldGetCurrent()) TpWorldAddClump(world, object->clump);
        return 1;
    case 4: Destroy(object, p1); return 1;
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        if (!other) return 1;
        // If either side's type has a collision tree, the contact is not reported as an attack.
        const bool tree = (object->type && (object->type->words[7] & kMV2TypeCollisionTree)) ||
                          (other->type && (other->type->words[7] & kMV2TypeCollisionTree));
        if (!tree) ReportAttacker(object, other);
        return 1;
    }
    case 16:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = 0;
        return 1;
    case 17:
        if (p2) *reinterpret_cast<MV2ObjectHandle*>(p2) = object->handle;
        return 1;
    case 19: ReportAttacker(object, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 29:
        object->overrideHandler = MV2HandlerOf(p2);
        // Sent after the override is in place, so the new handler itself receives message 32 with
        // p1.
        MV2ObjectSendMessage(object, 32, p1, 0);
        return 1;
    case 30:
        if (p2) *reinterpret_cast<MV2ObjectHandler*>(p2) = object->overrideHandler;
        return 1;
    case 31: object->overrideHandler = nullptr; return 1;
    case 35:
        if (p2) *reinterpret_cast<int32_t*>(p2) = object->scriptId;
        return 1;
    case 36: object->scriptId = int32_t(p1); return 1;
    case 37:
        if (p1 == 0) {
            // A type without initial energy answers 0 rather than a division by zero.
            const float initial = object->type ? MV2TypeFloat(object->type, 1) : 0.0f;
            // Energy as a share of the type's initial energy: 30 left of 120 gives 0.25.
            if (p2)
                *reinterpret_cast<float*>(p2) = initial != 0.0f ? object->energy / initial : 0.0f;
        } else if (p1 >= 1 && p1 <= 5) {
            // Parts 1 to 5 are passed on as message 13, without the part number.
            MV2ObjectSendMessage(object, 13, 0, p2);
        }
        return 1;
    case 43:
    case 44: return 1;
    case 45: return (object->flags >> 7) & 1;
    case 59:
        if (p2) *reinterpret_cast<intptr_t*>(p2) = 0;
        return 1;
    case 62:
        if (p2) *reinterpret_cast<MV2Object**>(p2) = object;
        return 1;
    case 75: return (object->typeWord & kMV2ObjectCollidesWorld) != 0;
    case 83: PlaceObject(object, reinterpret_cast<const float*>(p2)); return 1;
    default: return 0;
    }
}

// Handles beyond the bitmap answer 0 even while their object exists, so references to such objects
// read as empty.
int32_t MV2ObjectHandleAlive(MV2ObjectHandle handle) {
    return handle < kMV2MaxObjectHandle && TestBit(g_live, handle);
}

int32_t MV2SetObjectRef(MV2ObjectRef* ref, MV2Object* object) {
    ref->object = object;
    ref->handle = 0;
    // No object leaves the reference empty (a tool added to no owner, as a save's loadout can).
    if (!object) return 1;
    // The handle is asked for by message. If nothing fills it in it stays 0, which is never live,
    // and the reference reads as empty.
    MV2ObjectSendMessage(object, 17, 0, reinterpret_cast<intptr_t>(&ref->handle));
    return 1;
}

MV2Object* MV2GetObjectRef(MV2ObjectRef* ref) {
    // The handle is tested without touching the object, whose record may already belong to another
    // one. A dead reference is cleared on the way.
    if (ref->object && MV2ObjectHandleAlive(ref->handle)) return ref->object;
    MV2ClearObjectRef(ref);
    return nullptr;
}

void MV2ClearObjectRef(MV2ObjectRef* ref) {
    ref->object = nullptr;
    ref->handle = 0;
}

// Hangs the guest under the parent and remembers it for ReleaseGuests. A guest already listed is
// not added twice. Returns 0, with nothing hung, for a null frame or a full list.
int32_t MV2HangFrame(TvFrame* parent, TvFrame* guest) {
    if (!parent || !guest) return 0;
    int32_t i = 0;
    while (i < g_guestCount && g_guests[i] != guest)
        i++;
    if (i == g_guestCount) {
        if (g_guestCount == kMaxGuests) return 0;
        g_guests[g_guestCount++] = guest;
    }
    TvFrameAddChild(parent, guest);
    return 1;
}

void MV2UnhangFrame(TvFrame* guest) {
    // Only listed guests are detached. One that ReleaseGuests has already freed is no longer in
    // the list, so the call then does nothing.
    for (int32_t i = 0; i < g_guestCount; i++) {
        if (g_guests[i] != guest) continue;
        g_guests[i] = g_guests[--g_guestCount];
        if (guest->parent) TvFrameRemoveChild(guest);
        return;
    }
}

MV2Object* MV2FindObjectByScriptID(int32_t scriptId) {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return nullptr;
    ScriptSearch search{scriptId, nullptr};
    TpWorldForAllClumps(world, MatchScriptId, &search);
    return search.found;
}

// The direction must have unit length. The triangle and distance outputs are optional and are
// written only on a hit, so callers should test the result before reading them. The player's own
// object is never picked.
MV2Object* MV2FindObjectOnRay(const TvV3d* origin, float length, const TvV3d* direction,
                              int32_t* triangle, float* distance, int32_t facing) {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return nullptr;
    RayPick pick{};
    pick.origin = *origin;
    pick.direction = *direction;
    pick.length = length;
    pick.end = {origin->x + direction->x * length, origin->y + direction->y * length,
                origin->z + direction->z * length};
    pick.player = MV2GetPlayerObject();
    pick.facing = facing != 0;
    pick.facingOrigin = *origin;
    pick.facingAxis = *direction;
    if (pick.player && pick.player->matrix) {
        // Facing is judged from the player's place and view rather than from the ray, which may
        // start elsewhere.
        pick.facingOrigin = pick.player->matrix->pos;
        pick.facingAxis = pick.player->matrix->at;
    }
    // The widest value accepted: 100 units off the ray, as it is squared, or 10000 units of depth
    // when facing is set.
    pick.best = 10000.0f;
    const TvV3d middle = {origin->x + direction->x * length / 2,
                          origin->y + direction->y * length / 2,
                          origin->z + direction->z * length / 2};
    // A sphere around the ray's middle with half its length as radius is the smallest that holds
    // the whole ray. PickOnRay does the narrowing.
    MV2ForAllAtomicsInSphere(world, &middle, length / 2, PickOnRay, &pick);
    if (pick.found) {
        if (triangle) *triangle = pick.triangle;
        if (distance) *distance = pick.distance;
    }
    return pick.found;
}

// Both objects need a clump with a frame. Positions come from the frames' own matrices, so a frame
// hung under another gives its place relative to that parent.
double MV2ObjectDistanceSquared(MV2Object* a, MV2Object* b) {
    const TvV3d& p = TvFrameGetMatrix(a->clump->frame)->pos;
    const TvV3d& q = TvFrameGetMatrix(b->clump->frame)->pos;
    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
    return dx * dx + dy * dy + dz * dz;
}

void MV2DestroyAllObjects() {
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return;
    MV2ResetGravel();
    MV2ResetBubbles();
    MV2ResetFireballs();
    MV2ResetSmoke();
    MV2ResetTracers();
    MV2ResetScorches();
    MV2ResetExplosions();
    MV2ResetFlak();
    MV2ResetPlasmaBeams();
    MV2ResetBeams();
    MV2ClearElectricArcs();
    MV2StopLavaBlobs();
    // Starts again from the first clump on each turn, because ending one object may remove or add
    // others and a running walk could not be relied on.
    for (;;) {
        ClumpSearch search{nullptr};
        TpWorldForAllClumps(world, TakeFirst, &search);
        TpClump* clump = search.first;
        if (!clump) break;
        MV2Object* object = MV2GetClumpObject(clump);
        // Kept beforehand, since message 4 may give the record back. It also tells a surviving
        // clump from a new one at the same address: there the old handle is dead, and the new
        // clump is left for the next turn.
        const MV2ObjectHandle handle = object ? object->handle : 0;
        if (object) MV2ObjectSendMessage(object, 4, 0, 0);
        // A clump that is no object's, or whose object kept it, is taken out directly so the
        // loop always ends.
        ClumpSearch after{nullptr};
        TpWorldForAllClumps(world, TakeFirst, &after);
        if (after.first == clump &&
            (!object || MV2ObjectHandleAlive(handle) || handle >= kMV2MaxObjectHandle))
            TpWorldRemoveClump(world, clump);
    }
    MV2StopAllObjectSounds();
    TvFreeListPurgeAll();
}

// Ends objects still in use in the free list, including those in no world, which
// MV2DestroyAllObjects does not meet.
void MV2DestroyRemainingObjects() {
    if (!g_objects) return;
    // Listed first: ending one object may end or create others.
    std::vector<std::pair<MV2Object*, MV2ObjectHandle>> left;
    TvFreeListForAllUsed(
        g_objects,
        [](void* block, void* data) {
            auto* object = static_cast<MV2Object*>(block);
            static_cast<std::vector<std::pair<MV2Object*, MV2ObjectHandle>>*>(data)->push_back(
                {object, object->handle});
        },
        &left);
    for (const auto& [object, handle] : left)
        if (MV2ObjectHandleAlive(handle)) MV2ObjectSendMessage(object, 4, 0, 0);
}

// Frees what the types own and the object records themselves, so live objects must be ended first:
// their private data lies in the lists destroyed here.
void MV2FreeObjectTypes() {
    MV2FreeKeptModels();
    for (int32_t t = 0; t < kMV2ObjectTypes; t++) {
        MV2ObjectType* type = MV2GetObjectType(t);
        if (type->model) TpClumpDestroy(type->model);
        type->model = nullptr;
        if (type->collisionData) TvFree(type->collisionData);
        type->collisionData = nullptr;
        type->subDefinition = nullptr;
        if (type->privateData) TvFreeListDestroy(type->privateData);
        type->privateData = nullptr;
        // With this bit cleared, the next MV2CreateObject of the type loads its model again.
        type->words[7] &= ~kMV2TypeModelLoaded;
    }
    if (g_objects) TvFreeListDestroy(g_objects);
    // While this is null MV2CreateObject returns null; MV2InitialiseObjects makes a new list.
    g_objects = nullptr;
    // The records are gone with their list: none stays on the active list.
    g_activeWalks.Emptied(&g_activeList);
    g_activeList = {&g_activeList, &g_activeList};
}

MV2Object* MV2FirstActiveObject() {
    return g_activeList.next == &g_activeList ? nullptr : FromLink(g_activeList.next);
}

// The object must still be active, as Deactivate nulls its links. Where the loop body may
// deactivate or destroy objects, use MV2WalkActiveObjects.
MV2Object* MV2NextActiveObject(MV2Object* object) {
    return object->active.next == &g_activeList ? nullptr : FromLink(object->active.next);
}

// Visits the active objects and returns how many were visited. The walk is registered in
// g_activeWalks, so Deactivate can tell it when a link is removed during a visit.
int32_t MV2WalkActiveObjects(void (*visit)(MV2Object* object, void* data), void* data) {
    int32_t walked = 0;
    TvListWalks<MV2ActiveLink>::Scope walk(g_activeWalks, g_activeList.next);
    while (MV2ActiveLink* link = walk.Step(&g_activeList, [](MV2ActiveLink* l) { return l->next; })) {
        walked++;
        visit(FromLink(link), data);
    }
    return walked;
}

int32_t MV2TestDestroyedType(int32_t type) {
    return type >= 0 && type < kMV2ObjectTypes && TestBit(g_destroyedTypes, uint32_t(type));
}

void MV2SetDestroyedType(int32_t type) {
    if (type >= 0 && type < kMV2ObjectTypes) SetBit(g_destroyedTypes, uint32_t(type), true);
}

void MV2ClearDestroyedTypes() {
    std::memset(g_destroyedTypes, 0, sizeof g_destroyedTypes);
}

int32_t MV2TestKnownType(int32_t type) {
    return type >= 0 && type < kMV2ObjectTypes && TestBit(g_knownTypes, uint32_t(type));
}

void MV2SetKnownType(int32_t type) {
    if (type >= 0 && type < kMV2ObjectTypes) SetBit(g_knownTypes, uint32_t(type), true);
}

void MV2ClearKnownTypes() {
    std::memset(g_knownTypes, 0, sizeof g_knownTypes);
}

void MV2ForgetTypeHistory() {
    MV2ClearDestroyedTypes();
    MV2ClearKnownTypes();
}

void MV2HoldCreationBoxes(bool held) {
    g_creationBoxesHeld = held;
}

// Keeps repeated failures quiet. A type failing three times gives a box, then one debugger line,
// then nothing. While boxes are held it gives a single debugger line and no box.
void MV2ReportCreationFailure(int32_t type, const char* text) {
    if (g_creationBoxesHeld) {
        const bool known = type >= 0 && type < kMV2ObjectTypes;
        // Numbers out of range have no bit to remember them by, so they are reported each time.
        if (known && TestBit(g_failureLogged, uint32_t(type))) return;
        if (known) SetBit(g_failureLogged, uint32_t(type), true);
        char line[160];
        std::snprintf(line, sizeof line, "Object type %d cannot be made here (%s)\n", int(type), text);
        OutputDebugStringA(line);
        return;
    }
    if (type < 0 || type >= kMV2ObjectTypes) {
        MV2ErrorBox(text);
        return;
    }
    if (!TestBit(g_failureBoxed, uint32_t(type))) {
        // Marked before the box is shown, so a failure reported again while the box is open does
        // not open a second one.
        SetBit(g_failureBoxed, uint32_t(type), true);
        MV2ErrorBox(text);
        return;
    }
    if (TestBit(g_failureLogged, uint32_t(type))) return;
    SetBit(g_failureLogged, uint32_t(type), true);
    char line[160];
    std::snprintf(line, sizeof line, "Object type %d still cannot be made (%s); no more reports\n",
                  int(type), text);
    OutputDebugStringA(line);
}

// After this each type may show its box and its line once more. MV2InitialiseObjects calls it.
void MV2ForgetCreationFailures() {
    std::memset(g_failureBoxed, 0, sizeof g_failureBoxed);
    std::memset(g_failureLogged, 0, sizeof g_failureLogged);
}

// Turns lighting off and makes the vertex colours white, so the geometry shows its full colours
// whatever the lights are.
void MV2SetGeometryFullBright(TpGeometry* geometry) {
    TpGeometrySetFlags(geometry, geometry->flags & ~kTpGeometryLight);
    SetPreLight(geometry, 255);
}

// The counterpart of MV2SetGeometryFullBright: the vertex colours go to black, so that brightness
// comes from the lights alone.
void MV2SetGeometryLightable(TpGeometry* geometry) {
    TpGeometrySetFlags(geometry, geometry->flags | kTpGeometryLight);
    SetPreLight(geometry, 0);
}

void MV2ResetGeometryPreLight(TpGeometry* geometry) {
    SetPreLight(geometry, 0);
}

// Replaces the normals of each atomic in the clump, then sets the three surface factors to 1. It
// also blackens existing prelight colours, so colours wanted afterwards must be set after this
// call.
void MV2ComputeClumpNormals(TpClump* clump) {
    TpClumpForAllAtomics(clump, ComputeNormals, nullptr);
    TpClumpForAllAtomics(clump, SetSurface, nullptr);
}
