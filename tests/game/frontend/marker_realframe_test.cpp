// The objective marker's distance as a person reads it in the game's own frames: row 19 marks the
// passage ahead; the craft turned away from it with D, then back past it with A, puts the marker's
// arrow on the circle's left edge, then on its right. Beside the arrow the distance reads whole,
// every digit, with its unit after it, at 640 x 480, 800 x 600 and 1024 x 768; and read as drawn
// over bright posts and beside the radar. The shots and the parts read are kept in
// screenshots/marker-*.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "game/frontend/hud.h"
#include "platform/ddraw/ddraw_gl.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/realtime_marker.h"
#include "tests/support/camera_shot.h"

namespace marker_realframe_test {

namespace {

constexpr uint8_t kScanD = 0x20, kScanA = 0x1E;
constexpr uint32_t kVkD = 'D', kVkA = 'A';

// The distance the marker stands for: from the eye to its object, in tenths of a unit, whole.
int32_t Distance(MV2Object* objective) {
    const TvV3d* at = MV2HudObjectPosition(objective);
    const TvMatrix* eye = TvFrameGetLTM(gMV2MainCamera->object.frame);
    if (!at || !eye) return -1;
    const float dx = at->x - eye->pos.x, dy = at->y - eye->pos.y, dz = at->z - eye->pos.z;
    return int32_t(std::sqrt(dx * dx + dy * dy + dz * dz) * 10.0f);
}

// The runs of digits in what OCR read, each with whether a unit "m" stands right after it.
struct Number {
    std::string digits;
    bool unit;
};
std::vector<Number> Numbers(const std::string& text) {
    std::vector<Number> out;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        size_t k = j;
        while (k < text.size() && text[k] == ' ')
            ++k;
        const bool unit =
            k < text.size() && (text[k] == 'm' || text[k] == 'M') &&
            (k + 1 >= text.size() || !std::isalnum(static_cast<unsigned char>(text[k + 1])));
        out.push_back({text.substr(i, j - i), unit});
        i = j;
    }
    return out;
}

// Turns the craft with `scan` held until the marker, as the frame shows it, stands on the
// circle's edge on the side `left`; the key let go and the turn run out, the frame shot and the
// marker's neighbourhood read. Empty when it never got there.
std::string ReadBesideTheArrow(RealFrameGame& g, uint8_t scan, uint32_t vk, bool left,
                               const std::filesystem::path& kept, const std::string& name,
                               int32_t* distance) {
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    if (!objective) return {};
    DDrawGlSetDrawing(true);
    const auto atTheEdge = [left](const Screenshot& shot) {
        const realtime::Marker m = realtime::FindMarker(shot);
        return !std::isnan(m.x) && !m.inside && (m.x < shot.width / 2.0f) == left;
    };
    Screenshot shot;
    bool there = false;
    g.KeyDown(scan, vk);
    for (int i = 0; i < 200 && !there; ++i) {
        g.Frames(3);
        there = CameraShot(&shot) && atTheEdge(shot);
    }
    g.KeyUp(scan, vk);
    // The turn runs out; the arrow stays on its side as the craft settles.
    g.Frames(30);
    const bool taken = there && CameraShot(&shot) && atTheEdge(shot);
    *distance = Distance(objective);
    DDrawGlSetDrawing(false);
    if (!taken) return {};
    WritePpm((kept / ("marker-" + name + ".ppm")).string(), shot);
    const realtime::Marker m = realtime::FindMarker(shot);
    const float s = float(shot.width) / 640.0f;
    return ocr::ReadPart(shot, int(m.x - 120.0f * s), int(m.y - 45.0f * s), int(m.x + 120.0f * s),
                         int(m.y + 45.0f * s), kept / ("marker-" + name + "-read.ppm"),
                         ocr::HudTextInk);
}

TEST(MarkerRealFrames, TheDistanceBesideTheArrowReadsWholeWithItsUnitAtEveryMode) {
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shots";
    KeepDisplayChoice keep;
    const std::filesystem::path kept = RowShotFolder();
    for (const auto& [width, height] :
         {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        RealFrameGame g;
        ASSERT_TRUE(RowStartAtMode(g, width, height));
        ASSERT_TRUE(g.StartMissionInPlay(19));
        g.Frames(30);
        for (const auto& [scan, vk, left, side] :
             {std::tuple{kScanD, kVkD, true, "left"}, std::tuple{kScanA, kVkA, false, "right"}}) {
            SCOPED_TRACE(side);
            int32_t distance = -1;
            const std::string read = ReadBesideTheArrow(g, scan, vk, left, kept,
                                                        std::string(side) + "-" + mode, &distance);
            ASSERT_FALSE(read.empty()) << "the marker's arrow never stood on the " << side;
            ASSERT_GT(distance, 0);
            const std::string wanted = std::to_string(distance);
            bool whole = false, unit = false;
            for (const Number& n : Numbers(read))
                if (n.digits.size() == wanted.size() &&
                    std::abs(std::atoi(n.digits.c_str()) - distance) <= 1)
                    whole = true, unit = unit || n.unit;
            EXPECT_TRUE(whole) << "the distance " << wanted
                               << " not read whole beside the arrow: " << read;
            EXPECT_TRUE(unit) << "no unit after the distance " << wanted << ": " << read;
        }
        g.Stop();
    }
}

// Whether OCR read the distance `wanted` (to within 1, every digit) with its unit after it.
bool ReadWhole(const std::string& read, int32_t wanted) {
    for (const Number& n : Numbers(read))
        if (n.digits.size() == std::to_string(wanted).size() && std::abs(std::atoi(n.digits.c_str()) - wanted) <= 1 &&
            n.unit)
            return true;
    return false;
}

// The post's bright stripes and lamp (white, orange, amber) as the frame shows them.
bool PostBright(const uint8_t* p) {
    return p[0] >= 200 && p[1] >= 110 && !realtime::HudInk(p);
}

// The marker's distance as a person's eye finds it near (x, y): a plate darker than any scene
// about it (no colour above 80), 18 to 28 pixels high and 24 to 200 wide, with the HUD's text
// ink on it. Empty (right <= left) when there is none.
struct Plate {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Plate FindPlate(const Screenshot& shot, float x, float y, int reach) {
    const int x0 = std::max(0, int(x) - reach), x1 = std::min(shot.width, int(x) + reach);
    const int y0 = std::max(0, int(y) - reach), y1 = std::min(shot.height, int(y) + reach);
    if (x1 <= x0 || y1 <= y0) return {};
    const int w = x1 - x0, h = y1 - y0;
    const auto dark = [&](int px, int py) {
        const uint8_t* p = shot.At(px, py);
        return std::max({p[0], p[1], p[2]}) <= 80;
    };
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> stack;
    Plate best;
    float bestDistance = 1e9f;
    for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
            if (seen[size_t(sy - y0) * size_t(w) + size_t(sx - x0)] || !dark(sx, sy)) continue;
            Plate b{sx, sy, sx + 1, sy + 1};
            stack.assign(1, {sx, sy});
            seen[size_t(sy - y0) * size_t(w) + size_t(sx - x0)] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                b = {std::min(b.left, px), std::min(b.top, py), std::max(b.right, px + 1), std::max(b.bottom, py + 1)};
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
                    uint8_t& m = seen[size_t(ny - y0) * size_t(w) + size_t(nx - x0)];
                    if (m || !dark(nx, ny)) continue;
                    m = 1;
                    stack.push_back({nx, ny});
                }
            }
            const int bw = b.right - b.left, bh = b.bottom - b.top;
            if (bh < 18 || bh > 28 || bw < 24 || bw > 200) continue;
            int ink = 0;
            for (int py = b.top; py < b.bottom; ++py)
                for (int px = b.left; px < b.right; ++px) ink += ocr::HudTextInk(shot.At(px, py));
            const float d = std::hypot(float(b.left + b.right) * 0.5f - x, float(b.top + b.bottom) * 0.5f - y);
            if (ink >= 20 && d < bestDistance) best = b, bestDistance = d;
        }
    return best;
}

