// The hand-over guide's reminder: a row's task, once said, is said again after 30 s of play in
// which nothing was said and no new target marked; what the row says or marks meanwhile starts
// the wait again, and its latest line is the task said. A line the row queued to follow another
// was asked when it was queued: a line the row says meanwhile is what it asks now. A row that
// names its steps hears only the step at hand again: never an event, never a step done.
#include <gtest/gtest.h>

#include <map>

#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "game/missions/missions.h"
#include "game/missions/missiontimers.h"
#include "game/objects/objects.h"
#include "tests/support/mission_harness.h"

namespace {

constexpr int32_t kRow = 30;
constexpr uint32_t kTask = 1365, kNextTask = 1366;
constexpr uint32_t kTarget = 0x05000001;

// Times a line of `id` has begun on the HUD, counted as the frames pass.
std::map<uint32_t, size_t> g_begun;
uint32_t g_lastStart = 0;

void Play(MissionHarness& h, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
        h.Step(100);
        const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
        if (m.state == kMV2MessageShowing && m.start != 0 && m.start != g_lastStart) {
            g_lastStart = m.start;
            ++g_begun[m.text.id];
        }
    }
}

size_t Said(const MissionHarness&, uint32_t id) {
    return g_begun[id];
}

// A level of its own with one post the row may mark.
MissionLevel LevelWithTarget() {
    MissionLevel level;
    level.levelId = 0x05FFFFFF;
    level.types.push_back({kMissionPostType});
    level.objects.push_back({kTarget, kMissionPostType, 120, 20, 100});
    return level;
}

TEST(HandOverGuide, ARowsTaskIsSaidAgainWhileNothingIsDoneTowardsIt) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(LevelWithTarget()));
    MV2SetMissionScriptForTest(kRow, [](MV2Object*, int32_t message, intptr_t, intptr_t) {
        if (message == kMV2ScriptStart) MV2PlayMissionMessage(kTask);
        return 1;
    });
    g_begun.clear();
    g_lastStart = 0;
    MV2MissionStart(kRow, 0);
    // The line shows for its time (5.5 s without a text), then 30 s of quiet play.
    const uint32_t lineMs = 5600;
    Play(h, lineMs + kMV2TaskRepeatMs - 1000);
    EXPECT_EQ(Said(h, kTask), 1u) << "said again before 30 s of quiet";
    Play(h, 1500);
    EXPECT_EQ(Said(h, kTask), 2u) << "not said again after 30 s of quiet";
    // A target marked two thirds into the wait starts it again.
    Play(h, lineMs + 20000);
    MV2HudSetObjective(h.Find(kTarget));
    Play(h, kMV2TaskRepeatMs - 1000);
    EXPECT_EQ(Said(h, kTask), 2u) << "a new mark did not start the wait again";
    Play(h, 1500);
    EXPECT_EQ(Said(h, kTask), 3u);
    // A new line of the row's is the task said from then on.
    Play(h, lineMs + 10000);
    MV2PlayMissionMessage(kNextTask);
    Play(h, lineMs + kMV2TaskRepeatMs + 500);
    EXPECT_EQ(Said(h, kTask), 3u);
    EXPECT_EQ(Said(h, kNextTask), 2u) << "the row's latest line not said again";
    MV2SetMissionScriptForTest(kRow, nullptr);
}

