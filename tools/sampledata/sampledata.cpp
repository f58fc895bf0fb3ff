#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/animated.h"
#include "tools/sampledata/expedition.h"
#include "tools/sampledata/bosses.h"
#include "tools/sampledata/campaign.h"
#include "tools/sampledata/campaign_row28.h"
#include "tools/sampledata/campaign_row35.h"
#include "tools/sampledata/campaign_rows10_13.h"
#include "tools/sampledata/campaign_row17.h"
#include "tools/sampledata/campaign_rows18_20.h"
#include "tools/sampledata/campaign_rows21_22.h"
#include "tools/sampledata/campaign_row27.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"
#include "tools/sampledata/hud.h"
#include "tools/sampledata/leveldevices.h"
#include "tools/sampledata/level02.h"
#include "tools/sampledata/level04.h"
#include "tools/sampledata/level09.h"
#include "tools/sampledata/level07.h"
#include "tools/sampledata/level06.h"
#include "tools/sampledata/level10.h"
#include "tools/sampledata/looks.h"
#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/race.h"
#include "tools/sampledata/surfaces.h"
#include "tools/sampledata/titleboard.h"

#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/radar.h"
#include "tools/sampledata/fonts.h"
#include "shell/controls.h"
#include "shell/cursor.h"
#include "shell/errors.h"
#include "shell/gamestate.h"
#include "shell/resfile.h"
#include "shell/savegame.h"
#include "shell/sounds.h"
#include "tools/writers/controls_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/sound_writer.h"
#include "tools/sampledata/levels.h"
#include "tools/sampledata/multiplayer.h"
#include "tools/sampledata/tools.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// A 640 by 480 picture: a vertical gradient between two colours with a ring in the middle.
// A line of a full-screen picture's text: its letters' height, whether bold, and its baseline.
struct PictureLine {
    const char* text;
    int pixels;
    bool bold;
    int baseline;
};

// A full-screen picture of 640 by 480: a gradient from `top` to `bottom` with its lines of text,
// centred, in a pale ink.
std::vector<uint8_t> Picture(TvRGBA top, TvRGBA bottom, const std::vector<PictureLine>& lines) {
    constexpr int kWidth = 640, kHeight = 480;
    std::vector<uint8_t> ink(size_t(kWidth) * kHeight, 0);
    for (const PictureLine& l : lines)
        SampleDrawLine(ink, kWidth, kHeight, l.text, l.pixels, l.bold, kWidth / 2, l.baseline);
    return JpegFile(kWidth, kHeight, 3, [&](int32_t x, int32_t y) {
        const float t = float(y) / float(kHeight - 1);
        const float a = float(ink[size_t(y) * kWidth + size_t(x)]) / 255.0f;
        auto mix = [t, a](uint8_t from, uint8_t to, uint8_t pale) {
            const float back = float(from) + (float(to) - float(from)) * t;
            return uint8_t(back + (float(pale) - back) * a);
        };
        return TvRGBA{mix(top.red, bottom.red, 240), mix(top.green, bottom.green, 236),
                      mix(top.blue, bottom.blue, 210), 255};
    });
}

// A font page of 256 by 256 from ink coverage: the ink colour where a letter covers a pixel
// at least by a third, and the mask white there (the pages are drawn keyed, not blended).
std::vector<uint8_t> CoveragePage(const std::vector<uint8_t>& coverage, bool mask, uint32_t ink) {
    BmpDesc d;
    d.width = d.height = kSampleFontPageSize;
    d.bits = 24;
    d.data = BmpRows(d.width, d.height, 24, [&](int32_t x, int32_t y) -> uint32_t {
        const bool on = coverage[size_t(y) * kSampleFontPageSize + size_t(x)] >= 85;
        return on ? (mask ? 0xFFFFFFu : ink) : 0u;
    });
    return BmpFile(d);
}

// The sprite pictures. Each is drawn in a cell's unit square (u across, v down) in white with a
// dark edge where it is an outline, so that the HUD's colour tints it; the palette's other rows
// are the fills that keep their own hue. 0 is nothing (transparent).
enum SpriteInk : uint8_t {
    kInkNone = 0, kInkWhite = 1, kInkGaugeFill = 2, kInkGreen = 3, kInkRed = 4, kInkBrass = 5,
    kInkViolet = 6, kInkTeal = 7, kInkPale = 8, kInkEdge = 9, kInkShade = 10, kInkSkin = 11,
    kInkHair = 12,
};

float SegmentDistance(float u, float v, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(u - ax - t * dx, v - ay - t * dy);
}
bool Stroke(float u, float v, float ax, float ay, float bx, float by, float width) {
    return SegmentDistance(u, v, ax, ay, bx, by) <= width;
}
float Radius(float u, float v, float cx = 0.5f, float cy = 0.5f) {
    return std::hypot(u - cx, v - cy);
}
bool Within(float u, float v, float left, float top, float right, float bottom) {
    return u >= left && u <= right && v >= top && v <= bottom;
}

