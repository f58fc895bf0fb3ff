// MV2PuppetUpdate and MV2PuppetBindClump for a 30-node, 2,000-vertex puppet playing one
// animation of every node, against a plain loop transforming the same vertices and normals by
// their node matrices, in the same run. Prints the ratio at the end (aim: 2.0 or less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/world/world_plugin.h"
#include "game/objects/animscript.h"
#include "game/objects/puppets.h"
#include "tests/support/accepting_device.h"
#include "tests/support/puppet_clump.h"
#include "tools/writers/puppet_writer.h"

namespace {

constexpr int32_t kNodes = 30;
constexpr int32_t kVertices = 2000;
constexpr int32_t kDuplicates = 50;
// 2,000 less 50 is 1,950: the vertices the nodes move directly. The last 50 of the clump are the
// duplicates.
constexpr int32_t kOwn = kVertices - kDuplicates; // V

MV2PuppetInstance* g_instance = nullptr;
TvMatrix g_owner;
std::vector<TvV3d> g_points, g_normals;
// Written by MeasureInTurn and read after the run. The library may call the benchmark several
// times while it settles the iteration count; the last call's values stay. If it never runs, both
// remain zero and no ratio is printed.
double g_seconds[2];

// A binary tree of nodes, each moving its share of the vertices and the first vertex of the next
// share, with one deformation track of eight keys driven by its own turn about y.
PuppetFileRecord Puppet() {
    PuppetFileRecord f;
    // The entries are 0, 3, 6 and so on up to 147, all below kOwn.
    for (int32_t i = 0; i < kDuplicates; i++)
        f.duplicates.push_back(uint32_t(i * 3));
    f.vertexNodeCounts.assign(kOwn, 1);
    // 1,950 / 30 gives 65 vertices a node. The last node runs to kOwn, so a remainder would fall
    // to it if the constants changed.
    const int32_t share = kOwn / kNodes;
    for (int32_t i = 0; i < kNodes; i++) {
        // Integer division truncates towards zero, so node 0 gets (0 - 1) / 2 = 0 and names its
        // own id, 100, as parent. Nodes 1 and 2 also get 100, nodes 3 and 4 get 101.
        PuppetNodeRecord n{uint32_t(100 + (i - 1) / 2), uint32_t(100 + i), "node" + std::to_string(i),
                           {0, 0.1f * float(i), 0}, {}, {}};
        const int32_t end = i + 1 == kNodes ? kOwn : (i + 1) * share;
        for (int32_t v = i * share; v < end; v++)
            n.vertices.push_back(uint32_t(v));
        // Node 0 lists vertices 0 to 65 and node 1 starts at 65 as well, so that vertex's node
        // count rises to 2. The count must agree with the lists; the last node has no next share
        // and adds nothing.
        if (i + 1 < kNodes) {
            n.vertices.push_back(uint32_t(end));
            f.vertexNodeCounts[size_t(end)] = 2;
        }
        PuppetTrackRecord t{uint32_t(100 + i), 0, 2.0f, 40.0f, {}};
        for (uint32_t k = 0; k < 8; k++)
            t.keys.push_back({k, {0, 0.01f * float(k), 0}, {0, 0, 0.1f}});
        n.tracks.push_back(t);
        f.nodes.push_back(n);
    }
    return f;
}

// Every node turns and lifts over three keyframes.
std::vector<AnimRecord> Anims() {
    // The name has to match the one the script in main plays.
    AnimRecord a{"sway", {}, {{0, 0, {}}, {0, 50, {}}, {50, 100, {}}}};
    for (int32_t i = 0; i < kNodes; i++) {
        a.nodes.push_back(uint32_t(100 + i));
        for (int32_t k = 0; k < 3; k++) {
            // For node 2 in the middle keyframe (k = 1) the turn is 22, which gives the values 22,
            // 11, 7.33, 0, 0.1, 0. Each keyframe collects six values a node, 180 in all, in the
            // order of `a.nodes`.
            const float turn = 10.0f * float(k + 1) + float(i);
            const std::vector<float> values{turn, turn / 2, turn / 3, 0, 0.1f, 0};
            a.keyframes[size_t(k)].values.insert(a.keyframes[size_t(k)].values.end(),
                                                 values.begin(), values.end());
        }
    }
    return {a};
}

// `w` scales the translation: 1 moves a point with the matrix, 0 leaves a normal turned but not
// shifted.
TvV3d Transform(const TvV3d& v, const TvMatrix& m, float w) {
    return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x + w * m.pos.x,
            v.x * m.right.y + v.y * m.up.y + v.z * m.at.y + w * m.pos.y,
            v.x * m.right.z + v.y * m.up.z + v.z * m.at.z + w * m.pos.z};
}

