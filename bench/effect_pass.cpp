// One effect pass over full pools (10 explosions with rings, 80 bubbles, 80 fireballs, 40 flak
// bursts, 25 sparks, 120 coronas) on the Direct3D stand-in, against the same triangles (as the
// pass sends them to the driver, in screen space) drawn in one 2-D batch with the pass's main
// states, so that both sides fill the same pixels; reported as a ratio (pass / batch; aim: 3 or
// less). Then the pass with the pools a tenth to wholly full, each against its own triangles in
// one batch, in the process's CPU time: the pass costs the same against its drawing at every
// fullness (aim: the highest ratio within 1.5 times the lowest), and its cost a triangle is
// printed beside.
#include "bench/effect_stand_in.h"
#include "bench/ratio_reporter.h"
#include "engine/core/camera.h"
#include "engine/core/d3d/device.h"
#include "engine/core/engine.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/random.h"
#include "engine/world/world_plugin.h"
#include "game/effects/effects.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objectupdate.h"
#include "game/objects/sky.h"
#include "game/objects/water.h"
#include "platform/crt/heap.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"

#include <SDL.h>
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

struct Bench {
    TvCamera* camera = nullptr;
    TvFrame* frame = nullptr;
    TvRaster* fb = nullptr;
    TvRaster* zb = nullptr;
    HWND window = nullptr;
    bool ok = false;
    std::vector<MV2CoronaLight> lights = std::vector<MV2CoronaLight>(120);
    size_t coronas = 0; // lights queued a pass
    // The triangles of a pass as they reach the driver, in screen space, for the pools a tenth
    // to wholly full ([10]: full), and a texture of the pass to draw them with.
    std::vector<TvIm2DVertex> same[11];
    std::vector<TvIm2DVertex>* capturing = nullptr;
    TvRaster* texture = nullptr;

    Bench() {
        TvD3DGetDeviceRecord()->deviceControl = TvDeviceControl;
        if (!TvEngineInit(nullptr) || !EffectBenchAttach() || !TvEngineOpen(&window) ||
            !TvEngineSetVideoMode(1) || !TvEngineStart())
            return;
        camera = TvCameraCreate();
        frame = TvFrameCreate();
        fb = TvRasterCreate(640, 480, 0, kTvRasterTypeCamera);
        zb = TvRasterCreate(640, 480, 0, kTvRasterTypeZBuffer);
        if (!camera || !frame || !fb || !zb) return;
        TvCameraSetFrame(camera, frame);
        TvCameraSetRaster(camera, fb);
        TvCameraSetZRaster(camera, zb);
        TvCameraSetNearClipPlane(camera, 0.1f);
        TvCameraSetFarClipPlane(camera, 30.0f);
        TvMatrix* m = TvFrameGetMatrix(frame);
        m->right = {1, 0, 0}; // up x at, as the game's cameras have it
        m->up = {0, 1, 0};
        m->at = {0, 0, 1};
        m->pos = {0, 0, 0};
        TvFrameUpdateObjects(frame);
        gMV2MainCamera = camera;
        gMV2FarClip.distance = 30.0f;
        gMV2FarClip.inverse = 1.0f / 30.0f;
        gMV2FrameTimer.ticks = 1.0f;
        MV2SetWaterHeight(1000.0f);
        TvTextureSetReadCallBack(EffectBenchTexture);
        if (!MV2InitialiseObjects() || !MV2InitialiseSFX() || !MV2InitialiseExplosions() ||
            !MV2InitialiseBubbles() || !MV2InitialiseFireballs() || !MV2InitialiseSparks() ||
            !MV2InitialiseGravel())
            return;
        MV2ObjectType* carrier = MV2GetObjectType(kMV2CarrierType);
        carrier->model = EffectBenchDot();
        carrier->words[7] = kMV2TypeModelLoaded;
        Fill();
        ok = Capture();
    }
    ~Bench() {
        MV2DestroyAllObjects();
        TvEngineStop();
        TvEngineClose();
        TvEngineTerm();
    }

