// Level 4's floor switch in the game's own frames: the player takes the stone ball with the
// magnet, tows it over the switch and lets it down; the switch sinks under it and the level's
// mission opens the sliding door it is linked to.
#include <gtest/gtest.h>

#include <cmath>

#include "game/objects/levels.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace floorswitch_realframe_test {

namespace {

constexpr uint32_t kSwitch = 0x04010026, kDoor = 0x04010025, kBall = 0x04010040;
constexpr int32_t kMagnetTool = 0;
constexpr uint8_t kScanForward = 0x11, kScanReverse = 0x1F, kScanUse = 0x12;
constexpr uint32_t kVkForward = 0x57, kVkReverse = 0x53, kVkUse = 0x45;

TEST(FloorSwitchRealFrames, TheStoneBallLetDownOnTheSwitchOpensTheDoor) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 26));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 4u);
    g.Run(3000);
    MV2Object* floorSwitch = g.Find(kSwitch);
    MV2Object* door = g.Find(kDoor);
    MV2Object* ball = g.Find(kBall);
    ASSERT_TRUE(floorSwitch && door && ball);
    const TvV3d switchHome = floorSwitch->matrix->pos, doorHome = door->matrix->pos;
    g.Run(2000);
    EXPECT_EQ(door->matrix->pos.y, doorHome.y) << "the door stays shut while nothing presses the switch";

    ASSERT_TRUE(RowPickTool(g, kMagnetTool));
    // Taken with the magnet from beside it and towed towards the switch; let go over it, and the
    // craft backs off.
    const TvV3d way{0, 0, 1};
    g.PlacePlayer(TvV3dSub(ball->matrix->pos, TvV3dScale(way, 2.5f)), way);
    g.Frames(10);
    g.Press(kScanUse, kVkUse, 4);
    ASSERT_TRUE(g.RunUntil([&] { return RowMagnetHeld(g) == ball; }, 3000)) << "the magnet takes the ball";
    g.KeyDown(kScanForward, kVkForward);
    const bool over = g.RunUntil([&] { return std::fabs(ball->matrix->pos.z - switchHome.z) < 0.4f; }, 30000);
    g.KeyUp(kScanForward, kVkForward);
    ASSERT_TRUE(over) << "the ball towed over the switch";
    g.Press(kScanUse, kVkUse);
    EXPECT_EQ(RowMagnetHeld(g), nullptr) << "the ball let go";
    g.Press(kScanReverse, kVkReverse, 20);
    EXPECT_TRUE(g.RunUntil([&] { return floorSwitch->matrix->pos.y < switchHome.y - 0.1f; }, 5000))
        << "the switch sinks under the ball";
    EXPECT_TRUE(g.RunUntil([&] { return door->matrix->pos.y > doorHome.y + 4.0f; }, 10000))
        << "the door slides open";
    EXPECT_EQ(g.Boxes(), std::vector<std::string>{});
}

} // namespace

} // namespace floorswitch_realframe_test
