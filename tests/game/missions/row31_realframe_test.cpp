// Row 31 in the game's own frames on a level 7 of its own: the opening cut-scene ends with the
// hall's machine made afresh; the player's craft flying into the grab trigger brings in the
// mummy and plays the grab's cut-scene, whose path wakes the mummy; at its end the fight begins:
// the alternate thrust control is on and the mummy holds the craft on its plane. The row has no
// win or loss of its own.
#include <gtest/gtest.h>

#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kTouchSensorType = 55, kMummyType = 309;
constexpr uint32_t kGrabTrigger = 0x07000064, kMummy = 0x07030000, kLockPost = 0x0700006F;
constexpr uint32_t kRemade = 0x070A0001;
constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;

// The hall: the grab trigger, the post the mummy's plane goes through, the machine the opening
// remakes, the mummy's record (spawned by the grab) and the two cut-scenes; the grab's path
// wakes the mummy (event 18) a second in.
RealFrameLevel Hall() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kTouchSensorType, false, 1.0f));
    level.types.push_back(SampleBallType(kMummyType, false, 2.0f));
    LevelRecordDesc hall{0x0701FFFE, 1};
    hall.items.push_back(LevelItemAt(kGrabTrigger, kTouchSensorType, 40, 8, 40));
    hall.items.push_back(LevelItemAt(kLockPost, kSamplePostType, 33, 8, 55));
    hall.items.push_back(LevelItemAt(kRemade, kSamplePostType, 20, 8, 35));
    LevelRecordDesc boss{0x0703FFFF, 0, {LevelItemAt(kMummy, kMummyType, 40, 8, 60)}};
    level.levels.push_back({7,
                            {hall, boss},
                            {RowCameraFlight(0x070AFFFF, 3000, {20, 12, 20}, {25, 9, 25}),
                             RowCameraFlight(0x0707FFFF, 3000, {30, 12, 40}, {40, 10, 55}, {{18, 1000}})}});
    return level;
}

TEST(Row31RealFrames, TheGrabTriggerWakesTheMummyAndTheFightBegins) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Hall()));
    ASSERT_TRUE(g.StartMissionInPlay(16));
    ASSERT_TRUE(g.StartMission(31));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 7u);
    MV2Object* machine = g.Find(kRemade);
    ASSERT_NE(machine, nullptr);
    const MV2ObjectHandle before = machine->handle;
    const TvV3d at = machine->matrix->pos;
    const size_t boxes = g.Boxes().size();
    // The opening's end makes the machine afresh: a new object of its type where it stood.
    ASSERT_TRUE(g.RunUntil([before] { return !MV2ObjectHandleAlive(before); }, 10000)) << "the opening ends";
    bool remade = false;
    for (MV2Object* o : g.OfType(kSamplePostType))
        remade |= o->matrix && TvV3dDot(TvV3dSub(o->matrix->pos, at), TvV3dSub(o->matrix->pos, at)) < 1e-6f;
    EXPECT_TRUE(remade);
    EXPECT_EQ(g.Find(kMummy), nullptr);

    // The row's craft comes on its wheels; folded, it flies into the grab trigger under thrust: the mummy comes and the grab's cut-scene plays.
    ASSERT_TRUE(RowFoldWheels(g));
    const TvV3d trigger = g.Find(kGrabTrigger)->matrix->pos;
    g.PlacePlayer({trigger.x - 8.0f, trigger.y, trigger.z}, {1.0f, 0.0f, 0.0f});
    g.Frames(10);
    g.KeyDown(kScanW, kVkW);
    const bool grabbed = g.RunUntil([&g] { return g.Logged("cutscene", 0x0707FFFF); }, 10000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(grabbed) << "the grab begins";
    EXPECT_NE(g.Find(kMummy), nullptr);
    EXPECT_FALSE(g.Logged("shown", 1072));

    // At its end the fight is on: the alternate thrust control is announced, and the awake mummy
    // holds the craft on the plane through its lock post.
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 1072); }, 6000)) << "the fight begins";
    const float plane = g.Find(kLockPost)->matrix->pos.x;
    const TvV3d away{plane + 6.0f, 8.0f, 45.0f};
    g.PlacePlayer(away);
    g.Frames(2);
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_FLOAT_EQ(g.Player()->matrix->pos.x, plane);
    EXPECT_EQ(g.Boxes().size(), boxes);
}

} // namespace
