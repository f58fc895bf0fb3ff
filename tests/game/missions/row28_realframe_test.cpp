// Row 28 in the game's own frames on the sample level: the briefing at the console, the console
// left into the run's cut-scene, and the rock-shaft run that the end of the cut-scene's mode
// starts: the craft held at the anchor while obstacles come up the shaft, and after 75 s the
// amphibious craft in the player's hands and the way on to level 2 (row 29's return visit plays
// the way on to row 35). Without its anchor or its craft the run does not start and the player
// keeps the craft it has. The row has no loss.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/creatures/creaturemath.h"
#include "game/missions/mission28.h"
#include "game/missions/missionflow.h"
#include "game/missions/scriptevents.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kCutScene = 0x000CFFFF;
constexpr int32_t kRigType = 4, kCraftType = 15, kAmphibiousType = 84;

// The run's rig, craft, obstacles and anchor (when given), and the run's cut-scene.
RealFrameLevel Shaft(bool anchor, bool craftMade) {
    RealFrameLevel level;
    RowShaftRun(level, anchor, craftMade);
    level.cutScenes.push_back(RowCameraFlight(kCutScene, 2000, {40, 15, 20}, {60, 12, 30}));
    return level;
}

class Row28RealFrames : public ::testing::Test {
protected:
    // Row 28 chosen, its briefing seen, and the console left: the cut-scene plays.
    void ToTheCutScene(bool anchor = true, bool craftMade = true) {
        ASSERT_TRUE(g.Start(Shaft(anchor, craftMade)));
        ASSERT_TRUE(g.StartMission(28));
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 10000)) << "row 28 starts in the console";
        EXPECT_EQ(MV2PendingMission, 42);
        ASSERT_TRUE(RowBriefingThenPlay(g, 42, [this] { return g.Logged("cutscene", kCutScene); }))
            << "the briefing seen, and the console left into the run's cut-scene";
        ASSERT_NE(g.Player(), nullptr);
        EXPECT_EQ(MV2TypeOf(g.Player()), kAmphibiousType) << "the briefing's end gave the amphibious craft";
    }
    // The run from its start to its end: the first elapsed time each obstacle type was seen.
    std::map<int32_t, int32_t> RunToTheEnd() {
        std::map<int32_t, int32_t> first;
        g.RunUntil(
            [&] {
                if (gMV2GameState.current != 15) return true;
                for (int32_t type : {5, 6, 7, 377, 235})
                    if (!first.count(type) && !g.OfType(type).empty()) first[type] = gMV2Mission28.elapsed;
                return false;
            },
            90000, kLongFrameMs);
        return first;
    }
    RealFrameGame g;
};

// The cut-scene's mode entered and left: the run starts only when no mode is requested any
// more; rocks come by their schedule; at the end the amphibious craft and the way to level 2.
TEST_F(Row28RealFrames, TheRunToItsEndGoesOnToLevelTwo) {
    ToTheCutScene();
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(15); }, 20000)) << "the run";
    MV2Object* craft = g.Player();
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(MV2TypeOf(craft), kCraftType);
    EXPECT_EQ(craft->typeHandler, MV2Mission28CraftHandler);
    EXPECT_EQ(g.OfType(kRigType).size(), 1u);
    std::map<int32_t, int32_t> first = RunToTheEnd();
    ASSERT_TRUE(first.count(7));
    EXPECT_LT(first[7], 25000);
    ASSERT_TRUE(first.count(235));
    EXPECT_GE(first[235], 25000);
    // The hard rocks are drawn only in the run's last third, and then only as often as the draw
    // gives them: a run may end with none.
    if (first.count(377)) {
        EXPECT_GE(first[377], 50000);
    }
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("level", 0x02FFFFFF); }, 5000)) << "on to level 2";
    EXPECT_FALSE(g.Logged("restart", 35));
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_EQ(MV2TypeOf(g.Player()), kAmphibiousType);
    EXPECT_TRUE(g.OfType(kCraftType).empty());
    EXPECT_TRUE(g.OfType(kRigType).empty());
}

// Without the anchor, or when the run's craft cannot be made, the run does not start: the mode
// stays play, no rig is left and the player keeps its craft.
TEST_F(Row28RealFrames, WithoutItsAnchorOrItsCraftTheRunDoesNotStart) {
    struct Case {
        const char* name;
        bool anchor, craftMade;
    };
    for (const Case& c : {Case{"no anchor", false, true}, Case{"the craft cannot be made", true, false}}) {
        SCOPED_TRACE(c.name);
        ToTheCutScene(c.anchor, c.craftMade);
        MV2Object* player = g.Player();
        const MV2ObjectHandle handle = player->handle;
        ASSERT_TRUE(g.RunUntil([] { return !MV2MissionNotifyInstalled(28, 4); }, 20000)) << "the mode left";
        g.Run(3000);
        EXPECT_TRUE(RowInMode(0));
        EXPECT_EQ(g.Player(), player);
        EXPECT_TRUE(MV2ObjectHandleAlive(handle));
        EXPECT_TRUE(g.OfType(kRigType).empty());
        g.Stop();
    }
}

} // namespace
