// Row 31 in the game's own frames on a level 7 of its own: the opening cut-scene ends with the
// hall's machine made afresh; the player's craft flying into the grab trigger brings in the
// mummy and plays the grab's cut-scene, whose path wakes the mummy; at its end the fight begins:
// the alternate thrust control is on and the mummy holds the craft on its plane. Beaten (both arms
// shot off, then its chest protector), the mummy releases its heart: the grab's cut-scene drags the
// heart to its post, the next one stops the spinning wreck and puts the parts back, and the last
// ends the struggle. The row has no win or loss message of its own.
#include <gtest/gtest.h>

#include <cmath>

#include "game/creatures/mummy.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/animated.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kTouchSensorType = 55;
constexpr uint32_t kGrabTrigger = 0x07000064, kMummy = 0x07030000, kLockPost = 0x0700006F;
constexpr uint32_t kRemade = 0x070A0001;
constexpr uint32_t kHeartPost = 0x070000AE, kWreck = 0x070F0001;
constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;

// The hall: the grab trigger, the post the mummy's plane goes through, the machine the opening
// remakes, the mummy's record (spawned by the grab) and the two cut-scenes; the grab's path
// wakes the mummy (event 18) a second in. After the mummy's death: the post its heart is dragged
// to, the spinning wreck, and the three cut-scenes that follow (the second stops the wreck with
// path event 17).
RealFrameLevel Hall() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kTouchSensorType, false, 1.0f));
    LevelRecordDesc hall{0x0701FFFE, 1};
    hall.items.push_back(LevelItemAt(kGrabTrigger, kTouchSensorType, 40, 8, 40));
    hall.items.push_back(LevelItemAt(kLockPost, kSamplePostType, 33, 8, 55));
    hall.items.push_back(LevelItemAt(kRemade, kSamplePostType, 20, 8, 35));
    hall.items.push_back(LevelItemAt(kHeartPost, kSamplePostType, 55, 8, 60));
    hall.items.push_back(LevelItemAt(kWreck, kSamplePostType, 50, 8, 70));
    // The mummy comes active: it fights (and dies) wherever the camera looks.
    LevelItem mummy = LevelItemAt(kMummy, kSampleMummyType, 40, 8, 60);
    mummy.flags = 1u << 31;
    LevelRecordDesc boss{0x0703FFFF, 0, {mummy}};
    level.levels.push_back({7,
                            {hall, boss},
                            {RowCameraFlight(0x070AFFFF, 3000, {20, 12, 20}, {25, 9, 25}),
                             RowCameraFlight(0x0707FFFF, 3000, {30, 12, 40}, {40, 10, 55}, {{18, 1000}}),
                             RowCameraFlight(0x0708FFFF, 4000, {30, 12, 50}, {50, 10, 60}),
                             RowCameraFlight(0x070FFFFF, 3000, {40, 12, 70}, {50, 10, 70}, {{17, 1000}}),
                             RowCameraFlight(0x0712FFFF, 2000, {35, 12, 50}, {40, 9, 55})}});
    return level;
}

