/*
 * Runs mission 12 against a table of player movements and compares the exact times at which its
 * messages are shown. Each case loads a fresh level, restarts the mission and steps it in 100 ms
 * frames, moving the player before the start or at a set moment. The times come from the harness
 * log, so a change to the step size can shift the expected values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "game/missions/missions.h"
#include "game/objects/levels.h"
#include "shell/gamemain.h"
#include "tests/game/missions/game_frames.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

constexpr uint32_t kSite = 0x1040002, kApproach = 0x1040001, kSpawn = 0x1040000,
                   kWatched = 0x104003D;
constexpr int32_t kSensorType = 55;

MissionLevel Level() {
    MissionLevel level;
    level.levelId = 0x01FFFFFF;
    level.types.push_back({56});
    level.types.push_back({kSensorType});
    level.types.push_back({5});
    level.objects.push_back({kSite, 5, 10, 5, 10});
    level.objects.push_back({kApproach, 5, 40, 5, 10});
    level.objects.push_back({kSpawn, 5, 10, 5, -30}); // behind the camera: not seen
    level.objects.push_back({kWatched, kSensorType, 12, 5, 10});
    // About 198 units from the site on the ground, so the player is near neither point until a
    // case moves him.
    level.playerPosition[0] = 150, level.playerPosition[1] = 5, level.playerPosition[2] = 150;
    return level;
}

// Keeps the log's order, so a result can be compared directly with a list of expected times.
std::vector<uint32_t> TimesOf(const MissionHarness& h, intptr_t id) {
    std::vector<uint32_t> times;
    for (const MissionLogEntry& e : h.Log("shown"))
        if (e.value == id) times.push_back(e.time);
    return times;
}

struct Case {
    const char* name;
    // Must be a multiple of 100 below runMs, since the loop tests it for equality with its own
    // clock.
    std::optional<uint32_t> reachSiteAt;  // the player comes within 15 units of the site
    bool waitNearApproach;                // the player waits by the approach point
    uint32_t runMs;
    std::vector<uint32_t> times1002;      // when "no approach / arrived" is said
    std::vector<uint32_t> times998;
};

TEST(Mission12Test, ApproachWarningsAndTheEnd) {
    const Case cases[] = {
        {"arrives at 20 s", 20000, false, 30000, {21000}, {}},
        {"never approaches", std::nullopt, false, 70000, {61000}, {}},
        {"waits by the approach point", std::nullopt, true, 100000, {},
         {31000, 62000, 93000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionHarness h;
        ASSERT_TRUE(h.Load(Level()));
        // Two units from the approach point but about 30 from the site, so waiting here does not
        // count as arriving.
        if (c.waitNearApproach) RowMovePlayer(h, 40, 12);
        MV2MissionRestart(12);
        // Message 995 is delayed: nothing is shown at the restart, and it comes once, at 8000, in
        // each case.
        EXPECT_EQ(TimesOf(h, 995).size(), 0u);
        for (uint32_t t = 0; t < c.runMs; t += 100) {
            if (c.reachSiteAt && t == *c.reachSiteAt) RowMovePlayer(h, 10, 12);
            h.Step(100);
        }
        EXPECT_EQ(TimesOf(h, 995), std::vector<uint32_t>{8000});
        EXPECT_EQ(TimesOf(h, 1002), c.times1002);
        EXPECT_EQ(TimesOf(h, 998), c.times998);
        EXPECT_EQ(MissionLogCount(h, "restart", 13), 0);
    }
}

} // namespace
