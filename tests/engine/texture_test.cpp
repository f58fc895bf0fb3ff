#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/error.h"
#include "engine/core/image.h"
#include "engine/core/memory.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "engine/core/texture_stream.h"
#include "tests/support/data_folder.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/null_device.h"

namespace {

// A driver stand-in: rasters take type and format from their flags; the wanted raster size may
// be forced; the last image converted into a raster is kept for inspection.
struct FakeDriver {
    // Zero means that the raster takes the size of the image.
    int32_t forcedWidth = 0, forcedHeight = 0;
    std::vector<uint32_t> createFlags;
    int32_t convertedWidth = 0, convertedHeight = 0, convertedDepth = 0;
    TvRGBA convertedFirst{};
};
// The driver functions are plain function pointers without a context argument, so what they record
// has to live in a global.
FakeDriver g_driver;

// Splits the flags as the tests expect them: the type in the lowest bits, creation flags in the
// rest of the low byte, the format in the byte above. For 0x0304 that gives type 4 and format
// 0x03.
int32_t Create(void*, void* in, int32_t flags) {
    auto* r = static_cast<TvRaster*>(in);
    r->type = uint8_t(flags & kTvRasterTypeMask);
    r->createFlags = uint8_t(flags & 0xF8);
    r->format = uint8_t(flags >> 8);
    g_driver.createFlags.push_back(uint32_t(flags));
    return 1;
}
int32_t Format(void* out, void* in, int32_t flags) {
    auto* r = static_cast<TvRaster*>(out);
    const auto* image = static_cast<TvImage*>(in);
    // A forced size that differs from the picture's makes the loader resample it before
    // conversion.
    r->width = g_driver.forcedWidth ? g_driver.forcedWidth : image->width;
    r->height = g_driver.forcedHeight ? g_driver.forcedHeight : image->height;
    r->type = uint8_t(flags & 7);
    // The upper bits of the requested format are kept, so a mipmap request of 0x8000 survives as
    // 0x80 in the format byte and can be seen again in Create.
    r->format = uint8_t(flags >> 8) | 0x03;
    return 1;
}
int32_t Convert(void*, void* in, int32_t) {
    const auto* image = static_cast<TvImage*>(in);
    g_driver.convertedWidth = image->width;
    g_driver.convertedHeight = image->height;
    g_driver.convertedDepth = image->depth;
    // A 32-bit image holds colours directly, while others are looked up in the palette. Either way
    // the test gets the colour of the first pixel.
    g_driver.convertedFirst = image->depth == 32 ? *reinterpret_cast<TvRGBA*>(image->pixels)
                                                 : image->palette[image->pixels[0]];
    return 1;
}

// Image readers that make a 2 x 2 picture whose first pixel tells which reader ran.
TvImage* Picture(uint8_t tag) {
    // All four pixels are index 0, so the picture has the single colour of palette entry 0.
    // Resampling it must leave the colour unchanged, and the tag in red names the reader.
    TvImage* image = TvImageCreate(2, 2, 8);
    TvImageAllocatePixels(image);
    std::memset(image->pixels, 0, size_t(image->stride) * 2);
    std::memset(image->palette, 0, 256 * sizeof(TvRGBA));
    image->palette[0] = {tag, 0x40, 0x80, 0xFF};
    return image;
}
// The readers ignore the file name, so the files in the tests need only exist.
TvImage* BmpReader(const char*) {
    return Picture(1);
}
TvImage* JpgReader(const char*) {
    return Picture(2);
}

class TextureTest : public ::testing::Test {
protected:
    NullEngine engine;
    DataFolder folder;
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        g_driver = FakeDriver{};
        // Three driver functions are replaced. Entries 5 and 8 stay with the null device, whose
        // call counts the tests read.
        TV_ENGINE->standardFunctions[4] = Create;
        TV_ENGINE->standardFunctions[9] = Format;
        TV_ENGINE->standardFunctions[7] = Convert;
        TvImageRegisterImageFormat("bmp", BmpReader, nullptr);
        TvImageRegisterImageFormat("jpg", JpgReader, nullptr);
        // The search path ends in a backslash while the files are written with a forward slash, so
        // the lookups also depend on the separator being handled.
        TvImageSetPath("tex\\");
    }
    void Touch(const std::string& name) { folder.Write("tex/" + name, std::string("x")); }
};

