/*
 * Creates, edits, reads and frees geometries: vertex arrays, triangles, morph targets and a
 * material list under one reference count. Create allocates the arrays and a first morph target
 * from a module-wide free list. Lock with the polygon flag drops the built mesh, and Unlock makes
 * a new one by handing the triangles to the engine's mesh-building function. The stream reader
 * checks the stored counts against the chunk, creates the geometry, fills it, takes material
 * references and ends with Unlock. Both modules must be opened first, since creation needs the
 * free list and the mesh builder reads the mesh module's data.
 */
#include "engine/world/geometry.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/d3d/tristrip.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/world/world_plugin.h"

TvModuleGlobals TpGeometryModule;
TvModuleGlobals TpMeshModule;
// Starts at the bare struct size. The free list takes its block size from this registry when the
// geometry module opens, so plug-in data has to be registered before that.
TvPluginRegistry TpGeometryRegistry = TvPluginRegistryInitial(sizeof(TpGeometry));
const int32_t _TpGeometryModuleDataSize = sizeof(TpGeometryModuleData);
// The mesh module's data is what the mesh builder reads: the serial number of mesh headers and
// the material order.
const int32_t _TpMeshModuleDataSize = sizeof(TvD3DMeshWorldData);

namespace {

constexpr int32_t kGeometriesPerChunk = 20;
// Slot in the engine's standard function table; _TpBuildMeshHeader treats an empty slot as a
// failed build.
constexpr int32_t kBuildMeshesFunction = 23;
// Seven 4-byte words: flags, triangle count, vertex count, morph target count, then three surface
// property floats.
constexpr uint32_t kStructHeaderBytes = 28;
// Four 16-bit values packed into two words; see ReadTriangles.
constexpr uint32_t kTriangleBytes = 8;
// Four floats of bounding sphere (16 bytes), then two words that say whether vertices and normals
// are stored.
constexpr uint32_t kMorphHeaderBytes = 24;

// Usable only while the geometry module is open, because the free list lives in the engine
// instance's module data.
TpGeometryModuleData* Data() {
    return TvEngineModuleData<TpGeometryModuleData>(TpGeometryModule);
}

bool Check(const void* object) {
    return TpCheck(TpGeometryModule, object);
}

// The empty mesh block is shared and not owned by a geometry, so it is let go without being freed.
// The null left behind is what makes the next Unlock build again.
void DestroyMesh(TpGeometry* geometry) {
    if (geometry->mesh && geometry->mesh != TvD3DEmptyMeshBlock()) TvFree(geometry->mesh);
    geometry->mesh = nullptr;
}

// Indices past the end of the list count as no material, as does the reserved value. Taking and
// releasing triangle references both go through this test, so the two stay matched.
bool HasMaterial(const TpGeometry* geometry, uint16_t index) {
    return index != kTpNoMaterial && index < geometry->materials.count;
}

// Frees everything the geometry holds, whatever its reference count.
void DestroyNow(TpGeometry* geometry) {
    geometry->lockFlags |= kTpLockAll;
    DestroyMesh(geometry);
    // Plug-in destructors run while the arrays, morph targets and materials still exist, so they
    // can still look at them; only the mesh is already gone.
    TvPluginDeinitObject(&TpGeometryRegistry, geometry);
    TvFree(geometry->preLight);
    TvFree(geometry->texCoords);
    TvFree(geometry->modulation);
    // Removing from the end means no later targets have to be shifted down.
    while (geometry->numMorphTargets > 0)
        TpGeometryRemoveMorphTarget(geometry, geometry->numMorphTargets - 1);
    TvFree(geometry->morphTargets);
    // Gives back the reference each triangle holds. This has to come before the material list is
    // torn down, because the triangles store only indices into that list.
    for (int32_t i = 0; i < geometry->numTriangles; i++) {
        const uint16_t m = geometry->triangles[i].material;
        if (HasMaterial(geometry, m)) TpMaterialDestroy(geometry->materials.materials[m]);
    }
    TvFree(geometry->triangles);
    TpMaterialListDeinitialise(&geometry->materials);
    // The block goes back last, since the steps above read their pointers from it.
    TvFreeListFree(Data()->freeList, geometry);
}

// What a new geometry holds before its plug-in data is made (no materials yet).
void FreeArrays(TpGeometry* geometry) {
    TvFree(geometry->preLight);
    TvFree(geometry->texCoords);
    TvFree(geometry->modulation);
    TvFree(geometry->triangles);
    // Only counted targets are visited. A target whose block could not be allocated was never
    // added to the count, so its slot is not touched.
    for (int32_t i = 0; i < geometry->numMorphTargets; i++)
        TvFree(geometry->morphTargets[i].vertices);
    TvFree(geometry->morphTargets);
    TvFreeListFree(Data()->freeList, geometry);
}

// Free list callback for module close: geometries still alive then are destroyed even if
// references to them remain.
void DestroyStillAllocated(void* block, void*) {
    DestroyNow(static_cast<TpGeometry*>(block));
}

// Reads of a chunk body that never run past its length.
struct BodyReader {
    TvStream* stream;
    uint32_t remaining;
    // The length is taken in 64 bits and compared before it is narrowed, so a large count times an
    // element size cannot wrap to a small read. After the comparison it fits in 32 bits, as
    // remaining does.
    bool Bytes(void* out, uint64_t bytes) {
        if (bytes > remaining || TvStreamRead(stream, out, uint32_t(bytes)) != bytes) {
            TvErrorCore(E_TV_ENDOFSTREAM);
            return false;
        }
        remaining -= uint32_t(bytes);
        return true;
    }
    // Reads floats in stream form and converts them in place to the machine's own form.
    bool Reals(float* out, uint64_t bytes) {
        if (!Bytes(out, bytes)) return false;
        TvMemFloat32ToReal(out, uint32_t(bytes));
        return true;
    }
    bool Skip(uint64_t bytes) {
        if (bytes > remaining || !TvStreamSkip(stream, uint32_t(bytes))) {
            TvErrorCore(E_TV_ENDOFSTREAM);
            return false;
        }
        remaining -= uint32_t(bytes);
        return true;
    }
};

// Unpacks two vertices from the first word and a vertex and the material from the second, high
// half first. For example, words 0x00010002 and 0x00030000 give vertices 1, 2, 3 and material 0.
// Material indices are not checked here, because the list is read later and HasMaterial handles
// bad ones.
bool ReadTriangles(BodyReader& in, TpGeometry* geometry) {
    uint8_t raw[kTriangleBytes];
    for (int32_t i = 0; i < geometry->numTriangles; i++) {
        if (!in.Bytes(raw, sizeof raw)) return false;
        const uint32_t w0 = TvLoadU32(raw), w1 = TvLoadU32(raw + 4);
        TpTriangle& t = geometry->triangles[i];
        t.vertex[0] = uint16_t(w0 >> 16);
        t.vertex[1] = uint16_t(w0 & 0xFFFF);
        t.vertex[2] = uint16_t(w1 >> 16);
        t.material = uint16_t(w1 & 0xFFFF);
        // A triangle naming a vertex the geometry lacks would be drawn from beyond its arrays.
        for (uint16_t v : t.vertex) {
            if (v >= geometry->numVertices) {
                TpCommonError(E_TV_INVALIDPARAM);
                return false;
            }
        }
    }
    return true;
}

// Reads a morph target's sphere and arrays. Arrays it does not store are zeroed, so drawing
// and intersection never read uninitialised vertices.
bool ReadMorphTarget(BodyReader& in, TpGeometry* geometry, TpMorphTarget* target,
                     const uint8_t* raw) {
    target->boundingSphere = {{TvLoadF32(raw), TvLoadF32(raw + 4), TvLoadF32(raw + 8)},
                              TvLoadF32(raw + 12)};
    const bool hasVertices = TvLoadU32(raw + 16) != 0;
    const bool hasNormals = TvLoadU32(raw + 20) != 0;
    const uint64_t arrayBytes = uint64_t(sizeof(TvV3d)) * uint64_t(geometry->numVertices);
    // Normals made with the geometry sit directly behind the vertices in one block, so when both
    // are stored one read fills both. With 100 vertices of 12 bytes that is a single read of 2400
    // bytes.
    const bool together = hasVertices && hasNormals && target->normals &&
                          target->normals == target->vertices + geometry->numVertices;
    if (hasVertices) {
        // A geometry with no vertices has no array to read into: what is stored is skipped.
        const uint64_t bytes = together ? 2 * arrayBytes : arrayBytes;
        if (target->vertices ? !in.Reals(&target->vertices->x, bytes) : !in.Skip(bytes))
            return false;
    } else if (target->vertices) {
        std::memset(target->vertices, 0, size_t(arrayBytes));
    }
    // Reached for normals stored without vertices, or for stored normals that the target has no
    // room for.
    if (hasNormals && !together) {
        // Normals stored for a geometry made without them have nowhere to go: skipped.
        if (target->normals ? !in.Reals(&target->normals->x, arrayBytes) : !in.Skip(arrayBytes))
            return false;
    } else if (!hasNormals && target->normals) {
        std::memset(target->normals, 0, size_t(arrayBytes));
    }
    return true;
}

// Bytes a morph target stores after its 24-byte header, from the header's two words.
uint64_t MorphArrayBytes(const uint8_t* header, const TpGeometry* geometry) {
    const uint64_t arrayBytes = uint64_t(sizeof(TvV3d)) * uint64_t(geometry->numVertices);
    return (TvLoadU32(header + 16) ? arrayBytes : 0) + (TvLoadU32(header + 20) ? arrayBytes : 0);
}

// Declared ahead because TpGeometryAddMorphTarget calls it before its definition further down.
int32_t AppendMorphTarget(TpGeometry* geometry, bool withBlock);

} // namespace

