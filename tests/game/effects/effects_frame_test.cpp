// The effects of play as a person sees them: made as play makes them, found in the frames the
// game draws with the sample's own pictures.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "engine/core/frame.h"
#include "engine/core/raster.h"
#include "game/effects/cracks.h"
#include "game/effects/explosions.h"
#include "game/effects/gravel.h"
#include "game/effects/scorches.h"
#include "game/frontend/hud.h"
#include "shell/controls.h"
#include "shell/events.h"
#include "tools/writers/controls_writer.h"
#include "tests/support/camera_shot.h"
#include "tests/support/fresh_start.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The cracked glass's pale lines, half over the view, inside the square of half-side `half` about
// (x, y): pixels light in every channel and lighter in every channel than the same frame drawn
// without the cracks (`bare`), whatever lies behind them (the blue water, the red-brown seabed).
int CrackPixels(const Screenshot& cracked, const Screenshot& bare, int x, int y, int half) {
    int n = 0;
    for (int py = std::max(y - half, 0); py < std::min(y + half, cracked.height); ++py)
        for (int px = std::max(x - half, 0); px < std::min(x + half, cracked.width); ++px) {
            const uint8_t *c = cracked.At(px, py), *b = bare.At(px, py);
            n += std::min({c[0], c[1], c[2]}) >= 104 && c[0] >= b[0] + 16 && c[1] >= b[1] + 16 &&
                 c[2] >= b[2] + 16;
        }
    return n;
}

// Hull damage cracks the cockpit glass: explosions at the craft (as a mine or a creature's blast
// deals them) bring the hull to a twentieth, the HUD grows the cracks, and their pale lines show
// in the drawn frame on the segments the cracks grew.
TEST(EffectsFrame, HullDamageCracksShowOnTheCockpitGlass) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_TRUE(sub && sub->matrix);
    const float initial = sub->energy;
    ASSERT_GT(initial, 0.0f);
    for (int blast = 0; blast < 60 && MV2HudEnergyFraction(sub) > 0.05f; ++blast) {
        const TvV3d at = sub->matrix->pos;
        const float where[3] = {at.x, at.y, at.z};
        MV2CreateExplosion(where, 1.0f, initial * 0.045f, nullptr, 0, 0);
        game.Passes(2);
    }
    const float left = MV2HudEnergyFraction(sub);
    ASSERT_GT(left, 0.0f);
    ASSERT_LE(left, 0.05f) << "the blasts did not wear the hull down";
    game.Passes(10);
    // The same view drawn once without the cracks, then with them again.
    const MV2ScreenCracks kept = gMV2ScreenCracks;
    gMV2ScreenCracks.count = 0;
    game.Passes(1);
    Screenshot bare, cracked;
    ASSERT_TRUE(CameraShot(&bare));
    gMV2ScreenCracks = kept;
    game.Passes(1);
    ASSERT_TRUE(CameraShot(&cracked));
    ASSERT_EQ(bare.rgb.size(), cracked.rgb.size());
    const MV2ScreenCracks& c = gMV2ScreenCracks;
    ASSERT_GT(c.count, 0);
    int drawn = 0, seen = 0;
    for (int32_t i = 0; i < std::min(c.count, kMV2CrackSegments); ++i) {
        const MV2CrackSegment& s = c.segments[i];
        if (!s.rect) continue;
        ++drawn;
        // The segment's square, a little inside its edges (the frame is 640 x 480, the
        // cracks' own screen).
        const int x = int(s.x), y = int(s.y);
        const int n = CrackPixels(cracked, bare, x, y, 14);
        seen += n >= 12;
    }
    EXPECT_GE(drawn, 4);
    EXPECT_GE(seen, drawn - 1) << "the cracks' pictures are not drawn on their segments";
    game.Stop();
}

void Key(const char* name, bool down) {
    MV2ControlsEventHandler(down ? MV2_EVENT_KEY_DOWN : MV2_EVENT_KEY_UP, 0, 0,
                            int32_t(ControlsKeyCode(name)));
}

// Records on a circular list with a sentinel head, from its first.
template <typename T>
int Count(T* first) {
    if (!first) return 0;
    int n = 0;
    for (T* r = first->next; r != first && n < 100; r = r->next) ++n;
    return n;
}