void PuppetAgainstPlainLoop(benchmark::State& state) {
    // The puppet side runs first in every iteration, so the plain loop reads the node matrices
    // that update has just produced. ClobberMemory after each side makes the compiler treat its
    // writes to memory as needed.
    MeasureInTurn(
        state,
        [] {
            MV2PuppetUpdate(g_instance, &g_owner, 1.0f);
            MV2PuppetBindClump(g_instance);
        },
        [] {
            for (int32_t i = 0; i < g_instance->nodeCount; i++) {
                const MV2PuppetNode* node = g_instance->nodes[i].node;
                const TvMatrix& m = g_instance->nodes[i].world;
                for (int32_t j = 0; j < node->vertexCount; j++) {
                    const uint32_t v = node->vertices[j];
                    // A vertex listed by two nodes is transformed twice and the later node's
                    // result stays, without blending. With the lists from Puppet that makes 1,979
                    // transforms of points and as many of normals, and the 50 duplicates are not
                    // written.
                    g_points[v] = Transform(node->restPositions[j], m, 1);
                    g_normals[v] = Transform(node->restNormals[j], m, 0);
                }
            }
            benchmark::DoNotOptimize(g_points.data());
            benchmark::DoNotOptimize(g_normals.data());
        },
        [] { benchmark::ClobberMemory(); }, "puppet_ms", "plain_ms", g_seconds);
}

BENCHMARK(PuppetAgainstPlainLoop);

bool Attach() {
    return TpWorldPluginAttach() == 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!AcceptingEngineStart(Attach)) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    std::vector<TvV3d> vertices;
    // The y value rises with every vertex, so no two share a position. Vertex 8 lies at (0.3,
    // 0.08, 1.6).
    for (int32_t i = 0; i < kVertices; i++)
        vertices.push_back({float(i % 7) * 0.3f, float(i) * 0.01f, float(i % 11) * 0.2f});
    TpClump* clump = MakeVertexClump(vertices.data(), kVertices);
    const std::vector<uint8_t> pup = PuppetFileBytes(Puppet()), bin = AnimsFileBytes(Anims());
    MV2Puppet* puppet = MV2PuppetReadBytes(clump, pup.data(), pup.size(), 0);
    const std::string script = "sway { trigger { -anim sway } }";
    // The order matters: the animations are read into the puppet, then the script that names them,
    // and the instance is made last. The chain stops at the first failure, and `g_instance` is
    // assigned within it.
    if (!puppet || !MV2AnimsReadBytes(puppet, bin.data(), bin.size()) ||
        !MV2AnimScriptParseText(puppet, script.data(), script.size()) ||
        !(g_instance = MV2CreateAnimInstance(puppet, clump, nullptr))) {
        std::fprintf(stderr, "puppet not made\n");
        return 1;
    }
    TvMatrixSetIdentity(&g_owner);
    // Sized before the run, because the plain loop writes by index and should not time an
    // allocation.
    g_points.resize(kVertices);
    g_normals.resize(kVertices);
    // Animation 0 is "sway", the only one. The update after it computes a first pose before
    // anything is timed.
    MV2PuppetPlayAnim(g_instance, 0);
    MV2PuppetUpdate(g_instance, &g_owner, 1.0f);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatioInTurn("MV2PuppetUpdate + MV2PuppetBindClump / plain vertex loop", g_seconds, 2.0);

    // The instance's animations go before the puppet it was made from, then the clump, and the
    // engine last.
    MV2PuppetFreeAnims(g_instance);
    MV2PuppetDestroy(puppet);
    TpClumpDestroy(clump);
    TvEngineStop();
    TvEngineClose();
    TvEngineTerm();
    return 0;
}