// Row 29's opening: a line with the next queued behind it (its warning of the mines), then, as the
// last cut-scene ends and before the queued line comes, what the row asks. The task said again
// is what the row asked last, not the warning that played last.
TEST(HandOverGuide, ALineQueuedBeforeTheTaskIsNotSaidAgainAsTheTask) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    MissionLevel level;
    level.levelId = 0x05FFFFFF;
    ASSERT_TRUE(h.Load(level));
    constexpr uint32_t kFirst = 1360, kQueued = 1361, kAsked = 1362;
    constexpr int32_t kAskTimer = 300;
    MV2SetMissionScriptForTest(kRow, [](MV2Object*, int32_t message, intptr_t, intptr_t) {
        if (message == kMV2ScriptStart) {
            MV2MissionQueueMessage(kRow, kQueued, int32_t(MV2PlayMissionMessage(kFirst)));
            MV2MissionSetTimer(kRow, kAskTimer, 1000);
        }
        if (message == kAskTimer) MV2PlayMissionMessage(kAsked);
        return 1;
    });
    g_begun.clear();
    g_lastStart = 0;
    MV2MissionStart(kRow, 0);
    // Three lines of 5.5 s each, then 30 s of quiet play and a little more.
    Play(h, 3 * 5600 + kMV2TaskRepeatMs + 1500);
    EXPECT_EQ(Said(h, kQueued), 1u) << "the warning that played last was said again as the task";
    EXPECT_EQ(Said(h, kAsked), 2u) << "what the row asked last was not said again";
    MV2SetMissionScriptForTest(kRow, nullptr);
}

// A row that names its steps: the step at hand is said when it comes and again after each quiet
// spell, with its marker; a line that is no step (an event) is shown once and never repeated; a
// step done is never said again, its marker is cleared, and the repeat stays silent until the
// next step is named.
TEST(HandOverGuide, OnlyTheStepAtHandIsSaidAgain) {
    MissionHarness h;
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h.Load(LevelWithTarget()));
    constexpr uint32_t kStep = 1365, kEvent = 1366, kNextStep = 1367;
    constexpr int32_t kEventTimer = 300, kDoneTimer = 301, kNextTimer = 302;
    MV2SetMissionScriptForTest(kRow, [](MV2Object*, int32_t message, intptr_t, intptr_t) {
        if (message == kMV2ScriptStart) {
            MV2HandOverStep(kStep, MV2FindObjectByScriptID(int32_t(kTarget)));
            MV2MissionSetTimer(kRow, kEventTimer, 10000);
        }
        if (message == kEventTimer) {
            MV2PlayMissionMessage(kEvent);
            MV2MissionSetTimer(kRow, kDoneTimer, 40000);
        }
        if (message == kDoneTimer) {
            MV2HandOverStepDone(kStep);
            MV2PlayMissionMessage(kEvent);
            MV2MissionSetTimer(kRow, kNextTimer, 90000);
        }
        if (message == kNextTimer) MV2HandOverStep(kNextStep, nullptr);
        return 1;
    });
    g_begun.clear();
    g_lastStart = 0;
    MV2MissionStart(kRow, 0);
    Play(h, 1000);
    EXPECT_EQ(Said(h, kStep), 1u) << "the step not said when it came";
    MV2Object* marked = nullptr;
    MV2HudGetObjective(&marked, nullptr);
    EXPECT_EQ(marked, h.Find(kTarget)) << "the step's place not marked";
    // The event at 10 s, then 30 s of quiet: the step is said again, not the event.
    Play(h, 9000 + 5600 + kMV2TaskRepeatMs + 1000);
    EXPECT_EQ(Said(h, kEvent), 1u) << "an event was repeated as the task";
    EXPECT_EQ(Said(h, kStep), 2u) << "the step at hand was not said again";
    // Done at 50 s: its marker goes and nothing is repeated for 90 s.
    Play(h, 50000 - 46600 + 1000);
    MV2HudGetObjective(&marked, nullptr);
    EXPECT_EQ(marked, nullptr) << "the done step's marker left on";
    Play(h, 88000);
    EXPECT_EQ(Said(h, kStep), 2u) << "a step done was said again";
    EXPECT_EQ(Said(h, kEvent), 2u) << "an event was repeated with no step at hand";
    // The next step is said when it comes and repeated.
    Play(h, 2000);
    EXPECT_EQ(Said(h, kNextStep), 1u) << "the next step not said when it came";
    Play(h, 5600 + kMV2TaskRepeatMs);
    EXPECT_EQ(Said(h, kNextStep), 2u) << "the next step not said again";
    EXPECT_EQ(Said(h, kStep), 2u);
    EXPECT_EQ(Said(h, kEvent), 2u);
    MV2SetMissionScriptForTest(kRow, nullptr);
}

} // namespace