void* _TpMeshModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* data = static_cast<TvD3DMeshWorldData*>(TvEngineInstanceData(instance, offset));
    *data = TvD3DMeshWorldData{};
    // Mesh serial numbers start at 1, not at the zero a cleared structure would hold.
    data->meshSerial = 1;
    // The mesh builder gets its transparency test through this pointer.
    data->isTransparent = TpMaterialIsTransparent;
    return TvModuleOpened(TpMeshModule, instance, offset);
}

void* _TpMeshModuleClose(void* instance, int32_t, int32_t) {
    return TvModuleClosed(TpMeshModule, instance);
}

void* _TpGeometryModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* data = static_cast<TpGeometryModuleData*>(TvEngineInstanceData(instance, offset));
    // Block size is fixed here and covers the geometry plus its registered plug-in data.
    data->freeList = TvFreeListCreate(size_t(TpGeometryRegistry.sizeOfStruct), kGeometriesPerChunk);
    if (!data->freeList) return nullptr;
    return TvModuleOpened(TpGeometryModule, instance, offset);
}

void* _TpGeometryModuleClose(void* instance, int32_t offset, int32_t) {
    auto* data = static_cast<TpGeometryModuleData*>(TvEngineInstanceData(instance, offset));
    if (data->freeList) {
        // Leftover geometries must go before the free list is destroyed and before the module is
        // marked closed, as DestroyNow reaches the list through the module data.
        TvFreeListForAllUsed(data->freeList, DestroyStillAllocated, nullptr);
        TvFreeListDestroy(data->freeList);
    }
    data->freeList = nullptr;
    return TvModuleClosed(TpGeometryModule, instance);
}

