// 100,000 textured, Gouraud-shaded, z-tested screen-space triangles a frame at 640 x 480:
// through the Direct3D stand-in's DrawIndexedPrimitive, and the same triangles drawn with
// plain OpenGL calls in the same context, reported as a ratio (stand-in / plain; aim: 1.3 or
// less) measured with both in turn.
#include "bench/ratio_reporter.h"
#include "platform/ddraw/d3d.h"

#include <SDL.h>
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Each triangle is 20 by 20 pixels over 2, about 200 pixels, so a frame rasterises some 20 million
// pixels, about 65 times the 307,200 on the screen. Fill cost therefore weighs on both sides of
// the ratio as well as the cost of the calls.
constexpr int kTriangles = 100000;
// kTriangles must stay a multiple of this: both Frame methods draw kTriangles / kPerBatch whole
// batches (100 here), and a remainder would be left undrawn yet still counted in triangles/s.
constexpr int kPerBatch = 1000; // triangles per call: 3000 vertices, within 16-bit indices

struct Scene {
    std::vector<D3DTLVERTEX> vertices;
    std::vector<WORD> indices; // one batch's indices, the same for every batch
};

// Built once, on the first call, from a fixed seed, so both sides draw the same triangles and each
// frame repeats the last. main calls it before any timing so that the building falls in no
// measurement.
const Scene& TheScene() {
    static Scene s = [] {
        Scene scene;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // Drops the low 8 bits, the least random ones of a generator of this kind, and returns
            // 16 bits, 0 to 65535.
            return (seed >> 8) & 0xFFFF;
        };
        for (int t = 0; t < kTriangles; ++t) {
            // The margin of 24 leaves room for the 20-pixel legs: x is at most 615, so its far
            // corner is at 635, and y at most 455, so 475. No triangle crosses the screen's edge,
            // which is what lets StandIn::Frame pass D3DDP_DONOTCLIP.
            float x = static_cast<float>(next() % (kWidth - 24));
            float y = static_cast<float>(next() % (kHeight - 24));
            // At most 999 / 1001, about 0.998, so every triangle lies nearer than the cleared
            // depth. One z serves all three corners.
            float z = static_cast<float>(next() % 1000) / 1001.0f;
            // Reciprocal w falls with depth: 1 at z = 0, about 0.2 at the farthest z.
            float rhw = 1.0f / (1.0f + z * 4.0f);
            for (int k = 0; k < 3; ++k) {
                // Opaque alpha; the first 16-bit draw fills red and green, the low byte of the
                // second fills blue. Each corner has its own colour, so Gouraud shading has
                // something to interpolate.
                D3DCOLOR c = 0xFF000000 | (next() << 8) | (next() & 0xFF);
                float dx = k == 1 ? 20.0f : 0.0f, dy = k == 2 ? 20.0f : 0.0f;
                scene.vertices.push_back(
                    {x + dx, y + dy, z, rhw, c, 0xFF000000, dx / 20.0f, dy / 20.0f});
            }
        }
        for (int i = 0; i < kPerBatch * 3; ++i)
            scene.indices.push_back(static_cast<WORD>(i));
        return scene;
    }();
    return s;
}

// ---- The stand-in ----

struct StandIn {
    IDirectDraw4* dd = nullptr;
    IDirect3D3* d3d = nullptr;
    IDirectDrawSurface4 *target = nullptr, *z = nullptr, *texture = nullptr;
    IDirect3DDevice3* device = nullptr;
    // Set only at the end of the constructor. An early return leaves it false, with the pointers
    // not yet reached still null, which the destructor checks for.
    bool ok = false;

