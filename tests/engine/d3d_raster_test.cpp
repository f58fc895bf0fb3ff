/*
 * Checks how the driver makes rasters and moves pixels between them, images and palettes. Requests
 * go in as type and format flags plus a depth, and the results are read from the raster, from its
 * driver data (surface, texture, palette) and from the shared driver record. Rasters come from the
 * fixture's helper, which destroys them at teardown, while images and a palette made here are
 * released by the test that made them. Failure checks rely on taking the pending error, which also
 * clears it for the next one. Tests that alter capabilities or a raster's format keep the old
 * values and put them back at the end.
 */
#include <cstring>
#include <vector>

#include "engine/core/d3d/pixels.h"
#include "engine/core/d3d/rasters.h"
#include "engine/core/d3d/surface.h"
#include "engine/core/image.h"
#include "tests/engine/d3d_fixture.h"

namespace {

// A depth of 0 leaves the choice to the driver, while a non-zero depth must agree with the format
// bits. For example, 0x0200 asks for 565, which cannot be combined with depth 32.
TEST_F(D3DTest, RasterCreateRefusesFormatsAndDepthsItCannotMake) {
    const struct {
        int32_t depth;
        uint32_t flags;
        uint32_t error;
    } cases[] = {
        {8, kTvRasterTypeTexture, E_TV_RASTERDEPTH},           // no 8-bit palette default
        {0, kTvRasterTypeTexture | 0x2600, E_TV_RASTERFORMAT}, // no palette format offered
        {0, kTvRasterTypeTexture | 0x6000, E_TV_RASTERFORMAT}, // both palette bits
        {12, kTvRasterTypeTexture, E_TV_RASTERDEPTH},
        {32, kTvRasterTypeTexture | 0x0200, E_TV_RASTERDEPTH}, // 565 is 16 bits
        {0, kTvRasterTypeCamera | kTvRasterFormatMipMap, E_TV_RASTERFORMAT},
        {32, kTvRasterTypeCamera, E_TV_RASTERDEPTH},
        {0, kTvRasterTypeNormal | 0x0500, E_TV_RASTERFORMAT},
        {0, 3, E_TV_RASTERFORMAT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TvRasterCreate(16, 16, c.depth, c.flags), nullptr) << std::hex << c.flags;
        // Taking the whole record clears it, so an error left by one case cannot pass for that of
        // the next. Plug-in id 0 goes with the plain codes in the table; the device failure
        // further down is compared through TvErrorCode instead.
        const TvErrorRecord err = TakeError();
        EXPECT_EQ(err.pluginID, 0u) << std::hex << c.flags;
        EXPECT_EQ(err.errorCode, c.error) << std::hex << c.flags;
    }
    // A size the device refuses fails with the driver's error and leaves nothing behind.
    EXPECT_EQ(TvRasterCreate(4096, 16, 0, kTvRasterTypeTexture), nullptr);
    EXPECT_EQ(TakeErrorCode(), TvErrorCode(E_TV_DXERROR));
    // No texture has been made successfully in this test, so an empty chain shows that the failed
    // creation was not left linked in it.
    EXPECT_EQ(TvD3DTextureChainFirst(), nullptr);
}

// The format byte is the flag word shifted right by 8, so 0x8200 is stored as 0x82 with the mip
// bit kept. Flags without format bits come out as 565, stored as 0x02.
TEST_F(D3DTest, TexturesTakeTheirFormatAndMipLevels) {
    const struct {
        uint32_t flags;
        int32_t depth;
        uint8_t format;
    } cases[] = {{0x0200, 16, 0x02}, {0x0100, 16, 0x01}, {0x0300, 16, 0x03},
                 {0x0500, 32, 0x05}, {0x0000, 16, 0x02}, {0x8200, 16, 0x82}};
    for (const auto& c : cases) {
        TvRaster* r = Raster(8, 8, 0, kTvRasterTypeTexture | c.flags);
        ASSERT_NE(r, nullptr) << std::hex << c.flags;
        EXPECT_EQ(r->depth, c.depth);
        EXPECT_EQ(r->format, c.format);
        EXPECT_NE(TvD3DGetRasterData(r)->texture, nullptr);
    }
    TvRaster* mip = Raster(256, 64, 0, kTvRasterTypeTexture | kTvRasterFormatMipMap);
    ASSERT_NE(mip, nullptr);
    int levels = 0;
    for (IDirectDrawSurface4* s = TvD3DGetRasterData(mip)->surface; s;
         s = TvD3DSurfaceNextMipLevel(s))
        ++levels;
    // The chain stops once the shorter side reaches 1: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2 and
    // 4x1 make 7 levels. Going on to 1x1 would give 9.
    EXPECT_EQ(levels, 7);
    // Textures are chained until destroyed.
    int chained = 0;
    for (const TvD3DTexChainElement* e = TvD3DTextureChainFirst(); e; e = e->next)
        ++chained;
    // Six textures from the table and the mipmapped one. Mip levels add no elements of their own,
    // and the match with the level count above is a coincidence.
    EXPECT_EQ(chained, 7);
}

TEST_F(D3DTest, FullScreenCameraRastersShareTheBackBuffer) {
    TvRaster* camera = Raster(320, 240, 0, kTvRasterTypeCamera);
    TvRaster* z = Raster(320, 240, 0, kTvRasterTypeZBuffer);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(TvD3DGetRasterData(camera)->surface, TvD3DDriver.startTarget.colour);
    EXPECT_EQ(TvD3DGetRasterData(z)->surface, TvD3DDriver.startTarget.z);
    EXPECT_EQ(camera->depth, 16);
    // The stride belongs to the shared surface, not to the raster: mode 1 is 640 pixels wide at 2
    // bytes each, giving 1280 although the raster is only 320 wide.
    EXPECT_EQ(camera->stride, 640 * 2);
    EXPECT_EQ(z->depth, 16);
    // A raster without size has no pixels.
    TvRaster* empty = Raster(0, 10, 0, kTvRasterTypeNormal);
    ASSERT_NE(empty, nullptr);
    // A zero width is enough, even with a height of 10. The raster is still created, but marked as
    // having no storage, so the lock below returns null.
    EXPECT_EQ(empty->createFlags, kTvRasterDontAllocate);
    EXPECT_EQ(TvRasterLock(empty, 3), nullptr);
}

TEST_F(D3DTest, LocksStayInsideTheirSurface) {
    TvRaster* parent = Raster(64, 32, 0, kTvRasterTypeNormal);
    ASSERT_NE(parent, nullptr);
    // Created without size or storage because the sub-raster call gives it its place in the
    // parent's surface.
    TvRaster* child = Raster(0, 0, 0, kTvRasterTypeNormal | kTvRasterDontAllocate);
    ASSERT_NE(child, nullptr);
    const TvRect rect = {10, 4, 20, 8};
    ASSERT_NE(TvRasterSubRaster(child, parent, &rect), nullptr);
    EXPECT_EQ(TvD3DGetRasterData(child)->surface, TvD3DGetRasterData(parent)->surface);
    EXPECT_EQ(TvD3DGetRasterData(child)->format, TvD3DGetRasterData(parent)->format);
    uint8_t* top = TvRasterLock(parent, 3);
    ASSERT_NE(top, nullptr);
    const int32_t stride = parent->stride;
    TvRasterUnlock(parent);
    uint8_t* inner = TvRasterLock(child, 3);
    // The child's lock points at its own corner inside the parent: 4 rows down and 10 pixels of 2
    // bytes across, so 4 * stride + 20 bytes. Comparing pointers from two separate locks relies on
    // the surface staying at the same address.
    EXPECT_EQ(inner - top, 4 * stride + 10 * 2);
    TvRasterUnlock(child);
    // Mode 0 asks for neither reading nor writing, so there is nothing to lock.
    EXPECT_EQ(TvRasterLock(parent, 0), nullptr);

    // A camera raster larger than the shared back buffer has no pixels to hand out.
    TvRaster* big = Raster(1024, 768, 0, kTvRasterTypeCamera);
    // Creation succeeds even though 1024x768 does not fit the 640x480 back buffer. The size is
    // refused only when pixels are asked for.
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(TvRasterLock(big, 2), nullptr);
    EXPECT_EQ(TakeErrorCode(), TvErrorCode(E_TV_DXERROR));
}

// Alpha decides the format: opaque texels alone need no alpha bits (565), a mix of clear and
// opaque fits one bit (1555), and anything in between needs 4444. Even 0xFE counts as in between
// for a 32-bit image.
TEST_F(D3DTest, ImageRasterFormatChoosesByAlphaAndFitsTheDevice) {
    const TvD3DTextureChoices& choice = TvD3DDriver.choices;
    const struct {
        uint8_t alpha0, alpha1;
        const TvD3DTextureFormat* format;
    } cases[] = {{0xFF, 0xFF, choice.f565},
                 {0x00, 0xFF, choice.f1555},
                 {0x80, 0xFF, choice.f4444},
                 {0x00, 0xFE, choice.f4444}};
    for (const auto& c : cases) {
        uint8_t pixels[8] = {1, 2, 3, c.alpha0, 4, 5, 6, c.alpha1};
        TvImage image{};
        image.width = 2;
        image.height = 1;
        image.depth = 32;
        image.stride = 8;
        image.pixels = pixels;
        TvRaster r{};
        ASSERT_TRUE(TvD3DImageRasterFormat(&r, &image, kTvRasterTypeTexture));
        EXPECT_EQ(uint32_t(r.format) << 8, c.format->code) << int(c.alpha0) << " " << int(c.alpha1);
    }

    // The capabilities live in the shared driver record, so the values changed below are kept here
    // and written back at the end.
    const DWORD caps = TvD3DDriver.caps.dpcTriCaps.dwTextureCaps;
    const DWORD maxW = TvD3DDriver.caps.dwMaxTextureWidth,
                maxH = TvD3DDriver.caps.dwMaxTextureHeight;
    TvD3DDriver.caps.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_POW2;
    TvD3DDriver.caps.dwMaxTextureWidth = TvD3DDriver.caps.dwMaxTextureHeight = 256;
    // Only the dimensions matter in this part, so the image carries no pixels.
    TvImage large{};
    large.width = 300;
    large.height = 200;
    large.depth = 32;
    TvRaster r{};
    ASSERT_TRUE(TvD3DImageRasterFormat(&r, &large, kTvRasterTypeTexture));
    EXPECT_EQ(r.width, 256);
    // Sizes are rounded down to a power of two: 200 becomes 128, although 256 is nearer and within
    // the maximum.
    EXPECT_EQ(r.height, 128);
    TvD3DDriver.caps.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    ASSERT_TRUE(TvD3DImageRasterFormat(&r, &large, kTvRasterTypeTexture | kTvRasterFormatMipMap));
    // With square textures required, the longer side is cut to the shorter, taking 256x128 to
    // 128x128.
    EXPECT_EQ(r.width, 128);
    EXPECT_EQ(r.height, 128);
    EXPECT_TRUE(r.format & 0x80);
    TvD3DDriver.caps.dpcTriCaps.dwTextureCaps = caps;
    TvD3DDriver.caps.dwMaxTextureWidth = maxW;
    TvD3DDriver.caps.dwMaxTextureHeight = maxH;
    EXPECT_FALSE(TvD3DImageRasterFormat(&r, &large, 3));
}

// The texel that decides may sit anywhere: past the first texels of a row, in a later row,
// after a clear one. The rows are wide enough that a walk taking many texels a step also has
// texels left over. A paletted image counts only the entries its texels use, and its opaque
// range starts lower.
TEST_F(D3DTest, ImageRasterFormatFindsTheDecidingTexelAnywhere) {
    const TvD3DTextureChoices& choice = TvD3DDriver.choices;
    constexpr int32_t kWidth = 37, kHeight = 5;
    struct Texel {
        int32_t x, y;
        uint8_t alpha;
    };
    // The cases sit on the edges of the ranges. Alpha up to 0x0F still counts as clear and 0x10 is
    // already translucent, in both kinds of image. From 0xF0 a paletted image counts as opaque,
    // while a true-colour one needs 0xFF. The last two cases mix clear and translucent texels in
    // either order, and translucent wins, so a scan must not stop at the first clear texel.
    const struct {
        std::vector<Texel> texels; // on an opaque image
        const TvD3DTextureFormat *trueColour, *paletted;
    } cases[] = {
        {{}, choice.f565, choice.f565},
        {{{36, 4, 0x00}}, choice.f1555, choice.f1555},
        {{{36, 4, 0x0F}}, choice.f1555, choice.f1555},
        {{{36, 4, 0x10}}, choice.f4444, choice.f4444},
        {{{36, 4, 0xEF}}, choice.f4444, choice.f4444},
        {{{36, 4, 0xF0}}, choice.f4444, choice.f565},
        {{{33, 1, 0xFE}}, choice.f4444, choice.f565},
        {{{0, 0, 0x00}, {36, 4, 0x80}}, choice.f4444, choice.f4444},
        {{{17, 2, 0x80}, {0, 4, 0x00}}, choice.f4444, choice.f4444},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        std::vector<uint8_t> rgba(size_t(kWidth * kHeight) * 4, 0xFF);
        std::vector<uint8_t> indices(size_t(kWidth * kHeight));
        TvRGBA palette[256];
        for (int32_t i = 0; i < 256; ++i)
            palette[i] = {uint8_t(i), 7, 9, 0xFF};
        palette[255].alpha = 0x80; // used by no texel
        // There are 37 * 5 = 185 texels, so the indices run from 0 to 184 without repeating.
        // Changing one palette entry therefore changes exactly one texel, and entry 255 stays
        // unused.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint8_t(i);
        for (const Texel& t : cases[n].texels) {
            // For example, texel (36, 4) is 4 * 37 + 36 = 184, the last in the image. The same
            // alpha goes into the true-colour pixel and the palette entry, so both kinds of image
            // describe the same picture.
            const size_t at = size_t(t.y * kWidth + t.x);
            rgba[at * 4 + 3] = t.alpha;
            palette[indices[at]].alpha = t.alpha;
        }
        for (const bool paletted : {false, true}) {
            TvImage image{};
            image.width = kWidth;
            image.height = kHeight;
            image.depth = paletted ? 8 : 32;
            image.stride = paletted ? kWidth : kWidth * 4;
            image.pixels = paletted ? indices.data() : rgba.data();
            image.palette = paletted ? palette : nullptr;
            TvRaster r{};
            ASSERT_TRUE(TvD3DImageRasterFormat(&r, &image, kTvRasterTypeTexture));
            const TvD3DTextureFormat* want = paletted ? cases[n].paletted : cases[n].trueColour;
            EXPECT_EQ(uint32_t(r.format) << 8, want->code) << "case " << n << " " << paletted;
        }
    }
}

TEST_F(D3DTest, ImageFromRasterReadsPixelsBack) {
    TvRaster* r = Raster(2, 1, 0, kTvRasterTypeTexture | 0x0500);
    ASSERT_NE(r, nullptr);
    uint8_t* pixels = TvRasterLock(r, 1);
    ASSERT_NE(pixels, nullptr);
    // Texels are words with alpha in the top byte, then red, green and blue, whereas the image
    // holds bytes in the order red, green, blue, alpha. So 0x80112233 must come back as 11 22 33
    // 80, reordered rather than copied.
    const uint32_t texels[2] = {0x80112233, 0xFF445566};
    std::memcpy(pixels, texels, sizeof texels);
    TvRasterUnlock(r);
    uint8_t out[8] = {};
    TvImage image{};
    image.width = 2;
    image.height = 1;
    image.depth = 32;
    image.stride = 8;
    image.pixels = out;
    ASSERT_TRUE(TvD3DImageFromRaster(&image, r, 0));
    const uint8_t want[8] = {0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF};
    EXPECT_EQ(std::memcmp(out, want, 8), 0);
    // Only the depth changes, so the refusal and its error come from the image depth alone.
    image.depth = 8;
    EXPECT_FALSE(TvD3DImageFromRaster(&image, r, 0));
    EXPECT_EQ(TakeErrorCode(), E_TV_IMAGEDEPTH);
}

TEST_F(D3DTest, PaletteLockCopiesEntriesOutAndBack) {
    TvRaster* r = Raster(4, 4, 0, kTvRasterTypeNormal);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(Std(24, nullptr, r, 0)); // not a palettised format
    // The stand-in offers no palettised surfaces: a palette of its own stands in.
    PALETTEENTRY entries[256] = {};
    entries[1] = {10, 20, 30, 40};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(
        TvD3DDriver.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr),
        DD_OK);
    TvD3DGetRasterData(r)->palette = palette;
    const uint8_t format = r->format;
    // The palette calls go by the raster's format, as the refusal above shows, so a paletted
    // format is set for the length of the test. The surface itself stays as it was created.
    r->format = 0x26;
    uint32_t* words = nullptr;
    ASSERT_TRUE(Std(24, &words, r, 0));
    ASSERT_NE(words, nullptr);
    // An entry is packed with flags in the top byte, then red, green and blue: 40, 10, 20, 30
    // become 28 0A 14 1E. The write below goes the other way, so 0x01020304 means flags 1, red 2,
    // green 3, blue 4.
    EXPECT_EQ(words[1], 0x280A141Eu);
    words[2] = 0x01020304;
    ASSERT_TRUE(Std(25, nullptr, r, 0));
    EXPECT_FALSE(Std(25, nullptr, r, 0)); // nothing left to write back
    PALETTEENTRY back[3] = {};
    palette->GetEntries(0, 0, 3, back);
    EXPECT_EQ(back[2].peRed, 2);
    EXPECT_EQ(back[2].peGreen, 3);
    EXPECT_EQ(back[2].peBlue, 4);
    EXPECT_EQ(back[2].peFlags, 1);
    // The raster outlives this test body and is destroyed at teardown, so its own format is
    // restored and the borrowed palette detached before the test gives up its reference.
    r->format = format;
    TvD3DGetRasterData(r)->palette = nullptr;
    palette->Release();
}


