// One HUD layout per craft of the craft table, screen width (640, 800, 1024) and HUD mode in use.
// Modes 0 (the cockpit view) and 4 (outside it) carry the instruments: a radar, an energy gauge,
// the depth read-out, the heading tape, the weapon and tool panels, target tracking, the talking
// face and the message box; the cockpit layouts add the pitch and horizon signs, and the remote
// vehicle's layouts its dock lamp. Mode 1 is the view while the player has no control of the
// craft (its death, the first mission's opening): it carries only what is said, the talking face
// and the message box.
#include "tools/sampledata/hud.h"

#include "tools/sampledata/fonts.h"

#include "tools/writers/hud_writer.h"
#include "tools/writers/image_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// A position at 640 pixels wide, scaled to the layout's width.
uint32_t Scaled(int32_t v, float k) {
    return uint32_t(int32_t(float(v) * k));
}

// What is said, in every mode: the talking face at the bottom left and the message box along the
// bottom, anchored at its bottom edge over a faint black backdrop.
void AddMessageElements(HudLayoutBytes& l, float k) {
    auto s = [k](int32_t v) { return Scaled(v, k); };
    l.elements.push_back({11, {0, s(3), s(413), 0xFF000000u}});
    l.elements.push_back({13, {s(70), s(390), s(500), s(60), 0, 2, HudColourWord(0, 0, 0, 64)}});
}

constexpr uint32_t kVehicleCraft = 10;

HudLayoutBytes Layout(uint32_t craft, uint32_t mode, uint32_t width) {
    const float k = float(width) / 640.0f;
    auto s = [k](int32_t v) { return Scaled(v, k); };
    HudLayoutBytes l;
    l.craft = craft, l.mode = mode, l.width = width;
    l.scaleX = l.scaleY = k;
    l.reticles[0] = mode == 4 ? 94 : 0;
    l.reticles[1] = mode == 4 ? 95 : 0;
    l.reticleWord = 0xC0000000u;
    l.signColours[0] = HudColourWord(0, 255, 255, 255);
    l.signColours[1] = HudColourWord(255, 64, 64, 255);
    l.signColours[2] = HudColourWord(255, 255, 255, 192);
    if (mode == 1) {
        AddMessageElements(l, k);
        return l;
    }
    // A frame corner top left, and the radar in it on its scope; the right-hand column under
    // the clock is the score table's and the rescue panel's.
    l.elements.push_back({0, {27, s(8), s(8), 0xC0000000u}});
    l.elements.push_back({1, {2, Bits(48.0f * k), Bits(35.0f), Bits(60.0f), 128, s(80), s(90)}});
    // The energy gauge of eight segments, filling upwards, in the left edge's column over the
    // talking face (whose picture is 32 pixels square at every width), a few pixels clear of it.
    std::vector<HudSegment> segments;
    for (int32_t i = 0; i < 8; ++i) segments.push_back({6, 0, -int32_t(s(12)) * i, 255});
    l.elements.push_back(HudGaugeElement(1, s(3), s(392), 48, segments));
    // The depth read-out, where the HUD's own per-craft corrections for this width put it.
    int32_t depthX = 600, depthY = 440;
    // Craft indices 0, 3 and 5 are the craft types 0, 84 and 329 that the HUD corrects.
    const int32_t type = craft == 0 ? 0 : craft == 3 ? 84 : craft == 5 ? 329 : -1;
    if (type == 0 && width == 800) depthY += 20;
    if (type == 0 && width == 1024) depthY += 44;
    if (type == 84 && width == 1024) depthX += 6, depthY += 19;
    if (type == 329 && width == 1024) depthX += 19;
    l.elements.push_back({18, {0, s(depthX), s(depthY), 0xFF000000u}});
    l.elements.push_back({17, {29, s(256), s(8), 0xC0000000u}});
    // The current weapon's icon bottom right, over the depth read-out, and the current tool's
    // beside the energy gauge's lower bars, left of and above the message box, both opaque:
    // {sprite (the weapon's or tool's own), x, y, alpha}.
    l.elements.push_back({2, {0, s(584), s(392), 0xFF000000u}});
    l.elements.push_back({3, {0, s(38), s(376), 0xFF000000u}});
    l.elements.push_back({12, {}});
    // The geiger counter under the radar: its charge ring, then its icon over it.
    l.elements.push_back({9, {205, s(64), s(170), HudColourWord(255, 255, 0, 160)}});
    l.elements.push_back({8, {204, s(64), s(170), 0xFF000000u}});
    // The current weapon's rounds over its icon: {-, x, y, alpha, bar width, bar height}.
    l.elements.push_back({4, {0, s(600), s(366), 0xFF000000u, 32, 4}});
    // The remote vehicle's (craft index 10) lamp on the right: lit while a recall would dock it.
    if (craft == kVehicleCraft) l.elements.push_back({7, {202, s(592), s(300), 0xFF000000u}});
    if (mode == 0) {
        l.elements.push_back({15, {30, s(320), s(240), 0x80000000u}});
        l.elements.push_back({16, {31, s(320), s(240), 0x80000000u}});
    }
    AddMessageElements(l, k);
    return l;
}

} // namespace