// Returns a geometry with one reference, one morph target and no materials, or null. Vertex data
// is left uninitialised for the caller to fill; triangles start as vertices 0, 0, 0 without a
// material. Zero vertices or triangles are allowed and leave the matching arrays null.
TpGeometry* TpGeometryCreate(int32_t numVertices, int32_t numTriangles, uint8_t flags) {
    if (!TvModuleIsOpen(TpGeometryModule)) {
        TpCommonError(E_TV_NOTOPEN);
        return nullptr;
    }
    if (numVertices < 0 || numTriangles < 0) {
        TpCommonError(E_TV_INVALIDPARAM, "negative parameter passed");
        return nullptr;
    }
    if (numVertices > kTpMaxVertices) {
        TpWorldError(E_TP_TOOMANYVERTICES);
        return nullptr;
    }
    auto* geometry = static_cast<TpGeometry*>(TvFreeListAlloc(Data()->freeList));
    if (!geometry) return nullptr;
    // Clears only the geometry itself, not the plug-in data behind it. The null pointers and zero
    // counts let FreeArrays run after a failure at any later step.
    std::memset(geometry, 0, sizeof *geometry);
    geometry->type = kTpGeometryObjectType;
    geometry->flags = flags;
    geometry->counter = 1;
    geometry->lockFlags = kTpLockAll;
    geometry->refCount = 1;
    geometry->numVertices = numVertices;
    const size_t n = size_t(numVertices);
    bool ok = true;
    if (n) {
        // Once one allocation fails the following ones are skipped, and their pointers stay null.
        // Colours and modulation take 4 bytes per vertex.
        if (flags & kTpGeometryPreLit) ok = (geometry->preLight = (uint8_t*)TvMalloc(4 * n));
        if (ok && (flags & kTpGeometryTextured))
            ok = (geometry->texCoords = (TpTexCoords*)TvMalloc(sizeof(TpTexCoords) * n));
        if (ok && (flags & kTpGeometryModulate))
            ok = (geometry->modulation = (uint8_t*)TvMalloc(4 * n));
    }
    if (ok && numTriangles) {
        geometry->triangles =
            static_cast<TpTriangle*>(TvMalloc(sizeof(TpTriangle) * size_t(numTriangles)));
        ok = geometry->triangles != nullptr;
        // Starting without a material means that destroying a geometry before its triangles are
        // filled in releases no references.
        for (int32_t i = 0; ok && i < numTriangles; i++)
            geometry->triangles[i] = TpTriangle{{0, 0, 0}, kTpNoMaterial};
    }
    // Set only once the array exists, so the count never promises triangles that are not there.
    if (ok) geometry->numTriangles = numTriangles;
    // A geometry starts with one morph target, so the stream reader appends only from its second
    // target on.
    if (ok) ok = TpGeometryAddMorphTarget(geometry) >= 0;
    if (!ok) {
        FreeArrays(geometry);
        TpCommonError(E_TV_NOMEM);
        return nullptr;
    }
    geometry->surfaceProps[0] = geometry->surfaceProps[1] = geometry->surfaceProps[2] = 1.0f;
    // A failed constructor has undone the ones before it; only the arrays are left to free.
    if (!TvPluginInitObject(&TpGeometryRegistry, geometry)) {
        FreeArrays(geometry);
        return nullptr;
    }
    return geometry;
}

