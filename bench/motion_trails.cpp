// Motion trails: one update and one draw of 96 trails holding the whole pool of 1,500 points
// on the Direct3D stand-in, against the same number of triangles drawn pre-built in one
// immediate-mode batch; reported as a ratio (trails / batch).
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
#include "game/effects/effectbase.h"
#include "game/effects/effects.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/sky.h"
#include "game/objects/water.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"

#include <SDL.h>
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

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
    std::vector<TvIm3DVertex> batch;
    static TvRaster* texture; // the trails' own

    // Any step that fails returns with ok still false, and the benchmark then skips itself instead
    // of timing a half-built scene.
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
        gMV2EffectCamera = camera;
        // The game's far clip record repeats the camera's far plane of 30 and holds its
        // reciprocal, so distance, inverse and the camera must change together.
        gMV2FarClip.distance = 30.0f;
        gMV2FarClip.inverse = 1.0f / 30.0f;
        // Far above the trails, whose heights run from -2 to 1.5.
        MV2SetWaterHeight(1000.0f);
        TvTextureSetReadCallBack(EffectBenchTexture);
        if (!MV2InitialiseObjects() || !MV2InitialiseMTrails()) return;
        // Fill creates its owners from this type, so the model and the loaded mark must be in
        // place before it runs.
        MV2ObjectType* owner = MV2GetObjectType(kMV2CarrierType);
        owner->model = EffectBenchDot();
        owner->words[7] = kMV2TypeModelLoaded;
        Fill();
        // Capture draws its trail frame while ticks is still 1, and takes the batch from the
        // points as that update leaves them. Ticks may only go to zero after it.
        ok = Capture();
        gMV2FrameTimer.ticks = 0.0f; // the points stay: every frame draws the same pool
    }
    ~Bench() {
        // Trails and objects go while the engine still runs; the engine calls then undo start,
        // open and init in reverse.
        MV2ShutdownMTrails();
        MV2DestroyAllObjects();
        TvEngineStop();
        TvEngineClose();
        TvEngineTerm();
    }

    // 96 trails across the view, each 16 points long, until the point pool is used up.
    void Fill() {
        gMV2FrameTimer.ticks = 1.0f;
        for (int32_t i = 0; i < kMV2MTrails; i++) {
            const float at[3] = {0, 0, 0};
            MV2Object* o = MV2CreateObject(kMV2CarrierType, at, nullptr);
            if (!o) return;
            // Twelve trails to a row, 0.5 apart: trail 13 is in column 1 of row 1, at x = -2.5, y
            // = -1.5, z = 6.
            TvMatrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                          {float(i % 12) * 0.5f - 3.0f, float(i / 12) * 0.5f - 2.0f, 6.0f}, 3, 0};
            MV2EmitMTrail(uintptr_t(o), o->handle, 0, 1.0f, &m);
            // Sixteen steps of 0.5 carry the trail from z = 6 to z = 14, well inside the far plane
            // at 30. The object, handle and 0 stay the same in each call, so the steps extend one
            // trail.
            for (int32_t step = 0; step < 16; step++) {
                m.pos.z += 0.5f;
                MV2EmitMTrail(uintptr_t(o), o->handle, 0, 1.0f, &m);
            }
        }
    }

    bool Begin() {
        static const TvRGBA black = {0, 0, 0, 255};
        return TvCameraBeginUpdate(camera) && TvCameraClear(camera, &black, 3);
    }

    void TrailFrame() {
        Begin();
        MV2UpdateMTrails();
        MV2DrawMTrails(camera);
        TvCameraEndUpdate(camera);
    }

    // Has the same clear and camera update as TrailFrame, so the ratio compares only what lies
    // between. It needs the texture that Count noted during an earlier trail frame.
    void BatchFrame() {
        Begin();
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(texture));
        if (TvIm3DTransform(batch.data(), int32_t(batch.size()), nullptr, kTvIm3DVertexUV)) {
            TvIm3DRenderPrimitive(kTvPrimitiveTriangleList);
            TvIm3DEnd();
        }
        TvCameraEndUpdate(camera);
    }

    static int32_t triangles;
    static int32_t (*drawThrough)(int32_t, TvIm2DVertex*, int32_t, uint16_t*, int32_t);
    // Stands in for the driver's indexed draw, adds up triangles, then passes the call on. Six
    // indices make 2 triangles as a list, but 4 as any other type, which is counted as a strip or
    // fan. It also notes the texture bound at the time; the last draw wins.
    static int32_t Count(int32_t type, TvIm2DVertex* v, int32_t count, uint16_t* idx, int32_t n) {
        triangles += type == kTvPrimitiveTriangleList ? n / 3 : n - 2;
        intptr_t raster = 0;
        TvRenderStateGet(kTvRenderStateTextureRaster, &raster);
        texture = reinterpret_cast<TvRaster*>(raster);
        return drawThrough(type, v, count, idx, n);
    }

    // The triangles that reach the driver's 2-D slot in one frame of `frame`.
    template <class Frame> int32_t Drawn(Frame frame) {
        TvDeviceRecord& record = TV_ENGINE->deviceRecord;
        triangles = 0;
        // The slot is swapped for this one frame only, so the timed frames run without the
        // counting.
        drawThrough = record.im2DIndexedPrimitive;
        record.im2DIndexedPrimitive = Count;
        frame();
        record.im2DIndexedPrimitive = drawThrough;
        return triangles;
    }

    // The batch: the trails' own triangles, laid out as the draw lays them (each turned to face
    // the camera, which culls those that face away). The batch must draw as many triangles as a
    // trail frame does.
    bool Capture() {
        const int32_t drawn = Drawn([this] { TrailFrame(); });
        // Read after the frame above, whose update may change the pool.
        const int32_t points = MV2LiveMTrailPoints();
        const TvV3d eye = TvFrameGetMatrix(frame)->pos;
        for (MV2MTrail* t = MV2FirstMTrail(); t; t = MV2NextMTrail(t))
            for (MV2MTrailPoint* p = t->newest; p; p = p->trailNext) {
                // Swapping left and right reverses the winding of a triangle that faces away. The
                // texture coordinates stay with the vertex's place in the triangle, not with the
                // swapped point.
                const bool front = MV2MTrailPointFaces(p, eye);
                batch.push_back({p->tip, 0, 1, 192, 192, 192, 255});
                batch.push_back({front ? p->left : p->right, 0.5f, 0, 192, 192, 192, 255});
                batch.push_back({front ? p->right : p->left, 1, 1, 192, 192, 192, 255});
            }
        const int32_t batched = Drawn([this] { BatchFrame(); });
        std::printf("motion trails: %d points in the pool, %d triangles drawn, %d in the batch\n",
                    points, drawn, batched);
        // With unequal counts the two sides would do different work and the ratio would mean
        // nothing.
        return points > 0 && drawn > 0 && batched == drawn;
    }
};