// How many bright post pixels lie within `margin` pixels around a plate, outside it.
int BrightAround(const Screenshot& shot, const Plate& p, int margin) {
    int n = 0;
    for (int y = std::max(0, p.top - margin); y < std::min(shot.height, p.bottom + margin); ++y)
        for (int x = std::max(0, p.left - margin); x < std::min(shot.width, p.right + margin); ++x)
            if (x < p.left || x >= p.right || y < p.top || y >= p.bottom) n += PostBright(shot.At(x, y));
    return n;
}

// Holds the keys (scan, virtual key, extended) until a frame shows the marker where `there` says,
// and keeps that frame and the marker's distance then; the keys let go. False when none did.
template <typename Keys, typename Where>
bool HoldUntil(RealFrameGame& g, const Keys& keys, Where there, int tries, MV2Object* objective, Screenshot* shot,
               int32_t* distance) {
    DDrawGlSetDrawing(true);
    bool found = false;
    for (const auto& [scan, vk, extended] : keys) g.KeyDown(scan, vk, extended);
    for (int i = 0; i < tries && !found; ++i) {
        g.Frames(1);
        found = CameraShot(shot) && there(*shot, realtime::FindMarker(*shot));
    }
    *distance = Distance(objective);
    for (const auto& [scan, vk, extended] : keys) g.KeyUp(scan, vk, extended);
    DDrawGlSetDrawing(false);
    return found;
}

