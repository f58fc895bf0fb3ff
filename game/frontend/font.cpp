/*
 * Two separate text paths end in textured strips. Menu and HUD text comes as descriptors holding
 * 16-bit units: the callers place a line, MV2DrawTextGlyphs turns its units into quads through the
 * current language's glyph table, and MV2AdvanceTextReveal then steps the typewriter reveal and
 * fade. Wrapped text first joins its descriptors into one scratch run, breaks it, and draws line
 * by line, reading the shared drawn count after each line. Plain byte strings use the two fixed
 * fonts instead, whose rectangles are built at start-up and whose pages load at the first draw.
 * The scratch buffers and the count are file-wide, so calls must not overlap.
 */
#include "game/frontend/font.h"
#include "game/frontend/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/frontend/draw2d.h"
#include "shell/bytes.h"
#include "shell/enginestart.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "shell/resfile.h"

// Index 0 is the small font and 1 the large. The textures stay null until MV2FontDrawText first
// needs them, and MV2FontReleasePages sets them back to null.
MV2FontPage gMV2FontPages[2] = {{"fp000", "fp000m", nullptr}, {"fp001", "fp001m", nullptr}};

namespace {

// The HUD font's character codes, in table order (the repeats at the end are never reached).
constexpr uint8_t kGlyphCodes[kMV2FontGlyphs] = {
    97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  48,  49,
    50,  51,  52,  53,  54,  55,  56,  57,  96,  33,  34,  163, 36,  37,  94,  38,  42,  40,
    41,  95,  43,  45,  61,  124, 92,  44,  60,  46,  62,  47,  63,  59,  58,  64,  39,  126,
    35,  91,  123, 93,  125, 165, 167, 169, 174, 176, 177, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215,
    216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233,
    234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251,
    252, 253, 254, 255, 99,  67,  99,  100, 71,  103, 73,  83,  115, 140, 156, 138, 154, 159,
    142, 158, 131,
};

// The project's glyph widths (right - left) in the small font; the large adds 2.
int32_t SmallWidth(uint8_t c) {
    // strchr also finds the terminating zero of its string, so the extra test keeps code 0 from
    // counting as a match. The single-letter cases must stay ahead of the ranges that contain
    // them.
    if (std::strchr("ijl", c) && c) return 4;
    if (c == 'm' || c == 'w') return 11;
    if (c == 'a') return 8;
    if (c >= 'a' && c <= 'z') return 7;
    if (c == 'I') return 4;
    if (c == 'M' || c == 'W') return 12;
    if (c >= 'A' && c <= 'Z') return 10;
    if (c == '1') return 5;
    if (c >= '0' && c <= '9') return 8;
    if (std::strchr(".,:;'!|`", c) && c) return 3;
    return c >= 128 ? 9 : 7;
}

// The glyphs in code order along rows of the 256-pixel page, 5 pixels apart, the row pitch the
// drawn height (20 small, 22 large); the rectangles are 19 and 22 high.
struct FontTable {
    MV2Glyph glyphs[kMV2FontGlyphs];
};
// Lays out one font, wrapping to a new row when a glyph would not fit. In the small font 'a' is 8
// wide and takes x 0 to 8, so 'b' starts at 8 + 5 = 13 and ends at 20.
FontTable BuildFont(bool large) {
    FontTable t = {};
    const int32_t pitch = large ? 22 : 20, height = large ? 22 : 19;
    int32_t x = 0, y = 0;
    for (int32_t i = 0; i < kMV2FontGlyphs; ++i) {
        int32_t w = SmallWidth(kGlyphCodes[i]) + (large ? 2 : 0);
        // The 2 spare pixels are for MV2FontDrawText, which samples up to right + 2; without them
        // the last glyph of a row could reach past the page.
        if (x + w + 2 > 256) x = 0, y += pitch;
        t.glyphs[i] = {kGlyphCodes[i], x, y, x + w, y + height, large ? 1 : 0, large ? 1 : 2};
        x += w + 5;
    }
    return t;
}
const FontTable g_small = BuildFont(false);
const FontTable g_large = BuildFont(true);

constexpr uint32_t kShadowColour = 0x7F000000u;
// Font page coordinates to uv: divided by this.
constexpr float kPageScale = 255.5f;
// The quotients of the whole page coordinates a glyph can reach (a byte plus a byte), so that
// the glyph loop looks them up instead of dividing.
struct PageCoordinates {
    // Two bytes add up to at most 255 + 255 = 510, so 512 entries cover each index the glyph loop
    // can form.
    float uv[512];
};
PageCoordinates BuildPageCoordinates() {
    PageCoordinates t = {};
    for (int32_t i = 0; i < 512; ++i) t.uv[i] = float(i) / kPageScale;
    return t;
}
const PageCoordinates g_pageUV = BuildPageCoordinates();

// The glyph loop's count of drawn characters: shared, so that wrapped text can read it.
uint32_t g_drawn = 0;
// The glyph loop's quads of one call, with the font page each is drawn from; reused.
struct GlyphQuad {
    TvIm2DVertex vertices[4];
    int32_t page;
};
// Only ever grown, so a steady amount of text stops allocating after the first calls.
std::vector<GlyphQuad> g_glyphQuads;

// The current language's glyph-width table: its entries within chunk 1 and its pages.
struct GlyphSource {
    // Each entry is 4 bytes: left and top on the page, the width, and the font page's index.
    const uint8_t* table = nullptr;
    uint32_t entries = 0;
    TvTexture** pages = nullptr;
    uint32_t pageCount = 0;
};
// Returns an empty source when no language is set or its table lies outside the chunk. With zero
// entries the bounds tests in the callers reject each glyph code, so text then draws nothing
// instead of reading a bad pointer.
GlyphSource Glyphs() {
    GlyphSource s;
    const MV2CurrentLanguage& lang = gMV2MenuResource.language;
    const uint8_t* chunk = gMV2MenuResource.languages;
    if (!lang.glyphTable || !lang.row || !chunk) return s;
    const uint8_t* end = chunk + gMV2MenuResource.dir[MV2_CHUNK_LANGUAGES].size;
    if (lang.glyphTable < chunk || lang.glyphTable > end) return s;
    s.table = lang.glyphTable;
    // Counts whole entries up to the end of the chunk, not of the table itself: it bounds the
    // reads and does not say how many glyphs the language has.
    s.entries = uint32_t((end - lang.glyphTable) / 4);
    s.pages = lang.fontPages;
    s.pageCount = lang.fontPages ? lang.row->numFontPages : 0;
    return s;
}

// Advance of one unit in pixels, used for breaking lines. It must agree with the pen steps in
// MV2DrawTextGlyphs, or wrapped lines would be measured differently from how they are drawn.
uint32_t CharacterWidth(const GlyphSource& src, uint16_t u) {
    if (u == kMV2UnitGap) return kMV2GapWidth;
    if (u >= src.entries) return 0;
    return src.table[size_t(u) * 4 + 2];
}

// The record's first word packs the unit count in its low 16 bits and the line height in the next
// 8: 0x0014000C is 12 units, 20 pixels high.
uint32_t LineHeight(const MV2TextDescriptor* d) {
    return (MV2ReadU32(d->text) >> 16) & 0xFF;
}

// An id of all ones marks a descriptor without text, whatever its pointer holds.
bool HasText(const MV2TextDescriptor* d) {
    return d && d->text && d->id != 0xFFFFFFFFu;
}

// Depth 0 with rhw 20 is the flat 2-D case and keeps what MV2Setup2DVertices wrote. Any other pair
// replaces depth and rhw and needs a fog word to match the depth.
void SetupQuad(TvIm2DVertex* quad, float depth, float rhw) {
    MV2Setup2DVertices(quad, 4);
    if (depth == 0.0f && rhw == 20.0f) return;
    uint32_t fog = MV2FogWord(depth);
    for (int32_t i = 0; i < 4; ++i) quad[i].z = depth, quad[i].recipZ = rhw, quad[i].specular = fog;
}

// Moves each colour channel the given quarters of the way to 255 and keeps alpha. A channel of 61
// with 2 quarters gives 61 + 194 * 2 / 4 = 158; 4 quarters give full white.
uint32_t Lighten(uint32_t colour, int32_t quarters) {
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t c = int32_t((colour >> shift) & 0xFF);
        c += (255 - c) * quarters / 4;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// Draws one line inside a box given by its centre and size. Alignment 1 is left, 2 right, anything
// else centred; the last two rely on d->width already holding the line's width. Each call that has
// text also adds a frame's time to the reveal clock.
int32_t DrawBoxed(MV2TextPoint centre, MV2TextPoint size, float depth, float rhw,
                  MV2TextDescriptor* d, uint8_t alignment, int32_t style) {
    if (!HasText(d)) return 0;
    const int32_t left = int32_t(centre.x - size.x / 2), right = int32_t(centre.x + size.x / 2);
    const int32_t top = int32_t(centre.y - size.y / 2), bottom = int32_t(centre.y + size.y / 2);
    float start;
    switch (alignment) {
    case 1: start = float(left); break;
    case 2: start = float(right) - float(d->width); break;
    default: start = centre.x - float(d->width >> 1); break;
    }
    const int32_t height = int32_t(LineHeight(d));
    // Centres the line vertically: a box from 100 to 140 with a 20-pixel line starts it at 100 +
    // 20 / 2 = 110.
    const int32_t lineTop = top + (bottom - height - top) / 2;
    TvIm2DVertex quad[4] = {};
    MV2SetTextColourStyle(quad, style, nullptr);
    SetupQuad(quad, depth, rhw);
    // Start, top and bottom are all whole pixels, which lets MV2DrawTextGlyphs look up the bottom
    // v instead of dividing.
    quad[0].x = std::floor(start);
    quad[0].y = float(lineTop);
    quad[1].y = float(lineTop + height);
    int32_t width = MV2DrawTextGlyphs(quad, d, style, MV2ReadU32(d->text) & 0xFFFF,
                                      d->text + kMV2TextRecordHeadSize);
    MV2AdvanceTextReveal(d);
    return width;
}

// Wrapped text's scratch: the joined units and the line starts, reused between calls.
std::vector<uint16_t> g_joined;
// The last line takes all text that is left, however wide, so the line array cannot overflow.
constexpr int32_t kMaxLines = 8;

// Appends one record's units to g_joined. End and None units are dropped, so an End in the middle
// of the joined run can only come from line breaking.
void AppendText(const MV2TextDescriptor* d) {
    uint32_t counted = MV2ReadU32(d->text) & 0xFFFF;
    const uint8_t* at = d->text + kMV2TextRecordHeadSize;
    while (counted > 0) {
        uint16_t u = MV2ReadU16(at);
        at += 2;
        if (u == kMV2UnitEnd) break;
        if (u == kMV2UnitNone) continue;
        // The unit after a parameter is its operand. It is copied unread, since its value could
        // equal End or a gap, and the pair does not use up the count.
        if (u == kMV2UnitParam) {
            g_joined.push_back(u);
            g_joined.push_back(MV2ReadU16(at));
            at += 2;
            continue;
        }
        g_joined.push_back(u);
        counted--;
    }
}

} // namespace

const MV2Glyph* const gMV2SmallFontGlyphs = g_small.glyphs;
const MV2Glyph* const gMV2LargeFontGlyphs = g_large.glyphs;

// Vertices 0 and 2 are the top edge, 1 and 3 the bottom, so two colours make a vertical gradient.
// Styles without a case of their own take the HUD colour.
void MV2SetTextColourStyle(TvIm2DVertex* quad, int32_t style, const TvIm2DVertex* source) {
    uint32_t top, bottom;
    switch (style) {
    case 0: top = 0xFF313D99u, bottom = 0xFFADABF3u; break;
    case 1: top = 0xFFCEC266u, bottom = 0xFF52540Cu; break;
    case 2: top = bottom = 0xFFFFFFFFu; break;
    case 5:
    case 7: top = bottom = 0xFFFFFF00u; break;
    case 6: top = bottom = 0xFFFF0000u; break;
    case 8: top = bottom = MV2Get2DColour(); break;
    case 9:
        for (int32_t i = 0; i < 4; ++i) quad[i].colour = source ? source[i].colour : 0xFFFFFFFFu;
        return;
    case 11:
        // Blackens the quad but keeps its alpha, so this style works on colours the caller has
        // already put there.
        for (int32_t i = 0; i < 4; ++i) quad[i].colour &= 0xFF000000u;
        return;
    default: top = bottom = MV2HudColour(); break;
    }
    quad[0].colour = quad[2].colour = top;
    quad[1].colour = quad[3].colour = bottom;
}

// Reveals one more character and moves the fade front one on for each 25 ms. A count or front of
// -1 means none is running and stays so. A clock of 60 takes two steps, to 35 and then 10, and the
// remaining 10 carries over to the next frame.
void MV2AdvanceTextReveal(MV2TextDescriptor* d) {
    d->revealClock += int32_t(MV2GetFrameMilliseconds());
    if (d->revealClock < 26) return;
    do {
        if (d->revealCount != -1) d->revealCount++;
        if (d->fadeFront != -1) d->fadeFront++;
        d->revealClock -= 25;
    } while (d->revealClock > 25);
}

// Draws up to `count` counted units and returns the pen's advance. The quad brings in the start x,
// top, bottom, depth and corner colours; the style argument is unnamed because the colours are
// already applied.
int32_t MV2DrawTextGlyphs(TvIm2DVertex* quad, MV2TextDescriptor* d, int32_t, uint32_t count,
                          const uint8_t* characters) {
    const GlyphSource src = Glyphs();
    TvRenderStateSet(kTvRenderStateTextureFilter, 1);
    const float start = quad[0].x, top = quad[0].y, bottom = quad[1].y;
    quad[0].y = quad[2].y = top;
    quad[1].y = quad[3].y = bottom;
    const TvIm2DVertex styled[4] = {quad[0], quad[1], quad[2], quad[3]};
    // The glyph bottom's v: the line height is a whole number of pixels unless the caller
    // placed the line at fractions, and then it is divided per glyph.
    const float height = bottom - top;
    // The 0 to 255 range keeps glyph top plus height inside the 512-entry table.
    const bool wholeHeight = height >= 0.0f && height <= 255.0f && float(int32_t(height)) == height;
    const int32_t heightPixels = wholeHeight ? int32_t(height) : 0;

    // First the quads of the glyphs, then the primitives: a quad written just before the
    // driver copies it would stall the copy's wide loads on the stores still in flight.
    if (g_glyphQuads.size() < count) g_glyphQuads.resize(count);
    // This pointer holds through the loop: each quad uses up one unit of `count`, so the resized
    // vector has room and is not resized again.
    GlyphQuad* out = g_glyphQuads.data();
    uint32_t drawn = 0, quads = 0;
    // As unsigned, -1 becomes the largest value, which `drawn` does not reach: no reveal limit and
    // no fade.
    const uint32_t reveal = uint32_t(d->revealCount), fadeFront = uint32_t(d->fadeFront);
    const uint8_t* at = characters;
    bool complete = true;
    float pen = start;
    while (count > 0) {
        // Tested before a unit is read. If the units run out just as the limit is met, the loop
        // ends on `count` and the line still counts as complete.
        if (drawn == reveal) {
            complete = false;
            break;
        }
        uint16_t u = MV2ReadU16(at);
        at += 2;
        if (u == kMV2UnitEnd) break;
        if (u == kMV2UnitNone) continue;
        if (u == kMV2UnitParam) {
            at += 2;
            continue;
        }
        // The unit is spent before its glyph is looked up, so a code that cannot be drawn still
        // uses up one of the caller's units.
        count--;
        if (u == kMV2UnitGap) {
            pen += float(kMV2GapWidth);
            drawn++;
            continue;
        }
        // Codes beyond the glyph table and pages beyond the language's count draw nothing.
        if (u >= src.entries) continue;
        const uint8_t* glyph = src.table + size_t(u) * 4;
        if (glyph[3] >= src.pageCount || !src.pages[glyph[3]]) continue;
        GlyphQuad& g = out[quads++];
        TvIm2DVertex* q = g.vertices;
        // Each glyph starts from the caller's colours and depth, so lightening one does not carry
        // over to the next.
        std::memcpy(q, styled, sizeof styled);
        g.page = glyph[3];
        // The four characters ending at the front are lightened. With the front at 10, character
        // 10 is white, 9 is three quarters there and 7 one quarter. Character 11 wraps to a huge
        // value and keeps its colour.
        const uint32_t fade = fadeFront - drawn;
        if (fade <= 3)
            for (int32_t i = 0; i < 4; ++i) q[i].colour = Lighten(q[i].colour, 4 - int32_t(fade));
        const float w = float(glyph[2]);
        const float u0 = g_pageUV.uv[glyph[0]], v0 = g_pageUV.uv[glyph[1]];
        const float u1 = g_pageUV.uv[glyph[0] + glyph[2]];
        const float v1 = wholeHeight ? g_pageUV.uv[glyph[1] + heightPixels]
                                     : (float(glyph[1]) + height) / kPageScale;
        q[0].x = q[1].x = pen;
        q[2].x = q[3].x = pen + w;
        q[0].u = q[1].u = u0, q[2].u = q[3].u = u1;
        q[0].v = q[2].v = v0, q[1].v = q[3].v = v1;
        pen += w;
        drawn++;
    }

    // The page's raster is set when the page changes; nothing else here sets it.
    int32_t lastPage = -1;
    for (uint32_t k = 0; k < quads; ++k) {
        if (out[k].page != lastPage) {
            lastPage = out[k].page;
            TvRenderStateSet(kTvRenderStateTextureRaster,
                             intptr_t(TvTextureGetRaster(src.pages[lastPage])));
        }
        TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, out[k].vertices, 4);
    }
    // The caller's quad ends as the last glyph's, in its own colours, at the line's start.
    if (quads > 0) {
        for (int32_t i = 0; i < 4; ++i) {
            quad[i].x = out[quads - 1].vertices[i].x;
            quad[i].u = out[quads - 1].vertices[i].u;
            quad[i].v = out[quads - 1].vertices[i].v;
        }
    }
    // While text is still being revealed, a 10 by 20 block stands at the pen as a cursor.
    if (!complete)
        MV2Draw2DRect(int32_t(pen), int32_t(top), int32_t(pen) + 10, int32_t(top) + 20, 0);
    g_drawn = drawn;
    // -1 tells callers the whole line was shown; wrapped text uses it to tell a finished line from
    // one cut short.
    if (complete) d->revealCount = -1;
    TvRenderStateSet(kTvRenderStateTextureFilter, 0);
    quad[0].x = start;
    quad[0].y = top;
    quad[1].y = bottom;
    return int32_t(pen - start);
}

