/*
 * Manages worlds and connects atomics, lights and cameras to the leaf sectors they reach. Adding
 * an object records its world in extension data; a sync callback placed in front of the object's
 * own later rebuilds its ties or, for a camera, its list of visible leaves. A camera's begin
 * update makes its world current, and TpWorldRender then walks that list, drawing leaves through
 * the world's render callback and after each the atomics tied to it. The modules hold the list of
 * worlds, the default pipe, the free lists of ties and the frame stamps.
 */
#include "engine/world/world.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/camera.h"
#include "engine/core/d3d/tristrip.h"
#include "engine/core/link.h"
#include "engine/core/memory.h"
#include "engine/core/pipe.h"
#include "engine/core/resources.h"
#include "engine/world/d3d_world.h"
#include "engine/world/light.h"
#include "engine/world/world_plugin.h"

TvModuleGlobals TpWorldModule;
TvModuleGlobals TpWorldObjectsModule;
TvPluginRegistry TpWorldRegistry = TvPluginRegistryInitial(sizeof(TpWorld));
TvPluginRegistry TpWorldSectorRegistry = TvPluginRegistryInitial(sizeof(TpWorldSector));

namespace {

constexpr int32_t kWorldEntriesPerChunk = 3;
constexpr int32_t kAtomicTiesPerChunk = 100;
constexpr int32_t kLightTiesPerChunk = 20;
constexpr int32_t kVisibleGrowth = 50;
constexpr int32_t kSetReplayOrderFunction = 22;

// An entry of the world module's list of worlds.
struct WorldEntry {
    TpWorld* world;
    // Byte length of the world's block, with which TpWorldSectorGetWorld tells whether a sector's
    // address lies inside it.
    size_t size;
    TvLink link;
};

// World-objects extension data on cameras, atomics, clumps and lights.
struct CameraExtension {
    // The array belongs to the camera, the leaves in it to the world. It is freed when the camera
    // is destroyed or leaves the world.
    TpWorldSector** visible;
    int32_t capacity;
    int32_t count;
    TpWorld* world;
    // The callbacks found at construction. The replacements call them, and CameraDestruct puts
    // them back.
    TvCameraUpdateFn savedBeginUpdate;
    TvCameraUpdateFn savedEndUpdate;
    TvObjectHasFrameSyncFn savedSync;
    uint16_t renderFrame; // stamp of the last visible-clump walk
};
// Atomics and lights: their world and the sync callback the tie-making one replaced.
struct FramedExtension {
    // Null while the object is in no world; the sync callbacks then make no ties.
    TpWorld* world;
    TvObjectHasFrameSyncFn savedSync;
};
using AtomicExtension = FramedExtension;
using LightExtension = FramedExtension;
// The world doubles as the membership mark: TpWorldAddClump refuses a clump that has one,
// TpWorldRemoveClump one that has none.
struct ClumpExtension {
    TpWorld* world;
};

// Set by _TpWorldObjectsAttach. The accessors below add them to an object's address without a
// test, so they need a successful attach.
int32_t g_cameraExt = -1;
int32_t g_atomicExt = -1;
int32_t g_clumpExt = -1;
int32_t g_lightExt = -1;

template <typename T> T* Ext(const void* object, int32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(object) + uintptr_t(offset));
}
CameraExtension* CameraExt(const TvCamera* c) {
    return Ext<CameraExtension>(c, g_cameraExt);
}
AtomicExtension* AtomicExt(const TpAtomic* a) {
    return Ext<AtomicExtension>(a, g_atomicExt);
}
ClumpExtension* ClumpExt(const TpClump* c) {
    return Ext<ClumpExtension>(c, g_clumpExt);
}
LightExtension* LightExt(const TpLight* l) {
    return Ext<LightExtension>(l, g_lightExt);
}

TpWorldModuleData* WorldData() {
    return TvEngineModuleData<TpWorldModuleData>(TpWorldModule);
}
TpWorldObjectsModuleData* ObjectsData() {
    // Null while the module is closed, which lets the release paths skip ties whose free lists are
    // gone.
    return TvModuleIsOpen(TpWorldObjectsModule)
               ? TvEngineModuleData<TpWorldObjectsModuleData>(TpWorldObjectsModule)
               : nullptr;
}

bool CheckWorld(const void* object) {
    return TpCheck(TpWorldModule, object);
}
bool CheckObjects(const void* object) {
    return TpCheck(TpWorldObjectsModule, object);
}

// Leaves carry -1, set by _TpWorldSectorInitialise; plane sectors keep their axis in a type of 0
// or more.
bool IsLeaf(const TpSector* s) {
    return s->type < 0;
}
int Axis(const TpPlaneSector* p) {
    // The type holds the axis times 4: 0 is x, 4 is y and 8 is z. The remainder keeps the result
    // within 0 to 2.
    return (p->type >> 2) % 3;
}
float Coord(const TvV3d& v, int axis) {
    // Indexes from x, so it relies on x, y and z lying next to each other in TvV3d.
    return (&v.x)[axis];
}

// Leaves from left to right; the walk stops when `visit` returns false.
template <typename F> void ForLeaves(TpSector* root, F visit) {
    if (!root) return;
    TpSectorWalk<TpSector*> pending;
    pending.Push(root);
    while (!pending.Empty()) {
        TpSector* s = pending.Pop();
        if (IsLeaf(s)) {
            // The leaf is not touched again after this call, so the visitor may release what it
            // holds.
            if (!visit(reinterpret_cast<TpWorldSector*>(s))) return;
            continue;
        }
        auto* p = reinterpret_cast<TpPlaneSector*>(s);
        // Pushed first and so popped last, which gives the left-to-right order.
        pending.Push(p->rightChild);
        pending.Push(p->leftChild);
    }
}

// A tie sits in two lists at once, the leaf's and the object's, and must leave both before its
// memory goes back to the free list.
void FreeTie(TvFreeList* list, TpSectorTie* tie) {
    TvLinkRemove(&tie->inSector);
    TvLinkRemove(&tie->inObject);
    TvFreeListFree(list, tie);
}

void FreeTies(TvLink* head, TvFreeList* list) {
    // Freeing a tie unlinks it from this list, so the head's next entry is a new one each time
    // until the list is empty.
    while (!TvLinkEmpty(head))
        FreeTie(list, TpTieInObject(head->next));
}

bool Tie(TvFreeList* list, void* object, TvLink* objectTies, TpWorldSector* sector,
         TvLink* sectorTies) {
    auto* tie = static_cast<TpSectorTie*>(TvFreeListAlloc(list));
    // On a failed allocation nothing has been linked yet, so both lists stay as they were.
    if (!tie) return false;
    tie->object = object;
    tie->sector = sector;
    TvLinkInsertHead(sectorTies, &tie->inSector);
    TvLinkInsertHead(objectTies, &tie->inObject);
    return true;
}