// Returns the index of the new target, or -1. The array may move, so pointers to morph targets
// taken earlier must be fetched again.
int32_t TpGeometryAddMorphTarget(TpGeometry* geometry) {
    return AppendMorphTarget(geometry, true);
}

namespace {

// Adds a morph target, with its vertex (and normal) block only when asked: a target read
// from a chunk that stores nothing has no block (drawing takes it as all zeros; triangle
// queries take no blend from it).
int32_t AppendMorphTarget(TpGeometry* geometry, bool withBlock) {
    if (!Check(geometry)) return -1;
    const int32_t index = geometry->numMorphTargets;
    // The grown array is stored at once, because the old one may already be gone. If the vertex
    // block then fails, the extra slot stays uncounted and the geometry remains consistent.
    auto* grown = static_cast<TpMorphTarget*>(
        TvRealloc(geometry->morphTargets, sizeof(TpMorphTarget) * size_t(index + 1)));
    if (!grown) {
        TpCommonError(E_TV_NOMEM);
        return -1;
    }
    geometry->morphTargets = grown;
    TpMorphTarget* target = &grown[index];
    *target = TpMorphTarget{};
    target->parent = geometry;
    const size_t n = size_t(geometry->numVertices);
    if (n && withBlock) {
        const bool normals = geometry->flags & kTpGeometryNormals;
        // One allocation serves both arrays; normals point into its second half and must not be
        // freed on their own.
        target->vertices = static_cast<TvV3d*>(TvMalloc(sizeof(TvV3d) * n * (normals ? 2 : 1)));
        if (!target->vertices) {
            TpCommonError(E_TV_NOMEM);
            return -1;
        }
        if (normals) target->normals = target->vertices + n;
    }
    geometry->numMorphTargets++;
    geometry->counter++;
    return index;
}

} // namespace

