// Row 4 in the game's own frames on the sample level: the night opening flies the player out
// beside two friendly craft, three raiders gather at the base, and their deaths win the row.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missions.h"
#include "game/objects/levels.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr int32_t kRaiderType = 56;

// The raiders' spawn centre by the base (a mining part at x 48) and the second guard post.
RealFrameLevel Raiders() {
    RealFrameLevel level;
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(0x40242, kSamplePostType, 55, 6, 20),
                              LevelItemAt(0x40291, kSamplePostType, 70, 6, 20)}});
    return level;
}

// Every live raider of the level.
std::vector<MV2Object*> LiveRaiders(const RealFrameGame& g) {
    std::vector<MV2Object*> live;
    for (MV2Object* o : g.OfType(kRaiderType))
        if (o->energy > 0.0f) live.push_back(o);
    return live;
}

class Row4RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Raiders()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(4));
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 5000));
        // The console offers only the briefing until it has been seen; then the way out.
        ASSERT_TRUE(RowSeeBriefingAndLeave(g, 2)) << "the briefing seen";
        // The console's exit starts the night opening (mode 13); control comes back with mode 0.
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(13); }, 5000)) << "the opening";
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0); }, 20000)) << "control back";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 272); }, 10000)) << "the raiders shown";
    }
    RealFrameGame g;
};

// The three raiders destroyed one by one: nothing until the third, then the success banner, the
// closing messages and row 5.
TEST_F(Row4RealFrames, ThreeRaidersBeatenWins) {
    ASSERT_EQ(LiveRaiders(g).size(), 3u);
    MV2Object* base = g.Find(0x2003C);
    ASSERT_NE(base, nullptr);
    // The row waits for the player at the base before the fight.
    g.PlacePlayer({base->matrix->pos.x, 6.0f, base->matrix->pos.z + 10.0f});
    g.Run(3000);
    for (int32_t kill = 0; kill < 3; ++kill) {
        std::vector<MV2Object*> live = LiveRaiders(g);
        ASSERT_EQ(live.size(), size_t(3 - kill));
        EXPECT_TRUE(g.Log("banner").empty()) << kill;
        {
            MV2CurrentLevelWorld world;
            MV2DamageObject(g.Player(), live[0], &live[0]->matrix->pos.x, 1000.0f, 0);
        }
        g.Frames(30);
    }
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 5000));
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Logged("queued", 745));
    EXPECT_TRUE(g.Logged("queued", 1279));
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 5); }, 60000, 133)) << "row 5 follows";
}

// Friendly craft A worn below 5% of its energy goes home along the city's route and, once in the
// city, a new craft A comes out to the base.
TEST_F(Row4RealFrames, CraftAWornDownGoesHomeAndIsRelaunched) {
    MV2Object* base = g.Find(0x2003C);
    ASSERT_NE(base, nullptr);
    g.PlacePlayer({base->matrix->pos.x, 6.0f, base->matrix->pos.z + 10.0f});
    MV2Object* a = MV2GetMissionObjectA();
    ASSERT_NE(a, nullptr);
    const MV2ObjectHandle first = a->handle;
    {
        MV2CurrentLevelWorld world;
        const float initial = MV2TypeFloat(a->type, 1);
        MV2DamageObject(LiveRaiders(g)[0], a, &a->matrix->pos.x, a->energy - 0.02f * initial, 0);
    }
    ASSERT_TRUE(MV2ObjectHandleAlive(first)) << "worn, not destroyed";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 941); }, 15000, 133)) << "A goes home";
    EXPECT_TRUE(g.RunUntil([first] {
        MV2Object* now = MV2GetMissionObjectA();
        return now && now->handle != first && now->energy > 0.0f;
    }, 120000, 133)) << "a new craft A from the city";
}

} // namespace
