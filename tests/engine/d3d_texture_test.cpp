/*
 * Converts colours, uploads images and draws rasters through the driver, then reads the resulting
 * pixels back. Std calls a driver function by number: 2 turns a colour into a pixel, 3 turns it
 * back, 7 uploads an image into a raster and 13 clears a rectangle of the current context.
 * Conversion and upload tests run on the base fixture; most drawing tests use one that first
 * pushes a small raster as the context and fills it with a known value. A surface that refuses Blt
 * stands in for the real one where the driver's own copy is to be tested.
 */
#include <cstring>
#include <vector>

#include "engine/core/d3d/pixels.h"
#include "tests/engine/d3d_fixture.h"

namespace {

// Low bits are cut on the way in and come back as zeros: red 255 in five bits is 31, which returns
// as 31 << 3 = 248. For 0x100, 255, 128 and 8 become 31, 16 and 1, and with the alpha bit that is
// 0xFE01. Opaque black in a format without alpha gets the lowest blue bit, so it comes back as
// blue 8 from 565 and blue 1 from 0x600.
TEST_F(D3DTest, ColourAndPixelConvertBothWaysForEachFormat) {
    const struct {
        TvRGBA colour;
        int32_t format;
        uint32_t pixel;
        TvRGBA back;
    } cases[] = {
        {{255, 128, 8, 255}, 0x100, 0xFE01, {248, 128, 8, 255}},
        {{255, 128, 8, 0}, 0x100, 0x7E01, {248, 128, 8, 0}},
        {{255, 128, 8, 255}, 0x200, 0xFC01, {248, 128, 8, 255}},
        {{0, 0, 0, 255}, 0x200, 0x0001, {0, 0, 8, 255}}, // opaque black is not the key
        {{0, 0, 0, 0}, 0x200, 0x0000, {0, 0, 0, 0}},
        {{0x1F, 0x2F, 0x3F, 0x4F}, 0x300, 0x4123, {0x10, 0x20, 0x30, 0x40}},
        {{1, 2, 3, 4}, 0x500, 0x04010203, {1, 2, 3, 4}},
        {{1, 2, 3, 255}, 0x600, 0x010203, {1, 2, 3, 255}},
        {{0, 0, 0, 9}, 0x600, 0x000001, {0, 0, 1, 255}},
        {{0, 0, 0, 255}, 0x000, 0x0001, {0, 0, 8, 255}}, // the frame buffer's 565
        {{9, 9, 9, 0}, 0x000, 0x0000, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TvRGBA colour = c.colour;
        // A start value that is not among the expected pixels, so a conversion that writes nothing
        // is noticed.
        uint32_t pixel = 0xDEAD;
        ASSERT_TRUE(Std(2, &pixel, &colour, c.format)) << std::hex << c.format;
        EXPECT_EQ(pixel, c.pixel) << std::hex << c.format << " " << c.pixel;
        TvRGBA back{};
        ASSERT_TRUE(Std(3, &back, &pixel, c.format));
        EXPECT_EQ(std::memcmp(&back, &c.back, 4), 0)
            << std::hex << c.format << " " << c.pixel << ": " << int(back.red) << " "
            << int(back.green) << " " << int(back.blue) << " " << int(back.alpha);
    }
    TvRGBA colour = {1, 2, 3, 4};
    uint32_t pixel = 0;
    EXPECT_FALSE(Std(2, &pixel, &colour, 0x400));
    EXPECT_FALSE(Std(2, &pixel, &colour, 0x700)); // not the frame buffer's layout
    EXPECT_FALSE(Std(3, &colour, &pixel, 0xA00));
}

// A 32-bit image whose pixel (x, y) is colourOf(x, y).
struct Image32 {
    std::vector<TvRGBA> pixels;
    TvImage image{};
    template <class F> Image32(int32_t width, int32_t height, F colourOf) {
        pixels.resize(size_t(width * height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels[size_t(y * width + x)] = colourOf(x, y);
        image.width = width;
        image.height = height;
        image.depth = 32;
        image.stride = width * 4;
        image.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    }
};

// Expected texels come from the single-colour conversion, so this checks that the upload agrees
// with it in each format. Blue stays at 200, which keeps the opaque texels away from the all-zero
// key. The column x = 3 is transparent.
TEST_F(D3DTest, TexturesUploadInEveryOfferedFormat) {
    Image32 source(4, 2, [](int32_t x, int32_t y) {
        return TvRGBA{uint8_t(x * 64), uint8_t(y * 128), 200, uint8_t(x == 3 ? 0 : 255)};
    });
    for (uint32_t format : {0x200u, 0x100u, 0x300u, 0x500u}) {
        TvRaster* r = Raster(4, 2, 0, kTvRasterTypeTexture | format);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(Std(7, r, &source.image, 0)) << std::hex << format;
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) { // the transparent column may bleed
                TvRGBA want = source.pixels[size_t(y * 4 + x)];
                uint32_t expected = 0;
                ASSERT_TRUE(Std(2, &expected, &want, int32_t(format)));
                EXPECT_EQ(PixelAt(r, x, y), expected) << std::hex << format << " " << x << "," << y;
            }
        }
    }
    // No conversion into a raster without pixels of its own.
    TvRaster* none = Raster(0, 0, 0, kTvRasterTypeTexture | kTvRasterDontAllocate);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(Std(7, none, &source.image, 0));
}

// One-pixel stripes of red 0 and 255 average to 127.5, cut to 127. Coarser levels have to be built
// from the image and not from the stored level 0: its black texels were lifted to 8, which would
// give red 131 and leave some green and blue.
TEST_F(D3DTest, MipLevelsAverageTheirBoxesUntilASideReachesZero) {
    Image32 source(64, 32, [](int32_t x, int32_t) {
        return TvRGBA{uint8_t((x & 1) ? 255 : 0), 0, 0, 255};
    });
    TvRaster* r = Raster(64, 32, 0, kTvRasterTypeTexture | 0x0500 | kTvRasterFormatMipMap);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(Std(7, r, &source.image, 0));
    int32_t width = 64, height = 32, levels = 0;
    // Width and height are halved along with the walk, so each level's size is checked against its
    // place in the chain.
    for (IDirectDrawSurface4* s = TvD3DGetRasterData(r)->surface; s;
         s = TvD3DSurfaceNextMipLevel(s), width /= 2, height /= 2, ++levels) {
        DDSURFACEDESC2 desc;
        auto* texels = static_cast<const uint32_t*>(TvD3DSurfaceLockRead(s, &desc));
        ASSERT_NE(texels, nullptr);
        EXPECT_EQ(desc.dwWidth, DWORD(width));
        EXPECT_EQ(desc.dwHeight, DWORD(height));
        // Level 0 keeps the stripes (opaque black lifted off the key); every coarser level
        // averages them to 127.
        EXPECT_EQ(texels[0] & 0xFFFFFF, levels == 0 ? 0x080808u : 127u << 16) << levels;
        TvD3DSurfaceUnlock(s);
    }
    EXPECT_EQ(levels, 6); // 64x32 down to 2x1
}

// Every texel of every level is the truncated average of the image pixels its box covers,
// for an image of the raster's size and for a larger one whose right and bottom the raster
// leaves out.
TEST_F(D3DTest, EachMipTexelIsTheAverageOfItsBox) {
    // Captured by reference, so the sequence runs on and the second image differs from the first.
    uint32_t seed = 7;
    const auto colourOf = [&seed](int32_t, int32_t) {
        seed = seed * 1103515245u + 12345u;
        // Channels of 16 and more: no texel is lifted off the colour key.
        return TvRGBA{uint8_t(16 + (seed >> 8) % 240), uint8_t(16 + (seed >> 16) % 240),
                      uint8_t(16 + (seed >> 24) % 240), 255};
    };
    // With 3 extra, the image is 19x11 for a 16x8 raster: it is cut off at the right and bottom,
    // not scaled down.
    for (const int32_t extra : {0, 3}) {
        Image32 source(16 + extra, 8 + extra, colourOf);
        TvRaster* r = Raster(16, 8, 0, kTvRasterTypeTexture | 0x0500 | kTvRasterFormatMipMap);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(Std(7, r, &source.image, 0));
        int32_t k = 0;
        for (IDirectDrawSurface4* s = TvD3DGetRasterData(r)->surface; s;
             s = TvD3DSurfaceNextMipLevel(s), ++k) {
            DDSURFACEDESC2 desc;
            auto* texels = static_cast<const uint8_t*>(TvD3DSurfaceLockRead(s, &desc));
            ASSERT_NE(texels, nullptr);
            for (int32_t ty = 0; ty < int32_t(desc.dwHeight); ++ty)
                for (int32_t tx = 0; tx < int32_t(desc.dwWidth); ++tx) {
                    uint32_t sum[3] = {};
                    // A texel of level k covers a square of 2^k image pixels a side. At level 2,
                    // texel 1 takes the columns 4 to 7.
                    for (int32_t y = ty << k; y < (ty + 1) << k; ++y)
                        for (int32_t x = tx << k; x < (tx + 1) << k; ++x) {
                            const TvRGBA& c = source.pixels[size_t(y * (16 + extra) + x)];
                            sum[0] += c.red, sum[1] += c.green, sum[2] += c.blue;
                        }
                    uint32_t texel = 0;
                    // Rows are found by the surface's own pitch, which may be more than the width
                    // times 4.
                    const size_t at = size_t(ty) * size_t(desc.lPitch) + size_t(tx) * 4;
                    std::memcpy(&texel, texels + at, 4);
                    // Shifting by 2k divides by the box area, 4^k: at level 3 that is 64 pixels.
                    // The division is done once, on the full sum. Averaging the truncated texels
                    // of the level above would lose a fraction at each level and could come out
                    // lower than this.
                    const uint32_t want = (sum[0] >> (2 * k)) << 16 | (sum[1] >> (2 * k)) << 8 |
                                          sum[2] >> (2 * k);
                    EXPECT_EQ(texel & 0xFFFFFF, want) << extra << " level " << k << " " << tx
                                                      << "," << ty;
                }
            TvD3DSurfaceUnlock(s);
        }
        EXPECT_EQ(k, 4); // 16x8 down to 2x1
    }
}

// The clear middle texel takes red from the texel on its left, not blue from the right, and keeps
// its alpha bit at 0: 0x7C00 against 0xFC00 for the opaque red. Otherwise filtering at the edge
// would mix in the black stored under the transparent texel.
TEST_F(D3DTest, TransparentTexelsTakeAnOpaqueNeighboursColour) {
    Image32 source(3, 1, [](int32_t x, int32_t) {
        const TvRGBA row[3] = {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}};
        return row[x];
    });
    TvRaster* r = Raster(3, 1, 0, kTvRasterTypeTexture | 0x0100);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(Std(7, r, &source.image, 0));
    EXPECT_EQ(PixelAt(r, 0, 0), 0xFC00u);
    EXPECT_EQ(PixelAt(r, 1, 0), 0x7C00u); // red, alpha still clear
    EXPECT_EQ(PixelAt(r, 2, 0), 0x801Fu);
}

// Draws into an 8x4 raster pushed as the context. It is filled with 0x1111, a value the source
// textures do not use, so untouched pixels can be told from drawn ones. The context is popped
// before the base fixture cleans up.
class D3DDrawTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        target = Raster(8, 4, 0, kTvRasterTypeNormal);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(TvRasterPushContext(target), nullptr);
        ASSERT_TRUE(TvRasterClear(0x1111));
    }
    void TearDown() override {
        TvRasterPopContext();
        D3DTest::TearDown();
    }
    // A 2 x 2 texture of one format: texel values a, b / c, d.
    TvRaster* Source(uint32_t format, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        TvRaster* r = Raster(2, 2, 0, kTvRasterTypeTexture | format);
        uint8_t* p = TvRasterLock(r, 1);
        const uint16_t texels[4] = {a, b, c, d};
        for (int32_t y = 0; y < 2; ++y)
            std::memcpy(p + y * r->stride, texels + y * 2, 4);
        TvRasterUnlock(r);
        return r;
    }
    std::vector<uint32_t> Row(int32_t y) {
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < 8; ++x)
            row.push_back(PixelAt(target, x, y));
        return row;
    }
    TvRaster* target = nullptr;
};

