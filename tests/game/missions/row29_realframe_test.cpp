// Row 29 in the game's own frames on its level: the puzzle's first switch group, floor switches
// that rest above the wreck's floor, left alone while the row runs. The current's drift holds
// each where it was made: none presses itself, so the group neither completes nor resets (a
// switch skipping the drift sank under its weight and pressed itself after about 92 s).
// And the return visit, reached as the campaign reaches it: row 34's scarab brought down and its
// prize taken lead back to level 2, where the ship waits, three pirates come for it as the player
// nears, and the player reaching it takes both back to level 0, where the rock-shaft run leads on
// to row 35 (the win); the ship destroyed ends the game (the loss).
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/creaturemath.h"
#include "game/frontend/gameover.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionprops.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kFloorSwitchType = 194;
constexpr uint32_t kGroup1 = 0x2010016; // eight switches
constexpr uint32_t kGroup1Door = 0x2010015;

// The puzzle's record with group 1's floor switches in a row above the floor and their door.
RealFrameLevel Puzzle() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kFloorSwitchType, true, 0.5f));
    LevelRecordDesc puzzle{0x0201FFFF, 0};
    for (uint32_t i = 0; i < 8; ++i)
        puzzle.items.push_back(LevelItemAt(kGroup1 + i, kFloorSwitchType, 15.0f + 2.0f * float(i), 6, 35));
    puzzle.items.push_back(LevelItemAt(kGroup1Door, kSamplePostType, 25, 6, 40));
    level.levels.push_back({2, {puzzle}, {}});
    return level;
}

TEST(Row29RealFrames, TheFloorSwitchesLeftAloneStayUp) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Puzzle()));
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(29));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Find(kGroup1) != nullptr; }, 30000)) << "the puzzle is spawned";
    EXPECT_TRUE(g.Logged("autosave", 29)) << "the first visit is saved";
    std::vector<float> rest;
    for (uint32_t i = 0; i < 8; ++i) {
        MV2Object* sw = g.Find(kGroup1 + i);
        ASSERT_NE(sw, nullptr) << i;
        ASSERT_NE(sw->body, nullptr) << i;
        rest.push_back(sw->matrix->pos.y);
    }
    g.Run(150000, kLongFrameMs);
    for (uint32_t i = 0; i < 8; ++i) {
        MV2Object* sw = g.Find(kGroup1 + i);
        ASSERT_NE(sw, nullptr) << i;
        EXPECT_EQ(static_cast<MV2SwitchData*>(sw->privateData)->pressed, 0u) << i;
        EXPECT_NEAR(sw->matrix->pos.y, rest[i], 0.05f) << i;
    }
    EXPECT_FALSE(g.Logged("cutscene", 0x206FFFF)) << "group 1 not completed";
}

constexpr uint32_t kShip = 0x20D000F;
constexpr uint32_t kPirates[3] = {0x2130001, 0x2130002, 0x2130003};
constexpr uint32_t kHomeCutScene = 0x20CFFFF;
constexpr int32_t kShipType = 4, kPirateType = 56;

// Level 2 of the return visit: the ship and the point its pirates fall back to, the pirates' record
// with the camera's post, and the cut-scene that takes the player and the ship home; on level 0
// what the rock-shaft run needs; and row 34's arena, whose way out leads here.
RealFrameLevel ReturnVisit() {
    RealFrameLevel level;
    RowShaftRun(level);
    RowScarabArena(level);
    RealFrameOtherLevel wreck{2, {}, {}};
    wreck.records.push_back({0x020DFFFF, 0,
                             {LevelItemAt(kShip, kShipType, 55, 8, 55),
                              LevelItemAt(0x20D0010, kSamplePostType, 70, 8, 60)}});
    wreck.records.push_back({0x0213FFFF, 0,
                             {LevelItemAt(0x2130000, kSamplePostType, 45, 16, 45),
                              LevelItemAt(kPirates[0], kPirateType, 85, 8, 80),
                              LevelItemAt(kPirates[1], kPirateType, 88, 8, 80),
                              LevelItemAt(kPirates[2], kPirateType, 91, 8, 80)}});
    wreck.cutScenes.push_back(RowCameraFlight(kHomeCutScene, 3000, {40, 15, 40}, {55, 10, 50}));
    level.levels.push_back(wreck);
    return level;
}

