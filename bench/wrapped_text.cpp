// A page of 1,000 glyphs word-wrapped through the text drawer on the Direct3D stand-in (Mesa's
// software rasteriser when headless), against the same glyph quads sent straight to the
// engine's 2-D primitive call one by one, in turn within each iteration; reported as a ratio
// (wrapped / straight; aim: 1.5 or less).
#include "bench/effect_stand_in.h"
#include "bench/ratio_reporter.h"
#include "engine/core/camera.h"
#include "engine/core/d3d/device.h"
#include "engine/core/engine.h"
#include "engine/core/im2d.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "shell/resfile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kGlyphs = 1000;
// The text sits before this offset and the glyph table after it. The page's text needs 8 + 2 *
// 1,182 = 2,372 bytes, so the two don't overlap.
constexpr size_t kGlyphOffset = 4096;

// Sets up the engine, a font page and the text by hand, then records the drawer's own quads for
// the baseline. The menu resource points into chunk, row and pages, so the page must outlive each
// draw. An early return in the constructor leaves ok false, and the benchmark is then skipped.
struct Page {
    std::vector<uint8_t> chunk = std::vector<uint8_t>(kGlyphOffset + 128 * 4, 0);
    MV2Language row = {};
    TvRaster* raster = nullptr;
    TvTexture* texture = nullptr;
    TvTexture* pages[1] = {};
    MV2TextDescriptor text = {};
    std::vector<TvIm2DVertex> quads; // the same glyphs as straight quads
    TvCamera* camera = nullptr;
    HWND window = nullptr;
    bool ok = false;

    Page() {
        // The device has to be in place before the engine is initialised and opened.
        TvD3DGetDeviceRecord()->deviceControl = TvDeviceControl;
        if (!TvEngineInit(nullptr) || !TvEngineOpen(&window) || !TvEngineSetVideoMode(1) ||
            !TvEngineStart())
            return;
        camera = TvCameraCreate();
        TvRaster* fb = TvRasterCreate(640, 480, 0, kTvRasterTypeCamera);
        raster = TvRasterCreate(256, 256, 0, kTvRasterTypeTexture | 0x200);
        texture = raster ? TvTextureCreate(raster) : nullptr;
        if (!camera || !fb || !texture) return;
        TvCameraSetRaster(camera, fb);
        if (uint8_t* texels = TvRasterLock(raster, 1)) {
            for (int32_t y = 0; y < 256; ++y)
                for (int32_t x = 0; x < raster->stride; ++x)
                    texels[y * raster->stride + x] = uint8_t(x * 5 + y * 11);
            TvRasterUnlock(raster);
        }
        pages[0] = texture;
        for (int c = 0; c < 128; ++c) {
            // Four bytes a character, its cell on a 16 by 16 grid first. 'a' is 97, so its entry
            // starts with 16 and 96.
            uint8_t* g = &chunk[kGlyphOffset + size_t(c) * 4];
            g[0] = uint8_t((c % 16) * 16), g[1] = uint8_t((c / 16) * 16), g[2] = 9, g[3] = 0;
        }
        // Words of 2 to 9 letters with a gap after each, 1,000 glyphs in all.
        std::vector<uint16_t> units;
        int glyphs = 0;
        for (int w = 0; glyphs < kGlyphs; ++w) {
            // Word lengths cycle through 2 to 9 while the first letter moves on by one each word:
            // "ab", "bcd", "cdef". The last word is cut when the glyphs run out, and no gap
            // follows it.
            for (int i = 0; i < 2 + w % 8 && glyphs < kGlyphs; ++i, ++glyphs)
                units.push_back(uint16_t('a' + (w + i) % 26));
            if (glyphs < kGlyphs) units.push_back(0xFFFE);
        }
        // The number of units, gaps included, goes in the low 16 bits and 20 in the high 16. The
        // units themselves start at byte 8.
        uint32_t head = uint32_t(units.size()) | 20u << 16;
        std::memcpy(&chunk[0], &head, 4);
        std::memcpy(&chunk[8], units.data(), units.size() * 2);
        row.numFontPages = 1;
        gMV2MenuResource.languages = chunk.data();
        gMV2MenuResource.dir[MV2_CHUNK_LANGUAGES].size = uint32_t(chunk.size());
        gMV2MenuResource.language.glyphTable = chunk.data() + kGlyphOffset;
        gMV2MenuResource.language.row = &row;
        gMV2MenuResource.language.fontPages = pages;
        text.text = chunk.data();
        text.id = 1;
        text.revealCount = -1;
        text.fadeFront = -1;
        // The straight quads: what the drawer sends, captured once.
        TvDeviceRecord& d = TV_ENGINE->deviceRecord;
        const auto through = d.im2DPrimitive;
        // The hook must convert to a plain function pointer, so the lambda can't capture and
        // collects into a static vector instead. It copies the vertices and draws nothing.
        d.im2DPrimitive = [](int32_t, TvIm2DVertex* v, int32_t n) {
            Captured().insert(Captured().end(), v, v + n);
            return int32_t(1);
        };
        Draw();
        // Must be restored before timing, or both sides would go on collecting vertices instead of
        // drawing.
        d.im2DPrimitive = through;
        quads = Captured();
        // Four vertices a glyph, 4,000 in all. Any other count means the two sides wouldn't draw
        // the same page.
        ok = quads.size() == size_t(kGlyphs) * 4;
    }
    ~Page() {
        TvEngineStop();
        TvEngineClose();
        TvEngineTerm();
    }
    static std::vector<TvIm2DVertex>& Captured() {
        static std::vector<TvIm2DVertex> v;
        return v;
    }
    int32_t Draw() {
        TvCameraBeginUpdate(camera);
        // The list of texts ends with a null pointer.
        MV2TextDescriptor* list[] = {&text, nullptr};
        const int32_t lines = MV2DrawTextWrapped(320, 20, -300, list, 1, 2);
        TvCameraEndUpdate(camera);
        return lines;
    }
    // Sends the captured quads in one call each, setting the texture before every one, within the
    // same camera update as Draw uses.
    void Straight() {
        TvCameraBeginUpdate(camera);
        for (size_t i = 0; i < quads.size(); i += 4) {
            TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(raster));
            TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, &quads[i], 4);
        }
        TvCameraEndUpdate(camera);
    }
};

// Global so that the captureless lambdas below can reach it.
Page* g_page = nullptr;
double g_seconds[2] = {0, 0};

void BM_WrappedPage(benchmark::State& state) {
    if (!g_page || !g_page->ok) {
        state.SkipWithError("the page did not draw every glyph");
        return;
    }
    MeasureInTurn(
        state, [] { benchmark::DoNotOptimize(g_page->Draw()); }, [] { g_page->Straight(); },
        EffectBenchFinish, "wrapped_ms", "straight_ms", g_seconds);
}
// Wall-clock time is used, so time spent waiting for work on other threads counts too.
BENCHMARK(BM_WrappedPage)->MinTime(BenchSeconds(2.0))->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Set before the page opens its window; the 0 keeps a driver the caller has already chosen.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_page = new Page();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatioInTurn("wrapped text / straight quads", g_seconds, 1.5);
    benchmark::Shutdown();
    // Stops the engine, so it comes after the last draw.
    delete g_page;
    return 0;
}
