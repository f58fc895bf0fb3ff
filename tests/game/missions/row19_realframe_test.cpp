// Row 19 in the game's own frames: from level 0 through the passage gate and its cut-scenes into
// level 1, where the friendly craft waits and the way home stays shut. The row has no loss.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/player.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr TvV3d kGateOut{12, 8, 6}, kGateHome{40, 8, 12};
constexpr int32_t kFriendType = 67;
// Level 0: the passage gate into level 1 (the row's objective) and the passage's cut-scene. Level
// 1: the passage's arrival cut-scene and the point it leaves the player at, the gate home, the
// row's record (the friendly craft's two places, the objective, the wreck's place).
RealFrameLevel Expedition() {
    RealFrameLevel level;
    level.records.push_back({0x0004FFFF, 1, {RowGateItem(0x40222, kGateOut, 0x01FFFFFF, 3.0f)}});
    RealFrameOtherLevel one{1, {}, {}};
    const uint32_t post = kSamplePostType;
    one.records.push_back({0x0100FFFF, 1, {RowGateItem(0x100000A, kGateHome, 0x00FFFFFF, 3.0f)}});
    one.records.push_back({0x0105FFFF, 0,
                           {LevelItemAt(0x1050000, post, 30, 10, 40), LevelItemAt(0x1050001, post, 26, 10, 36),
                            LevelItemAt(0x1050002, post, 34, 10, 44), LevelItemAt(0x1050005, post, 30, 6, 44)}});
    one.records.push_back({0x0110FFFE, 1, {LevelItemAt(0x1100001, post, 28, 10, 28)}});
    one.cutScenes.push_back(RowCameraFlight(0x0110FFFF, 2000, {20, 15, 20}, {28, 10, 28}));
    level.levels.push_back(one);
    level.cutScenes.push_back(RowCameraFlight(0x2FFFFF, 2000, {20, 12, 20}, {12, 9, 8}));
    return level;
}

class Row19RealFrames : public ::testing::Test {
protected:
    // Row 19 chosen and the console left for play: the row points at the passage gate.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Expedition()));
        ASSERT_TRUE(g.StartMissionInPlay(19)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1118); }, 10000)) << "the row begins";
    }
    RealFrameGame g;
};

// The passage gate takes the player into level 1, where the friendly craft waits at its place
// and greets the player; the way home stays shut until the target is destroyed: its gate warns
// and takes the player nowhere.
TEST_F(Row19RealFrames, ThroughThePassageTheFriendlyCraftWaitsAndTheWayHomeIsShut) {
    ASSERT_EQ(RowObjective(), g.Find(0x40222)) << "the passage gate is the objective";
    g.Run(2000);
    ASSERT_TRUE(RowThroughGate(g, kGateOut, 1)) << "the gate takes the player to level 1";
    ASSERT_TRUE(g.RunUntil([this] { return !g.OfType(kFriendType).empty(); }, 5000)) << "the friendly craft waits";
    MV2Object* friendly = g.OfType(kFriendType)[0];
    EXPECT_EQ(friendly, MV2GetMissionObjectB());
    const TvV3d place = g.Find(0x1050001)->matrix->pos, off = TvV3dSub(friendly->matrix->pos, place);
    EXPECT_LT(TvV3dDot(off, off), 4.0f) << "at its place";
    EXPECT_EQ(RowObjective(), g.Find(0x1050000));
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1136); }, 5000)) << "the friendly craft greets the player";
    // The gate home: its warning zone, then its centre; the level stays.
    g.PlacePlayer({kGateHome.x + 8.0f, kGateHome.y, kGateHome.z});
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("shown", 986); }, 5000)) << "the gate home warns";
    EXPECT_FALSE(RowThroughGate(g, kGateHome, 0));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 1u);
    EXPECT_TRUE(g.Log("restart").empty());
}

} // namespace
