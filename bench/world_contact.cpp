// One object's landscape step on the sample levels' rolling seabed (98 triangles in one
// collision node per leaf): the line along its step since the last check followed by the sphere
// contact, as the object update runs them (the line only where the last contact's clearance
// does not rule a crossing out), and the line run for every step, both against the sphere
// contact alone. 256 objects lie on the seabed, each moved by a small step into it. All run in
// alternating rounds; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/ratio_reporter.h"
#include "engine/core/engine.h"
#include "engine/world/world.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "tests/support/world_grid.h"
#include "tools/sampledata/levels.h"
#include "tools/writers/world_stream_writer.h"
#include "tools/writers/world_writer.h"

namespace {

constexpr int kObjects = 256;
constexpr float kRadius = 0.5f;
constexpr float kStep = 0.05f;

struct Step {
    TvV3d previous, position;
    float clearance; // of the contact at the previous position
};
Step g_steps[kObjects];

// Each object rests on the seabed and has stepped a little in a random direction since.
bool PlaceObjects(TpWorld* world) {
    uint32_t state = 4242;
    for (Step& s : g_steps) {
        const float x = 2 + 96 * GridRandom(state), z = 2 + 76 * GridRandom(state);
        const TvV3d top{x, 20, z}, bottom{x, 0, z};
        float t = 0;
        if (!MV2IntersectWorldLine(world, &top, &bottom, nullptr, &t)) return false;
        s.previous = {x, 20 - 20 * t + 0.9f * kRadius, z};
        const TvV3d d{GridRandom(state) - 0.5f, -GridRandom(state), GridRandom(state) - 0.5f};
        s.position = TvV3dAdd(s.previous, TvV3dScale(d, kStep / std::sqrt(TvV3dDot(d, d))));
        float at[3] = {s.previous.x, s.previous.y, s.previous.z};
        MV2ResolveSphereWorldContact(at, kRadius, 4, &s.clearance);
    }
    return true;
}

bool LineRuns(const Step& s) {
    return MV2StepMayCrossLandscape(s.previous, kStep, s.previous, s.clearance) != 0;
}

void GuardedLineAndContact(benchmark::State& state) {
    TpWorld* world = TpWorldGetCurrent();
    for (auto _ : state) {
        int32_t sum = 0;
        for (const Step& s : g_steps) {
            if (LineRuns(s))
                sum += MV2IntersectWorldLine(world, &s.previous, &s.position, nullptr, nullptr);
            float at[3] = {s.position.x, s.position.y, s.position.z};
            float clearance = 0;
            sum += MV2ResolveSphereWorldContact(at, kRadius, 4, &clearance);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void LineAndContact(benchmark::State& state) {
    TpWorld* world = TpWorldGetCurrent();
    for (auto _ : state) {
        int32_t sum = 0;
        for (const Step& s : g_steps) {
            sum += MV2IntersectWorldLine(world, &s.previous, &s.position, nullptr, nullptr);
            float at[3] = {s.position.x, s.position.y, s.position.z};
            sum += MV2ResolveSphereWorldContact(at, kRadius, 4);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void ContactAlone(benchmark::State& state) {
    for (auto _ : state) {
        int32_t sum = 0;
        for (const Step& s : g_steps) {
            float at[3] = {s.position.x, s.position.y, s.position.z};
            sum += MV2ResolveSphereWorldContact(at, kRadius, 4);
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

int main(int argc, char** argv) {
    int result = 1;
    {
        WorldEngine engine;
        // Level 0's seabed, its sand and rock untextured (the collision queries read no texture).
        WorldRecord w;
        w.materials = {MaterialRecord{}, MaterialRecord{}};
        w.root = PlaneNode(0, 50.0f, 50.0f, 50.0f, LeafNode(SampleSeabedLeaf(0.0f, 0.0f)),
                           LeafNode(SampleSeabedLeaf(50.0f, 0.0f)));
        TpWorld* world = engine.ok() ? ReadWorldChunk(WorldBytes(w)) : nullptr;
        if (!world || !PlaceObjects(world)) {
            std::fprintf(stderr, "seabed not built\n");
        } else {
            TV_ENGINE->worldLibrary = world;
            RegisterInTurn("GuardedLineAndContact", GuardedLineAndContact, "ContactAlone",
                           ContactAlone);
            RegisterInTurn("LineAndContact", LineAndContact, "ContactAlone", ContactAlone);
            benchmark::Initialize(&argc, argv);
            RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();
            int lines = 0;
            for (const Step& s : g_steps)
                lines += LineRuns(s);
            std::printf("the line runs for %d of %d steps\n", lines, kObjects);
            reporter.PrintRatio("GuardedLineAndContact", "ContactAlone", "1.5 or less");
            reporter.PrintRatio("LineAndContact", "ContactAlone", "2.5 or less");
            TV_ENGINE->worldLibrary = nullptr;
            result = 0;
        }
        if (world) TpWorldDestroy(world);
    }
    return result;
}
