/*
 * Tests rasters through the engine's table of standard driver functions: creation, locking,
 * showing, the context stack and sub-rasters. The fixture replaces the create entry with a
 * function that fills in the raster as a driver would, while the other entries stay with the null
 * device, which counts calls and can refuse them. Many checks compare those counts to show whether
 * a call got as far as the driver. Tests address the driver functions by table index, so the
 * numbers must match the engine's table.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/error.h"
#include "engine/core/raster.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/null_device.h"

namespace {

// Raster create as a driver does it: type, flags and format from the create flags.
int32_t DriverCreate(void*, void* in, int32_t flags) {
    auto* r = static_cast<TvRaster*>(in);
    // The flags are split over three byte-sized fields: the type bits, the bits under 0xF8, and
    // bits 8 to 15 as the format. TvRasterGetFormat is expected to give the format back as the
    // original flag value.
    r->type = uint8_t(flags & kTvRasterTypeMask);
    r->createFlags = uint8_t(flags & 0xF8);
    r->format = uint8_t(flags >> 8);
    return 1;
}

class RasterTest : public ::testing::Test {
protected:
    NullEngine engine;
    TvStandardFn recordingCreate = nullptr;
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        // The null device's own create function is kept so that a test can put it back when it
        // needs a refusal.
        recordingCreate = TV_ENGINE->standardFunctions[4];
        TV_ENGINE->standardFunctions[4] = DriverCreate;
    }
};

TEST_F(RasterTest, CreateDestroyAndFormat) {
    TvRaster* r = TvRasterCreate(64, 32, 16, kTvRasterTypeTexture | kTvRasterFormat565);
    ASSERT_NE(r, nullptr);
    // A raster that is not part of another one is its own parent.
    EXPECT_EQ(r->parent, r);
    EXPECT_EQ(r->width, 64);
    EXPECT_EQ(r->height, 32);
    EXPECT_EQ(r->type, kTvRasterTypeTexture);
    EXPECT_EQ(TvRasterGetFormat(r), kTvRasterFormat565);
    EXPECT_EQ(r->pixels, nullptr);
    EXPECT_TRUE(TvRasterDestroy(r));
    EXPECT_EQ(StandardCallCount(5), 1);

    // A driver refusal gives null and the record goes back to the free list.
    TV_ENGINE->standardFunctions[4] = recordingCreate;
    // DriverCreate knows nothing of this refusal list, so the refusal takes effect only with the
    // saved function back in the table.
    NullDeviceGet().refusedStandard = {4};
    EXPECT_EQ(TvRasterCreate(8, 8, 0, 0), nullptr);
    EXPECT_EQ(StandardCallCount(5), 1) << "nothing to destroy";
}

TEST_F(RasterTest, LockHandsBackTheDriversPixelsAndShowReportsRefusal) {
    TvRaster* r = TvRasterCreate(4, 4, 16, 0);
    // Static so that the lambda below needs no capture and converts to a plain function pointer.
    // The size matches the raster: 4 x 4 pixels of 2 bytes are 32 bytes.
    static uint8_t pixels[32];
    TV_ENGINE->standardFunctions[15] = [](void* out, void*, int32_t mode) -> int32_t {
        *static_cast<uint8_t**>(out) = pixels;
        // The pointer is written even when the mode is refused, so TvRasterLock must go by this
        // result: mode 2 has to give null although pixels were handed out.
        return mode == 1;
    };
    EXPECT_EQ(TvRasterLock(r, 1), pixels);
    EXPECT_EQ(TvRasterLock(r, 2), nullptr);
    EXPECT_EQ(TvRasterUnlock(r), r);
    EXPECT_EQ(TvRasterShowRaster(r, nullptr, 0), r);
    NullDeviceGet().refusedStandard = {20};
    EXPECT_EQ(TvRasterShowRaster(r, nullptr, 0), nullptr);
    EXPECT_EQ(StandardCallCount(16), 1);
    TvRasterDestroy(r);
}

TEST_F(RasterTest, ContextStackHoldsNineAndDrawingNeedsOne) {
    TvRaster* picture = TvRasterCreate(4, 4, 0, 0);
    // With no context pushed there is no target to draw on, so the call fails with an error of its
    // own.
    EXPECT_EQ(TvRasterRender(picture, 0, 0), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_CONTEXTSTACKEMPTY);
    const TvRect rect = {0, 0, 2, 2};
    EXPECT_EQ(TvRasterRenderFast(picture, 0, 0), nullptr);
    EXPECT_EQ(TvRasterRenderScaled(picture, &rect), nullptr);
    EXPECT_FALSE(TvRasterClear(0));
    EXPECT_EQ(TvRasterPopContext(), nullptr);
    // The drawing, clearing and context entries of the driver table all stay uncalled, as an empty
    // stack is detected before the driver is involved.
    for (int index : {14, 17, 18, 19, 11})
        EXPECT_EQ(StandardCallCount(index), 0) << index;

    // One more target than the stack can hold, so that the last push is refused.
    TvRaster* targets[10];
    for (int i = 0; i < 10; ++i)
        targets[i] = TvRasterCreate(4, 4, 0, kTvRasterTypeCamera);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(TvRasterPushContext(targets[i]), targets[i]) << i;
    EXPECT_EQ(TvRasterPushContext(targets[9]), nullptr);
    EXPECT_EQ(StandardCallCount(11), 9) << "the refused push never reached the driver";

    EXPECT_EQ(TvRasterRender(picture, 1, 2), picture);
    EXPECT_TRUE(TvRasterClear(7));
    EXPECT_EQ(StandardCallCount(17), 1);
    EXPECT_EQ(StandardCallCount(14), 1);
    // Pop returns the raster it removes, so the targets come back from index 8 down to 0; the
    // refused tenth is not among them.
    for (int i = 8; i >= 0; --i)
        EXPECT_EQ(TvRasterPopContext(), targets[i]) << i;
    EXPECT_EQ(TvRasterPopContext(), nullptr);
    for (TvRaster* r : targets)
        TvRasterDestroy(r);
    TvRasterDestroy(picture);
}

TEST_F(RasterTest, FullContextStackReportsItsError) {
    TvRaster* r = TvRasterCreate(4, 4, 0, 0);
    // The same raster may be pushed repeatedly; each push takes up a place.
    for (int i = 0; i < 9; ++i)
        TvRasterPushContext(r);
    TvRasterPushContext(r);
    EXPECT_EQ(LastErrorCode(), E_TV_CONTEXTSTACKFULL);
    TvRasterDestroy(r);
}

TEST_F(RasterTest, SubRasterRectanglesAndOffsets) {
    TvRaster* top = TvRasterCreate(100, 50, 0, 0);
    // Rasters made with this flag get no pixels of their own, which is what lets them become
    // sub-rasters.
    TvRaster* mid = TvRasterCreate(0, 0, 0, kTvRasterDontAllocate);
    TvRaster* sub = TvRasterCreate(0, 0, 0, kTvRasterDontAllocate);
    struct Case {
        TvRect rect;
        bool ok;
    };
    // The parent is 100 x 50. A rectangle may end on the far edge but not start there: 60 + 40 =
    // 100 and 30 + 20 = 50 pass, while 61 + 40 = 101 and 31 + 20 = 51 fail. In the last case 1 +
    // 0x7FFFFFFF overflows, so the limit cannot be tested with a plain signed sum.
    const Case cases[] = {
        {{0, 0, 100, 50}, true},        {{60, 30, 40, 20}, true}, // touches right and bottom
        {{100, 0, 0, 10}, false},       {{0, 50, 10, 0}, false},  // starts on the far edge
        {{61, 0, 40, 10}, false},       {{0, 31, 10, 20}, false}, // runs past it
        {{-1, 0, 10, 10}, false},       {{0, 0, -5, 10}, false},  // negative origin or size
        {{1, 1, 0x7FFFFFFF, 1}, false},                           // width that would wrap
    };
    // A raster with pixels of its own cannot become a sub-raster; no error is recorded.
    EXPECT_EQ(TvRasterSubRaster(top, top, &cases[0].rect), nullptr);
    // Has to come before the loop, whose bad rectangles do record an error.
    EXPECT_EQ(LastErrorCode(), E_TV_NOERROR);
    for (const Case& c : cases) {
        // The same raster is used for each case, so one that is already a sub-raster can be set up
        // again.
        EXPECT_EQ(TvRasterSubRaster(mid, top, &c.rect) != nullptr, c.ok)
            << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h;
    }
    EXPECT_EQ(LastErrorCode(), E_TV_INVALIDSUBRASTER);

    const TvRect r1 = {10, 5, 50, 30}, r2 = {3, 4, 10, 10};
    ASSERT_EQ(TvRasterSubRaster(mid, top, &r1), mid);
    ASSERT_EQ(TvRasterSubRaster(sub, mid, &r2), sub);
    // Nested sub-rasters refer straight to the top raster and their offsets add up: 10 + 3 = 13
    // across and 5 + 4 = 9 down.
    EXPECT_EQ(sub->parent, top);
    EXPECT_EQ(sub->offsetX, 13);
    EXPECT_EQ(sub->offsetY, 9);
    EXPECT_EQ(sub->width, 10);

    // The sub-rasters are destroyed before the raster they refer to.
    for (TvRaster* r : {sub, mid, top})
        TvRasterDestroy(r);
}

} // namespace
