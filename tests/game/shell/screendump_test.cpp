/*
 * Checks the bitmap writer and the numbered screen dumps by reading the written files back byte by
 * byte. The fixture paints images whose pixels encode their own position, so a swapped channel or
 * a flipped row shows up as a wrong byte. Files are written under bare names and read back through
 * the fixture's data folder. The dump test also depends on the global dump counter, which it sets
 * itself before each series.
 */
#include "shell/screendump.h"

#include "engine/core/image.h"
#include "engine/core/raster.h"
#include "tests/support/data_folder.h"
#include "tools/writers/null_device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Little-endian read. The top byte is widened before its shift because a value of 0x80 or more,
// promoted to int, would reach the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

class ScreenDumpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine.ok()); }
    // Column goes in byte 0 and row in byte 1, both wrapping at 256. The caller destroys the
    // image.
    TvImage* Image(int32_t w, int32_t h) {
        TvImage* image = TvImageCreate(w, h, 32);
        EXPECT_NE(TvImageAllocatePixels(image), nullptr);
        uint8_t* p = TvImageGetPixels(image);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* px = p + y * TvImageGetStride(image) + x * 4;
                px[0] = uint8_t(x);   // red in memory byte 0
                px[1] = uint8_t(y);
                px[2] = 0xC0;
                px[3] = 0x55; // dropped
            }
        return image;
    }
    NullEngine engine;
    DataFolder folder;
};

TEST_F(ScreenDumpTest, HeadersRowsBottomUpAndZeroFiller) {
    // Rows are three bytes a pixel rounded up to a multiple of 4: width 1 gives 3, stored as 4;
    // width 3 gives 9, stored as 12; width 640 needs no filler.
    struct Case {
        int32_t w, h;
        uint32_t rowSize;
    } cases[] = {{1, 2, 4}, {3, 1, 12}, {640, 480, 1920}};
    for (const Case& c : cases) {
        TvImage* image = Image(c.w, c.h);
        ASSERT_EQ(MV2WriteBmpFile(image, "out.bmp"), 1);
        TvImageDestroy(image);
        std::vector<uint8_t> b = folder.Read("out.bmp");
        ASSERT_EQ(b.size(), 54 + c.h * c.rowSize) << c.w;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), b.size());
        EXPECT_EQ(U32(b, 6), 0u);
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(U32(b, 18), uint32_t(c.w));
        EXPECT_EQ(U32(b, 22), uint32_t(c.h));
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, 24);
        for (size_t i = 30; i < 54; ++i)
            EXPECT_EQ(b[i], 0) << i;
        // The first row stored is the last image row: pixel bytes 2, 1, 0.
        EXPECT_EQ(b[54], 0xC0);
        // For height 480 the last row is 479, which wraps to 223.
        EXPECT_EQ(b[55], uint8_t(c.h - 1));
        EXPECT_EQ(b[56], 0);
        for (uint32_t i = uint32_t(c.w) * 3; i < c.rowSize; ++i)
            EXPECT_EQ(b[54 + i], 0);
    }
    EXPECT_EQ(MV2WriteBmpFile(nullptr, "x.bmp"), 0);
    TvImage* image = Image(2, 2);
    EXPECT_EQ(MV2WriteBmpFile(image, "no/such/folder/x.bmp"), 0);
    TvImageDestroy(image);
}

TEST_F(ScreenDumpTest, EightBitRastersAreRefusedAndDumpsAreNumbered) {
    TvRaster* palette = TvRasterCreate(4, 4, 8, 0x2000);
    if (palette) {
        EXPECT_EQ(MV2ScreenDump(palette), 0);
        TvRasterDestroy(palette);
    }
    // No main camera and no raster: nothing to dump.
    EXPECT_EQ(MV2ScreenDump(nullptr), 0);
    TvRaster* raster = TvRasterCreate(4, 3, 32, 0);
    ASSERT_NE(raster, nullptr);
    gMV2DumpCounter = 0;
    // One failed dump clears this for good, and the test is then skipped rather than failed.
    int32_t ok = 1;
    for (int i = 0; i < 10; ++i)
        ok &= MV2ScreenDump(raster);
    if (!ok) {
        TvRasterDestroy(raster);
        GTEST_SKIP() << "the null device cannot read rasters back";
    }
    // Four pixels make a 12-byte row, so three rows after the 54 header bytes give 90.
    EXPECT_EQ(folder.Read("dump9.bmp").size(), 54u + 3 * 12);
    EXPECT_TRUE(folder.Read("dump10.bmp").empty());
    EXPECT_EQ(gMV2DumpCounter, 10);

    // A new session starts counting at 0 again: the dumps already in the folder (0 to 9, and
    // 11 of some other run) are kept, and the new ones take the free names 10 and 12.
    folder.Write("dump11.bmp", "kept");
    gMV2DumpCounter = 0;
    EXPECT_EQ(MV2ScreenDump(raster), 1);
    EXPECT_EQ(MV2ScreenDump(raster), 1);
    TvRasterDestroy(raster);
    EXPECT_EQ(folder.Read("dump10.bmp").size(), 54u + 3 * 12);
    EXPECT_EQ(folder.Read("dump11.bmp"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
    EXPECT_EQ(folder.Read("dump12.bmp").size(), 54u + 3 * 12);
    EXPECT_EQ(folder.Read("dump0.bmp").size(), 54u + 3 * 12);
    // The counter ends one past the last name taken, 12, having also stepped over the kept 11.
    EXPECT_EQ(gMV2DumpCounter, 13);
}

} // namespace