// What a sprite stands for, by row: the radar's disc, the energy gauge's segment, the heading
// tape, the pitch and horizon signs, indicators and reticles, the weapon and tool icons, the
// talking faces and the warning sign; every other row is a framed panel.
enum class SpriteKind {
    kPanel, kFrameCorner, kRadarDisc, kGaugeSegment, kHeadingTape, kPitchSign, kHorizonSign,
    kBracket, kEdgeArrow, kLockedBracket, kDiamond, kBar, kWarning, kGun, kTorpedo, kBolt, kMine,
    kMagnet, kLamp, kLampLit, kSuckUp, kFlare, kGear, kFace, kPointer, kGeiger, kRing,
};

SpriteKind KindOf(int32_t s) {
    if (s >= kMV2DefaultCursorSprite && s < kMV2DefaultCursorSprite + 3) return SpriteKind::kPointer;
    if (s >= 209 && s <= 292) return SpriteKind::kFace;
    switch (s) {
    case 27: return SpriteKind::kFrameCorner;
    case 128: return SpriteKind::kRadarDisc;
    case 6: return SpriteKind::kGaugeSegment;
    case 29: return SpriteKind::kHeadingTape;
    case 30: return SpriteKind::kPitchSign;
    case 31: return SpriteKind::kHorizonSign;
    case 94: return SpriteKind::kBracket;
    case 95: return SpriteKind::kEdgeArrow;
    case 1: return SpriteKind::kLockedBracket;
    case 296: return SpriteKind::kDiamond;
    case 297: return SpriteKind::kBar;
    case 200: return SpriteKind::kWarning;
    case 16: case 18: case 28: case 32: case 36: case 298: return SpriteKind::kGun;
    case 78: case 179: case 62: case 60: return SpriteKind::kTorpedo;
    case 21: return SpriteKind::kBolt;
    case 46: return SpriteKind::kMine;
    case 5: case 7: case 13: return SpriteKind::kMagnet;
    case 202: return SpriteKind::kLamp;
    case 204: return SpriteKind::kGeiger;
    case 205: return SpriteKind::kRing;
    case 203: return SpriteKind::kLampLit;
    case 24: case 50: return SpriteKind::kSuckUp;
    case 307: case 75: return SpriteKind::kFlare;
    case 2: case 22: case 20: case 45: case 25: case 80: case 79: case 184: case 61:
        return SpriteKind::kGear;
    default: return SpriteKind::kPanel;
    }
}

