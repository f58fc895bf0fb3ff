// The remote vehicle in the game's own frames on the sample's level 4, by the player's keys: the
// vehicle tool picked and used, the vehicle launched out of its dock with the controls, steered
// away and back under the dock with its HUD lamp lit only there, recalled with the controls back
// on the craft, and seen in the drawn frames flying home into its dock.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/raster.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/player/playercraft.h"
#include "game/player/remotevehicle.h"
#include "platform/ddraw/ddraw_gl.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace remotevehicle_realframe_test {

namespace {

constexpr int32_t kVehicleTool = 6;
constexpr uint8_t kScanForward = 0x11, kScanReverse = 0x1F, kScanUse = 0x12;
constexpr uint32_t kVkForward = 0x57, kVkReverse = 0x53, kVkUse = 0x45;

// Pixels of the last drawn frame inside the box (fractions of the frame) that `want` takes
// (8-bit red, green, blue); -1 without a frame.
int CountPixels(float left, float top, float right, float bottom, const std::function<bool(int, int, int)>& want) {
    TvRaster* raster = TvCameraGetRaster(gMV2MainCamera);
    const uint8_t* p = raster ? TvRasterLock(raster, 1) : nullptr;
    if (!p) return -1;
    int n = 0;
    for (int y = int(float(raster->height) * top); y < int(float(raster->height) * bottom); ++y)
        for (int x = int(float(raster->width) * left); x < int(float(raster->width) * right); ++x) {
            uint16_t v;
            std::memcpy(&v, p + size_t(y) * size_t(raster->stride) + size_t(x) * 2, 2);
            n += want((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
        }
    TvRasterUnlock(raster);
    return n;
}

// The vehicle's pale blue hull, lit or in shade: bright blue with much green, unlike the deep
// blue water, the sand and the craft's own hull.
bool VehicleHull(int r, int g, int b) {
    return b >= 0x90 && g >= 0x60 && r >= 0x30 && g > r && b > g && 2 * r > g;
}

// The lit lamp's yellow (the unlit lamp is drawn in the HUD's blue).
bool Yellow(int r, int g, int b) {
    return r >= 0xc0 && g >= 0xc0 && b < 0x60;
}

// The lamp's corner of the screen (the sample's layouts put it on the right, above the weapon's
// icon).
int LampYellow() {
    return CountPixels(0.86f, 0.56f, 1.0f, 0.74f, Yellow);
}

// The middle of the view, where the chase view holds what it follows.
int HullInView() {
    return CountPixels(0.3f, 0.3f, 0.7f, 0.7f, VehicleHull);
}

class RemoteVehicleRealFrames : public ::testing::Test {
protected:
    void TearDown() override { DDrawGlSetDrawing(false); }
    TvV3d Entry() const {
        const TvMatrix* m = TvFrameGetLTM(dock->dock);
        return TvV3dSub(m->pos, m->up);
    }
    float FromEntry() const {
        const TvV3d d = TvV3dSub(vehicle->matrix->pos, Entry());
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    RealFrameGame g;
    MV2Object* craft = nullptr;
    MV2Object* vehicle = nullptr;
    MV2RovDock* dock = nullptr;
};

TEST_F(RemoteVehicleRealFrames, LaunchedSteeredAndRecalledByKeysOnLevelFour) {
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 26));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 4u);
    g.Run(3000);
    ASSERT_TRUE(RowInMode(0));
    craft = g.Player();
    ASSERT_TRUE(RowPickTool(g, kVehicleTool)) << "the row's craft carries the vehicle";
    MV2SendToolCommand(craft, kVehicleTool, 13, 0, &vehicle);
    ASSERT_NE(vehicle, nullptr);
    dock = MV2GetRovDock(vehicle);
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(dock->dock, nullptr) << "the craft's dock";
    DDrawGlSetDrawing(true);
    g.Frames(2);
    // What of the vehicle's colour the craft's own view shows with the vehicle docked.
    const int docked = HullInView();

    // Launched by a tap of the use key: the controls go to the vehicle and stay there.
    g.Press(kScanUse, kVkUse);
    ASSERT_EQ(MV2GetPlayerObject(), vehicle) << "the controls go to the vehicle";
    EXPECT_EQ(dock->launched, 1);

    // Steered away: the craft waits where it was, the lamp is dark.
    const TvV3d craftAt = craft->matrix->pos;
    g.KeyDown(kScanForward, kVkForward);
    const bool away = g.RunUntil([this] { return FromEntry() > 6.0f; }, 8000);
    g.KeyUp(kScanForward, kVkForward);
    ASSERT_TRUE(away) << "the vehicle flies off under its own thrust";
    g.Run(2000);
    EXPECT_EQ(MV2GetPlayerObject(), vehicle) << "the tap that launched it does not send it back";
    const TvV3d moved = TvV3dSub(craft->matrix->pos, craftAt);
    EXPECT_LT(TvV3dLength(&moved), 1.0f) << "the craft waits";
    EXPECT_EQ(LampYellow(), 0) << "the lamp is dark away from the dock";

    // Back under the dock in reverse: the lamp lights.
    g.KeyDown(kScanReverse, kVkReverse);
    const bool back = g.RunUntil([this] { return FromEntry() < 2.0f; }, 10000);
    g.KeyUp(kScanReverse, kVkReverse);
    ASSERT_TRUE(back) << "the vehicle comes back under the dock";
    g.Frames(3);
    ASSERT_LT(FromEntry(), 2.5f);
    EXPECT_GT(LampYellow(), 10) << "the lamp is lit near the dock";

    // Recalled: the controls go back to the craft, whose view follows the vehicle flying home
    // into its dock.
    g.Press(kScanUse, kVkUse);
    EXPECT_EQ(MV2GetPlayerObject(), craft) << "the controls go back";
    EXPECT_EQ(dock->returning, 1);
    int seen = 0;
    for (int frame = 0; frame < 60 && dock->launched; ++frame) {
        g.Frames(1);
        seen = std::max(seen, HullInView());
    }
    EXPECT_GT(seen, docked + 100) << "the vehicle is seen flying home in the drawn frames (" << docked
                                  << " of its colour with it docked, " << seen << " at most on its way)";
    EXPECT_EQ(dock->launched, 0);
    EXPECT_EQ(dock->returning, 0);
    const TvV3d d = TvV3dSub(vehicle->matrix->pos, TvFrameGetLTM(dock->dock)->pos);
    EXPECT_LT(d.x * d.x + d.y * d.y + d.z * d.z, 0.04f) << "in its dock";
    EXPECT_EQ(g.Boxes(), std::vector<std::string>{});
}

} // namespace

} // namespace remotevehicle_realframe_test
