// Row 3 in the game's own frames on the sample level: the sick drone flies to the destination
// where the cargo waits; the player takes the cargo with the magnet to the city's drone station
// by drop point 0, whose claws take it in (the win); a cargo destroyed before the player takes it
// loses the mission.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/submarines.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row3_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanR = 0x13;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkR = 0x52;
constexpr int32_t kDroneType = 44, kCargoType = 45, kStationType = 65;
// The city's drone station: the level has other stations, the race's.
constexpr uint32_t kCityStation = 0xF10000;
constexpr int32_t kMagnet = 0;

// The drone (a craft on the sample's drone definition), the cargo (sinks, takes the magnet and is
// what a drone station in its usual mode grabs), the city's drone station beside drop point 0,
// and the row's record: the destination, the ambush point and the drone's start.
RealFrameLevel Escort() {
    RealFrameLevel level;
    std::vector<uint8_t> drone = SampleBallType(kDroneType, true, 0.8f);
    SampleTypeSetWord(drone, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(drone, 33, 1u << 12);
    SampleTypeSetName(drone, 38, "DRONE");
    level.types.push_back(drone);
    std::vector<uint8_t> cargo = SampleBallType(kCargoType, true, 0.5f);
    SampleTypeSetWord(cargo, 7, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 17) | (1u << 20));
    SampleTypeSetWord(cargo, 33, 1u << 12);
    level.types.push_back(cargo);
    level.types.push_back(SampleBallType(kStationType, false, 1.0f));
    level.records.push_back({0x00F1FFFF, 1, {LevelItemAt(kCityStation, kStationType, 34, 2, 70)}});
    level.records.push_back({0x0008FFFF, 0,
                             {LevelItemAt(0x80000, kSamplePostType, 70, 6, 30),
                              LevelItemAt(0x80001, kSamplePostType, 85, 8, 20),
                              LevelItemAt(0x80002, kSamplePostType, 50, 8, 45)}});
    return level;
}

class Row3RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Escort()));
        ASSERT_TRUE(g.StartMissionInPlay(3)) << "the console left for play";
    }
    int32_t CurrentTool() const { return RowCurrentTool(g); }
    MV2Object* Held() const { return RowMagnetHeld(g); }
    RealFrameGame g;
};

// The player takes the cargo from beside the drone with the magnet, tows it to the drone station
// and lets it go there, and flies off: the station's claws close on it, lower it and take it in,
// which marks its wait slot done and destroys it; the row reads the slot first and wins.
TEST_F(Row3RealFrames, DeliveredCargoWins) {
    g.Run(20000); // the drone arrives and the cargo settles on the seabed
    std::vector<MV2Object*> cargo = g.OfType(kCargoType);
    MV2Object* station = g.Find(kCityStation);
    ASSERT_EQ(cargo.size(), 1u);
    ASSERT_NE(station, nullptr);
    for (int32_t i = 0; i < 8 && CurrentTool() != kMagnet; ++i)
        g.Press(kScanR, kVkR);
    ASSERT_EQ(CurrentTool(), kMagnet);
    // Beside the cargo, facing the station, the cargo ahead of the magnet's mount on the left.
    const TvV3d at = cargo[0]->matrix->pos;
    TvV3d way = TvV3dSub(station->matrix->pos, at);
    way.y = 0.0f;
    TvV3dNormalize(&way, &way);
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, way);
    g.PlacePlayer(TvV3dAdd(at, TvV3dSub(TvV3dScale(right, 0.7f), TvV3dScale(way, 1.5f))), way);
    g.Frames(10); // the city door's approach, dropped by the move, holds the tools a moment
    g.Press(kScanE, kVkE, 4);
    ASSERT_TRUE(g.RunUntil([&] { return Held() == cargo[0]; }, 3000)) << "the magnet takes the cargo";
    g.KeyDown(kScanW, kVkW);
    const bool there = g.RunUntil(
        [&] {
            const TvV3d d = TvV3dSub(cargo[0]->matrix->pos, station->matrix->pos);
            return d.x * d.x + d.z * d.z < 1.0f;
        },
        60000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(there) << "the cargo towed over the station";
    EXPECT_TRUE(g.Logged("shown", 606)) << "the row saw the cargo held";
    g.Frames(5);
    g.Press(kScanE, kVkE);
    g.KeyDown(kScanW, kVkW);
    g.Frames(30);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 60000));
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Logged("shown", 608));
    EXPECT_TRUE(g.Logged("queued", 917));
    EXPECT_FALSE(g.Logged("shown", 619));
    EXPECT_TRUE(g.OfType(kCargoType).empty()) << "taken in";
}

// The cargo destroyed before the player takes it: 619 and 676 and the failure banner; the
// player then flies into the city through its exit door and the campaign goes on with row 4.
TEST_F(Row3RealFrames, TheCargoDestroyedBeforePickupLoses) {
    g.Run(5000);
    std::vector<MV2Object*> cargo = g.OfType(kCargoType);
    ASSERT_EQ(cargo.size(), 1u) << "the cargo waits at the destination";
    {
        MV2CurrentLevelWorld world;
        MV2DamageObject(g.Player(), cargo[0], &cargo[0]->matrix->pos.x, 1000.0f, 0);
    }
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 10000));
    EXPECT_EQ(g.Log("banner")[0].value, 77);
    EXPECT_TRUE(g.Logged("shown", 619));
    EXPECT_TRUE(g.Logged("queued", 676));
    EXPECT_FALSE(g.Logged("shown", 608));
    g.Run(10000);
    MV2Object* door = g.Find(0x2001E);
    ASSERT_NE(door, nullptr);
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool home = g.RunUntil([this] { return g.Logged("restart", 4); }, 30000);
    g.KeyUp(kScanW, kVkW);
    EXPECT_TRUE(home) << "entering the city goes on with row 4";
}

} // namespace

} // namespace row3_realframe_test
