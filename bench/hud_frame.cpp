// One HUD frame of a full layout (frame sprites, a radar with 256 blips, an energy gauge, the
// depth read-out and the heading tape) through the HUD pass on the Direct3D stand-in (Mesa's
// software rasteriser when headless), against the same primitives, each with its texture, sent
// straight to the engine's 2-D calls one by one under the HUD's render states, in turn within
// each iteration; reported as a ratio (HUD / straight; aim: 1.5 or less).
#include "bench/ratio_reporter.h"
#include "engine/core/engine.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/raster.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/hud.h"
#include "game/frontend/radar.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "shell/enginestart.h"
#include "shell/gameinit.h"
#include "bench/effect_stand_in.h"
#include "engine/core/camera.h"
#include "engine/core/d3d/device.h"
#include "tests/support/hud_layout.h"
#include "tests/support/world_grid.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The one object type of the scene: main gives it a model, makes the 300 objects from it and also
// sets it as the type of g_sub.
constexpr int32_t kBlipType = 40;

// What one HUD frame sent: each call's primitive type, texture and vertices.
struct Captured {
    int32_t type;
    // Kept as the plain value the render state holds, so Straight can hand it back unchanged; 0
    // means no texture was set.
    intptr_t raster;
    std::vector<TvIm2DVertex> vertices;
};
// Filled once, by the watched frame in main; after that Straight only reads it, so each iteration
// replays the same list in the same order.
std::vector<Captured> g_captured;

// Notes the texture current at the moment of the call, since the call itself carries none. The
// vertices are copied because the caller may reuse its array for the next primitive.
void Capture(int32_t type, const TvIm2DVertex* v, int32_t n) {
    intptr_t raster = 0;
    TvRenderStateGet(kTvRenderStateTextureRaster, &raster);
    g_captured.push_back({type, raster, {v, v + n}});
}

TvMatrix g_subMatrix = {};
MV2Object g_sub = {};
TvCamera* g_camera = nullptr;

// The timed HUD side, also run once in main to fill g_captured. The overlay is drawn only when
// MV2HudBeginDraw accepts, and both parts must lie between the camera's begin and end.
void Frame() {
    TvCameraBeginUpdate(g_camera);
    MV2RenderHud(&g_sub);
    if (MV2HudBeginDraw(1)) MV2DrawHudOverlay();
    TvCameraEndUpdate(g_camera);
}

void Straight() {
    TvCameraBeginUpdate(g_camera);
    // The states the HUD pass draws under.
    TvRenderStateSet(kTvRenderStateZTestEnable, 0);
    TvRenderStateSet(kTvRenderStateZWriteEnable, 0);
    TvRenderStateSet(kTvRenderStateFogEnable, 0);
    TvRenderStateSet(kTvRenderStateTextureFilter, 2);
    TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
    TvRenderStateSet(kTvRenderStateShadeMode, 2);
    for (Captured& c : g_captured) {
        // Set before each primitive even if the texture has not changed, so the straight side pays
        // one state call and one draw call per captured entry.
        TvRenderStateSet(kTvRenderStateTextureRaster, c.raster);
        TvIm2DRenderPrimitive(c.type, c.vertices.data(), int32_t(c.vertices.size()));
    }
    TvCameraEndUpdate(g_camera);
}

// Element 0 is the HUD side and element 1 the straight side, in the order the two are passed to
// MeasureInTurn; main reads them after the run.
double g_seconds[2] = {0, 0};

void BM_HudFrame(benchmark::State& state) {
    // These counts come from the watched frame in main. A scene that fills fewer blips is refused,
    // as its ratio would describe a lighter frame.
    if (gMV2Radar.above + gMV2Radar.below != kMV2RadarBlips) {
        state.SkipWithError("the radar did not show 256 blips");
        return;
    }
    MeasureInTurn(state, [] { Frame(); }, [] { Straight(); }, EffectBenchFinish, "hud_ms",
                  "straight_ms", g_seconds);
}
BENCHMARK(BM_HudFrame)->MinTime(BenchSeconds(2.0))->UseRealTime();

