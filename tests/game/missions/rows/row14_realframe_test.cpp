// Row 14 in the game's own frames on the sample level: the cargo (a beacon buoy) waits where the
// row puts it, away from the receiver the row makes at the cargo's first place; the row's drone
// (a regrowing plant, type 350) grows near a drone station. The player's scanner identifies the
// drone, the magnet takes it to the station, whose claws take it in (the drone arrived); then the
// player tows the cargo over the receiver and lets it go: it settles upright and anchors there
// (delivered), and the row wins at once. The cargo destroyed before it is delivered loses the row.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/drones.h"
#include "game/creatures/submarines.h"
#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row14_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanR = 0x13;
constexpr uint32_t kVkW = 0x57, kVkR = 0x52;
constexpr int32_t kCargoType = 134, kDroneType = 350, kStationType = 65, kReceiverType = 42;
// The row's drone station: the level has other stations, the race's.
constexpr uint32_t kStation = 0xF10000;
constexpr int32_t kMagnet = 0;
constexpr uint32_t kCargo = 0x40281, kDrone = 0x230010;
// The cargo's first place, where the row makes its receiver.
constexpr float kFirst[3] = {76, 4, 30};

// Takes the magnet, sinks and is what a drone station in its usual mode grabs.
std::vector<uint8_t> Grabbable(uint32_t type, float radius) {
    std::vector<uint8_t> t = SampleBallType(type, true, radius);
    SampleTypeSetWord(t, 7, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 17) | (1u << 20));
    SampleTypeSetWord(t, 33, 1u << 12);
    return t;
}

// The cargo on the sample's turret model (it has frames of tags 2 to 4 for its light), the drone, a drone
// station, the cargo's first place and the place the row puts it, and the row's record with the
// drone in it.
RealFrameLevel Recovery() {
    RealFrameLevel level;
    std::vector<uint8_t> cargo = Grabbable(kCargoType, 0.5f);
    SampleTypeSetName(cargo, 34, "TURRET");
    level.types.push_back(cargo);
    // The drone is scannable: the craft's scanner identifies it.
    std::vector<uint8_t> drone = Grabbable(kDroneType, 0.4f);
    SampleTypeSetWord(drone, 33, (1u << 12) | (1u << 15));
    level.types.push_back(drone);
    level.types.push_back(SampleBallType(kStationType, false, 1.0f));
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(kCargo, kCargoType, kFirst[0], kFirst[1], kFirst[2]),
                              LevelItemAt(0x40049, kSamplePostType, 20, 6, 70)}});
    level.records.push_back({0x00F1FFFF, 1, {LevelItemAt(kStation, kStationType, 70, 2, 20)}});
    level.records.push_back({0x0023FFFF, 0,
                             {LevelItemAt(0x230006, kSamplePostType, 64, 20, 30),
                              LevelItemAt(0x230000, kSamplePostType, 40, 6, 60),
                              LevelItemAt(kDrone, kDroneType, 64, 8, 20)}});
    return level;
}

class Row14RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start(Recovery()));
        ASSERT_TRUE(g.StartMissionInPlay(14)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 405); }, 10000)) << "the mission begins";
        MV2Object* craft = g.Player();
        ASSERT_TRUE(g.RunUntil([craft] { return !(craft->flags & kMV2ObjectActive) && MV2GetCameraMode() == 1; },
                               20000))
            << "the city lets the craft go";
        g.Frames(10);
        for (int32_t i = 0; i < 8 && CurrentTool() != kMagnet; ++i)
            g.Press(kScanR, kVkR);
        ASSERT_EQ(CurrentTool(), kMagnet);
    }
    int32_t CurrentTool() const { return RowCurrentTool(g); }
    // The drone identified by the craft's scanner, then the cargo destroyed: the row is lost and
    // the game knows the drone's type and has the cargo's destroyed.
    void ScanTheDroneAndDestroyTheCargo() {
        g.Run(15000);
        MV2Object* drone = g.Find(kDrone);
        ASSERT_NE(drone, nullptr);
        g.PlacePlayer(TvV3dAdd(drone->matrix->pos, {-5.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f});
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1045); }, 5000)) << "the drone identified";
        MV2Object* cargo = g.Find(kCargo);
        ASSERT_NE(cargo, nullptr);
        RowDamage(g.Player(), cargo, 1000.0f);
        ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 10000)) << "the row is lost";
        ASSERT_TRUE(MV2TestKnownType(kDroneType));
        ASSERT_TRUE(MV2TestDestroyedType(kCargoType));
    }
    RealFrameGame g;
};

