/*
 * Checks how path node records are parsed, how the A* search picks its way through the graph, and
 * how routes and craft use the result. Node specs are turned into record bytes and parsed, so the
 * search tests also run through the parser. Specs name nodes by id, while the parsed graph and the
 * searches use indices. Parser tests keep a graph of their own and free it; the search and route
 * tests work on the one installed graph, which also holds the search records.
 */
#include "tests/game/creatures/creature_fixture.h"

#include <algorithm>
#include <cstring>

#include "game/creatures/routes.h"
#include "tools/writers/path_record_writer.h"

namespace {

// Goes through bytes and parser rather than filling the graph by hand, so links are resolved from
// ids to indices as for a real record.
void Install(const std::vector<PathNodeSpec>& nodes) {
    const std::vector<uint8_t> bytes = PathNodeRecordBytes(0x01FEFFFF, nodes);
    MV2PathGraph graph;
    ASSERT_EQ(MV2ParsePathNodeRecord(bytes.data(), bytes.size(), {}, &graph), 1);
    MV2SetPathNodeGraph(&graph);
}

// Links are ids, not indices. The height is fixed at -10, and the route tests place their points
// at the same height.
PathNodeSpec Node(uint32_t id, float x, float z, std::vector<uint32_t> links, float weight = 0) {
    PathNodeSpec n;
    n.id = id;
    n.x = x;
    n.y = -10.0f;
    n.z = z;
    n.weight = weight;
    n.links = std::move(links);
    return n;
}

// The node ids along the chain from the start after a search.
std::vector<uint32_t> Chain(int32_t start) {
    std::vector<uint32_t> ids;
    // After a successful search the parents lead from the start toward the goal, so the walk
    // begins at the start: 0 to 2 in the first AStar graph reads 10, 11, 12.
    for (const MV2PathSearchRecord* r = MV2GetPathNodeGraph()->nodes[start].search; r;
         r = r->parent)
        ids.push_back(r->node->id);
    return ids;
}

} // namespace

TEST(PathRecord, ReadsHandWrittenBytes) {
    // Sixteen bytes of header, then seven words per node plus one per link: 32 bytes for node 7
    // and 28 for node 9, 76 in all.
    const uint32_t words[] = {0x01FEFFFF, 16 + 32 + 28, 0, 2,
                              // node 7 at (1, 2, 3), weight 0.5, one link to 9
                              7, 0xFFFFFFFF, 0x3F800000, 0x40000000, 0x40400000, 0x3F000000, 1, 9,
                              // node 9 at (4, 5, 6), no links
                              9, 0, 0x40800000, 0x40A00000, 0x40C00000, 0, 0};
    std::vector<uint8_t> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words); // the build machines are little-endian
    MV2PathGraph graph;
    ASSERT_EQ(MV2ParsePathNodeRecord(bytes.data(), bytes.size(), {10, 0, 0}, &graph), 1);
    ASSERT_EQ(graph.count, 2);
    EXPECT_EQ(graph.nodes[0].id, 7u);
    EXPECT_FLOAT_EQ(graph.nodes[0].position.x, 11.0f); // moved by the corner
    EXPECT_FLOAT_EQ(graph.nodes[0].position.z, 3.0f);
    EXPECT_FLOAT_EQ(graph.nodes[0].weight, 0.5f);
    ASSERT_EQ(graph.nodes[0].linkCount, 1);
    // The record's link to id 9 has become index 1.
    EXPECT_EQ(graph.nodes[0].links[0], 1);
    EXPECT_EQ(graph.nodes[1].linkCount, 0);
    MV2FreePathGraph(&graph);
}