// The marker's distance read as a person reads it, the picture as drawn (no colour picked out):
// over a bright post of row 19 (the craft turned with D until the marker stands among the posts,
// their white and orange all about its number) and beside the radar at the top left (the nose
// down with the Down arrow and the craft turned until the marker's arrow stands up and left,
// under the radar and the counter's icon). Each is read in the frame the game drew as it got
// there. At 640 x 480 and 1024 x 768. The shots and the parts read are kept in screenshots/marker-*.
TEST(MarkerRealFrames, TheDistanceReadsOverABrightPostAndBesideTheRadar) {
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shots";
    KeepDisplayChoice keep;
    const std::filesystem::path kept = RowShotFolder();
    constexpr uint8_t kScanDown = 0x50;
    constexpr uint32_t kVkDown = 0x28;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        const float s = float(width) / 640.0f;
        RealFrameGame g;
        ASSERT_TRUE(RowStartAtMode(g, width, height));
        ASSERT_TRUE(g.StartMissionInPlay(19));
        g.Frames(30);
        MV2Object* objective = nullptr;
        MV2HudGetObjective(&objective, nullptr);
        ASSERT_NE(objective, nullptr);
        // The plate about the marker read as drawn, a few pixels round it.
        const auto readPlate = [&](const Screenshot& shot, const std::string& name) {
            WritePpm((kept / ("marker-" + name + "-" + mode + ".ppm")).string(), shot);
            const realtime::Marker m = realtime::FindMarker(shot);
            const Plate p = FindPlate(shot, m.x, m.y, int(150.0f * s));
            return ocr::ReadPart(shot, p.left - 4, p.top - 4, p.right + 4, p.bottom + 4,
                                 kept / ("marker-" + name + "-" + mode + "-read.ppm"));
        };
        const auto plateOf = [&](const Screenshot& sh, const realtime::Marker& m) {
            return std::isnan(m.x) ? Plate{} : FindPlate(sh, m.x, m.y, int(150.0f * s));
        };

        // Turned with D until a post's white and orange stand about the marker's number.
        Screenshot shot;
        const auto amongPosts = [&](const Screenshot& sh, const realtime::Marker& m) {
            const Plate p = plateOf(sh, m);
            return p.right > p.left && BrightAround(sh, p, 6) >= 12;
        };
        int32_t distance = -1;
        ASSERT_TRUE(HoldUntil(g, std::vector{std::tuple{kScanD, kVkD, false}}, amongPosts, 600, objective, &shot,
                              &distance))
            << "the marker's number never stood over a post";
        std::string read = readPlate(shot, "post");
        EXPECT_TRUE(ReadWhole(read, distance)) << "the distance " << distance << " not read whole over the post: " << read;
        g.Frames(30);

        // The nose down and the craft turned until the number stands up and left, by the radar.
        const auto byTheRadar = [&](const Screenshot& sh, const realtime::Marker& m) {
            const Plate p = plateOf(sh, m);
            return p.right > p.left && p.left < sh.width * 0.3f && p.top < sh.height * 0.35f;
        };
        ASSERT_TRUE(HoldUntil(g, std::vector{std::tuple{kScanDown, kVkDown, true}, std::tuple{kScanD, kVkD, false}},
                              byTheRadar, 1200, objective, &shot, &distance))
            << "the marker's number never stood up and left";
        read = readPlate(shot, "radar");
        EXPECT_TRUE(ReadWhole(read, distance)) << "the distance " << distance << " not read whole beside the radar: " << read;
        g.Stop();
    }
}

} // namespace

} // namespace marker_realframe_test
