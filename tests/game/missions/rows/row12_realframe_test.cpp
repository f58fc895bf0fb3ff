// Row 12 in the game's own frames on the sample's level 1: the opening cut-scene, the radio on
// the way to the site where four craft wait, the craft sent in when the player touches one of the
// watched sensors, the gates opened once the player sees them, and the gate back to level 0 whose
// passage ends the row: the row's own cut-scene takes the place of the arrival's and row 13
// starts. The row has no loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/missionflow.h"
#include "game/missions/missiontimers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace row12_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
constexpr int32_t kCraftType = 56;
// The sample level 1's ambush: the craft's place, a watched sensor and the gate back to level 0.
constexpr TvV3d kSpawn{40, 6, 40}, kSensor{30, 6, 30}, kGate{10, 8, 40};

class Row12RealFrames : public ::testing::Test {
protected:
    // Row 12 chosen: level 1 loads, the opening cut-scene plays, and play goes on.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(12));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 1u);
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", 0x010FFFFF); }, 5000)) << "the opening";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 20000));
        ASSERT_NE(g.Player(), nullptr);
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 995); }, 20000)) << "the radio";
    }
    std::vector<MV2Object*> Craft() const { return RowLiveOfTypes(g, {kCraftType}); }
    RealFrameGame g;
};

// The sensor touched sends the craft in; seen, they open the gates; the gate's passage to level 0
// ends the row with its own cut-scene, and row 13 starts.
TEST_F(Row12RealFrames, TheSensorTrippedTheCraftSeenAndThePassageHomeGoOnWithRow13) {
    EXPECT_EQ(Craft().size(), 4u);
    // Away from the craft and looking away: not seen.
    g.PlacePlayer({kSensor.x - 8.0f, kSensor.y, kSensor.z}, {-1.0f, 0.0f, 0.0f});
    g.Run(3000);
    EXPECT_FALSE(g.Logged("shown", 1007));
    // Into the sensor under thrust.
    g.PlacePlayer({kSensor.x - 8.0f, kSensor.y, kSensor.z}, {1.0f, 0.0f, 0.0f});
    g.KeyDown(kScanW, kVkW);
    const bool tripped = g.RunUntil([this] { return g.Logged("shown", 1007); }, 10000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(tripped) << "the sensor touched sends the craft in";
    // Facing the craft: they are seen and the gates open.
    g.PlacePlayer({kSpawn.x - 15.0f, kSpawn.y, kSpawn.z}, {1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1008); }, 10000)) << "the craft seen";
    EXPECT_TRUE(g.Logged("shown", 915));
    EXPECT_FALSE(g.Logged("restart", 13));
    // Through the gate home.
    g.PlacePlayer({kGate.x + 8.0f, kGate.y, kGate.z}, {-1.0f, 0.0f, 0.0f});
    g.KeyDown(kScanW, kVkW);
    const bool passage = g.RunUntil([this] { return g.Logged("level", 0x00FFFFFF); }, 20000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(passage) << "the gate's passage";
    EXPECT_TRUE(g.Logged("cutscene", 0x0114FFFF));
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("restart", 13); }, 30000)) << "row 13";
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_TRUE(g.Logged("cutscene", 0x24FFFF)) << "the row's cut-scene in place of the arrival's";
    EXPECT_FALSE(g.Logged("cutscene", 0x3BFFFF));
    g.Run(2000);
    EXPECT_EQ(MV2CountMissionTimers(12, 261), 0) << "the reinforcements stop";
}

} // namespace

} // namespace row12_realframe_test
