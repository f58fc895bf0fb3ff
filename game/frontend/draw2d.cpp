/*
 * Draws the flat layer of the screen, such as sprites, rectangles, lines and rings, as
 * immediate-mode vertices. Most calls fill one shared scratch quad with depth, corners, texture
 * coordinates and colours, then submit it either directly or through a path that scales it and
 * cuts it to the clip rectangle. Scale, clip rectangle, colours and pen live in the same shared
 * state, so a call can change what a later one draws. Textures must be loaded before sprites can
 * be sized, and the screen scale set before the clip rectangle, which is stored already scaled.
 */
#include "game/frontend/draw2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/camera.h"
#include "engine/core/d3d/renderstate.h"
#include "engine/core/engine.h"
#include "engine/core/image.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/frontend/hudmessages.h"
#include "platform/winmm/winmm.h"
#include "shell/enginestart.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

// The row order is fixed: TextureRow and the sprite runs refer to rows by index, and the six face
// pages must stay together from row 14. The two null fields at the end of each row are filled by
// MV2Create2DTextures and cleared by MV2Destroy2DTextures.
MV2Texture2D gMV2Texture2D[kMV2Texture2DRows] = {
    {"radar", "radarm", nullptr, nullptr},       {"hudbits", "hudbitsm", nullptr, nullptr},
    {"icons02", "icons02m", nullptr, nullptr},   {"intbuts", "intbutsm", nullptr, nullptr},
    {"glsbits", "glsbits", nullptr, nullptr},    {"hud", "hudgp1", nullptr, nullptr},
    {"hud2", "hudgp2", nullptr, nullptr},        {"hud3", "hudgp3", nullptr, nullptr},
    {"hud4", "hudprt", nullptr, nullptr},        {"hud5", "hudgp5", nullptr, nullptr},
    {"hud6", "hudsil", nullptr, nullptr},        {"hud7", "hudtnk", nullptr, nullptr},
    {"hud8", "hudturt", nullptr, nullptr},       {"hud9", "hudrov", nullptr, nullptr},
    {"_faces01", nullptr, nullptr, nullptr},     {"_faces02", nullptr, nullptr, nullptr},
    {"_faces03", nullptr, nullptr, nullptr},     {"_faces04", nullptr, nullptr, nullptr},
    {"_faces05", nullptr, nullptr, nullptr},     {"_faces06", nullptr, nullptr, nullptr},
    {"cursors", "cursorsm", nullptr, nullptr},   {"courtm", "courtmm", nullptr, nullptr},
    {"resqicon", nullptr, nullptr, nullptr},     {"mpicon", "mpiconm", nullptr, nullptr},
    {"mpicons", "mpiconsm", nullptr, nullptr},
};

// Null counts as the main camera; see MV2Is2DMainCamera.
TvCamera* gMV2RenderCamera = nullptr;
MV2TalkingFace gMV2TalkingFace = {-1, 0, 0};