    StandIn() {
        IDirectDraw* first = nullptr;
        if (DirectDrawCreate(nullptr, &first, nullptr) != DD_OK) return;
        first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd));
        first->Release();
        dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d));
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = kWidth;
        d.dwHeight = kHeight;
        d.ddsCaps.dwCaps = 0x6040;
        if (dd->CreateSurface(&d, &target, nullptr) != DD_OK) return;
        // The one descriptor is reused for all three surfaces: the target is made without a pixel
        // format, while the depth buffer and the texture each set their own.
        d.dwFlags |= DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = 0x26000;
        d.ddpfPixelFormat = DDrawZFormat(16);
        // The depth buffer is attached to the target before CreateDevice, because a Direct3D
        // device takes its depth buffer from the target it is created on.
        if (dd->CreateSurface(&d, &z, nullptr) != DD_OK || target->AddAttachedSurface(z) != DD_OK)
            return;
        d.dwWidth = d.dwHeight = 64;
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        d.ddpfPixelFormat = DDrawRgbFormat(16, 0, 5, 6, 5);
        if (dd->CreateSurface(&d, &texture, nullptr) != DD_OK) return;
        DDSURFACEDESC2 l = {};
        l.dwSize = sizeof l;
        texture->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
        // A checkerboard of 8 by 8 squares: texel (8, 0) gives 8 ^ 0 = 8 and is white, (8, 8)
        // gives 0 and is grey. Rows are stepped in bytes by lPitch, which may exceed the 128 bytes
        // of 64 texels. 0x8410 in 5-6-5 is 16, 32, 16, close to the 132 of 255 that PlainGl
        // writes.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch)[x] =
                    ((x ^ y) & 8) ? 0xFFFF : 0x8410;
        texture->Unlock(nullptr);
        if (d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device, nullptr) != DD_OK) return;
        IDirect3DTexture2* t = nullptr;
        texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t));
        device->SetTexture(0, t);
        t->Release();
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
        device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        ok = true;
    }
    // Runs after a failed construction too, since an early return from the constructor still
    // leaves a complete object. The device goes before the surfaces it draws with, and the
    // DirectDraw object last.
    ~StandIn() {
        if (device) device->Release();
        if (texture) texture->Release();
        if (z) z->Release();
        if (target) target->Release();
        if (d3d) d3d->Release();
        if (dd) dd->Release();
    }

    void Frame() {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        // The farthest value of a 16-bit depth buffer. Without this fill the depths of the
        // previous, identical frame would stay, and the less-or-equal test would reject all but
        // the frontmost pixels, making later frames cheaper.
        fx.dwFillDepth = 0xFFFF;
        z->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx);
        target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        const Scene& s = TheScene();
        device->BeginScene();
        // Each call is given its own 3000 vertices by pointer, so indices 0 to 2999 serve every
        // batch. The casts are there because the interface takes non-const pointers.
        for (int b = 0; b < kTriangles / kPerBatch; ++b)
            device->DrawIndexedPrimitive(
                D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX,
                const_cast<D3DTLVERTEX*>(&s.vertices[static_cast<size_t>(b) * kPerBatch * 3]),
                kPerBatch * 3, const_cast<WORD*>(s.indices.data()), kPerBatch * 3,
                D3DDP_WAIT | D3DDP_DONOTCLIP);
        device->EndScene();
    }
};

// ---- Plain OpenGL in the stand-in's context ----

#define PLAIN_GL(X)                                                                                \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                       \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                     \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                       \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                           \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                             \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                         \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                         \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                           \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                     \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                 \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                       \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                 \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                 \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                           \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                           \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                 \
    X(PFNGLVIEWPORTPROC, glViewport)                                                               \
    X(PFNGLENABLEPROC, glEnable)                                                                   \
    X(PFNGLDISABLEPROC, glDisable)                                                                 \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                             \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                             \
    X(PFNGLCLEARPROC, glClear)                                                                     \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                           \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                           \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                       \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                     \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                         \
    X(PFNGLFINISHPROC, glFinish)

// The comparison side. PLAIN_GL is expanded twice, once to declare a null pointer member for each
// entry point and once to load it, so the gl calls inside the struct go through these members. A
// new call needs a new line in the list.
struct PlainGl {
#define DECLARE(type, name) type name = nullptr;
    PLAIN_GL(DECLARE)
#undef DECLARE
    GLuint program = 0, fbo = 0, vao = 0, vbo = 0, ibo = 0, texture = 0;
    bool ok = false;