// A raster the driver refuses as a context is not pushed, and drawing still reaches the raster
// on top of the stack.
TEST_F(D3DDrawTest, RefusedPushKeepsDrawingIntoTheTopRaster) {
    TvRaster* empty = Raster(4, 4, 0, kTvRasterTypeNormal | kTvRasterDontAllocate);
    ASSERT_NE(empty, nullptr);
    // The refused push leaves the stack as it was, so no pop belongs to it; the one in TearDown
    // still matches the fixture's own push.
    EXPECT_EQ(TvRasterPushContext(empty), nullptr);
    TvRaster* src = Source(0x0200, 0xA, 0xB, 0xC, 0xD);
    ASSERT_NE(TvRasterRenderFast(src, 0, 0), nullptr);
    EXPECT_EQ(PixelAt(target, 0, 0), 0xAu);
    EXPECT_EQ(PixelAt(target, 1, 1), 0xDu);
}

// A mip level that cannot be filled (here: held locked) fails the image upload.
TEST_F(D3DTest, ImageUploadFailsWhenALowerMipLevelCannotBeLocked) {
    Image32 source(8, 8, [](int32_t, int32_t) { return TvRGBA{255, 0, 0, 255}; });
    TvRaster* r = Raster(8, 8, 0, kTvRasterTypeTexture | 0x0500 | kTvRasterFormatMipMap);
    ASSERT_NE(r, nullptr);
    IDirectDrawSurface4* second = TvD3DSurfaceNextMipLevel(TvD3DGetRasterData(r)->surface);
    ASSERT_NE(second, nullptr);
    DDSURFACEDESC2 desc;
    ASSERT_NE(TvD3DSurfaceLock(second, &desc), nullptr);
    // The second level is still locked by the test, so the upload cannot fill it and returns 0.
    // That the same call succeeds after the unlock also shows that the failed attempt left no lock
    // of its own behind.
    EXPECT_EQ(Std(7, r, &source.image, 0), 0);
    TvD3DSurfaceUnlock(second);
    EXPECT_EQ(Std(7, r, &source.image, 0), 1);
}

