// One object's landscape step on a rolling seabed like the sample levels' (98 triangles in one
// collision node per leaf): the line along its step since the last check followed by the sphere
// contact, against the sphere contact alone (what a step shorter than the radius cost before the
// line ran for every step). 256 objects lie on the seabed, each moved by a small step into it.
// Both run in alternating rounds; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "bench/ratio_reporter.h"
#include "engine/core/engine.h"
#include "engine/world/world.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "tests/support/world_grid.h"
#include "tests/support/world_stream_writer.h"
#include "tests/support/world_writer.h"

namespace {

constexpr int kObjects = 256;
constexpr float kRadius = 0.5f;
constexpr float kStep = 0.05f;

struct Step {
    TvV3d previous, position;
};
Step g_steps[kObjects];

// A leaf of rolling seabed between x0 and x0 + 50 and z 0 and 80, a 7 by 7 grid of cells.
LeafRecord Seabed(float x0) {
    constexpr int kCells = 7;
    LeafRecord leaf;
    for (int z = 0; z <= kCells; z++)
        for (int x = 0; x <= kCells; x++) {
            const float wx = x0 + float(x) * 50.0f / kCells, wz = float(z) * 80.0f / kCells;
            leaf.vertices.push_back(
                {wx, 2.0f + 1.5f * std::sin(wx * 0.13f) * std::cos(wz * 0.11f), wz});
        }
    for (int z = 0; z < kCells; z++)
        for (int x = 0; x < kCells; x++) {
            const auto a = uint8_t(z * (kCells + 1) + x), b = uint8_t(a + 1),
                       c = uint8_t(a + kCells + 1), d = uint8_t(c + 1);
            leaf.triangles.push_back({0, a, c, b});
            leaf.triangles.push_back({0, b, c, d});
        }
    leaf.collisionTree = SingleNodeTree(uint8_t(leaf.triangles.size()));
    leaf.box = {{x0, 0, 0, x0 + 50.0f, 20.0f, 80.0f}};
    return leaf;
}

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
    }
    return true;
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
        WorldRecord w;
        w.root = PlaneNode(0, 50.0f, 50.0f, 50.0f, LeafNode(Seabed(0.0f)), LeafNode(Seabed(50.0f)));
        TpWorld* world = engine.ok() ? ReadWorldChunk(WorldBytes(w)) : nullptr;
        if (!world || !PlaceObjects(world)) {
            std::fprintf(stderr, "seabed not built\n");
        } else {
            TV_ENGINE->worldLibrary = world;
            RegisterInTurn("LineAndContact", LineAndContact, "ContactAlone", ContactAlone);
            benchmark::Initialize(&argc, argv);
            RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();
            reporter.PrintRatio("LineAndContact", "ContactAlone", "2.5 or less");
            TV_ENGINE->worldLibrary = nullptr;
            result = 0;
        }
        if (world) TpWorldDestroy(world);
    }
    return result;
}
