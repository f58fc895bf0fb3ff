/*
 * Checks the choice of mission 34's recovery timer from an energy ratio, and plays mission 15
 * through to its win. The mission 15 test runs twice, with and without a visit to the site, and
 * reads the harness's logs of objectives, shown rows, banners and restarts.
 */
#include <gtest/gtest.h>

#include "game/creatures/scarab.h"
#include "game/missions/mission34.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

bool Shown(const MissionHarness& h, intptr_t id) {
    return MissionLogCount(h, "shown", id) > 0;
}

std::vector<MV2Object*> ObjectsOfType(int32_t type) {
    return MissionObjectsOfType(type);
}

} // namespace

TEST(Mission34Test, RecoveryTimerFollowsTheBossEnergyRatio) {
    // The ratios sit close on both sides of each change: 0.67 still gives 256 and 0.66 gives 257,
    // then 0.34 gives 257 and 0.33 gives 258.
    const struct {
        float ratio;
        int32_t timer;
    } kCases[] = {{1.0f, 256}, {0.67f, 256}, {0.66f, 257}, {0.5f, 257}, {0.34f, 257},
                  {0.33f, 258}, {0.1f, 258}, {0.0f, 258}};
    for (const auto& c : kCases)
        EXPECT_EQ(MV2Mission34RecoveryTimer(c.ratio), c.timer) << c.ratio;
}

TEST(Mission15Test, WinsOnlyOnTheTargetKillAndTheSiteStopsTheReminder) {
    for (bool reachSite : {false, true}) {
        MissionHarness h;
        ASSERT_TRUE(h.ok());
        MissionLevel level = RowCityLevel({369});
        level.objects.push_back({35, kRowPostType, 20, 10, 20});
        level.objects.push_back({36, kRowPostType, 200, 10, 200});
        level.objects.push_back({7, 369, 30, 10, 30});
        ASSERT_TRUE(h.Load(level));
        MV2MissionStart(15, 0);
        EXPECT_EQ(MV2PendingMission, 22);
        h.Notify(13, nullptr, 0);
        h.Notify(8, nullptr, 0);
        ASSERT_FALSE(h.Log("objective").empty());
        EXPECT_EQ(h.Log("objective").back().value, reinterpret_cast<intptr_t>(h.Find(35)));
        if (reachSite) {
            MV2CurrentLevelWorld world;
            // One unit from object 35, the current objective.
            TvV3d at{21, 10, 20};
            MV2ObjectSendMessage(h.Player(), 83, 0, reinterpret_cast<intptr_t>(&at.x));
        }
        // Long enough for the reminder, row 1375, to appear if the site was not reached.
        h.Run(301000, 1000);
        EXPECT_EQ(Shown(h, 1375), !reachSite);
        EXPECT_TRUE(h.Log("banner").empty());
        h.Kill(h.Find(36), h.Player()); // not the target
        EXPECT_TRUE(h.Log("banner").empty());
        MV2Object* target = nullptr;
        {
            MV2CurrentLevelWorld world;
            for (MV2Object* o : ObjectsOfType(369))
                if (o->flags & kMV2ObjectMissionOwned) target = o;
        }
        ASSERT_NE(target, nullptr);
        h.Kill(target, h.Player());
        ASSERT_EQ(h.Log("banner").size(), 1u);
        EXPECT_EQ(h.Log("banner")[0].value, 1);
        EXPECT_TRUE(Shown(h, 1378));
        h.Run(3000, 1000);
        // The kill brings the banner in both rounds, but a restart follows in this time only if
        // the site was visited.
        EXPECT_EQ(h.Log("restart").size(), reachSite ? 1u : 0u);
    }
}
