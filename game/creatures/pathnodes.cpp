// The path-node graph of the level and the A* search over it.
#include "shell/gamemain.h"
#include "game/creatures/pathnodes.h"
#include "game/creatures/drones.h"
#include "game/creatures/eel.h"
#include "game/creatures/silentmum.h"
#include "game/creatures/smallmother.h"
#include "game/creatures/squid.h"
#include "game/creatures/leapramp.h"
#include "game/creatures/levelcreatures.h"
#include "game/creatures/turrets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/world.h"
#include "game/creatures/creatures.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/deathsites.h"
#include "game/creatures/heat.h"
#include "game/creatures/subaistates.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/world.h"
#include "game/player/player.h"

namespace {

// The size word lies at offset 4 and the node count at offset 12; the first node follows at offset
// 16.
constexpr size_t kRecordHeader = 16;
// Fixed part of a node: id at 0, position at 8, weight at 20 and link count at 24, then 4 bytes
// for each link id.
constexpr size_t kNodeHeader = 28;
// A node counts as hidden when it is farther than this from the camera; no line of sight is
// tested.
constexpr float kHiddenDistance = 30.0f;

MV2PathGraph g_graph{};
// Search memory: a state word and a search record per node, and the open list: a binary heap
// of records, lowest f first and the newest first among equal f.
std::vector<uint8_t> g_states;
// Records point into g_states and nodes point into g_records, so neither vector may be resized
// without binding the pointers again, as MV2CreatePathSearch does.
std::vector<MV2PathSearchRecord> g_records;
std::vector<MV2PathSearchRecord*> g_open; // one place per node, made with the records
size_t g_openCount = 0;
// Stamp source for `opened`. It may wrap, which is why Before compares the signed difference of
// two stamps and not their sizes.
uint32_t g_openings = 0;
// Storage behind the pointer that MV2FindHiddenPathNode returns; the next successful call
// overwrites it.
TvV3d g_hidden{};

// Heap order: smaller f first, then the later stamp. With equal f, stamps 7 and 5 differ by 2, so
// the record stamped 7 goes first.
bool Before(const MV2PathSearchRecord* a, const MV2PathSearchRecord* b) {
    if (a->f != b->f) return a->f < b->f;
    return int32_t(a->opened - b->opened) > 0;
}

// Writes to the heap go through here so that openIndex keeps matching the record's slot; Open
// relies on it to find a record that is already queued.
void Place(MV2PathSearchRecord* r, size_t i) {
    g_open[i] = r;
    r->openIndex = int32_t(i);
}

// Moves later-ranked parents down one level and writes the record once, at its final slot. The
// parent of slot i is (i - 1) / 2.
void SiftUp(size_t i) {
    MV2PathSearchRecord* r = g_open[i];
    while (i > 0 && Before(r, g_open[(i - 1) / 2])) {
        Place(g_open[(i - 1) / 2], i);
        i = (i - 1) / 2;
    }
    Place(r, i);
}

// The children of slot i are 2i + 1 and 2i + 2. The earlier of the two moves up, otherwise the
// heap order would break between the siblings.
void SiftDown(size_t i) {
    MV2PathSearchRecord* r = g_open[i];
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= g_openCount) break;
        if (child + 1 < g_openCount && Before(g_open[child + 1], g_open[child])) child++;
        if (!Before(g_open[child], r)) break;
        Place(g_open[child], i);
        i = child;
    }
    Place(r, i);
}

// Puts a record in the open list, or moves it there when its f has changed: it goes before
// every open record whose f is not below its own.
void Open(MV2PathSearchRecord* r) {
    r->opened = ++g_openings;
    // This reads the state from before the call, so callers must set it to 1 only after Open
    // returns. Set earlier, a new record would get no slot and the sifts would start from
    // openIndex -1. A closed record (2) is queued again.
    if (*r->state != 1) {
        if (g_openCount >= g_open.size()) return; // cannot happen: one place per node
        Place(r, g_openCount++);
    }
    // The new f or stamp may call for a move either way; at most one of the two sifts moves the
    // record.
    SiftUp(size_t(r->openIndex));
    SiftDown(size_t(r->openIndex));
}

// Needs a non-empty heap. The last record fills the root and sinks to its place; when the heap
// becomes empty nothing has to move.
MV2PathSearchRecord* TakeFirstOpen() {
    MV2PathSearchRecord* first = g_open[0];
    if (--g_openCount > 0) {
        Place(g_open[g_openCount], 0);
        SiftDown(0);
    }
    first->openIndex = -1;
    return first;
}

