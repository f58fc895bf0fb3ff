/*
 * Checks the shaft ride of row 28 in two parts: the scroll speed as a function of elapsed time,
 * and the handler that moves, hides, destroys and damages obstacles. The obstacle test starts the
 * rock tunnel first, since the handler's results depend on it, then builds obstacles with
 * hand-written shaft coordinates and sends them updates and hits. It changes the global frame
 * timer and game state, and resets both at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/world/world.h"
#include "game/missions/cutscenes.h"
#include "game/missions/mission28.h"
#include "game/missions/missions.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "engine/world/clump.h"
#include "game/objects/rocktunnel.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/game_frames.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

constexpr uint32_t kAnchor = 0x0004029A;
constexpr int32_t kAnchorType = 310;

MissionLevel Level() {
    MissionLevel level = RowCityLevel({kAnchorType, 4, 15, 84});
    level.types.push_back({2});
    // These types need private data of the obstacle's size, because the test writes a whole
    // MV2ShaftObstacle into it.
    for (int32_t t : {5, 6, 7, 377, 235})
        level.types.push_back({t, 10.0f, 0, 0, nullptr, uint32_t(sizeof(MV2ShaftObstacle))});
    level.objects.push_back({kAnchor, kAnchorType, 20, 10, 20});
    return level;
}

// The speed climbs by 0.12 per 1000 ms to 1.5 at 12500, holds until 62500 and falls at the same
// rate: at 62600 it is 1.5 - 0.012 = 1.488, and at 75000 it is back to 0.
TEST(Mission28Test, ScrollSpeedRisesHoldsAndFalls) {
    const struct {
        int32_t elapsed;
        float speed;
    } cases[] = {{0, 0.0f},       {5000, 0.6f},     {12500, 1.5f}, {40000, 1.5f},
                 {62500, 1.5f},   {62600, 1.488f},  {70000, 0.6f}, {75000, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(MV2ShaftScrollSpeed(c.elapsed), c.speed, 1e-4f) << c.elapsed;
}

// An obstacle placed at shaft coordinates: placed inside the shaft, hidden beyond it with its
// old matrix kept, destroyed behind it; collisions between obstacles are ignored and only a
// type-377 rock survives a type-2 hit.
TEST(Mission28Test, ObstaclesFollowTheShaftAndItsRules) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Level()));
    const TvV3d start{20.0f, 10.0f, 26.5f}; // the anchor's place, 6.5 down the shaft
    MV2StartRockTunnel(&start);
    gMV2FrameTimer.ticks = 0.0f; // the obstacles hold still along the shaft
    const auto make = [](int32_t type, float z) {
        MV2CurrentLevelWorld world;
        // Far from the shaft on purpose: an x still at 100 after the update proves that the matrix
        // was left alone.
        const float at[3] = {100, 100, 100};
        MV2Object* o = MV2CreateObject(type, at, nullptr);
        *static_cast<MV2ShaftObstacle*>(o->privateData) = {0.0f, {0.5f, 0.0f, z}};
        o->typeHandler = MV2Mission28ObstacleHandler;
        return o;
    };
    const struct {
        float z;
        bool alive, moved;
        uint8_t flags; // of its atomics
    } cases[] = {{10.0f, true, true, 5}, {40.0f, true, false, 0}, {-3.0f, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        MV2Object* o = make(5, c.z);
        // Taken before the update, since the object may be destroyed by it and its pointer must
        // not be read afterwards.
        const MV2ObjectHandle handle = o->handle;
        h.Send(o, 2, 0, 0);
        ASSERT_EQ(MV2ObjectHandleAlive(handle) != 0, c.alive);
        if (!c.alive) continue;
        TvMatrix expected = *o->matrix;
        const TvMatrix tunnel{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.0f, c.z}, 0, 0};
        // The expected place comes from the tunnel's own conversion, which must accept z 10 and
        // refuse z 40.
        const bool placed = MV2TunnelToWorld(&expected, &tunnel) == kMV2TunnelPlaced;
        EXPECT_EQ(placed, c.moved);
        if (placed) {
            EXPECT_NEAR(o->matrix->pos.x, expected.pos.x, 1e-3f);
            EXPECT_NEAR(o->matrix->pos.z, expected.pos.z, 1e-3f);
        } else {
            EXPECT_FLOAT_EQ(o->matrix->pos.x, 100.0f);
        }
        // Masked to the two bits of value 1 and 4: both set on a placed obstacle, both clear on a
        // hidden one.
        EXPECT_EQ(MV2GetFirstAtomic(o->clump)->object.object.flags & 5, c.flags);
    }
    MV2Object* rock = make(5, 10.0f);
    MV2Object* other = make(7, 12.0f);
    EXPECT_EQ(h.Send(rock, 14, 0, reinterpret_cast<intptr_t>(other)), 0);
    EXPECT_GT(rock->energy, 0.0f);
    const float bolt[3] = {0, 0, 0};
    MV2Object* shot;
    {
        MV2CurrentLevelWorld world;
        shot = MV2CreateObject(2, bolt, nullptr);
    }
    ASSERT_NE(shot, nullptr);
    MV2Object* hard = make(377, 10.0f);
    h.Send(hard, 14, 0, reinterpret_cast<intptr_t>(shot));
    EXPECT_GT(hard->energy, 0.0f);
    // The same shot that left the 377 rock with energy takes this type-5 rock below zero.
    h.Send(rock, 14, 0, reinterpret_cast<intptr_t>(shot));
    EXPECT_LT(rock->energy, 0.0f);
    gMV2FrameTimer.ticks = 1.0f;
    gMV2GameState = {};
}

} // namespace