// Later targets move down by one, so their indices change and pointers to them become stale. With
// three targets, removing index 0 turns 1 and 2 into 0 and 1.
TpGeometry* TpGeometryRemoveMorphTarget(TpGeometry* geometry, int32_t index) {
    if (!Check(geometry)) return nullptr;
    if (index < 0 || index >= geometry->numMorphTargets) {
        TpWorldError(E_TP_INDEXRANGE);
        return nullptr;
    }
    // Frees the normals too, as they share this block.
    TvFree(geometry->morphTargets[index].vertices);
    for (int32_t i = index + 1; i < geometry->numMorphTargets; i++)
        geometry->morphTargets[i - 1] = geometry->morphTargets[i];
    geometry->numMorphTargets--;
    geometry->counter++;
    return geometry;
}

TpGeometry* TpGeometryAddRef(TpGeometry* geometry) {
    if (!Check(geometry)) return nullptr;
    geometry->refCount++;
    return geometry;
}

// Drops one reference and frees everything at zero. It returns 1 even when other references keep
// the geometry alive, so the result does not tell whether it was freed.
int32_t TpGeometryDestroy(TpGeometry* geometry) {
    if (!Check(geometry)) return 0;
    if (--geometry->refCount == 0) DestroyNow(geometry);
    return 1;
}

TpGeometry* TpGeometryLock(TpGeometry* geometry, uint16_t lockFlags) {
    if (!Check(geometry)) return nullptr;
    // Flags add up over several locks, and Unlock does not clear them.
    geometry->lockFlags |= lockFlags;
    geometry->counter++;
    // Without the polygon flag the mesh is kept, and Unlock then has nothing to rebuild. Changes
    // to triangles or their materials therefore need this flag.
    if (lockFlags & kTpLockPolygons) DestroyMesh(geometry);
    return geometry;
}

TpGeometry* TpGeometryUnlock(TpGeometry* geometry) {
    if (!Check(geometry)) return nullptr;
    // An existing mesh means the triangles were not locked, so it is still in use as it stands.
    if (geometry->mesh) return geometry;
    const int32_t count = geometry->numTriangles;
    TvD3DMeshTriangle* builder = nullptr;
    if (count) {
        builder = static_cast<TvD3DMeshTriangle*>(TvMalloc(sizeof *builder * size_t(count)));
        if (!builder) return nullptr;
    }
    for (int32_t i = 0; i < count; i++) {
        const TpTriangle& t = geometry->triangles[i];
        // The builder gets material pointers instead of indices; a triangle without a valid
        // material gets null.
        builder[i] = TvD3DMeshTriangle{
            {t.vertex[0], t.vertex[1], t.vertex[2]}, 0, TpGeometryGetTriangleMaterial(geometry, i)};
    }
    TvD3DMeshHeader* header =
        _TpBuildMeshHeader(builder, count, (geometry->flags & kTpGeometryStrip) != 0);
    // The triangle copy is temporary and is freed whether or not the build succeeded.
    TvFree(builder);
    if (!header) return nullptr;
    geometry->mesh = header;
    return geometry;
}

TvD3DMeshHeader* _TpBuildMeshHeader(const TvD3DMeshTriangle* triangles, int32_t count,
                                    bool strips) {
    // With the mesh module closed the builder receives a null data pointer.
    TvD3DMeshSource source{triangles, count,
                           TvModuleIsOpen(TpMeshModule)
                               ? TvEngineModuleData<TvD3DMeshWorldData>(TpMeshModule)
                               : nullptr};
    TvD3DMeshHeader* header = nullptr;
    const TvStandardFn build = TV_ENGINE->standardFunctions[kBuildMeshesFunction];
    const int32_t made = build ? build(&header, &source, strips ? 1 : 0) : 0;
    return made ? header : nullptr;
}

