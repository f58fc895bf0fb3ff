// Sphere and line queries against the atomics of worlds of 500, 2,000 and 8,000 atomics, each
// against testing every atomic's world bounding sphere in turn (the cost of a query without
// the sector tree), in the same run. Prints the ratios at the end; they should stay below 1
// from 2,000 atomics up and must not grow with the count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <map>
#include <type_traits>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/world/intersect.h"
#include "tests/support/accepting_device.h"
#include "tests/support/world_grid.h"

namespace {

constexpr int kQueries = 64;
constexpr float kSphereRadius = 8.0f;
// Each line query spans this step, about 29 units long and level in y.
const TvV3d kLineStep{25.0f, 0.0f, 15.0f};

struct Setup {
    GridWorld grid;
    std::vector<TvSphere> spheres;
    std::vector<TpLine> lines;
};

// Holds pointers, so a reference handed out by WorldOf stays valid when the vector grows. main
// frees the worlds.
std::vector<std::pair<int, Setup*>> made;

// Builds the world of a count on first use and returns the same one afterwards, so sphere and line
// queries of a count share it.
Setup& WorldOf(int count) {
    for (auto& [n, s] : made)
        if (n == count) return *s;
    auto* s = new Setup{MakeGridWorld(count), {}, {}};
    // The fixed seed repeats the same query positions from run to run.
    uint32_t state = 777;
    for (int i = 0; i < kQueries; i++) {
        // The margins keep queries inside the grid. For draws between 0 and 1, a line ends at
        // least 5 short of the far sides, and a sphere of radius 8 stays at least 2 inside the
        // edges.
        const float x = GridRandom(state) * (s->grid.side - 30),
                    z = GridRandom(state) * (s->grid.side - 20);
        s->spheres.push_back({{x + 10, 5, z + 10}, kSphereRadius});
        s->lines.push_back({{x, 5, z}, {x + kLineStep.x, 5, z + kLineStep.z}});
    }
    made.push_back({count, s});
    return *s;
}

int g_hits = 0;
TpAtomic* CountHit(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void*) {
    g_hits++;
    return atomic;
}

// Compares squared lengths to avoid a square root. With radii 8 and 1 the reach is 9, so a squared
// distance below 81 hits; exact touching doesn't.
bool SphereHits(const TvSphere& q, const TvSphere& s) {
    const TvV3d d = TvV3dSub(s.center, q.center);
    const float reach = q.radius + s.radius;
    return TvV3dDot(d, d) < reach * reach;
}

// A start inside the sphere hits at once. Otherwise the centre must project onto the segment, no
// further from it than the radius. For a line of length 10 along x from the origin, a centre at
// (4, 1, 0) and radius 2, proj is 4 and v2 is 17, so 4 - (17 - 16) = 3 and it hits.
bool LineHits(const TpLine& line, const TvSphere& s) {
    TvV3d dir = TvV3dSub(line.end, line.start);
    const float length = TvV3dNormalize(&dir, &dir);
    const TvV3d v = TvV3dSub(s.center, line.start);
    const float proj = TvV3dDot(v, dir), v2 = TvV3dDot(v, v), r2 = s.radius * s.radius;
    if (v2 < r2) return true;
    return proj >= 0 && proj <= length && r2 - (v2 - proj * proj) >= 0;
}

// The overloads let Queries fill an intersection for either shape; type must match the member of t
// that is set.
void Put(TpIntersection& in, const TvSphere& q) {
    in.type = kTpIntersectSphere;
    in.t.sphere = q;
}
void Put(TpIntersection& in, const TpLine& q) {
    in.type = kTpIntersectLine;
    in.t.line = q;
}

// Ratios measured in turn: [0] sphere, [1] line queries, by the number of atomics.
std::map<int64_t, double> g_ratios[2];

// The queries of a world through its sector tree, against every atomic tested in turn.
template <typename Q>
void Queries(benchmark::State& state, std::vector<Q> Setup::*queries,
             bool (*hits)(const Q&, const TvSphere&)) {
    // Fetched before measuring, so building the world isn't timed.
    Setup& s = WorldOf(int(state.range(0)));
    double seconds[2] = {0, 0};
    MeasureInTurn(
        state,
        [&] {
            for (const Q& q : s.*queries) {
                TpIntersection in{};
                Put(in, q);
                TpWorldForAllAtomicIntersections(s.grid.world, &in, CountHit, nullptr);
            }
        },
        [&] {
            for (const Q& q : s.*queries)
                for (TpAtomic* a : s.grid.atomics)
                    g_hits += hits(q, *TpAtomicGetWorldBoundingSphere(a));
        },
        [] { benchmark::DoNotOptimize(g_hits); }, "tree ms", "every atomic ms", seconds);
    // Below 1 the tree is quicker. A repeated run of the same count replaces the earlier ratio.
    g_ratios[std::is_same_v<Q, TpLine> ? 1 : 0][state.range(0)] = seconds[0] / seconds[1];
}

void SphereQueries(benchmark::State& state) {
    Queries(state, &Setup::spheres, SphereHits);
}
void LineQueries(benchmark::State& state) {
    Queries(state, &Setup::lines, LineHits);
}

BENCHMARK(SphereQueries)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LineQueries)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

bool Attach() {
    return TpWorldPluginAttach() == 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!AcceptingEngineStart(Attach)) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Holds just the counts that were run, and the map gives them in ascending order, so growth
    // shows from line to line.
    for (int kind = 0; kind < 2; ++kind)
        for (auto& [atomics, ratio] : g_ratios[kind])
            std::printf("ratio in turn, %s queries / every atomic, %lld atomics: %.2f (aim: under "
                        "1 from 2,000 atomics up, not growing with the count)\n",
                        kind == 0 ? "sphere" : "line", static_cast<long long>(atomics), ratio);
    benchmark::Shutdown();
    // The worlds go while the engine is still running.
    for (auto& [n, s] : made) {
        DestroyGridWorld(s->grid);
        delete s;
    }
    TvEngineStop();
    TvEngineClose();
    TvEngineTerm();
    return 0;
}
