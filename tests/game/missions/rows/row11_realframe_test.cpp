// Row 11 in the game's own frames on the sample level: the radio sends the player into the city,
// the equipment is taken there, the console left points the player at the beacon, and the
// passage gate into level 1 (opened by the row) takes the player through its cut-scene to level 1,
// where row 12 takes over. The row has no loss.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace row11_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanS = 0x1F, kScanReturn = 0x1C, kScanLeft = 0x4B;
constexpr uint32_t kVkW = 0x57, kVkS = 0x53, kVkReturn = 0x0D, kVkLeft = 0x25;
// The sample's gate into level 1, and a place within the radio's reach of the post it names.
constexpr TvV3d kGate{90, 4, 28}, kNearPost{75, 4, 23};

int32_t Count(const RealFrameGame& g, const char* what, intptr_t value) {
    int32_t n = 0;
    for (const RealFrameEvent& e : g.Log(what))
        n += e.value == value;
    return n;
}

class Row11RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.StartMissionInPlay(11)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 976); }, 60000))
            << "the opening messages, then the way to the city";
    }
    // The player flies into the city through a door and comes out again by the console's keys.
    void VisitTheCity() {
        ASSERT_TRUE(RowFlyIntoTheCity(g, [] { return RowInMode(9); })) << "the city takes the player in";
        g.Frames(10);
        g.Press(kScanLeft, kVkLeft, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 20000)) << "back to play";
    }
    RealFrameGame g;
};

// City, console, beacon, the post by the gate, and the gate: level 1 and row 12.
TEST_F(Row11RealFrames, ThroughThePassageToLevelOneGoesOnWithRow12) {
    ASSERT_NE(g.Find(0x40222), nullptr);
    VisitTheCity();
    ASSERT_NE(g.Find(0x200005), nullptr) << "the city spawned the row's record";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 978); }, 10000)) << "sent to the beacon";
    // The first use of a control in play is noticed once.
    g.Press(kScanS, kVkS, 5);
    g.Frames(5);
    g.Press(kScanS, kVkS, 5);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 988); }, 3000));
    g.Run(3000);
    EXPECT_EQ(Count(g, "shown", 988), 1);
    // By the post near the gate the radio points at the beacon again.
    g.PlacePlayer({kNearPost.x + 5.0f, kNearPost.y, kNearPost.z + 5.0f});
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 986); }, 10000));
    // Into the gate under thrust.
    g.PlacePlayer({kGate.x + 8.0f, kGate.y, kGate.z}, {-1.0f, 0.0f, 0.0f});
    g.KeyDown(kScanW, kVkW);
    const bool passage = g.RunUntil([this] { return g.Logged("level", 0x01FFFFFF); }, 20000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(passage) << "the gate starts the passage";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("restart", 12); }, 20000)) << "level 1 reached";
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 1u);
    EXPECT_NE(g.Player(), nullptr);
    EXPECT_TRUE(g.Logged("cutscene", 0x2FFFFF));
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", 0x0110FFFF); }, 3000))
        << "the passage's arrival cut-scene follows on level 1";
    EXPECT_TRUE(g.Log("failed").empty());
}

} // namespace

} // namespace row11_realframe_test