// Gives -1 for a bad pointer, so that an empty geometry's 0 can be told apart. The two count
// queries after it do the same.
int32_t TpGeometryGetNumTriangles(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->numTriangles : -1;
}
int32_t TpGeometryGetNumVertices(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->numVertices : -1;
}
int32_t TpGeometryGetNumMorphTargets(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->numMorphTargets : -1;
}
// Hands out the geometry's own array, not a copy. Writing to it needs a polygon lock first so that
// the mesh is rebuilt.
TpTriangle* TpGeometryGetTriangles(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->triangles : nullptr;
}
uint8_t* TpGeometryGetPreLightColors(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->preLight : nullptr;
}
TpTexCoords* TpGeometryGetTexCoords(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->texCoords : nullptr;
}
// An index out of range gives null without raising an error, unlike TpGeometryGetMaterial.
TpMorphTarget* TpGeometryGetMorphTarget(const TpGeometry* geometry, int32_t index) {
    if (!Check(geometry)) return nullptr;
    if (index < 0 || index >= geometry->numMorphTargets) return nullptr;
    return &geometry->morphTargets[index];
}
TvV3d* TpMorphTargetGetVertices(const TpMorphTarget* target) {
    return Check(target) ? target->vertices : nullptr;
}
TvV3d* TpMorphTargetGetNormals(const TpMorphTarget* target) {
    return Check(target) ? target->normals : nullptr;
}
TvSphere* TpMorphTargetGetBoundingSphere(TpMorphTarget* target) {
    return Check(target) ? &target->boundingSphere : nullptr;
}
TpMorphTarget* TpMorphTargetSetBoundingSphere(TpMorphTarget* target, const TvSphere* sphere) {
    if (!Check(target) || !Check(sphere)) return nullptr;
    target->boundingSphere = *sphere;
    return target;
}
uint8_t TpGeometryGetFlags(const TpGeometry* geometry) {
    return Check(geometry) ? geometry->flags : 0;
}
TpGeometry* TpGeometrySetFlags(TpGeometry* geometry, uint8_t flags) {
    if (!Check(geometry)) return nullptr;
    // Changes only the flag byte; no array is allocated or freed to match. Morph targets added
    // later do follow the new normals flag.
    geometry->flags = flags;
    geometry->counter++;
    return geometry;
}
// Mind the parameter order: specular comes before diffuse, matching the order in the stored chunk.
TpGeometry* TpGeometrySetSurfaceProperties(TpGeometry* geometry, float ambient, float specular,
                                           float diffuse) {
    if (!Check(geometry)) return nullptr;
    geometry->surfaceProps[0] = ambient;
    geometry->surfaceProps[1] = specular;
    geometry->surfaceProps[2] = diffuse;
    geometry->counter++;
    return geometry;
}

TpMaterial* TpGeometryGetMaterial(const TpGeometry* geometry, int32_t index) {
    if (!Check(geometry)) return nullptr;
    if (index < 0 || index >= geometry->materials.count) {
        TpWorldError(E_TP_INDEXRANGE);
        return nullptr;
    }
    return geometry->materials.materials[index];
}

TpMaterial* TpGeometryGetTriangleMaterial(const TpGeometry* geometry, int32_t triangle) {
    if (!Check(geometry) || triangle < 0 || triangle >= geometry->numTriangles) return nullptr;
    // Indices past the list (possible in files) draw without a material like -1.
    const uint16_t m = geometry->triangles[triangle].material;
    return HasMaterial(geometry, m) ? geometry->materials.materials[m] : nullptr;
}

// Stops early when the callback returns null or false, yet still returns the geometry, so a caller
// cannot see from the result that the walk was cut short.
TpGeometry* TpGeometryForAllMaterials(TpGeometry* geometry, TpMaterialCallBack callback,
                                      void* data) {
    if (!Check(geometry) || !Check(reinterpret_cast<void*>(callback))) return nullptr;
    for (int32_t i = 0; i < geometry->materials.count; i++)
        if (!callback(geometry->materials.materials[i], data)) break;
    return geometry;
}