    // Every pool filled to `tenths` tenths of its size (rounded up), in view of the camera;
    // what an earlier fill left goes first.
    void Fill(int32_t tenths = 10) {
        // No world holds the sparks' carriers here, so MV2DestroyAllObjects leaves them: each
        // goes with its flash, as when the game takes a flash back for a new one. Left, they
        // piled up a refill after another, each holding a reference to the dot's geometry,
        // whose count wrapped after some thousands of refills and freed it twice at the end.
        for (int32_t i = 0; i < kMV2Sparks; i++) {
            MV2SparkRecord* r = MV2FirstSpark();
            if (!r || !r->carrier || !MV2ObjectHandleAlive(r->carrierHandle)) break;
            MV2ObjectSendMessage(r->carrier, 4, 0, 0);
        }
        MV2DestroyAllObjects();
        MV2ResetExplosions();
        MV2ResetBubbles();
        MV2ResetFireballs();
        MV2ResetFlak();
        MV2InitialiseSparks();
        auto share = [tenths](int32_t pool) { return (pool * tenths + 9) / 10; };
        MV2InViewUpdateFlag = 1;
        for (int32_t i = 0; i < share(kMV2Explosions); i++) {
            const float at[3] = {float(i % 5) - 2.0f, float(i / 5) - 0.5f, 12.0f};
            MV2CreateExplosion(at, 1.0f, 0.0f, nullptr, uint32_t(i), 1);
        }
        for (int32_t i = 0; i < share(kMV2Bubbles); i++) {
            const float at[3] = {float(i % 10) * 0.4f - 2.0f, float(i / 10) * 0.4f - 1.5f, 8.0f};
            MV2CreateBubble(at, nullptr, 0.1f);
        }
        for (int32_t i = 0; i < share(kMV2Fireballs); i++) {
            const float at[3] = {float(i % 10) * 0.4f - 2.0f, float(i / 10) * 0.4f - 1.5f, 9.0f};
            MV2CreateFireball(at, nullptr, 0.3f, nullptr, 0.0f, 200);
        }
        for (int32_t i = 0; i < share(kMV2FlakBursts); i++) {
            const float at[3] = {float(i % 8) - 4.0f, float(i / 8) - 2.0f, 14.0f};
            MV2CreateFlak(at, 0.5f, 100000, kMV2FlakCopyPoint | kMV2FlakKeep);
        }
        const float up[3] = {0, 0, -1};
        for (int32_t i = 0; i < share(kMV2Sparks); i++) {
            const float at[3] = {float(i % 5) - 2.0f, float(i / 5) - 2.0f, 10.0f};
            MV2CreateSparks(at, up, 0);
        }
        MV2InViewUpdateFlag = 0;
        coronas = share(int32_t(lights.size()));
        for (size_t i = 0; i < lights.size(); i++)
            lights[i] = {1.0f, 0.8f, 0.5f, 0.3f, 1.0f, 0x1004};
    }

    bool Begin() {
        static const TvRGBA black = {0, 0, 0, 255};
        return TvCameraBeginUpdate(camera) && TvCameraClear(camera, &black, 3);
    }

    void PassFrame() {
        Begin();
        for (size_t i = 0; i < coronas; i++) {
            const TvV3d at{float(i % 12) * 0.5f - 3.0f, float(i / 12) * 0.5f - 2.5f, 11.0f};
            MV2QueueCorona(&lights[i], &at);
        }
        MV2RenderEffects(camera);
        TvCameraEndUpdate(camera);
    }

