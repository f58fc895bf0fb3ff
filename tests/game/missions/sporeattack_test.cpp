#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/world/world.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objecttypes.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/game_frames.h"
#include "tests/game/missions/mission_rows_fixture.h"

namespace {

constexpr uint32_t kHive = 0x2A0000, kGoal = 0x40224, kSite = 0x40246, kLaunchBay = 0x2002B;
constexpr uint32_t kCutScene = 0x49FFFF;
const char kRetryLine[] = "Spore attack: launch failed, trying again\n";

// Level 0 with the site, the goal and the hive. The hive's record is the one level switch 10
// spawns when the eruption's cut-scene is over, as in the game; the level start does not load it.
MissionLevel Level(bool withHive = true, bool goalAtTheBay = false) {
    MV2ResetLevelSwitches(); // as a new game leaves them
    MissionLevel level = RowCityLevel({5});
    level.types.push_back({353, 10.0f, 0x10});
    level.objects.push_back({kSite, 5, 100, 20, 110});
    // At the bay craft A is launched from, it is at the goal when it comes out.
    if (goalAtTheBay)
        level.objects.push_back({kGoal, 5, 50, 5, 12});
    else
        level.objects.push_back({kGoal, 5, 150, 20, 150});
    if (withHive) level.objects.push_back({kHive, 5, 10, 40, 180});
    level.laterRecords = {kHive | 0xFFFF};
    // The eruption: a camera flight.
    CutSceneItemDesc camera{0x490000, 0, 5};
    const float from[3] = {90, 30, 110}, to[3] = {110, 30, 110};
    camera.path.segments = {LinearSegment(0, 800, from, to)};
    level.cutScenes = {{kCutScene, 800, {camera}}};
    return level;
}

bool Logged(const MissionHarness& h, const std::string& what, intptr_t value) {
    return MissionLogCount(h, what, value) > 0;
}

std::vector<MV2Object*> Spores() {
    std::vector<MV2Object*> spores = MissionObjectsOfType(353);
    std::erase_if(spores, [](MV2Object* o) { return o->energy <= 0; });
    return spores;
}

// The approach, the eruption and the end of its cut-scene, in the game's frames: craft A is
// launched next (or its launch is tried).
void ToTheEscort(MissionHarness& h) {
    MV2MissionRestart(27);
    ASSERT_TRUE(GameFramesUntil(60000, [] { return MV2MissionNotifyInstalled(27, 18) != 0; }));
    ASSERT_TRUE(Logged(h, "shown", 249));
    ASSERT_TRUE(Logged(h, "cutscene", kCutScene));
}

int32_t Count(const std::string& text, const std::string& line) {
    int32_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        n++;
    return n;
}

// With the city's launch bay gone every launch of craft A fails: it is tried again every 5 s,
// with the debugger line each time. (The spore waves and their end are played in real frames.)
TEST(SporeAttackTest, AFailedLaunchIsRetriedEveryFiveSeconds) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Level(true, true)));
    h.Send(h.Find(kLaunchBay), 4, 0, 0);
    testing::internal::CaptureStderr();
    ToTheEscort(h);
    h.Run(15100);
    const std::string debug = testing::internal::GetCapturedStderr();
    EXPECT_EQ(MV2GetMissionObjectA(), nullptr);
    EXPECT_EQ(Count(debug, kRetryLine), 4); // at 0, 5, 10 and 15 s
}

// Destroys an object by real damage: its own update ends it.
void Destroy(MV2Object* object) {
    MV2CurrentLevelWorld world;
    MV2GetObjectType(MV2TypeOf(object))->words[7] |= kMV2TypeCanDie;
    MV2DamageObject(nullptr, object, nullptr, 1e6f, 0);
}

// With the hive gone before the tenth spore, no more spores can come: the spawning ends, the
// clean-up check is armed once and decides the end, and the mission is won.
TEST(SporeAttackTest, WithTheHiveGoneTheCleanUpDecidesTheEnd) {
    struct Case {
        const char* name;
        bool hiveInLevel; // else it is destroyed once the first spore is out
    };
    for (const Case& c : {Case{"never in the level", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.name);
        MissionHarness h;
        ASSERT_TRUE(h.Load(Level(c.hiveInLevel, true)));
        ToTheEscort(h);
        if (c.hiveInLevel) {
            ASSERT_TRUE(GameFramesUntil(20000, [] { return !Spores().empty(); }));
            MV2Object* hive = h.Find(kHive);
            ASSERT_NE(hive, nullptr);
            const MV2ObjectHandle handle = hive->handle;
            Destroy(hive);
            GameFrames(200);
            ASSERT_FALSE(MV2ObjectHandleAlive(handle));
            EXPECT_EQ(h.Find(kHive), nullptr); // no second hive stands in for it
        }
        // The spores still out are shot down.
        GameFramesUntil(60000, [] {
            for (MV2Object* s : Spores())
                Destroy(s);
            return gMV2Hud.bannerRow != 0;
        });
        EXPECT_EQ(MissionLogCount(h, "shown", 1291), 1);
        EXPECT_EQ(MissionLogCount(h, "shown", 1289), 1);
        EXPECT_EQ(gMV2Hud.bannerRow, 76); // success
        EXPECT_LT(int32_t(MissionObjectsOfType(353).size()), 10);
    }
}

// Craft A killed on its way to the goal is replaced 8 s later, once, as after its retreat.
TEST(SporeAttackTest, CraftAKilledOnItsWayIsRelaunched) {
    MissionHarness h;
    ASSERT_TRUE(h.Load(Level()));
    ToTheEscort(h);
    MV2Object* first = MV2GetMissionObjectA();
    ASSERT_NE(first, nullptr);
    const MV2ObjectHandle firstHandle = first->handle;
    GameFrames(2000);
    Destroy(first);
    GameFrames(200);
    ASSERT_FALSE(MV2ObjectHandleAlive(firstHandle));
    EXPECT_FALSE(GameFramesUntil(7000, [] { return MV2GetMissionObjectA() != nullptr; }));
    ASSERT_TRUE(GameFramesUntil(2000, [] { return MV2GetMissionObjectA() != nullptr; }));
    MV2Object* second = MV2GetMissionObjectA();
    const MV2ObjectHandle secondHandle = second->handle;
    // One relaunch only: the same craft A flies on.
    GameFrames(20000);
    EXPECT_EQ(MV2GetMissionObjectA(), second);
    EXPECT_TRUE(MV2ObjectHandleAlive(secondHandle));
}

} // namespace
