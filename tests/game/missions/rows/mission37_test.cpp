/*
 * Runs missions 37 and 11 on the same small city level. For mission 37 it adds spores around the
 * player and follows their total weight as they join, are destroyed by the leash or hold back
 * further spawning. For mission 11 it checks the handler hook on the console object and the events
 * that lead to mission 12. Many steps are called straight through MV2CallMissionScript, so the
 * mission must have been started first.
 */
#include <gtest/gtest.h>

#include "game/missions/mission37.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

constexpr int32_t kRow37PostType = kRowPostType;

MissionLevel Row37Level0() {
    MissionLevel level = RowCityLevel({353, 354});
    level.objects.push_back({0x00040246, kRow37PostType, 100, 0, 100});   // home
    level.objects.push_back({0x00040264, kRow37PostType, 150, 20, 150});  // spawn point
    level.objects.push_back({0x00040263, kRow37PostType, 120, 20, 120});  // row 11's target
    level.objects.push_back({0x00200005, kRow37PostType, 60, 5, 60});     // the console object
    return level;
}

int32_t SporesAlive() {
    return int32_t(MissionObjectsOfType(353).size() + MissionObjectsOfType(354).size());
}

MV2Object* Spore(MissionHarness& h, int32_t type, float distance) {
    MV2CurrentLevelWorld world;
    (void)h;
    const float* p = &MV2GetPlayerSub()->matrix->pos.x;
    // The offset is along x alone, so the spore's distance from the player is exactly the one
    // asked for.
    const float at[3] = {p[0] + distance, p[1], p[2]};
    MV2Object* spore = MV2CreateObject(type, at, nullptr);
    // Notification 18 tells the scripts of the new spore; after it the tests expect the spore to
    // have the leash handler and to count in sporeWeight.
    if (spore) MV2NotifyScripts(spore, 18, 0);
    return spore;
}

} // namespace

TEST(Mission37Test, SporesJoinWithTheirWeightAndLeaveBeyondTheLeash) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row37Level0()));
    MV2MissionStart(37, 0);
    EXPECT_EQ(MV2PendingMission, 52);
    MV2CallMissionScript(37, nullptr, 11, 8, 0); // the player left the console
    ASSERT_EQ(h.Log("shown").size(), 1u);
    EXPECT_EQ(h.Log("shown")[0].value, 1346);
    EXPECT_EQ(MV2PendingMission, 0);

    // The cases close in on the leash from both sides: 30.5 units is kept and 31.5 is not. Both
    // types appear on each side, so the limit is not tied to one type.
    const struct {
        int32_t type;
        float distance;
        bool kept;
    } kCases[] = {{353, 10.0f, true}, {354, 30.5f, true}, {353, 31.5f, false}, {354, 60.0f, false}};
    int32_t weight = 0;
    std::vector<std::pair<MV2Object*, bool>> spores;
    for (const auto& c : kCases) {
        MV2Object* spore = Spore(h, c.type, c.distance);
        ASSERT_NE(spore, nullptr);
        EXPECT_EQ(spore->typeHandler, MV2SporeLeashHandler);
        // Type 353 weighs 2 and type 354 weighs 1, so the four cases add up to 6.
        weight += c.type == 353 ? 2 : 1;
        spores.push_back({spore, c.kept});
    }
    EXPECT_EQ(gMV2Mission37.sporeWeight, weight);
    for (size_t i = 0; i < spores.size(); ++i) {
        // Taken before the update, which may destroy the spore.
        const MV2ObjectHandle handle = spores[i].first->handle;
        h.Send(spores[i].first, 2, 0, 0); // the update
        EXPECT_EQ(MV2ObjectHandleAlive(handle) != 0, spores[i].second) << i;
    }
    // The spores destroyed by the leash report to the mission and lower the weight.
    EXPECT_EQ(gMV2Mission37.sporeWeight, 3);
}

TEST(Mission37Test, NoSporeIsPlacedWhileTheWeightIsElevenOrMore) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row37Level0()));
    MV2MissionStart(37, 0);
    MV2CallMissionScript(37, nullptr, 11, 8, 0); // the player left the console
    // Five spores of weight 2 and one of weight 1 give 11, exactly the weight at which placing
    // must stop.
    for (int i = 0; i < 5; ++i)
        Spore(h, 353, 5.0f);
    Spore(h, 354, 5.0f);
    ASSERT_EQ(gMV2Mission37.sporeWeight, 11);
    const int32_t before = SporesAlive();
    // Repeated so that a single call that happened to place nothing cannot pass the test.
    for (int i = 0; i < 20; ++i)
        MV2CallMissionScript(37, nullptr, 261, 0, 0);
    {
        MV2CurrentLevelWorld world;
        EXPECT_EQ(SporesAlive(), before);
    }
    // The spawn step keeps coming back while the chase is on.
    EXPECT_GE(MV2CountMissionTimers(37, 261), 1);
}

TEST(Mission11Test, TheConsoleHookForwardsToTheOwnHandlerAndGoesAtShutDown) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row37Level0()));
    MV2MissionStart(11, 0);
    // Read before the hook goes in, to compare with the saved handler now and the restored one at
    // the end.
    const MV2ObjectHandler own = MV2GetObjectTypeHandler(kRow37PostType);
    {
        MV2CurrentLevelWorld world;
        MV2CallMissionScript(11, nullptr, 11, 7, 0); // the player entered the city
    }
    MV2Object* console = h.Find(0x00200005);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->typeHandler, MV2Mission11ConsoleHook);
    EXPECT_EQ(gMV2Mission11.savedHandler, own);
    // Had the hook saved itself as the handler to forward to, this call would never return.
    EXPECT_EQ(h.Send(console, 96, 0, 0), 0); // forwarded to its own handler, not to itself
    EXPECT_EQ(console->typeHandler, MV2Mission11ConsoleHook); // no control used: still waiting
    {
        MV2CurrentLevelWorld world;
        // Shutting down must put the object's own handler back, or the console would go on calling
        // into a mission that has ended.
        MV2ShutdownMissionScripts();
    }
    EXPECT_EQ(console->typeHandler, own);
}

TEST(Mission11Test, TheTargetsDestructionAndLevelOneLeadOn) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Row37Level0()));
    MV2MissionStart(11, 0);
    h.Run(30000, 500);
    EXPECT_GE(h.Log("shown").size(), 1u);
    EXPECT_EQ(h.Log("shown")[0].value, 973);
    h.Send(h.Find(0x00040263), 4, 0, 0);
    EXPECT_EQ(gMV2Mission11.targetDestroyed, 1u);
    h.Run(2000, 500);
    bool queued983 = false;
    // Other messages may be queued as well, so the whole log is searched for 983.
    for (const MissionLogEntry& e : h.Log("queued"))
        queued983 = queued983 || e.value == 983;
    EXPECT_TRUE(queued983);
    // Notification 15 carries a level id. Level 0 must not move the campaign on; level 1 restarts
    // it at mission 12.
    h.Notify(15, nullptr, 0x00FFFFFF);
    EXPECT_TRUE(h.Log("restart").empty());
    h.Notify(15, nullptr, 0x01FFFFFF);
    ASSERT_EQ(h.Log("restart").size(), 1u);
    EXPECT_EQ(h.Log("restart")[0].value, 12);
}