void FreeAtomicWorldState(TpAtomic* atomic) {
    if (atomic->instancedData) TvResourcesFreeResEntry(atomic->instancedData);
    atomic->instancedData = nullptr;
    if (TpWorldObjectsModuleData* data = ObjectsData())
        FreeTies(&atomic->sectorTies, data->atomicTies);
    // With no world recorded, the next sync of the atomic returns before making ties.
    AtomicExt(atomic)->world = nullptr;
}

// Atomic sync: after the saved sync, ties the atomic to the leaves its world sphere reaches.
TvObjectHasFrame* AtomicSync(TvObjectHasFrame* object) {
    auto* atomic = reinterpret_cast<TpAtomic*>(object);
    AtomicExtension* ext = AtomicExt(atomic);
    // Counted before the saved sync runs, so the counter moves even when that sync fails.
    atomic->counter++;
    if (ext->savedSync && !ext->savedSync(object)) return nullptr;
    TpWorld* world = ext->world;
    TpWorldObjectsModuleData* data = ObjectsData();
    if (!world || !data) return object;
    // Old ties go first; otherwise each sync would add a second set for leaves reached before.
    FreeTies(&atomic->sectorTies, data->atomicTies);
    const TvSphere* s = TpAtomicGetWorldBoundingSphere(atomic);
    const TvBBox box{{s->center.x + s->radius, s->center.y + s->radius, s->center.z + s->radius},
                     {s->center.x - s->radius, s->center.y - s->radius, s->center.z - s->radius}};
    // An atomic whose sphere reaches below zero on some axis gets no ties. With centre x 2 and
    // radius 5 the lower bound is -3, so it stays untied, whereas LightSync cuts such a box at
    // zero.
    if (box.inf.x < 0 || box.inf.y < 0 || box.inf.z < 0) return object;
    // The flag decides which of the leaf's two atomic lists takes the tie, so a change of the flag
    // shows only after the next sync.
    const bool collision = atomic->object.object.flags & kTpAtomicCollisionTest;
    TpWorldForLeavesReached(world->root, box, [&](TpWorldSector* leaf) {
        Tie(data->atomicTies, atomic, &atomic->sectorTies, leaf,
            collision ? &leaf->collisionAtomics : &leaf->otherAtomics);
        return true;
    });
    return object;
}

// Light sync: local lights in a world are tied to the leaves their radius reaches.
TvObjectHasFrame* LightSync(TvObjectHasFrame* object) {
    auto* light = reinterpret_cast<TpLight*>(object);
    LightExtension* ext = LightExt(light);
    light->counter++;
    if (ext->savedSync && !ext->savedSync(object)) {
        TpCommonError(E_TV_NULLP);
        return nullptr;
    }
    TpWorld* world = ext->world;
    TpWorldObjectsModuleData* data = ObjectsData();
    // Lights below the first local subtype are not tied to leaves; TpWorldSectorForAllLights takes
    // them from the world's global list.
    if (light->object.object.subType < kTpLightFirstLocal || !world || !light->object.frame ||
        !data)
        return object;
    // Done before the range test below, so a light rejected there is left without ties rather than
    // with stale ones.
    FreeTies(&light->sectorTies, data->lightTies);
    const TvV3d p = TvFrameGetLTM(light->object.frame)->pos;
    const float r = light->radius;
    TvBBox box{{p.x + r, p.y + r, p.z + r}, {p.x - r, p.y - r, p.z - r}};
    // Fails only when the box lies wholly below zero on some axis. Position 2 with radius 5 spans
    // -3 to 7 and passes.
    if (box.sup.x < 0 || box.sup.y < 0 || box.sup.z < 0) {
        TpWorldError(E_TP_LIGHTBELOWZERO);
        return nullptr;
    }
    // The part below zero is cut off: the box from -3 to 7 becomes 0 to 7.
    box.inf = {std::max(box.inf.x, 0.0f), std::max(box.inf.y, 0.0f), std::max(box.inf.z, 0.0f)};
    TpWorldForLeavesReached(world->root, box, [&](TpWorldSector* leaf) {
        Tie(data->lightTies, light, &light->sectorTies, leaf, &leaf->lights);
        return true;
    });
    return object;
}

// Appends a leaf to the camera's visible list, growing it by 50 entries when full.
bool AppendVisible(CameraExtension* ext, TpWorldSector* leaf) {
    if (ext->count >= ext->capacity) {
        const int32_t capacity = ext->capacity + kVisibleGrowth;
        auto* grown = static_cast<TpWorldSector**>(
            TvRealloc(ext->visible, sizeof(TpWorldSector*) * size_t(capacity)));
        // The old array and capacity stay valid when growing fails, so the leaves gathered so far
        // remain usable.
        if (!grown) {
            TpCommonError(E_TV_NOMEM);
            return false;
        }
        ext->visible = grown;
        ext->capacity = capacity;
    }
    ext->visible[ext->count++] = leaf;
    return true;
}

bool LeafOutside(const TvCamera* camera, const TpWorldSector* leaf) {
    const TvV3d* corners = &leaf->boundingBox.sup; // index 0 maximum, 1 minimum
    // Each plane names the one corner of the box to test. If that corner is in front of the plane,
    // the leaf is outside. A leaf that no single plane rejects is kept, even if it misses the
    // frustum.
    for (const TvFrustumPlane& fp : camera->frustumPlanes) {
        const TvV3d c{corners[fp.closestX].x, corners[fp.closestY].y, corners[fp.closestZ].z};
        const TvV3d& n = fp.plane.normal;
        if (n.x * c.x + n.y * c.y + n.z * c.z - fp.plane.distance > 0) return true;
    }
    return false;
}