// A true-colour image converts row by row without its colours going through a call per texel;
// the same colours given as a paletted image take the general path. Both must give the same
// texels at every level, for each texture format, over colours that are kept, lifted off the
// colour key, translucent and clear.
TEST_F(D3DTest, TrueColourAndPalettedImagesGiveTheSameTexels) {
    constexpr int32_t kSide = 16;
    TvImage* rgba = TvImageCreate(kSide, kSide, 32);
    TvImage* indexed = TvImageCreate(kSide, kSide, 8);
    ASSERT_NE(rgba, nullptr);
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(TvImageAllocatePixels(rgba), nullptr);
    ASSERT_NE(TvImageAllocatePixels(indexed), nullptr);
    for (int32_t i = 0; i < 256; ++i) {
        // Multiplying by the odd number 37 modulo 256 gives each entry a different red, while
        // green rises and blue falls. The alphas include 127 and 128, on either side of the
        // halfway point.
        const uint8_t v = uint8_t(i * 37 + 11);
        const uint8_t alphas[] = {255, 255, 200, 0, 127, 128, 255, 16};
        indexed->palette[i] = {v, uint8_t(i), uint8_t(255 - i), alphas[i % 8]};
        // This replaces every other entry that had alpha 128. Entry 5 becomes the dark colour,
        // while entry 13 keeps its 128.
        if (i % 16 == 5) indexed->palette[i] = {1, 2, 3, 255}; // darker than the key
    }
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            // 16 * 16 texels use each of the 256 palette entries exactly once, so no colour
            // prepared above is left out.
            const uint8_t index = uint8_t(y * kSide + x);
            indexed->pixels[y * indexed->stride + x] = index;
            std::memcpy(rgba->pixels + y * rgba->stride + x * 4, &indexed->palette[index], 4);
        }
    for (const uint32_t format : {0x0100u, 0x0200u, 0x0300u, 0x0500u, 0x8100u, 0x8200u, 0x8500u}) {
        TvRaster* fast = Raster(kSide, kSide, 0, kTvRasterTypeTexture | format);
        TvRaster* general = Raster(kSide, kSide, 0, kTvRasterTypeTexture | format);
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(general, nullptr);
        ASSERT_EQ(TvD3DRasterFromImage(fast, rgba, 0), 1) << std::hex << format;
        ASSERT_EQ(TvD3DRasterFromImage(general, indexed, 0), 1) << std::hex << format;
        IDirectDrawSurface4* a = TvD3DGetRasterData(fast)->surface;
        IDirectDrawSurface4* b = TvD3DGetRasterData(general)->surface;
        // Both chains are walked in step, comparing the surfaces level by level from the largest
        // down.
        for (int32_t level = 0; a && b; ++level) {
            DDSURFACEDESC2 da, db;
            const auto* pa = static_cast<const uint8_t*>(TvD3DSurfaceLockWrite(a, &da));
            ASSERT_NE(pa, nullptr);
            const auto* pb = static_cast<const uint8_t*>(TvD3DSurfaceLockWrite(b, &db));
            ASSERT_NE(pb, nullptr);
            // Only the texels of a row are compared, using this level's own width. The pitch may
            // be wider, and the bytes past the last texel need not match.
            const size_t row = size_t(da.dwWidth) * ((fast->depth + 7) / 8);
            for (DWORD y = 0; y < da.dwHeight; ++y)
                EXPECT_EQ(std::memcmp(pa + y * da.lPitch, pb + y * db.lPitch, row), 0)
                    << std::hex << format << std::dec << " level " << level << " row " << y;
            TvD3DSurfaceUnlock(b);
            TvD3DSurfaceUnlock(a);
            a = TvD3DSurfaceNextMipLevel(a);
            b = TvD3DSurfaceNextMipLevel(b);
        }
    }
    TvImageDestroy(indexed);
    TvImageDestroy(rgba);
}

} // namespace