// At x = -1 the left column falls outside, so B and D land in column 0 of rows 0 and 1. At (7, 3)
// only A fits, in the last pixel. Being wholly outside is no error: the call still returns a
// raster.
TEST_F(D3DDrawTest, PlainDrawingClipsAtTheContextEdges) {
    TvRaster* src = Source(0x0200, 0xA, 0xB, 0xC, 0xD);
    ASSERT_NE(TvRasterRenderFast(src, -1, 0), nullptr); // only the right column shows
    ASSERT_NE(TvRasterRenderFast(src, 7, 3), nullptr);  // only the top-left texel shows
    ASSERT_NE(TvRasterRenderFast(src, 20, 0), nullptr); // nothing shows
    using R = std::vector<uint32_t>;
    EXPECT_EQ(Row(0), (R{0xB, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}));
    EXPECT_EQ(Row(1), (R{0xD, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}));
    EXPECT_EQ(Row(3), (R{0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0xA}));
}

TEST_F(D3DDrawTest, KeyedDrawingSkipsTheKeyWithAndWithoutTheSoftwareCopy) {
    // 565 textures carry the colour key, so DirectDraw draws them; 1555 ones do not, so the
    // driver's own copy does, keeping pixels that are not 0.
    for (uint32_t format : {0x0200u, 0x0100u}) {
        // Cleared again for each format, so that pixels drawn in the first round cannot satisfy
        // the second.
        ASSERT_TRUE(TvRasterClear(0x1111));
        // The zeros lie on one diagonal. Drawn at (3, 1), row 1 changes only at x = 4 and row 2
        // only at x = 3; the other two pixels keep the background.
        TvRaster* src = Source(format, 0x0, 0x8001, 0x8002, 0x0);
        ASSERT_NE(TvRasterRender(src, 3, 1), nullptr);
        using R = std::vector<uint32_t>;
        EXPECT_EQ(Row(1), (R{0x1111, 0x1111, 0x1111, 0x1111, 0x8001, 0x1111, 0x1111, 0x1111}))
            << std::hex << format;
        EXPECT_EQ(Row(2), (R{0x1111, 0x1111, 0x1111, 0x8002, 0x1111, 0x1111, 0x1111, 0x1111}))
            << std::hex << format;
    }
}