void BuildVisibleList(TvCamera* camera, CameraExtension* ext) {
    ext->count = 0;
    TpWorld* world = ext->world;
    const TvBBox& frustum = camera->frustumBoundBox;
    // A camera without a frame is taken to stand at the origin; the position affects only the
    // order of the leaves.
    const TvV3d p = camera->object.frame ? TvFrameGetLTM(camera->object.frame)->pos : TvV3d{};
    TpSectorWalk<TpSector*> pending;
    if (world->root) pending.Push(world->root);
    while (!pending.Empty()) {
        TpSector* s = pending.Pop();
        if (IsLeaf(s)) {
            auto* leaf = reinterpret_cast<TpWorldSector*>(s);
            // Running out of memory ends the walk, and the list keeps the leaves found up to then.
            if (!LeafOutside(camera, leaf) && !AppendVisible(ext, leaf)) break;
            continue;
        }
        auto* plane = reinterpret_cast<TpPlaneSector*>(s);
        const int a = Axis(plane);
        // The left child ends at leftValue and the right child starts at rightValue. If leftValue
        // is 10 and the frustum's box starts at 12, only the right child can be reached.
        if (Coord(frustum.inf, a) - plane->leftValue >= 0) {
            pending.Push(plane->rightChild);
        } else if (plane->rightValue - Coord(frustum.sup, a) >= 0) {
            pending.Push(plane->leftChild);
        } else {
            // The frustum's box touches both sides, so both are walked, ordered by the side the
            // camera stands on.
            const bool onRight = Coord(p, a) > plane->value;
            TpSector* near = onRight ? plane->rightChild : plane->leftChild;
            TpSector* far = onRight ? plane->leftChild : plane->rightChild;
            // The child visited first is pushed last.
            const bool farFirst = world->renderOrder == kTpWorldBackToFront;
            // For back to front the near child is pushed first and the far child is popped first,
            // so far leaves come earlier in the list.
            pending.Push(farFirst ? near : far);
            pending.Push(farFirst ? far : near);
        }
    }
    // The entry may be null. It is told 1 for front to back and 0 for other orders.
    if (TvStandardFn fn = TV_ENGINE->standardFunctions[kSetReplayOrderFunction])
        fn(nullptr, nullptr, world->renderOrder == kTpWorldFrontToBack ? 1 : 0);
}

TvCamera* CameraBeginUpdate(TvCamera* camera) {
    CameraExtension* ext = CameraExt(camera);
    // Makes this camera's world the current one, which TpWorldSectorRender needs; without a world
    // this stores null.
    TV_ENGINE->worldLibrary = ext->world;
    // A new stamp for each update lets TpWorldRender draw an atomic again that it drew in the
    // update before.
    TpWorldAdvanceRenderFrame();
    return ext->savedBeginUpdate ? ext->savedBeginUpdate(camera) : camera;
}

TvCamera* CameraEndUpdate(TvCamera* camera) {
    CameraExtension* ext = CameraExt(camera);
    // From here on TpWorldGetCurrent returns null, also while the saved end callback runs.
    TV_ENGINE->worldLibrary = nullptr;
    return ext->savedEndUpdate ? ext->savedEndUpdate(camera) : camera;
}

TvObjectHasFrame* CameraSync(TvObjectHasFrame* object) {
    auto* camera = reinterpret_cast<TvCamera*>(object);
    CameraExtension* ext = CameraExt(camera);
    // The saved sync runs before the walk reads the camera's frustum; if it fails, the old list
    // stays.
    if (ext->savedSync && !ext->savedSync(object)) return nullptr;
    if (ext->world) BuildVisibleList(camera, ext);
    return object;
}

void* CameraConstruct(void* object, int32_t offset, int32_t) {
    auto* camera = static_cast<TvCamera*>(object);
    auto* ext = Ext<CameraExtension>(object, offset);
    *ext = CameraExtension{};
    // The originals must be saved before the three assignments below replace them.
    ext->savedBeginUpdate = camera->beginUpdate;
    ext->savedEndUpdate = camera->endUpdate;
    ext->savedSync = camera->object.sync;
    camera->beginUpdate = CameraBeginUpdate;
    camera->endUpdate = CameraEndUpdate;
    camera->object.sync = CameraSync;
    return object;
}
void* CameraDestruct(void* object, int32_t offset, int32_t) {
    auto* camera = static_cast<TvCamera*>(object);
    auto* ext = Ext<CameraExtension>(object, offset);
    TvFree(ext->visible);
    // Putting the saved callbacks back keeps the camera from calling into extension data that is
    // cleared below.
    camera->beginUpdate = ext->savedBeginUpdate;
    camera->endUpdate = ext->savedEndUpdate;
    camera->object.sync = ext->savedSync;
    *ext = CameraExtension{};
    return object;
}
void* CameraCopy(void* dest, const void* src, int32_t offset, int32_t) {
    auto* camera = static_cast<TvCamera*>(dest);
    // Only the world is copied. The list of visible leaves is not, so two cameras never free the
    // same array.
    Ext<CameraExtension>(dest, offset)->world = Ext<CameraExtension>(src, offset)->world;
    // Queues the frame's objects for synchronisation, in which CameraSync builds the copy's own
    // list.
    if (camera->object.frame) TvFrameUpdateObjects(camera->object.frame);
    return dest;
}

// Atomics and lights (T) get `Sync` in front of their own sync callback; destroying them frees
// their ties from the `Ties` free list and takes lights out of their world's list.
template <typename T, TvObjectHasFrameSyncFn Sync>
void* FramedConstruct(void* object, int32_t offset, int32_t) {
    auto* o = static_cast<T*>(object);
    *Ext<FramedExtension>(object, offset) = FramedExtension{nullptr, o->object.sync};
    o->object.sync = Sync;
    return object;
}
template <typename T, TvFreeList* TpWorldObjectsModuleData::*Ties>
void* FramedDestruct(void* object, int32_t offset, int32_t) {
    auto* o = static_cast<T*>(object);
    auto* ext = Ext<FramedExtension>(object, offset);
    // Ties are given back only while the module is open; closing it destroys the free lists
    // together with their entries.
    if (TpWorldObjectsModuleData* data = ObjectsData()) FreeTies(&o->sectorTies, data->*Ties);
    // Only lights link themselves into a world's list. An atomic is known to its world through its
    // clump and its ties.
    if constexpr (std::is_same_v<T, TpLight>) {
        if (ext->world) TvLinkRemove(&o->inWorld);
    }
    o->object.sync = ext->savedSync;
    ext->world = nullptr;
    return object;
}
void* AtomicCopy(void* dest, const void* src, int32_t offset, int32_t) {
    auto* atomic = static_cast<TpAtomic*>(dest);
    Ext<AtomicExtension>(dest, offset)->world = Ext<AtomicExtension>(src, offset)->world;
    // The copy starts without ties; synchronising its frame makes them.
    if (atomic->object.frame) TvFrameUpdateObjects(atomic->object.frame);
    return dest;
}

void* ClumpConstruct(void* object, int32_t offset, int32_t) {
    Ext<ClumpExtension>(object, offset)->world = nullptr;
    return object;
}
void* KeepObject(void* object, int32_t, int32_t) {
    // A clump's extension owns nothing, so there is nothing to release.
    return object;
}
void* ClumpCopy(void* dest, const void* src, int32_t offset, int32_t) {
    // The copy goes through the normal entry path, so it is linked and counted in the world and
    // its atomics get their world too.
    if (TpWorld* world = Ext<ClumpExtension>(src, offset)->world)
        TpWorldAddClump(world, static_cast<TpClump*>(dest));
    return dest;
}

