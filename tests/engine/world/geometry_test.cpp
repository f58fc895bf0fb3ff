// Geometry: creation limits, mesh building on unlock, bounding spheres, reference counts, and
// the geometry chunk reader with good and damaged input.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/d3d/tristrip.h"
#include "engine/core/error.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/world_plugin.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/world_writer.h"

namespace {

// Exercises geometry objects made directly through the API and ones read back from chunk bytes
// that the tests write themselves. The fixture owns the engine, the bytes and the open stream.
// Restart replaces the engine and puts a counting wrapper around the mesh builder, so a test can
// tell how often meshes were built. Chunk tests fill a GeometryRecord, which Read turns into bytes
// and ReadBytes feeds to the reader. Tests that look at several error codes restart between them,
// because the error record belongs to the engine.
int g_builds = 0;
// Forwards to the real builder, so geometries still get a usable mesh while the calls are counted.
int32_t CountingBuild(void* out, void* in, int32_t flags) {
    g_builds++;
    return TvD3DBuildMeshes(out, in, flags);
}

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    // Runs before the fixture's members are destroyed, so the stream closes while its engine and
    // its bytes still exist.
    void TearDown() override {
        if (stream_) TvStreamClose(stream_, nullptr);
    }
    // A fresh engine, and with it a fresh error record.
    void Restart() {
        // The stream goes before the engine it was opened under, and the pointer is cleared so
        // that TearDown or ReadBytes cannot close it a second time.
        if (stream_) TvStreamClose(stream_, nullptr);
        stream_ = nullptr;
        // The old engine must be gone before the new one is constructed. Assigning alone would
        // build the new one first and destroy the old one afterwards.
        engine_.reset();
        engine_ = std::make_unique<WorldEngine>();
        ASSERT_TRUE(engine_->ok());
        g_builds = 0;
        // Set on every restart, after the engine is up, so that mesh builds under this engine pass
        // through the counter.
        TV_ENGINE->standardFunctions[23] = CountingBuild;
    }
    TpGeometry* Read(const GeometryRecord& g) {
        ChunkWriter w;
        WriteGeometry(w, g);
        return ReadBytes(w.data());
    }
    TpGeometry* ReadBytes(const std::vector<uint8_t>& bytes) {
        if (stream_) TvStreamClose(stream_, nullptr);
        // The previous stream is closed before its bytes are overwritten. Holding them in a member
        // lets them outlive this call, as the stream does.
        bytes_ = bytes;
        stream_ = OpenReadStream(bytes_);
        // Null can also come from here, before the reader runs, so tests that expect a refusal
        // check the error code as well.
        if (!stream_ || !TvStreamFindChunk(stream_, TV_ID_GEOMETRY, nullptr, nullptr))
            return nullptr;
        return TpGeometryStreamRead(stream_);
    }
    std::unique_ptr<WorldEngine> engine_;
    std::vector<uint8_t> bytes_;
    TvStream* stream_ = nullptr;
};

TEST_F(GeometryTest, CreateChecksItsCounts) {
    struct Case {
        int32_t vertices, triangles;
        uint32_t error; // 0: created
    };
    // 65535 is the largest vertex count accepted, and an empty geometry is valid. One vertex more
    // has an error code of its own, while negative counts are plain invalid parameters.
    const Case cases[] = {{65535, 1, 0},
                          {0, 0, 0},
                          {65536, 0, E_TP_TOOMANYVERTICES},
                          {-1, 0, E_TV_INVALIDPARAM},
                          {3, -1, E_TV_INVALIDPARAM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices);
        // Without a fresh record, the error left by one case could satisfy the check of the next.
        Restart();
        TpGeometry* g = TpGeometryCreate(c.vertices, c.triangles, kTpGeometryNormals);
        if (c.error) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(LastErrorCode(), c.error);
            continue;
        }
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(TpGeometryGetNumMorphTargets(g), 1);
        EXPECT_EQ(g->mesh, nullptr); // created as if locked
        if (c.triangles) {
            EXPECT_EQ(g->triangles[0].material, kTpNoMaterial);
        }
        if (c.vertices) {
            TpMorphTarget* t = TpGeometryGetMorphTarget(g, 0);
            // Vertices and normals share one block: with 65535 vertices, the normals start exactly
            // 65535 elements after the first vertex.
            EXPECT_EQ(TpMorphTargetGetNormals(t), TpMorphTargetGetVertices(t) + c.vertices);
        }
        TpGeometryDestroy(g);
    }
}