namespace {

// These values index gMV2Texture2D and must move with its rows. Row 4 has no name here because no
// sprite run uses it.
enum TextureRow : int32_t {
    kRadar = 0, kHudbits = 1, kIcons02 = 2, kIntbuts = 3, kHud = 5, kHud2 = 6, kHud3 = 7,
    kHud4 = 8, kHud5 = 9, kHud6 = 10, kHud7 = 11, kHud8 = 12, kHud9 = 13, kFaces = 14,
    kCursors = 20, kCourtm = 21, kResqicon = 22, kMpicon = 23, kMpicons = 24,
};

// The texture row of each run of sprite rows, in row order.
struct SpriteRun {
    // Both ends are inclusive.
    int16_t first, last;
    // A negative value marks the face rows, whose page RunTexture computes.
    int8_t texture;
};
// The runs must cover each sprite row from 1 up without a gap: BuildSpriteTable uses the row found
// here as an array index without testing for -1.
constexpr SpriteRun kSpriteRuns[] = {
    {1, 27, kRadar},      {28, 83, kIcons02},   {84, 90, kHudbits},   {91, 91, kHud},
    {92, 108, kHudbits},  {109, 127, kIntbuts}, {128, 129, kRadar},   {130, 134, kHud},
    {135, 139, kHud2},    {140, 143, kHud3},    {144, 144, kHud},     {145, 147, kHud3},
    {148, 152, kHud7},    {153, 157, kHud4},    {158, 166, kHud6},    {167, 169, kHud8},
    {170, 170, kHudbits}, {171, 178, kHud},     {179, 179, kIcons02}, {180, 180, kHudbits},
    {181, 182, kHud4},    {183, 183, kRadar},   {184, 184, kIcons02}, {185, 185, kHudbits},
    {186, 196, kHud9},    {197, 198, kRadar},   {199, 200, kHud9},    {201, 208, kIcons02},
    {209, 292, -1},       {293, 295, kCursors},
    {296, 297, kHudbits}, {298, 298, kIcons02}, {299, 306, kHud5},    {307, 307, kIcons02},
    {308, 308, kCourtm},  {309, 312, kResqicon}, {313, 315, kMpicon}, {316, 319, kMpicons},
};

// The project's sprite layout: each texture's sprites, in row order, fill a grid of square
// cells from the top left of its page: 32 pixels while 64 or fewer share the page, else 16.
// Face rows 209-292 go to the six face pages in turn, four rows at a time.
struct SpriteTable {
    // The same rectangles are kept twice: in pixels here, and as 0..1 texture coordinates in
    // `rows` for drawing.
    MV2SpriteCell cells[kMV2Sprite2DRows];
    MV2Sprite2D rows[kMV2Sprite2DRows];
};

// The face rows change page every four sprites and wrap after six pages. Sprite 213 gives (213 -
// 209) / 4 = 1, so texture row 15; sprite 233 gives 24 / 4 = 6, which wraps to 0 and so row 14
// again.
int32_t RunTexture(int32_t sprite) {
    for (const SpriteRun& r : kSpriteRuns)
        if (sprite >= r.first && sprite <= r.last) {
            if (r.texture >= 0) return r.texture;
            return kFaces + ((sprite - 209) / 4) % 6;
        }
    return -1;
}

// Two passes are needed because a page's cell size depends on how many sprites it ends up with.
// The first pass gives each sprite its slot on its page and totals the pages; the second turns
// slots into rectangles. The icons02 runs add up to 68 sprites, more than 64, so that page gets
// 16-pixel cells, while radar with 32 sprites gets 32-pixel ones. Adding a sprite to a run
// therefore shifts the later slots on that page and can change its cell size.
SpriteTable BuildSpriteTable() {
    SpriteTable t = {};
    int32_t count[kMV2Texture2DRows] = {};
    int32_t slot[kMV2Sprite2DRows] = {};
    for (int32_t s = 1; s < kMV2Sprite2DRows; ++s) {
        slot[s] = count[RunTexture(s)]++;
    }
    // Row 0 spans a whole page but has no texture. The calls that size a sprite from its raster
    // draw nothing for it, while the fixed-box calls draw an untextured box in the given colour.
    t.cells[0] = {-1, 0, 0, kMV2Texture2DSize, kMV2Texture2DSize};
    t.rows[0] = {0.0f, 0.0f, 1.0f, 1.0f, nullptr};
    for (int32_t s = 1; s < kMV2Sprite2DRows; ++s) {
        int32_t tex = RunTexture(s);
        int32_t cell = count[tex] <= 64 ? 32 : 16;
        int32_t perRow = kMV2Texture2DSize / cell;
        int32_t left = (slot[s] % perRow) * cell, top = (slot[s] / perRow) * cell;
        t.cells[s] = {tex, left, top, left + cell, top + cell};
        const float k = 1.0f / float(kMV2Texture2DSize);
        // Only the address of the texture row is stored. The raster is looked up at each draw, so
        // this table can be built before the textures load and stays valid when they are reloaded.
        t.rows[s] = {float(left) * k, float(top) * k, float(left + cell) * k,
                     float(top + cell) * k, &gMV2Texture2D[tex]};
    }
    return t;
}

const SpriteTable g_sprites = BuildSpriteTable();

struct State2D {
    float scaleX = 1.0f, scaleY = 1.0f;
    // In display pixels, already multiplied by the scale in force when the rectangle was set.
    float clipLeft = 0.0f, clipTop = 0.0f, clipRight = 640.0f, clipBottom = 480.0f;
    uint8_t colour[4] = {255, 255, 255, 255};  // red, green, blue, alpha
    uint8_t colour2[4] = {255, 255, 255, 255}; // the gradient colour
    // `colour` as one word, kept so that rectangles and rings can restore it after a sprite has
    // overwritten the quad's vertex colours.
    uint32_t packed = 0xFFFFFFFFu;
    int32_t penX = 0, penY = 0;
    // This is triangle strip order, not the order round the outline; the helpers below rely on
    // these indices.
    TvIm2DVertex quad[4] = {}; // top-left, bottom-left, top-right, bottom-right
};
State2D g;

// Alpha goes in the top byte, then red, green and blue: {255, 0, 0, 128} becomes 0x80FF0000.
uint32_t Pack(const uint8_t c[4]) {
    return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

void SetQuadColour(uint32_t packed) {
    for (TvIm2DVertex& v : g.quad) v.colour = packed;
}

void SetCorners(float x0, float y0, float x1, float y1) {
    g.quad[0].x = x0, g.quad[0].y = y0;
    g.quad[1].x = x0, g.quad[1].y = y1;
    g.quad[2].x = x1, g.quad[2].y = y0;
    g.quad[3].x = x1, g.quad[3].y = y1;
}

void SetUV(float u0, float v0, float u1, float v1) {
    g.quad[0].u = u0, g.quad[0].v = v0;
    g.quad[1].u = u0, g.quad[1].v = v1;
    g.quad[2].u = u1, g.quad[2].v = v0;
    g.quad[3].u = u1, g.quad[3].v = v1;
}

void SetTopBottomColours(uint32_t top, uint32_t bottom) {
    g.quad[0].colour = g.quad[2].colour = top;
    g.quad[1].colour = g.quad[3].colour = bottom;
}

// Must run after SetQuadColour, which would overwrite it. It recolours vertices 1 and 3 only: the
// bottom edge of a rectangle, but the inner edge of a ring segment.
void ApplyGradient(int32_t gradient) {
    if (!gradient) return;
    g.quad[1].colour = g.quad[3].colour = Pack(g.colour2);
}

// Submits the quad as it stands: neither the screen scale nor the clip rectangle is applied here,
// unlike in the clipped path.
void DrawQuadDirect(TvRaster* raster) {
    TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(raster));
    TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, g.quad, 4);
}

