// Row 9 in the game's own frames on the sample level: raiders gather at the defended object,
// four at a time and fifteen in all; the fifteenth's death wins, keeping away loses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row9_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
constexpr int32_t kRaiderType = 56;
constexpr TvV3d kTarget{90, 6, 10};

// The defended object and the raiders' default place, both more than 60 units from the city's
// exit, B's post, and the friendly craft's launch target.
RealFrameLevel Defence() {
    RealFrameLevel level;
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(0x40069, kSamplePostType, kTarget.x, kTarget.y, kTarget.z),
                              LevelItemAt(0x40262, kSamplePostType, 95, 8, 30),
                              LevelItemAt(0x40059, kSamplePostType, 75, 6, 20)}});
    return level;
}

// The row's live raiders (the sample level's own pirate craft is left out).
std::vector<MV2Object*> LiveRaiders(const RealFrameGame& g, const std::vector<int32_t>& sample) {
    std::vector<MV2Object*> live;
    for (MV2Object* o : g.OfType(kRaiderType))
        if (o->energy > 0.0f && std::find(sample.begin(), sample.end(), o->scriptId) == sample.end())
            live.push_back(o);
    return live;
}

class Row9RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Defence()));
        for (MV2Object* o : g.OfType(kRaiderType))
            if (o->scriptId != 0) sample.push_back(o->scriptId);
        ASSERT_TRUE(g.StartMissionInPlay(9)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 931); }, 10000)) << "the defence starts";
    }
    // The player arrives at the defended object (the row waits for it).
    void ComeToTheDefence() {
        g.PlacePlayer({kTarget.x - 10.0f, kTarget.y, kTarget.z + 10.0f});
        g.Run(6000);
    }
    std::vector<MV2Object*> Raiders() const { return LiveRaiders(g, sample); }
    RealFrameGame g;
    std::vector<int32_t> sample;
};

// Every kill brings a replacement until fifteen came; the fifteenth kill wins, and the player's
// return to the city goes on with row 10.
TEST_F(Row9RealFrames, FifteenRaidersBeatenWin) {
    ComeToTheDefence();
    for (int32_t kill = 0; kill < 15; ++kill) {
        ASSERT_TRUE(g.RunUntil([this] { return !Raiders().empty(); }, 3000)) << kill;
        EXPECT_LE(Raiders().size(), 4u) << kill;
        EXPECT_TRUE(g.Log("banner").empty()) << kill;
        MV2Object* raider = Raiders()[0];
        {
            MV2CurrentLevelWorld world;
            MV2DamageObject(g.Player(), raider, &raider->matrix->pos.x, 1000.0f, 0);
        }
        g.Frames(10);
    }
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 5000));
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Logged("shown", 944));
    EXPECT_TRUE(g.Log("failed").empty());
    g.Run(2000);
    EXPECT_TRUE(Raiders().empty()) << "no sixteenth raider";

    MV2Object* door = g.Find(0x2001E);
    ASSERT_NE(door, nullptr);
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool home = g.RunUntil([this] { return g.Logged("restart", 10); }, 30000);
    g.KeyUp(kScanW, kVkW);
    EXPECT_TRUE(home) << "entering the city goes on with row 10";
}

// A player who never comes to the defence is warned after 90 s and loses 80 s later.
TEST_F(Row9RealFrames, NeverComingToTheDefenceLoses) {
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 200000, 133));
    EXPECT_EQ(g.Log("failed")[0].value, 933);
    EXPECT_TRUE(g.Logged("shown", 932));
    EXPECT_GE(g.Log("failed")[0].clock, 165000u);
}

// A player who came and then keeps away is warned and then loses.
TEST_F(Row9RealFrames, KeepingAwayAfterComingLoses) {
    ComeToTheDefence();
    g.PlacePlayer({20.0f, 6.0f, 40.0f});
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 150000, 133));
    EXPECT_EQ(g.Log("failed")[0].value, 943);
    EXPECT_TRUE(g.Logged("shown", 932));
}

// Friendly craft A worn below 5% of its energy goes home, and once in the city a new craft A
// comes out to the defence.
TEST_F(Row9RealFrames, CraftAWornDownGoesHomeAndIsRelaunched) {
    ComeToTheDefence();
    ASSERT_TRUE(g.RunUntil([] { return MV2GetMissionObjectA() != nullptr; }, 10000)) << "A launched";
    MV2Object* a = MV2GetMissionObjectA();
    const MV2ObjectHandle first = a->handle;
    ASSERT_FALSE(Raiders().empty());
    {
        MV2CurrentLevelWorld world;
        const float initial = MV2TypeFloat(a->type, 1);
        MV2DamageObject(Raiders()[0], a, &a->matrix->pos.x, a->energy - 0.02f * initial, 0);
    }
    ASSERT_TRUE(MV2ObjectHandleAlive(first)) << "worn, not destroyed";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 941); }, 10000)) << "A goes home";
    EXPECT_TRUE(g.RunUntil([first] {
        MV2Object* now = MV2GetMissionObjectA();
        return now && now->handle != first && now->energy > 0.0f;
    }, 120000, 133)) << "a new craft A from the city";
    EXPECT_TRUE(g.Log("failed").empty());
}

} // namespace

} // namespace row9_realframe_test
