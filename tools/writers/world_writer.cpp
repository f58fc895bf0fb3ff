/*
 * Writes material lists, geometry, atomics and clumps as nested chunks, and sets up a null-device
 * engine and live objects to use with them. Whole-chunk writers open a chunk, delegate the
 * contents and close it, while the body writers leave the enclosing chunk to their caller. Array
 * contents are copied as given, so the records must already agree with their flags and counts.
 */
#include "tools/writers/world_writer.h"

#include "engine/core/d3d/tristrip.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/material.h"
#include "engine/world/world_plugin.h"
#include "tools/writers/null_device.h"

// The fan wraps round modulo n: with n = 4, three triangles are (0,1,2), (0,2,3) and (0,3,0), the
// last one degenerate. `n` must not be 0 when triangles are asked for.
GeometryRecord LineGeometry(int32_t n, int32_t triangles) {
    GeometryRecord g;
    g.numVertices = n;
    MorphRecord m;
    for (int32_t i = 0; i < n; i++)
        m.vertices.push_back({float(i), 0, 0});
    g.morphs.push_back(m);
    for (int32_t i = 0; i < triangles; i++)
        g.triangles.push_back({0, uint16_t((i + 1) % n), uint16_t((i + 2) % n), 0xFFFF});
    return g;
}

ChunkWriter& WriteMaterialList(ChunkWriter& writer, const std::vector<MaterialRecord>& materials) {
    // Every entry gets an index word here, but only unshared ones get a material chunk below:
    // indices -1, 0, -1 make three words and two chunks.
    writer.Begin(TV_ID_MATLIST).Begin(TV_ID_STRUCT).I32(int32_t(materials.size()));
    for (const MaterialRecord& m : materials)
        writer.I32(m.sharedIndex);
    writer.End();
    for (const MaterialRecord& m : materials) {
        if (m.sharedIndex >= 0) continue;
        writer.Begin(TV_ID_MATERIAL).Begin(TV_ID_STRUCT).U32(0).Bytes(m.rgba.data(), 4).U32(0);
        // This word announces the texture chunk, so it must use the same test as the branch below.
        writer.U32(m.texture.empty() ? 0 : 1).End();
        if (!m.texture.empty()) {
            writer.Begin(TV_ID_TEXTURE).Begin(TV_ID_STRUCT).U32(0x1102).End();
            writer.String(m.texture).String("");
            WriteExtension(writer, {});
            writer.End();
        }
        WriteExtension(writer, {}).End();
    }
    return writer.End();
}

ChunkWriter& WriteGeometryBody(ChunkWriter& writer, const GeometryRecord& g) {
    // Triangle and morph counts come from the vectors, but the vertex count comes from its own
    // field, which must match the length of each stored vertex or normal array.
    writer.Begin(TV_ID_STRUCT).U32(g.flags).I32(int32_t(g.triangles.size())).I32(g.numVertices);
    writer.I32(int32_t(g.morphs.size()));
    for (float s : g.surface)
        writer.F32(s);
    writer.End(); // a 28-byte body; the arrays follow the struct chunk
    // No padding is added here: with flag 8 and 3 vertices, preLight must hold 12 bytes, or every
    // later array shifts.
    writer.Bytes(g.preLight.data(), g.preLight.size());
    for (float t : g.texCoords)
        writer.F32(t);
    writer.Bytes(g.modulation.data(), g.modulation.size());
    // Two 16-bit values share a word, the first in the high half: v1 = 1, v2 = 2 give 0x00010002,
    // and v3 = 3 without a material gives 0x0003FFFF.
    for (const TriangleRecord& t : g.triangles)
        writer.U32(uint32_t(t.v1) << 16 | t.v2).U32(uint32_t(t.v3) << 16 | t.material);
    for (const MorphRecord& m : g.morphs) {
        for (float s : m.sphere)
            writer.F32(s);
        // The two words tell whether positions and normals follow for this morph target.
        writer.U32(m.vertices.empty() ? 0 : 1).U32(m.normals.empty() ? 0 : 1);
        for (const auto& v : m.vertices)
            writer.F32(v[0]).F32(v[1]).F32(v[2]);
        for (const auto& v : m.normals)
            writer.F32(v[0]).F32(v[1]).F32(v[2]);
    }
    WriteMaterialList(writer, g.materials);
    return WriteExtension(writer, g.extension);
}

