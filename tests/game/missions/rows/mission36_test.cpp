/*
 * Plays the script of mission 36 in the harness and judges it by the logged messages, the mission
 * timers and the raider slots in gMV2Mission36. One test loads only the city and mining objects,
 * so that the raid times out; the other two load Level1 with a different player craft and
 * position. A level has to be loaded before the mission starts, and game time then advances
 * through Run and Step.
 */
#include <gtest/gtest.h>

#include "game/missions/mission36.h"
#include "game/missions/missions.h"
#include "game/objects/levels.h"
#include "shell/gamestate.h"
#include "tests/support/mission_harness.h"

namespace {

constexpr int32_t kRow36PostType = 302;

// Each comparison adds 0 or 1, so an empty log gives 0.
int32_t Count(const std::vector<MissionLogEntry>& log, intptr_t value) {
    int32_t n = 0;
    for (const MissionLogEntry& e : log)
        n += e.value == value;
    return n;
}

// Level 1 with the boundary, the guard posts and the patrol posts of the raid.
MissionLevel Level1(int32_t playerType) {
    MissionLevel level;
    level.levelId = 0x01FFFFFF;
    level.playerType = playerType;
    // The player stands at x = 60, 10 units from the boundary at x = 50. A test that must not
    // begin at the border moves the player away before loading.
    level.playerPosition[0] = 60, level.playerPosition[1] = 10, level.playerPosition[2] = 20;
    level.types.push_back({kRow36PostType});
    level.types.push_back({56});
    level.types.push_back({1});
    level.objects.push_back({0x01000006, kRow36PostType, 50, 10, 20}); // the boundary
    // The low byte of the id becomes the z position, which keeps the posts apart: 0x13 gives 19
    // and 0x12 gives 18.
    for (uint32_t id : {0x01060013u, 0x01060014u, 0x01060015u, 0x01060012u})
        level.objects.push_back({id, kRow36PostType, 30, 10, float(id & 0xFF)});
    return level;
}

} // namespace

TEST(Mission36Test, WithoutLevelOneForTenMinutesTheRaidFails) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    MissionLevel level;
    AddCityObjects(level);
    AddMiningObjects(level);
    ASSERT_TRUE(h.Load(level));
    MV2MissionStart(36, 0);
    EXPECT_EQ(MV2PendingMission, 51);
    // The clock is checked on both sides of each limit: nothing has failed at 300 s, the warning
    // is there by 303 s, the raid still stands at 601 s and has failed by 604 s.
    h.Run(300000, 1000);
    EXPECT_TRUE(h.Log("failed").empty());
    h.Run(3000, 1000);
    EXPECT_EQ(Count(h.Log("shown"), 1314), 1);
    h.Run(298000, 1000);
    EXPECT_TRUE(h.Log("failed").empty());
    h.Run(3000, 1000);
    ASSERT_EQ(h.Log("failed").size(), 1u);
    EXPECT_EQ(h.Log("failed")[0].value, 1316);
    EXPECT_EQ(MV2CountMissionTimers(36, 256), 0);
}

TEST(Mission36Test, TheBonusCraftHasNoPatrolAndOneHintBeforeTheAmbush) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Level1(329)));
    MV2MissionStart(36, 0);
    bool patrolArmed = false;
    for (int i = 0; i < 200; ++i) {
        h.Step(500);
        // Looked at after every step, because a timer that was armed and ran out would not show at
        // the end.
        patrolArmed = patrolArmed || MV2CountMissionTimers(36, 267) > 0;
    }
    EXPECT_FALSE(patrolArmed);
    EXPECT_EQ(Count(h.Log("shown"), 1324), 1);
    // The ambush follows the hint 60 s later, the locks still shut: it says the lock step (told
    // first as the border was crossed), never that the locks are open.
    EXPECT_EQ(Count(h.Log("shown"), 1325), 0);
    uint32_t hint = 0;
    std::vector<uint32_t> locks;
    for (const MissionLogEntry& e : h.Log("shown")) {
        if (e.value == 1324) hint = e.time;
        if (e.value == 1326) locks.push_back(e.time);
    }
    ASSERT_EQ(locks.size(), 2u);
    // The times are unsigned, so a lock message logged before the hint would wrap to a huge
    // difference and fail here too.
    EXPECT_LT(locks[0] - hint, 1000u);
    EXPECT_GE(locks[1] - hint, 60000u);
    EXPECT_LT(locks[1] - hint, 61000u);
    for (int32_t slot = 1; slot <= 3; ++slot)
        EXPECT_NE(MV2GetObjectRef(&gMV2Mission36.raiders[slot]), nullptr) << slot;
}

TEST(Mission36Test, ARaiderSeenMissingWaitsTenSeconds) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    MissionLevel level = Level1(1);
    level.playerPosition[0] = 500; // far from the boundary: the script waits at the approach
    ASSERT_TRUE(h.Load(level));
    MV2MissionStart(36, 0);
    h.Step(1000);
    {
        MV2CurrentLevelWorld world;
        MV2Mission36PlaceLeadCraft(0x01060013, 3);
    }
    ASSERT_NE(MV2GetMissionObjectA(), nullptr);
    // Setting the route state and calling step 266 by hand brings up the raiders without flying
    // the approach.
    gMV2Mission36.routeState = 0x01060012;
    MV2CallMissionScript(36, nullptr, 266, 0, 0);
    h.Run(30000, 500);
    for (int32_t slot = 2; slot < 7; ++slot)
        ASSERT_NE(MV2GetObjectRef(&gMV2Mission36.raiders[slot]), nullptr) << slot;
    h.Send(MV2GetObjectRef(&gMV2Mission36.raiders[4]), 4, 0, 0);
    const uint32_t killed = h.Time();
    // The 30 s limit ends the wait if no replacement comes; the assertion after the loop then
    // reports it.
    while (!MV2GetObjectRef(&gMV2Mission36.raiders[4]) && h.Time() < killed + 30000)
        h.Step(500);
    ASSERT_NE(MV2GetObjectRef(&gMV2Mission36.raiders[4]), nullptr);
    EXPECT_GE(h.Time() - killed, 10000u);
    // The ten seconds count from when the gap is noticed, not from the kill, so the upper bound
    // leaves 5.5 s more.
    EXPECT_LE(h.Time() - killed, 15500u);
}