bool SampleDataWriteHud(const std::string& folder) {
    std::vector<HudLayoutBytes> layouts;
    for (uint32_t craft = 0; craft < 11; ++craft)
        for (uint32_t width : {640u, 800u, 1024u})
            for (uint32_t mode : {0u, 1u, 4u}) layouts.push_back(Layout(craft, mode, width));
    const std::vector<uint8_t> bytes = HudDafFile(layouts);
    const std::filesystem::path path = std::filesystem::path(folder) / "DATA" / "hud.daf";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool SampleDataAddGameOverPicture(std::vector<PackWriterEntry>& texturePack) {
    constexpr int kSize = 256;
    // The words on the upper bar, just above the seam, where the closed bars show them whole.
    std::vector<uint8_t> ink(size_t(kSize) * kSize, 0);
    if (!SampleDrawLine(ink, kSize, kSize, "Mission lost", 22, true, kSize / 2, 116)) return false;
    BmpDesc d;
    d.width = d.height = kSize;
    d.bits = 24;
    d.data = BmpRows(kSize, kSize, 24, [&ink](int32_t x, int32_t y) -> uint32_t {
        if (y >= 126 && y < 130) return 0xFFFFFF;
        const uint32_t ground = y < 128 ? 0x602020 : 0x206060, letter = 0xFFE8B0;
        const uint32_t a = ink[size_t(y) * kSize + size_t(x)];
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t g = (ground >> shift) & 255, l = (letter >> shift) & 255;
            out |= ((g * (255 - a) + l * a) / 255) << shift;
        }
        return out;
    });
    const std::vector<uint8_t> bytes = BmpFile(d);
    texturePack.push_back({"gameover.bmp", std::string(bytes.begin(), bytes.end())});
    return true;
}

namespace {

// The cracked glass's two pictures, in the glass page's top left cells of 62 pixels square: a
// jagged crack running across the cell through its middle (the way the crack grows), with a
// branch or two off it.
struct CrackLine {
    float x0, y0, x1, y1;
};
constexpr CrackLine kCrackLines[2][6] = {
    {{0, 31, 14, 26}, {14, 26, 27, 35}, {27, 35, 41, 28}, {41, 28, 62, 31}, {27, 35, 35, 52},
     {14, 26, 9, 12}},
    {{0, 31, 11, 36}, {11, 36, 24, 27}, {24, 27, 38, 37}, {38, 37, 62, 31}, {24, 27, 30, 9},
     {38, 37, 50, 50}},
};

float DistanceToLine(float x, float y, const CrackLine& l) {
    const float dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    float t = ((x - l.x0) * dx + (y - l.y0) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = l.x0 + dx * t - x, ey = l.y0 + dy * t - y;
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void SampleDataAddGlassPicture(std::vector<PackWriterEntry>& texturePack) {
    BmpDesc d;
    d.width = d.height = 256;
    d.bits = 24;
    // The page is its own mask: the pale lines are what shows, the black between them nothing.
    d.data = BmpRows(256, 256, 24, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t cell = x / 64;
        if (cell > 1 || y >= 62 || x % 64 >= 62) return 0;
        const float cx = float(x % 64) + 0.5f, cy = float(y) + 0.5f;
        float nearest = 1e9f;
        for (const CrackLine& l : kCrackLines[cell]) nearest = std::min(nearest, DistanceToLine(cx, cy, l));
        if (nearest < 1.6f) return 0xF0F8FF;
        return nearest < 2.8f ? 0x8C9CB0 : 0;
    });
    const std::vector<uint8_t> bytes = BmpFile(d);
    texturePack.push_back({"glsbits.bmp", std::string(bytes.begin(), bytes.end())});
}