int32_t MV2DrawText(MV2TextPoint centre, MV2TextPoint size, MV2TextDescriptor* d,
                    uint8_t alignment, int32_t style) {
    return DrawBoxed(centre, size, 0.0f, 20.0f, d, alignment, style);
}

int32_t MV2DrawTextAtDepth(MV2TextPoint centre, MV2TextPoint size, float depth, float rhw,
                           MV2TextDescriptor* d, uint8_t alignment, int32_t style) {
    return DrawBoxed(centre, size, depth, rhw, d, alignment, style);
}

// Draws an optional copy 2 pixels right and down, then the text at its own depth over it. Returns
// the width of the second pass.
int32_t MV2DrawTextShadowed(MV2TextPoint centre, MV2TextPoint size, MV2TextDescriptor* d,
                            uint8_t alignment, int32_t style, int32_t shadow) {
    if (shadow) {
        // Style 8 takes the shared 2-D colour, so the shadow colour is lent through it and the
        // caller's colour put back before the main pass.
        const uint32_t saved = MV2Get2DColour();
        MV2Set2DColourARGB(kShadowColour);
        MV2DrawText({centre.x + 2, centre.y + 2}, size, d, alignment, style);
        MV2Set2DColourARGB(saved);
    }
    return MV2DrawTextAtDepth(centre, size, 0.03f, 30.0f, d, alignment, style);
}