// The first rectangle starts at -4 and is 8 wide, so A and C fall on columns -4 to -1 and are
// lost, while B and D fill columns 0 to 3. Cutting must take the matching part off the source;
// stretching the whole source over the visible half would show A and C too.
TEST_F(D3DDrawTest, ScaledDrawingStretchesAndCutsTheSourceInProportion) {
    TvRaster* src = Source(0x0200, 0xA, 0xB, 0xC, 0xD);
    const TvRect cut = {-4, 0, 8, 2}; // each texel 4 wide, the first one cut off
    const TvRect rect = {4, 1, 4, 2}; // each texel 2 wide, uncut
    ASSERT_NE(TvRasterRenderScaled(src, &cut), nullptr);
    ASSERT_NE(TvRasterRenderScaled(src, &rect), nullptr);
    using R = std::vector<uint32_t>;
    EXPECT_EQ(Row(0), (R{0xB, 0xB, 0xB, 0xB, 0x1111, 0x1111, 0x1111, 0x1111}));
    EXPECT_EQ(Row(1), (R{0xD, 0xD, 0xD, 0xD, 0xA, 0xA, 0xB, 0xB}));
    EXPECT_EQ(Row(2), (R{0x1111, 0x1111, 0x1111, 0x1111, 0xC, 0xC, 0xD, 0xD}));
    // A locked source makes DirectDraw and the fall-back give up quietly.
    ASSERT_NE(TvRasterLock(src, 2), nullptr);
    EXPECT_NE(TvRasterRenderScaled(src, &rect), nullptr);
    TvRasterUnlock(src);
}