TvV3d CameraPosition(bool* ok) {
    *ok = gMV2MainCamera && gMV2MainCamera->object.frame;
    return *ok ? TvFrameGetLTM(gMV2MainCamera->object.frame)->pos : TvV3d{};
}

} // namespace

// Works in two passes: the first checks sizes and notes where each node starts, the second copies
// nodes and turns link ids into indices. *out is emptied first, so a failure leaves an empty graph
// there. A record with no nodes is accepted.
int32_t MV2ParsePathNodeRecord(const uint8_t* record, size_t available, const TvV3d& corner,
                               MV2PathGraph* out) {
    *out = MV2PathGraph{};
    if (!record || available < kRecordHeader) return 0;
    // From here on the record's own size is the limit, not `available`, which may be larger.
    const size_t size = TvLoadU32(record + 4);
    if (size < kRecordHeader || size > available) return 0;
    const uint32_t count = TvLoadU32(record + 12);
    // Every node takes at least its header, so the count is bounded by the size.
    if (count > (size - kRecordHeader) / kNodeHeader) return 0;
    std::vector<size_t> offsets(count);
    size_t at = kRecordHeader;
    uint64_t totalLinks = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < kNodeHeader) return 0;
        const uint32_t links = TvLoadU32(record + at + 24);
        // Dividing the space left avoids overflow from multiplying a large link count. With 36
        // bytes left, (36 - 28) / 4 allows 2 links.
        if (links > (size - at - kNodeHeader) / 4) return 0;
        offsets[i] = at;
        totalLinks += links;
        at += kNodeHeader + 4 * size_t(links);
    }
    // Ids to the first node that carries them.
    std::vector<std::pair<uint32_t, int32_t>> ids(count);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = {TvLoadU32(record + offsets[i]), int32_t(i)};
    // The sort must be stable: lower_bound then lands on the earliest node in the record among
    // those sharing an id.
    std::stable_sort(ids.begin(), ids.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto find = [&ids](uint32_t id) {
        auto it = std::lower_bound(ids.begin(), ids.end(), id,
                                   [](const auto& e, uint32_t v) { return e.first < v; });
        return it != ids.end() && it->first == id ? it->second : -1;
    };
    MV2PathGraph g{};
    try {
        g.nodes = new MV2PathNode[count > 0 ? count : 1]{};
        g.links = new int32_t[totalLinks > 0 ? totalLinks : 1]{};
    } catch (const std::bad_alloc&) {
        // If the links could not be allocated the nodes are freed here; if the nodes failed, the
        // pointer is still null and delete[] does nothing.
        delete[] g.nodes;
        return 0;
    }
    g.count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* n = record + offsets[i];
        MV2PathNode& node = g.nodes[i];
        node.id = TvLoadU32(n);
        node.position = TvV3dAdd({TvLoadF32(n + 8), TvLoadF32(n + 12), TvLoadF32(n + 16)}, corner);
        node.weight = TvLoadF32(n + 20);
        // Nodes share one link array, and g.linkCount is the running write position, so each
        // node's links form one unbroken run.
        node.links = g.links + g.linkCount;
        const uint32_t links = TvLoadU32(n + 24);
        for (uint32_t k = 0; k < links; ++k) {
            const int32_t target = find(TvLoadU32(n + kNodeHeader + 4 * k));
            if (target >= 0) g.links[g.linkCount++] = target; // unknown ids are dropped
        }
        // Counts only the links that were kept: three listed ids with one unknown give 2.
        node.linkCount = int32_t(g.links + g.linkCount - node.links);
    }
    *out = g;
    return 1;
}

void MV2FreePathGraph(MV2PathGraph* graph) {
    delete[] graph->nodes;
    delete[] graph->links;
    *graph = MV2PathGraph{};
}

// The caller's struct is emptied after the copy so that the arrays have a single owner. The old
// graph is freed first, so `graph` must not be the installed one.
void MV2SetPathNodeGraph(MV2PathGraph* graph) {
    MV2DestroyPathNodeGraph();
    g_graph = *graph;
    *graph = MV2PathGraph{};
    MV2CreatePathSearch();
}

const MV2PathGraph* MV2GetPathNodeGraph() {
    return &g_graph;
}

void MV2CreatePathNodeGraph() {
    MV2DestroyPathNodeGraph();
    // Keeps the level's top byte and replaces the rest: level id 0x12000034 gives 0x12FEFFFF.
    const uint32_t id = (MV2GetCurrentLevelId() & 0xFF000000u) | 0x00FEFFFFu;
    MV2LevelRecord found;
    if (!MV2FindLevelRecord(id, &found)) return;
    const uint8_t* record = found.bytes;
    TvV3d corner{};
    // Without a world or its box the corner stays zero and node positions are used as the record
    // holds them.
    if (TpWorld* world = TpWorldGetCurrent())
        if (const TvBBox* box = TpWorldGetBBox(world)) corner = box->sup;
    MV2PathGraph graph;
    if (MV2ParsePathNodeRecord(record, found.size, corner, &graph))
        MV2SetPathNodeGraph(&graph);
}

void MV2DestroyPathNodeGraph() {
    // The search goes first because tearing it down writes to the nodes, which the next call
    // frees.
    MV2DestroyPathSearch();
    MV2FreePathGraph(&g_graph);
}

int32_t MV2CreatePathSearch() {
    MV2DestroyPathSearch();
    const size_t n = size_t(g_graph.count);
    try {
        g_states.assign(n, 0);
        g_records.assign(n, MV2PathSearchRecord{});
        g_open.assign(n, nullptr);
    } catch (const std::bad_alloc&) {
        // Leaves the search empty, so MV2PathSearchAStar finds no valid index and returns 0.
        MV2DestroyPathSearch();
        return 0;
    }
    for (size_t i = 0; i < n; ++i) {
        // Pointers are taken only after the vectors have their final size.
        g_records[i].state = &g_states[i];
        g_records[i].node = &g_graph.nodes[i];
        g_records[i].openIndex = -1;
        g_graph.nodes[i].search = &g_records[i];
    }
    g_openCount = 0;
    return 1;
}

void MV2DestroyPathSearch() {
    g_states.clear();
    g_states.shrink_to_fit();
    g_records.clear();
    g_records.shrink_to_fit();
    g_open.clear();
    g_open.shrink_to_fit();
    g_openCount = 0;
    for (int32_t i = 0; i < g_graph.count; ++i)
        g_graph.nodes[i].search = nullptr;
}

// Returns the index of a node to head for, or -1 without a graph. It tracks the nearest node and
// the best one lying in the direction of `to`, scored by distance over the cosine of the angle: 10
// units straight ahead scores 10, the same distance at 60 degrees scores 20.
int32_t MV2FindPathNodeToward(const TvV3d* from, const TvV3d* to) {
    if (g_graph.count <= 0) return -1;
    const TvV3d u = MV2Unit(TvV3dSub(*to, *from));
    float bestNearest = 9999999.0f, bestAhead = 9999999.0f;
    int32_t nearest = -1, ahead = -1;
    for (int32_t i = 0; i < g_graph.count; ++i) {
        TvV3d w = TvV3dSub(g_graph.nodes[i].position, *from);
        const float d = MV2Normalise(&w);
        if (d < bestNearest) {
            bestNearest = d;
            nearest = i;
        }
        const float c = TvV3dDot(w, u);
        if (c > 0.01f && d / c < bestAhead) {
            bestAhead = d / c;
            ahead = i;
        }
    }
    // The node ahead wins unless its score exceeds the nearest distance by more than 20. With the
    // nearest at 5, a score of 22 is taken but 30 is not.
    return ahead >= 0 && bestAhead - bestNearest <= 20.0f ? ahead : nearest;
}

// Moves the position to the nearest node that is hidden from the camera. It stays unchanged
// without a camera, without nodes, or when no node is far enough away.
void MV2SnapToHiddenPathNode(TvV3d* position) {
    bool ok;
    const TvV3d camera = CameraPosition(&ok);
    if (!ok || g_graph.count <= 0) return;
    float best = 0.0f;
    const MV2PathNode* found = nullptr;
    for (int32_t i = 0; i < g_graph.count; ++i) {
        const TvV3d& p = g_graph.nodes[i].position;
        if (MV2Length(TvV3dSub(p, camera)) <= kHiddenDistance) continue;
        const float d = MV2Length(TvV3dSub(p, *position));
        if (!found || d < best) {
            best = d;
            found = &g_graph.nodes[i];
        }
    }
    if (found) *position = found->position;
}

// Picks the hidden node closest to the camera among those with a larger x than the player's, or
// null when there is none.
const TvV3d* MV2FindHiddenPathNode() {
    bool ok;
    const TvV3d camera = CameraPosition(&ok);
    MV2Object* player = MV2GetPlayerObject();
    if (!ok || !player || g_graph.count <= 0) return nullptr;
    if (!player->matrix) return nullptr;
    const float playerX = player->matrix->pos.x;
    float best = 0.0f;
    const MV2PathNode* found = nullptr;
    for (int32_t i = 0; i < g_graph.count; ++i) {
        const TvV3d& p = g_graph.nodes[i].position;
        const float d = MV2Length(TvV3dSub(p, camera));
        if (d <= kHiddenDistance || p.x <= playerX) continue;
        if (!found || d < best) {
            best = d;
            found = &g_graph.nodes[i];
        }
    }
    if (!found) return nullptr;
    g_hidden = found->position;
    return &g_hidden;
}