// The quad as the triangles (top-left, bottom-left, bottom-right), (bottom-right, top-right,
// top-left) through the clipped path.
void DrawQuadClipped(TvRaster* raster) {
    const TvIm2DVertex a[3] = {g.quad[0], g.quad[1], g.quad[3]};
    const TvIm2DVertex b[3] = {g.quad[3], g.quad[2], g.quad[0]};
    MV2Draw2DTriangleClipped(a, raster);
    MV2Draw2DTriangleClipped(b, raster);
}

bool MapMode() {
    return gMV2GameState.current == 1;
}

void DrawRectQuad() {
    if (MapMode())
        DrawQuadClipped(nullptr);
    else
        DrawQuadDirect(nullptr);
}

// Sets depth, reciprocal w and fog for all four vertices but leaves position, texture coordinates
// and colour as the previous draw left them, so each caller must set the ones it needs.
void SetupQuad(float depth, float rhw) {
    uint32_t fog = MV2FogWord(depth);
    for (TvIm2DVertex& v : g.quad) v.z = depth, v.recipZ = rhw, v.specular = fog;
}

// Falls back to the requested display size while there is no main camera or it has no raster.
int32_t DisplayWidth() {
    TvRaster* fb = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    return fb ? fb->width : gMV2DisplayRequest.width;
}

int32_t DisplayHeight() {
    TvRaster* fb = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    return fb ? fb->height : gMV2DisplayRequest.height;
}

const MV2Sprite2D* Sprite(int32_t index) {
    if (index < 0 || index >= kMV2Sprite2DRows) return nullptr;
    return &g_sprites.rows[index];
}

// Null for sprite row 0 and for any sprite whose texture isn't loaded.
TvRaster* SpriteRaster(const MV2Sprite2D* s) {
    return s->texture ? s->texture->raster : nullptr;
}

// The sprite's full size in pixels with the request's scale.
bool SpriteSize(const MV2Sprite2D* s, float scaleX, float scaleY, float* w, float* h) {
    // The size comes from the loaded raster, not from the sprite table's pixel cells. On failure
    // `w` and `h` are left unset, so callers must test the result first.
    TvRaster* r = SpriteRaster(s);
    if (!r) return false;
    *w = float(r->width) * (s->uRight - s->uLeft) * scaleX;
    *h = float(r->height) * (s->vBottom - s->vTop) * scaleY;
    return true;
}

void DrawSpriteBox(float x0, float y0, float x1, float y1, int32_t index, uint32_t colour) {
    SetupQuad(0.0f, 20.0f);
    const MV2Sprite2D* s = Sprite(index);
    if (!s) return;
    SetCorners(x0, y0, x1, y1);
    SetUV(s->uLeft, s->vTop, s->uRight, s->vBottom);
    SetQuadColour(colour);
    DrawQuadDirect(SpriteRaster(s));
}

// Outcodes: 1 above, 2 below, 4 left, 8 right; the line form counts the right and bottom edges
// themselves as outside.
uint32_t Outcode(const TvIm2DVertex& v, float left, float top, float right, float bottom,
                 bool line) {
    // Inside and EdgeOf use the same bit values, and the clipping loops take bits of 4 and up as
    // vertical edges, so the numbering must stay the same in all of them.
    uint32_t code = 0;
    if (v.y < top) code |= 1;
    if (line ? v.y >= bottom : v.y > bottom) code |= 2;
    if (v.x < left) code |= 4;
    if (line ? v.x >= right : v.x > right) code |= 8;
    return code;
}

// The result is truncated, not rounded: halfway from 0 to 255 gives 127.
uint8_t Lerp8(uint32_t a, uint32_t b, int shift, float t) {
    float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
    return uint8_t(int32_t(x + (y - x) * t));
}

// A vertex on the edge between an inside and an outside vertex: the edge coordinate exact, the
// rest interpolated from the inside vertex; reciprocal w as the inside vertex's.
TvIm2DVertex Cut(const TvIm2DVertex& in, const TvIm2DVertex& out, float edge, bool vertical) {
    // `t` runs from 0 at the inside vertex to 1 at the outside one. With in.x = 10, out.x = -30
    // and the edge at 0 it is -10 / -40 = 0.25. The two vertices lie on different sides of the
    // edge, so the divisor is not zero.
    float t = vertical ? (edge - in.x) / (out.x - in.x) : (edge - in.y) / (out.y - in.y);
    TvIm2DVertex v = in;
    if (vertical) {
        v.x = edge;
        v.y = in.y + (out.y - in.y) * t;
    } else {
        v.y = edge;
        v.x = in.x + (out.x - in.x) * t;
    }
    v.u = in.u + (out.u - in.u) * t;
    v.v = in.v + (out.v - in.v) * t;
    v.colour = uint32_t(Lerp8(in.colour, out.colour, 24, t)) << 24 |
               uint32_t(Lerp8(in.colour, out.colour, 16, t)) << 16 |
               uint32_t(Lerp8(in.colour, out.colour, 8, t)) << 8 | Lerp8(in.colour, out.colour, 0, t);
    return v;
}

// A vertex exactly on an edge counts as inside, as in the triangle form of Outcode, so vertices
// made by Cut are kept.
bool Inside(const TvIm2DVertex& v, uint32_t bit) {
    switch (bit) {
    case 1: return v.y >= g.clipTop;
    case 2: return v.y <= g.clipBottom;
    case 4: return v.x >= g.clipLeft;
    default: return v.x <= g.clipRight;
    }
}

