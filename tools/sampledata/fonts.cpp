// The sample fonts: letters rendered from a real typeface with FreeType at generation time into
// the font pages and glyph records the game reads.
#include "tools/sampledata/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kTypeface = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldTypeface = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// One FreeType library and face, released when it goes.
class Face {
public:
    Face(const char* file, int pixels) {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (FT_New_Face(library_, file, 0, &face_) != 0 || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels)) != 0) {
            if (face_) FT_Done_Face(face_);
            face_ = nullptr;
        }
    }
    ~Face() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool Ok() const { return face_ != nullptr; }
    bool SetSize(int pixels) { return face_ && FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels)) == 0; }
    // Letters `wide` pixels to the em across and `pixels` high: narrower than high, condensed.
    bool SetSize(int wide, int pixels) {
        return face_ && FT_Set_Pixel_Sizes(face_, FT_UInt(wide), FT_UInt(pixels)) == 0;
    }

    // Where character `code`'s ink starts right of the pen and how wide it is; false when the
    // face has no such character.
    bool Ink(uint32_t code, int* bearing, int* width) {
        if (!face_ || FT_Load_Char(face_, code, FT_LOAD_RENDER) != 0) return false;
        *bearing = face_->glyph->bitmap_left;
        *width = int(face_->glyph->bitmap.width);
        return true;
    }

    // Draws character `code` (Latin-1) with its pen at `penX` on the baseline `baseline` into the
    // coverage page (`pageWidth` by `pageHeight`), inside the box [x0, x1) x [y0, y1); returns
    // the advance in pixels (0 when the face has no such character).
    int Draw(uint32_t code, int penX, int baseline, int x0, int y0, int x1, int y1,
             std::vector<uint8_t>& page, int pageWidth = kSampleFontPageSize,
             int pageHeight = kSampleFontPageSize) {
        if (!face_ || FT_Load_Char(face_, code, FT_LOAD_RENDER) != 0) return 0;
        const FT_GlyphSlot g = face_->glyph;
        const FT_Bitmap& b = g->bitmap;
        for (unsigned row = 0; row < b.rows; ++row)
            for (unsigned col = 0; col < b.width; ++col) {
                const int x = penX + g->bitmap_left + int(col);
                const int y = baseline - g->bitmap_top + int(row);
                if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                if (x < 0 || y < 0 || x >= pageWidth || y >= pageHeight) continue;
                uint8_t& p = page[size_t(y) * size_t(pageWidth) + size_t(x)];
                p = std::max(p, b.buffer[size_t(row) * size_t(b.pitch) + col]);
            }
        return int((g->advance.x + 32) >> 6);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

} // namespace

bool SampleMenuFont(std::vector<uint8_t>* coverage, std::vector<SampleGlyphCell>* cells) {
    // The printable Latin-1 characters in order, sixteen to a row of cells 16 wide and 21 high,
    // the baseline 12 pixels down each cell and the ink kept to its top 16 rows (a menu line's
    // height). The HUD draws its numbers and clock 20 pixels high from these cells: the rows
    // below the ink stay empty so that nothing of the next row shows under a digit. Codes with
    // nothing to show all take the first cell, the space's, which has no ink.
    // Bold: the menus are read over pictures and the world, and shown scaled.
    constexpr int kCellWidth = 16, kCellHeight = 21, kInkHeight = 16;
    Face face(kBoldTypeface, 13);
    if (!face.Ok()) {
        std::fprintf(stderr, "sampledata: cannot read the typeface %s\n", kBoldTypeface);
        return false;
    }
    coverage->assign(size_t(kSampleFontPageSize) * kSampleFontPageSize, 0);
    cells->assign(256, {0, 0, 1});
    int next = 0;
    for (uint32_t c = 32; c < 256; ++c) {
        if (c == 127 || (c >= 128 && c < 160)) continue;
        const int x = (next % 16) * kCellWidth, y = (next / 16) * kCellHeight;
        ++next;
        const int advance = face.Draw(c, x + 1, y + 12, x, y, x + kCellWidth, y + kInkHeight, *coverage);
        (*cells)[c] = {uint8_t(x), uint8_t(y), uint8_t(std::clamp(advance + 1, 1, kCellWidth))};
    }
    return true;
}

bool SampleHudFont(const MV2Glyph* table, int32_t count, bool large, std::vector<uint8_t>* coverage) {
    Face face(large ? kBoldTypeface : kTypeface, large ? 16 : 14);
    if (!face.Ok()) {
        std::fprintf(stderr, "sampledata: cannot read the typeface %s\n", large ? kBoldTypeface : kTypeface);
        return false;
    }
    coverage->assign(size_t(kSampleFontPageSize) * kSampleFontPageSize, 0);
    const int baseline = large ? 17 : 15, pixels = large ? 16 : 14;
    for (int32_t i = 0; i < count; ++i) {
        const MV2Glyph& g = table[i];
        if (g.code <= 32) continue;
        // The letter's ink fits its rectangle whole (a wide letter such as m condensed), from a
        // pixel inside its left edge: cut at the rectangle's right edge, an m showed as two r's.
        // Condensed across, not made smaller: a smaller O or W stood among its neighbours as an o
        // or a w, and a smaller 1 as a mark under the line.
        const uint32_t code = uint32_t(uint8_t(g.code));
        const int room = g.right - g.left;
        int bearing = 0, width = 0;
        for (int wide = pixels; wide >= pixels / 2; --wide) {
            if (!face.SetSize(wide, pixels) || !face.Ink(code, &bearing, &width)) break;
            if (width <= room) break;
        }
        // A letter much narrower than its rectangle (a J among the capitals) stands in its middle:
        // from the left, its room stood empty after it, a space inside the word.
        const int slack = room - width, inset = slack > 2 ? slack / 2 : std::clamp(slack, 0, 1);
        face.Draw(code, g.left + inset - bearing, g.top + baseline, g.left, g.top, g.right + 1, g.bottom,
                  *coverage);
        face.SetSize(pixels);
    }
    return true;
}

bool SampleDrawLine(std::vector<uint8_t>& coverage, int width, int height, const char* text,
                    int pixels, bool bold, int centreX, int baseline) {
    Face face(bold ? kBoldTypeface : kTypeface, pixels);
    if (!face.Ok()) return false;
    // Measured first (drawn into an empty box), then drawn centred.
    std::vector<uint8_t> none;
    int total = 0;
    for (const char* c = text; *c; ++c)
        total += face.Draw(uint32_t(uint8_t(*c)), 0, 0, 0, 0, 0, 0, none, 0, 0);
    int pen = centreX - total / 2;
    for (const char* c = text; *c; ++c)
        pen += face.Draw(uint32_t(uint8_t(*c)), pen, baseline, 0, 0, width, height, coverage, width,
                         height);
    return true;
}