TEST_F(TextureTest, LookupIgnoresLetterCaseAndMaskAndCountsReferences) {
    Touch("Rock.bmp");
    TvTexture* rock = TvTextureRead("Rock", "");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->refCount, 1u);
    EXPECT_EQ(rock->dictionary, TvTexDictionaryGetCurrent());
    EXPECT_STREQ(rock->maskName, "");
    // Repeated reads return the same object and add a reference. Three successful reads therefore
    // need three destroys further down.
    EXPECT_EQ(TvTextureRead("rOCK", nullptr), rock);
    EXPECT_EQ(TvTextureRead("ROCK", "othermask"), rock) << "the mask plays no part";
    EXPECT_EQ(rock->refCount, 3u);
    // The whole name has to match; sharing the first four letters with a loaded texture is not
    // enough.
    EXPECT_EQ(TvTextureRead("Rocks", ""), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_TEXTURENOTFOUND);

    TvTextureDestroy(rock);
    TvTextureDestroy(rock);
    EXPECT_EQ(StandardCallCount(5), 0) << "still held";
    TvTextureDestroy(rock);
    EXPECT_EQ(StandardCallCount(5), 1) << "the raster goes with the last reference";
    // The last destroy also takes the texture out of the dictionary, so no lookup can return a
    // dead pointer.
    EXPECT_EQ(TvTexDictionaryFindNamedTexture(TvTexDictionaryGetCurrent(), "rock"), nullptr);
}

TEST_F(TextureTest, DefaultReaderPrefersJpegAndMipmapsOnRequest) {
    Touch("both.bmp");
    Touch("both.jpg");
    TvTexture* t = TvTextureRead("both", nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(g_driver.convertedFirst.red, 2) << "read from the JPEG file";
    EXPECT_EQ(g_driver.createFlags.back(), 0x0304u);
    EXPECT_EQ(t->raster->type, kTvRasterTypeTexture);
    EXPECT_EQ(t->filterMode, 1u);

    // The switch is global and affects textures loaded from now on.
    TvTextureSetMipmapping(true);
    Touch("mip.bmp");
    ASSERT_NE(TvTextureRead("mip", nullptr), nullptr);
    EXPECT_EQ(g_driver.createFlags.back() & 0x8000u, 0x8000u);
    // There is no JPEG file of this name, so the loader falls back to the bitmap reader.
    EXPECT_EQ(g_driver.convertedFirst.red, 1);
}

TEST_F(TextureTest, PicturesAreWidenedAndResampledToTheDriversSize) {
    Touch("big.bmp");
    // The 2 x 2 picture has to become 4 x 1, so one side grows while the other shrinks.
    g_driver.forcedWidth = 4;
    g_driver.forcedHeight = 1;
    ASSERT_NE(TvTextureRead("big", nullptr), nullptr);
    EXPECT_EQ(g_driver.convertedWidth, 4);
    EXPECT_EQ(g_driver.convertedHeight, 1);
    // Palette indices cannot be blended, so the 8-bit picture is widened to 32 bits before it is
    // resampled.
    EXPECT_EQ(g_driver.convertedDepth, 32);
    EXPECT_EQ(g_driver.convertedFirst.green, 0x40);
    EXPECT_EQ(g_driver.convertedFirst.alpha, 0xFF);

    // Without a size change an 8-bit picture reaches the driver as it is.
    g_driver.forcedWidth = g_driver.forcedHeight = 0;
    // A new name is needed, because "big" is in the dictionary now and would be returned without
    // another conversion.
    Touch("small.bmp");
    ASSERT_NE(TvTextureRead("small", nullptr), nullptr);
    EXPECT_EQ(g_driver.convertedDepth, 8);
}

TEST_F(TextureTest, MaskedReadsAndRefusals) {
    Touch("pic.bmp");
    Touch("pic_m.bmp");
    TvTexture* t = TvTextureRead("pic", "pic_m");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->maskName, "pic_m");
    // The mask picture has the colour 1, 0x40, 0x80, so 0x80 is its largest channel and replaces
    // the picture's own alpha of 0xFF.
    EXPECT_EQ(g_driver.convertedFirst.alpha, 0x80) << "alpha from the mask's largest channel";

    Touch("lonely.bmp");
    EXPECT_EQ(TvTextureRead("lonely", "nomask"), nullptr) << "the mask is missing";
    EXPECT_EQ(TvTextureRead("nothing", nullptr), nullptr);

    // A zero from the format function means that the driver cannot hold the picture, and the read
    // has to give up.
    TV_ENGINE->standardFunctions[9] = [](void*, void*, int32_t) -> int32_t { return 0; };
    Touch("odd.bmp");
    EXPECT_EQ(TvTextureDefaultRead("odd", nullptr), nullptr) << "no raster format";
}