TEST_F(GeometryTest, UnlockBuildsTheMeshOnceUntilTrianglesAreLocked) {
    TpGeometry* g = TpGeometryCreate(3, 1, 0);
    ASSERT_NE(g, nullptr);
    g->triangles[0] = {{0, 1, 2}, kTpNoMaterial};
    ASSERT_EQ(TpGeometryUnlock(g), g);
    // The mesh already stands, so this second unlock must not build again: the count stays at 1.
    ASSERT_EQ(TpGeometryUnlock(g), g);
    EXPECT_EQ(g_builds, 1);
    ASSERT_NE(g->mesh, nullptr);
    EXPECT_EQ(g->mesh->numTriangles, 1u);
    TpGeometryLock(g, kTpLockVertices); // the triangles stand: the mesh stays
    EXPECT_NE(g->mesh, nullptr);
    TpGeometryLock(g, kTpLockPolygons);
    EXPECT_EQ(g->mesh, nullptr);
    // Locking the polygons dropped the mesh, so this unlock has to build a new one, the second in
    // all.
    TpGeometryUnlock(g);
    EXPECT_EQ(g_builds, 2);
    TpGeometryDestroy(g);
}

TEST_F(GeometryTest, BoundingSphereOfVertices) {
    struct Case {
        std::vector<TvV3d> vertices;
        TvSphere expected;
    };
    // The centre is the middle of the bounding box, not the average vertex: in the third case y
    // spans 0 to 0.5 and gives 0.25, where the average would be 0.167. The radius is the distance
    // to the farthest vertex plus about a thousandth: sqrt(1 + 0.0625) = 1.0308 becomes about
    // 1.0318. A single vertex gives 0.
    const Case cases[] = {{{{3, 4, 5}}, {{3, 4, 5}, 0.0f}},
                          {{{0, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, 1.001f}},
                          {{{0, 0, 0}, {2, 0, 0}, {1, 0.5f, 0}}, {{1, 0.25f, 0}, 1.03183f}}};
    for (const Case& c : cases) {
        TpGeometry* g = TpGeometryCreate(int32_t(c.vertices.size()), 0, 0);
        ASSERT_NE(g, nullptr);
        TpMorphTarget* t = TpGeometryGetMorphTarget(g, 0);
        std::copy(c.vertices.begin(), c.vertices.end(), TpMorphTargetGetVertices(t));
        TvSphere s{};
        TpMorphTargetCalculateBoundingSphere(t, &s);
        EXPECT_FLOAT_EQ(s.center.x, c.expected.center.x);
        EXPECT_FLOAT_EQ(s.center.y, c.expected.center.y);
        EXPECT_NEAR(s.radius, c.expected.radius, 1e-3f);
        TpGeometryDestroy(g);
    }
}

TEST_F(GeometryTest, DestroyLowersTheCountUntilTheLastHolder) {
    TpGeometry* g = TpGeometryCreate(3, 0, 0);
    TpAtomic* a = TpAtomicCreate();
    TpAtomic* b = TpAtomicCreate();
    TpAtomicSetGeometry(a, g, 0);
    TpAtomicSetGeometry(b, g, 0);
    TpGeometryDestroy(g); // the creator's reference
    // Creation and the two atomics made three references, and the creator's is now gone. Reading g
    // is still valid because the atomics hold it.
    EXPECT_EQ(g->refCount, 2);
    TpAtomicDestroy(a);
    EXPECT_EQ(g->refCount, 1);
    EXPECT_EQ(TpAtomicGetGeometry(b), g);
    // Releases the last reference, so g must not be touched after this.
    TpAtomicDestroy(b);
}

TEST_F(GeometryTest, ReadsEveryPartAndTakesMaterialReferences) {
    GeometryRecord r;
    r.flags = kTpGeometryPreLit | kTpGeometryTextured | kTpGeometryModulate | kTpGeometryNormals;
    r.numVertices = 3;
    // Four bytes per vertex, so index 11, checked below, is the last byte of the third vertex.
    r.preLight = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    r.texCoords = {0, 0.5f, 1, 0.5f, 1, 1};
    r.modulation = std::vector<uint8_t>(12, 200);
    // The fourth number is the material index, and 0xFFFF stands for no material.
    r.triangles = {{0, 1, 2, 0}, {2, 1, 0, 0xFFFF}, {0, 2, 1, 1}};
    r.morphs = {
        {{1, 2, 3, 4}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        {{5, 6, 7, 8}, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {}}};
    r.surface = {0.5f, 0.25f, 0.75f};
    // The second material's alpha of 128 makes it translucent, which decides the mesh order
    // checked below.
    r.materials = {{{255, 0, 0, 255}, -1, ""}, {{0, 255, 0, 128}, -1, ""}};
    TpGeometry* g = Read(r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, r.flags);
    EXPECT_EQ(TpGeometryGetNumTriangles(g), 3);
    EXPECT_EQ(TpGeometryGetNumMorphTargets(g), 2);
    EXPECT_EQ(TpGeometryGetPreLightColors(g)[11], 12);
    EXPECT_FLOAT_EQ(TpGeometryGetTexCoords(g)[1].u, 1.0f);
    EXPECT_EQ(g->modulation[5], 200);
    EXPECT_FLOAT_EQ(g->surfaceProps[2], 0.75f);
    const TpTriangle& t = TpGeometryGetTriangles(g)[1];
    EXPECT_EQ((std::vector<int>{t.vertex[0], t.vertex[1], t.vertex[2]}),
              (std::vector<int>{2, 1, 0}));
    TpMorphTarget* m0 = TpGeometryGetMorphTarget(g, 0);
    TpMorphTarget* m1 = TpGeometryGetMorphTarget(g, 1);
    EXPECT_FLOAT_EQ(TpMorphTargetGetBoundingSphere(m1)->radius, 8.0f);
    EXPECT_FLOAT_EQ(TpMorphTargetGetVertices(m0)[1].x, 1.0f);
    EXPECT_FLOAT_EQ(TpMorphTargetGetNormals(m0)[2].z, 1.0f);
    EXPECT_FLOAT_EQ(TpMorphTargetGetVertices(m1)[2].z, 2.0f);
    EXPECT_EQ(TpGeometryGetMorphTarget(g, 2), nullptr);

    // A triangle with index -1 has no material and holds no reference; each other one holds one.
    TpMaterial* red = TpGeometryGetMaterial(g, 0);
    TpMaterial* green = TpGeometryGetMaterial(g, 1);
    EXPECT_EQ(TpGeometryGetTriangleMaterial(g, 0), red);
    EXPECT_EQ(TpGeometryGetTriangleMaterial(g, 1), nullptr);
    // One reference from the material list and one from triangle 0.
    EXPECT_EQ(red->refCount, 2);
    EXPECT_EQ(green->refCount, 2);
    EXPECT_EQ(TpGeometryGetMaterial(g, 2), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TP_INDEXRANGE);
    // One mesh per material, the translucent one last.
    ASSERT_NE(g->mesh, nullptr);
    // Triangles without a material form a mesh of their own, beside the red and the green one.
    ASSERT_EQ(g->mesh->numMeshes, 3);
    TvD3DMesh* last = TvD3DMeshNext(g->mesh, TvD3DMeshNext(g->mesh, TvD3DMeshFirst(g->mesh)));
    EXPECT_EQ(last->material, green);

    TpMaterialAddRef(red); // a holder outside the geometry keeps it alive
    TpGeometryDestroy(g);
    // The count was 3 with the outside holder. Destroying the geometry gives back the list's
    // reference and the triangle's.
    EXPECT_EQ(red->refCount, 1);
    TpMaterialDestroy(red);
}

TEST_F(GeometryTest, MaterialIndexPastTheListDrawsWithoutMaterial) {
    GeometryRecord r = LineGeometry(3, 1);
    r.triangles[0].material = 7;
    r.materials = {{{1, 1, 1, 255}, -1, ""}};
    TpGeometry* g = Read(r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(TpGeometryGetTriangleMaterial(g, 0), nullptr);
    // Only the list's reference: the triangle with index 7 took none, and the read still
    // succeeded.
    EXPECT_EQ(TpGeometryGetMaterial(g, 0)->refCount, 1);
    EXPECT_EQ(TvD3DMeshFirst(g->mesh)->material, nullptr);
    TpGeometryDestroy(g);
}

// Every atomic holds a reference on its geometry: 70,000 copies of one must not wrap its count,
// or destroying them frees the geometry while others still hold it, and again after.
TEST_F(GeometryTest, ManyAtomicsOnOneGeometryKeepItsCountWhole) {
    TpGeometry* g = TpGeometryCreate(3, 0, 0);
    TpAtomic* first = TpAtomicCreate();
    ASSERT_TRUE(g && first);
    TpAtomicSetGeometry(first, g, 0);
    TpGeometryDestroy(g); // the creator's reference
    std::vector<TpAtomic*> copies;
    for (int i = 0; i < 70000; i++)
        copies.push_back(TpAtomicClone(first));
    // 70,000 copies and the first atomic. A 16-bit count would have wrapped to 70001 - 65536 =
    // 4465.
    EXPECT_EQ(g->refCount, 70001);
    for (TpAtomic* copy : copies)
        TpAtomicDestroy(copy);
    EXPECT_EQ(g->refCount, 1);
    EXPECT_EQ(TpAtomicGetGeometry(first), g);
    TpAtomicDestroy(first);
}

// Every triangle holds a reference on its material: 40,000 of them on one material must not
// wrap its count, or destroying the geometry frees the material many times over.
TEST_F(GeometryTest, ManyTrianglesOnOneMaterialKeepItsCountWhole) {
    GeometryRecord r = LineGeometry(3, 40000);
    for (auto& t : r.triangles)
        t.material = 0;
    r.materials = {{{1, 2, 3, 255}, -1, ""}};
    TpGeometry* g = Read(r);
    ASSERT_NE(g, nullptr);
    // 40,000 triangles and the material list, which is past 32,767, the top of a signed 16-bit
    // count.
    EXPECT_EQ(TpGeometryGetMaterial(g, 0)->refCount, 40001);
    TpGeometryDestroy(g);
    // A block freed more than once may be handed out twice, so two new materials must have
    // different addresses.
    TpMaterial* a = TpMaterialCreate();
    TpMaterial* b = TpMaterialCreate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    TpMaterialDestroy(a);
    TpMaterialDestroy(b);
}

TEST_F(GeometryTest, NormalsStoredWithoutTheNormalsFlagAreSkipped) {
    GeometryRecord r = LineGeometry(2, 0);
    r.morphs[0].normals = {{0, 0, 1}, {0, 0, 1}};
    r.morphs.push_back({{9, 9, 9, 9}, {{5, 0, 0}, {6, 0, 0}}, {}});
    TpGeometry* g = Read(r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(TpMorphTargetGetNormals(TpGeometryGetMorphTarget(g, 0)), nullptr);
    // The second target follows the skipped normals in the chunk. It reads correctly only if
    // exactly their 2 x 12 bytes were passed over.
    EXPECT_FLOAT_EQ(TpMorphTargetGetVertices(TpGeometryGetMorphTarget(g, 1))[1].x, 6.0f);
    TpGeometryDestroy(g);
}

// Bytes the engine is asked for while a counted allocator is installed.
size_t g_requested = 0;
void* (*g_allocate)(size_t) = nullptr;
void* (*g_reallocate)(void*, size_t) = nullptr;
void* CountingAllocate(size_t bytes) {
    // A running total of requests: frees never lower it, so it bounds everything asked for, not
    // just the peak.
    g_requested += bytes;
    return g_allocate(bytes);
}
void* CountingReallocate(void* block, size_t bytes) {
    // Counts the full new size, not the growth, so the total errs on the high side.
    g_requested += bytes;
    return g_reallocate(block, bytes);
}

// Morph-target counts reserve nothing the chunk does not hold: more than 256 targets are
// refused, a target must have its stored vertices in the chunk before its block is made, and
// a target that stores none has no block and reads as zeros.
TEST_F(GeometryTest, MorphTargetsAreBoundedByTheChunk) {
    // Declares 65,535 vertices and the given number of targets, but never writes any vertex data,
    // even when hasVertices says it follows.
    auto declared = [](int32_t targets, uint32_t hasVertices) {
        ChunkWriter w;
        w.Begin(TV_ID_GEOMETRY).Begin(TV_ID_STRUCT).U32(0).I32(0).I32(65535).I32(targets);
        w.F32(1).F32(1).F32(1).End();
        for (int32_t i = 0; i < targets; i++)
            w.F32(0).F32(0).F32(0).F32(1).U32(hasVertices).U32(0);
        return w.End().data();
    };
    // These targets claim no vertices, so the count alone causes the refusal.
    EXPECT_EQ(ReadBytes(declared(3000, 0)), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_INVALIDPARAM);
    Restart();
    // 256 targets are allowed, but the first claims 65,535 x 12 = 786,420 bytes that the chunk
    // does not hold.
    EXPECT_EQ(ReadBytes(declared(256, 1)), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_ENDOFSTREAM);

    // 256 targets of 65,535 vertices that store nothing: a 6 KB chunk. Only the blocks of the
    // geometry itself (its first target's 65,535 x 12 bytes, its mesh) may be reserved, not a
    // vertex block per target (200 MB).
    Restart();
    GeometryRecord hollow;
    hollow.numVertices = 65535;
    hollow.morphs.assign(256, MorphRecord{{0, 0, 0, 1}, {}, {}});
    ChunkWriter hw;
    WriteGeometry(hw, hollow);
    const std::vector<uint8_t> empty = hw.data();
    // Each target takes 24 bytes, four floats and two words, so 256 of them come to 6,144 plus the
    // headers.
    ASSERT_LT(empty.size(), 7000u);
    TvMemoryFunctions* hooks = TvEngineGetMemoryFunctions();
    // The real functions are saved before the wrappers go in, since the wrappers call through
    // these pointers.
    g_allocate = hooks->allocate;
    g_reallocate = hooks->reallocate;
    g_requested = 0;
    hooks->allocate = CountingAllocate;
    hooks->reallocate = CountingReallocate;
    TpGeometry* wide = ReadBytes(empty);
    // Restored before any assertion can leave the test, so the wrappers never stay installed.
    hooks->allocate = g_allocate;
    hooks->reallocate = g_reallocate;
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(TpGeometryGetNumMorphTargets(wide), 256);
    // 8 MiB leaves ample room for the first target's 786,420 bytes, but not for 256 such blocks,
    // about 201 million bytes.
    EXPECT_LT(g_requested, size_t(8) << 20);
    EXPECT_EQ(TpMorphTargetGetVertices(TpGeometryGetMorphTarget(wide, 255)), nullptr);
    TpGeometryDestroy(wide);

    Restart();
    GeometryRecord r = LineGeometry(3, 1);
    // Here the first target stores its vertices and only the second stores none, so the two kinds
    // mix in one geometry.
    r.morphs.push_back({{0, 0, 0, 2}, {}, {}});
    TpGeometry* g = Read(r);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(TpGeometryGetNumMorphTargets(g), 2);
    EXPECT_EQ(TpMorphTargetGetVertices(TpGeometryGetMorphTarget(g, 1)), nullptr);
    TpGeometryDestroy(g);
}

TEST_F(GeometryTest, DamagedChunksReadNothing) {
    struct Case {
        const char* name;
        GeometryRecord record;
        uint32_t error;
    };
    GeometryRecord badVertex = LineGeometry(3, 1);
    // With three vertices the highest valid index is 2, so this is the first one out of range.
    badVertex.triangles[0].v3 = 3;
    GeometryRecord noVertices = LineGeometry(0, 0);
    // Even index 0 is out of range when there are no vertices.
    noVertices.triangles = {{0, 0, 0, 0xFFFF}};
    GeometryRecord shortArrays = LineGeometry(3, 1);
    // The flags promise three arrays that the record leaves empty, so the reader runs into the end
    // of the chunk.
    shortArrays.flags = kTpGeometryPreLit | kTpGeometryTextured | kTpGeometryModulate; // unwritten
    GeometryRecord shortMorph = LineGeometry(3, 0);
    // Two vertices are stored where the header promises three, which leaves the chunk 12 bytes
    // short.
    shortMorph.morphs[0].vertices.pop_back();
    GeometryRecord badMaterial = LineGeometry(3, 1);
    badMaterial.materials = {{{}, 3, ""}};
    const Case cases[] = {{"vertex index", badVertex, E_TV_INVALIDPARAM},
                          {"triangles without vertices", noVertices, E_TV_INVALIDPARAM},
                          {"arrays past the chunk", shortArrays, E_TV_ENDOFSTREAM},
                          {"morph target past the chunk", shortMorph, E_TV_ENDOFSTREAM},
                          {"material entry", badMaterial, E_TV_INVALIDPARAM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        EXPECT_EQ(Read(c.record), nullptr);
        EXPECT_EQ(LastErrorCode(), c.error);
    }
    Restart();
    ChunkWriter w;
    // The struct holds only four bytes, yet the expected error is the version: it must be refused
    // before the contents are read.
    w.Begin(TV_ID_GEOMETRY).Begin(TV_ID_STRUCT, 0x302).U32(0).End().End();
    EXPECT_EQ(ReadBytes(w.data()), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_BADVERSION);
}

} // namespace