TEST_F(Row14RealFrames, TheDroneInAndTheCargoDeliveredWin) {
    g.Run(15000); // the drone, a regrowing plant, grows before the magnet can take it
    MV2Object* drone = g.Find(kDrone);
    MV2Object* station = g.Find(kStation);
    ASSERT_NE(drone, nullptr);
    ASSERT_NE(station, nullptr);
    // Faced from close by, the craft's scanner identifies the drone, which the row takes on.
    g.PlacePlayer(TvV3dAdd(drone->matrix->pos, {-5.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1045); }, 5000)) << "the drone identified";
    ASSERT_TRUE(RowTow(g, drone, station->matrix->pos, 1.0f)) << "the drone towed over the station";
    // The drone sinks onto the station, whose claws close on it; the player passes over the
    // station, and the claws lower it and take it in.
    auto* claws = static_cast<MV2Drone*>(station->privateData);
    ASSERT_NE(claws, nullptr);
    ASSERT_TRUE(g.RunUntil([claws] { return claws->state == kMV2DroneHolding; }, 60000)) << "the claws close on it";
    g.PlacePlayer(TvV3dAdd(station->matrix->pos, {-4.0f, 1.5f, 0.0f}), {1.0f, 0.0f, 0.0f});
    g.KeyDown(kScanW, kVkW);
    g.Frames(60);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1086); }, 30000)) << "the drone arrived";
    EXPECT_TRUE(g.Log("banner").empty());
    MV2Object* cargo = g.Find(kCargo);
    ASSERT_NE(cargo, nullptr);
    MV2Object* receiver = nullptr;
    for (MV2Object* o : g.OfType(kReceiverType))
        if (std::fabs(o->matrix->pos.x - kFirst[0]) < 0.1f && std::fabs(o->matrix->pos.z - kFirst[2]) < 0.1f) receiver = o;
    ASSERT_NE(receiver, nullptr) << "the receiver at the cargo's first place";
    ASSERT_TRUE(RowTow(g, cargo, receiver->matrix->pos, 1.5f)) << "the cargo towed over the receiver";
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 30000)) << "the cargo anchors";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 772)) << "delivered";
}

// The cargo destroyed by the player's fire before it reaches the receiver: the row can no longer
// be won, and it is lost with 1193 and the failure banner (it used to go on for ever).
TEST_F(Row14RealFrames, TheCargoDestroyedLoses) {
    g.Run(3000);
    MV2Object* cargo = g.Find(kCargo);
    ASSERT_NE(cargo, nullptr);
    RowDamage(g.Player(), cargo, 1000.0f);
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("failed").empty(); }, 10000)) << "the row is lost";
    EXPECT_TRUE(g.Logged("failed", 1193));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    EXPECT_EQ(g.Find(kCargo), nullptr);
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

// What one game identified and destroyed is not the next game's: after the drone scanned and the
// cargo destroyed, a new campaign started from the menus in the same process knows neither type
// (a type known from an earlier game gave row 1 its identification hint unasked, and its rivals
// no longer unloaded).
TEST_F(Row14RealFrames, ANewCampaignAfterItKnowsNothingItScannedOrDestroyed) {
    ASSERT_NO_FATAL_FAILURE(ScanTheDroneAndDestroyTheCargo());
    g.Stop();
    RealFrameGame next;
    ASSERT_TRUE(next.Start());
    next.Frames(30);
    EXPECT_FALSE(MV2TestKnownType(kDroneType)) << "scanned in the last game";
    EXPECT_FALSE(MV2TestDestroyedType(kCargoType)) << "destroyed in the last game";
}

// The same for a saved game loaded from the title's menus after them (the lost row leads there):
// a save keeps neither list, and the loaded game starts knowing nothing.
TEST_F(Row14RealFrames, AGameLoadedAfterItKnowsNothingItScannedOrDestroyed) {
    ASSERT_TRUE(g.Logged("autosave", 14)) << "the row's start saved the game";
    ASSERT_NO_FATAL_FAILURE(ScanTheDroneAndDestroyTheCargo());
    ASSERT_EQ(RowLossLeadsOn(g), "");
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    const auto showing = [this](MV2MenuCallback callback) {
        return g.RunUntil([callback] {
            const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
            return m && m->state == kMV2MenuActive && m->callback == callback;
        }, 5000);
    };
    ASSERT_TRUE(showing(MV2MainMenuCallback)) << "the lost game goes back to the title's menus";
    // Load game; then the list, the save and Load.
    g.Press(kDown, kVkDown, 3, true);
    g.Press(kReturn, kVkReturn);
    ASSERT_TRUE(showing(MV2LoadMenuCallback));
    for (int32_t i = 0; i < 3; ++i)
        g.Press(kReturn, kVkReturn);
    // The loaded row opens at its console.
    ASSERT_TRUE(g.RunUntil([] { return !gMV2MainLoop.frontEnd && RowInMode(9); }, 20000)) << "the save loaded";
    EXPECT_TRUE(g.Boxes().empty());
    EXPECT_NE(g.Find(kCargo), nullptr) << "the row as the save left it";
    EXPECT_FALSE(MV2TestKnownType(kDroneType)) << "scanned in the game before";
    EXPECT_FALSE(MV2TestDestroyedType(kCargoType)) << "destroyed in the game before";
}

} // namespace

} // namespace row14_realframe_test
