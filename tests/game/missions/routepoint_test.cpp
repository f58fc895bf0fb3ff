/*
 * Checks the search for a point on the player's route to a target that lies a given distance from
 * the player. The fixture builds a two-node path graph from record bytes, installs it and puts the
 * player on the same line, so distances are plain differences in x. The tests then cover hits on
 * different legs, a target too near, a leg too long for the search to settle, and absent inputs.
 */
#include "tests/game/missions/device_fixture.h"

#include <cmath>

#include "game/creatures/pathnodes.h"
#include "game/creatures/routes.h"
#include "game/missions/routepoint.h"
#include "tools/writers/path_record_writer.h"

namespace {

// Fixed y and z keep the nodes level with the player; links name other nodes by id.
PathNodeSpec Node(uint32_t id, float x, std::vector<uint32_t> links) {
    PathNodeSpec n;
    n.id = id;
    n.x = x;
    n.y = -10.0f;
    n.z = 0.0f;
    n.links = std::move(links);
    return n;
}

class RoutePointTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Two nodes along x; the player stands at the origin of the line.
        const std::vector<uint8_t> bytes =
            PathNodeRecordBytes(0x01FEFFFF, {Node(1, 4.0f, {2}), Node(2, 12.0f, {1})});
        MV2PathGraph graph;
        ASSERT_EQ(MV2ParsePathNodeRecord(bytes.data(), bytes.size(), {}, &graph), 1);
        MV2SetPathNodeGraph(&graph);
        player_ = Player({0.0f, -10.0f, 0.0f});
    }
    MV2Object* player_ = nullptr;
};

} // namespace

TEST_F(RoutePointTest, PointsAtDistance) {
    struct Case {
        float r;
        float targetX;
        int32_t result;
        // A hit may lie up to one unit beyond r: with r 5 the point falls between the nodes at 4
        // and 12, with r 13 between 12 and the target at 20.
        float lo, hi; // the distance of the point from the player
    } cases[] = {
        {0.0f, 20.0f, 1, 0.0f, 0.0f},     // the start itself
        {5.0f, 20.0f, 1, 5.0f, 6.0f},     // between the first two nodes
        {13.0f, 20.0f, 1, 13.0f, 14.0f},  // on the last leg
        {25.0f, 20.0f, 0, 0.0f, 0.0f},    // everything within r
    };
    for (const Case& c : cases) {
        const TvV3d target{c.targetX, -10.0f, 0.0f};
        // The marker value shows that a failed search leaves the output untouched.
        TvV3d out{-99.0f, -99.0f, -99.0f};
        EXPECT_EQ(MV2FindRoutePointAtDistance(&target, &c.r, &out), c.result) << c.r;
        // Checked before the early continue, so failed searches too must give back their way
        // points.
        EXPECT_EQ(MV2RouteWayPointsInUse(), 0) << c.r;
        if (!c.result) {
            EXPECT_FLOAT_EQ(out.x, -99.0f);
            continue;
        }
        const TvV3d p = player_->matrix->pos;
        const float d = std::sqrt((out.x - p.x) * (out.x - p.x) + (out.y - p.y) * (out.y - p.y) +
                                  (out.z - p.z) * (out.z - p.z));
        EXPECT_GE(d, c.lo - 1e-3f) << c.r << " " << out.x << " " << out.y << " " << p.x << " " << p.y;
        EXPECT_LE(d, c.hi + 1e-3f) << c.r << " " << out.x << " " << out.y << " " << p.x << " " << p.y;
    }
    // The long leg: the last midpoint tried after ten halvings of 12 .. 8000.
    const TvV3d far{8000.0f, -10.0f, 0.0f};
    const float r = 3000.0f;
    TvV3d out{};
    MV2FindRoutePointAtDistance(&far, &r, &out);
    // Repeats the halving to get the expected x. The middles run 4006, 2009, 3007.5, 2508.25 and
    // so on to about 2999.7 at the tenth, which is still short of 3000, so the loop ends without
    // its break and that last middle is the answer.
    float inner = 12.0f, outer = 8000.0f, m = 0.0f;
    for (int i = 0; i < 10; ++i) {
        m = (inner + outer) * 0.5f;
        if (m * m <= 3001.0f * 3001.0f) {
            if (m * m >= r * r) break;
            inner = m;
        } else {
            outer = m;
        }
    }
    EXPECT_FLOAT_EQ(out.x, m);
}

TEST_F(RoutePointTest, NullsAndNoPlayerGiveNothing) {
    const TvV3d target{20.0f, -10.0f, 0.0f};
    const float r = 5.0f;
    TvV3d out{};
    EXPECT_EQ(MV2FindRoutePointAtDistance(nullptr, &r, &out), 0);
    EXPECT_EQ(MV2FindRoutePointAtDistance(&target, nullptr, &out), 0);
    EXPECT_EQ(MV2FindRoutePointAtDistance(&target, &r, nullptr), 0);
    // The player goes last, so that each earlier call lacks just one thing.
    MV2SetPlayerObject(nullptr);
    EXPECT_EQ(MV2FindRoutePointAtDistance(&target, &r, &out), 0);
}
