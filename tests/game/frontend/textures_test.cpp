// The 2-D texture table's loading, and the sample folder's pages for it.
#include "engine/core/file_interface.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "shell/bytes.h"
#include "shell/cursor.h"
#include "shell/pack.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/fonts.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"
#include "tools/writers/null_device.h"


#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_reads = nullptr;

TvTexture* ReadAllButHud3(const char* name, const char* mask) {
    g_reads->push_back(std::string(name) + "/" + (mask ? mask : "-"));
    if (std::strcmp(name, "hud3") == 0) return nullptr;
    return TvTextureCreate(TvRasterCreate(8, 8, 0, kTvRasterTypeTexture));
}

TEST(Frontend2DTextures, CreationStopsAtTheFirstUnreadableRow) {
    NullEngine engine;
    ASSERT_TRUE(engine.ok());
    std::vector<std::string> reads;
    g_reads = &reads;
    TvTextureReadCallBack saved = TvTextureGetReadCallBack();
    TvTextureSetReadCallBack(ReadAllButHud3);
    EXPECT_EQ(MV2Create2DTextures(), 0);
    ASSERT_EQ(reads.size(), 8u);
    EXPECT_EQ(reads[0], "radar/radarm");
    EXPECT_EQ(reads[4], "glsbits/glsbits");
    EXPECT_NE(MV2Get2DTextureRaster(6), nullptr);
    EXPECT_EQ(MV2Get2DTextureRaster(6)->width, 8);
    EXPECT_EQ(MV2Get2DTextureRaster(7), nullptr);
    EXPECT_EQ(gMV2Texture2D[8].texture, nullptr);
    EXPECT_EQ(MV2Get2DTextureRaster(-1), nullptr);
    EXPECT_EQ(MV2Get2DTextureRaster(25), nullptr);
    MV2Destroy2DTextures();
    for (const MV2Texture2D& row : gMV2Texture2D) {
        EXPECT_EQ(row.texture, nullptr);
        EXPECT_EQ(row.raster, nullptr);
    }
    TvTextureSetReadCallBack(saved);
    g_reads = nullptr;
}

// The palette index of pixel (x, y) of an 8-bit BMP, or -1.
int32_t Pixel8(const std::string& bmp, int32_t x, int32_t y) {
    if (bmp.size() < 54) return -1;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bmp.data());
    uint32_t data = MV2ReadU32(b + 10);
    int32_t width = int32_t(MV2ReadU32(b + 18)), height = int32_t(MV2ReadU32(b + 22));
    if (MV2ReadU16(b + 28) != 8 || x >= width || y >= height) return -1;
    size_t at = data + size_t(height - 1 - y) * size_t((width + 3) & ~3) + size_t(x);
    return at < bmp.size() ? b[at] : -1;
}