// Whether (u, v) lies inside the pointer arrow of the cursor sprites (its tip at the cell's top
// left, where the pointer points).
bool InArrow(float x, float y) {
    static const float kArrow[][2] = {{0.02f, 0.02f}, {0.02f, 0.78f}, {0.2f, 0.6f},  {0.34f, 0.92f},
                                      {0.46f, 0.87f}, {0.32f, 0.56f}, {0.58f, 0.56f}};
    constexpr int n = int(std::size(kArrow));
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float xi = kArrow[i][0], yi = kArrow[i][1], xj = kArrow[j][0], yj = kArrow[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// The ink of a sprite at (u, v); `px` is one pixel in cell units.
uint8_t SpriteInk(int32_t s, float u, float v, float px) {
    const float line = std::max(px * 0.75f, 0.035f);
    const float r = Radius(u, v);
    switch (KindOf(s)) {
    case SpriteKind::kPointer: {
        if (!InArrow(u, v)) return kInkNone;
        const float e = 1.5f * px;
        const bool edge = !InArrow(u - e, v) || !InArrow(u + e, v) || !InArrow(u, v - e) ||
                          !InArrow(u, v + e);
        return edge ? kInkEdge : kInkWhite;
    }
    case SpriteKind::kFrameCorner: // the top-left corner of a frame, its arms along the edges
        return Stroke(u, v, 0.08f, 0.08f, 0.9f, 0.08f, line) ||
                       Stroke(u, v, 0.08f, 0.08f, 0.08f, 0.9f, line)
                   ? kInkWhite
                   : kInkNone;
    case SpriteKind::kRadarDisc: // a scope: rings of range, a cross and a shaded face
        if (r > 0.49f) return kInkNone;
        if (r > 0.49f - line || std::fabs(r - 0.33f) < line * 0.6f || std::fabs(r - 0.17f) < line * 0.6f)
            return kInkWhite;
        if (std::fabs(u - 0.5f) < line * 0.5f || std::fabs(v - 0.5f) < line * 0.5f) return kInkWhite;
        return kInkShade;
    case SpriteKind::kGaugeSegment: // one bar of a gauge, stacked upwards a bar's height apart
        if (!Within(u, v, 0.03f, 0.02f, 0.97f, 0.36f)) return kInkNone;
        return Within(u, v, 0.03f + px, 0.02f + px, 0.97f - px, 0.36f - px) ? kInkGaugeFill
                                                                            : kInkWhite;
    case SpriteKind::kHeadingTape: { // a compass tape: long marks at the quarters, short between
        const float eighth = u * 8.0f, off = std::fabs(eighth - std::round(eighth)) / 8.0f;
        if (off > px * 0.6f) return v > 0.85f ? kInkWhite : kInkNone;
        const bool quarter = int(std::lround(eighth)) % 2 == 0;
        return v > (quarter ? 0.2f : 0.55f) ? kInkWhite : kInkNone;
    }
    case SpriteKind::kPitchSign: // the craft's wings with its nose between them
        return Stroke(u, v, 0.05f, 0.5f, 0.35f, 0.5f, line) ||
                       Stroke(u, v, 0.65f, 0.5f, 0.95f, 0.5f, line) ||
                       Stroke(u, v, 0.35f, 0.5f, 0.5f, 0.65f, line) ||
                       Stroke(u, v, 0.5f, 0.65f, 0.65f, 0.5f, line)
                   ? kInkWhite
                   : kInkNone;
    case SpriteKind::kHorizonSign: // the horizon's line, broken in the middle, with end ticks
        return Stroke(u, v, 0.0f, 0.5f, 0.4f, 0.5f, line) || Stroke(u, v, 0.6f, 0.5f, 1.0f, 0.5f, line) ||
                       Stroke(u, v, 0.0f, 0.5f, 0.0f, 0.62f, line) ||
                       Stroke(u, v, 1.0f, 0.5f, 1.0f, 0.62f, line)
                   ? kInkWhite
                   : kInkNone;
    case SpriteKind::kBracket:
    case SpriteKind::kLockedBracket: { // four corners round a target; locked: a diamond inside
        const float a = std::fabs(u - 0.5f), b = std::fabs(v - 0.5f);
        const bool corner = (a > 0.42f - line && a < 0.42f && b > 0.2f && b < 0.42f) ||
                            (b > 0.42f - line && b < 0.42f && a > 0.2f && a < 0.42f);
        if (corner) return kInkWhite;
        if (KindOf(s) == SpriteKind::kLockedBracket && std::fabs(a + b - 0.2f) < line * 0.7f)
            return kInkWhite;
        return kInkNone;
    }
    case SpriteKind::kEdgeArrow: // an arrowhead pointing right, along the direction it is turned
        return u > 0.25f && u < 0.85f && std::fabs(v - 0.5f) < (0.85f - u) * 0.6f ? kInkWhite : kInkNone;
    case SpriteKind::kDiamond:
        return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) < 0.45f ? kInkWhite : kInkNone;
    case SpriteKind::kBar: return kInkWhite;
    case SpriteKind::kWarning: { // a triangle with a stroke and a point in it
        const float half = (v - 0.1f) * 0.5f;
        if (v < 0.1f || v > 0.9f || std::fabs(u - 0.5f) > half) return kInkNone;
        if (Stroke(u, v, 0.5f, 0.38f, 0.5f, 0.66f, line) || Radius(u, v, 0.5f, 0.78f) < line * 1.2f)
            return kInkEdge;
        return kInkWhite;
    }
    case SpriteKind::kGun: // a barrel and a grip
        return Within(u, v, 0.1f, 0.35f, 0.9f, 0.5f) || Within(u, v, 0.2f, 0.5f, 0.38f, 0.75f) ||
                       Within(u, v, 0.85f, 0.3f, 0.92f, 0.55f)
                   ? kInkWhite
                   : kInkNone;
    case SpriteKind::kTorpedo: { // a long body with a round nose and tail fins
        const float body = std::pow((u - 0.5f) / 0.38f, 2.0f) + std::pow((v - 0.5f) / 0.12f, 2.0f);
        const bool fins = u > 0.08f && u < 0.22f && std::fabs(v - 0.5f) < 0.3f - (u - 0.08f) * 1.2f;
        return body <= 1.0f || fins ? kInkWhite : kInkNone;
    }
    case SpriteKind::kBolt: // a lightning stroke
        return Stroke(u, v, 0.65f, 0.08f, 0.35f, 0.52f, line * 2.0f) ||
                       Stroke(u, v, 0.35f, 0.52f, 0.65f, 0.48f, line * 2.0f) ||
                       Stroke(u, v, 0.65f, 0.48f, 0.35f, 0.92f, line * 2.0f)
                   ? kInkWhite
                   : kInkNone;
    case SpriteKind::kMine: { // a round mine with spikes
        if (r < 0.24f) return kInkWhite;
        for (int k = 0; k < 8; ++k) {
            const float a = float(k) * 0.785398f;
            if (Stroke(u, v, 0.5f, 0.5f, 0.5f + 0.4f * std::cos(a), 0.5f + 0.4f * std::sin(a), line))
                return kInkWhite;
        }
        return kInkNone;
    }
    case SpriteKind::kMagnet: { // a horseshoe, its poles down
        const float rr = Radius(u, v, 0.5f, 0.45f);
        if (v <= 0.45f && rr > 0.18f && rr < 0.36f) return kInkWhite;
        const float a = std::fabs(u - 0.5f);
        if (v > 0.45f && v < 0.88f && a > 0.18f && a < 0.36f) return v > 0.72f ? kInkRed : kInkWhite;
        return kInkNone;
    }
    case SpriteKind::kLamp:
    case SpriteKind::kLampLit: { // a bulb on its base; lit, with rays
        if (Radius(u, v, 0.5f, 0.42f) < 0.2f) return KindOf(s) == SpriteKind::kLampLit ? kInkPale : kInkWhite;
        if (Within(u, v, 0.42f, 0.6f, 0.58f, 0.75f)) return kInkWhite;
        if (KindOf(s) == SpriteKind::kLampLit) {
            const float rr = Radius(u, v, 0.5f, 0.42f);
            const float a = std::atan2(v - 0.42f, u - 0.5f) / 0.785398f;
            if (rr > 0.27f && rr < 0.4f && std::fabs(a - std::round(a)) < 0.12f && v < 0.62f) return kInkPale;
        }
        return kInkNone;
    }
    case SpriteKind::kSuckUp: // a funnel over a column
        return (v > 0.15f && v < 0.55f && std::fabs(u - 0.5f) < 0.4f - (v - 0.15f) * 0.8f) ||
                       Within(u, v, 0.44f, 0.55f, 0.56f, 0.88f)
                   ? kInkWhite
                   : kInkNone;
    case SpriteKind::kFlare: { // a star of light
        const float a = std::atan2(v - 0.5f, u - 0.5f);
        return r < 0.16f + 0.22f * std::pow(std::fabs(std::cos(a * 2.5f)), 4.0f) ? kInkPale : kInkNone;
    }
    case SpriteKind::kGear: { // a toothed wheel round a hub
        const float a = std::atan2(v - 0.5f, u - 0.5f);
        const float outer = std::cos(a * 8.0f) > 0.0f ? 0.42f : 0.33f;
        if (r > outer || r < 0.12f) return kInkNone;
        return kInkWhite;
    }
    case SpriteKind::kGeiger: { // three blades round a hub, the radiation sign
        if (r < 0.09f) return kInkWhite;
        if (r < 0.15f || r > 0.44f) return kInkNone;
        const float turn = std::atan2(v - 0.5f, u - 0.5f) * 3.0f / 3.14159265f;
        return int(std::floor(turn + 3.5f)) % 2 == 0 ? kInkWhite : kInkNone;
    }
    case SpriteKind::kRing: // a ring round the cell, which a charge fills
        return r > 0.4f && r < 0.49f ? kInkWhite : kInkNone;
    case SpriteKind::kFace: { // a head speaking: the mouth opens further in each later frame
        const float open = 0.015f + 0.03f * float((s - 209) % 4);
        const float head = std::pow((u - 0.5f) / 0.34f, 2.0f) + std::pow((v - 0.52f) / 0.42f, 2.0f);
        if (head > 1.0f) return v > 0.86f && std::fabs(u - 0.5f) < 0.45f ? kInkTeal : kInkNone;
        if (v < 0.3f && head > 0.45f) return kInkHair;
        if (Radius(u, v, 0.38f, 0.45f) < 0.045f || Radius(u, v, 0.62f, 0.45f) < 0.045f) return kInkEdge;
        if (std::fabs(u - 0.5f) < 0.12f && std::fabs(v - 0.72f) < open) return kInkEdge;
        return kInkSkin;
    }
    case SpriteKind::kPanel: break;
    }
    // A raised panel: lit along its top and left edges, shadowed along the others.
    if (u < px || v < px) return kInkWhite;
    if (u > 1.0f - 2.0f * px || v > 1.0f - 2.0f * px) return kInkEdge;
    return uint8_t(2 + s % 6);
}

// A 2-D texture page of the given table row, every sprite cell of the row holding its picture;
// the mask white over what is drawn.
std::vector<uint8_t> SpritePage(int32_t textureRow, bool mask) {
    const int32_t size = kMV2Texture2DSize;
    std::vector<uint8_t> pixels(size_t(size * size), 0);
    for (int32_t s = 1; s < kMV2Sprite2DRows; ++s) {
        MV2SpriteCell c = MV2GetSpriteCell(s);
        if (c.textureRow != textureRow) continue;
        const float w = float(c.right - c.left), h = float(c.bottom - c.top);
        for (int32_t y = c.top; y < c.bottom; ++y)
            for (int32_t x = c.left; x < c.right; ++x) {
                const float u = (float(x - c.left) + 0.5f) / w, v = (float(y - c.top) + 0.5f) / h;
                pixels[size_t(y * size + x)] = SpriteInk(s, u, v, 1.0f / w);
            }
    }
    BmpDesc d;
    d.width = d.height = size;
    d.bits = 8;
    d.coloursUsed = 13;
    d.palette = {{0, 0, 0, 0},       {240, 240, 240, 0}, {40, 90, 160, 0},
                 {40, 140, 90, 0},   {150, 60, 60, 0},   {140, 120, 40, 0},
                 {90, 60, 150, 0},   {50, 130, 140, 0},  {255, 255, 200, 0},
                 {24, 24, 32, 0},    {70, 80, 90, 0},    {224, 180, 150, 0},
                 {90, 60, 40, 0}};
    if (mask) {
        d.palette.assign(13, {255, 255, 255, 0});
        d.palette[0] = {0, 0, 0, 0};
    }
    d.data = BmpRows(size, size, 8, [&](int32_t x, int32_t y) { return pixels[size_t(y * size + x)]; });
    return BmpFile(d);
}

bool WriteTexturePack(const fs::path& folder) {
    std::vector<PackWriterEntry> entries;
    // The start-up, title, help and closing pictures carry the game's name and what they are
    // for; the title's second picture, behind the menus (which name the game), is left plain.
    struct Pic {
        const char* name;
        TvRGBA top, bottom;
        std::vector<PictureLine> lines;
    };
    const Pic pictures[] = {
        {"codec", {10, 20, 60, 255}, {0, 0, 0, 255},
         {{"Marovant", 72, true, 250}, {"an undersea action game", 22, false, 300}}},
        {"initdemo", {0, 40, 80, 255}, {0, 10, 30, 255},
         {{"Marovant", 72, true, 170}, {"Loading...", 26, false, 300}}},
        {"title1", {0, 60, 120, 255}, {0, 0, 40, 255}, {{"Marovant", 88, true, 220}}},
        {"title2", {20, 80, 140, 255}, {0, 10, 50, 255}, {}},
        {"f1demo", {40, 40, 40, 255}, {10, 10, 10, 255},
         {{"Marovant - Controls", 30, true, 50},
          {"W  forward          S  reverse", 20, false, 110},
          {"A / D  turn left / right", 20, false, 145},
          {"Up / Down  nose up / down", 20, false, 180},
          {"Q / Z  climb / dive          X / C  slide left / right", 20, false, 215},
          {"Mouse  steer", 20, false, 250},
          {"Space  fire          E  use tool", 20, false, 285},
          {"T  next weapon          R  next tool", 20, false, 320},
          {"Escape  menu          F12  screen dump", 20, false, 355},
          {"Wheels: E folds or unfolds them while the wheel tool is current", 20, false, 390},
          {"Press F1 to return to play", 24, true, 420}}},
        {"enddemo", {60, 20, 20, 255}, {0, 0, 0, 255},
         {{"Marovant", 72, true, 200},
          {"Thank you for playing", 28, false, 260},
          {"Press a key to leave", 20, false, 420}}},
        {"gdswitch", {30, 60, 30, 255}, {0, 20, 0, 255},
         {{"Marovant", 72, true, 220}, {"Please wait...", 26, false, 300}}},
    };
    for (const Pic& p : pictures)
        entries.push_back({std::string(p.name) + ".jpg", Bytes(Picture(p.top, p.bottom, p.lines))});
    BmpDesc oil;
    oil.width = oil.height = 64;
    oil.data = BmpRows(64, 64, 24, [](int32_t x, int32_t y) { return uint32_t(0x202020 + ((x ^ y) & 31)); });
    entries.push_back({"oily.bmp", Bytes(BmpFile(oil))});
    entries.push_back({"oilym.bmp", Bytes(BmpFile(oil))});
    for (int32_t row = 0; row < kMV2Texture2DRows; ++row) {
        const MV2Texture2D& t = gMV2Texture2D[row];
        // The glass page holds no sprite: its pictures are the screen cracks'.
        if (std::string(t.name) == "glsbits") continue;
        entries.push_back({std::string(t.name) + ".bmp", Bytes(SpritePage(row, false))});
        if (t.maskName && std::string(t.maskName) != t.name)
            entries.push_back({std::string(t.maskName) + ".bmp", Bytes(SpritePage(row, true))});
    }
    std::vector<uint8_t> coverage;
    for (int32_t large = 0; large < 2; ++large) {
        if (!SampleHudFont(large ? gMV2LargeFontGlyphs : gMV2SmallFontGlyphs, kMV2FontGlyphs,
                           large != 0, &coverage))
            return false;
        entries.push_back({gMV2FontPages[large].name + std::string(".bmp"),
                           Bytes(CoveragePage(coverage, false, 0xF0F0F0))});
        entries.push_back({gMV2FontPages[large].maskName + std::string(".bmp"),
                           Bytes(CoveragePage(coverage, true, 0xF0F0F0))});
    }
    std::vector<SampleGlyphCell> cells;
    if (!SampleMenuFont(&coverage, &cells)) return false;
    entries.push_back({"fp002.bmp", Bytes(CoveragePage(coverage, false, 0xF0F0C8))});
    entries.push_back({"fp002m.bmp", Bytes(CoveragePage(coverage, true, 0xF0F0C8))});
    SampleObjectTextures(entries);
    SampleSurfaceTextures(entries);
    SampleDataAddWorldTextures(entries);
    SampleEffectTextures(entries);
    SampleWorldEffectTextures(entries);
    SampleDataAddMapTiles(entries);
    SampleDataAddMenuTextures(entries);
    SampleDataAddFrontEndPictures(entries);
    if (!SampleDataAddCreditsPictures(entries)) return false;
    if (!SampleDataAddGameOverPicture(entries)) return false;
    SampleDataAddGlassPicture(entries);
    SampleTitleBoardTexture(entries);
    return WriteFile(folder / "texture.pak", BuildPack(entries));
}

// The texts the shell draws: the message slots and their buttons, the state-6 prompt.
std::vector<ResText> Texts() {
    const struct {
        uint32_t id;
        const char* text;
    } texts[] = {
        {1185, "The game could not go on."}, {1391, "Insert the disc."},
        {1387, "Leave the game?"},           {599, "Loading."},
        {601, "Please wait."},               {596, "Start the mission?"},
        {905, "Save the game?"},             {652, "The mission has failed."},
        {920, "Try again?"},                 {654, "Leave the mission?"},
        {583, "Delete the saved game?"},     {595, "Back to the title?"},
        {592, "Hull failing."},              {593, "Air low."},
        {904, "Too deep."},                  {582, "Game over."},
        {957, "Connection lost."},           {958, "No session found."},
        {979, "The host left."},             {991, "Network error."},
        {990, "Session full."},              {959, "Version differs."},
        {602, "OK"},                         {603, "Cancel"},
        {907, "Yes"},                        {900, "Continue"},
        {903, "Quit"},                       {kMV2PromptTextId, "Press Space to start"},
        // The HUD's: the result banners, the digits 0 to 9, the point, minus, T and colon of
        // its numbers and clock, and the countdown's label.
        {661, "Mission complete"},           {918, "Mission failed"},
        {558, "0"}, {559, "1"}, {560, "2"}, {561, "3"}, {562, "4"},
        {563, "5"}, {564, "6"}, {565, "7"}, {566, "8"}, {567, "9"},
        {502, "."}, {719, "-"}, {717, "T"}, {720, ":"}, {749, "Time"},
        // The unit after a marker's distance.
        {kMV2DistanceUnitTextId, "m"},
    };
    std::vector<ResText> out;
    for (const auto& t : texts) {
        ResText r;
        r.id = t.id;
        r.lineHeight = kSampleLineHeight;
        for (const char* c = t.text; *c; ++c)
            r.units.push_back(*c == ' ' ? kMV2UnitGap : uint16_t(uint8_t(*c)));
        out.push_back(r);
    }
    return out;
}

// The type id of a type record.
uint32_t SampleTypeId(const std::vector<uint8_t>& record) {
    uint32_t id = 0;
    for (size_t k = 0; k < 4 && kMV2ObjectTypeIdOffset + k < record.size(); ++k)
        id |= uint32_t(record[kMV2ObjectTypeIdOffset + k]) << (8 * k);
    return id;
}

bool WriteMenuResource(const fs::path& folder, const SampleDataAdditions& additions) {
    ResourceFile file;
    file.menus.push_back({0, {}});
    std::vector<uint8_t> coverage;
    std::vector<SampleGlyphCell> cells;
    if (!SampleMenuFont(&coverage, &cells)) return false;
    std::vector<ResGlyph> glyphs(256);
    for (int c = 0; c < 256; ++c)
        glyphs[size_t(c)] = {cells[size_t(c)].x, cells[size_t(c)].y, cells[size_t(c)].width, 0};
    for (uint32_t id : {2057u, 1033u}) {
        ResLanguage l;
        l.languageId = id;
        l.firstFontPage = 2;
        l.numFontPages = 1;
        l.texts = Texts();
        l.glyphs = glyphs;
        file.languages.push_back(l);
    }
    file.chunk4 = {0, 0, 0, 0};
    SampleObjectTypeRecords(file.types);
    SampleTitleBoardType(file.types);
    SamplePlayerTypeRecords(file.types);
    SampleEffectTypeRecords(file.types);
    SampleWorldEffectTypeRecords(file.types);
    SampleCreatureTypeRecords(file.types);
    SampleLevelObjectTypeRecords(file.types);
    SampleMission1TypeRecords(file.types);
    SampleRaceTypeRecords(file.types);
    SampleRocksAndLeversTypeRecords(file.types);
    SampleLevelDeviceTypeRecords(file.types);
    SampleBossTypeRecords(file.types);
    SampleAnimatedTypeRecords(file.types);
    SampleExpeditionTypeRecords(file.types);
    SampleCampaignEarlyTypeRecords(file.types);
    SampleCampaignLateTypeRecords(file.types);
    SampleCampaignRows10TypeRecords(file.types);
    SampleCampaignRows14TypeRecords(file.types);
    SampleCampaignRows17TypeRecords(file.types);
    SampleCampaignRows18TypeRecords(file.types);
    SampleCampaignRows21TypeRecords(file.types);
    SampleMultiplayerTypeRecords(file.types);
    SampleToolTypeRecords(file.types);
    SampleLevelFourTypeRecords(file.types);
    SampleLevelTwoTypeRecords(file.types);
    SampleLevelSevenTypeRecords(file.types);
    SampleLevelSixTypeRecords(file.types);
    SampleCampaignRow27TypeRecords(file.types);
    SampleLevelNineTypeRecords(file.types);
    SampleLevelTenTypeRecords(file.types);
    SampleCampaignRow35TypeRecords(file.types);
    SampleLookTypes(file.types);
    // Last: it adds the shaft's piece only when no row before has made its type.
    SampleCampaignRow28TypeRecords(file.types);
    for (const std::vector<uint8_t>& added : additions.types) {
        auto same = std::find_if(file.types.begin(), file.types.end(), [&added](const auto& t) {
            return SampleTypeId(t) == SampleTypeId(added);
        });
        if (same != file.types.end())
            *same = added;
        else
            file.types.push_back(added);
    }
    file.levels = SampleLevels(additions);
    file.levels.push_back(SampleMultiplayerLevel());
    SampleDataAddFrontEnd(file);
    return WriteFile(folder / "DATA" / "menu.mv2", BuildResourceFile(file));
}

bool WriteSaveTexts(const fs::path& folder) {
    // The save screens' own two words, the rank label, the labels of the two counters (the
    // craft sunk and the salvage delivered), the words around the completion percentage, and
    // the rank titles of the two sets for scores from 0, 2, 20, 50, 80 and 100.
    const char* labels[kMV2SaveTextFields] = {
        "Save",     "Load",      "Rank",    "Sunk",      "Salvage",  "Campaign", "complete",
        "Recruit",  "Cadet",     "Pilot",   "Captain",   "Commander", "Admiral",
        "Deckhand", "Diver",     "Skipper", "Navigator", "Commodore", "Legend"};
    std::vector<uint8_t> bytes(kMV2SaveTextSize, 0);
    for (size_t i = 0; i < kMV2SaveTextFields; ++i)
        std::snprintf(reinterpret_cast<char*>(&bytes[i * kMV2SaveTextFieldSize]),
                      kMV2SaveTextFieldSize, "%s", labels[i]);
    return WriteFile(folder / "DATA" / "vmulang.dat", bytes);
}

bool WriteControls(const fs::path& folder) {
    ControlsFile f;
    std::vector<ControlsFileSection> sections(kMV2ControlSections);
    for (uint32_t i = 0; i < uint32_t(kMV2ControlSections); ++i)
        sections[i].id = i;
    auto key = [&](uint32_t section, int32_t action, const char* name) {
        sections[section].bindings.push_back({action, 1.0f, false, {0, 0, 0}, {{ControlsKeyCode(name), 1, 1, 0}}});
    };
    for (uint32_t s : {0u, 1u, 2u, 4u, 5u, 6u, 9u, 10u, 12u, 13u, 14u, 15u})
        key(s, 14, "Escape");
    for (uint32_t s : {3u, 7u, 8u, 11u})
        key(s, 14, "Return");
    for (uint32_t s : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 16u, 17u}) {
        // In the console and the equipment screens the left button is a click (a negative
        // select), which takes only the choice under the cursor; elsewhere it selects as a key.
        const float click = s == 9u || s == 10u ? -1.0f : 1.0f;
        sections[s].bindings.push_back({28, click, false, {0, 0, 0}, {{kMV2MouseButtonCode, 1, 0, 0}}});
        sections[s].bindings.push_back({29, 1.0f, false, {0, 0, 0}, {{kMV2MouseButtonCode + 1, 1, 0, 0}}});
        sections[s].bindings.push_back({30, 1.0f, true, {0, 0, 0}, {}});
        sections[s].bindings.push_back({31, 1.0f, true, {0, 1, 0}, {}});
    }
    // The menus: a message shown over them (a note and its OK) is confirmed by Return, which the
    // menus then do not take.
    for (uint32_t s : {16u, 17u})
        key(s, 14, "Return");
    for (uint32_t s : {0u, 12u, 13u, 14u, 15u}) {
        key(s, 18, "F1");
        key(s, 50, "F12");
    }
    for (uint32_t s : {0u, 3u}) {
        key(s, 34, "Left");
        key(s, 35, "Right");
    }
    // The console: the arrows move between its choices and Return (or Space) takes the
    // highlighted one.
    key(9, 28, "Return");
    key(9, 28, "Space");
    key(9, 32, "Up");
    key(9, 33, "Down");
    key(9, 34, "Left");
    key(9, 35, "Right");
    // The interface screens: the arrows move between the gadgets, Return presses the focused
    // one and Backspace goes back (to the accept button, or out of an open weapon column).
    key(10, 28, "Return");
    key(10, 29, "Backspace");
    key(10, 32, "Up");
    key(10, 33, "Down");
    key(10, 34, "Left");
    key(10, 35, "Right");
    // In play, steering by the mouse as the controls menu's first axis mode sets it at a middle
    // sensitivity: action 6 on axis 1, action 3 on axis 0.
    sections[0].bindings.push_back({6, 0.00007f, true, {0, 1, 0}, {}});
    sections[0].bindings.push_back({3, 0.00007f, true, {0, 0, 0}, {}});
    // In play, held: fire, forward thrust and the current tool; A and D turn left and right
    // (after the mouse's binding, so that a held key wins), as a steady mouse move of some 20
    // pixels a frame would.
    for (const auto& [action, name] : {std::pair{0, "Space"}, std::pair{2, "w"}, std::pair{1, "e"}})
        sections[0].bindings.push_back({action, 1.0f, false, {0, 0, 0}, {{ControlsKeyCode(name), 1, 0, 0}}});
    // Up and Down pitch the nose as the mouse's vertical move would (action 6), S thrusts in
    // reverse (action 2), Q climbs and Z descends (action 4), X and C slide the craft to the left
    // and the right (action 27).
    const struct {
        int32_t action;
        float scale;
        const char* name;
    } held[] = {{3, -0.0015f, "a"}, {3, 0.0015f, "d"}, {6, 0.004f, "Up"}, {6, -0.004f, "Down"},
                {2, -1.0f, "s"},    {4, 1.0f, "q"},     {4, -1.0f, "z"},  {27, -1.0f, "x"},
                {27, 1.0f, "c"}};
    for (const auto& h : held)
        sections[0].bindings.push_back({h.action, h.scale, false, {0, 0, 0}, {{ControlsKeyCode(h.name), 1, 0, 0}}});
    // In the rock shaft's run (mode 15) the craft sits on its base: the player aims it with the
    // turning and pitching keys and fires with Space.
    sections[15].bindings.push_back({0, 1.0f, false, {0, 0, 0}, {{ControlsKeyCode("Space"), 1, 0, 0}}});
    for (const auto& h : held)
        if (h.action == 3 || h.action == 6)
            sections[15].bindings.push_back({h.action, h.scale, false, {0, 0, 0}, {{ControlsKeyCode(h.name), 1, 0, 0}}});
    key(0, 9, "r"); // the next tool
    key(0, 7, "t"); // the next weapon
    for (uint32_t s : {7u, 8u, 11u})
        key(s, 51, "Space");
    // The credits are left by Escape too, the key a person tries first to leave anything.
    key(11, 51, "Escape");
    for (ControlsFileSection& s : sections)
        if (!s.bindings.empty()) f.sections.push_back(s);
    for (uint32_t i = 0; i < 12; ++i) {
        ControlsFileCurve c{i, {}};
        for (float& v : c.values)
            v = 1.0f;
        f.curves.push_back(c);
    }
    return WriteFile(folder / "ctrls_pc.con", WriteControlsFile(f));
}

} // namespace

