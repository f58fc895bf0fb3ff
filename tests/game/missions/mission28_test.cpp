/*
 * Runs mission 28, a timed flight through a rock shaft, from its briefing to the hand-over of an
 * amphibious craft. ToTheRun brings the mission to the point where event 4, the change of game
 * mode, sets up the run; from then on message 2 drives the craft and the obstacles. The tests
 * cover the speed curve, the conditions for the start, the rock schedule, the obstacle rules and
 * both ways out. Game state, frame ticks and the return flag are globals, so tests that change
 * them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/world/world.h"
#include "game/missions/cutscenes.h"
#include "game/missions/mission28.h"
#include "game/missions/missions.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "engine/world/clump.h"
#include "game/objects/rocktunnel.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/game_frames.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

// The run needs this object: without it, event 4 sets up no shaft and no craft.
constexpr uint32_t kAnchor = 0x0004029A;
constexpr int32_t kAnchorType = 310;

MissionLevel Level() {
    MissionLevel level = RowCityLevel({kAnchorType, 4, 15, 84});
    level.types.push_back({2});
    // These types carry an MV2ShaftObstacle as private data, which the obstacle test fills in
    // directly.
    for (int32_t t : {5, 6, 7, 377, 235})
        level.types.push_back({t, 10.0f, 0, 0, nullptr, uint32_t(sizeof(MV2ShaftObstacle))});
    level.objects.push_back({kAnchor, kAnchorType, 20, 10, 20});
    return level;
}

// The briefing, the console left and the cut-scene (none in this level) past: the run waits for
// the game mode to change.
void ToTheRun(MissionHarness& h) {
    // Clears the return flag, so a test that wants the way back must set it after this call.
    MV2Level2ReturnFlag = 0;
    MV2MissionRestart(28);
    EXPECT_EQ(MV2PendingMission, 42);
    // The order matters: event 13 ends the briefing, then event 8 leaves the console. The mission
    // then waits for event 4.
    h.Notify(13, nullptr, 0);
    h.Notify(8, nullptr, 0);
    EXPECT_EQ(gMV2CutSceneActorFlag, 0);
}

bool Logged(const MissionHarness& h, const std::string& what, intptr_t value) {
    return MissionLogCount(h, what, value) > 0;
}

// The speed changes by 0.00012 per ms. It reaches 1.5 at 12500 ms, holds until 62500 ms and falls
// at the same rate: at 62600 ms it is 1.5 - 0.012 = 1.488, and at 75000 ms it is 0.
TEST(Mission28Test, ScrollSpeedRisesHoldsAndFalls) {
    const struct {
        int32_t elapsed;
        float speed;
    } cases[] = {{0, 0.0f},       {5000, 0.6f},     {12500, 1.5f}, {40000, 1.5f},
                 {62500, 1.5f},   {62600, 1.488f},  {70000, 0.6f}, {75000, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(MV2ShaftScrollSpeed(c.elapsed), c.speed, 1e-4f) << c.elapsed;
}

TEST(Mission28Test, ModeChangeWhileAModeIsRequestedKeepsWaiting) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Level()));
    ToTheRun(h);
    // While another mode is requested, event 4 must leave its handler installed and make no craft,
    // so that a later event can still start the run.
    gMV2GameState.requested = 12;
    h.Notify(4, nullptr, 0);
    EXPECT_TRUE(MV2MissionNotifyInstalled(28, 4));
    EXPECT_EQ(gMV2Mission28.craft.object, nullptr);
    gMV2GameState.requested = 0;
    h.Notify(4, nullptr, 0);
    // The start happens once: the handler is removed when the run is set up.
    EXPECT_FALSE(MV2MissionNotifyInstalled(28, 4));
    EXPECT_EQ(gMV2GameState.current, 15);
    MV2Object* craft = MV2GetPlayerObject();
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(craft->typeWord & kMV2ObjectTypeMask, 15u);
    // The craft runs on the mission's own handler, which the next test drives with message 2.
    EXPECT_EQ(craft->typeHandler, MV2Mission28CraftHandler);
    gMV2GameState = {};
}

TEST(Mission28Test, TheRunThrowsRocksByScheduleAndHandsOver) {
    struct Case {
        const char* name;
        int32_t returnFlag;
    };
    for (const Case& c : {Case{"on to level 2", 0}, Case{"back from level 2", 1}}) {
        SCOPED_TRACE(c.name);
        MissionHarness h;
        ASSERT_TRUE(h.Load(Level()));
        ToTheRun(h);
        h.Notify(4, nullptr, 0);
        MV2Object* craft = MV2GetPlayerObject();
        ASSERT_NE(craft, nullptr);
        // Set after ToTheRun, which clears it. It decides at the hand-over whether the player goes
        // on to level 2 or back.
        MV2Level2ReturnFlag = c.returnFlag;
        std::set<MV2ObjectHandle> seen;
        std::map<int32_t, int32_t> first; // type -> elapsed ms when first thrown
        float peak = 0.0f;
        // The craft is destroyed at the hand-over, so the loop watches its handle and does not
        // touch the pointer once that is dead.
        const MV2ObjectHandle handle = craft->handle;
        while (MV2ObjectHandleAlive(handle)) {
            h.Step(100);
            // This update can end the run, hence the second check of the handle before anything
            // else is read.
            h.Send(craft, 2, 0, 0);
            if (!MV2ObjectHandleAlive(handle)) break;
            const int32_t e = gMV2Mission28.elapsed;
            // On the plateau the tunnel moves at 1.6, which is 0.1 above the 1.5 that
            // MV2ShaftScrollSpeed gives.
            if (e >= 12500 && e <= 62500) {
                EXPECT_NEAR(gMV2RockTunnel.speed, 1.6f, 1e-4f) << e;
            }
            peak = std::max(peak, gMV2RockTunnel.speed);
            MV2CurrentLevelWorld world;
            for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o)) {
                const int32_t t = int32_t(o->typeWord & kMV2ObjectTypeMask);
                // Only an object not seen before can set a time, and only the first of its type
                // does, so first holds the earliest appearance.
                if (seen.insert(o->handle).second && !first.count(t)) first[t] = e;
            }
        }
        EXPECT_NEAR(peak, 1.6f, 1e-4f);
        ASSERT_TRUE(first.count(377));
        // The schedule brings in type 235 no sooner than 25 seconds and type 377 no sooner than
        // 50, while type 7 comes before 25.
        EXPECT_GE(first[377], 50000);
        ASSERT_TRUE(first.count(235));
        EXPECT_GE(first[235], 25000);
        EXPECT_LT(first[7], 25000);
        // The hand-over: an amphibious craft in the player's hands.
        MV2Object* sub = MV2GetPlayerObject();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->typeWord & kMV2ObjectTypeMask, 84u);
        EXPECT_EQ(MV2GetPlayerSub(), sub);
        EXPECT_EQ(gMV2GameState.requested, 12);
        // Exactly one way out is taken: a change to level 2 with the flag at 0, or a restart of
        // mission 35 with it set.
        EXPECT_EQ(Logged(h, "level", 0x02FFFFFF), c.returnFlag == 0);
        EXPECT_EQ(Logged(h, "restart", 35), c.returnFlag != 0);
        // The pending level change is global too and would otherwise reach the next case.
        gMV2Level.changePending = 0;
        gMV2GameState = {};
        MV2Level2ReturnFlag = 0;
    }
}

// An obstacle placed at shaft coordinates: placed inside the shaft, hidden beyond it with its
// old matrix kept, destroyed behind it; collisions between obstacles are ignored and only a
// type-377 rock survives a type-2 hit.
TEST(Mission28Test, ObstaclesFollowTheShaftAndItsRules) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Level()));
    ToTheRun(h);
    h.Notify(4, nullptr, 0);
    gMV2FrameTimer.ticks = 0.0f; // the obstacles hold still along the shaft
    const auto make = [](int32_t type, float z) {
        MV2CurrentLevelWorld world;
        // A start far from the shaft makes an untouched matrix easy to tell: its x is still 100.
        const float at[3] = {100, 100, 100};
        MV2Object* o = MV2CreateObject(type, at, nullptr);
        *static_cast<MV2ShaftObstacle*>(o->privateData) = {0.0f, {0.5f, 0.0f, z}};
        // The shaft position is written first, because this handler works from it at the first
        // update.
        o->typeHandler = MV2Mission28ObstacleHandler;
        return o;
    };
    const struct {
        float z;
        bool alive, moved;
        uint8_t flags; // of its atomics
    } cases[] = {{10.0f, true, true, 5}, {40.0f, true, false, 0}, {-3.0f, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        MV2Object* o = make(5, c.z);
        const MV2ObjectHandle handle = o->handle;
        h.Send(o, 2, 0, 0);
        ASSERT_EQ(MV2ObjectHandleAlive(handle) != 0, c.alive);
        // A destroyed obstacle must not be read any further.
        if (!c.alive) continue;
        // The expected place comes from the same conversion the game uses, with the shaft position
        // as a plain translation. At z 40 it reports that nothing was placed, and the obstacle
        // keeps its x of 100.
        TvMatrix expected = *o->matrix;
        const TvMatrix tunnel{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.0f, c.z}, 0, 0};
        const bool placed = MV2TunnelToWorld(&expected, &tunnel) == kMV2TunnelPlaced;
        EXPECT_EQ(placed, c.moved);
        if (placed) {
            EXPECT_NEAR(o->matrix->pos.x, expected.pos.x, 1e-3f);
            EXPECT_NEAR(o->matrix->pos.z, expected.pos.z, 1e-3f);
        } else {
            EXPECT_FLOAT_EQ(o->matrix->pos.x, 100.0f);
        }
        // Only bits 1 and 4 are compared: both are set on a placed obstacle and both are cleared
        // on a hidden one.
        EXPECT_EQ(MV2GetFirstAtomic(o->clump)->object.object.flags & 5, c.flags);
    }
    MV2Object* rock = make(5, 10.0f);
    MV2Object* other = make(7, 12.0f);
    EXPECT_EQ(h.Send(rock, 14, 0, reinterpret_cast<intptr_t>(other)), 0);
    EXPECT_GT(rock->energy, 0.0f);
    const float bolt[3] = {0, 0, 0};
    MV2Object* shot;
    {
        // The braces end this object's scope before the hits are sent.
        MV2CurrentLevelWorld world;
        shot = MV2CreateObject(2, bolt, nullptr);
    }
    ASSERT_NE(shot, nullptr);
    MV2Object* hard = make(377, 10.0f);
    h.Send(hard, 14, 0, reinterpret_cast<intptr_t>(shot));
    EXPECT_GT(hard->energy, 0.0f);
    // The same shot that type 377 survived takes the type-5 rock's energy below zero.
    h.Send(rock, 14, 0, reinterpret_cast<intptr_t>(shot));
    EXPECT_LT(rock->energy, 0.0f);
    // The ticks were set to 0 above and are global, so later tests need them back at 1.
    gMV2FrameTimer.ticks = 1.0f;
    gMV2GameState = {};
}

// The run is set up only with its anchor and its craft: when either is missing, the mode is not
// changed, no shaft starts, no rig is left behind and the player keeps the craft it has. The
// cut-scene plays and ends in the game's frames, and leaving its mode brings event 4.
TEST(Mission28Test, RunStartsOnlyWithItsAnchorAndItsCraft) {
    struct Case {
        const char* name;
        bool anchor, craftType;
    };
    for (const Case& c : {Case{"both there", true, true}, Case{"no anchor", false, true},
                          Case{"the craft cannot be made", true, false}}) {
        SCOPED_TRACE(c.name);
        MissionHarness h;
        MissionLevel level = RowCityLevel({kAnchorType, 4, 84});
        // Leaving type 15 out of the level is what makes the craft impossible to create.
        if (c.craftType) level.types.push_back({15});
        if (c.anchor) level.objects.push_back({kAnchor, kAnchorType, 20, 10, 20});
        CutSceneItemDesc camera{0x000C0000, 0, 5};
        const float from[3] = {10, 20, 10}, to[3] = {30, 20, 10};
        camera.path.segments = {LinearSegment(0, 800, from, to)};
        level.cutScenes = {{0x000CFFFF, 800, {camera}}};
        ASSERT_TRUE(h.Load(level));
        ToTheRun(h);
        MV2Object* player = MV2GetPlayerObject(); // the briefing's end gave it its sub
        ASSERT_NE(player, nullptr);
        const MV2ObjectHandle playerHandle = player->handle;
        // Noted before the run, so that a failed start can be shown to leave the far clip as it
        // was.
        const float farClip = gMV2FarClip.distance;
        // Event 4 is not sent by hand here: the frames play the 800 ms cut-scene and bring it. The
        // handler is removed in all three cases, also when the set-up fails.
        ASSERT_TRUE(GameFramesUntil(5000, [] { return !MV2MissionNotifyInstalled(28, 4); }));
        GameFrames(200);
        if (c.anchor && c.craftType) {
            EXPECT_EQ(gMV2GameState.current, 15);
            ASSERT_NE(MV2GetPlayerObject(), nullptr);
            EXPECT_EQ(MV2TypeOf(MV2GetPlayerObject()), 15);
            // Type 4 is the rig: one after a good start, none after a failed one.
            EXPECT_EQ(MissionObjectsOfType(4).size(), 1u);
        } else {
            EXPECT_EQ(gMV2GameState.current, 0);
            EXPECT_EQ(gMV2GameState.requested, 0);
            // The pointer shows that the player still has the same craft, and the handle shows
            // that it was not destroyed.
            EXPECT_EQ(MV2GetPlayerObject(), player);
            EXPECT_TRUE(MV2ObjectHandleAlive(playerHandle));
            EXPECT_TRUE(MissionObjectsOfType(4).empty());
            EXPECT_FLOAT_EQ(gMV2FarClip.distance, farClip);
        }
        gMV2GameState = {};
    }
}

} // namespace
