// The HUD in play on the sample data, in-process on the offscreen display with the game's own
// frames: the objective's marker sits where the scene draws its object and moves with it while
// the craft turns, its off-screen arrow points to the side the object went; at every screen
// width the layout's numbers stand clear of its pictures and the score table of both. Shots
// of the HUD are kept under the test's working folder in screenshots/ (build/test/tests/
// screenshots under CTest).
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "game/frontend/hud.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "platform/win32/dialog.h"
#include "shell/render.h"
#include "shell/window.h"
#include "tests/game/frontend/hud_fixture.h"
#include "tests/support/camera_shot.h"
#include "tests/support/fresh_start.h"
#include "tests/support/screenshot.h"
#include "tools/sampledata/objects.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Where the scene draws an object: the middle of the pixels that change when it is hidden, from
// two world frames of the same camera. NaN when it is not in view.
float SceneX(MV2Object* object) {
    Screenshot with, without;
    MV2RenderWorld();
    if (!CameraShot(&with)) return NAN;
    MV2SetAllAtomicFlags(object->clump, 0);
    MV2RenderWorld();
    const bool shot = CameraShot(&without);
    MV2SetAllAtomicFlags(object->clump, 5);
    if (!shot) return NAN;
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const uint8_t *a = with.At(x, y), *b = without.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40) sum += x, ++n;
        }
    return n > 8 ? float(sum / n) : NAN;
}

std::vector<Sink2DCall> RecordHud() {
    HudSink sink;
    sink.SetUp();
    MV2RenderHud(MV2GetPlayerObject());
    sink.TearDown();
    return sink.recorded;
}

struct Point {
    float x = NAN, y = NAN;
};

Point Centre(const Sink2DCall& c) {
    Point p{0, 0};
    for (const TvIm2DVertex& v : c.vertices) p.x += v.x, p.y += v.y;
    p.x /= float(c.vertices.size()), p.y /= float(c.vertices.size());
    return p;
}

bool HudQuad(const Sink2DCall& c) {
    if (c.vertices.size() != 4) return false;
    for (const TvIm2DVertex& v : c.vertices)
        if (v.colour != kMV2HudColour) return false;
    return true;
}

// The indicators' circle about the screen's middle.
float CircleDistance(const Point& p) {
    return std::hypot(p.x - float(MV2HudScreenWidth()) / 2, p.y - float(MV2HudScreenHeight()) / 2);
}
float CircleRadius() {
    return 200.0f * float(MV2HudScreenHeight()) / 480.0f;
}

// The objective's marker: its 32 x 32 sprite centred on the object's screen position, inside the
// circle.
Point Marker(const std::vector<Sink2DCall>& calls) {
    for (const Sink2DCall& c : calls) {
        if (!HudQuad(c) || !(CircleDistance(Centre(c)) < CircleRadius())) continue;
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const TvIm2DVertex& v : c.vertices)
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        if (std::fabs(x1 - x0 - 32.0f) < 0.5f && std::fabs(y1 - y0 - 32.0f) < 0.5f) return Centre(c);
    }
    return {};
}

// The off-screen arrow: a sprite in the HUD colour centred on the circle's edge.
Point Arrow(const std::vector<Sink2DCall>& calls) {
    for (const Sink2DCall& c : calls)
        if (HudQuad(c) && std::fabs(CircleDistance(Centre(c)) - CircleRadius()) < 8.0f) return Centre(c);
    return {};
}

void PostKey(bool down, uint8_t scan, uint32_t virtualKey) {
    uint32_t lp = 1u | uint32_t(scan) << 16;
    if (!down) lp |= 3u << 30;
    PostMessageA(MV2GetWindow(), down ? WM_KEYDOWN : WM_KEYUP, WPARAM(virtualKey), LPARAM(lp));
}

// Turns the craft right with the D key held for `frames` frames of play, and lets it settle.
void TurnRight(GameBench& game, int frames) {
    PostKey(true, 0x20, 'D');
    game.Passes(frames);
    PostKey(false, 0x20, 'D');
    game.Passes(20);
}

