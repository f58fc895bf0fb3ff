// The HUD drawn on the Direct3D stand-in, which gathers draws in a row with the same states into
// one OpenGL draw: at every HUD mode and screen width the picture is, to the bit, the one the
// HUD's draws make when each goes to OpenGL alone.
#include <cstring>
#include <vector>

#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "engine/world/world_plugin.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/radar.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "platform/ddraw/ddraw_gl.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/resfile.h"
#include "tests/engine/d3d_fixture.h"
#include "tests/support/hud_layout.h"
#include "tests/support/world_grid.h"

namespace {

// The type table slot the test borrows: its model and words are overwritten for both the contacts
// and the viewing craft, then put back from a saved copy at the end.
constexpr int32_t kBlipType = 40;

// The full-screen modes 640 x 480, 800 x 600 and 1024 x 768.
class HudPixelsTest : public D3DTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // The parameter is the display mode and, less one, the index into the test's width and height
    // tables, so mode 2 gives 800 x 600.
    int32_t Mode() const override { return GetParam(); }
    bool Attach() override {
        return TpWorldPluginAttach() == 1 && TvRandomPluginAttach() == 1 &&
               TpClumpDataPluginAttach() != 0;
    }
};

// Each picture is one whole frame: clear to a fixed grey, draw the HUD for the same craft, read
// the pixels back. Nothing in the scene moves between frames, so the gathering switch is the only
// thing that differs within a compared pair.
TEST_P(HudPixelsTest, GatheredDrawsMakeThePictureOfTheHudsDrawsEachAlone) {
    const int32_t widths[] = {640, 800, 1024}, heights[] = {480, 600, 768};
    const int32_t width = widths[GetParam() - 1], height = heights[GetParam() - 1];
    ASSERT_TRUE(MV2InitialiseObjects());
    TvCamera* camera = Camera(width, height);
    ASSERT_NE(camera, nullptr);
    TvFrame* cameraFrame = TvFrameCreate();
    TvCameraSetFrame(camera, cameraFrame);
    GridWorld grid = MakeGridWorld(16);
    TV_ENGINE->worldLibrary = grid.world;
    TpWorldAddCamera(grid.world, camera);
    MV2ObjectType* type = MV2GetObjectType(kBlipType);
    const MV2ObjectType savedType = *type;
    TpClump* model = HudContactClump();
    type->model = model;
    type->words[7] = kMV2TypeModelLoaded | 1u << 9;
    type->words[32] = 3u << 28;
    // Twelve columns by five rows around the craft at (20, 5, 20): x runs 14 to 25, z 14 to 18 and
    // the height cycles from 2 to 8. Object 13, for example, stands at (15, 8, 15).
    for (int i = 0; i < 60; ++i) {
        const float p[3] = {14.0f + float(i % 12), 2.0f + float(i % 7), 14.0f + float(i / 12)};
        ASSERT_NE(MV2CreateObject(kBlipType, p, nullptr), nullptr);
    }
    TvFrameSyncDirty();
    TvMatrix subMatrix = {};
    subMatrix.right = {1, 0, 0};
    subMatrix.up = {0, 1, 0};
    // A unit vector (0.36 + 0.64 = 1) off both axes, so the heading is not lined up with the rows
    // of contacts.
    subMatrix.at = {0.6f, 0, 0.8f};
    subMatrix.pos = {20.0f, 5.0f, 20.0f};
    MV2Object sub = {};
    sub.matrix = &subMatrix;
    sub.type = type;
    sub.energy = 40.0f;
    MV2SetTypeFloat(type, 1, 100.0f);

    // No language and no messages: what earlier tests left must not be drawn.
    const MV2MenuResource savedResource = gMV2MenuResource;
    const auto savedMessages = gMV2HudMessages;
    gMV2MenuResource = {};
    MV2ResetHudMessages();
    TvCamera* savedMain = gMV2MainCamera;
    const int32_t savedGameType = gMV2GameType, savedCameraMode = gMV2GameCamera.mode;
    const uint32_t savedHudMode = MV2HudGetMode();
    gMV2MainCamera = camera;
    gMV2GameType = 2;
    MV2Set2DScreenScale(width, height);
    MV2Set2DClipRect(nullptr);
    // One page of translucent texels for every 2-D texture row.
    TvRaster* page = Raster(kMV2Texture2DSize, kMV2Texture2DSize, 0, kTvRasterTypeTexture | 0x200);
    ASSERT_NE(page, nullptr);
    uint8_t* texels = TvRasterLock(page, 1);
    ASSERT_NE(texels, nullptr);
    // x counts bytes across the stride, not texels, and the sum wraps at 256. Byte 5 of row 9 is
    // 35 + 117 + 1 = 153. The uneven pattern makes a shifted texture coordinate show up in the
    // picture.
    for (int32_t y = 0; y < kMV2Texture2DSize; ++y)
        for (int32_t x = 0; x < page->stride; ++x)
            texels[y * page->stride + x] = uint8_t(x * 7 + y * 13 + (x / 4) * (y / 8));
    TvRasterUnlock(page);
    MV2Texture2D savedRows[kMV2Texture2DRows];
    std::memcpy(savedRows, gMV2Texture2D, sizeof savedRows);
    // With one raster behind every row, draws that use different rows still share a texture, which
    // leaves longer runs to gather.
    for (MV2Texture2D& row : gMV2Texture2D) row.raster = page;
    const std::vector<uint8_t> layouts = HudLayouts(width);
    uint8_t* data = static_cast<uint8_t*>(TvMalloc(layouts.size()));
    std::memcpy(data, layouts.data(), layouts.size());
    MV2HudSetLayoutData(data, uint32_t(layouts.size()));

    TvRaster* fb = TvCameraGetRaster(camera);
    const size_t bytes = size_t(fb->stride) * size_t(fb->height);
    // Gathering is a global switch, so it is turned back on before returning. If the raster cannot
    // be locked the pixels stay zero; a pair of such pictures would match, but the comparison with
    // the clear picture would then fail.
    auto picture = [&](bool gathering) {
        DDrawGlSetGathering(gathering);
        static const TvRGBA grey = {40, 60, 80, 255};
        EXPECT_NE(TvCameraBeginUpdate(camera), nullptr);
        TvCameraClear(camera, &grey, 3);
        MV2RenderHud(&sub);
        TvCameraEndUpdate(camera);
        DDrawGlSetGathering(true);
        std::vector<uint8_t> pixels(bytes);
        if (const uint8_t* p = TvRasterLock(fb, 2)) {
            std::memcpy(pixels.data(), p, bytes);
            TvRasterUnlock(fb);
        }
        return pixels;
    };
    const std::vector<uint8_t> clear = [&] {
        MV2HudSetMode(3); // the message history: nothing to show
        return picture(false);
    }();
    for (int32_t cameraMode : {0, 1})
        for (uint32_t mode = 0; mode <= 5; ++mode) {
            gMV2GameCamera.mode = cameraMode;
            MV2HudSetMode(mode);
            const std::vector<uint8_t> alone = picture(false), gathered = picture(true);
            EXPECT_TRUE(alone == gathered) << "camera mode " << cameraMode << ", HUD mode " << mode;
            // Two empty pictures would also be equal, so these modes must differ from the bare
            // background for the match to mean anything.
            if (mode == 0 || mode == 4) {
                EXPECT_TRUE(alone != clear) << "camera mode " << cameraMode << ", HUD mode "
                                            << mode << " drew nothing";
            }
        }

    MV2HudSetMode(savedHudMode);
    gMV2HudMessages = savedMessages;
    gMV2MenuResource = savedResource;
    gMV2GameCamera.mode = savedCameraMode;
    MV2HudSetLayoutData(nullptr, 0);
    std::memcpy(gMV2Texture2D, savedRows, sizeof savedRows);
    gMV2GameType = savedGameType;
    gMV2MainCamera = savedMain;
    // The objects go while their type still holds the model; the type is restored next, and only
    // then is the model destroyed, so the table is never left pointing at a freed clump.
    MV2DestroyAllObjects();
    *type = savedType;
    TpClumpDestroy(model);
    TpWorldRemoveCamera(grid.world, camera);
    TV_ENGINE->worldLibrary = nullptr;
    DestroyGridWorld(grid);
    TvCameraSetFrame(camera, nullptr);
    TvFrameDestroy(cameraFrame);
}

// Values outside 1 to 3 would index past the size tables.
INSTANTIATE_TEST_SUITE_P(Widths, HudPixelsTest, ::testing::Values(1, 2, 3));

} // namespace