ChunkWriter& WriteGeometry(ChunkWriter& writer, const GeometryRecord& geometry) {
    writer.Begin(TV_ID_GEOMETRY);
    return WriteGeometryBody(writer, geometry).End();
}

ChunkWriter& WriteAtomic(ChunkWriter& writer, const AtomicRecord& atomic) {
    writer.Begin(TV_ID_ATOMIC).Begin(TV_ID_STRUCT).U32(atomic.frameIndex).U32(atomic.flags);
    writer.U32(0).End();
    WriteGeometry(writer, atomic.geometry);
    return WriteExtension(writer, atomic.extension).End();
}

ChunkWriter& WriteClumpBody(ChunkWriter& writer, const std::vector<FrameRecord>& frames,
                            const std::vector<AtomicRecord>& atomics) {
    // The struct holds only the number of atomics; the frame list comes before them.
    writer.Begin(TV_ID_STRUCT).I32(int32_t(atomics.size())).End();
    writer.Begin(TV_ID_FRAMELIST);
    WriteFrameList(writer, frames).End();
    for (const AtomicRecord& a : atomics)
        WriteAtomic(writer, a);
    return WriteExtension(writer, {});
}

ChunkWriter& WriteClump(ChunkWriter& writer, const std::vector<FrameRecord>& frames,
                        const std::vector<AtomicRecord>& atomics) {
    writer.Begin(TV_ID_CLUMP);
    return WriteClumpBody(writer, frames, atomics).End();
}

namespace {
// The attach callback takes no arguments, so the constructor passes `extra` through this variable.
// It is shared by all WorldEngine objects and replaced by each new one.
bool (*g_extraAttach)() = nullptr;
bool AttachWorld() {
    // The extra hook runs only after the world library attached; without a hook, that alone is
    // success.
    return TpWorldPluginAttach() == 1 && (!g_extraAttach || g_extraAttach());
}
} // namespace

WorldEngine::WorldEngine(bool (*extra)()) {
    // Must be set before the engine is created, because AttachWorld reads it during start-up.
    g_extraAttach = extra;
    engine_ = new NullEngine(nullptr, true, AttachWorld);
    ok_ = engine_->ok();
    // Done only after a successful start, and it replaces the entry the null device supplied.
    if (ok_) TV_ENGINE->standardFunctions[23] = TvD3DBuildMeshes;
}

WorldEngine::~WorldEngine() {
    delete engine_;
}

void AppendColouredMaterial(TpMaterialList* list, const TpRGBA& colour) {
    TpMaterial* m = TpMaterialCreate();
    TpMaterialSetColor(m, &colour);
    TpMaterialListAppendMaterial(list, m);
    // Drops the reference from creation; the one held by the list keeps the material alive.
    TpMaterialDestroy(m);
}

TpAtomic* AtomicOnOwnFrame(TpGeometry* geometry, TvFrame** frame) {
    for (int32_t i = 0; i < geometry->numTriangles; i++) {
        const uint16_t m = geometry->triangles[i].material;
        // The range test also skips 0xFFFF, the mark for no material. References are per triangle:
        // two triangles on material 0 add two.
        if (m < geometry->materials.count) TpMaterialAddRef(geometry->materials.materials[m]);
    }
    TpGeometryUnlock(geometry);
    TpAtomic* atomic = TpAtomicCreate();
    TpAtomicSetGeometry(atomic, geometry, 0);
    // Gives up the caller's reference, which is possible only once the atomic holds its own. The
    // caller must not destroy the geometry again.
    TpGeometryDestroy(geometry);
    *frame = TvFrameCreate();
    TpAtomicSetFrame(atomic, *frame);
    return atomic;
}