// The objective marker is drawn where the scene draws its object; the D key turns the craft
// right, the scene and the marker move left together, and once the object has left the view the
// arrow on the circle's edge is on the left, where it went.
TEST(HudLayout, TheObjectiveMarkerMovesWithTheSceneAndItsArrowPointsToTheObject) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    game.Passes(5);
    const TvMatrix* eye = TvFrameGetLTM(gMV2MainCamera->object.frame);
    // An object 8 units ahead, right of the middle of the view (the camera's right vector runs
    // to the screen's left).
    float at[3];
    for (int k = 0; k < 3; ++k)
        at[k] = (&eye->pos.x)[k] + 8.0f * (&eye->at.x)[k] - 1.5f * (&eye->right.x)[k];
    MV2Object* object = nullptr;
    {
        MV2CurrentLevelWorld level;
        object = MV2CreateObject(int32_t(kSampleShadowedType), at, nullptr);
    }
    ASSERT_NE(object, nullptr);
    MV2HudSetObjective(object);
    game.Passes(1);

    const float scene0 = SceneX(object);
    const Point marker0 = Marker(RecordHud());
    ASSERT_FALSE(std::isnan(scene0)) << "the object is not in view";
    EXPECT_GT(scene0, float(MV2HudScreenWidth()) / 2) << "the object is not right of the middle";
    ASSERT_FALSE(std::isnan(marker0.x)) << "no objective marker";
    EXPECT_NEAR(marker0.x, scene0, 24.0f) << "the marker is not where the scene draws its object";

    TurnRight(game, 6);
    const float scene1 = SceneX(object);
    const Point marker1 = Marker(RecordHud());
    ASSERT_FALSE(std::isnan(scene1)) << "the object left the view in one short turn";
    ASSERT_FALSE(std::isnan(marker1.x)) << "no objective marker after the turn";
    EXPECT_LT(scene1, scene0 - 20.0f) << "turning right does not move the scene left";
    EXPECT_NEAR(marker1.x, scene1, 24.0f) << "the marker does not follow its object";
    EXPECT_LT(marker1.x, marker0.x) << "the marker moves against the scene";

    // On until the object has left the circle: the arrow stands on the left.
    Point arrow;
    for (int i = 0; i < 12 && std::isnan(arrow.x); ++i) {
        TurnRight(game, 6);
        const std::vector<Sink2DCall> calls = RecordHud();
        if (std::isnan(Marker(calls).x)) arrow = Arrow(calls);
    }
    ASSERT_FALSE(std::isnan(arrow.x)) << "no off-screen arrow";
    EXPECT_LT(arrow.x, float(MV2HudScreenWidth()) / 2) << "the arrow points away from the object";
    game.Stop();
}

}  // namespace

