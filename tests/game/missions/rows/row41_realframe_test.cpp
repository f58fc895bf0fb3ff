// Row 41 in the game's own frames on the sample level, beside another mission: the stray craft
// on level 0, taken with the magnet (the hint once, the city's drop points marked on the map),
// towed to the city's drone station and let go there, whose claws take it in (the job done, its
// level switch set); the stray craft destroyed instead is reported lost.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/submarines.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row41_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanR = 0x13, kScanS = 0x1F;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkR = 0x52, kVkS = 0x53;
constexpr int32_t kStrayType = 126, kStationType = 65;
// The city's drone station: the level has other stations, the race's.
constexpr uint32_t kCityStation = 0xF10000;
constexpr uint32_t kStray = 0x40283;
constexpr int32_t kMagnet = 0;

// The stray craft (sinks, takes the magnet and is what a drone station in its usual mode grabs)
// out on the seabed, and the city's drone station beside drop point 0.
RealFrameLevel Stray() {
    RealFrameLevel level;
    std::vector<uint8_t> stray = SampleBallType(kStrayType, true, 0.5f);
    SampleTypeSetWord(stray, 7, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 17) | (1u << 20));
    SampleTypeSetWord(stray, 33, 1u << 12);
    level.types.push_back(stray);
    level.types.push_back(SampleBallType(kStationType, false, 1.0f));
    level.records.push_back({0x00F1FFFF, 1, {LevelItemAt(kCityStation, kStationType, 34, 2, 70)}});
    level.records.push_back({0x0004FFFF, 1, {LevelItemAt(kStray, kStrayType, 60, 6, 40)}});
    return level;
}

class Row41RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Stray()));
        ASSERT_TRUE(g.StartMissionInPlay(5)) << "another mission in play";
        g.Run(5000); // the stray craft settles on the seabed
        ASSERT_NE(g.Find(kStray), nullptr);
    }
    int32_t CurrentTool() const { return RowCurrentTool(g); }
    MV2Object* Held() const { return RowMagnetHeld(g); }
    // The player placed beside the object facing along `way`, the object ahead of the magnet's
    // mount on the left, and the magnet put out by its key: true once it holds the object.
    bool TakeWithTheMagnet(MV2Object* object, TvV3d way) {
        const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, way);
        g.PlacePlayer(TvV3dAdd(object->matrix->pos, TvV3dSub(TvV3dScale(right, 0.7f), TvV3dScale(way, 1.5f))),
                      way);
        g.Frames(10);
        g.Press(kScanE, kVkE, 4);
        return g.RunUntil([&] { return Held() == object; }, 3000);
    }
    RealFrameGame g;
};

// Taken with the magnet (the hint), towed to the station's lift and let go there: the stray craft
// lies alone on the lift, the claws close, lower it and take it in (they once held a load alone on
// the lift for ever), and the job is done.
TEST_F(Row41RealFrames, TheStrayCraftTakenInByTheDroneStationIsDone) {
    MV2Object* stray = g.Find(kStray);
    MV2Object* station = g.Find(kCityStation);
    ASSERT_NE(station, nullptr);
    for (int32_t i = 0; i < 8 && CurrentTool() != kMagnet; ++i)
        g.Press(kScanR, kVkR);
    ASSERT_EQ(CurrentTool(), kMagnet);
    TvV3d way = TvV3dSub(station->matrix->pos, stray->matrix->pos);
    way.y = 0.0f;
    TvV3dNormalize(&way, &way);
    ASSERT_TRUE(TakeWithTheMagnet(stray, way)) << "the magnet takes the stray craft";
    g.Frames(5);
    EXPECT_TRUE(g.Logged("shown", 704)) << "the hint on the pick-up";
    g.KeyDown(kScanW, kVkW);
    const bool there = g.RunUntil(
        [&] {
            const TvV3d d = TvV3dSub(stray->matrix->pos, station->matrix->pos);
            return d.x * d.x + d.z * d.z < 1.0f;
        },
        60000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(there) << "towed over the station";
    g.Frames(5);
    g.Press(kScanE, kVkE);
    g.KeyDown(kScanW, kVkW);
    g.Frames(30);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 708); }, 20000)) << "the job is done";
    EXPECT_EQ(g.Find(kStray), nullptr) << "taken in";
    EXPECT_EQ(MV2TestLevelSwitch(16), 1) << "the level remembers the job over";
    EXPECT_FALSE(g.Logged("shown", 709));
}

// Taken with the magnet, let go and taken again: the hint comes on the first pick-up only.
TEST_F(Row41RealFrames, TheStrayCraftPickedUpShowsTheHintOnce) {
    MV2Object* stray = g.Find(kStray);
    for (int32_t i = 0; i < 8 && CurrentTool() != kMagnet; ++i)
        g.Press(kScanR, kVkR);
    ASSERT_EQ(CurrentTool(), kMagnet);
    ASSERT_TRUE(TakeWithTheMagnet(stray, {0.0f, 0.0f, 1.0f})) << "the magnet takes the stray craft";
    g.Frames(5);
    EXPECT_TRUE(g.Logged("shown", 704)) << "the hint on the first pick-up";
    g.Press(kScanE, kVkE);
    ASSERT_TRUE(g.RunUntil([&] { return Held() == nullptr; }, 3000)) << "let go";
    g.Frames(30);
    ASSERT_TRUE(TakeWithTheMagnet(stray, {0.0f, 0.0f, 1.0f})) << "taken again";
    g.Frames(5);
    int32_t hints = 0;
    for (const RealFrameEvent& e : g.Log("shown"))
        hints += e.value == 704;
    EXPECT_EQ(hints, 1);
}

TEST_F(Row41RealFrames, TheStrayCraftDestroyedIsReportedLost) {
    MV2Object* stray = g.Find(kStray);
    RowDamage(g.Player(), stray, 10000.0f);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 709); }, 10000)) << "the loss is reported";
    EXPECT_FALSE(g.Logged("shown", 708));
}

} // namespace

} // namespace row41_realframe_test