// Frees what the world-objects module holds; used by a failed open and by close.
void ReleaseWorldObjects(TpWorldObjectsModuleData* data) {
    // The tests allow for a half-finished open, in which only the first list exists.
    if (data->atomicTies) TvFreeListDestroy(data->atomicTies);
    if (data->lightTies) TvFreeListDestroy(data->lightTies);
    *data = TpWorldObjectsModuleData{};
}

void* WorldObjectsOpen(void* instance, int32_t offset, int32_t) {
    auto* data = static_cast<TpWorldObjectsModuleData*>(TvEngineInstanceData(instance, offset));
    data->atomicTies = TvFreeListCreate(sizeof(TpSectorTie), kAtomicTiesPerChunk);
    // The second list is tried only after the first succeeded, so the single test below covers
    // both.
    data->lightTies =
        data->atomicTies ? TvFreeListCreate(sizeof(TpSectorTie), kLightTiesPerChunk) : nullptr;
    if (!data->lightTies) {
        ReleaseWorldObjects(data);
        return nullptr;
    }
    // Starting at 1 keeps a stamp of 0 from matching the first frame.
    data->renderFrame = 1;
    data->lightingStamp = 0;
    return TvModuleOpened(TpWorldObjectsModule, instance, offset);
}

void* WorldObjectsClose(void* instance, int32_t offset, int32_t) {
    ReleaseWorldObjects(
        static_cast<TpWorldObjectsModuleData*>(TvEngineInstanceData(instance, offset)));
    return TvModuleClosed(TpWorldObjectsModule, instance);
}

TpWorldSector* DefaultSectorRender(TpWorldSector* sector) {
    if (!TvPipeStackPush(WorldData()->defaultSectorPipe)) {
        TvPipeStackPop(); // the stack took the entry even though the push failed
        return nullptr;
    }
    void* result = TvPipeStackExecute(sector);
    TvPipeStackPop();
    // Null tells TpWorldRender that the sector was not drawn, and it then skips the atomics tied
    // to it.
    return result ? sector : nullptr;
}

void DestroyLeafMesh(TpWorldSector* leaf) {
    // The empty mesh block is shared and not the leaf's own allocation, so it must not be freed
    // here.
    if (leaf->mesh && leaf->mesh != TvD3DEmptyMeshBlock()) TvFree(leaf->mesh);
    leaf->mesh = nullptr;
}

// Frees what a leaf holds beyond its arrays: instanced data, ties and plug-in data.
void ReleaseLeaf(TpWorldSector* leaf) {
    if (leaf->instancedData) TvResourcesFreeResEntry(leaf->instancedData);
    leaf->instancedData = nullptr;
    if (TpWorldObjectsModuleData* data = ObjectsData()) {
        // These lists are linked through the ties' sector side, hence TpTieInSector; FreeTie also
        // takes each tie out of its object's list.
        while (!TvLinkEmpty(&leaf->collisionAtomics))
            FreeTie(data->atomicTies, TpTieInSector(leaf->collisionAtomics.next));
        while (!TvLinkEmpty(&leaf->otherAtomics))
            FreeTie(data->atomicTies, TpTieInSector(leaf->otherAtomics.next));
        while (!TvLinkEmpty(&leaf->lights))
            FreeTie(data->lightTies, TpTieInSector(leaf->lights.next));
    }
    // Comes last, so the plug-ins' destructors see a leaf without instanced data or, while the
    // objects module is open, ties.
    TvPluginDeinitObject(&TpWorldSectorRegistry, leaf);
}

// Records the world in an object's extension; its frame's next synchronisation does the rest.
TpWorld* Enter(TpWorld* world, TpWorld** slot, TvFrame* frame) {
    *slot = world;
    // Without a frame no synchronisation is asked for, so no ties or visible list are made until
    // the object gets one.
    if (frame) TvFrameUpdateObjects(frame);
    world->counter++;
    return world;
}

// Null for a world that _TpWorldEnter has not recorded.
WorldEntry* FindEntry(const TpWorld* world) {
    TvLink* head = &WorldData()->worlds;
    for (TvLink* l = head->next; l != head; l = l->next) {
        WorldEntry* e = TvContainerOf<WorldEntry>(l, offsetof(WorldEntry, link));
        if (e->world == world) return e;
    }
    return nullptr;
}

// Frees what the world module holds; used by a failed open and by close.
void ReleaseWorldModule(TpWorldModuleData* data) {
    // Either pointer may still be null after a failed open. Clearing the record keeps it from
    // being released twice.
    if (data->defaultSectorPipe) TvPipeDestroy(data->defaultSectorPipe);
    if (data->entryFreeList) TvFreeListDestroy(data->entryFreeList);
    *data = TpWorldModuleData{};
}

} // namespace

void* _TpWorldModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* data = static_cast<TpWorldModuleData*>(TvEngineInstanceData(instance, offset));
    data->entryFreeList = TvFreeListCreate(sizeof(WorldEntry), kWorldEntriesPerChunk);
    TvLinkInit(&data->worlds);
    data->defaultSectorPipe = data->entryFreeList ? TvPipeCreate() : nullptr;
    // Covers a failed free list too, since the pipe is then left null.
    if (!data->defaultSectorPipe || !TpD3DWorldSectorSetup(data->defaultSectorPipe)) {
        ReleaseWorldModule(data);
        return nullptr;
    }
    // Set after the sector setup so that the lighting stage is the one that stays.
    data->defaultSectorPipe->stage4 = TpWorldSectorLightingStage;
    return TvModuleOpened(TpWorldModule, instance, offset);
}

void* _TpWorldModuleClose(void* instance, int32_t offset, int32_t) {
    ReleaseWorldModule(static_cast<TpWorldModuleData*>(TvEngineInstanceData(instance, offset)));
    return TvModuleClosed(TpWorldModule, instance);
}

// Registers the module, then the extensions on cameras, atomics, clumps and lights. The first
// failure returns 0 and leaves earlier registrations in place. Lights get no copy callback, unlike
// the other three.
int32_t _TpWorldObjectsAttach() {
    if (TvEngineRegisterPlugin(sizeof(TpWorldObjectsModuleData), kTpWorldObjectsModuleId,
                               WorldObjectsOpen, WorldObjectsClose) < 0)
        return 0;
    g_cameraExt = TvCameraRegisterPlugin(sizeof(CameraExtension), kTpWorldObjectsModuleId,
                                         CameraConstruct, CameraDestruct, CameraCopy);
    if (g_cameraExt < 0) return 0;
    g_atomicExt = TpAtomicRegisterPlugin(
        sizeof(AtomicExtension), kTpWorldObjectsModuleId, FramedConstruct<TpAtomic, AtomicSync>,
        FramedDestruct<TpAtomic, &TpWorldObjectsModuleData::atomicTies>, AtomicCopy);
    if (g_atomicExt < 0) return 0;
    g_clumpExt = TpClumpRegisterPlugin(sizeof(ClumpExtension), kTpWorldObjectsModuleId,
                                       ClumpConstruct, KeepObject, ClumpCopy);
    if (g_clumpExt < 0) return 0;
    g_lightExt = TpLightRegisterPlugin(
        sizeof(LightExtension), kTpWorldObjectsModuleId, FramedConstruct<TpLight, LightSync>,
        FramedDestruct<TpLight, &TpWorldObjectsModuleData::lightTies>, nullptr);
    if (g_lightExt < 0) return 0;
    return TpD3DWorldObjectsSetup() > 0 ? 1 : 0;
}

// Returns 0 while the module is closed, as do the other stamp functions below.
uint16_t TpWorldGetRenderFrame() {
    const TpWorldObjectsModuleData* data = ObjectsData();
    return data ? data->renderFrame : 0;
}
uint16_t TpWorldAdvanceRenderFrame() {
    TpWorldObjectsModuleData* data = ObjectsData();
    // The stamp has 16 bits, so after 65535 it goes on at 0.
    return data ? ++data->renderFrame : 0;
}
uint16_t TpWorldGetLightingStamp() {
    const TpWorldObjectsModuleData* data = ObjectsData();
    return data ? data->lightingStamp : 0;
}
uint16_t TpWorldAdvanceLightingStamp() {
    TpWorldObjectsModuleData* data = ObjectsData();
    return data ? ++data->lightingStamp : 0;
}

uint16_t _TpWorldAdvanceQueryStamp() {
    TpWorldObjectsModuleData* data = ObjectsData();
    if (!data) return 0;
    // Wrapping from 65535 to 0 clears the stamps on the atomics and goes on at 1. Without that, a
    // stamp left from an earlier round could match a new query.
    if (++data->queryStamp == 0) {
        _TpAtomicClearQueryStamps();
        data->queryStamp = 1;
    }
    return data->queryStamp;
}

// Non-null only between a camera's begin and end update, and only if that camera is in a world.
TpWorld* TpWorldGetCurrent() {
    return static_cast<TpWorld*>(TV_ENGINE->worldLibrary);
}

TpWorld* _TpWorldInitialise(TpWorld* world, bool constructPlugins) {
    // Clears the engine's own part of the world; the plug-in data behind it is set up by the
    // constructors, or left to the caller when `constructPlugins` is false.
    std::memset(world, 0, sizeof *world);
    world->object.type = kTpWorldObjectType;
    world->renderOrder = kTpWorldBackToFront;
    TpMaterialListInitialise(&world->materials);
    // The cursor starts at the list head, which TpCameraForNextUnvisitedClumps counts as a step of
    // its own.
    world->clumpCursor = &world->clumps;
    TvLinkInit(&world->clumps);
    TvLinkInit(&world->localLights);
    TvLinkInit(&world->globalLights);
    world->surfaceProps[0] = world->surfaceProps[1] = world->surfaceProps[2] = 1.0f;
    world->renderCallBack = DefaultSectorRender;
    if (constructPlugins) TvPluginInitObject(&TpWorldRegistry, world);
    return world;
}

TpWorldSector* _TpWorldSectorInitialise(TpWorldSector* sector) {
    std::memset(sector, 0, sizeof *sector);
    // Marks the sector as a leaf for IsLeaf.
    sector->type = -1;
    // An empty list is a head linked to itself, so the zeroes from memset would not do. The heads
    // are set before the plug-in constructors see the sector.
    TvLinkInit(&sector->collisionAtomics);
    TvLinkInit(&sector->otherAtomics);
    TvLinkInit(&sector->lights);
    TvPluginInitObject(&TpWorldSectorRegistry, sector);
    return sector;
}

// Puts the world on the module's list, which TpWorldSectorGetWorld searches. `blockSize` matters
// for worlds stored as a single block, whose sectors are found by address.
bool _TpWorldEnter(TpWorld* world, size_t blockSize) {
    if (!CheckWorld(world)) return false;
    auto* entry = static_cast<WorldEntry*>(TvFreeListAlloc(WorldData()->entryFreeList));
    if (!entry) return false;
    entry->world = world;
    entry->size = blockSize;
    TvLinkInsertHead(&WorldData()->worlds, &entry->link);
    return true;
}

int32_t TpWorldDestroy(TpWorld* world) {
    return _TpWorldDestroy(world, true);
}

// Takes the world apart from the outside in: objects, list entry, meshes, materials, leaf data,
// plug-in data, memory. The tree has to stay intact until the last leaf walk is over. With
// `pluginData` false the world's own plug-in destructors are skipped, but those of the leaves
// still run.
int32_t _TpWorldDestroy(TpWorld* world, bool pluginData) {
    if (!CheckWorld(world)) return 0;
    // A destroyed world is no longer current: a later query would walk freed memory.
    if (TV_ENGINE && TV_ENGINE->worldLibrary == world) TV_ENGINE->worldLibrary = nullptr;
    // Lights and clumps a caller left in the world (a failed start skips their removal) leave
    // it now: their own destruction later must not reach into the freed world.
    for (TvLink* head : {&world->globalLights, &world->localLights})
        while (!TvLinkEmpty(head))
            TpWorldRemoveLight(world, TvContainerOf<TpLight>(head->next, offsetof(TpLight, inWorld)));
    while (!TvLinkEmpty(&world->clumps))
        TpWorldRemoveClump(world, TvContainerOf<TpClump>(world->clumps.next, offsetof(TpClump, inWorld)));
    // The entry goes before any node is freed, so later searches for a sector's world do not walk
    // this tree.
    if (WorldEntry* entry = FindEntry(world)) {
        TvLinkRemove(&entry->link);
        TvFreeListFree(WorldData()->entryFreeList, entry);
    }
    ForLeaves(world->root, [](TpWorldSector* leaf) {
        DestroyLeafMesh(leaf);
        return true;
    });
    world->counter++;
    TpMaterialListDeinitialise(&world->materials);
    // Instanced data, ties and sector plug-in data go before the world's plug-in data, so sector
    // destructors run while the world's extension is still there.
    ForLeaves(world->root, [](TpWorldSector* leaf) {
        ReleaseLeaf(leaf);
        return true;
    });
    if (pluginData) TvPluginDeinitObject(&TpWorldRegistry, world);
    // Nodes and arrays lie inside the world's own allocation here, so one free covers them all.
    if (world->object.privateFlags & kTpWorldSingleBlock) {
        TvFree(world);
        return 1;
    }
    // Node by node, with each leaf's arrays and collision tree.
    std::vector<TpSector*> pending;
    if (world->root) pending.push_back(world->root);
    while (!pending.empty()) {
        TpSector* s = pending.back();
        pending.pop_back();
        if (IsLeaf(s)) {
            auto* leaf = reinterpret_cast<TpWorldSector*>(s);
            for (void* block :
                 {static_cast<void*>(leaf->triangles), static_cast<void*>(leaf->vertices),
                  static_cast<void*>(leaf->normals), static_cast<void*>(leaf->texCoords),
                  static_cast<void*>(leaf->modulation), static_cast<void*>(leaf->preLight),
                  leaf->collisionTree})
                TvFree(block);
        } else {
            auto* p = reinterpret_cast<TpPlaneSector*>(s);
            // Children are noted before their parent is freed below, as its pointers cannot be
            // read afterwards.
            if (p->leftChild) pending.push_back(p->leftChild);
            if (p->rightChild) pending.push_back(p->rightChild);
        }
        TvFree(s);
    }
    TvFree(world);
    return 1;
}

TvBBox* TpWorldGetBBox(TpWorld* world) {
    return CheckWorld(world) ? &world->boundingBox : nullptr;
}
TvV3d* TpWorldGetOffset(TpWorld* world) {
    return CheckWorld(world) ? &world->offset : nullptr;
}
TpWorld* TpWorldSetSurfaceProperties(TpWorld* world, float ambient, float specular, float diffuse) {
    if (!CheckWorld(world)) return nullptr;
    // Stored as ambient, specular, diffuse, in the order of the parameters.
    world->surfaceProps[0] = ambient;
    world->surfaceProps[1] = specular;
    world->surfaceProps[2] = diffuse;
    world->counter++;
    return world;
}
TpWorld* TpWorldSetRenderOrder(TpWorld* world, uint32_t order) {
    if (!CheckWorld(world)) return nullptr;
    // Takes effect when a camera next builds its visible list; lists already built keep their
    // order.
    world->renderOrder = order;
    world->counter++;
    return world;
}
TpWorld* TpWorldSetFlags(TpWorld* world, uint8_t flags) {
    if (!CheckWorld(world)) return nullptr;
    world->object.flags = flags;
    world->counter++;
    return world;
}
uint8_t TpWorldGetFlags(const TpWorld* world) {
    return CheckWorld(world) ? world->object.flags : 0;
}
TpWorld* TpWorldSetSectorRenderCallBack(TpWorld* world, TpWorldSectorRenderCallBack callBack) {
    if (!CheckWorld(world) || !CheckWorld(reinterpret_cast<void*>(callBack))) return nullptr;
    world->renderCallBack = callBack;
    world->counter++;
    return world;
}
TpWorldSectorRenderCallBack TpWorldGetSectorRenderCallBack(const TpWorld* world) {
    return CheckWorld(world) ? world->renderCallBack : nullptr;
}
TvPipe* TpWorldGetDefaultSectorPipe() {
    if (!TvModuleIsOpen(TpWorldModule)) {
        TpCommonError(E_TV_NOTOPEN);
        return nullptr;
    }
    return WorldData()->defaultSectorPipe;
}

TpWorld* TpWorldForAllClumps(TpWorld* world, TpClumpCallBack callback, void* data) {
    if (!CheckWorld(world) || !CheckWorld(reinterpret_cast<void*>(callback))) return nullptr;
    for (TvLink* l = world->clumps.next; l != &world->clumps;) {
        // Read before the call, so the callback may take its own clump out of the world, but not
        // the one after it.
        TvLink* next = l->next;
        if (!callback(TvContainerOf<TpClump>(l, offsetof(TpClump, inWorld)), data)) break;
        l = next;
    }
    return world;
}

TpWorld* TpWorldForAllMaterials(TpWorld* world, TpMaterialCallBack callback, void* data) {
    if (!CheckWorld(world) || !CheckWorld(reinterpret_cast<void*>(callback))) return nullptr;
    for (int32_t i = 0; i < world->materials.count; i++)
        if (!callback(world->materials.materials[i], data)) break;
    return world;
}

TpWorld* TpWorldForAllLights(TpWorld* world, TpLightCallBack callback, void* data) {
    if (!CheckWorld(world) || !CheckWorld(reinterpret_cast<void*>(callback))) return nullptr;
    // Global lights come before local ones, and a null from the callback ends both loops at once.
    for (TvLink* head : {&world->globalLights, &world->localLights}) {
        for (TvLink* l = head->next; l != head;) {
            TvLink* next = l->next;
            if (!callback(TvContainerOf<TpLight>(l, offsetof(TpLight, inWorld)), data))
                return world;
            l = next;
        }
    }
    return world;
}

TpWorld* TpWorldForAllWorldSectors(TpWorld* world, TpWorldSectorCallBack callback, void* data) {
    if (!CheckWorld(world) || !CheckWorld(reinterpret_cast<void*>(callback))) return nullptr;
    // The callback's null result becomes the false that stops the walk.
    ForLeaves(world->root, [&](TpWorldSector* leaf) { return callback(leaf, data) != nullptr; });
    return world;
}

// A sector does not store its world, so the list of worlds is searched. For a world built node by
// node this can mean a walk over its leaves, which makes the call costly inside loops.
TpWorld* TpWorldSectorGetWorld(const TpWorldSector* sector) {
    if (!CheckWorld(sector)) return nullptr;
    TvLink* head = &WorldData()->worlds;
    for (TvLink* l = head->next; l != head; l = l->next) {
        const WorldEntry* e = TvContainerOf<WorldEntry>(l, offsetof(WorldEntry, link));
        if (e->world->object.privateFlags & kTpWorldSingleBlock) {
            const auto at = reinterpret_cast<uintptr_t>(sector);
            const auto start = reinterpret_cast<uintptr_t>(e->world);
            // A world at 0x1000 with size 0x400 owns the addresses 0x1000 to 0x13FF.
            if (at >= start && at < start + e->size) return e->world;
            continue;
        }
        bool found = false;
        // The assignment inside the condition records the match, and its negation stops the walk
        // there.
        ForLeaves(e->world->root, [&](TpWorldSector* leaf) { return !(found = leaf == sector); });
        if (found) return e->world;
    }
    return nullptr;
}

// Works only while a world is current, so it belongs between a camera's begin and end update. The
// result is that of the world's callback, null meaning not drawn.
TpWorldSector* TpWorldSectorRender(TpWorldSector* sector) {
    TpWorld* world = TpWorldGetCurrent();
    if (!CheckWorld(sector) || !CheckWorld(world)) return nullptr;
    return world->renderCallBack(sector);
}

TpWorld* TpWorldAddClump(TpWorld* world, TpClump* clump) {
    if (!CheckObjects(world) || !CheckObjects(clump)) return nullptr;
    // A clump links into one world at a time through its single `inWorld` link, so a second add
    // would break the first list.
    if (ClumpExt(clump)->world) {
        TpWorldError(E_TP_CLUMPINWORLD);
        return nullptr;
    }
    TvLinkInsertHead(&world->clumps, &clump->inWorld);
    world->numClumps++;
    ClumpExt(clump)->world = world;
    for (TvLink* l = clump->atomics.next; l != &clump->atomics; l = l->next) {
        TpAtomic* atomic = TvContainerOf<TpAtomic>(l, offsetof(TpAtomic, inClump));
        // Set on each atomic directly, as AtomicSync reads the world from the atomic and not from
        // its clump.
        AtomicExt(atomic)->world = world;
        if (atomic->object.frame) TvFrameUpdateObjects(atomic->object.frame);
    }
    if (clump->frame) {
        TvMatrixUpdate(&clump->frame->modelling);
        TvFrameUpdateObjects(clump->frame);
    }
    world->counter++;
    return world;
}

// The caller must pass the world the clump is in, because the count and the cursor of `world` are
// the ones adjusted.
TpWorld* TpWorldRemoveClump(TpWorld* world, TpClump* clump) {
    if (!CheckObjects(world) || !CheckObjects(clump)) return nullptr;
    if (!ClumpExt(clump)->world) {
        TpWorldError(E_TP_CLUMPNOTINWORLD);
        return nullptr;
    }
    world->numClumps--;
    // Must come before the unlinking: a walk in TpCameraForNextUnvisitedClumps goes on from this
    // cursor after its callback removed the clump.
    if (world->clumpCursor == &clump->inWorld) world->clumpCursor = clump->inWorld.next;
    TvLinkRemove(&clump->inWorld);
    // Clears ties and world of each atomic, so that no leaf still leads to them when the world is
    // drawn.
    for (TvLink* l = clump->atomics.next; l != &clump->atomics; l = l->next)
        FreeAtomicWorldState(TvContainerOf<TpAtomic>(l, offsetof(TpAtomic, inClump)));
    ClumpExt(clump)->world = nullptr;
    world->counter++;
    return world;
}

// For atomics outside any clump as well. The atomic is not put on a list of the world; it is found
// through its ties once its frame has been synchronised.
TpWorld* TpWorldAddAtomic(TpWorld* world, TpAtomic* atomic) {
    if (!CheckObjects(world) || !CheckObjects(atomic)) return nullptr;
    return Enter(world, &AtomicExt(atomic)->world, atomic->object.frame);
}

TpWorld* TpWorldRemoveAtomic(TpWorld* world, TpAtomic* atomic) {
    if (!CheckObjects(world) || !CheckObjects(atomic)) return nullptr;
    // Frees the instanced data along with the ties and clears the recorded world.
    FreeAtomicWorldState(atomic);
    world->counter++;
    return world;
}

TpWorld* TpClumpGetWorld(const TpClump* clump) {
    return CheckObjects(clump) ? ClumpExt(clump)->world : nullptr;
}
TpWorld* TpAtomicGetWorld(const TpAtomic* atomic) {
    return CheckObjects(atomic) ? AtomicExt(atomic)->world : nullptr;
}

TpWorld* TpWorldAddLight(TpWorld* world, TpLight* light) {
    if (!CheckObjects(world) || !CheckObjects(light)) return nullptr;
    LightExt(light)->world = world;
    // Taken out of its present list first, so adding a light again moves it instead of linking it
    // twice.
    TvLinkRemove(&light->inWorld);
    if (light->object.object.subType >= kTpLightFirstLocal) {
        TvLinkInsertHead(&world->localLights, &light->inWorld);
        // Local lights need a sync to be tied to leaves. Global ones are found through the world's
        // list and need none.
        if (light->object.frame) TvFrameUpdateObjects(light->object.frame);
    } else {
        TvLinkInsertHead(&world->globalLights, &light->inWorld);
    }
    light->counter++;
    return world;
}

TpWorld* TpWorldRemoveLight(TpWorld* world, TpLight* light) {
    if (!CheckObjects(world) || !CheckObjects(light)) return nullptr;
    LightExt(light)->world = nullptr;
    // Without this, the leaves would still hand the light to TpWorldSectorForAllLights. A global
    // light has no ties, so the loop ends at once.
    FreeTies(&light->sectorTies, ObjectsData()->lightTies);
    TvLinkRemove(&light->inWorld);
    return world;
}

TpWorld* TpLightGetWorld(const TpLight* light) {
    return CheckObjects(light) ? LightExt(light)->world : nullptr;
}

TpWorld* TpWorldAddCamera(TpWorld* world, TvCamera* camera) {
    if (!CheckObjects(world) || !CheckObjects(camera)) return nullptr;
    // The visible list is not built here but in CameraSync, once the camera's frame is
    // synchronised.
    return Enter(world, &CameraExt(camera)->world, camera->object.frame);
}

TpWorld* TpWorldRemoveCamera(TpWorld* world, TvCamera* camera) {
    if (!CheckObjects(world) || !CheckObjects(camera)) return nullptr;
    CameraExtension* ext = CameraExt(camera);
    // A camera in no world gives null and changes nothing.
    if (!ext->world) return nullptr;
    TvFree(ext->visible);
    ext->visible = nullptr;
    // The capacity must fall to 0 with the pointer, or AppendVisible would write through null.
    ext->capacity = ext->count = 0;
    ext->world = nullptr;
    return world;
}

TpWorld* TpCameraGetWorld(const TvCamera* camera) {
    return CheckObjects(camera) ? CameraExt(camera)->world : nullptr;
}

TvCamera* TpCameraForAllVisibleSectors(TvCamera* camera, TpWorldSectorCallBack callback,
                                       void* data) {
    if (!CheckObjects(camera) || !CheckObjects(reinterpret_cast<void*>(callback))) return nullptr;
    const CameraExtension* ext = CameraExt(camera);
    // Walks the list as the last synchronisation left it, in the world's render order; null from
    // the callback stops it.
    for (int32_t i = 0; i < ext->count; i++)
        if (!callback(ext->visible[i], data)) break;
    return camera;
}