// Measured flat in x and z; height is ignored both for link costs and for the estimate to the
// goal.
float MV2PathSearchDistance(const MV2PathSearchRecord* a, const MV2PathSearchRecord* b) {
    const float dx = a->node->position.x - b->node->position.x;
    const float dz = a->node->position.z - b->node->position.z;
    return std::sqrt(dx * dx + dz * dz);
}

// A node's weight comes from the level file; a negative one (or not a number) would let a cycle
// lower its cost for ever, so it counts as 0.
float MV2PathSearchCost(const MV2PathSearchRecord* record) {
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // fails, so NaN becomes 0. A weight of 0.5 adds 50 to the cost.
    return 100.0f * std::max(0.0f, record->node->weight);
}

// Returns the number of nodes on the path with both ends counted, or 0 for a bad index or no path;
// start equal to goal gives 1. On success the parent words lead from start to goal until the next
// search changes them.
int32_t MV2PathSearchAStar(int32_t start, int32_t goal) {
    const int32_t n = int32_t(g_records.size());
    if (start < 0 || goal < 0 || start >= n || goal >= n) return 0;
    MV2PathSearchRecord* s = &g_records[size_t(start)];
    MV2PathSearchRecord* g = &g_records[size_t(goal)];
    s->g = 0.0f;
    s->parent = nullptr;
    s->h = MV2PathSearchDistance(g, s);
    s->steps = 0.0f;
    s->f = s->h;
    g_openCount = 0;
    Open(s);
    *s->state = 1;
    int32_t result = 0;
    while (g_openCount > 0) {
        MV2PathSearchRecord* x = TakeFirstOpen();
        *x->state = 2;
        if (x == g) {
            // Reverse the chain so that each parent word names the next record toward G.
            MV2PathSearchRecord* next = nullptr;
            // With S, A, G the parents run G to A to S; afterwards S names A, A names G, G names
            // null, and the result is 3. The bound on result stops the walk after n records.
            for (MV2PathSearchRecord* r = g; r && result < n;) {
                MV2PathSearchRecord* previous = r->parent;
                r->parent = next;
                next = r;
                ++result;
                r = previous;
            }
            break;
        }
        const MV2PathNode* node = x->node;
        for (int32_t k = 0; k < node->linkCount; ++k) {
            MV2PathSearchRecord* y = &g_records[size_t(node->links[k])];
            // Nodes weighing 100 or more are closed to the search, the goal included. The start is
            // not tested.
            if (y == x->parent || y->node->weight >= 100.0f) continue;
            const float cost = MV2PathSearchDistance(y, x) + MV2PathSearchCost(y);
            // State 0 means the other fields are left over from an earlier search, so g is
            // compared only for visited nodes. A cheaper route also reopens a closed node.
            if (*y->state == 0 || x->g + cost < y->g) {
                y->g = x->g + cost;
                y->parent = x;
                y->h = MV2PathSearchDistance(g, y);
                y->f = y->g + y->h;
                y->steps = x->steps + 1.0f;
                Open(y);
                *y->state = 1;
            }
        }
    }
    // Wiping the states is what makes old records count as unvisited next time; the parent words
    // stay for the caller to follow.
    std::memset(g_states.data(), 0, g_states.size());
    for (size_t i = 0; i < g_openCount; i++)
        g_open[i]->openIndex = -1;
    g_openCount = 0;
    return result;
}

void MV2BuildPathNodes() {
    MV2CreatePathNodeGraph();
    MV2InitialiseDeathSites();
}

// Besides the graph, this resets the state that the level's creature modules keep, so it belongs
// to level teardown and not to a mere change of graph.
void MV2DestroyPathNodes() {
    MV2DestroyPathNodeGraph();
    MV2ResetCruiser();
    MV2InitialiseDeathSites();
    MV2ResetHeat();
    MV2ResetDrones();
    MV2ResetFireflies();
    MV2ResetLeapRamps();
    MV2ResetSilentMum();
    MV2ResetEel();
    MV2ResetSquid();
    MV2ResetSmallMother();
    MV2ResetLevelCreatures();
}