// Centres the sphere on the bounding box and takes the farthest vertex as radius, which encloses
// the vertices but is not always the smallest sphere. Vertices (0,0,0) and (2,0,0) give centre
// (1,0,0) and radius 1.001. The result goes to the caller's sphere; the target's own is unchanged.
TpMorphTarget* TpMorphTargetCalculateBoundingSphere(TpMorphTarget* target, TvSphere* sphere) {
    if (!Check(target) || !Check(sphere)) return nullptr;
    const int32_t n = target->parent->numVertices;
    const TvV3d* v = target->vertices;
    // Targets read from a chunk that stored no arrays have no vertices and get a zero sphere at
    // the origin.
    if (n <= 0 || !v) {
        *sphere = TvSphere{{0, 0, 0}, 0};
        return target;
    }
    TvBBox box{v[0], v[0]};
    for (int32_t i = 1; i < n; i++) {
        box.sup = {std::max(box.sup.x, v[i].x), std::max(box.sup.y, v[i].y),
                   std::max(box.sup.z, v[i].z)};
        box.inf = {std::min(box.inf.x, v[i].x), std::min(box.inf.y, v[i].y),
                   std::min(box.inf.z, v[i].z)};
    }
    const TvV3d c{(box.sup.x + box.inf.x) * 0.5f, (box.sup.y + box.inf.y) * 0.5f,
                  (box.sup.z + box.inf.z) * 0.5f};
    float rr = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        const float dx = v[i].x - c.x, dy = v[i].y - c.y, dz = v[i].z - c.z;
        rr = std::max(rr, dx * dx + dy * dy + dz * dz);
    }
    // Distances are compared squared, so one square root is enough. The factor leaves a small
    // margin over rounding for the farthest vertex.
    const float r = rr > 0.0f ? TvSqrt(&rr) : 0.0f;
    *sphere = TvSphere{c, r * 1.001f};
    return target;
}

TpGeometry* TpGeometryStreamRead(TvStream* stream) {
    return _TpGeometryStreamRead(stream, TpStreamRemaining(stream));
}