// A surface whose Blt always fails, so that drawing into it takes the driver's own copy.
class NoBltSurface final : public IDirectDrawSurface4 {
public:
    explicit NoBltSurface(IDirectDrawSurface4* inner) : inner_(inner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return inner_->QueryInterface(iid, out);
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT AddAttachedSurface(IDirectDrawSurface4* s) override {
        return inner_->AddAttachedSurface(s);
    }
    HRESULT Blt(RECT*, IDirectDrawSurface4*, RECT*, DWORD, DDBLTFX*) override {
        return DDERR_UNSUPPORTED;
    }
    HRESULT Flip(IDirectDrawSurface4* s, DWORD f) override { return inner_->Flip(s, f); }
    HRESULT GetAttachedSurface(DDSCAPS2* c, IDirectDrawSurface4** o) override {
        return inner_->GetAttachedSurface(c, o);
    }
    HRESULT GetFlipStatus(DWORD f) override { return inner_->GetFlipStatus(f); }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* d) override { return inner_->GetSurfaceDesc(d); }
    HRESULT Lock(RECT* r, DDSURFACEDESC2* d, DWORD f, HANDLE e) override {
        return inner_->Lock(r, d, f, e);
    }
    HRESULT SetClipper(IDirectDrawClipper* c) override { return inner_->SetClipper(c); }
    HRESULT SetPalette(IDirectDrawPalette* p) override { return inner_->SetPalette(p); }
    HRESULT Unlock(RECT* r) override { return inner_->Unlock(r); }

private:
    IDirectDrawSurface4* inner_;
};