namespace {

struct Mode {
    int32_t width, height;
};
constexpr Mode kModes[] = {{640, 480}, {800, 600}, {1024, 768}};

// Chooses the mode in the configuration dialog, as a user picks it from the list.
void ChooseMode(const Mode& mode) {
    ChooseDisplayModeInDialog(mode.width, mode.height);
}

struct Box {
    float x0, y0, x1, y1;
    bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The boxes of the quads drawn with a font page (text and numbers) and of the other quads,
// leaving out screen fills (a quarter of the screen or more).
void Quads(const std::vector<Sink2DCall>& calls, intptr_t font, std::vector<Box>* text,
           std::vector<Box>* other) {
    const float screen = float(MV2HudScreenWidth() * MV2HudScreenHeight());
    for (const Sink2DCall& c : calls) {
        if (c.vertices.size() != 4) continue;
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const TvIm2DVertex& v : c.vertices)
            b = {std::min(b.x0, v.x), std::min(b.y0, v.y), std::max(b.x1, v.x), std::max(b.y1, v.y)};
        if ((b.x1 - b.x0) * (b.y1 - b.y0) >= screen / 4) continue;
        (c.raster == font ? text : other)->push_back(b);
    }
}

TEST(HudLayout, EveryWidthKeepsTheInstrumentsAndTheScoreTableApart) {
    KeepDisplayChoice keep;
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.width);
        StartAsANewProcess();
        ChooseMode(mode);
        GameBench game;
        const bool started = game.Start();
        PlatformSetDialogHook(nullptr);
        ASSERT_TRUE(started);
        ASSERT_EQ(MV2HudScreenWidth(), mode.width);
        // Values of three digits beside scores of one, two and three (sorted by score).
        const int32_t table[3][3] = {{739, 123, 456}, {733, 400, 0}, {732, 7, 89}};
        const int32_t digits[3] = {3, 1, 3}; // of each value, in the sorted order (by score)
        MV2HudAddScoreRow(0, 0, 0, 1);
        for (const auto& r : table) MV2HudAddScoreRow(r[0], r[1], r[2], 0);
        MV2HudSortScoreTable(737, 738);
        game.Passes(3);
        Screenshot shot;
        ASSERT_TRUE(CameraShot(&shot));
        WritePpm((kept / ("hud_play_" + std::to_string(mode.width) + ".ppm")).string(), shot);

        // The layout's drawing and the overlay's score table, recorded.
        const intptr_t font = intptr_t(TvTextureGetRaster(gMV2MenuResource.language.fontPages[0]));
        HudSink sink;
        sink.SetUp();
        MV2RenderHud(MV2GetPlayerObject());
        const size_t layoutCalls = sink.recorded.size();
        if (MV2HudBeginDraw(1)) MV2DrawHudOverlay();
        sink.TearDown();
        const std::vector<Sink2DCall> layout(sink.recorded.begin(), sink.recorded.begin() + long(layoutCalls));
        const std::vector<Sink2DCall> overlay(sink.recorded.begin() + long(layoutCalls), sink.recorded.end());
        std::vector<Box> text, sprites, tableText, tableSprites;
        Quads(layout, font, &text, &sprites);
        Quads(overlay, font, &tableText, &tableSprites);
        // Numbers and texts of the layout stand clear of its pictures (the depth read-out once
        // stood on the weapon's icon at 1024 x 768).
        int crossings = 0;
        for (const Box& t : text)
            for (const Box& p : sprites) crossings += t.Meets(p);
        EXPECT_EQ(crossings, 0) << "a number or text of the layout lies on one of its pictures";
        // The score table's rows stand clear of the layout.
        ASSERT_GE(tableText.size(), 6u) << "the score table's values are not drawn";
        int underTable = 0;
        for (const Box& t : tableText)
            for (const Box& p : sprites) underTable += t.Meets(p);
        EXPECT_EQ(underTable, 0) << "the score table lies on the layout's pictures";
        // Each row's value and score read as two numbers: a clear gap between them.
        const float sx = float(mode.width) / 640.0f, sy = float(mode.height) / 480.0f;
        for (int k = 0; k < 3; ++k) {
            const float y = float(int32_t(64 * sy) + 20 * k + 10);
            std::vector<Box> numbers;
            for (const Box& t : tableText)
                if (t.x0 >= float(int32_t(10 + 540 * sx)) - 1.0f && std::fabs(t.y0 - y) < 1.0f) numbers.push_back(t);
            std::sort(numbers.begin(), numbers.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
            ASSERT_GT(numbers.size(), size_t(digits[k])) << "row " << k << " lacks its numbers";
            EXPECT_GE(numbers[size_t(digits[k])].x0 - numbers[size_t(digits[k]) - 1].x1, 6.0f)
                << "row " << k << ": the value runs into the score";
            EXPECT_LE(numbers.back().x1, float(mode.width)) << "row " << k << ": the score leaves the screen";
        }
        game.Stop();
    }
}

}  // namespace
