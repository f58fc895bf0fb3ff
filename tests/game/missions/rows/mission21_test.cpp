/*
 * Plays rows 21 and 22 on small hand-built levels and judges them by their timers, their global
 * state and the log of shown messages. The row 21 tests start the row, swap notice 13 for notice 8
 * as the end of the briefing would, place the sub, send notice 8 and let time run. The row 22
 * tests share a fixture whose objects stand at places derived from their ids, and call the script
 * or the switch actions directly. Level switches are global, so the fixture clears them before and
 * after every test.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/missions/mission21.h"
#include "game/missions/missionflow.h"
#include "game/missions/missions.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "tests/game/missions/mission_objects.h"
#include "tests/support/mission_harness.h"

namespace {

TEST(Mission21Test, WaitsWhileThePlayerStaysFifteenUnitsAboveTheWayPoint) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    MissionLevel level;
    AddCityObjects(level);
    AddMiningObjects(level);
    // This way-point is A: its y of 5 puts the limit at 5 + 15 = 20.
    level.objects.push_back({0x40246, kMissionSignType, 100, 5, 100});
    level.objects.push_back({0x40264, kMissionSignType, 100, 0, 120});
    ASSERT_TRUE(h.Load(level));
    MV2CallMissionScript(21, nullptr, 1, 0, 0);
    EXPECT_EQ(MV2PendingMission, 31);
    EXPECT_TRUE(MV2MissionNotifyInstalled(21, 13));
    // After the briefing (whose craft selection is the loadout's business) the player leaves
    // the console.
    MV2MissionRemoveNotify(21, 13);
    MV2MissionInstallNotify(21, 8);
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_NE(sub, nullptr);
    const float atLimit[3] = {100, 20, 100}; // exactly A.y + 15
    h.Send(sub, 83, 0, intptr_t(atLimit));
    h.Notify(8, nullptr, 0);
    EXPECT_EQ(MV2PendingMission, 0);
    // Long enough for the briefing's follow-up to run and the polling to begin; 1111 must still
    // appear just once, however often the row polls.
    h.Run(40000, 500);
    EXPECT_EQ(gMV2Mission21.waiting, 1);
    EXPECT_EQ(MissionLogCount(h, "shown", 1111), 1);
    EXPECT_EQ(MissionLogCount(h, "shown", 1115), 0);
    // Only 0.1 under the limit of 20. Since 20 itself kept the row waiting, the comparison has to
    // be strict.
    const float lower[3] = {100, 19.9f, 100};
    h.Send(sub, 83, 0, intptr_t(lower));
    h.Run(1000, 500);
    EXPECT_EQ(gMV2Mission21.waiting, 0);
    EXPECT_EQ(MissionLogCount(h, "shown", 1115), 1);
    // Level 3 is not loaded: the row keeps polling and never goes on.
    h.Run(5000, 500);
    EXPECT_EQ(MissionLogCount(h, "restart", 22), 0);
}

// The way-point gone with its level: the row does not judge the player's depth against whatever
// took its memory, and goes on waiting.
TEST(Mission21Test, AGoneWayPointIsNotPassed) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    MissionLevel level;
    AddCityObjects(level);
    level.objects.push_back({0x40246, kMissionSignType, 100, 5, 100});
    level.objects.push_back({0x40264, kMissionSignType, 100, 0, 120});
    ASSERT_TRUE(h.Load(level));
    ASSERT_EQ(MV2MissionStart(21, 0), 1);
    MV2MissionRemoveNotify(21, 13);
    MV2MissionInstallNotify(21, 8);
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_NE(sub, nullptr);
    const float above[3] = {100, 30, 100};
    h.Send(sub, 83, 0, intptr_t(above));
    h.Notify(8, nullptr, 0);
    h.Run(21000, 500);
    ASSERT_EQ(gMV2Mission21.waiting, 1);
    // Message 4 destroys the way-point while the row is already waiting on it.
    h.Send(h.Find(0x40246), 4, 0, 0);
    {
        MV2CurrentLevelWorld world;
        const float high[3] = {100, 100, 100};
        // Eight new objects of the same type make it likely that one lands in the freed memory.
        // Read as the way-point, an object at y 100 would move the limit to 115, and the player at
        // 30 would wrongly count as low enough.
        for (int32_t i = 0; i < 8; ++i) ASSERT_NE(MV2CreateObject(kMissionSignType, high, nullptr), nullptr);
    }
    h.Run(5000, 500);
    EXPECT_EQ(gMV2Mission21.waiting, 1);
    EXPECT_EQ(MissionLogCount(h, "shown", 1115), 0);
}

class Mission22Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok());
        MV2ResetLevelSwitches();
        level.levelId = 0x03FFFFFF;
        level.types.push_back({270});
        level.types.push_back({kMissionSignType});
        // The low byte of the id becomes x, so a test can tell from a crawler's x which post it
        // was parked on: 0x3070002 stands at x 2.
        for (uint32_t id : {0x3040000u, 0x3040003u, 0x3040005u, 0x3070000u, 0x3070001u, 0x3070002u,
                            0x3070003u, 0x3070004u, 0x3070005u, 0x302002Eu, 0x302001Fu})
            level.objects.push_back({id, kMissionSignType, float(id & 0xFF), 3, 10});
        ASSERT_TRUE(h.Load(level));
    }
    void TearDown() override { MV2ResetLevelSwitches(); }
    MissionHarness h;
    MissionLevel level;
};

TEST_F(Mission22Test, StageSetUpRunsOnlyWhileSwitch21IsClear) {
    for (int set = 1; set >= 0; set--) {
        SCOPED_TRACE(set);
        // Timers left by the previous pass would spoil the count, so each pass starts from none.
        MV2MissionKillTimers(22);
        if (set) MV2SetLevelSwitch(21, 0);
        else MV2ClearLevelSwitch(21);
        MV2CallMissionScript(22, nullptr, 256, 0, 0);
        EXPECT_EQ(MV2CountMissionTimers(22, 262), set ? 0 : 1);
    }
}

TEST_F(Mission22Test, EachSwitchActionRebuildsItsStage) {
    // Planted by hand, so that its absence below shows that the action for switch 22 kills the
    // running set-up timer.
    MV2MissionSetTimer(22, 262, 1000);
    MV2RunLevelSwitchAction21To24(22);
    EXPECT_EQ(MV2CountMissionTimers(22, 262), 0);
    EXPECT_EQ(MV2CountMissionTimers(22, 267), 1);
    MV2Object* second = MV2Mission22Crawler(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->scriptId, 0x3120001);
    EXPECT_FLOAT_EQ(second->matrix->pos.x, 0x02); // parked on way-point 0x3070002, which went
    for (uint32_t gone : {0x3070002u, 0x3070003u, 0x302002Eu, 0x302001Fu}) EXPECT_EQ(h.Find(gone), nullptr);
    EXPECT_EQ(gMV2Mission22.stageFlags[0], 1);
    // An x of 3 means a post whose id ends in 03; the first crawler is moved as well when the
    // second appears.
    EXPECT_FLOAT_EQ(MV2Mission22Crawler(0)->matrix->pos.x, 0x03);

    MV2RunLevelSwitchAction21To24(23);
    ASSERT_NE(MV2Mission22Crawler(2), nullptr);
    EXPECT_EQ(MV2Mission22Crawler(2)->scriptId, 0x3120002);
    EXPECT_EQ(MV2Mission22Crawler(1), second); // the third crawler leaves the second in place
    EXPECT_EQ(h.Find(0x3070001), nullptr);
    // The 267 timer begun by the previous stage must not outlive it.
    EXPECT_EQ(MV2CountMissionTimers(22, 267), 0);

    MV2RunLevelSwitchAction21To24(24);
    ASSERT_NE(MV2Mission22Crawler(3), nullptr);
    EXPECT_FLOAT_EQ(MV2Mission22Crawler(3)->matrix->pos.x, 0x00);
    EXPECT_EQ(h.Find(0x3070004), nullptr);
    EXPECT_NE(MV2Mission22Crawler(2), nullptr);

    // The first stage starts the set-up again (its actors come from cut-scene records).
    MV2RunLevelSwitchAction21To24(21);
    EXPECT_EQ(MV2CountMissionTimers(22, 262), 1);
}

} // namespace
