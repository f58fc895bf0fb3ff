/*
 * Checks mission 14, which is won by delivering a cargo and dealing with a drone, and lost if the
 * cargo fails first. The tests load one small site, restart the mission and then send object
 * messages and script events by hand, so no flying is needed. The last test looks at the handler
 * the mission puts in front of a guarded object's own, which has to survive repeated restarts and
 * be taken off at shutdown.
 */
#include <gtest/gtest.h>

#include "game/missions/missions.h"
#include "tests/game/missions/mission_objects.h"
#include "tests/support/mission_harness.h"

namespace {

MissionLevel CargoSite() {
    MissionLevel level;
    // Type 350 has no object in the level; it is listed so that Drone can create one during the
    // test.
    level.types = {{55}, {42}, {45}, {350}, {60}};
    AddCityObjects(level);
    AddMiningObjects(level);
    level.objects.push_back({0x40281, 45, 20, 5, 20});  // the cargo
    level.objects.push_back({0x230006, 55, 22, 5, 20}); // where the cargo is put
    level.objects.push_back({0x40049, 60, 30, 5, 30});  // the guarded object
    level.objects.push_back({0x40247, 55, 25, 5, 25});
    level.objects.push_back({0x4006A, 55, 35, 5, 35});
    level.objects.push_back({0x230000, 55, 40, 5, 40});
    level.objects.push_back({0x20000, 55, 45, 5, 45});
    return level;
}

MV2Object* Drone() {
    const float at[3] = {50, 5, 50};
    return MV2CreateObject(350, at, nullptr);
}

} // namespace

// Message 93 marks the cargo as delivered, and events 11 and 21 complete the drone's part.
// Whichever part comes second must raise the single winning banner. The drone's message depends on
// the order: 1085 if the cargo is already in, 1086 if it is still awaited.
TEST(Mission14Test, DeliveryAndTheDroneWinInEitherOrder) {
    for (const bool cargoFirst : {true, false}) {
        MissionHarness h;
        ASSERT_TRUE(h.Load(CargoSite()));
        MV2MissionRestart(14);
        // Drops what the set-up logged, so the banner and message counts below belong to the
        // events sent here.
        h.ClearLog();
        MV2Object* cargo = h.Find(0x40281);
        ASSERT_NE(cargo, nullptr);
        h.Notify(11, cargo, reinterpret_cast<intptr_t>(h.Player())); // the magnet takes it
        MV2Object* drone = Drone();
        ASSERT_NE(drone, nullptr);
        if (cargoFirst) h.Send(cargo, 93, 0, 0);
        h.Notify(11, drone, 0);
        h.Notify(21, drone, 0);
        EXPECT_EQ(h.Log("banner").size(), cargoFirst ? 1u : 0u);
        EXPECT_EQ(MissionLogCount(h, "shown", 1085), cargoFirst ? 1 : 0);
        EXPECT_EQ(MissionLogCount(h, "shown", 1086), cargoFirst ? 0 : 1);
        if (!cargoFirst) h.Send(cargo, 93, 0, 0);
        ASSERT_EQ(h.Log("banner").size(), 1u) << cargoFirst;
        EXPECT_EQ(h.Log("banner")[0].value, 1);
        // Event 7 for the player then moves on to mission 15.
        h.Notify(7, h.Player(), 0);
        ASSERT_FALSE(h.Log("restart").empty());
        EXPECT_EQ(h.Log("restart").back().value, 15);
    }
}

// The cargo reporting its failure (message 47 without a second parameter) or destroyed.
TEST(Mission14Test, ACargoFailureLosesOnlyBeforeDelivery) {
    // Four combinations: either message must log failure 1193 once before delivery and not at all
    // after it.
    for (const int32_t message : {47, 4})
        for (const bool delivered : {false, true}) {
            MissionHarness h;
            ASSERT_TRUE(h.Load(CargoSite()));
            MV2MissionRestart(14);
            MV2Object* cargo = h.Find(0x40281);
            if (delivered) h.Send(cargo, 93, 0, 0);
            h.Send(cargo, message, 0, 0);
            EXPECT_EQ(MissionLogCount(h, "failed", 1193), delivered ? 0 : 1) << message << " " << delivered;
        }
}

// A restart that saved the guard itself as the object's own handler would make the guard call
// itself without end on the next update. Three restarts in a row provoke this, and the step then
// sends updates down the chain.
TEST(Mission14Test, ARestartNeverMakesTheGuardCallItself) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(CargoSite()));
    MV2Object* guarded = h.Find(0x40049);
    // Saved before the first restart, while the object still has the handler it was loaded with.
    const MV2ObjectHandler own = guarded->typeHandler;
    for (int32_t i = 0; i < 3; ++i)
        MV2MissionRestart(14);
    EXPECT_NE(guarded->typeHandler, own);
    h.Step(100); // updates run through the guard into the object's own handler
    MV2ShutdownMissionScripts();
    EXPECT_EQ(guarded->typeHandler, own);
    MV2MissionRestart(14);
    h.Send(guarded, 4, 0, 0); // destroyed: the guard reports and steps aside
    EXPECT_EQ(MissionLogCount(h, "queued", 766), 1);
}