float EdgeOf(uint32_t bit) {
    switch (bit) {
    case 1: return g.clipTop;
    case 2: return g.clipBottom;
    case 4: return g.clipLeft;
    default: return g.clipRight;
    }
}

struct Tri {
    TvIm2DVertex v[3];
};
// Four edges can make at most 16 triangles of one.
constexpr int32_t kMaxClipTriangles = 16;

void DrawTriangle(TvIm2DVertex* v, TvRaster* raster) {
    TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(raster));
    TvIm2DRenderTriangle(v, 3, 0, 1, 2);
}

// Clips a line to the clip rectangle (bottom at `bottomLimit`); false when none of it is left.
bool ClipLine(TvIm2DVertex (&line)[2], float bottomLimit) {
    // Orders the ends from left to right in the caller's array; each end keeps its own colour
    // because whole vertices are swapped.
    if (line[1].x < line[0].x) std::swap(line[0], line[1]);
    const float l = g.clipLeft, t = g.clipTop, r = g.clipRight, b = bottomLimit;
    uint32_t c0 = Outcode(line[0], l, t, r, b, true), c1 = Outcode(line[1], l, t, r, b, true);
    // Both ends lie beyond the same edge, so no part of the line can be visible.
    if (c0 & c1) return false;
    if (!(c0 | c1)) return true; // wholly inside: nothing to cut
    for (uint32_t bit : {1u, 2u, 4u, 8u}) {
        bool vertical = bit >= 4;
        float edge = bit == 1 ? t : bit == 2 ? b : bit == 4 ? l : r;
        // Only the outside end is moved, towards the end that is inside this edge.
        if ((c0 & bit) && !(c1 & bit))
            line[0] = Cut(line[1], line[0], edge, vertical);
        else if ((c1 & bit) && !(c0 & bit))
            line[1] = Cut(line[0], line[1], edge, vertical);
        // A cut changes the other coordinate too, so both codes are worked out again. An end cut
        // to the right or bottom edge still carries that bit, since the line form counts those
        // edges as outside; that is why the test is for a bit both ends share and not for codes of
        // zero.
        c0 = Outcode(line[0], l, t, r, b, true);
        c1 = Outcode(line[1], l, t, r, b, true);
        if (c0 & c1) return false;
    }
    return true;
}

void LineDraw(TvIm2DVertex (&line)[2], float bottomLimit) {
    if (!ClipLine(line, bottomLimit)) return;
    TvRenderStateSet(kTvRenderStateTextureRaster, 0);
    TvIm2DRenderLine(line, 2, 0, 1);
}

// Colour, depth and fog come from the first two vertices of the shared quad, as the last setup or
// colour call left them; only the positions are replaced.
void LineFromPen(float x0, float y0, float x1, float y1, float bottomLimit) {
    TvIm2DVertex line[2] = {g.quad[0], g.quad[1]};
    line[0].x = x0, line[0].y = y0;
    line[1].x = x1, line[1].y = y1;
    LineDraw(line, bottomLimit);
}

// The sprite through the direct path, or the clipped one off the main camera or in map mode.
void DrawSpriteQuad(TvRaster* raster) {
    if (MV2Is2DMainCamera() && !MapMode())
        DrawQuadDirect(raster);
    else
        DrawQuadClipped(raster);
}

// The ring table: (sine, cosine) from -90 to +270 degrees by 5.
struct Ring {
    float s[73], c[73];
};
// Entry 0 is -90 degrees, the top of the ring as y grows downward, and entry 18 is its right side.
// The modulo makes entry 72 exactly equal to entry 0, so the last segment meets the first without
// a rounding gap.
const Ring g_ring = [] {
    Ring r = {};
    for (int32_t i = 0; i < 73; ++i) {
        double a = double(-90 + 5 * (i % 72)) * std::numbers::pi / 180.0;
        r.s[i] = float(std::sin(a));
        r.c[i] = float(std::cos(a));
    }
    return r;
}();

// The sub-rectangle of a sprite between the request's fractions: its uv.
void PartUV(const MV2Sprite2D* s, const MV2SpriteDraw* q) {
    // With u from 0.5 to 0.625, the fractions 0.25 and 0.75 give 0.53125 and 0.59375.
    float du = s->uRight - s->uLeft, dv = s->vBottom - s->vTop;
    SetUV(s->uLeft + du * q->left, s->vTop + dv * q->top, s->uLeft + du * q->right,
          s->vTop + dv * q->bottom);
}

// The request's sprite and full size for the partial forms; null when nothing is drawn.
const MV2Sprite2D* PartSprite(const MV2SpriteDraw* q, float* w, float* h) {
    SetupQuad(0.0f, 20.0f);
    const MV2Sprite2D* s = Sprite(q->sprite);
    // Written as negated comparisons so that NaN fractions are rejected along with empty or
    // reversed ranges.
    if (!s || !(q->right > q->left) || !(q->bottom > q->top)) return nullptr;
    return SpriteSize(s, q->scaleX, q->scaleY, w, h) ? s : nullptr;
}

} // namespace

const MV2Sprite2D* const gMV2Sprite2D = g_sprites.rows;

// An index out of range gives texture -1 and an empty cell; row 0 also has texture -1, but with
// the whole page as its cell.
MV2SpriteCell MV2GetSpriteCell(int32_t sprite) {
    if (sprite < 0 || sprite >= kMV2Sprite2DRows) return {-1, 0, 0, 0, 0};
    return g_sprites.cells[sprite];
}