int32_t MV2DrawTextWrapped(int32_t x, int32_t y, int32_t halfWidth, MV2TextDescriptor* const* list,
                           uint32_t flags, int32_t style) {
    return MV2DrawTextWrappedAtDepth(x, y, halfWidth, 0.0f, 20, list, flags, style);
}

// Joins a null-terminated list into one text, breaks it to twice |halfWidth| and draws up to eight
// lines. The first descriptor alone supplies line height, reveal and fade. The low byte of `flags`
// is the alignment, and bit 0x200 only measures. Returns the height of the lines that have units.
int32_t MV2DrawTextWrappedAtDepth(int32_t x, int32_t y, int32_t halfWidth, float depth, int32_t rhw,
                                  MV2TextDescriptor* const* list, uint32_t flags, int32_t style) {
    if (!list || !HasText(list[0])) return 0;
    MV2TextDescriptor* first = list[0];
    const GlyphSource src = Glyphs();
    g_joined.clear();
    for (MV2TextDescriptor* const* d = list; *d; ++d)
        if (HasText(*d)) AppendText(*d);
    // This terminator is what ends the breaking loop, which closes the last line when it reaches
    // it.
    g_joined.push_back(kMV2UnitEnd);
    const int32_t lineHeight = int32_t(LineHeight(first));
    const int32_t savedReveal = first->revealCount, savedFade = first->fadeFront;
    const uint32_t limit = uint32_t(2 * std::abs(halfWidth));

    // Breaking: a line ends at its last gap that still fits once it grows too wide. Each line
    // also gets what its drawing needs: where its first unit after the leading gaps is, and the
    // width and count of the units from there to its end.
    struct Line {
        size_t at;
        uint32_t width, count;
    };
    Line line[kMaxLines];
    int32_t lines = 0;
    {
        uint32_t width = 0;
        size_t candidate = SIZE_MAX;
        Line current = {0, 0, 0}, atCandidate = {};
        bool leading = true;
        for (size_t i = 0; i < g_joined.size(); ++i) {
            uint16_t u = g_joined[i];
            // Parameters have no width and are not counted, matching the glyph loop. Clearing
            // `leading` keeps the line's start at or before the parameter, so it stays with its
            // line.
            if (u == kMV2UnitParam) {
                leading = false;
                ++i;
                continue;
            }
            const bool end = u == kMV2UnitEnd;
            if (u == kMV2UnitGap || end) {
                // Checked at each gap, before the gap's own width is added. With a limit of 100
                // and two 60-pixel words, the first gap fits and is remembered; at the second the
                // width is over, so the first gap becomes the line's end.
                if (width <= limit) {
                    candidate = i;
                    atCandidate = current;
                } else if (candidate != SIZE_MAX && lines < kMaxLines - 1) {
                    g_joined[candidate] = kMV2UnitEnd;
                    line[lines++] = atCandidate;
                    // Scanning resumes right after the chosen gap, so the units beyond it are
                    // measured again for the new line.
                    i = candidate;
                    width = 0;
                    candidate = SIZE_MAX;
                    current = {i + 1, 0, 0};
                    leading = true;
                    continue;
                }
                if (end) {
                    line[lines++] = current;
                    break;
                }
            }
            const uint32_t w = CharacterWidth(src, u);
            width += w;
            // Gaps at the start of a line count toward the breaking width but not the drawn width,
            // so aligned lines begin at their first visible unit.
            if (leading && u == kMV2UnitGap) {
                current.at = i + 1;
                continue;
            }
            leading = false;
            current.width += w;
            current.count++;
        }
    }

    // A negative half width hangs the block down from y; otherwise the last line sits at y. With y
    // 200 and three 20-pixel lines the tops are 160, 180 and 200.
    const float blockTop = halfWidth < 0 ? float(y) : float(y - (lines - 1) * lineHeight);
    float lineTop = blockTop;
    int32_t height = 0;
    uint32_t drawnSoFar = 0;
    for (int32_t l = 0; l < lines; ++l) {
        const size_t at = line[l].at;
        const uint32_t width = line[l].width, count = line[l].count;
        // A line with no counted units takes no height, so the next one moves up into its place.
        if (count == 0) continue;
        if (!(flags & 0x200) && first->revealCount != kMV2TextRevealFinished) {
            float startX;
            switch (flags & 255) {
            case 1: startX = float(x - std::abs(halfWidth)); break;
            case 2: startX = float(x + std::abs(halfWidth)) - float(width); break;
            default: startX = float(x) - float(width >> 1); break;
            }
            TvIm2DVertex quad[4] = {};
            MV2SetTextColourStyle(quad, style, nullptr);
            SetupQuad(quad, depth, float(rhw));
            quad[0].x = std::floor(startX);
            quad[0].y = lineTop;
            quad[1].y = lineTop + float(lineHeight);
            MV2DrawTextGlyphs(quad, first, style, count,
                              reinterpret_cast<const uint8_t*>(g_joined.data() + at));
            drawnSoFar += g_drawn;
            // Hands the rest of the reveal to the next line: with 30 allowed and 12 drawn, the
            // next may show 18. An unlimited -1 stays huge as an unsigned value. A line that was
            // cut short sets the finished mark instead, so the lines below it are not drawn.
            first->revealCount = first->revealCount == -1
                                     ? int32_t(uint32_t(savedReveal) - drawnSoFar)
                                     : kMV2TextRevealFinished;
            // Makes the front relative to the next line: 15 after 12 drawn characters becomes 3. A
            // front already passed goes negative, which reads as no fade.
            first->fadeFront = int32_t(uint32_t(first->fadeFront) - g_drawn);
        }
        lineTop += float(lineHeight);
        height += lineHeight;
    }
    // The per-line values were scratch, including the -1 a complete line leaves. Restoring them
    // before the advance steps the reveal once for the whole block, not once per line.
    first->revealCount = savedReveal;
    first->fadeFront = savedFade;
    MV2AdvanceTextReveal(first);
    return height;
}

