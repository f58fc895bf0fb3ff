/*
 * Checks the swarms and the time limit of mission 16 on a level with two zones 190 units apart.
 * One test looks at where the lures are after twelve seconds, the other at how reaching a zone
 * affects the reminders and the failure. Both depend on the player starting far from either zone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/missions/missions.h"
#include "tests/game/missions/mission_objects.h"
#include "tests/support/mission_harness.h"

namespace {

// Two swarm zones with their spawn marks, far from the player at (100, 20, 100).
MissionLevel Swarms() {
    MissionLevel level;
    level.types = {{59}, {42}, {56}, {55}};
    AddCityObjects(level);
    AddMiningObjects(level);
    level.objects.push_back({0x40292, 55, 10, 5, 10});
    level.objects.push_back({0x40291, 55, 10, 5, 200});
    level.objects.push_back({0x4028D, 55, 12, 5, 12});
    level.objects.push_back({0x4028E, 55, 12, 5, 198});
    return level;
}

std::vector<MV2Object*> OfType(int32_t type) {
    return MissionObjectsOfType(type);
}

} // namespace

TEST(Mission16Test, LuresStayAroundTheirZones) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Swarms()));
    MV2MissionRestart(16);
    h.Run(12000, 500);
    const std::vector<MV2Object*> lures = OfType(42);
    ASSERT_EQ(lures.size(), 12u);
    int32_t nearA = 0, nearB = 0;
    for (MV2Object* lure : lures) {
        const TvV3d& p = lure->matrix->pos;
        // Each comparison adds 0 or 1. The height must lie within 4.81 of 12, from 7.19 to 16.81,
        // and the extra 0.01 on the radius leaves room for rounding. The zones are too far apart
        // for a lure to count in both.
        nearA += std::hypot(p.x - 10.0f, p.z - 10.0f) <= 12.01f && p.y >= 5.0f + 7.0f - 4.81f &&
                 p.y <= 5.0f + 7.0f + 4.81f;
        nearB += std::hypot(p.x - 10.0f, p.z - 200.0f) <= 12.01f;
    }
    EXPECT_EQ(nearA, 6);
    EXPECT_EQ(nearB, 6);
}

// Arriving at 100 s leaves one reminder, and at 200 s two without a failure. The limit therefore
// runs out after 200 s, but within the 420 s of the run that never arrives.
TEST(Mission16Test, TheTimeLimitCountsOnlyUntilAZoneIsReached) {
    const struct {
        uint32_t reachAt; // ms after the start; 0: never
        int32_t reminders, failures;
    } kCases[] = {{0, 2, 1}, {100000, 1, 0}, {200000, 2, 0}};
    for (const auto& c : kCases) {
        MissionHarness h;
        ASSERT_TRUE(h.Load(Swarms()));
        MV2MissionRestart(16);
        for (uint32_t t = 0; t < 420000; t += 500) {
            // Zero means never, and other values must be multiples of 500 to match a step.
            if (c.reachAt && t == c.reachAt) {
                // About 5.4 units from the first zone's centre at (10, 5, 10).
                TvV3d at{15, 5, 12};
                h.Send(h.Player(), 83, 0, reinterpret_cast<intptr_t>(&at));
            }
            h.Step(500);
        }
        EXPECT_EQ(MissionLogCount(h, "shown", 1239), c.reminders) << c.reachAt;
        EXPECT_EQ(MissionLogCount(h, "failed", 1241), c.failures) << c.reachAt;
    }
}