// While a dictionary is current, only it is searched: a texture that another dictionary holds
// is read afresh through the callback (here there is no file, so it is not found).
TEST_F(TextureTest, ACurrentDictionaryHidesTheOthers) {
    TvTexDictionary* other = TvTexDictionaryCreate();
    ASSERT_NE(other, nullptr);
    TvTexture* stone = TvTextureCreate(nullptr);
    TvTextureSetName(stone, "stone");
    TvTexDictionaryAddTexture(other, stone);
    // Creating a dictionary does not make it the current one.
    ASSERT_NE(TvTexDictionaryGetCurrent(), other);
    EXPECT_EQ(TvTextureRead("stone", nullptr), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_TEXTURENOTFOUND);
    // The failed read must not have touched the texture in the other dictionary.
    EXPECT_EQ(stone->refCount, 1u);

    // Without a current dictionary the other one is searched and the texture found.
    TvTexDictionaryDestroy(TvTexDictionaryGetCurrent());
    EXPECT_EQ(TvTextureRead("stone", nullptr), stone);
    EXPECT_EQ(stone->refCount, 2u);
}

TEST_F(TextureTest, DestroyingADictionaryDestroysItsTextures) {
    Touch("a.bmp");
    TvTexDictionary* dict = TvTexDictionaryGetCurrent();
    TvTexture* a = TvTextureRead("a", nullptr);
    TvTextureRead("a", nullptr);
    TvTextureRead("a", nullptr);
    ASSERT_EQ(a->refCount, 3u);
    // The dictionary does not wait for references: the texture goes although three are still held,
    // so pointers to it are dead after this call.
    EXPECT_TRUE(TvTexDictionaryDestroy(dict));
    EXPECT_EQ(StandardCallCount(5), 1);
    EXPECT_EQ(TvTexDictionaryGetCurrent(), nullptr);

    // With no current dictionary a texture belongs to none and is loaded again each time.
    TvTexture* first = TvTextureRead("a", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->dictionary, nullptr);
    TvTexture* second = TvTextureRead("a", nullptr);
    EXPECT_NE(second, first);
    // Both textures belong to no dictionary, so nothing else would destroy them.
    TvTextureDestroy(first);
    TvTextureDestroy(second);

    // Other dictionaries are searched, newest first.
    TvTexDictionary* older = TvTexDictionaryCreate();
    TvTexDictionary* newer = TvTexDictionaryCreate();
    TvTexture* x = TvTextureCreate(nullptr);
    TvTextureSetName(x, "shared");
    TvTexture* y = TvTextureCreate(nullptr);
    // The two names differ only in letter case, so both match the lookup and the order of the
    // search decides.
    TvTextureSetName(y, "SHARED");
    TvTexDictionaryAddTexture(older, x);
    TvTexDictionaryAddTexture(newer, y);
    EXPECT_EQ(TvTextureRead("shared", nullptr), y);
    TvTexDictionaryAddTexture(older, y); // moves it
    EXPECT_EQ(y->dictionary, older);
    // A texture sits in one dictionary at a time. Moving it takes it out of its old one and puts
    // it ahead of the textures already in the new one.
    EXPECT_EQ(TvTexDictionaryFindNamedTexture(newer, "shared"), nullptr);
    EXPECT_EQ(TvTexDictionaryFindNamedTexture(older, "shared"), y) << "newest first";
}