// Stops at the first texture that can't be read and returns 0. The rows loaded until then keep
// their textures, so MV2Destroy2DTextures is still needed to release them. It is also needed
// before loading again, because the pointers are simply overwritten.
int32_t MV2Create2DTextures() {
    for (MV2Texture2D& row : gMV2Texture2D) {
        if (!row.name) continue;
        row.texture = TvTextureRead(row.name, row.maskName);
        if (!row.texture) return 0;
        row.raster = TvTextureGetRaster(row.texture);
    }
    return 1;
}

// Works after a partial load, and clearing the pointers makes a second call do nothing. The raster
// is cleared too, since sprites read it at each draw.
void MV2Destroy2DTextures() {
    for (MV2Texture2D& row : gMV2Texture2D) {
        if (row.texture) TvTextureDestroy(row.texture);
        row.texture = nullptr;
        row.raster = nullptr;
    }
}

TvRaster* MV2Get2DTextureRaster(int32_t row) {
    return row >= 0 && row < kMV2Texture2DRows ? gMV2Texture2D[row].raster : nullptr;
}

// The factors are 1/640 and 1/480, so a 1280 by 960 display gives a scale of 2 both ways. The
// stored clip rectangle is not rescaled, so it has to be set again after a change of scale.
void MV2Set2DScreenScale(int32_t width, int32_t height) {
    g.scaleX = float(width) * 0.0015625f;
    g.scaleY = float(height) * 0.0020833334f;
}

void MV2GetScreenScale(float* x, float* y) {
    *x = g.scaleX;
    *y = g.scaleY;
}

// The rectangle is given in 640 by 480 units and stored in pixels: at a horizontal scale of 2 a
// left edge of 100 is kept as 200. Null selects the whole display, whose size is already in pixels
// and so isn't scaled.
void MV2Set2DClipRect(const MV2Rect2D* rect) {
    if (rect) {
        g.clipLeft = float(rect->left) * g.scaleX;
        g.clipTop = float(rect->top) * g.scaleY;
        g.clipRight = float(rect->right) * g.scaleX;
        g.clipBottom = float(rect->bottom) * g.scaleY;
        return;
    }
    g.clipLeft = g.clipTop = 0.0f;
    g.clipRight = float(DisplayWidth());
    g.clipBottom = float(DisplayHeight());
}

// Converts back to 640 by 480 units with the current scale and cuts off any fraction.
void MV2Get2DClipRect(MV2Rect2D* out) {
    out->left = int32_t(g.clipLeft / g.scaleX);
    out->top = int32_t(g.clipTop / g.scaleY);
    out->right = int32_t(g.clipRight / g.scaleX);
    out->bottom = int32_t(g.clipBottom / g.scaleY);
}

// Also recolours the shared quad at once, because the line calls take their colour from it.
void MV2Set2DColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    g.colour[0] = red, g.colour[1] = green, g.colour[2] = blue, g.colour[3] = alpha;
    g.packed = Pack(g.colour);
    SetQuadColour(g.packed);
}

void MV2Set2DColourARGB(uint32_t colour) {
    MV2Set2DColour(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24));
}

uint32_t MV2Get2DColour() {
    return g.packed;
}

// Takes effect only in rectangles and rings drawn with a nonzero `gradient`.
void MV2Set2DSecondColour(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    g.colour2[0] = red, g.colour2[1] = green, g.colour2[2] = blue, g.colour2[3] = alpha;
}

// The pen has no unit of its own: MV2Draw2DLineTo reads it as pixels and MV2Draw2DLineToScaled as
// 640 by 480 units, so a chain of lines should keep to one of them.
void MV2Move2DPen(int32_t x, int32_t y) {
    g.penX = x;
    g.penY = y;
}

uint32_t MV2FogWord(float depth) {
    if (depth < TvD3DFogStart) return TvD3DFogTable[0];
    if (depth > TvD3DFogEnd) return TvD3DFogTable[255];
    int32_t i = int32_t((depth - TvD3DFogStart) * TvD3DFogScale);
    // The clamp keeps a depth at or near the fog end from indexing past entry 255.
    return TvD3DFogTable[std::clamp(i, 0, 255)];
}

void MV2Setup2DVertices(TvIm2DVertex* vertices, int32_t count) {
    uint32_t fog = MV2FogWord(0.0f);
    for (int32_t i = 0; i < count; ++i) {
        vertices[i].z = 0.0f;
        vertices[i].recipZ = 20.0f;
        vertices[i].specular = fog;
    }
}

bool MV2Is2DMainCamera() {
    return !gMV2RenderCamera || gMV2RenderCamera == gMV2MainCamera;
}