// Finds where the next record starts by walking the units. Unlike drawing, an End unit does not
// stop the walk; it is passed over uncounted, as None is. Null when there is no text.
const uint8_t* MV2TextRecordEnd(const MV2TextDescriptor* d) {
    if (!d || !d->text) return nullptr;
    uint32_t counted = MV2ReadU32(d->text) & 0xFFFF;
    const uint8_t* at = d->text + kMV2TextRecordHeadSize;
    while (counted > 0) {
        uint16_t u = MV2ReadU16(at);
        at += 2;
        if (u == kMV2UnitParam)
            at += 2;
        else if (u != kMV2UnitEnd && u != kMV2UnitNone)
            counted--;
    }
    // Records are padded to 4 bytes counted from the chunk's start: an end at offset 10 becomes
    // 12, and 12 stays 12. Text below the chunk, or with no chunk loaded, is aligned from its own
    // start.
    const uint8_t* base = gMV2MenuResource.languages;
    if (!base || at < base) base = d->text;
    return base + ((size_t(at - base) + 3) & ~size_t(3));
}

// The first match wins. A space has no glyph and gives -1, so callers handle it before searching.
int32_t MV2FontFindGlyph(const MV2Glyph* table, int32_t character) {
    for (int32_t i = 0; i < kMV2FontGlyphs; ++i)
        if (table[i].code == character) return i;
    return -1;
}