// The brightness (red + green + blue, 8-bit each) of every pixel of the last drawn frame.
std::vector<int> Brightness() {
    std::vector<int> out;
    TvRaster* raster = TvCameraGetRaster(gMV2MainCamera);
    const uint8_t* p = raster ? TvRasterLock(raster, 1) : nullptr;
    if (!p) return out;
    out.resize(size_t(raster->width) * size_t(raster->height));
    for (int y = 0; y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x) {
            uint16_t v;
            std::memcpy(&v, p + size_t(y) * size_t(raster->stride) + size_t(x) * 2, 2);
            out[size_t(y * raster->width + x)] = ((v >> 11) << 3) + (((v >> 5) & 63) << 2) + ((v & 31) << 3);
        }
    TvRasterUnlock(raster);
    return out;
}

// Where a world point lies in the 640 x 480 frame of the main camera; false behind it.
bool OnScreen(const TvV3d& at, int* x, int* y) {
    TvV3d p;
    TvV3dTransformPoints(&p, &at, 1, TvCameraGetViewMatrix(gMV2MainCamera));
    if (!(p.z > 0.1f)) return false;
    *x = int(640.0f * p.x / p.z), *y = int(480.0f * p.y / p.z);
    return *x >= 0 && *x < 640 && *y >= 0 && *y < 480;
}

// The basic gun fired at the seabed near ahead: each bullet bursts where it strikes, the burst's
// flames light the frame, and each leaves a burn on the seabed that outlasts the flames and
// darkens the sand where it lies. Then the machine gun: its tracers and the sparks its rounds
// strike light the frame, and the strikes kick up gravel.
TEST(EffectsFrame, ShotsAtTheSeabedBurstStrikeSparksAndLeaveBurnsInTheFrame) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    // The nose down, the seabed filling the view a dozen units ahead.
    Key("Down", true);
    game.Passes(70);
    Key("Down", false);
    game.Passes(20);
    const std::vector<int> before = Brightness();
    ASSERT_FALSE(before.empty());
    auto lit = [](const std::vector<int>& from) {
        const std::vector<int> now = Brightness();
        int n = 0;
        for (size_t i = 0; i < now.size() && i < from.size(); ++i) n += now[i] > from[i] + 90;
        return n;
    };
    Key("Space", true);
    int flames = 0;
    for (int frame = 0; frame < 30; ++frame) {
        game.Passes(1);
        flames = std::max(flames, lit(before));
    }
    Key("Space", false);
    EXPECT_GT(flames, 200) << "the bursts' flames are not drawn";
    // The flames and the bursts' lights are gone within a second and a half; the burns last ten
    // seconds, at full size for their first five.
    game.Passes(45);
    ASSERT_NE(MV2FirstScorch(), nullptr) << "the bursts on the seabed left no burn";
    EXPECT_GE(Count(MV2FirstScorch()), 2);
    const std::vector<int> after = Brightness();
    int darkened = 0;
    MV2ScorchRecord* first = MV2FirstScorch();
    MV2ScorchRecord* r = first;
    for (int i = 0; i <= Count(first); ++i, r = r->next) {
        int x = 0, y = 0;
        // The burn's carrier stands over it, facing it, by its size.
        const TvMatrix* m = r->object && r->object->matrix ? r->object->matrix : nullptr;
        if (!m || !OnScreen(TvV3dAdd(m->pos, TvV3dScale(m->at, r->size)), &x, &y)) continue;
        int was = 0, is = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const size_t at = size_t(std::clamp(y + dy, 0, 479) * 640 + std::clamp(x + dx, 0, 639));
                was += before[at];
                is += after[at];
            }
        // A burn darkens the sand under it by a fifth or more (the flames' light is gone).
        darkened += is * 5 < was * 4;
    }
    EXPECT_GE(darkened, 2) << "the burns are not drawn on the seabed";
    // The machine gun (as a mission fits it): its rounds strike sparks off the seabed, which kick
    // up grains of gravel (each a glint of a few hundredths of a unit: under a pixel at this
    // range, so found by its records).
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(MV2ObjectSendMessage(sub, 21, 10, 0), 1);
    MV2ObjectSendMessage(sub, 46, 10, 0);
    game.Passes(30);
    const std::vector<int> calm = Brightness();
    int sparks = 0, grains = 0;
    Key("Space", true);
    for (int frame = 0; frame < 30; ++frame) {
        game.Passes(1);
        sparks = std::max(sparks, lit(calm));
        grains = std::max(grains, Count(MV2FirstGrain()));
    }
    Key("Space", false);
    EXPECT_GT(sparks, 20) << "the tracers and sparks are not drawn";
    EXPECT_GT(grains, 0) << "the strikes kick up no gravel";
    game.Stop();
}

} // namespace