// Takes vertices in 640 by 480 units and scales them itself. Triangles wholly inside or wholly
// beyond one edge are settled at once; the others are cut against the four edges in turn, each
// pass reading the triangles the last one left. When a pass leaves none, the remaining loops do
// nothing.
void MV2Draw2DTriangleClipped(const TvIm2DVertex* vertices, TvRaster* raster) {
    Tri tris[kMaxClipTriangles];
    for (int32_t i = 0; i < 3; ++i) {
        tris[0].v[i] = vertices[i];
        tris[0].v[i].x *= g.scaleX;
        tris[0].v[i].y *= g.scaleY;
    }
    const float l = g.clipLeft, t = g.clipTop, r = g.clipRight, b = g.clipBottom;
    uint32_t codes[3];
    for (int32_t i = 0; i < 3; ++i) codes[i] = Outcode(tris[0].v[i], l, t, r, b, false);
    if (codes[0] & codes[1] & codes[2]) return;
    if (!(codes[0] | codes[1] | codes[2])) {
        DrawTriangle(tris[0].v, raster);
        return;
    }
    int32_t count = 1;
    for (uint32_t bit : {1u, 2u, 4u, 8u}) {
        Tri next[kMaxClipTriangles];
        int32_t made = 0;
        const bool vertical = bit >= 4;
        const float edge = EdgeOf(bit);
        for (int32_t k = 0; k < count; ++k) {
            const TvIm2DVertex* v = tris[k].v;
            // The polygon of the triangle's inside part: at most four vertices.
            TvIm2DVertex poly[4];
            int32_t n = 0;
            for (int32_t i = 0; i < 3; ++i) {
                const TvIm2DVertex& a = v[i];
                const TvIm2DVertex& c = v[(i + 1) % 3];
                // Walks the triangle's sides, keeping inside vertices and adding a cut wherever a
                // side crosses the edge. One vertex inside gives a polygon of three, two inside
                // give four, and none gives nothing. Cut gets the inside vertex first whichever
                // way the side runs, since it interpolates from that one.
                bool ain = Inside(a, bit), cin = Inside(c, bit);
                if (ain) poly[n++] = a;
                if (ain != cin) poly[n++] = ain ? Cut(a, c, edge, vertical) : Cut(c, a, edge, vertical);
            }
            // Splits the polygon into a fan from its first vertex, so four vertices become two
            // triangles and an empty polygon adds none.
            for (int32_t i = 1; i + 1 < n && made < kMaxClipTriangles; ++i)
                next[made++] = {{poly[0], poly[i], poly[i + 1]}};
        }
        std::copy(next, next + made, tris);
        count = made;
    }
    for (int32_t k = 0; k < count; ++k) DrawTriangle(tris[k].v, raster);
}

void MV2Draw2DRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t gradient) {
    MV2Draw2DRectAtDepth(x0, y0, x1, y1, 0.0f, 20.0f, gradient);
}

// The base colour goes on before the gradient, which replaces only the bottom two vertices.
void MV2Draw2DRectAtDepth(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float depth, float rhw,
                          int32_t gradient) {
    SetupQuad(depth, rhw);
    SetQuadColour(g.packed);
    SetCorners(float(x0), float(y0), float(x1), float(y1));
    ApplyGradient(gradient);
    DrawRectQuad();
}

// Changes the current colour, so later rectangles and rings stay half-transparent black until it
// is set again; MV2Draw2DScreenFill leaves its own colour behind in the same way.
void MV2Draw2DScreenShade() {
    MV2Set2DColour(0, 0, 0, 128);
    MV2Draw2DRect(0, 0, DisplayWidth(), DisplayHeight(), 0);
}

void MV2Draw2DScreenFill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    MV2Set2DColour(red, green, blue, alpha);
    MV2Draw2DRectAtDepth(0, 0, DisplayWidth(), DisplayHeight(), 0.09f, 11.0f, 0);
}

// The point is scaled to pixels and tested first, with the right and bottom clip edges counting as
// outside. At a scale of 2 the point (10, 10) becomes pixel (20, 20), and the rectangle passed on
// runs from 19 to 21.
void MV2Draw2DPoint(int32_t x, int32_t y) {
    float px = float(x) * g.scaleX, py = float(y) * g.scaleY;
    if (!(px >= g.clipLeft && px < g.clipRight && py >= g.clipTop && py < g.clipBottom)) return;
    int32_t ix = int32_t(px), iy = int32_t(py);
    MV2Draw2DRect(ix - 1, iy - 1, ix + 1, iy + 1, 0);
}

void MV2Draw2DRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    SetupQuad(0.0f, 20.0f);
    SetCorners(float(x0) * g.scaleX, float(y0) * g.scaleY, float(x1) * g.scaleX,
               float(y1) * g.scaleY);
    // The quad is stored in strip order, so going round the outline takes 0, 2, 3, 1 and back to
    // 0; plain order would draw diagonals.
    static uint16_t outline[5] = {0, 2, 3, 1, 0};
    TvRenderStateSet(kTvRenderStateTextureRaster, 0);
    TvIm2DRenderIndexedPrimitive(kTvPrimitivePolyLine, g.quad, 4, outline, 5);
}

void MV2Draw2DRing(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness,
                   int32_t gradient) {
    const float cx = float(x0 + x1) * 0.5f, cy = float(y0 + y1) * 0.5f;
    // Absolute values let the corners come in either order. A thickness of at least the radius
    // brings the inner radius to 0 and gives a filled ellipse. For a box 100 wide and a thickness
    // of 10 the radii are 50 and 40.
    const float ax = std::fabs(float(x1 - x0) * 0.5f), ay = std::fabs(float(y1 - y0) * 0.5f);
    const float ix = std::max(0.0f, ax - float(thickness)), iy = std::max(0.0f, ay - float(thickness));
    SetupQuad(0.0f, 20.0f);
    SetQuadColour(g.packed);
    ApplyGradient(gradient);
    // Each segment joins entry i to i + 1, so 72 segments need 73 table entries. Vertices 0 and 2
    // are on the outer edge and 1 and 3 on the inner one, so a gradient runs inward.
    for (int32_t i = 0; i < 72; ++i) {
        const float c0 = g_ring.c[i], s0 = g_ring.s[i], c1 = g_ring.c[i + 1], s1 = g_ring.s[i + 1];
        g.quad[0].x = cx + c0 * ax, g.quad[0].y = cy + s0 * ay;
        g.quad[1].x = cx + c0 * ix, g.quad[1].y = cy + s0 * iy;
        g.quad[2].x = cx + c1 * ax, g.quad[2].y = cy + s1 * ay;
        g.quad[3].x = cx + c1 * ix, g.quad[3].y = cy + s1 * iy;
        DrawRectQuad();
    }
}

