// Row 3 in the game's own frames on the sample level: the sick drone carries the cargo from the
// city towards its destination; a cargo destroyed before the player takes it loses the mission.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
constexpr int32_t kDroneType = 44, kCargoType = 45;

// The drone and cargo types and the row's record: the destination, the ambush point and the
// drone's start.
RealFrameLevel Escort() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kDroneType, true, 0.8f));
    level.types.push_back(SampleBallType(kCargoType, true, 0.5f));
    level.records.push_back({0x0008FFFF, 0,
                             {LevelItemAt(0x80000, kSamplePostType, 70, 6, 30),
                              LevelItemAt(0x80001, kSamplePostType, 85, 8, 20),
                              LevelItemAt(0x80002, kSamplePostType, 50, 8, 45)}});
    return level;
}

class Row3RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Escort()));
        ASSERT_TRUE(g.StartMissionInPlay(3)) << "the console left for play";
    }
    RealFrameGame g;
};

// The cargo destroyed before the player takes it: 619 and 676 and the failure banner; the
// player then flies into the city through its exit door and the campaign goes on with row 4.
TEST_F(Row3RealFrames, TheCargoDestroyedBeforePickupLoses) {
    g.Run(5000);
    std::vector<MV2Object*> cargo = g.OfType(kCargoType);
    ASSERT_EQ(cargo.size(), 1u) << "the cargo waits at the destination";
    {
        MV2CurrentLevelWorld world;
        MV2DamageObject(g.Player(), cargo[0], &cargo[0]->matrix->pos.x, 1000.0f, 0);
    }
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 10000));
    EXPECT_EQ(g.Log("banner")[0].value, 77);
    EXPECT_TRUE(g.Logged("shown", 619));
    EXPECT_TRUE(g.Logged("queued", 676));
    EXPECT_FALSE(g.Logged("shown", 608));
    g.Run(10000);
    MV2Object* door = g.Find(0x2001E);
    ASSERT_NE(door, nullptr);
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool home = g.RunUntil([this] { return g.Logged("restart", 4); }, 30000);
    g.KeyUp(kScanW, kVkW);
    EXPECT_TRUE(home) << "entering the city goes on with row 4";
}

} // namespace