// Must add up exactly as the pen does in MV2FontDrawText, since anchoring relies on it. "a b" in
// the small font is 10 + 5 + 9 = 24; characters without a glyph add nothing.
int32_t MV2FontGetTextWidth(const char* text, int32_t large) {
    const MV2Glyph* table = large ? gMV2LargeFontGlyphs : gMV2SmallFontGlyphs;
    int32_t width = 0;
    for (const char* c = text; c && *c; ++c) {
        if (*c == ' ') {
            width += 5;
            continue;
        }
        // Plain char may be signed, so without the cast codes above 127 would turn negative and
        // match nothing.
        int32_t i = MV2FontFindGlyph(table, uint8_t(*c));
        if (i >= 0) width += table[i].right - table[i].left + 2;
    }
    return width;
}

void MV2FontReleasePages() {
    for (MV2FontPage& p : gMV2FontPages) {
        if (p.texture) TvTextureDestroy(p.texture);
        // Cleared so that the next MV2FontDrawText loads the page again instead of using a
        // destroyed texture.
        p.texture = nullptr;
    }
}

// Draws a byte string with its top left corner at x, y and returns the pen's advance. The states
// in kSaved are read first and put back at the end, so an early return added between would leave
// them changed.
int32_t MV2FontDrawText(const char* text, int32_t x, int32_t y, uint32_t colour, int32_t large) {
    static constexpr int32_t kSaved[6] = {7, 4, 6, 5, 10, 12};
    intptr_t saved[6] = {};
    for (int32_t i = 0; i < 6; ++i) TvRenderStateGet(kSaved[i], &saved[i]);
    MV2FontPage& page = gMV2FontPages[large ? 1 : 0];
    // Textures exist only while the engine is open.
    if (!page.texture && TvEngineGetOpenCount() > 0)
        page.texture = TvTextureRead(page.name, page.maskName);
    for (int32_t state : {7, 16, 4, 6, 10}) TvRenderStateSet(state, 1);
    TvRenderStateSet(5, 2);
    TvRenderStateSet(12, 0);
    TvRenderStateSet(8, 5);
    TvRenderStateSet(1, intptr_t(page.texture ? TvTextureGetRaster(page.texture) : nullptr));
    const MV2Glyph* table = large ? gMV2LargeFontGlyphs : gMV2SmallFontGlyphs;
    const int32_t h = large ? 22 : 20;
    // A glyph that would cross a display edge is dropped whole, not clipped. At width 640 a right
    // edge of 639 is drawn and 640 is not.
    const int32_t maxX = gMV2DisplayRequest.width - 1, maxY = gMV2DisplayRequest.height - 1;
    TvIm2DVertex quad[4] = {};
    MV2Setup2DVertices(quad, 4);
    for (TvIm2DVertex& v : quad) v.recipZ = 30.0f, v.colour = colour;
    int32_t pen = 0;
    for (const char* c = text; c && *c; ++c) {
        if (*c == ' ') {
            pen += 5;
            continue;
        }
        int32_t i = MV2FontFindGlyph(table, uint8_t(*c));
        if (i < 0) continue;
        const MV2Glyph& g = table[i];
        // The extra 2 pixels are both drawn and sampled (see the right + 2 below), so glyphs keep
        // their size and the spacing comes from the page.
        const int32_t w = g.right - g.left + 2;
        const int32_t x0 = x + pen, y0 = y, x1 = x + pen + w, y1 = y + h;
        // The pen moves before the edge test, so text partly off the display keeps its spacing and
        // the returned width.
        pen += w;
        if (x0 < 0 || y0 < 0 || x1 > maxX || y1 > maxY) continue;
        quad[0].x = quad[1].x = float(x0), quad[2].x = quad[3].x = float(x1);
        quad[0].y = quad[2].y = float(y0), quad[1].y = quad[3].y = float(y1);
        quad[0].u = quad[1].u = float(g.left) / 255.5f;
        quad[2].u = quad[3].u = float(g.right + 2) / 255.5f;
        quad[0].v = quad[2].v = float(g.top) / 255.5f;
        quad[1].v = quad[3].v = float(g.top + h) / 255.5f;
        TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, quad, 4);
    }
    for (int32_t i = 0; i < 6; ++i) TvRenderStateSet(kSaved[i], saved[i]);
    // Unsets the font page's raster, so it does not stay bound after the call.
    TvRenderStateSet(1, 0);
    return pen;
}