// The sound list names every built-in sound, each with a short tone of its own pitch under
// SOUND\, plus the fallback sample and the base volume table.
bool SampleDataWriteSoundFiles(const std::string& folder) {
    fs::path root(folder);
    std::error_code ec;
    fs::create_directories(root / "SOUND", ec);
    std::vector<SoundListRecord> records;
    std::vector<BaseVolume> volumes;
    bool ok = true;
    for (int32_t i = 0; i < kMV2SoundNames; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "S%03d", i);
        records.push_back({MV2SoundNames[i], file, 1u + uint32_t(i % 3), 0});
        WavTone tone;
        tone.frames = 22050 / 5;
        tone.frequency = 220.0f * std::pow(2.0f, float(i % 36) / 12.0f);
        tone.amplitude = 0.25f;
        ok = WriteWavTone((root / "SOUND" / (std::string(file) + ".WAV")).string(), tone) && ok;
        volumes.push_back({file, 0.8f});
    }
    WavTone silence;
    silence.frames = 2205;
    silence.frequency = 0.0f;
    ok = WriteWavTone((root / "SOUND" / "null.wav").string(), silence) && ok;
    ok = WriteSoundList((root / "DATA" / "sounds.dat").string(), records) && ok;
    ok = WriteBaseVolumes((root / "SOUND" / "BASEVOL.TXT").string(), volumes) && ok;
    return ok;
}

