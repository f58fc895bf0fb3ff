// A* over a 2,000-node grid graph (50 by 40, a wall of never-entered nodes across the middle
// with one gap): the game's search with its open heap, against a plain std::priority_queue A*
// over the same adjacency arrays, in alternating rounds (aim: 1.5 or less). Then how the cost
// grows: the two in turn on a star whose centre's links come in falling cost order (each new
// node the best so far: a sorted open list walks it all at each insertion) and on open grids, at
// sizes doubling; a ratio that stays level as the size grows shows the game's search growing as
// the heap does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/creatures/pathnodes.h"
#include "tools/writers/path_record_writer.h"

namespace {

constexpr int32_t kW = 50, kH = 40;
const MV2PathGraph* g_graph = nullptr;

float Distance(const MV2PathNode& a, const MV2PathNode& b) {
    const float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The baseline: the same costs (horizontal distance plus 100 x weight), a binary heap (the
// std::priority_queue operations on a vector kept between searches), stale entries skipped.
struct HeapSearch {
    using Entry = std::pair<float, int32_t>;
    std::vector<float> g;
    std::vector<int32_t> parent;
    std::vector<uint8_t> closed;
    std::vector<Entry> heap;

    void Push(Entry e) {
        heap.push_back(e);
        std::push_heap(heap.begin(), heap.end(), std::greater<>{});
    }

    int32_t Run(int32_t start, int32_t goal) {
        const MV2PathGraph& graph = *g_graph;
        const size_t n = size_t(graph.count);
        g.assign(n, 0.0f);
        parent.assign(n, -2);
        closed.assign(n, 0);
        heap.clear();
        parent[size_t(start)] = -1;
        Push({Distance(graph.nodes[goal], graph.nodes[start]), start});
        int32_t result = 0;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
            const int32_t x = heap.back().second;
            heap.pop_back();
            if (closed[size_t(x)]) continue;
            closed[size_t(x)] = 1;
            if (x == goal) {
                for (int32_t r = goal; r >= 0; r = parent[size_t(r)])
                    ++result;
                break;
            }
            const MV2PathNode& node = graph.nodes[x];
            for (int32_t k = 0; k < node.linkCount; ++k) {
                const int32_t y = node.links[k];
                const MV2PathNode& other = graph.nodes[y];
                if (y == parent[size_t(x)] || other.weight >= 100.0f) continue;
                const float cost = g[size_t(x)] + Distance(other, node) + 100.0f * other.weight;
                if (parent[size_t(y)] == -2 || cost < g[size_t(y)]) {
                    g[size_t(y)] = cost;
                    parent[size_t(y)] = x;
                    closed[size_t(y)] = 0;
                    Push({cost + Distance(graph.nodes[goal], other), y});
                }
            }
        }
        return result;
    }
};

HeapSearch g_heap;

// Installs a graph unless it is the one installed; false when it cannot be parsed.
bool Install(const std::vector<PathNodeSpec>& nodes, int32_t key) {
    static int32_t installed = -1;
    if (installed == key) return true;
    const std::vector<uint8_t> bytes = PathNodeRecordBytes(0x01FEFFFF, nodes);
    MV2PathGraph graph;
    if (!MV2ParsePathNodeRecord(bytes.data(), bytes.size(), {}, &graph)) return false;
    MV2SetPathNodeGraph(&graph);
    g_graph = MV2GetPathNodeGraph();
    installed = key;
    return true;
}

std::vector<PathNodeSpec> WallGrid() {
    std::vector<PathNodeSpec> nodes = PathGridNodes(kW, kH);
    for (PathNodeSpec& n : nodes)
        if (n.x == float(kW / 2) && n.z < float(kH - 1)) n.weight = 100.0f;
    return nodes;
}

// Node 1 in the middle links to `links` nodes, each nearer than the one before, and each of
// them to the goal beside the centre.
std::vector<PathNodeSpec> FallingStar(int32_t links) {
    std::vector<PathNodeSpec> nodes(size_t(links) + 2);
    nodes[0].id = 1;
    nodes[1].id = 2;
    nodes[1].z = 1.0f;
    for (int32_t i = 0; i < links; i++) {
        PathNodeSpec& leaf = nodes[size_t(i) + 2];
        leaf.id = uint32_t(i) + 3;
        leaf.x = float(links - i);
        leaf.links = {2};
        nodes[0].links.push_back(leaf.id);
    }
    return nodes;
}

// The game's search and the baseline in turn, `from` to `to`, on the graph of the given key.
void InTurn(benchmark::State& state, const std::vector<PathNodeSpec>& nodes, int32_t key,
            int32_t from, int32_t to) {
    if (!Install(nodes, key)) {
        state.SkipWithError("graph not parsed");
        return;
    }
    if (MV2PathSearchAStar(from, to) != g_heap.Run(from, to)) {
        state.SkipWithError("the searches disagree");
        return;
    }
    double seconds[2];
    MeasureInTurn(
        state, [&] { benchmark::DoNotOptimize(MV2PathSearchAStar(from, to)); },
        [&] { benchmark::DoNotOptimize(g_heap.Run(from, to)); }, [] {}, "game_ms", "heap_ms",
        seconds);
    state.counters["links"] = double(state.range(0));
}

void GameAStar(benchmark::State& state) {
    if (!Install(WallGrid(), 0)) return state.SkipWithError("graph not parsed");
    for (auto _ : state)
        benchmark::DoNotOptimize(MV2PathSearchAStar(0, kW * kH - 1));
}

void HeapAStar(benchmark::State& state) {
    if (!Install(WallGrid(), 0)) return state.SkipWithError("graph not parsed");
    for (auto _ : state)
        benchmark::DoNotOptimize(g_heap.Run(0, kW * kH - 1));
}

void FallingStarInTurn(benchmark::State& state) {
    const auto links = int32_t(state.range(0));
    InTurn(state, FallingStar(links), 1000000 + links, 0, 1);
}

// A square grid of side n (4 links a node), corner to corner.
void GridInTurn(benchmark::State& state) {
    const auto side = int32_t(std::sqrt(double(state.range(0)) / 4.0));
    InTurn(state, PathGridNodes(side, side), 2000000 + side, 0, side * side - 1);
}

BENCHMARK(FallingStarInTurn)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000);
BENCHMARK(GridInTurn)->Arg(10000)->Arg(40000)->Arg(160000);

} // namespace

int main(int argc, char** argv) {
    if (!Install(WallGrid(), 0)) {
        std::fprintf(stderr, "graph not parsed\n");
        return 1;
    }
    const int32_t game = MV2PathSearchAStar(0, kW * kH - 1), heap = g_heap.Run(0, kW * kH - 1);
    if (game == 0 || game != heap) {
        std::fprintf(stderr, "the searches disagree: %d and %d nodes\n", game, heap);
        return 1;
    }
    RegisterInTurn("GameAStar", GameAStar, "HeapAStar", HeapAStar);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("GameAStar", "HeapAStar", "1.5 or less");
    MV2DestroyPathNodeGraph();
    return 0;
}