    PlainGl() {
#define LOAD(type, name)                                                                           \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                                   \
    if (!name) return;
        // Needs a current context. The first entry point not found ends the constructor with ok
        // false, before any of the pointers is called.
        PLAIN_GL(LOAD)
#undef LOAD
        const char* vs = R"(#version 330 core
layout(location = 0) in vec4 p;
layout(location = 1) in vec4 c;
layout(location = 2) in vec2 t;
out vec4 vc;
out vec2 vt;
void main() {
    float w = 1.0 / p.w;
    gl_Position = vec4(((p.x + 0.5) / 320.0 - 1.0) * w, ((p.y + 0.5) / 240.0 - 1.0) * w,
                       (p.z * 2.0 - 1.0) * w, w);
    vc = c;
    vt = t;
})";
        const char* fs = R"(#version 330 core
in vec4 vc;
in vec2 vt;
uniform sampler2D tex;
out vec4 o;
void main() { o = texture(tex, vt) * vc; })";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(v);
        glCompileShader(f);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);

        GLuint color = 0, depth = 0;
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenTextures(1, &depth);
        glBindTexture(GL_TEXTURE_2D, depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kWidth, kHeight, 0, GL_DEPTH_COMPONENT,
                     GL_FLOAT, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);

        std::vector<uint8_t> texels(64 * 64 * 4);
        for (int i = 0; i < 64 * 64; ++i) {
            uint8_t g = (((i % 64) ^ (i / 64)) & 8) ? 255 : 132;
            texels[i * 4] = texels[i * 4 + 1] = texels[i * 4 + 2] = g;
            texels[i * 4 + 3] = 255;
        }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        // Only level 0 is supplied and the default minifying filter expects mipmaps, so without
        // this line the texture would be incomplete and not sample as intended.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        glGenVertexArrays(1, &vao);
        // The vertex array records the attribute layout, the vertex buffer each attribute reads
        // and the element buffer binding, but not the GL_ARRAY_BUFFER binding itself. That is why
        // Frame binds vbo again before filling it, and not ibo.
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        const GLsizei stride = sizeof(D3DTLVERTEX);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as blue, green, red, alpha.
        // GL_BGRA puts the channels in order, and GL_TRUE scales the bytes to 0 to 1.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(D3DTLVERTEX, color)));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(D3DTLVERTEX, tu)));
        for (GLuint i = 0; i < 3; ++i)
            glEnableVertexAttribArray(i);
        ok = true;
    }

    void Frame() {
        const Scene& s = TheScene();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        glUseProgram(program);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        // A sampler object left bound to unit 0 would override the filters set on the texture
        // itself.
        glBindSampler(0, 0);
        glUniform1i(glGetUniformLocation(program, "tex"), 0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Must precede glClear, which leaves the depth buffer untouched while depth writes are
        // off.
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLsizeiptr vbytes = kPerBatch * 3 * sizeof(D3DTLVERTEX);
        const GLsizeiptr ibytes = kPerBatch * 3 * sizeof(WORD);
        for (int b = 0; b < kTriangles / kPerBatch; ++b) {
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBufferData(GL_ARRAY_BUFFER, vbytes,
                         &s.vertices[static_cast<size_t>(b) * kPerBatch * 3], GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, s.indices.data(), GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, kPerBatch * 3, GL_UNSIGNED_SHORT, nullptr);
        }
    }
};

StandIn* g_standIn = nullptr;
PlainGl* g_plain = nullptr;
// Filled by BM_StandInAgainstPlainInTurn and read by main for the ratio; both stay 0 if that
// benchmark is skipped or filtered out.
double g_seconds[2] = {0, 0};

// Waits until OpenGL has carried out everything issued so far; without it a frame's time would
// cover little more than queueing the calls. The entry point is looked up on the first call only,
// so a context must be current by then; the benchmarks check ok first.
void Finish() {
    static auto finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
    finish();
}

template <class F> void Measure(benchmark::State& state, F frame) {
    for (auto _ : state) {
        frame();
        Finish();
    }
    // kIsRate divides the total by the elapsed time: 200 frames in 2 seconds give 100,000 * 200 /
    // 2 = 10 million triangles/s.
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(kTriangles) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void BM_StandInDrawIndexedPrimitive(benchmark::State& state) {
    if (!g_standIn || !g_standIn->ok) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    Measure(state, [] { g_standIn->Frame(); });
}

void BM_PlainOpenGl(benchmark::State& state) {
    if (!g_plain || !g_plain->ok) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    Measure(state, [] { g_plain->Frame(); });
}

// Both in turn within each iteration, so that a change in the machine's load falls on both
// alike; the ratio printed at the end comes from this one.
void BM_StandInAgainstPlainInTurn(benchmark::State& state) {
    if (!g_standIn || !g_standIn->ok || !g_plain || !g_plain->ok) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    MeasureInTurn(
        state, [] { g_standIn->Frame(); }, [] { g_plain->Frame(); }, [] { Finish(); }, "stand-in ms",
        "plain ms", g_seconds);
}

// Real time is used because drawing may run on the GPU or on driver threads, which this thread's
// CPU time would not show.
BENCHMARK(BM_StandInDrawIndexedPrimitive)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(BenchSeconds(2.0))
    ->UseRealTime();
BENCHMARK(BM_PlainOpenGl)->Unit(benchmark::kMillisecond)->MinTime(BenchSeconds(2.0))->UseRealTime();
// Twice the minimum time of the others, as each iteration draws a frame of both sides.
BENCHMARK(BM_StandInAgainstPlainInTurn)->Unit(benchmark::kMillisecond)->MinTime(BenchSeconds(4.0))->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a driver already chosen in the environment. This has to come before
    // StandIn is built, as SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TheScene();
    StandIn standIn;
    g_standIn = &standIn;
    PlainGl* plain = nullptr;
    if (standIn.ok) plain = new PlainGl(); // the stand-in made its context current
    g_plain = plain;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Comes after the run, which is what fills g_seconds.
    PrintRatioInTurn("stand-in / plain OpenGL", g_seconds, 1.3);
    benchmark::Shutdown();
    // Goes before standIn, whose destructor runs when main returns.
    delete plain;
    return 0;
}