    // The pass's triangles in one batch, with the pass's main states: textured, blended
    // additively, depth-tested without depth writes, without fog.
    void BatchFrame(int32_t tenths = 10) {
        Begin();
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(texture));
        TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
        TvRenderStateSet(kTvRenderStateSrcBlend, 2);
        TvRenderStateSet(kTvRenderStateDestBlend, 2);
        TvRenderStateSet(kTvRenderStateZWriteEnable, 0);
        TvRenderStateSet(kTvRenderStateFogEnable, 0);
        std::vector<TvIm2DVertex>& v = same[tenths];
        TvIm2DRenderPrimitive(kTvPrimitiveTriangleList, v.data(), int32_t(v.size()));
        TvCameraEndUpdate(camera);
    }

    static Bench* counting;
    static int32_t (*drawThrough)(int32_t, TvIm2DVertex*, int32_t, uint16_t*, int32_t);
    // Keeps each triangle drawn, in list order.
    static int32_t Count(int32_t type, TvIm2DVertex* v, int32_t count, uint16_t* idx, int32_t n) {
        std::vector<TvIm2DVertex>& out = *counting->capturing;
        const bool list = type == kTvPrimitiveTriangleList;
        for (int32_t k = 0; k + 2 < n; k += list ? 3 : 1) {
            const int32_t a = type == kTvPrimitiveTriangleFan ? 0 : k;
            for (int32_t i : {a, k + 1, k + 2}) out.push_back(v[idx[i]]);
        }
        intptr_t raster = 0;
        TvRenderStateGet(kTvRenderStateTextureRaster, &raster);
        if (!counting->texture && raster) counting->texture = reinterpret_cast<TvRaster*>(raster);
        return drawThrough(type, v, count, idx, n);
    }

    // The triangles of one pass, caught at the driver's 2-D slot.
    void CaptureTriangles(std::vector<TvIm2DVertex>* out) {
        TvDeviceRecord& record = TV_ENGINE->deviceRecord;
        counting = this;
        capturing = out;
        out->clear();
        drawThrough = record.im2DIndexedPrimitive;
        record.im2DIndexedPrimitive = Count;
        PassFrame();
        record.im2DIndexedPrimitive = drawThrough;
    }

    // The triangles of a pass at each tenth of fullness; the pools are left full.
    bool Capture() {
        for (int32_t tenths = 1; tenths <= 10; tenths++) {
            Fill(tenths);
            CaptureTriangles(&same[tenths]);
        }
        std::printf("effect pass: %d triangles drawn\n", Triangles(10));
        return Triangles(1) > 0 && texture;
    }

    int32_t Triangles(int32_t tenths) const {
        return int32_t(same[tenths].size() / 3);
    }

    void EmptyFrame() {
        Begin();
        TvCameraEndUpdate(camera);
    }
};
Bench* Bench::counting = nullptr;
int32_t (*Bench::drawThrough)(int32_t, TvIm2DVertex*, int32_t, uint16_t*, int32_t) = nullptr;

Bench* g_bench = nullptr;
double g_seconds[2] = {0, 0};

void BM_EffectPassAgainstOneBatch(benchmark::State& state) {
    if (!g_bench || !g_bench->ok) {
        state.SkipWithError("the effect pools could not be filled on the stand-in");
        return;
    }
    MeasureInTurn(
        state, [] { g_bench->PassFrame(); }, [] { g_bench->BatchFrame(); }, EffectBenchFinish,
        "pass ms", "batch ms", g_seconds);
}
BENCHMARK(BM_EffectPassAgainstOneBatch)->Unit(benchmark::kMillisecond)->MinTime(BenchSeconds(3.0))->UseRealTime();

// Seconds of the process's CPU time a frame: [0][0] with nothing drawn; [0][k] the pass with the
// pools k tenths full, [1][k] its triangles in one batch. g_tenthRatios[k]: the median over the
// iterations of what the pass adds to the empty frame over what its batch adds, a spike falling
// on one iteration only.
double g_tenths[2][11] = {};
double g_tenthRatios[11] = {};