// The name lookup against a walk of the dictionary's list (newest first, letter case folded)
// after seeded adds, renames, moves between dictionaries and destroys, across the index's
// growth: every name, present or not, finds what the walk finds.
TEST_F(TextureTest, NameLookupFindsWhatAWalkOfTheListFinds) {
    TvTexDictionary* dictionaries[2] = {TvTexDictionaryCreate(), TvTexDictionaryCreate()};
    auto walk = [](TvTexDictionary* d, const std::string& name) -> TvTexture* {
        // The list is circular and its head lies inside the dictionary, so the walk ends when it
        // is back at the head. An empty list ends at once.
        for (TvLink* l = d->textures.next; l != &d->textures; l = l->next) {
            // The link is a member of the texture, so subtracting the member's offset leads from
            // the link to the texture around it.
            auto* t = reinterpret_cast<TvTexture*>(reinterpret_cast<char*>(l) -
                                                   offsetof(TvTexture, inDictionary));
            if (t->name && strcasecmp(t->name, name.c_str()) == 0) return t;
        }
        return nullptr;
    };
    // There are 150 distinct names for far more textures, so many textures share one and the
    // newest has to win.
    auto nameOf = [](uint32_t n) {
        std::string name = "tile" + std::to_string(n % 150);
        if (n & 1) name[0] = 'T';
        return name;
    };
    std::vector<TvTexture*> live;
    // The fixed seed makes a failing sequence repeatable, and the step number in the message tells
    // where it broke.
    uint32_t seed = 7;
    // The shift drops the lowest bits, which repeat with very short periods in a generator of this
    // kind.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int step = 0; step < 3000; ++step) {
        const uint32_t r = next(), pick = next();
        // Two steps in five add a texture, and one in five each renames, moves or destroys one.
        // The net gain is about one in five, so 3000 steps leave roughly 600 textures, above the
        // 500 asked for at the end.
        if (live.empty() || r % 5 < 2) {
            TvTexture* t = TvTextureCreate(nullptr);
            ASSERT_NE(t, nullptr);
            if (r % 7) TvTextureSetName(t, nameOf(next()).c_str()); // some stay unnamed
            TvTexDictionaryAddTexture(dictionaries[r & 1], t);
            live.push_back(t);
        } else if (r % 5 == 2) {
            TvTextureSetName(live[pick % live.size()], nameOf(next()).c_str());
        } else if (r % 5 == 3) {
            // The target may be the dictionary that already holds the texture, so adding it again
            // is tested as well.
            TvTexDictionaryAddTexture(dictionaries[r & 1], live[pick % live.size()]);
        } else {
            TvTexture*& t = live[pick % live.size()];
            TvTextureDestroy(t);
            // The last texture fills the gap. The order of this vector carries no meaning, and the
            // step works as well when the destroyed one was the last.
            t = live.back();
            live.pop_back();
        }
        // Comparing after every hundredth step keeps the full sweep over both dictionaries
        // affordable.
        if (step % 100 != 99) continue;
        for (TvTexDictionary* d : dictionaries)
            for (uint32_t n = 0; n < 160; ++n) // 150 to 159 are never used
                ASSERT_EQ(TvTexDictionaryFindNamedTexture(d, nameOf(n).c_str()),
                          walk(d, nameOf(n)))
                    << "step " << step << " name " << nameOf(n);
    }
    EXPECT_GT(live.size(), 500u) << "the index grew past its first size";
    // This destroys the remaining textures too, so the pointers in the vector must not be used
    // afterwards.
    for (TvTexDictionary* d : dictionaries)
        TvTexDictionaryDestroy(d);
}