void MV2Draw2DLineTo(int32_t x, int32_t y) {
    LineFromPen(float(g.penX), float(g.penY), float(x), float(y), g.clipBottom);
    // The pen goes to the end asked for, not to where the line was cut, so the next line starts
    // from the true point.
    MV2Move2DPen(x, y);
}

void MV2Draw2DLineList(const int32_t* xy, const uint32_t* colours, int32_t count) {
    // Must be even: vertices are added in pairs, and the buffer is flushed only when the count
    // equals this exactly, after 256 visible lines.
    constexpr int32_t kBatch = 512; // vertices
    static TvIm2DVertex batch[kBatch];
    int32_t used = 0;
    auto flush = [&used] {
        if (!used) return;
        TvRenderStateSet(kTvRenderStateTextureRaster, 0);
        TvIm2DRenderPrimitive(kTvPrimitiveLineList, batch, used);
        used = 0;
    };
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* p = xy + 4 * i;
        // Recolours the shared quad, from which the line's two vertices are then copied. The last
        // line's colour stays current after the call.
        MV2Set2DColourARGB(colours[i]);
        TvIm2DVertex line[2] = {g.quad[0], g.quad[1]};
        line[0].x = float(p[0]), line[0].y = float(p[1]);
        line[1].x = float(p[2]), line[1].y = float(p[3]);
        // Done before clipping so that the pen also follows lines that are wholly outside.
        MV2Move2DPen(p[2], p[3]);
        if (!ClipLine(line, g.clipBottom)) continue;
        batch[used++] = line[0];
        batch[used++] = line[1];
        if (used == kBatch) flush();
    }
    flush();
}

// The pen and the end point are in 640 by 480 units and are scaled only for drawing, so the pen
// stays unscaled. The bottom limit is one pixel above the clip rectangle's.
void MV2Draw2DLineToScaled(int32_t x, int32_t y) {
    LineFromPen(float(g.penX) * g.scaleX, float(g.penY) * g.scaleY, float(x) * g.scaleX,
                float(y) * g.scaleY, g.clipBottom - 1.0f);
    MV2Move2DPen(x, y);
}

void MV2Draw2DIcon(int32_t x, int32_t y, int32_t sprite, uint32_t colour) {
    DrawSpriteBox(float(x), float(y), float(x + 32), float(y + 32), sprite, colour);
}

void MV2Draw2DSpriteSized(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sprite,
                          uint32_t colour) {
    DrawSpriteBox(float(x), float(y), float(x + width), float(y + height), sprite, colour);
}

void MV2Draw2DSprite(const MV2SpriteDraw* q) {
    SetupQuad(0.0f, 20.0f);
    const MV2Sprite2D* s = Sprite(q->sprite);
    float w, h;
    if (!s || !SpriteSize(s, q->scaleX, q->scaleY, &w, &h)) return;
    SetCorners(float(q->x), float(q->y), float(q->x) + w, float(q->y) + h);
    SetUV(s->uLeft, s->vTop, s->uRight, s->vBottom);
    SetTopBottomColours(q->colour0, q->colour1);
    DrawSpriteQuad(SpriteRaster(s));
}

// Draws the chosen part where it would sit in the full sprite, so the rest looks cut away rather
// than the part moved. A sprite 64 wide at x = 100 with fractions 0.5 to 1 covers 132 to 164.
void MV2Draw2DSpritePart(const MV2SpriteDraw* q) {
    float w, h;
    const MV2Sprite2D* s = PartSprite(q, &w, &h);
    if (!s) return;
    const float x = float(q->x), y = float(q->y);
    SetCorners(x + w * q->left, y + h * q->top, x + w * q->right, y + h * q->bottom);
    PartUV(s, q);
    SetTopBottomColours(q->colour0, q->colour1);
    DrawQuadDirect(SpriteRaster(s));
}

// Unlike MV2Draw2DSpritePart it places the part itself at the position: centred vertically on y,
// with `mode` choosing the horizontal anchor. For a part 30 wide at x = 200, mode 0 covers 185 to
// 215, mode 1 170 to 200 and mode 2 200 to 230. The two colours run from left to right.
void MV2Draw2DSpriteBar(const MV2SpriteDraw* q) {
    float w, h;
    const MV2Sprite2D* s = PartSprite(q, &w, &h);
    if (!s) return;
    const float pw = w * (q->right - q->left), ph = h * (q->bottom - q->top);
    const float x = float(q->x), y0 = float(q->y) - ph * 0.5f, y1 = float(q->y) + ph * 0.5f;
    switch (q->mode) {
    case 0: SetCorners(x - pw * 0.5f, y0, x + pw * 0.5f, y1); break;
    case 1: SetCorners(x - pw, y0, x, y1); break;
    case 2: SetCorners(x, y0, x + pw, y1); break;
    default: break; // the previous quad's corners stay
    }
    PartUV(s, q);
    g.quad[0].colour = g.quad[1].colour = q->colour0;
    g.quad[2].colour = g.quad[3].colour = q->colour1;
    DrawQuadDirect(SpriteRaster(s));
}

