/*
 * Checks that mission 33 opens the way on only when all six of its flies have reported. Two posts
 * are triggered to bring the flies out, each fly is then reported through the same switch
 * function, and the messages recorded for the way-on object are counted.
 */
#include <gtest/gtest.h>

#include "game/missions/mission33.h"
#include "game/missions/missionprops.h"
#include "game/missions/missions.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

constexpr int32_t kRecordedType = 248, kFlyType = 77, kRow33SensorType = kRowSensorType;
constexpr uint32_t kWayOn = 0x0A000007, kRow33Deposit = 0x0A000005, kExitSwitch = 0x0A00001B;

MissionLevel Level10() {
    MissionLevel level = RowSensorLevel(0x0AFFFFFF, kRecordedType);
    level.types.push_back({kFlyType});
    for (uint32_t id = 0x0A000009; id <= 0x0A00000A; ++id)
        level.objects.push_back({id, kRowPostType, 0, 10, float(id & 0xFF)});
    for (uint32_t id = 0x0A000013; id <= 0x0A000018; ++id)
        level.objects.push_back({id, kRowPostType, float(id & 0xFF), 10, 40});
    level.objects.push_back({kWayOn, kRecordedType, 0, 10, 60});
    level.objects.push_back({kExitSwitch, kRecordedType, 20, 10, 60});
    level.objects.push_back({kRow33Deposit, kRow33SensorType, 40, 10, 60});
    return level;
}

MV2Object* Fly(int32_t i) {
    // The lookup takes an address, so it gets a copy and cannot alter the mission's own reference.
    MV2ObjectRef ref = gMV2Mission33.flies[i];
    return MV2GetObjectRef(&ref);
}

} // namespace

TEST(Mission33Test, TheSixthFlyReportOpensTheWayWhicheverGroupItCameFrom) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(Level10()));
    // The recorded messages are shared between tests, so old ones must go before the counts below.
    RecordedMessages().clear();
    MV2MissionStart(33, 0);
    MV2Mission33SwitchHit(h.Find(0x0A00000A), 1);
    MV2Mission33SwitchHit(h.Find(0x0A000009), 1);
    MV2CurrentLevelWorld world;
    for (int32_t i = 0; i < 6; ++i)
        ASSERT_NE(Fly(i), nullptr) << i;
    // Mixes low and high slots.
    const int32_t order[6] = {3, 0, 4, 1, 2, 5};
    for (int32_t n = 0; n < 6; ++n) {
        // Checked before each report, so opening after the fifth fly would fail here.
        EXPECT_EQ(CountRecorded(int32_t(kWayOn), 12, 1), 0) << n;
        MV2Mission33SwitchHit(Fly(order[n]), 1);
    }
    EXPECT_EQ(CountRecorded(int32_t(kWayOn), 12, 1), 1);
}