int32_t Bench::triangles = 0;
TvRaster* Bench::texture = nullptr;
int32_t (*Bench::drawThrough)(int32_t, TvIm2DVertex*, int32_t, uint16_t*, int32_t) = nullptr;

Bench* g_bench = nullptr;
// Trails first, then batch, in the order the two sides are handed to MeasureInTurn.
double g_seconds[2] = {0, 0};

void BM_MotionTrailsAgainstOneBatch(benchmark::State& state) {
    if (!g_bench || !g_bench->ok) {
        state.SkipWithError("the motion trails could not be filled on the stand-in");
        return;
    }
    MeasureInTurn(
        state, [] { g_bench->TrailFrame(); }, [] { g_bench->BatchFrame(); }, EffectBenchFinish,
        "trails ms", "batch ms", g_seconds);
}
BENCHMARK(BM_MotionTrailsAgainstOneBatch)->Unit(benchmark::kMillisecond)->MinTime(BenchSeconds(3.0))->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a driver already chosen in the environment. This must come before
    // Bench, which opens the window.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Bench* bench = new Bench();
    g_bench = bench;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    EffectBenchPrintRatio("motion trails", g_seconds, 2.0);
    benchmark::Shutdown();
    // Deleted by hand, so the engine closes after the last report and before main returns.
    delete bench;
    return 0;
}
