// The hand-over guide's reminder: a row's task, once said, is said again after 30 s of play in
// which nothing was said and no new target marked; what the row says or marks meanwhile starts
// the wait again, and its latest line is the task said.
#include <gtest/gtest.h>

#include "game/frontend/hud.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "game/missions/missions.h"
#include "tests/support/mission_harness.h"

namespace {

constexpr int32_t kRow = 30;
constexpr uint32_t kTask = 1365, kNextTask = 1366;
constexpr uint32_t kTarget = 0x05000001;

size_t Said(const MissionHarness& h, uint32_t id) {
    size_t n = 0;
    for (const MissionLogEntry& e : h.Log("shown"))
        n += e.value == intptr_t(id);
    return n;
}

TEST(HandOverGuide, ARowsTaskIsSaidAgainWhileNothingIsDoneTowardsIt) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    MissionLevel level;
    level.levelId = 0x05FFFFFF;
    level.types.push_back({kMissionPostType});
    level.objects.push_back({kTarget, kMissionPostType, 120, 20, 100});
    ASSERT_TRUE(h.Load(level));
    MV2SetMissionScriptForTest(kRow, [](MV2Object*, int32_t message, intptr_t, intptr_t) {
        if (message == kMV2ScriptStart) MV2PlayMissionMessage(kTask);
        return 1;
    });
    MV2MissionStart(kRow, 0);
    // The line shows for its time (5.5 s without a text), then 30 s of quiet play.
    const uint32_t lineMs = 5600;
    h.Run(lineMs + kMV2TaskRepeatMs - 1000);
    EXPECT_EQ(Said(h, kTask), 1u) << "said again before 30 s of quiet";
    h.Run(1500);
    EXPECT_EQ(Said(h, kTask), 2u) << "not said again after 30 s of quiet";
    // A target marked two thirds into the wait starts it again.
    h.Run(lineMs + 20000);
    MV2HudSetObjective(h.Find(kTarget));
    h.Run(kMV2TaskRepeatMs - 1000);
    EXPECT_EQ(Said(h, kTask), 2u) << "a new mark did not start the wait again";
    h.Run(1500);
    EXPECT_EQ(Said(h, kTask), 3u);
    // A new line of the row's is the task said from then on.
    h.Run(lineMs + 10000);
    MV2PlayMissionMessage(kNextTask);
    h.Run(lineMs + kMV2TaskRepeatMs + 500);
    EXPECT_EQ(Said(h, kTask), 3u);
    EXPECT_EQ(Said(h, kNextTask), 2u) << "the row's latest line not said again";
    MV2SetMissionScriptForTest(kRow, nullptr);
}

} // namespace
