// Message 2 sent to an object through the send order with a brain installed, against a direct
// call of the object's type handler (aim: 1.5 or less); and the collision-grid sphere query on a
// 2,000-triangle atomic against testing every triangle with the same test (aim: 0.25 or less).
// Each pair runs in alternating rounds; both ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "engine/world/random.h"
#include "game/objects/clumpdata.h"
#include "game/objects/collision.h"
#include "game/objects/modeltags.h"
#include "game/objects/utilities.h"
#include "engine/core/memory.h"
#include "tests/support/mesh_clump.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "tests/support/accepting_device.h"
#include "tests/support/world_grid.h"

namespace {

// Both sides of the pair make this many calls per iteration, so the ratio of their iteration times
// is also the ratio per call, and the cost of the benchmark loop itself is spread over 1,000
// calls.
constexpr int kSends = 1000;
constexpr int32_t kType = 5;
// Created in main before the benchmarks run; both message benchmarks use it without checking for
// null.
MV2Object* g_object = nullptr;

// A brain that handles nothing itself and forwards to the type handler.
intptr_t ForwardingBrain(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Both sides of the pair therefore end in the same handler with the same arguments, and the
    // difference between their times is the cost of the send order and this extra call.
    return object->typeHandler(object, message, p1, p2);
}

void SendThroughBrain(benchmark::State& state) {
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int i = 0; i < kSends; i++)
            sum += MV2ObjectSendMessage(g_object, 2, 0, 0);
        // Using the sum keeps the compiler from dropping the calls as work without a result.
        benchmark::DoNotOptimize(sum);
    }
}

void DirectTypeHandler(benchmark::State& state) {
    MV2ObjectHandler handler = g_object->typeHandler;
    // Makes the pointer's value opaque to the compiler, so that the calls below stay indirect
    // calls.
    benchmark::DoNotOptimize(handler);
    for (auto _ : state) {
        intptr_t sum = 0;
        for (int i = 0; i < kSends; i++)
            sum += handler(g_object, 2, 0, 0);
        benchmark::DoNotOptimize(sum);
    }
}


constexpr int kQueries = 256;
TpAtomic* g_tree = nullptr;
// Filled once by MakeTree and only read afterwards, so the grid query and the full scan answer the
// same 256 spheres.
TvV3d g_centres[kQueries];
constexpr float kQueryRadius = 1.0f;

void GridSphereQuery(benchmark::State& state) {
    // Eight entries match the limit passed to the query and the cap on `found` in EveryTriangle.
    MV2TriangleHit hits[8];
    for (auto _ : state) {
        int32_t sum = 0;
        for (const TvV3d& c : g_centres)
            sum += MV2CollisionTreeSphereQuery(g_tree, &c, kQueryRadius, 8, hits);
        benchmark::DoNotOptimize(sum);
    }
}

