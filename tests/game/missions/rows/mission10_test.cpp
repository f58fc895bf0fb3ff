/*
 * Checks mission script 10 by sending messages to its objects and reading back the harness log and
 * the global gMV2Rescue record. SetUp only fills in the level description. Start loads it, runs
 * the script's set-up and picks up the three targets. A test that wants a different level
 * therefore has to edit it before Start, and checks on the record make sense only after Start.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/creatures/repairdrone.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/mission10.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/missions/rocks.h"
#include "game/objects/objects.h"
#include "platform/win32/win32.h"
#include "tests/game/missions/mission_objects.h"
#include "tests/support/mission_harness.h"

namespace {

constexpr uint32_t kTarget[3] = {0x60000, 0x60001, 0x60002};
constexpr int32_t kCraftType = 321, kWreckType = 322;

class Mission10Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok());
        level.types.push_back({kCraftType});
        level.types.push_back({kWreckType});
        level.types.push_back({56});
        AddCityObjects(level); // with the drop-point sign 0x20000
        AddMiningObjects(level);
        // Far from the player at (100, 20, 100).
        for (int i = 0; i < 3; i++) level.objects.push_back({kTarget[i], kCraftType, 10.0f + 10 * i, 2, 10});
        // The list order is not the record order: in the wreck test 0x6000C answers to
        // gMV2Rescue.objects[6] and 0x60009 to objects[8].
        for (uint32_t id : {0x60010u, 0x60007u, 0x60008u, 0x6000Cu, 0x6000Du, 0x60009u})
            level.objects.push_back({id, kWreckType, 10, 4, 10});
    }
    void Start() {
        ASSERT_TRUE(h.Load(level));
        gMV2Hud.bannerRow = 0; // a banner left by another test is not this run's
        MV2CallMissionScript(10, nullptr, 256, 0, 0); // the set-up once the sub has left the city
        // The pointers come from the script's own record, so the tests message exactly the objects
        // the script is tracking.
        for (int i = 0; i < 3; i++) target[i] = gMV2Rescue.targets[i].object;
    }
    MissionHarness h;
    MissionLevel level;
    MV2Object* target[3] = {};
};

// The first loss only queues a message. The second shows the losing banner (value 0) at once, but
// the failure itself is logged only after another step, so the two are checked on either side of
// Step(10).
TEST_F(Mission10Test, SecondLossFailsThroughTheLateTimer) {
    Start();
    h.Send(target[0], 4, 0, 0);
    EXPECT_EQ(MissionLogCount(h, "queued", 1031), 1);
    EXPECT_TRUE(h.Log("banner").empty());
    h.Send(target[2], 4, 0, 0);
    EXPECT_EQ(MissionLogCount(h, "banner", 0), 1);
    EXPECT_TRUE(h.Log("failed").empty());
    h.Step(10);
    EXPECT_EQ(MissionLogCount(h, "failed", 1032), 1);
}

// Each threat takes 4000 ms off the deadline, so two of them give 8000. The drone panel's end time
// has to follow the record, and its alarm starts at the current game time. The 30 seconds at the
// end give a second warning time to appear if one had been queued.
TEST_F(Mission10Test, ThreatMovesTheDeadlineAndWarnsOnce) {
    Start();
    const int32_t before = gMV2Rescue.targets[0].deadline;
    h.Send(target[0], 65, 0, 0);
    EXPECT_EQ(gMV2Rescue.targets[0].deadline, before - 4000);
    EXPECT_EQ(gMV2RepairDronePanel.entries[0].endTime, before - 4000);
    EXPECT_EQ(gMV2RepairDronePanel.entries[0].alarmTime, int32_t(MV2GetGameTime()));
    h.Send(target[0], 65, 0, 0); // a second threat while the warning is under way
    EXPECT_EQ(gMV2Rescue.targets[0].deadline, before - 8000);
    h.Run(30000);
    EXPECT_EQ(MissionLogCount(h, "shown", 1026), 1);
}

// Message 44 to wreck eight has no effect while wreck six is pinned. Once six is loose, the same
// message frees records 8 and 5 together and swaps the handler of eight from the rescue one to the
// debris one.
TEST_F(Mission10Test, WreckEightComesLooseOnlyAfterWreckSix) {
    Start();
    MV2Object* six = h.Find(0x6000C);
    MV2Object* eight = h.Find(0x60009);
    ASSERT_NE(eight, nullptr);
    h.Send(eight, 44, 0, intptr_t(h.Player()));
    EXPECT_EQ(gMV2Rescue.objects[8].pinned, 1u);
    EXPECT_EQ(gMV2Rescue.objects[5].pinned, 1u);
    EXPECT_EQ(eight->typeHandler, MV2RescueObjectHandler);
    h.Send(six, 44, 0, intptr_t(h.Player()));
    EXPECT_EQ(gMV2Rescue.objects[6].pinned, 0u);
    h.Send(eight, 44, 0, intptr_t(h.Player()));
    EXPECT_EQ(gMV2Rescue.objects[8].pinned, 0u);
    EXPECT_EQ(gMV2Rescue.objects[5].pinned, 0u);
    EXPECT_EQ(eight->typeHandler, MV2RescueDebrisHandler);
}

// Message 83 moves the wreck to (30, 30, 30), and its next update (message 2) must put it back at
// its placed x 10 and y 4.
TEST_F(Mission10Test, PinnedObjectsStayWhereTheyWerePlaced) {
    Start();
    MV2Object* two = h.Find(0x60007);
    const float away[3] = {30, 30, 30};
    h.Send(two, 83, 0, intptr_t(away));
    h.Step(500);
    h.Send(two, 2, 0, 0);
    EXPECT_FLOAT_EQ(two->matrix->pos.x, 10);
    EXPECT_FLOAT_EQ(two->matrix->pos.y, 4);
}

TEST_F(Mission10Test, UnknownObjectShowsItsBoxAndTouchesNoRecord) {
    Start();
    MV2Object* sign = h.Find(0x20000);
    // A full copy, so that the pinned flag of each record can be compared after the call.
    const MV2RescueMission before = gMV2Rescue;
    PlatformClearMessageBoxes();
    EXPECT_EQ(MV2RescueObjectHandler(sign, 44, 0, 0), 1);
    ASSERT_EQ(h.Boxes().size(), 1u);
    EXPECT_EQ(h.Boxes()[0], "Unhandled object passed to Mv2RescueGetObjectID\n");
    for (int i = 0; i < kMV2RescueObjects; i++) EXPECT_EQ(gMV2Rescue.objects[i].pinned, before.objects[i].pinned);
}

TEST_F(Mission10Test, MissingTargetCountsAsLostWithoutAWord) {
    // The object must go before Start, because that is where the level is loaded.
    std::erase_if(level.objects, [](const MissionObject& o) { return o.scriptId == 0x60001; });
    Start();
    EXPECT_EQ(gMV2Rescue.lost, 1);
    EXPECT_EQ(gMV2Rescue.targets[1].state, uint32_t(kMV2RescueDestroyed));
    EXPECT_TRUE(h.Log("queued").size() == 2u); // 1016 and 1017 only
    // With one target already lost, event 6 for the other two settles the mission, and the closing
    // message 1043 must follow within about six seconds.
    h.Notify(6, target[0], 0);
    h.Notify(6, target[2], 0);
    h.Step(10);
    h.Run(6000);
    EXPECT_EQ(MissionLogCount(h, "shown", 1043), 1);
}

} // namespace