TEST(Frontend2DTextures, SampleFolderHasEveryPageWithTheSpriteCells) {
    DataFolder folder;
    ASSERT_TRUE(SampleDataCopy(folder.path()));
    NullEngine engine;
    ASSERT_TRUE(engine.ok());
    MV2PackFile* pack = MV2MountPackFile(".\\texture.pak");
    ASSERT_NE(pack, nullptr);
    TvFileInterface& f = *TvEngineGetFileInterface();
    auto slurp = [&](const std::string& name) {
        std::string out;
        void* h = f.open((".\\texture\\" + name).c_str(), "rb");
        if (!h) return out;
        char buf[4096];
        size_t n;
        while ((n = f.read(buf, 1, sizeof buf, h)) > 0) out.append(buf, n);
        f.close(h);
        return out;
    };
    std::string pages[kMV2Texture2DRows], masks[kMV2Texture2DRows];
    for (int32_t row = 0; row < kMV2Texture2DRows; ++row) {
        const MV2Texture2D& t = gMV2Texture2D[row];
        pages[row] = slurp(std::string(t.name) + ".bmp");
        EXPECT_FALSE(pages[row].empty()) << t.name;
        if (t.maskName) {
            masks[row] = slurp(std::string(t.maskName) + ".bmp");
            EXPECT_FALSE(masks[row].empty()) << t.maskName;
        }
    }
    // The sprites are pictures of what they stand for, none with a number written in it (the
    // sample palette: 0 nothing, 1 white, 2 the gauge's fill, 9 a dark edge, 11 skin). A
    // panel is lit along its top left and shadowed along its bottom right, covered by its mask.
    for (int32_t s : {100, 319}) {
        MV2SpriteCell c = MV2GetSpriteCell(s);
        EXPECT_EQ(Pixel8(pages[c.textureRow], c.left, c.top), 1) << s;
        EXPECT_EQ(Pixel8(pages[c.textureRow], c.right - 1, c.bottom - 1), 9) << s;
        if (!masks[c.textureRow].empty()) {
            EXPECT_NE(Pixel8(masks[c.textureRow], c.left + 3, c.top + 3), 0) << s;
        }
    }
    auto at = [&](int32_t sprite, float u, float v) {
        const MV2SpriteCell c = MV2GetSpriteCell(sprite);
        return Pixel8(pages[c.textureRow], c.left + int32_t(u * float(c.right - c.left)),
                      c.top + int32_t(v * float(c.bottom - c.top)));
    };
    // The radar's scope: a round face with its cross, nothing in the cell's corners.
    EXPECT_EQ(at(128, 0.5f, 0.5f), 1);
    EXPECT_EQ(at(128, 0.62f, 0.3f), 10);
    EXPECT_EQ(at(128, 0.03f, 0.03f), 0);
    EXPECT_EQ(at(128, 0.97f, 0.97f), 0);
    // The gauge's segment: a filled bar along the top of its cell, nothing below it, so that
    // segments stacked a bar's height apart show as separate bars; one colour across its middle
    // where a number would have been written.
    const MV2SpriteCell segment = MV2GetSpriteCell(6);
    for (int32_t x = 2; x < 30; ++x) EXPECT_EQ(Pixel8(pages[0], segment.left + x, segment.top + 5), 2) << x;
    EXPECT_EQ(at(6, 0.5f, 0.04f), 1);
    EXPECT_EQ(at(6, 0.5f, 0.7f), 0);
    // A talking face: skin between the eyes, the eyes dark, nothing in the top corners.
    EXPECT_EQ(at(209, 0.5f, 0.5f), 11);
    EXPECT_EQ(at(209, 0.38f, 0.45f), 9);
    EXPECT_EQ(at(209, 0.05f, 0.05f), 0);
    // The target reticle is its corners round an empty middle; the edge arrow points right.
    EXPECT_EQ(at(94, 0.1f, 0.1f), 1);
    EXPECT_EQ(at(94, 0.5f, 0.5f), 0);
    EXPECT_EQ(at(95, 0.3f, 0.5f), 1);
    EXPECT_EQ(at(95, 0.8f, 0.2f), 0);
    const MV2SpriteCell cursor = MV2GetSpriteCell(kMV2DefaultCursorSprite);
    const std::string& pointer = masks[cursor.textureRow].empty() ? pages[cursor.textureRow]
                                                                 : masks[cursor.textureRow];
    EXPECT_NE(Pixel8(pointer, cursor.left + 1, cursor.top + 3), 0);
    EXPECT_EQ(Pixel8(pointer, cursor.right - 2, cursor.top + 1), 0);
    EXPECT_EQ(Pixel8(pages[0], 255, 255), 0); // radar's 30 cells leave the bottom free
    // The HUD font pages carry letters: ink inside each glyph's rectangle and none beside it,
    // and two different letters differ.
    for (int32_t large = 0; large < 2; ++large) {
        std::string font = slurp(std::string(gMV2FontPages[large].name) + ".bmp");
        std::string mask = slurp(std::string(gMV2FontPages[large].maskName) + ".bmp");
        ASSERT_GT(font.size(), 54u);
        ASSERT_EQ(mask.size(), font.size());
        const uint8_t* b = reinterpret_cast<const uint8_t*>(mask.data());
        auto ink = [&](int32_t x, int32_t y) {
            return b[MV2ReadU32(b + 10) + size_t(255 - y) * 768 + size_t(x) * 3];
        };
        const MV2Glyph* table = large ? gMV2LargeFontGlyphs : gMV2SmallFontGlyphs;
        std::vector<std::vector<uint8_t>> shapes;
        for (int32_t i = 0; i < kMV2FontGlyphs; ++i) {
            const MV2Glyph& g = table[i];
            if (g.code != 'A' && g.code != 'O') continue;
            std::vector<uint8_t> shape;
            int32_t covered = 0;
            for (int32_t y = g.top; y < g.bottom; ++y)
                for (int32_t x = g.left; x < g.right; ++x) {
                    shape.push_back(ink(x, y));
                    covered += ink(x, y) > 127;
                }
            EXPECT_GT(covered, 10) << large << " " << char(g.code);
            if (g.left >= 2) {
                for (int32_t y = g.top; y < g.bottom; ++y) EXPECT_EQ(ink(g.left - 2, y), 0);
            }
            shapes.push_back(shape);
        }
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_NE(shapes[0], shapes[1]);
    }
    MV2UnmountPackFile(pack);
}

// The HUD draws its numbers and clock 20 pixels high from the menu font's cells, which hold a
// 16-pixel line: under each printable character's ink down to 20 rows the page is empty, so no
// part of another character shows under a digit; and no two characters share a cell.
TEST(Frontend2DTextures, SampleMenuFontLeavesTwentyRowsPerCharacter) {
    std::vector<uint8_t> coverage;
    std::vector<SampleGlyphCell> cells;
    ASSERT_TRUE(SampleMenuFont(&coverage, &cells));
    std::set<std::pair<int, int>> used;
    for (int c = 33; c < 256; ++c) {
        if (c == 127 || (c >= 128 && c < 160)) continue;
        const SampleGlyphCell& cell = cells[size_t(c)];
        EXPECT_TRUE(used.insert({cell.x, cell.y}).second) << "character " << c << " shares a cell";
        int ink = 0;
        for (int y = cell.y + 16; y < cell.y + 20 && y < kSampleFontPageSize; ++y)
            for (int x = cell.x; x < cell.x + 16 && x < kSampleFontPageSize; ++x)
                ink += coverage[size_t(y) * kSampleFontPageSize + size_t(x)] != 0;
        EXPECT_EQ(ink, 0) << "ink under character " << c;
    }
}

} // namespace
