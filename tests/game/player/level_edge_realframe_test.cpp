// The player's craft off the level's edge, in the game's own frames on the sample folder: beyond
// the landscape no view holds the craft the city launched (which is off the active list), yet W,
// S and a turn answer there as they do over the seabed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace level_edge_realframe_test {

namespace {

// What the craft did under each key, from where it was put, facing east.
struct Answers {
    float forward = 0, back = 0, turned = 0;
};

float Between(TvV3d a, TvV3d b) {
    return std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
}

Answers KeysAt(RealFrameGame& g, TvV3d at) {
    const auto hold = [&g](const PilotKey& key, uint32_t ms) {
        g.KeyDown(key.scan, key.virtualKey);
        g.Run(ms);
        g.KeyUp(key.scan, key.virtualKey);
        g.Run(1000); // the craft comes to rest
    };
    Answers a;
    g.PlacePlayer(at, {1, 0, 0});
    g.Run(1000);
    TvV3d from = pilot::Position();
    hold(kPilotW, 3000);
    a.forward = Between(from, pilot::Position());
    g.PlacePlayer(at, {1, 0, 0});
    g.Run(1000);
    from = pilot::Position();
    hold(kPilotS, 3000);
    a.back = Between(from, pilot::Position());
    g.PlacePlayer(at, {1, 0, 0});
    g.Run(1000);
    const TvV3d facing = pilot::Facing();
    hold(kPilotA, 1000);
    a.turned = std::fabs(pilot::TurnBetween(facing, pilot::Facing()));
    return a;
}

TEST(LevelEdgeRealFrames, OffTheLevelsEdgeWSAndATurnAnswerAsOverTheSeabed) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(27));
    g.Run(2000);
    ASSERT_NE(g.Player(), nullptr);
    // The seabed spans x 0 to 100 and z 0 to 80: its middle, and 40 units off its east edge, at the
    // height the craft swims at once launched.
    const float y = pilot::Position().y;
    const Answers on = KeysAt(g, {30, y, 40});
    const Answers off = KeysAt(g, {140, y, 40});
    std::printf("over the seabed: W %.1f, S %.1f units, A %.0f degrees; off the edge: W %.1f, S %.1f, A %.0f\n",
                double(on.forward), double(on.back), double(on.turned), double(off.forward), double(off.back),
                double(off.turned));
    ASSERT_GE(on.forward, 5.0f) << "W held 3 s over the seabed moved the craft too little to compare";
    ASSERT_GE(on.back, 1.0f);
    ASSERT_GE(on.turned, 10.0f);
    EXPECT_GE(off.forward, on.forward * 0.7f) << "W held 3 s off the edge";
    EXPECT_GE(off.back, on.back * 0.7f) << "S held 3 s off the edge";
    EXPECT_GE(off.turned, on.turned * 0.7f) << "A held 1 s off the edge";
}

} // namespace

} // namespace level_edge_realframe_test