void EveryTriangle(benchmark::State& state) {
    // The mesh is looked up once, outside the timed loop; only the normals and the tests are
    // measured.
    const TpGeometry* g = TpAtomicGetGeometry(g_tree);
    TvV3d* v = TpMorphTargetGetVertices(TpGeometryGetMorphTarget(g, 0));
    const TpTriangle* t = TpGeometryGetTriangles(g);
    const int32_t n = TpGeometryGetNumTriangles(g);
    MV2TriangleHit hits[8];
    for (auto _ : state) {
        int32_t sum = 0;
        for (const TvV3d& c : g_centres) {
            int32_t found = 0;
            for (int32_t i = 0; i < n; i++) {
                const TvV3d& a = v[t[i].vertex[0]];
                const TvV3d& b = v[t[i].vertex[1]];
                const TvV3d& d = v[t[i].vertex[2]];
                TvV3d normal = TvV3dCross(TvV3dSub(b, a), TvV3dSub(d, a));
                // The cross product's length is twice the triangle's area, so dividing by it gives
                // a unit normal. A triangle of zero area would divide by zero here, so the mesh
                // must have none.
                normal = TvV3dScale(normal, 1.0f / std::sqrt(TvV3dDot(normal, normal)));
                // The sphere test stands before the cap, so it runs for every triangle even once
                // eight hits are stored; swapping the two would let the scan skip work. The cap
                // keeps the index within `hits`: with eight found, a ninth touching triangle is
                // neither stored nor counted.
                if (MV2SphereTouchesTriangle(&c, kQueryRadius, &normal, &a, &b, &d) && found < 8)
                    hits[found++].normal = normal;
            }
            sum += found;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(hits);
    }
}


bool Attach() {
    // The chain stops at the first plugin that does not attach, and the result tells the engine
    // start whether to go on.
    return TpWorldPluginAttach() == 1 && TvRandomPluginAttach() == 1 &&
           TpAtomicCollDataPluginAttach() == 1 && TpAtomicDataPluginAttach() == 1 &&
           TpClumpDataPluginAttach();
}

// A 25 x 40 plane of 2,000 triangles with its grid, read back from a file in a scratch folder.
TpClump* MakeTree() {
    // A writable array, because mkdtemp replaces the X characters in place; the same array then
    // names the folder for chdir and rmdir.
    char folder[] = "/tmp/bench_object_queries_XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return nullptr;
    TpClump* clump = MakeMeshClump({PlaneMesh(25, 40, 25.0f, 40.0f, 1)});
    void* block = nullptr;
    if (MV2WriteCollisionFile(clump, ".\\tree.col"))
        block = MV2ReadCollisionFile(".\\tree.col", clump);
    // The file has to go first, since rmdir removes only an empty folder. The block is already
    // read by then.
    std::remove("tree.col");
    rmdir(folder);
    if (!block) return nullptr;
    g_tree = MV2GetFirstAtomic(clump);
    uint32_t seed = 12345;
    // The seed is a constant and a braced list is evaluated left to right, so the draws are taken
    // in the order x, y, z. Draws of 0.5 each would give the centre (12.5, 20, 0).
    for (TvV3d& c : g_centres)
        c = {GridRandom(seed) * 25.0f, GridRandom(seed) * 40.0f, GridRandom(seed) - 0.5f};
    return clump;
}

} // namespace

int main(int argc, char** argv) {
    if (!AcceptingEngineStart(Attach) || !MV2InitialiseObjects()) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    GridWorld grid = MakeGridWorld(0);
    // Set before the object is created, and cleared again before the grid world is destroyed so
    // that the engine does not keep a pointer to it.
    TV_ENGINE->worldLibrary = grid.world;
    MV2ObjectType* type = MV2GetObjectType(kType);
    type->model = TpClumpCreate();
    TpClumpSetFrame(type->model, TvFrameCreate());
    // The model was made by hand just above instead of being loaded, so the flag is set by hand
    // too.
    type->words[7] = kMV2TypeModelLoaded;
    g_object = MV2CreateObject(kType, nullptr, nullptr);
    if (!g_object) {
        std::fprintf(stderr, "object not created\n");
        return 1;
    }
    // The brain's address travels as an integer in the last parameter. This has to come before the
    // benchmarks, or SendThroughBrain would time a send without ForwardingBrain.
    MV2ObjectSendMessage(g_object, 29, 0, reinterpret_cast<intptr_t>(ForwardingBrain));
    if (!MakeTree()) {
        std::fprintf(stderr, "collision grid not built\n");
        return 1;
    }

    // Each call registers eight rounds of both its benchmarks, so the two pairs make 32 runs.
    RegisterInTurn("SendThroughBrain", SendThroughBrain, "DirectTypeHandler", DirectTypeHandler);
    RegisterInTurn("GridSphereQuery", GridSphereQuery, "EveryTriangle", EveryTriangle);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must equal the registered ones; the reporter strips the round and minimum time
    // before adding up. If a filter leaves out either side, no ratio is printed.
    reporter.PrintRatio("SendThroughBrain", "DirectTypeHandler", "1.5 or less");
    reporter.PrintRatio("GridSphereQuery", "EveryTriangle", "0.25 or less");

    // Teardown runs against the order of setup: objects go while their types and the world still
    // exist, and the engine is shut down last.
    MV2DestroyAllObjects();
    TV_ENGINE->worldLibrary = nullptr;
    DestroyGridWorld(grid);
    MV2FreeObjectTypes();
    TvEngineStop();
    TvEngineClose();
    TvEngineTerm();
    return 0;
}