// The row's craft comes on its wheels; folded, it flies into the grab trigger under thrust until
// the grab's cut-scene plays.
bool IntoTheGrab(RealFrameGame& g) {
    if (!RowFoldWheels(g)) return false;
    const TvV3d trigger = g.Find(kGrabTrigger)->matrix->pos;
    g.PlacePlayer({trigger.x - 8.0f, trigger.y, trigger.z}, {1.0f, 0.0f, 0.0f});
    g.Frames(10);
    g.KeyDown(kScanW, kVkW);
    const bool grabbed = g.RunUntil([&g] { return g.Logged("cutscene", 0x0707FFFF); }, 10000);
    g.KeyUp(kScanW, kVkW);
    return grabbed;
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

    // The craft flies into the grab trigger: the mummy comes and the grab's cut-scene plays.
    ASSERT_TRUE(IntoTheGrab(g)) << "the grab begins";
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

// Row 31 from the chapter menu to the fight: the opening over, the craft folded and flown into
// the grab trigger, and the grab's cut-scene played to its end.
bool FightBegun(RealFrameGame& g) {
    if (!g.Start(Hall()) || !g.StartMissionInPlay(16) || !g.StartMission(31)) return false;
    MV2Object* machine = g.Find(kRemade);
    if (!machine) return false;
    const MV2ObjectHandle before = machine->handle;
    return g.RunUntil([before] { return !MV2ObjectHandleAlive(before); }, 10000) && IntoTheGrab(g) &&
           g.RunUntil([&g] { return g.Logged("shown", 1072); }, 6000);
}

// A point just above the hit shape centred at `centre` (in the mummy's model frame), in the world.
TvV3d HitPoint(const MV2Object* mummy, const float (&centre)[3]) {
    const TvMatrix& m = *mummy->matrix;
    const float up = centre[1] + kSampleMummyHitSize + 0.05f;
    return TvV3dAdd(m.pos, TvV3dAdd(TvV3dScale(m.right, centre[0]),
                                    TvV3dAdd(TvV3dScale(m.up, up), TvV3dScale(m.at, centre[2]))));
}

float Distance(const TvV3d& a, const TvV3d& b) {
    const TvV3d d = TvV3dSub(a, b);
    return std::sqrt(TvV3dDot(d, d));
}

// The player's shots on both arms and then the chest protector (each frame one on each part, as
// the damage code gives them to a puppet) kill the mummy: its heart comes out and the grab's
// cut-scene plays; the heart is dragged to its post and gone at the cut-scene's end; the next
// cut-scene stops the wreck, the last one ends the struggle (the alternate thrust control off).
TEST(Row31RealFrames, TheMummyShotDownReleasesItsHeartAndTheStruggleEnds) {
    RealFrameGame g;
    ASSERT_TRUE(FightBegun(g)) << "the fight begins";
    MV2Object* mummy = g.Find(kMummy);
    ASSERT_NE(mummy, nullptr);
    const MV2ObjectHandle mummyHandle = mummy->handle;
    const bool beaten = g.RunUntil(
        [&] {
            if (!MV2ObjectHandleAlive(mummyHandle) || !g.Player()) return true;
            for (const float(*part)[3] : {&kSampleMummyLeftHit, &kSampleMummyRightHit, &kSampleMummyProtector}) {
                const TvV3d at = HitPoint(mummy, *part);
                RowDamage(g.Player(), mummy, 1.0f, &at);
            }
            return g.Logged("cutscene", 0x0708FFFF);
        },
        60000);
    ASSERT_TRUE(beaten && MV2ObjectHandleAlive(mummyHandle)) << "the mummy beaten";
    EXPECT_FALSE(MV2GetMummyState().leftArmOn || MV2GetMummyState().rightArmOn);
    EXPECT_GE(MV2GetMummyState().protectorHits, 52);
    EXPECT_TRUE(g.Log("failed").empty());

    // The heart, released, is dragged towards its post.
    MV2Object* heart = MV2GetMummyHeart();
    ASSERT_NE(heart, nullptr) << "the heart released";
    const MV2ObjectHandle heartHandle = heart->handle;
    const TvV3d post = g.Find(kHeartPost)->matrix->pos;
    ASSERT_TRUE(g.RunUntil([] { return MV2MummyHeartReleased() != 0; }, 4000));
    const float from = Distance(heart->matrix->pos, post);
    g.Frames(20);
    ASSERT_TRUE(MV2ObjectHandleAlive(heartHandle));
    EXPECT_LT(Distance(heart->matrix->pos, post), from - 1.0f);

    // At the grab's end the heart is gone and the next cut-scene plays; its path event bursts the
    // wreck out of the world; the last one ends the struggle.
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", 0x070FFFFF); }, 8000)) << "the grab over";
    EXPECT_FALSE(MV2ObjectHandleAlive(heartHandle));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("cutscene", 0x0712FFFF); }, 8000)) << "the parts back";
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 1073); }, 6000)) << "the struggle over";
    EXPECT_EQ(MV2GetAltThrustControl(), 0u);
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace
