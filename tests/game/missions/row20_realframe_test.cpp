// Row 20 in the game's own frames on the sample level: the opening cut-scene, the borrowed craft
// handed to the player, creatures dropping on mining site 2 and pirates hunting, and the time
// running out with the site holding for the win; the borrowed craft destroyed for the loss.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missionflow.h"
#include "game/objects/camera.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kBorrowed = 0x4C0008;

class Row20RealFrames : public ::testing::Test {
protected:
    // Row 20 chosen, its opening cut-scene run, and the borrowed craft in the
    // player's hands.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.StartMission(20));
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1244); }, 60000)) << "the defence begins";
        ASSERT_TRUE(g.RunUntil(
            [this] {
                MV2Object* craft = g.Find(kBorrowed);
                return craft && MV2GetPlayerObject() == craft;
            },
            60000))
            << "the player takes the borrowed craft";
    }
    RealFrameGame g;
};

TEST_F(Row20RealFrames, SiteHeldUntilTheTimeIsUpWins) {
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 300000, kLongFrameMs))
        << "the time runs out";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1248));
    EXPECT_FALSE(g.OfType(365).empty() && g.OfType(366).empty() && g.OfType(367).empty())
        << "creatures dropped on the site";
    g.Run(5000, kLongFrameMs);
    EXPECT_TRUE(g.Logged("shown", 797)) << "the player is sent home";
    EXPECT_EQ(MV2GetPlayerObject(), MV2GetPlayerSub()) << "control is back on the player's own craft";
}

TEST_F(Row20RealFrames, LostWhenTheBorrowedCraftIsDestroyed) {
    g.Run(5000);
    MV2Object* craft = g.Find(kBorrowed);
    ASSERT_NE(craft, nullptr);
    RowDamage(MV2GetPlayerSub(), craft, 10000.0f);
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 5000)) << "the loss's banner";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    EXPECT_EQ(MV2GetCameraMode(), 5) << "the camera looks down on the wreck";
    g.Run(4000);
    EXPECT_TRUE(g.Logged("shown", 797));
    EXPECT_EQ(MV2GetPlayerObject(), MV2GetPlayerSub());
    EXPECT_EQ(RowLossLeadsOn(g), "");
    g.Run(300000, kLongFrameMs);
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77}) << "the clock ends nothing after the loss";
}

} // namespace