TvCamera* TpCameraForAllVisibleClumps(TvCamera* camera, void* data) {
    if (!CheckObjects(camera)) return nullptr;
    CameraExtension* ext = CameraExt(camera);
    if (!ext->world) return camera;
    const uint16_t stamp = TpWorldAdvanceRenderFrame();
    // Kept on the camera so that TpCameraForNextUnvisitedClumps can tell which clumps this walk
    // has already called.
    ext->renderFrame = stamp;
    for (int32_t i = 0; i < ext->count; i++) {
        TpWorldSector* leaf = ext->visible[i];
        for (TvLink* head : {&leaf->collisionAtomics, &leaf->otherAtomics}) {
            // The callback may remove ties, the current one included.
            const bool more = TpForAllSectorTies(head, [&](void* object) {
                TpClump* clump = static_cast<TpAtomic*>(object)->clump;
                // Atomics added to a world without a clump have no clump callback to run.
                if (!clump || clump->renderFrame == stamp) return true;
                // A clump can be tied to several leaves through its atomics; the stamp lets the
                // callback run once. It is written before the call, after which the clump is not
                // touched.
                clump->renderFrame = stamp;
                return clump->callBack(clump, data) != nullptr;
            });
            if (!more) return camera;
        }
    }
    return camera;
}

// Spreads visits to the remaining clumps over several calls. With clumps A, B, C, the cursor at B
// and a maximum of 2, one call handles B and C and leaves the cursor at the list head; the next
// spends a step there and goes on with A.
TvCamera* TpCameraForNextUnvisitedClumps(TvCamera* camera, int32_t maximum, void* data) {
    if (!CheckObjects(camera)) return nullptr;
    CameraExtension* ext = CameraExt(camera);
    TpWorld* world = ext->world;
    if (!world) return camera;
    // At most one step per clump, so a call does not go round the list more than once.
    const int32_t steps = std::min(maximum, world->numClumps);
    TvLink* l = world->clumpCursor ? world->clumpCursor : &world->clumps;
    for (int32_t i = 0; i < steps; i++) {
        if (l == &world->clumps) { // the list head counts as a step
            l = l->next;
            continue;
        }
        TpClump* clump = TvContainerOf<TpClump>(l, offsetof(TpClump, inWorld));
        // Equal stamps mean the last visible-clump walk has called this clump. This walk writes no
        // stamp itself; the cursor alone marks its progress.
        if (clump->renderFrame != ext->renderFrame) {
            // The callback may take this clump or others out of the world: removing a clump
            // moves the cursor past it, so the walk goes on from the cursor.
            world->clumpCursor = l;
            const bool more = clump->callBack(clump, data) != nullptr;
            // An unchanged cursor means the clump is still linked, so the walk takes its
            // successor; a moved cursor already points past what was removed.
            l = world->clumpCursor == l ? l->next : world->clumpCursor;
            if (!more) {
                world->clumpCursor = l;
                return camera;
            }
            continue;
        }
        l = l->next;
    }
    // The next call goes on from here.
    world->clumpCursor = l;
    return camera;
}

TpAtomic* TpAtomicForAllWorldSectors(TpAtomic* atomic, TpWorldSectorCallBack callback, void* data) {
    if (!CheckObjects(atomic) || !CheckObjects(reinterpret_cast<void*>(callback))) return nullptr;
    for (TvLink* l = atomic->sectorTies.next; l != &atomic->sectorTies;) {
        // The callback may free the tie in hand, so the next link is read beforehand.
        TvLink* next = l->next;
        if (!callback(TpTieInObject(l)->sector, data)) break;
        l = next;
    }
    return atomic;
}

TpWorldSector* TpWorldSectorForAllLights(TpWorldSector* sector, TpLightCallBack callback,
                                         void* data) {
    if (!CheckObjects(sector) || !CheckObjects(reinterpret_cast<void*>(callback))) return nullptr;
    // Local lights come first, through the leaf's ties, then the world's global lights, which
    // reach every sector.
    for (TvLink* l = sector->lights.next; l != &sector->lights;) {
        TvLink* next = l->next;
        if (!callback(static_cast<TpLight*>(TpTieInSector(l)->object), data)) return sector;
        l = next;
    }
    // The world is searched for rather than taken as current, so this also works outside a camera
    // update.
    if (TpWorld* world = TpWorldSectorGetWorld(sector)) {
        for (TvLink* l = world->globalLights.next; l != &world->globalLights;) {
            TvLink* next = l->next;
            if (!callback(TvContainerOf<TpLight>(l, offsetof(TpLight, inWorld)), data))
                return sector;
            l = next;
        }
    }
    return sector;
}

TpWorld* TpWorldRender(TpWorld* world) {
    if (!CheckObjects(world)) return nullptr;
    TvCamera* camera = TV_ENGINE->curCamera;
    if (!camera) {
        TvErrorCore(E_TV_NOCAMERA);
        return nullptr;
    }
    const CameraExtension* ext = CameraExt(camera);
    // Read, not advanced: CameraBeginUpdate gave the stamp for this update, so rendering the world
    // twice in one update does not draw an atomic twice.
    const uint16_t stamp = TpWorldGetRenderFrame();
    for (int32_t i = 0; i < ext->count; i++) {
        TpWorldSector* leaf = ext->visible[i];
        // A leaf the callback turns down, as the visibility filter may do, contributes no atomics;
        // an atomic that is also tied to another visible leaf can still be drawn from there.
        if (!TpWorldSectorRender(leaf)) continue;
        for (TvLink* head : {&leaf->collisionAtomics, &leaf->otherAtomics}) {
            for (TvLink* l = head->next; l != head;) {
                // Read before drawing, since TpAtomicRender may run callbacks that free the
                // current tie.
                TvLink* next = l->next;
                auto* atomic = static_cast<TpAtomic*>(TpTieInSector(l)->object);
                if ((atomic->object.object.flags & kTpAtomicRender) &&
                    atomic->renderFrame != stamp) {
                    if (TvCameraFrustumTestSphere(camera, TpAtomicGetWorldBoundingSphere(atomic)) !=
                        kTvSphereOutside)
                        TpAtomicRender(atomic);
                    // Stamped even when the sphere is outside the frustum, so the test is not
                    // repeated for each further leaf the atomic is tied to.
                    atomic->renderFrame = stamp;
                }
                l = next;
            }
        }
    }
    return world;
}
