/*
 * Checks the DDS reader and the native texture chunks against files built in memory. Builder
 * functions fill a DdsDesc, DdsFile turns it into bytes, and the fixture passes those bytes to
 * TvD3DReadDDS through a stream or writes them to a folder for a read by name. The tests then look
 * at the raster format, the pixels and the mip chain. Some tests change the global TvD3DDriver, by
 * unlinking formats or masking filter caps, and the change has to be undone before another test
 * runs.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/d3d/d3dtexture.h"
#include "engine/core/d3d/dds.h"
#include "engine/core/image.h"
#include "engine/core/texture.h"
#include "tests/engine/d3d_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/image_writer.h"

namespace {

constexpr uint32_t kFourCC = 0x4;

class DdsTest : public D3DTest {
protected:
    // Formats currently unlinked from TvD3DDriver.formats. The list is global, so an entry left
    // here at the end of a test would be lacking in the next one.
    std::vector<TvD3DTextureFormat*> hidden_;

    // Relinks the formats first, so the base class tears down with the full list in place.
    void TearDown() override {
        ShowCompressedFormats();
        D3DTest::TearDown();
    }

    // The stream is closed whether or not the read succeeded. A raster that was read goes into
    // rasters_, so tests must not destroy it themselves; on failure the result is null and nothing
    // is recorded.
    TvRaster* Read(const std::vector<uint8_t>& file, uint32_t expected = 0) {
        TvStream* s = OpenReadStream(file);
        TvRaster* r = TvD3DReadDDS(s, expected);
        TvStreamClose(s, nullptr);
        if (r) rasters_.push_back(r);
        return r;
    }

    // A texture read by name from a DDS file written into `folder` along the search path.
    TvTexture* TextureFromFile(DataFolder& folder, const std::string& name, const DdsDesc& desc,
                               const char* mask = nullptr) {
        // The file is written with a forward slash while the search path uses the backslash form.
        // The path ends in its own separator because it is put before the name as it stands. The
        // caller destroys the returned texture.
        folder.Write("t/" + name + ".dds", DdsFile(desc));
        TvImageSetPath("t\\");
        return TvD3DReadDDSTexture(name.c_str(), mask);
    }

    // The device as a card without compressed formats.
    void HideCompressedFormats() {
        HideFormats([](const DDPIXELFORMAT& p) { return (p.dwFlags & DDPF_FOURCC) != 0; });
    }
    // Walks the list through the address of each link, so the head is removed like any other node.
    // The lambda must capture nothing, since it is passed as a plain function pointer.
    void HideFormats(bool (*hide)(const DDPIXELFORMAT&)) {
        TvD3DTextureFormat** link = &TvD3DDriver.formats;
        while (*link) {
            if (hide((*link)->desc.ddpfPixelFormat)) {
                // The node is saved before it is unlinked, and link stays where it is, so the node
                // that moves up is tested next. Several calls add to the same hidden_ list.
                hidden_.push_back(*link);
                *link = (*link)->next;
            } else {
                link = &(*link)->next;
            }
        }
    }
    // Puts the hidden formats back at the front, so their order changes: with A and B hidden and C
    // left, the list becomes B, A, C.
    void ShowCompressedFormats() {
        for (TvD3DTextureFormat* f : hidden_) {
            f->next = TvD3DDriver.formats;
            TvD3DDriver.formats = f;
        }
        // Without this a second call, such as the one in TearDown, would link a node to itself and
        // the list would never end.
        hidden_.clear();
    }
};

// The native texture chunks of a texture, as written.
std::vector<uint8_t> NativeBytes(TvTexture* t) {
    // Closing the memory stream hands its buffer over through memory. The bytes are copied out
    // before TvFree releases it.
    TvStream* out = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    EXPECT_TRUE(TvD3DNativeTextureWrite(out, t, 0));
    TvMemory memory{};
    TvStreamClose(out, &memory);
    const std::vector<uint8_t> bytes(memory.start, memory.start + memory.length);
    TvFree(memory.start);
    return bytes;
}

// Sets only size and pixels and leaves the format to the defaults of DdsDesc. Pixel i has the low
// byte 17 * i and the high byte 3 * i, so pixel 2 is 0x22, 0x06, or 0x0622. Rows follow each other
// without padding.
DdsDesc Rgb565(uint32_t w, uint32_t h) {
    DdsDesc s;
    s.width = w;
    s.height = h;
    for (uint32_t i = 0; i < w * h; i++) {
        s.data.push_back(uint8_t(i * 17));
        s.data.push_back(uint8_t(i * 3));
    }
    return s;
}

// Stores the level number k in the first byte of a pixel, the pixel index i in the second and 0x40
// + k in the third, so a test can tell from the bytes which level and pixel it got.
DdsDesc Argb8888(uint32_t w, uint32_t h, uint32_t levels) {
    DdsDesc s;
    s.width = w;
    s.height = h;
    s.bits = 32;
    s.formatFlags = 0x41; // RGB with alpha
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    // A single level leaves the flag, the count and the caps at their defaults, so the file makes
    // no mention of mip levels.
    if (levels > 1) {
        s.flags |= 0x20000;
        s.mipCount = levels;
        s.caps |= 0x400008;
    }
    for (uint32_t k = 0; k < levels; k++) {
        // A side stops at 1 rather than reaching 0: 4 x 2 gives 4 x 2, 2 x 1 and 1 x 1, which is
        // 11 pixels or 44 bytes in all.
        const uint32_t lw = std::max(1u, w >> k), lh = std::max(1u, h >> k);
        for (uint32_t i = 0; i < lw * lh; i++)
            for (uint8_t b : {uint8_t(k), uint8_t(i), uint8_t(0x40 + k), uint8_t(0xFF)})
                s.data.push_back(b);
    }
    return s;
}

// One 4 x 4 block of a solid colour, alpha opaque.
DdsDesc Dxt(char n, uint16_t colour565) {
    DdsDesc s;
    s.flags |= 0x80000; // linear size
    s.formatFlags = kFourCC;
    s.fourCC = MakeFourCC('D', 'X', 'T', n);
    // A FourCC format is described by its code alone, so the bit count and masks of the default
    // format are cleared.
    s.bits = 0;
    std::memset(s.masks, 0, sizeof s.masks);
    if (n == '2' || n == '3') s.data.assign(8, 0xFF); // explicit alpha, all 15
    // The first byte is alpha endpoint 0 at 255, and the zero index bits after it make all 16
    // texels choose that endpoint.
    if (n == '4' || n == '5') s.data = {0xFF, 0x00, 0, 0, 0, 0, 0, 0};
    // Two 565 endpoints, low byte first, then the index bits. Zero indices select the first
    // endpoint for each texel, so 0xF800 becomes 00 F8 and the block is plain red.
    const uint8_t colour[8] = {uint8_t(colour565), uint8_t(colour565 >> 8), 0, 0, 0, 0, 0, 0};
    // The alpha half comes before the colour half. DXT1 has no alpha half, so its block is 8 bytes
    // and the others are 16.
    s.data.insert(s.data.end(), colour, colour + 8);
    s.linearSize = uint32_t(s.data.size());
    return s;
}

TEST_F(DdsTest, UncompressedSurfacesLoadAsTheyAre) {
    DdsDesc desc = Rgb565(3, 2);
    TvRaster* r = Read(DdsFile(desc));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 3);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->depth, 16);
    EXPECT_EQ(r->type, kTvRasterTypeTexture);
    EXPECT_EQ(TvRasterGetFormat(r), kTvRasterFormat565);
    // Pixel 2 of the first row starts at byte 4, as each pixel takes 2 bytes.
    EXPECT_EQ((PixelAt(r, 2, 0) & 0xFFFF), uint32_t(desc.data[4] | desc.data[5] << 8));
    // The second row starts at byte 6, right after three pixels. A reader that expected file rows
    // padded to 4 bytes would take it from byte 8.
    EXPECT_EQ((PixelAt(r, 0, 1) & 0xFFFF), uint32_t(desc.data[6] | desc.data[7] << 8))
        << "rows unpadded";
    EXPECT_NE(TvD3DGetRasterData(r)->texture, nullptr);
}

TEST_F(DdsTest, MipLevelsAreReadLargestFirstUnlessTheDeviceCannotFilterThem) {
    const std::vector<uint8_t> file = DdsFile(Argb8888(4, 2, 3));
    TvRaster* r = Read(file);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TvRasterGetFormat(r), kTvRasterFormat8888 | kTvRasterFormatMipMap);
    IDirectDrawSurface4* level = TvD3DGetRasterData(r)->surface;
    // The chain is followed from the top surface, so step k must find a width of 4, 2 and 1 and
    // the level number that Argb8888 put in the first byte.
    for (uint32_t k = 0; k < 3; k++, level = TvD3DSurfaceNextMipLevel(level)) {
        ASSERT_NE(level, nullptr) << k;
        DDSURFACEDESC2 desc;
        auto* p = static_cast<uint8_t*>(TvD3DSurfaceLockRead(level, &desc));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(desc.dwWidth, std::max(1u, 4u >> k));
        EXPECT_EQ(p[0], k) << "level " << k;
        EXPECT_EQ(p[2], 0x40 + k);
        TvD3DSurfaceUnlock(level);
    }
    // After three steps the chain has to be at its end, so no extra level was made.
    EXPECT_EQ(level, nullptr);

    const DWORD filters = TvD3DDriver.caps.dpcTriCaps.dwTextureFilterCaps;
    // Takes the mip filter bits out of the caps, after which the same file must give a raster of
    // one level without the mipmap flag.
    TvD3DDriver.caps.dpcTriCaps.dwTextureFilterCaps = filters & ~0x3Cu;
    TvRaster* single = Read(file);
    // Restored before the next assertion, because a failing ASSERT leaves the test at once and
    // would keep the changed caps for later tests.
    TvD3DDriver.caps.dpcTriCaps.dwTextureFilterCaps = filters;
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(TvRasterGetFormat(single), kTvRasterFormat8888);
    EXPECT_EQ(TvD3DSurfaceNextMipLevel(TvD3DGetRasterData(single)->surface), nullptr);
    // Pixel 1 of the top level is stored as 00 01 40 FF, so the second byte is its index, 1.
    EXPECT_EQ((PixelAt(single, 1, 0) >> 8) & 0xFF, 0x01u) << "the top level's pixels";
}

TEST_F(DdsTest, CompressedFilesWithoutADeviceFormatTakeTheClosestSubstitute) {
    HideCompressedFormats();
    EXPECT_FALSE(TvD3DSupportsDXT());
    // Each colour is pure red, green or blue in 565, so after decoding exactly one channel may be
    // above 200.
    struct Case {
        char n;
        uint16_t colour;
        uint32_t format;
    } cases[] = {{'1', 0xF800, kTvRasterFormat1555},
                 {'3', 0x07E0, kTvRasterFormat4444},
                 {'5', 0x001F, kTvRasterFormat8888}};
    for (const Case& c : cases) {
        TvRaster* r = Read(DdsFile(Dxt(c.n, c.colour)));
        ASSERT_NE(r, nullptr) << "DXT" << c.n;
        EXPECT_EQ(TvRasterGetFormat(r), c.format) << "DXT" << c.n;
        // The last texel of the block, which is right only if the block was decoded through to its
        // end.
        uint32_t p = PixelAt(r, 3, 3);
        TvRGBA colour{};
        ASSERT_TRUE(Std(3, &colour, &p, int32_t(c.format)));
        EXPECT_EQ(colour.red > 200, c.colour == 0xF800) << "DXT" << c.n;
        EXPECT_EQ(colour.green > 200, c.colour == 0x07E0) << "DXT" << c.n;
        EXPECT_EQ(colour.blue > 200, c.colour == 0x001F) << "DXT" << c.n;
    }
    // Without a format of exactly the wanted alpha the one with the most alpha bits is taken.
    HideFormats([](const DDPIXELFORMAT& p) { return p.dwRGBAlphaBitMask == 0x8000; });
    // With 1555 gone as well, 4444 and 8888 both have more alpha than DXT1 wants, and 8888 wins
    // with 8 bits against 4.
    TvRaster* widest = Read(DdsFile(Dxt('1', 0xF800)));
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(TvRasterGetFormat(widest), kTvRasterFormat8888) << "DXT1 without a 1555 format";

    // An uncompressed format the device lacks has no substitute.
    DdsDesc pal;
    pal.bits = 8;
    pal.formatFlags = 0x20; // 8-bit palette
    std::memset(pal.masks, 0, sizeof pal.masks);
    pal.data.assign(16 + 4 + 1024, 0);
    EXPECT_EQ(Read(DdsFile(pal)), nullptr);
}

TEST_F(DdsTest, CompressedFilesKeepTheirFormatOnADeviceThatHasIt) {
    if (!TvD3DSupportsDXT()) GTEST_SKIP() << "the OpenGL side offers no DXT formats";
    TvRaster* r = Read(DdsFile(Dxt('1', 0xF800)));
    ASSERT_NE(r, nullptr);
    // The raster format only tells the kind of alpha. That the surface is really compressed shows
    // in the FourCC of the device format.
    EXPECT_EQ(TvRasterGetFormat(r), kTvRasterFormat1555) << "DXT1 counts as 1555";
    EXPECT_EQ(TvD3DGetRasterData(r)->format->format.dwFourCC, FOURCC_DXT1);
    EXPECT_EQ(TvRasterLock(r, 1), nullptr) << "compressed blocks are no 1555 pixels";
    r = Read(DdsFile(Dxt('4', 0x07E0)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TvRasterGetFormat(r), kTvRasterFormat4444);
}

// Each case starts from a sound 4 x 4 file in 565 and spoils one property, so the refusal can be
// put down to that property.
TEST_F(DdsTest, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(DdsDesc&);
    } cases[] = {
        {"description size", [](DdsDesc& s) { s.descSize = 108; }},
        {"zero width", [](DdsDesc& s) { s.width = 0; }},
        {"wider than the device", [](DdsDesc& s) { s.width = 1u << 20; }},
        {"bit count 12", [](DdsDesc& s) { s.bits = 12; }},
        {"unknown FourCC",
         [](DdsDesc& s) {
             s.formatFlags = kFourCC;
             s.fourCC = MakeFourCC('A', 'T', 'I', '2');
         }},
        {"too many mip levels",
         [](DdsDesc& s) {
             s.flags |= 0x20000;
             // A 4 x 4 image has only three levels, 4, 2 and 1 pixels wide.
             s.mipCount = 4;
             s.caps |= 0x400008;
         }},
        {"linear size that does not fit",
         [](DdsDesc& s) {
             s.flags |= 0x80000;
             // The level needs 4 * 4 * 2 = 32 bytes, so 31 is one short.
             s.linearSize = 31;
         }},
        {"pixels cut short", [](DdsDesc& s) { s.data.pop_back(); }},
    };
    for (const Case& c : cases) {
        // Built anew on each turn, so the damage of one case doesn't carry over to the next.
        DdsDesc desc = Rgb565(4, 4);
        c.damage(desc);
        EXPECT_EQ(Read(DdsFile(desc)), nullptr) << c.what;
    }
    std::vector<uint8_t> wrongMagic = DdsFile(Rgb565(4, 4));
    wrongMagic[3] = 'X';
    EXPECT_EQ(Read(wrongMagic), nullptr);
    DdsDesc dxt = Dxt('1', 0xF800);
    dxt.linearSize = 16;
    EXPECT_EQ(Read(DdsFile(dxt)), nullptr) << "DXT1 level of one block is 8 bytes";
}

TEST_F(DdsTest, TexturesComeFromTheWholeSearchPathAndTheName) {
    DataFolder folder;
    // This is a directory named ";b" inside "a". The reader finds the file only if it puts the
    // whole path string before the name; splitting it at the semicolon would look in "a" and "b"
    // and miss it.
    folder.Write("a/;b/wall.dds", DdsFile(Rgb565(2, 2)));
    TvImageSetPath("a\\;b\\");
    TvTexture* t = TvD3DReadDDSTexture("wall", nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "wall");
    EXPECT_STREQ(t->maskName, "");
    // As no dictionary holds the texture, the test has to destroy it itself.
    EXPECT_EQ(t->dictionary, nullptr) << "in no dictionary";
    EXPECT_EQ(t->raster->width, 2);
    TvTextureDestroy(t);

    EXPECT_EQ(TvD3DReadDDSTexture("missing", nullptr), nullptr);
    // A name too long to form a path gives null like a missing file, and so does a null name.
    EXPECT_EQ(TvD3DReadDDSTexture(std::string(260, 'n').c_str(), nullptr), nullptr);
    EXPECT_EQ(TvD3DReadDDSTexture(nullptr, nullptr), nullptr);
}

// The stored description is the surface's own, pitch included, with the system-memory,
// texture, texture-manage and pitch flags cleared; rows are stored without their padding.
TEST_F(DdsTest, NativeTextureStoresTheSurfaceDescription) {
    DataFolder folder;
    TvTexture* t = TextureFromFile(folder, "tile", Rgb565(3, 2));
    ASSERT_NE(t, nullptr);
    IDirectDrawSurface4* surface = TvD3DGetRasterData(t->raster)->surface;
    DDSURFACEDESC2 own{};
    ASSERT_EQ(surface->GetSurfaceDesc(&own), DD_OK);
    ASSERT_EQ(own.lPitch, 8) << "rows of 6 bytes padded to 4";
    // These flags must be set on the surface itself, or finding them cleared in the stored copy
    // would prove nothing.
    ASSERT_NE(own.dwFlags & DDSD_PITCH, 0u);
    ASSERT_NE(own.ddsCaps.dwCaps & DDSCAPS_TEXTURE, 0u);

    const std::vector<uint8_t> bytes = NativeBytes(t);
    // First struct chunk (20), name "tile" (12 + 8), empty mask (12 + 4), block header (12).
    const size_t block = 20 + 20 + 16 + 12;
    // The block holds the 4-byte magic, the description and 12 bytes of pixels, which is 3 * 2
    // pixels of 2 bytes. With the padding of the surface it would be 16.
    ASSERT_EQ(bytes.size(), block + 4 + kTvDDSDescSize + 12);
    ASSERT_EQ(std::memcmp(bytes.data() + block, "DDS ", 4), 0);
    DDSURFACEDESC2 stored;
    TvD3DParseSurfaceDesc(bytes.data() + block + 4, &stored);
    // The pitch value is kept although its flag is cleared, so a reader must not take the missing
    // flag to mean there is no pitch.
    EXPECT_EQ(stored.lPitch, own.lPitch);
    EXPECT_EQ(stored.dwFlags, own.dwFlags & ~DWORD(DDSD_PITCH));
    EXPECT_EQ(stored.ddsCaps.dwCaps,
              own.ddsCaps.dwCaps & ~DWORD(DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE));
    EXPECT_EQ(stored.ddsCaps.dwCaps2, own.ddsCaps.dwCaps2 & ~DWORD(DDSCAPS2_TEXTUREMANAGE));
    EXPECT_EQ(stored.dwWidth, 3u);
    const std::vector<uint8_t> pixels(bytes.end() - 12, bytes.end());
    EXPECT_EQ(pixels, Rgb565(3, 2).data);

    // It reads back into a surface of the same pitch and pixels.
    TvTexture* back = nullptr;
    TvStream* in = OpenReadStream(bytes);
    ASSERT_TRUE(TvD3DNativeTextureRead(in, &back, 0));
    TvStreamClose(in, nullptr);
    ASSERT_NE(back, nullptr);
    DDSURFACEDESC2 d;
    auto* p =
        static_cast<uint8_t*>(TvD3DSurfaceLockRead(TvD3DGetRasterData(back->raster)->surface, &d));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(d.lPitch, 8);
    // In the surface the second row begins at the pitch, byte 8, while in the stored pixels it
    // begins at byte 6.
    EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 14),
              std::vector<uint8_t>(pixels.begin() + 6, pixels.end()));
    TvD3DSurfaceUnlock(TvD3DGetRasterData(back->raster)->surface);
    TvTextureDestroy(back);
    TvTextureDestroy(t);
}

TEST_F(DdsTest, NativeTextureBlockRoundTrip) {
    DataFolder folder;
    TvTexture* t = TextureFromFile(folder, "stone", Argb8888(4, 4, 3), "stonemask");
    ASSERT_NE(t, nullptr);
    TvTextureSetFilterMode(t, 4);
    TvTextureSetAddressing(t, 2);

    uint32_t size = 0;
    ASSERT_TRUE(TvD3DNativeTextureSize(&size, t, 0));
    const std::vector<uint8_t> bytes = NativeBytes(t);
    // The size worked out beforehand must match what the writer produces.
    EXPECT_EQ(bytes.size(), size);
    // The platform id follows the 12-byte header of the first chunk. Comparing 4 bytes includes
    // the closing zero.
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "D3D", 4), 0);

    TvTexture* back = nullptr;
    TvStream* in = OpenReadStream(bytes);
    ASSERT_TRUE(TvD3DNativeTextureRead(in, &back, 0));
    TvStreamClose(in, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "stone");
    EXPECT_STREQ(back->maskName, "stonemask");
    EXPECT_EQ(back->filterMode, 4u);
    EXPECT_EQ(back->addressing, 2u);
    EXPECT_EQ(TvRasterGetFormat(back->raster), TvRasterGetFormat(t->raster));
    // The loop goes on while either chain has a level, so the assertion inside catches a chain
    // that ends early.
    for (IDirectDrawSurface4 *a = TvD3DGetRasterData(t->raster)->surface,
                             *b = TvD3DGetRasterData(back->raster)->surface;
         a || b; a = TvD3DSurfaceNextMipLevel(a), b = TvD3DSurfaceNextMipLevel(b)) {
        ASSERT_TRUE(a && b) << "same number of levels";
        DDSURFACEDESC2 da, db;
        auto* pa = static_cast<uint8_t*>(TvD3DSurfaceLockRead(a, &da));
        auto* pb = static_cast<uint8_t*>(TvD3DSurfaceLockRead(b, &db));
        ASSERT_EQ(da.dwWidth, db.dwWidth);
        // Rows are compared one by one over 4 * width bytes, since the two surfaces may differ in
        // pitch and the padding has no defined content.
        for (DWORD y = 0; y < da.dwHeight; y++)
            EXPECT_EQ(std::memcmp(pa + y * da.lPitch, pb + y * db.lPitch, 4 * da.dwWidth), 0);
        TvD3DSurfaceUnlock(a);
        TvD3DSurfaceUnlock(b);
    }
    TvTextureDestroy(back);

    // Another platform's block is refused without an error; a struct chunk too short for the
    // platform id is refused too.
    std::vector<uint8_t> other = bytes;
    // Byte 12 is the first letter of the platform id.
    other[12] = 'X';
    in = OpenReadStream(other);
    EXPECT_FALSE(TvD3DNativeTextureRead(in, &back, 0));
    // back still held the address of the destroyed texture before this call, so null here shows
    // that a refused read resets the result.
    EXPECT_EQ(back, nullptr);
    TvStreamClose(in, nullptr);
    EXPECT_EQ(TakeErrorCode(), E_TV_NOERROR);
    ChunkWriter shortStruct;
    // The value is "D3D" with its closing zero, low byte first, so the id is right and only the
    // length of the chunk, 4 instead of 8 bytes, is wrong.
    shortStruct.Begin(TV_ID_STRUCT).U32(0x00443344).End();
    in = OpenReadStream(shortStruct.data());
    EXPECT_FALSE(TvD3DNativeTextureRead(in, &back, 0));
    TvStreamClose(in, nullptr);

    // A surface block whose chunk is shorter than what its description makes the reader read
    // is refused, as is one too short for the description itself.
    const size_t blockLength = 12 + 8 + 12 + 8 + 12 + 12 + 4; // its header's length field
    uint32_t stated = 0;
    std::memcpy(&stated, bytes.data() + blockLength, 4);
    // The length field is followed by the last 4 bytes of its 12-byte header, so 8 bytes come off
    // along with the offset.
    ASSERT_EQ(stated, bytes.size() - blockLength - 8) << "the block runs to the end";
    // Taking 4 off leaves out just the 1 x 1 level. Only the stated length changes and the bytes
    // stay in the stream, so the refusal has to come from checking the length.
    for (uint32_t length : {stated - 4, 100u, 0u}) {
        std::vector<uint8_t> cut = bytes;
        std::memcpy(cut.data() + blockLength, &length, 4);
        in = OpenReadStream(cut);
        EXPECT_FALSE(TvD3DNativeTextureRead(in, &back, 0)) << length;
        EXPECT_EQ(back, nullptr);
        TvStreamClose(in, nullptr);
    }
    TvTextureDestroy(t);
}

} // namespace
