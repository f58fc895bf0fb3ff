// Row 4 in the game's own frames on the sample level: the night opening flies the player out
// beside two friendly craft, three raiders gather at the base, and their deaths win the row.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missions.h"
#include "game/objects/levels.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row4_realframe_test {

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

// The three raiders fought by keys and brought down in whatever order the fight takes (by the
// player or the friendly craft, which may down one before the raiders are shown): nothing while
// one lives, then the success banner, the closing messages and row 5.
TEST_F(Row4RealFrames, ThreeRaidersBeatenWins) {
    ASSERT_FALSE(LiveRaiders(g).empty());
    ASSERT_LE(LiveRaiders(g).size(), 3u);
    std::unique_ptr<Pilot> pilot = MakeRow4Pilot();
    ASSERT_NE(pilot, nullptr);
    bool early = false;
    ASSERT_TRUE(g.Fly(*pilot, [this, &early] {
        const size_t live = LiveRaiders(g).size();
        if (live > 0 && !g.Log("banner").empty()) early = true;
        return live == 0;
    }, 8000)) << "the raiders beaten";
    EXPECT_FALSE(early) << "a banner while a raider lived";
    // A raider counts once its wreck has sunk and gone: one brought down high in the water takes
    // some seconds more.
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 30000));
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

} // namespace row4_realframe_test
