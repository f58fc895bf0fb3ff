/*
 * Plays row 9 on the mission harness with a small city level whose posts stand in for the places
 * the mission looks up. Each test loads that level, starts the mission and runs time forward,
 * since raiders, the defence and the friendly craft appear only as it passes. Results are read
 * from the harness log and the shared gMV2Mission9 state.
 */
#include <gtest/gtest.h>

#include "game/missions/mission9.h"
#include "game/missions/missions.h"
#include "game/objects/levels.h"
#include "shell/gamestate.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

constexpr int32_t kRow9PostType = kRowPostType;

MissionLevel Row9Level0() {
    MissionLevel level = RowCityLevel({56, 0});
    level.objects.push_back({0x00040069, kRow9PostType, 150, 10, 150}); // the defended object
    level.objects.push_back({0x00040262, kRow9PostType, 190, 10, 150}); // the raiders' default place
    level.objects.push_back({0x00040059, kRow9PostType, 100, 10, 150});
    level.playerPosition[0] = 20, level.playerPosition[2] = 20;
    return level;
}

// A slot counts only if it holds an object whose handle is still alive, so a pointer left by a
// dead raider is not counted.
int32_t LiveRaiders() {
    int32_t n = 0;
    for (const MV2ObjectRef& ref : gMV2Mission9.raiders)
        n += ref.object && MV2ObjectHandleAlive(ref.handle);
    return n;
}

} // namespace

TEST(Mission9Test, TheFifteenthKillWinsWithFourRaidersAtATime) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row9Level0()));
    MV2MissionStart(9, 0);
    h.Run(25000, 500);
    EXPECT_EQ(LiveRaiders(), 4);
    for (int kill = 1; kill <= 15; ++kill) {
        MV2Object* raider = nullptr;
        for (MV2ObjectRef& ref : gMV2Mission9.raiders)
            if (!raider && ref.object && MV2ObjectHandleAlive(ref.handle)) raider = ref.object;
        ASSERT_NE(raider, nullptr) << kill;
        EXPECT_TRUE(h.Log("banner").empty()) << kill;
        h.Kill(raider, h.Player());
        // Nothing runs between the kill and this count, so a replacement must be there once Kill
        // returns. Kill 11 still leaves 4; kill 12 leaves 3, as all 15 have spawned.
        EXPECT_EQ(LiveRaiders(), std::min(4, 15 - kill)) << kill;
    }
    EXPECT_EQ(gMV2Mission9.raidersSpawned, 15);
    ASSERT_EQ(h.Log("banner").size(), 1u);
    EXPECT_EQ(h.Log("banner")[0].value, 1);
}

TEST(Mission9Test, KeepingAwayWarnsAtSixtySecondsAndFailsAtOneHundredTwenty) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row9Level0()));
    MV2MissionStart(9, 0);
    RowMovePlayer(h, 150, 170); // at the defence
    h.Run(12000, 500);
    ASSERT_EQ(gMV2Mission9.defenceJoined, 1u);
    RowMovePlayer(h, 20, 20);
    // No failure may be logged 58 s after leaving the defence; 943 must be by 61 s.
    h.Run(58000, 500);
    EXPECT_TRUE(h.Log("failed").empty());
    bool warned = false;
    for (const MissionLogEntry& e : h.Log("shown"))
        warned = warned || e.value == 932;
    EXPECT_TRUE(warned);
    h.Run(3000, 500);
    ASSERT_EQ(h.Log("failed").size(), 1u);
    EXPECT_EQ(h.Log("failed")[0].value, 943);
}

TEST(Mission9Test, FriendlyCraftLoseHalfOfWhatAThreatReports) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row9Level0()));
    MV2MissionStart(9, 0);
    h.Run(30000, 500); // the defence starts and craft A comes from the city
    MV2Object* a = MV2GetMissionObjectA();
    ASSERT_NE(a, nullptr);
    // The order matters: each loss is measured from the energy the previous case left. 70 follows
    // 90, so half of the 20 lost comes back, giving 80; the final 90 is a rise from 80 and stays.
    const struct {
        float energyBefore;
        int32_t message; // 65 from the player, 76 from an object
        float energyAfter;
    } kCases[] = {{100.0f, 76, 100.0f}, {80.0f, 76, 90.0f}, {70.0f, 65, 80.0f}, {90.0f, 76, 90.0f}};
    for (const auto& c : kCases) {
        a->energy = c.energyBefore;
        h.Send(a, c.message, 0, 0);
        EXPECT_FLOAT_EQ(a->energy, c.energyAfter) << c.energyBefore;
    }
}