TEST_F(D3DDrawTest, SoftwareCopiesDrawPlainAndScaledWhenDirectDrawCannot) {
    TvRaster* src = Source(0x0200, 0xA, 0x0, 0xC, 0xD);
    IDirectDrawSurface4*& surface = TvD3DGetRasterData(target)->surface;
    IDirectDrawSurface4* real = surface;
    NoBltSurface failing(real);
    surface = &failing;
    ASSERT_NE(TvRasterRenderFast(src, 6, -1), nullptr); // plain: every pixel, 0 included
    // Each source texel becomes 2 pixels wide here. In row 1 A fills columns 0 and 1, and the
    // texel 0 leaves columns 2 and 3 as they were; row 2 gets C and D.
    const TvRect rect = {0, 1, 4, 2};
    ASSERT_NE(TvRasterRenderScaled(src, &rect), nullptr); // scaled: visible pixels only
    surface = real;
    using R = std::vector<uint32_t>;
    EXPECT_EQ(Row(0), (R{0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0xC, 0xD}));
    EXPECT_EQ(Row(1), (R{0xA, 0xA, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111}));
    EXPECT_EQ(Row(2), (R{0xC, 0xC, 0xD, 0xD, 0x1111, 0x1111, 0x1111, 0x1111}));
}

// The value is a finished 32-bit pixel, not a colour to convert, and its four bytes all differ, so
// a fill in 16-bit units would be noticed. The rectangle covers columns 1 to 5 of a raster 3 wide:
// columns 1 and 2 of row 0 are filled, and row 1 stays as it was.
TEST_F(D3DTest, SoftwareClearFillsWholePixelsOfTheContextDepth) {
    TvRaster* r = Raster(3, 2, 0, kTvRasterTypeTexture | 0x0500);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(TvRasterPushContext(r), nullptr);
    const TvRect rect = {1, 0, 5, 1}; // runs past the right edge
    ASSERT_TRUE(Std(13, nullptr, const_cast<TvRect*>(&rect), int32_t(0x80FF0001)));
    TvRasterPopContext();
    EXPECT_EQ(PixelAt(r, 1, 0), 0x80FF0001u);
    EXPECT_EQ(PixelAt(r, 2, 0), 0x80FF0001u);
    EXPECT_NE(PixelAt(r, 1, 1), 0x80FF0001u);
}

// Format 0 means the frame buffer's layout, and the code stored in the driver works as well, so
// both lead to the display masks. The layout has no alpha bits: 255 is dropped on the way in,
// giving 0x123456, and reading back reports opaque.
TEST_F(D3DTest, OtherFrameBufferLayoutsConvertThroughTheDisplayMasks) {
    TvD3DDriverState& d = TvD3DDriver;
    // The display description and its code belong together and are shared with other tests, so
    // both are saved and put back. The checks in between do not end the test on failure, so the
    // restoring lines are reached.
    const DDSURFACEDESC2 desc = d.primaryDesc;
    const uint32_t code = d.frameBufferCode;
    d.primaryDesc.ddpfPixelFormat = DDrawRgbFormat(32, 0, 8, 8, 8); // 32 bits without alpha
    d.frameBufferCode = 0x900;
    TvRGBA colour = {0x12, 0x34, 0x56, 255};
    uint32_t pixel = 0;
    EXPECT_TRUE(Std(2, &pixel, &colour, 0));
    EXPECT_EQ(pixel, 0x123456u);
    TvRGBA back{};
    EXPECT_TRUE(Std(3, &back, &pixel, 0x900));
    EXPECT_EQ(back.red, 0x12);
    EXPECT_EQ(back.blue, 0x56);
    EXPECT_EQ(back.alpha, 255);
    d.primaryDesc = desc;
    d.frameBufferCode = code;
}

} // namespace