TEST(PathRecord, BadRecords) {
    const std::vector<PathNodeSpec> two = {Node(1, 0, 0, {2}), Node(2, 1, 0, {1})};
    const std::vector<uint8_t> good = PathNodeRecordBytes(1, two);
    // The available count is kept apart from the bytes so that a case can offer the parser less
    // than the buffer holds.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t available;
        int32_t ok;
    };
    // The node count is the word at offset 12; its low half becomes 65535 while the stated size
    // still covers two nodes.
    std::vector<uint8_t> hugeCount = good;
    hugeCount[12] = 0xFF;
    hugeCount[13] = 0xFF;
    // Offset 24 within a node is its link count, here that of the first node.
    std::vector<uint8_t> hugeLinks = good;
    hugeLinks[16 + 24] = 0xFF;
    hugeLinks[16 + 25] = 0xFF;
    // The good record is 16 + 32 + 32 = 80 bytes. Stating 84 runs past the buffer, and stating 76
    // cuts off the second node's link.
    const Case cases[] = {
        {"good", good, good.size(), 1},
        {"size below 16", PathNodeRecordBytes(1, {}, 12), 16, 0},
        {"size beyond the record", PathNodeRecordBytes(1, two, uint32_t(good.size() + 4)),
         good.size(), 0},
        {"node beyond the size", PathNodeRecordBytes(1, two, uint32_t(good.size() - 4)),
         good.size(), 0},
        {"count beyond the size", hugeCount, hugeCount.size(), 0},
        {"links beyond the size", hugeLinks, hugeLinks.size(), 0},
        {"fewer bytes than a header", good, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MV2PathGraph graph;
        EXPECT_EQ(MV2ParsePathNodeRecord(c.bytes.data(), c.available, {}, &graph), c.ok);
        // A refused record must leave an empty graph, even when the fault lies in a later node.
        if (!c.ok) {
            EXPECT_EQ(graph.count, 0);
        }
        MV2FreePathGraph(&graph);
    }
}

TEST(PathRecord, UnknownLinksDropAndDuplicateIdsResolveToTheFirst) {
    const std::vector<uint8_t> bytes =
        PathNodeRecordBytes(1, {Node(1, 0, 0, {2, 99}), Node(2, 1, 0, {}), Node(2, 5, 0, {})});
    MV2PathGraph graph;
    ASSERT_EQ(MV2ParsePathNodeRecord(bytes.data(), bytes.size(), {}, &graph), 1);
    // Only the link to 2 is left, as no node has id 99; it resolves to index 1 although index 2
    // has the same id.
    ASSERT_EQ(graph.nodes[0].linkCount, 1);
    EXPECT_EQ(graph.nodes[0].links[0], 1);
    MV2FreePathGraph(&graph);
}

TEST_F(CreatureTest, NoRecordGivesAnEmptyGraph) {
    MV2CreatePathNodeGraph();
    const TvV3d a{0, 0, 0}, b{10, 0, 0};
    EXPECT_EQ(MV2FindPathNodeToward(&a, &b), -1);
    TvV3d p = a;
    // With no node to snap to, the point must stay where it was.
    MV2SnapToHiddenPathNode(&p);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    MV2Route route;
    MV2RouteInit(&route);
    EXPECT_EQ(MV2RoutePlan(&route, &a, &b), 0);
}

TEST_F(CreatureTest, AStar) {
    // 0 - 1 - 2, and 0 - 3 - 2 through a node of weight 100.
    Install({Node(10, 0, 0, {11, 13}), Node(11, 5, 0, {10, 12}), Node(12, 10, 0, {11, 13}),
             Node(13, 5, 5, {10, 12}, 100.0f)});
    // The result is the number of nodes on the path, both ends included, so a start that is also
    // the goal gives 1 and 0 means no path.
    EXPECT_EQ(MV2PathSearchAStar(0, 0), 1);
    EXPECT_EQ(Chain(0), std::vector<uint32_t>{10});
    EXPECT_EQ(MV2PathSearchAStar(0, 2), 3);
    EXPECT_EQ(Chain(0), (std::vector<uint32_t>{10, 11, 12}));
    // Reaching 13 itself is refused: it is never entered.
    EXPECT_EQ(MV2PathSearchAStar(0, 3), 0);

    // Only through the weight-100 node: no path.
    Install({Node(1, 0, 0, {2}), Node(2, 5, 0, {3}, 100.0f), Node(3, 10, 0, {})});
    EXPECT_EQ(MV2PathSearchAStar(0, 2), 0);

    // Two equal ways around a square: the newest of equal f is taken first.
    Install({Node(1, 0, 0, {2, 3}), Node(2, 0, 5, {4}), Node(3, 0, -5, {4}), Node(4, 10, 0, {})});
    EXPECT_EQ(MV2PathSearchAStar(0, 3), 3);
    EXPECT_EQ(Chain(0), (std::vector<uint32_t>{1, 3, 4}));
}

namespace {

// The search as a sorted open list with linear insertion: the order the heap must keep. The
// node ids on the path, start first; empty when there is none.
std::vector<uint32_t> ListSearch(int32_t start, int32_t goal) {
    const MV2PathGraph* graph = MV2GetPathNodeGraph();
    // State 0 is unseen, 1 is in the open list and 2 is taken out of it. A parent of -1 marks the
    // start and ends the walk back.
    struct Ref {
        float f = 0, g = 0;
        int32_t parent = -1;
        int32_t state = 0;
    };
    std::vector<Ref> r(size_t(graph->count));
    std::vector<int32_t> open;
    // Distances and costs come from the same functions and records as the real search, so a
    // difference can only come from the order of work.
    auto rec = [&](int32_t i) { return graph->nodes[i].search; };
    auto insert = [&](int32_t y) {
        // The strict comparison stops in front of entries with equal f, so the newest of them is
        // taken first. With <= the oldest would win and the paths would differ.
        auto at = open.begin();
        while (at != open.end() && r[size_t(*at)].f < r[size_t(y)].f) ++at;
        open.insert(at, y);
    };
    r[size_t(start)].f = MV2PathSearchDistance(rec(goal), rec(start));
    open.push_back(start);
    r[size_t(start)].state = 1;
    while (!open.empty()) {
        const int32_t x = open.front();
        open.erase(open.begin());
        r[size_t(x)].state = 2;
        if (x == goal) {
            std::vector<uint32_t> path;
            for (int32_t i = goal; i >= 0; i = r[size_t(i)].parent)
                path.insert(path.begin(), graph->nodes[i].id);
            return path;
        }
        const MV2PathNode& node = graph->nodes[x];
        for (int32_t k = 0; k < node.linkCount; ++k) {
            const int32_t y = node.links[k];
            Ref& ry = r[size_t(y)];
            // The weight is tested on the node being entered, so a start of weight 100 can still
            // be left, but such a goal is reached only from itself.
            if (y == r[size_t(x)].parent || graph->nodes[y].weight >= 100.0f) continue;
            const float cost = MV2PathSearchDistance(rec(y), rec(x)) + MV2PathSearchCost(rec(y));
            // A node already taken out is opened again if a cheaper way turns up; an equal cost
            // keeps the first parent.
            if (ry.state == 0 || r[size_t(x)].g + cost < ry.g) {
                ry.g = r[size_t(x)].g + cost;
                ry.parent = x;
                ry.f = ry.g + MV2PathSearchDistance(rec(goal), rec(y));
                // The old entry must go before the insert, or the node would be listed twice, once
                // at a place that no longer fits its f.
                if (ry.state == 1) open.erase(std::find(open.begin(), open.end(), y));
                insert(y);
                ry.state = 1;
            }
        }
    }
    return {};
}

} // namespace

// Graphs full of equal costs (nodes on a coarse grid, shared weights) and nodes that are never
// entered: every search takes the path the sorted open list takes.
TEST_F(CreatureTest, AStarKeepsTheOrderOfTheSortedOpenList) {
    // The fixed seed makes a failing graph come up again on the next run.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int32_t graph = 0; graph < 6; graph++) {
        SCOPED_TRACE(graph);
        const uint32_t count = 24;
        std::vector<PathNodeSpec> nodes;
        for (uint32_t i = 0; i < count; i++) {
            std::vector<uint32_t> links;
            // Zero to four links, which may repeat or point back at the node itself.
            for (uint32_t k = next(5); k > 0; k--)
                links.push_back(1 + next(count));
            const float weight = next(8) == 0 ? 100.0f : float(next(3));
            // Twenty-four nodes share sixteen grid points, so some coincide and many distances are
            // equal.
            nodes.push_back(Node(1 + i, float(next(4)) * 5.0f, float(next(4)) * 5.0f, links,
                                 weight));
        }
        Install(nodes);
        for (int32_t a = 0; a < int32_t(count); a++)
            for (int32_t b = 0; b < int32_t(count); b++) {
                const std::vector<uint32_t> expected = ListSearch(a, b);
                ASSERT_EQ(MV2PathSearchAStar(a, b), int32_t(expected.size())) << a << " " << b;
                // An empty list stands for no path, and there is then no chain to compare.
                if (!expected.empty()) {
                    ASSERT_EQ(Chain(a), expected) << a << " " << b;
                }
            }
    }
}