TEST_F(TextureTest, SetRasterWantsATextureRaster) {
    TvTexture* t = TvTextureCreate(nullptr);
    TvRaster* plain = TvRasterCreate(4, 4, 0, 0);
    TvRaster* texture = TvRasterCreate(4, 4, 0, kTvRasterTypeTexture);
    // A raster of another type is refused.
    EXPECT_EQ(TvTextureSetRaster(t, plain), nullptr);
    EXPECT_EQ(TvTextureSetRaster(t, texture), t);
    EXPECT_EQ(StandardCallCount(8), 1);
    // Null detaches the raster without destroying it. Without this step, destroying the texture
    // would take the raster along, and the TvRasterDestroy below would release it a second time.
    EXPECT_EQ(TvTextureSetRaster(t, nullptr), t);
    EXPECT_EQ(t->raster, nullptr);
    TvTextureDestroy(t);
    TvRasterDestroy(plain);
    TvRasterDestroy(texture);
}

// Portable texture chunks.

std::vector<uint8_t> TextureChunk(uint32_t settings, const std::string& name,
                                  const std::string& mask, bool extraChunk = false,
                                  uint32_t structSize = 4) {
    ChunkWriter w;
    w.Begin(TV_ID_STRUCT).U32(settings);
    // The settings fill the first 4 bytes. A structSize of 12 therefore adds two filler words,
    // which a reader has to skip.
    for (uint32_t i = 4; i < structSize; i += 4)
        w.U32(0xDEADBEEF);
    w.End();
    // The unknown chunk stands between the struct and the names, where the reader must pass over
    // it.
    if (extraChunk) w.Chunk(0x99, {1, 2, 3, 4});
    w.String(name).String(mask);
    WriteExtension(w, {});
    return w.data();
}

TvTexture* ReadChunk(const std::vector<uint8_t>& bytes) {
    TvStream* s = OpenReadStream(bytes);
    TvTexture* t = TvTextureStreamRead(s);
    // The texture does not depend on the stream, so the stream can be closed before the result is
    // used.
    TvStreamClose(s, nullptr);
    return t;
}

TEST_F(TextureTest, TextureChunksSetModesAndLeaveMipmappingAsTheyFoundIt) {
    Touch("wall.bmp");
    Touch("floor.bmp");
    // The low byte of 0x0304 is the filter mode 4 and the byte above it the addressing mode 3.
    TvTexture* wall = ReadChunk(TextureChunk(0x0304, "wall", "", true));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->filterMode, 4u);
    EXPECT_EQ(wall->addressing, 3u);
    EXPECT_EQ(g_driver.createFlags.back() & 0x8000u, 0x8000u);
    EXPECT_TRUE(TvTextureGetMipmapping()) << "left on";

    // Already loaded: its own modes stay.
    EXPECT_EQ(ReadChunk(TextureChunk(0x0102, "WALL", "")), wall);
    EXPECT_EQ(wall->filterMode, 4u);
    // The switch follows the chunk just read: it was on after filter mode 4 and is off after mode
    // 2, although this chunk loaded nothing new.
    EXPECT_FALSE(TvTextureGetMipmapping());

    TvTexture* floor = ReadChunk(TextureChunk(0x0101, "floor", "", false, 12));
    ASSERT_NE(floor, nullptr) << "a longer struct chunk has its excess skipped";
    EXPECT_EQ(floor->filterMode, 1u);
    EXPECT_EQ(g_driver.createFlags.back() & 0x8000u, 0u);
}