bool SampleDataWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFile(path, bytes);
}

bool SampleDataWrite(const std::string& folder) {
    return SampleDataWrite(folder, SampleDataAdditions{});
}

bool SampleDataWrite(const std::string& folder, const SampleDataAdditions& additions) {
    fs::path root(folder);
    std::error_code ec;
    fs::create_directories(root, ec);
    bool ok = WriteTexturePack(root);
    std::vector<PackWriterEntry> models;
    SampleObjectModels(models);
    SamplePlayerModels(models);
    SampleEffectModels(models);
    SampleBossModels(models);
    SampleAnimatedModels(models);
    SampleLevelNineModels(models);
    SampleRocksAndLeversModels(models);
    SampleExpeditionModels(models);
    SampleToolModels(models);
    SampleLookModels(models);
    SampleCampaignRow28Models(models);
    SampleTitleBoardModel(models);
    ok = WriteFile(root / "clump.pak", BuildPack(models)) && ok;
    ok = SampleObjectFolders(folder) && ok;
    ok = WriteMenuResource(root, additions) && ok;
    ok = WriteSaveTexts(root) && ok;
    ok = WriteControls(root) && ok;
    ok = SampleDataWriteSoundFiles(folder) && ok;
    ok = SampleDataWriteLevels(folder, additions) && ok;
    ok = SampleDataWriteFrontEnd(folder) && ok;
    ok = SampleDataWriteHud(folder) && ok;
    ok = SampleDataWriteCreatures(folder) && ok;
    ok = SampleDataWriteMultiplayer(folder) && ok;
    ok = SampleDataWriteTools(folder) && ok;
    return ok;
}

bool SampleDataWriteAdditions(const std::string& folder, const SampleDataAdditions& additions) {
    const bool ok = WriteMenuResource(fs::path(folder), additions);
    return SampleDataWriteAddedLevels(folder, additions) && ok;
}

std::string SampleBmp(int32_t size, const SampleShade& shade) {
    BmpDesc d;
    d.width = d.height = size;
    d.data = BmpRows(size, size, 24, shade);
    const std::vector<uint8_t> bytes = BmpFile(d);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t SampleRgb(float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f))); };
    return c(r) << 16 | c(g) << 8 | c(b);
}