class Row29ReturnRealFrames : public ::testing::Test {
protected:
    // Level 2 entered again with its missions behind the player: row 34 won and its prize taken,
    // the way out leads back to level 2, whose loader restarts row 29 on its return visit; the
    // ship waits.
    void ReturnToLevelTwo() {
        ASSERT_EQ(MV2Level2ReturnFlag, 0);
        ASSERT_TRUE(g.Start(ReturnVisit()));
        ASSERT_TRUE(RowScarabWayOut(g)) << "row 34 won and its way out taken";
        ASSERT_TRUE(g.RunUntil([this] { return g.Find(kShip) != nullptr; }, 20000)) << "the ship waits";
        ASSERT_EQ(MV2Level2ReturnFlag, 1) << "the prize marked the visit a return";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0); }, 10000)) << "the arrival's cut-scene over";
        ASSERT_EQ(g.OfType(kShipType).size(), 1u);
        EXPECT_FALSE(g.Logged("autosave", 29)) << "no autosave on the return visit";
    }
    // Then the pirates come for the ship and the player's controls are given back.
    void ThePiratesCome() {
        ASSERT_NO_FATAL_FAILURE(ReturnToLevelTwo());
        ASSERT_TRUE(g.RunUntil([this] { return g.Find(kPirates[0]) != nullptr; }, 20000)) << "the pirates come";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1366); }, 20000)) << "the controls given back";
    }
    // The player put by the ship: the closing cut-scene, level 0 and the rock-shaft run, which
    // holds its mode to its end and goes on to row 35.
    void HomeAndOnToRow35() {
        MV2Object* ship = g.Find(kShip);
        ASSERT_NE(ship, nullptr);
        const TvV3d at = ship->matrix->pos;
        g.PlacePlayer({at.x, at.y, at.z - 6.0f}, {0.0f, 0.0f, 1.0f});
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", kHomeCutScene); }, 3000)) << "the way home";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("level", 0xFFFFFF); }, 20000)) << "back to level 0";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(15); }, 20000)) << "the rock-shaft run";
        g.RunUntil([this] { return g.Logged("restart", 35) || !RowInMode(15); }, 90000, kLongFrameMs);
        ASSERT_TRUE(g.Logged("restart", 35)) << "the run held to its end and went on to row 35";
        EXPECT_EQ(MV2GameOverActive(), 0);
        ASSERT_NE(g.Player(), nullptr);
        EXPECT_EQ(MV2TypeOf(g.Player()), 84) << "the run's end gave the amphibious craft back";
    }
    void TearDown() override {
        MV2Level2ReturnFlag = 0;
        MV2ResetGameOver();
    }
    RealFrameGame g;
};

TEST_F(Row29ReturnRealFrames, TheShipReachedTakesThePlayerHomeAndOnToRow35) {
    ASSERT_NO_FATAL_FAILURE(ThePiratesCome());
    HomeAndOnToRow35();
}

// The ship reached before its pirates come: they no longer come once the player is on the way
// home (they came on level 0 in the middle of the rock-shaft run, took the player's controls
// and ended the run's mode).
TEST_F(Row29ReturnRealFrames, TheShipReachedBeforeThePiratesComeGoesHomeAlone) {
    ASSERT_NO_FATAL_FAILURE(ReturnToLevelTwo());
    g.Frames(40);
    ASSERT_EQ(g.Find(kPirates[0]), nullptr);
    HomeAndOnToRow35();
}

TEST_F(Row29ReturnRealFrames, TheShipDestroyedEndsTheGame) {
    ASSERT_NO_FATAL_FAILURE(ThePiratesCome());
    MV2Object* ship = g.Find(kShip);
    MV2Object* pirate = g.Find(kPirates[0]);
    ASSERT_NE(ship, nullptr);
    ASSERT_NE(pirate, nullptr);
    RowDamage(pirate, ship, 100000.0f);
    const uint32_t killed = g.Clock();
    ASSERT_TRUE(g.RunUntil([] { return MV2GameOverActive() != 0; }, 20000)) << "the game is lost";
    EXPECT_GE(g.Clock() - killed, 15000u);
    EXPECT_FALSE(g.Logged("cutscene", kHomeCutScene));
    EXPECT_FALSE(g.Logged("level", 0xFFFFFF));
}

} // namespace