void MV2Draw2DSpriteSweep(const MV2SpriteDraw* q) {
    const MV2Sprite2D* s = Sprite(q->sprite);
    const float f = q->sweep;
    float W, H;
    if (!s || !(f > 0.0f) || !SpriteSize(s, 1.0f, 1.0f, &W, &H)) return;
    const float x = float(q->x), y = float(q->y);
    // Room for the most the steps below can add: one bottom, two side and two top triangles.
    static TvIm2DVertex tri[15];
    int32_t n = 0;
    auto put = [&](float px, float py) {
        TvIm2DVertex& v = tri[n++];
        v = {};
        v.x = px, v.y = py;
        v.colour = q->colour0;
        // Texture coordinates follow from the position within the box, so the picture stays still
        // while the sweep uncovers it.
        v.u = s->uLeft + (s->uRight - s->uLeft) * ((px - x) / W);
        v.v = s->vTop + (s->vBottom - s->vTop) * ((py - y) / H);
    };
    const float cx = x + W * 0.5f, cy = y + H * 0.5f;
    const double deg = std::numbers::pi / 180.0;
    float t = f < 0.25f ? float(std::tan(double(f) * 180.0 * deg)) : 1.0f;
    put(cx, cy), put(x + W * 0.5f * (1 + t), y + H), put(x + W * 0.5f * (1 - t), y + H);
    if (f >= 0.25f) {
        t = f < 0.75f ? float(std::tan((double(f) * 180.0 - 90.0) * deg)) : 1.0f;
        put(cx, cy), put(x + W, y + H * 0.5f * (1 - t)), put(x + W, y + H);
        put(cx, cy), put(x, y + H * 0.5f * (1 - t)), put(x, y + H);
    }
    if (f >= 0.75f) {
        t = float(std::tan((180.0 - double(f) * 180.0) * deg));
        put(cx, cy), put(x + W * 0.5f * (1 + t), y), put(x + W, y);
        put(cx, cy), put(x + W * 0.5f * (1 - t), y), put(x, y);
    }
    // Comes after the vertices are placed, because `put` clears each one, including its depth and
    // fog.
    MV2Setup2DVertices(tri, n);
    TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(SpriteRaster(s)));
    TvIm2DRenderPrimitive(kTvPrimitiveTriangleList, tri, n);
}

// The position is the sprite's centre. With y growing downward a positive sine turns it
// anticlockwise on screen: with cosine 0 and sine 1 the middle of the right side moves to straight
// above the centre. The pair must come from one angle, or the sprite is also scaled.
void MV2Draw2DSpriteRotated(const MV2SpriteDraw* q) {
    SetupQuad(0.0f, 20.0f);
    const MV2Sprite2D* s = Sprite(q->sprite);
    float w, h;
    if (!s || !SpriteSize(s, q->scaleX, q->scaleY, &w, &h)) return;
    const float hw = w * 0.5f, hh = h * 0.5f, c = q->cosine, sn = q->sine;
    const float dx[4] = {-hw, -hw, hw, hw}, dy[4] = {-hh, hh, -hh, hh};
    for (int32_t i = 0; i < 4; ++i) {
        g.quad[i].x = float(q->x) + dx[i] * c + dy[i] * sn;
        g.quad[i].y = float(q->y) - dx[i] * sn + dy[i] * c;
        g.quad[i].colour = q->colour0;
    }
    SetUV(s->uLeft, s->vTop, s->uRight, s->vBottom);
    DrawSpriteQuad(SpriteRaster(s));
}

void MV2Draw2DImage(const MV2ImageDraw* image) {
    SetupQuad(0.0f, 20.0f);
    SetCorners(image->xLeft, image->yTop, image->xRight, image->yBottom);
    SetUV(image->uLeft, image->vTop, image->uRight, image->vBottom);
    SetTopBottomColours(image->topColour, image->bottomColour);
    DrawQuadDirect(image->raster);
}

// The render states and the full-display clip rectangle are set even without a raster, which still
// returns 1. The result is 0 only when there is no frame buffer or its context can't be pushed.
// Deferral, fog and depth testing are left off for whatever is drawn next.
int32_t MV2DrawBackgroundRaster(TvRaster* raster) {
    TvRenderStateSet(kTvRenderStateDeferral, 0);
    TvRenderStateSet(kTvRenderStateFogEnable, 0);
    TvRenderStateSet(kTvRenderStateZTestEnable, 0);
    MV2Set2DClipRect(nullptr);
    if (!raster) return 1;
    TvRaster* fb = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    // From here on the context is pushed, so any return added below must pop it first.
    if (!fb || !TvRasterPushContext(fb)) return 0;
    TvRGBA black = {0, 0, 0, 0};
    TvRasterClear(int32_t(TvRGBAToPixel(&black, uint32_t(fb->format) << 8)));
    TvRect whole = {0, 0, fb->width, fb->height};
    TvRasterRenderScaled(raster, &whole);
    TvRasterPopContext();
    return 1;
}

void MV2ResetTalkingFace() {
    // The face animates on the game clock, so it stands still while the game is paused.
    gMV2TalkingFace = {-1, 0, MV2GetGameTime()};
}