// The limit is the number of bytes the enclosing chunk has left, counted from the stream's current
// position. A failure after creation destroys the partly filled geometry and returns null.
TpGeometry* _TpGeometryStreamRead(TvStream* stream, uint64_t limit) {
    // The struct chunk holds a 28-byte body; the arrays follow it, inside the struct chunk when
    // its length covers them too. Either way they are read in sequence, bounded by the
    // enclosing chunk.
    const size_t chunkStart = TvStreamTell(stream);
    uint32_t length = 0;
    if (!TpFindChunk(stream, TV_ID_STRUCT, &length)) return nullptr;
    const uint64_t used = TvStreamTell(stream) - chunkStart;
    // Checking used against the limit here keeps the subtraction below from wrapping.
    if (length < kStructHeaderBytes || used > limit) {
        TvErrorCore(E_TV_ENDOFSTREAM);
        return nullptr;
    }
    const size_t structEnd = TvStreamTell(stream) + length;
    const uint64_t left = limit - used;
    BodyReader in{stream, uint32_t(std::min<uint64_t>(left, UINT32_MAX))};
    uint8_t raw[kStructHeaderBytes];
    if (!in.Bytes(raw, sizeof raw)) return nullptr;
    // Only the low 8 bits of the flags word are kept.
    const uint8_t flags = uint8_t(TvLoadU32(raw));
    const int32_t numTriangles = int32_t(TvLoadU32(raw + 4));
    const int32_t numVertices = int32_t(TvLoadU32(raw + 8));
    const int32_t numMorphs = int32_t(TvLoadU32(raw + 12));
    const float props[3] = {TvLoadF32(raw + 16), TvLoadF32(raw + 20), TvLoadF32(raw + 24)};
    if (numTriangles < 0 || numVertices < 0 || numMorphs < 0) {
        TpCommonError(E_TV_INVALIDPARAM, "negative parameter passed");
        return nullptr;
    }
    // Morph targets are counted in 8 bits by the type records that use them.
    if (numMorphs > kTpMaxMorphTargets) {
        TpCommonError(E_TV_INVALIDPARAM);
        return nullptr;
    }
    // Everything the counts promise must lie in the chunk before anything is allocated.
    const uint64_t n = uint64_t(numVertices);
    // Adds up the least the file must hold, in 64 bits so the products cannot overflow. One morph
    // target, one triangle and three textured, pre-lit vertices need 24 + 8 + 3 * 12 = 68 bytes.
    // Arrays of morph targets are checked later, target by target.
    uint64_t need = uint64_t(kMorphHeaderBytes) * uint64_t(numMorphs);
    if (n) {
        need += uint64_t(kTriangleBytes) * uint64_t(numTriangles);
        need += n * ((flags & kTpGeometryPreLit ? 4 : 0) + (flags & kTpGeometryTextured ? 8 : 0) +
                     (flags & kTpGeometryModulate ? 4 : 0));
    } else if (numTriangles) {
        TpCommonError(E_TV_INVALIDPARAM); // triangles without vertices
        return nullptr;
    }
    if (need > in.remaining) {
        TvErrorCore(E_TV_ENDOFSTREAM);
        return nullptr;
    }
    TpGeometry* geometry = TpGeometryCreate(numVertices, numTriangles, flags);
    if (!geometry) return nullptr;
    TpGeometrySetSurfaceProperties(geometry, props[0], props[1], props[2]);
    bool ok = true;
    if (n) {
        if (flags & kTpGeometryPreLit) ok = in.Bytes(geometry->preLight, 4 * n);
        if (ok && (flags & kTpGeometryTextured))
            ok = in.Reals(&geometry->texCoords->u, sizeof(TpTexCoords) * n);
        if (ok && (flags & kTpGeometryModulate)) ok = in.Bytes(geometry->modulation, 4 * n);
        if (ok) ok = ReadTriangles(in, geometry);
    }
    // Each target after the first is made only once its header shows that the arrays it
    // stores are in the chunk, and gets a block only when it stores arrays, so a count
    // cannot reserve blocks the file does not fill.
    for (int32_t i = 0; ok && i < numMorphs; i++) {
        uint8_t header[kMorphHeaderBytes];
        ok = in.Bytes(header, sizeof header);
        if (ok && MorphArrayBytes(header, geometry) > in.remaining) {
            TvErrorCore(E_TV_ENDOFSTREAM);
            ok = false;
        }
        if (ok && i > 0) ok = AppendMorphTarget(geometry, MorphArrayBytes(header, geometry) > 0) >= 0;
        // The target's address is taken after the append, which may have moved the array.
        if (ok) ok = ReadMorphTarget(in, geometry, &geometry->morphTargets[i], header);
    }
    if (ok && numMorphs == 0) {
        // The target made with the geometry stores nothing.
        TpMorphTarget& target = geometry->morphTargets[0];
        // The doubled size clears the normals as well, since they follow the vertices in the same
        // block.
        if (target.vertices)
            std::memset(target.vertices, 0, sizeof(TvV3d) * n * (target.normals ? 2 : 1));
    }
    // A struct chunk whose length covers more than was read is left at its end.
    if (ok && TvStreamTell(stream) < structEnd) ok = in.Skip(structEnd - TvStreamTell(stream));
    if (ok) {
        ok = TpFindChunk(stream, TV_ID_MATLIST, nullptr) &&
             TpMaterialListStreamRead(stream, &geometry->materials);
    }
    if (ok) {
        // Each triangle holds a reference on its material, released by the destroy.
        for (int32_t i = 0; i < geometry->numTriangles; i++) {
            const uint16_t m = geometry->triangles[i].material;
            if (HasMaterial(geometry, m)) TpMaterialAddRef(geometry->materials.materials[m]);
        }
        // Unlock comes last because building the mesh looks up each triangle's material, so
        // triangles and the list must be complete.
        ok = TvPluginStreamRead(&TpGeometryRegistry, stream, geometry) != nullptr &&
             TpGeometryUnlock(geometry) != nullptr;
    }
    if (!ok) {
        TpGeometryDestroy(geometry);
        return nullptr;
    }
    return geometry;
}