// The CPU time the process has used (the software rasteriser's threads, if any, too), in seconds.
double ProcessSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The pass with the pools a tenth to wholly full, each against its triangles in one batch, and a
// frame that draws nothing, all in turn within each iteration (the pools are filled again,
// untimed, before each pass). Each side is the work it makes, the process's CPU time: on a
// machine whose other programs share the cores a frame's wall time also holds their turns, which
// fall more often within a longer frame, and made the fuller pools' passes look dearer a
// triangle than they are. Both sides are counted above the empty frame (the clear and the
// camera's update they share), and a pass's cost per triangle is what it adds to the empty
// frame, over the triangles it draws.
void BM_EffectPassAcrossFullness(benchmark::State& state) {
    if (!g_bench || !g_bench->ok) {
        state.SkipWithError("the effect pools could not be filled on the stand-in");
        return;
    }
    double times[2][11] = {};
    std::vector<double> ratios[11];
    auto timed = [](auto&& frame) {
        const double start = ProcessSeconds();
        frame();
        EffectBenchFinish();
        return ProcessSeconds() - start;
    };
    for (auto _ : state) {
        const double empty = timed([] { g_bench->EmptyFrame(); });
        times[0][0] += empty;
        for (int32_t k = 1; k <= 10; k++) {
            g_bench->Fill(k);
            const double pass = timed([] { g_bench->PassFrame(); });
            const double batch = timed([k] { g_bench->BatchFrame(k); });
            times[0][k] += pass;
            times[1][k] += batch;
            if (batch > empty) ratios[k].push_back(std::max(pass - empty, 0.0) / (batch - empty));
        }
    }
    g_bench->Fill();
    for (int32_t side = 0; side < 2; side++)
        for (int32_t k = 0; k <= 10; k++)
            g_tenths[side][k] = times[side][k] / double(state.iterations());
    for (int32_t k = 1; k <= 10; k++) {
        std::vector<double>& r = ratios[k];
        std::nth_element(r.begin(), r.begin() + ptrdiff_t(r.size() / 2), r.end());
        g_tenthRatios[k] = r.empty() ? 0 : r[r.size() / 2];
    }
}
// Its iterations run for six seconds of CPU time, however busy the machine.
BENCHMARK(BM_EffectPassAcrossFullness)->Unit(benchmark::kMillisecond)->MinTime(BenchSeconds(6.0));

void PrintFullness() {
    if (!g_bench || g_tenths[0][10] <= 0) return;
    double lowest = 0, highest = 0;
    std::printf("effect pass across pool fullness (an empty frame: %.3f ms):\n",
                g_tenths[0][0] * 1e3);
    for (int32_t k = 1; k <= 10; k++) {
        const int32_t n = g_bench->Triangles(k);
        const double each = n > 0 ? (g_tenths[0][k] - g_tenths[0][0]) / double(n) : 0;
        const double ratio = g_tenthRatios[k];
        std::printf("  %3d%% full: %5d triangles, pass %.3f ms, one batch %.3f ms of CPU, ratio "
                    "%.2f (median); %.2f us a triangle (the batch: %.2f)\n",
                    k * 10, n, g_tenths[0][k] * 1e3, g_tenths[1][k] * 1e3, ratio, each * 1e6,
                    (g_tenths[1][k] - g_tenths[0][0]) / double(n) * 1e6);
        if (k == 1 || ratio < lowest) lowest = ratio;
        if (k == 1 || ratio > highest) highest = ratio;
    }
    if (lowest > 0)
        std::printf("ratio highest / lowest pass / batch across fullness: %.2f (aim: 1.5 or "
                    "less)\n",
                    highest / lowest);
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The heap keeps what it was given, as the program's does: the software rasteriser takes
    // its frame's bins in 64 KiB blocks and gives them back when the frame is drawn, and the C
    // library handed the top of the heap back to the system after each frame whose blocks lay
    // there (as they did after each refill of the pools), so that the next frame faulted its
    // pages in again: some 2,300 page faults an iteration, falling on the fuller pools' passes
    // more often, which made them look up to 2.7 times dearer against their batch than the
    // emptier ones. A frame's work is what both sides measure.
    PlatformKeepFreedHeap();
    Bench* bench = new Bench();
    g_bench = bench;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    EffectBenchPrintRatio("effect pass", g_seconds, 3.0);
    PrintFullness();
    benchmark::Shutdown();
    delete bench;
    return 0;
}
