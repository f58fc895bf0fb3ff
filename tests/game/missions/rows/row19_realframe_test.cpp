// Row 19 in the game's own frames on the sample: from level 0 through the passage gate and its
// cut-scenes into level 1, where the friendly craft waits and the way home stays shut; the leap
// ramp sends the row to the pond, whose target destroyed opens the way home, and the return ends the row (its
// win). The row has no loss.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "game/creatures/leapramp.h"
#include "game/creatures/pond.h"
#include "game/creatures/puppetboss.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/puppets.h"
#include "game/player/player.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/expedition.h"
#include "tools/sampledata/objects.h"

namespace row19_realframe_test {

namespace {
// The sample's passage gate out of level 0 and its gate home on level 1.
constexpr TvV3d kGateOut{90, 4, 28}, kGateHome{10, 8, 40};
constexpr int32_t kFriendType = 67, kFriendlyWreckType = 430;
constexpr uint32_t kLongFrameMs = 133;
class Row19RealFrames : public ::testing::Test {
protected:
    // Row 19 chosen and the console left for play: the row points at the passage gate.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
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

// A shot of `damage` by the player at the pond creature's sack `node`, centred at `centre` in its
// model: at the top of the sack's hit shape as the creature's pose has it, through the damage
// rule every weapon hit uses.
void ShootAtSack(RealFrameGame& g, MV2Object* creature, const char* node, const float (&centre)[3], float damage) {
    MV2PuppetNodeInstance* n = MV2PuppetFindNode(MV2PuppetBossInstance(creature), node);
    ASSERT_NE(n, nullptr) << node;
    const TvV3d model{centre[0], centre[1] + kSamplePondSackReach + 0.1f, centre[2]};
    TvV3d posed, at;
    TvV3dTransformPoints(&posed, &model, 1, &n->world);
    TvV3dTransformPoints(&at, &posed, 1, creature->matrix);
    MV2CurrentLevelWorld world;
    MV2DamageObject(g.Player(), creature, &at.x, damage, 0);
}

// Through the passage into level 1 and up its leap ramp with the burst drive running: the ramp
// sends the row to the pond with its cut-scene.
void RunUpTheRamp(RealFrameGame& g) {
    constexpr uint8_t kScanThrust = 0x11, kScanUseTool = 0x12;
    constexpr uint32_t kVkThrust = 0x57, kVkUseTool = 0x45;
    constexpr int32_t kBurstDrive = 12;
    g.Run(2000);
    ASSERT_TRUE(RowThroughGate(g, kGateOut, 1)) << "the gate takes the player to level 1";
    ASSERT_TRUE(g.RunUntil([&g] { return RowInMode(0) && !g.OfType(kFriendType).empty(); }, 10000));
    MV2Object* ramp = g.Find(kSampleLevelOneRampId);
    ASSERT_NE(ramp, nullptr) << "the ramp floats in level 1";
    ASSERT_TRUE(RowPickTool(g, kBurstDrive));

    // At the surface, facing up the slope; full thrust, then the burst drive.
    const TvV3d at = ramp->matrix->pos;
    g.PlacePlayer({at.x, at.y - 0.6f, at.z + 14.0f}, {0, 0, -1});
    g.Frames(10);
    g.KeyDown(kScanThrust, kVkThrust);
    g.Frames(20);
    g.Press(kScanUseTool, kVkUseTool);
    const bool sent = g.RunUntil([&g] { return g.Logged("cutscene", 0x0108FFFF); }, 5000);
    g.KeyUp(kScanThrust, kVkThrust);
    ASSERT_TRUE(sent) << "the ramp sends the row on";
    EXPECT_NE(g.Player()->overrideHandler, MV2LeapFlightHandler) << "in level 1 the ramp throws nobody";
}

// Level 1's leap ramp, run onto with the burst drive running, sends the row to the pond: its
// cut-scene leaves the player short of the pond; the player comes to the site that wakes the
// target, whose own cut-scene leaves the player in its corridor, near enough to count as
// reaching it. Its two sacks shot off and then its body, it flies off; the friendly craft is
// lost, the way home opens, and the player's return to level 0 ends the row and starts row 20.
TEST_F(Row19RealFrames, TheRampLeadsToThePondWhoseTargetDestroyedOpensTheWayHome) {
    ASSERT_NO_FATAL_FAILURE(RunUpTheRamp(g));
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 10000)) << "its cut-scene over";
    g.Frames(10);
    EXPECT_FALSE(g.Logged("cutscene", 0x0117FFFF)) << "the target sleeps until the player comes";
    g.PlacePlayer(g.Find(0x10D0005)->matrix->pos, {0, 0, 1});
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", 0x0117FFFF); }, 3000)) << "the target wakes";
    ASSERT_EQ(g.OfType(kSamplePondCreatureType).size(), 1u);
    MV2Object* creature = g.OfType(kSamplePondCreatureType)[0];
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 10000)) << "its cut-scene over";

    // The sacks first: the body takes no hit before the creature takes off.
    const MV2PondState& pond = MV2GetPondState();
    RowDamage(g.Player(), creature, 400.0f);
    EXPECT_EQ(pond.body, 333.0f);
    ASSERT_NO_FATAL_FAILURE(ShootAtSack(g, creature, "LeftSack", kSamplePondLeftSack, 60.0f));
    ASSERT_NO_FATAL_FAILURE(ShootAtSack(g, creature, "RightSack", kSamplePondRightSack, 60.0f));
    EXPECT_LE(pond.leftSack, 0.0f);
    EXPECT_LE(pond.rightSack, 0.0f);
    ASSERT_TRUE(g.RunUntil([&pond] { return pond.state >= 13; }, 180000, kLongFrameMs)) << "it takes off";
    RowDamage(g.Player(), creature, 400.0f);
    ASSERT_TRUE(g.RunUntil([this] { return g.OfType(kSamplePondCreatureType).empty(); }, 60000, kLongFrameMs))
        << "it flies off";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1122); }, 5000)) << "the row goes on";
    EXPECT_TRUE(g.OfType(kFriendType).empty()) << "the friendly craft is lost";
    EXPECT_EQ(g.OfType(kFriendlyWreckType).size(), 1u) << "its wreck lies at its mark";

    // Minutes in level 1 with its own ambient species about, and no error shown.
    EXPECT_EQ(g.Boxes(), std::vector<std::string>{});
    ASSERT_TRUE(RowThroughGate(g, kGateHome, 0)) << "the way home is open";
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 20); }, 5000)) << "row 20 follows";
}

// The ramp's cut-scene leaves the player by the pond's site: the player is near enough to wake
// the target while that sequence still ends. The site's cut-scene waits for it instead of being
// lost.
TEST(Row19SiteRealFrames, TheSiteReachedWhileTheRampsSequenceEndsStillPlaysItsCutScene) {
    RealFrameLevel level;
    level.levels.push_back({1, {{0x0108FFFE, 1, {LevelItemAt(0x1080001, kSamplePostType, 62, 24, 57)}}}, {}});
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    ASSERT_TRUE(g.StartMissionInPlay(19));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 1118); }, 10000));
    ASSERT_NO_FATAL_FAILURE(RunUpTheRamp(g));
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", 0x0117FFFF); }, 10000)) << "the target wakes";
    EXPECT_EQ(g.OfType(kSamplePondCreatureType).size(), 1u);
}

} // namespace

} // namespace row19_realframe_test
