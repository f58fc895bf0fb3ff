// The objective marker's distance as a person reads it in the game's own frames: row 19 marks the
// passage ahead; the craft turned away from it with D, then back past it with A, puts the marker's
// arrow on the circle's left edge, then on its right. Beside the arrow the distance reads whole,
// every digit, with its unit after it, at 640 x 480, 800 x 600 and 1024 x 768. The shots and the
// parts read are kept in screenshots/marker-*.
#include <gtest/gtest.h>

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

} // namespace

} // namespace marker_realframe_test