TEST_F(TextureTest, DamagedTextureChunksAreRefused) {
    ChunkWriter badVersion;
    badVersion.Begin(TV_ID_STRUCT, 0x400).U32(1).End();
    EXPECT_EQ(ReadChunk(badVersion.data()), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_BADVERSION);

    ChunkWriter shortStruct;
    // The struct has 2 bytes where the settings need 4.
    shortStruct.Begin(TV_ID_STRUCT).Bytes("\x01\x01", 2).End().String("x").String("");
    EXPECT_EQ(ReadChunk(shortStruct.data()), nullptr);

    // The name is there, but the stream ends before the string for the mask.
    ChunkWriter noMask;
    noMask.Begin(TV_ID_STRUCT).U32(1).End().String("x");
    EXPECT_EQ(ReadChunk(noMask.data()), nullptr);

    // This chunk is well formed; the read fails because there is no image file of that name.
    EXPECT_EQ(ReadChunk(TextureChunk(1, "absent", "")), nullptr);
}

TEST_F(TextureTest, StringChunks) {
    // The size counts the terminator and is rounded up to a multiple of 4: "abc" needs 3 + 1 = 4
    // bytes, "abcd" needs 5 and gets 8. Null counts as an empty string.
    EXPECT_EQ(TvStringStreamGetSize("abc"), 4u);
    EXPECT_EQ(TvStringStreamGetSize("abcd"), 8u);
    EXPECT_EQ(TvStringStreamGetSize(nullptr), 4u);

    TvStream* out = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    ASSERT_NE(TvStringStreamWrite("abcd", out), nullptr);
    ASSERT_NE(TvStringStreamWrite(nullptr, out), nullptr);
    TvMemory memory{};
    TvStreamClose(out, &memory);
    const std::vector<uint8_t> written(memory.start, memory.start + memory.length);
    TvFree(memory.start);
    // Each chunk starts with three little-endian words for type, length and version. The padding
    // after "abcd" is zero, and the null string is written as 4 zero bytes.
    const std::vector<uint8_t> expected = {2,   0,   0,   0,   8, 0, 0, 0, 1, 3, 0, 0,
                                           'a', 'b', 'c', 'd', 0, 0, 0, 0, 2, 0, 0, 0,
                                           4,   0,   0,   0,   1, 3, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(written, expected);
    TvStream* back = OpenReadStream(written);
    char* first = TvStringStreamRead(back);
    char* second = TvStringStreamRead(back);
    EXPECT_STREQ(first, "abcd");
    // Null does not survive the round trip: it comes back as an empty string, which has to be
    // freed like the other one.
    EXPECT_STREQ(second, "");
    TvStringFree(first);
    TvStringFree(second);
    TvStreamClose(back, nullptr);

    // A 16-bit name reads the same as its 8-bit form; other chunks before it are skipped; a
    // payload without a terminator still gives a terminated string.
    ChunkWriter w;
    w.Chunk(0x77, {9, 9, 9, 9});
    w.Chunk(TV_ID_UNICODESTRING, {'a', 0, 'b', 0, 'c', 0, 0, 0});
    w.Chunk(TV_ID_STRING, {'x', 'y', 'z', 'w'});
    TvStream* in = OpenReadStream(w.data());
    char* wide = TvStringStreamRead(in);
    char* bare = TvStringStreamRead(in);
    EXPECT_STREQ(wide, "abc");
    EXPECT_STREQ(bare, "xyzw");
    // After the last string the result is null, which sets the end of the stream apart from an
    // empty string.
    EXPECT_EQ(TvStringStreamRead(in), nullptr) << "end of stream";
    TvStringFree(wide);
    TvStringFree(bare);
    TvStreamClose(in, nullptr);
}

} // namespace