namespace {

// Anchors 0 to 8 are a 3 by 3 grid, left to right and then down; others leave the position alone.
// Anchor 5 is middle right: y moves up half the height and x left by the full width.
void AnchorOffset(const char* text, int32_t large, int32_t anchor, int32_t* x, int32_t* y) {
    if (anchor < 0 || anchor > 8) return;
    const int32_t row = anchor / 3, column = anchor % 3;
    const int32_t h = large ? 22 : 20;
    if (row == 1) *y -= h / 2;
    if (row == 2) *y -= h;
    // The left column needs no shift, which saves measuring the text.
    if (column == 0) return;
    const int32_t width = MV2FontGetTextWidth(text, large);
    *x -= column == 1 ? width / 2 : width;
}

} // namespace

void MV2FontDrawTextAnchored(const char* text, int32_t x, int32_t y, uint32_t colour,
                             int32_t large, int32_t anchor) {
    AnchorOffset(text, large, anchor, &x, &y);
    MV2FontDrawText(text, x, y, colour, large);
}

// The shadow goes first so that the text covers it, and the result is 2 wider to include its
// offset.
int32_t MV2FontDrawTextShadowed(const char* text, int32_t x, int32_t y, uint32_t colour,
                                int32_t large, int32_t shadow) {
    if (shadow) MV2FontDrawText(text, x + 2, y + 2, kShadowColour, large);
    return MV2FontDrawText(text, x, y, colour, large) + (shadow ? 2 : 0);
}