bool Attach() {
    return TpWorldPluginAttach() == 1 && TvRandomPluginAttach() == 1 && TpClumpDataPluginAttach();
}

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    HWND window = nullptr;
    TvD3DGetDeviceRecord()->deviceControl = TvDeviceControl;
    // The chain stops at the first failure and fixes the order: the plugins attach after the
    // engine is initialised and before it is opened.
    if (!TvEngineInit(nullptr) || !Attach() || !TvEngineOpen(&window) ||
        !TvEngineSetVideoMode(1) || !TvEngineStart() || !MV2InitialiseObjects()) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    g_camera = TvCameraCreate();
    TvRaster* fb = TvRasterCreate(640, 480, 0, kTvRasterTypeCamera);
    TvRaster* zb = TvRasterCreate(640, 480, 0, kTvRasterTypeZBuffer);
    TvFrame* cameraFrame = TvFrameCreate();
    if (!g_camera || !fb || !zb || !cameraFrame) return 1;
    TvCameraSetFrame(g_camera, cameraFrame);
    TvCameraSetRaster(g_camera, fb);
    TvCameraSetZRaster(g_camera, zb);
    GridWorld grid = MakeGridWorld(16);
    TV_ENGINE->worldLibrary = grid.world;
    TpWorldAddCamera(grid.world, g_camera); // the world the camera's updates make current
    MV2ObjectType* type = MV2GetObjectType(kBlipType);
    type->model = HudContactClump();
    // The model is assigned by hand, so its loaded flag must be set by hand too.
    type->words[7] = kMV2TypeModelLoaded | 1u << 9;
    type->words[32] = 3u << 28;
    // Spreads the objects 20 to a row over 15 rows: x runs from 10 to 29, z from 10 to 24 and y
    // from 2 to 8. Object 299 lands at (29, 7, 24). 300 objects leave a margin over the 256 blips
    // wanted.
    for (int i = 0; i < 300; ++i) {
        const float p[3] = {10.0f + float(i % 20), 2.0f + float(i % 7), 10.0f + float(i / 20)};
        if (!MV2CreateObject(kBlipType, p, nullptr)) {
            std::fprintf(stderr, "object not created\n");
            return 1;
        }
    }
    TvFrameSyncDirty();
    g_subMatrix.at = {0, 0, 1};
    // Inside the block of objects, so that they surround it.
    g_subMatrix.pos = {20.0f, 5.0f, 20.0f};
    g_sub.matrix = &g_subMatrix;
    g_sub.type = type;
    g_sub.energy = 50.0f;
    MV2SetTypeFloat(type, 1, 100.0f);
    gMV2GameType = 2;
    gMV2DisplayRequest.width = 640;
    gMV2DisplayRequest.height = 480;
    MV2Set2DScreenScale(640, 480);
    MV2Rect2D whole = {0, 0, 640, 480};
    MV2Set2DClipRect(&whole);
    // One 256 x 256 page of opaque and translucent texels for every 2-D texture row.
    TvRaster* pageRaster = TvRasterCreate(kMV2Texture2DSize, kMV2Texture2DSize, 0,
                                          kTvRasterTypeTexture | 0x200);
    if (!pageRaster) return 1;
    if (uint8_t* texels = TvRasterLock(pageRaster, 1)) {
        // Fills whole rows by stride, byte by byte; the sum wraps at 256, so x = 40, y = 0 gives
        // 280, stored as 24.
        for (int32_t y = 0; y < kMV2Texture2DSize; ++y)
            for (int32_t x = 0; x < pageRaster->stride; ++x)
                texels[y * pageRaster->stride + x] = uint8_t(x * 7 + y * 3);
        TvRasterUnlock(pageRaster);
    }
    for (MV2Texture2D& row : gMV2Texture2D) row.raster = pageRaster;
    const std::vector<uint8_t> layout = HudLayouts(640);
    // The layout is copied into a block from the engine's allocator. Main does not free it, but
    // replaces it with a null layout before the engine stops.
    uint8_t* data = static_cast<uint8_t*>(TvMalloc(layout.size()));
    std::memcpy(data, layout.data(), layout.size());
    MV2HudSetLayoutData(data, uint32_t(layout.size()));

    // One frame with the engine's 2-D calls watched gives the straight side its primitives.
    TvDeviceRecord& d = TV_ENGINE->deviceRecord;
    // A copy, not a reference: d is about to be changed, and the old slots are needed to put it
    // back.
    const TvDeviceRecord through = d;
    // The replacements capture nothing, as a plain function pointer requires, so they record
    // through the global list. They return 1 as if drawn, but pass nothing on to the device.
    d.im2DPrimitive = [](int32_t type, TvIm2DVertex* v, int32_t n) {
        Capture(type, v, n);
        return int32_t(1);
    };
    d.im2DTriangle = [](TvIm2DVertex* v, int32_t, int32_t a, int32_t b, int32_t c) {
        const TvIm2DVertex t[3] = {v[a], v[b], v[c]};
        Capture(kTvPrimitiveTriangleList, t, 3);
        return int32_t(1);
    };
    d.im2DLine = [](TvIm2DVertex* v, int32_t, int32_t a, int32_t b) {
        const TvIm2DVertex l[2] = {v[a], v[b]};
        Capture(kTvPrimitiveLineList, l, 2);
        return int32_t(1);
    };
    d.im2DIndexedPrimitive = [](int32_t type, TvIm2DVertex* v, int32_t, uint16_t* idx, int32_t n) {
        std::vector<TvIm2DVertex> out;
        // Indices are resolved here so the replay needs only plain primitives. A quad of 4
        // vertices with indices 0 1 2 0 2 3 becomes 6 vertices; the order is kept, so the
        // primitive type still fits.
        for (int32_t i = 0; i < n; ++i) out.push_back(v[idx[i]]);
        Capture(type, out.data(), n);
        return int32_t(1);
    };
    Frame();
    // Must happen before the benchmarks run: Straight walks g_captured, and a slot still recording
    // would append to the list during the walk.
    d.im2DPrimitive = through.im2DPrimitive;
    d.im2DTriangle = through.im2DTriangle;
    d.im2DLine = through.im2DLine;
    d.im2DIndexedPrimitive = through.im2DIndexedPrimitive;
    std::fprintf(stderr, "one frame: %zu primitives, %d blips\n", g_captured.size(),
                 gMV2Radar.above + gMV2Radar.below);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatioInTurn("HUD frame / straight draws", g_seconds, 1.5);
    benchmark::Shutdown();
    MV2HudSetLayoutData(nullptr, 0);
    MV2DestroyAllObjects();
    // Every 2-D texture row shares this raster, so it is destroyed once, while the engine is still
    // running.
    TvRasterDestroy(pageRaster);
    TvEngineStop();
    TvEngineClose();
    TvEngineTerm();
    return 0;
}