TEST_F(CreatureTest, Routes) {
    Install({Node(1, 0, 0, {2}), Node(2, 10, 0, {1})});
    MV2Route route;
    MV2RouteInit(&route);
    // Both ends nearest the same node: F, T; after planning T alone.
    const TvV3d f{-1, -10, 0}, t{-2, -10, 1};
    ASSERT_EQ(MV2RoutePlan(&route, &f, &t), 1);
    EXPECT_EQ(route.count, 1);
    ASSERT_NE(route.current, nullptr);
    EXPECT_FLOAT_EQ(route.current->position.x, -2.0f);
    // The leg runs from F to T, (-1, 0, 1), whose length is the square root of 2.
    EXPECT_FLOAT_EQ(route.legDirection.x, -1.0f / std::sqrt(2.0f));
    MV2RouteClear(&route);
    EXPECT_TRUE(MV2RouteIsEmpty(&route));

    // A line of 150 nodes: the route keeps 101 of them and still ends at T.
    std::vector<PathNodeSpec> line;
    // Ids are one above the index, so i is the id of the node before and i + 2 that of the node
    // after.
    for (uint32_t i = 0; i < 150; ++i) {
        std::vector<uint32_t> links;
        if (i > 0) links.push_back(i);
        if (i + 1 < 150) links.push_back(i + 2);
        line.push_back(Node(i + 1, float(i) * 2.0f, 0, links));
    }
    Install(line);
    const TvV3d start{-1, -10, 0}, end{299, -10, 0};
    ASSERT_EQ(MV2RoutePlan(&route, &start, &end), 1);
    // The 101 nodes kept and T make 102; F is not counted.
    EXPECT_EQ(route.count, 102);
    const MV2RouteWayPoint* w = route.current;
    while (w->next) w = w->next;
    EXPECT_FLOAT_EQ(w->position.x, 299.0f);

    // Planning again and again keeps the pool flat.
    const int32_t inUse = MV2RouteWayPointsInUse();
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(MV2RoutePlan(&route, &start, &end), 1);
    EXPECT_EQ(MV2RouteWayPointsInUse(), inUse);
    MV2RouteClear(&route);
}

TEST_F(CreatureTest, CraftOrderedToAPointArrives) {
    std::vector<PathNodeSpec> nodes;
    for (uint32_t i = 0; i < 5; ++i) {
        std::vector<uint32_t> links;
        if (i > 0) links.push_back(i);
        if (i < 4) links.push_back(i + 2);
        nodes.push_back(Node(i + 1, float(i) * 8.0f, 0, links));
    }
    Install(nodes);
    MV2Object* craft = MakeSub(0, {0.0f, -10.0f, 0.0f});
    ModelType(5, 0.5f);
    const float there[3] = {32.0f, -10.0f, 0.0f};
    MV2Object* goal = MV2CreateObject(5, there, nullptr);
    ASSERT_TRUE(craft && goal);
    MV2SubAIOrderGoTo(craft, goal, 3.0f);
    int32_t frames = 0;
    // The order ends when the command code changes; the limit turns a craft that never gets there
    // into a failure instead of an endless loop.
    while (MV2SubAIGetCommand(craft)->code == kMV2SubAIGoTo && frames < 3000) {
        Frame(craft);
        ++frames;
    }
    EXPECT_LT(frames, 3000);
    // The command could end for some other reason, so the distance is checked too; it comes
    // squared, hence the root.
    EXPECT_LT(std::sqrt(MV2ObjectDistanceSquared(craft, goal)), 6.0f);
}
