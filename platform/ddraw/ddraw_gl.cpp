#include "platform/ddraw/ddraw_gl.h"

#include "platform/ddraw/windowshots.h"
#include "platform/win32/win32_sdl.h"
#include "platform/winmm/winmm.h"

#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// OpenGL entry points, loaded through SDL so that EGL (headless) and GLX both work.
#define DDRAW_GL_FUNCTIONS(X)                                                                      \
    X(PFNGLGETSTRINGPROC, glGetString)                                                             \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                                           \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                         \
    X(PFNGLENABLEPROC, glEnable)                                                                   \
    X(PFNGLDISABLEPROC, glDisable)                                                                 \
    X(PFNGLVIEWPORTPROC, glViewport)                                                               \
    X(PFNGLSCISSORPROC, glScissor)                                                                 \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                           \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                           \
    X(PFNGLCLEARPROC, glClear)                                                                     \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                             \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                             \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                             \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                             \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                         \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                   \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                         \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                     \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                           \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                     \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                     \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)                                       \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                         \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                           \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                           \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                       \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                                 \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                                           \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                                           \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                           \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                           \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                           \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                     \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                 \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                 \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                 \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                       \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                     \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                         \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                               \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                       \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                         \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                             \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                           \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                             \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                             \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                             \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                             \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                           \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                       \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                                         \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                         \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                             \
    X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                                           \
    X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                               \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)                                   \
    X(PFNGLGETERRORPROC, glGetError)                                                               \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                     \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                           \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                       \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)

struct Gl {
#define DDRAW_GL_DECLARE(type, name) type name = nullptr;
    DDRAW_GL_FUNCTIONS(DDRAW_GL_DECLARE)
#undef DDRAW_GL_DECLARE
    // Offered by contexts with debug output (OpenGL 4.3 or KHR_debug); may be missing.
    PFNGLDEBUGMESSAGECALLBACKPROC glDebugMessageCallback = nullptr;
};

// Where OpenGL errors are reported (the test build fails the test on one); null: not checked.
DDrawGlErrorHandler g_errorHandler = nullptr;
// Whether draws with the same states are gathered (see DDrawGlDraw).
bool g_gathering = true;
// Off: draws, clears, copies and presents go nowhere (DDrawGlSetDrawing). MAROVANT_NO_DRAWING=1
// starts a program with drawing off (a replay run that shows the pictures change nothing of the
// game).
bool StartsDrawing() {
    const char* v = std::getenv("MAROVANT_NO_DRAWING");
    return !(v && *v && *v != '0');
}
bool g_drawing = StartsDrawing();
// MAROVANT_NO_DRAWING_UNTIL=ms keeps drawing off until the millisecond clock reaches ms: a long
// replay drawn only where its pictures are looked at.
uint32_t DrawingStarts() {
    const char* v = std::getenv("MAROVANT_NO_DRAWING_UNTIL");
    return v && *v ? uint32_t(std::strtoul(v, nullptr, 10)) : 0;
}
const uint32_t g_drawingStarts = DrawingStarts();
bool Drawing() {
    return g_drawing && (g_drawingStarts == 0 || int32_t(timeGetTime() - g_drawingStarts) >= 0);
}

// The drawing program comes in variants, one per combination of the states that change
// its code (texture, operations, alpha test, fog, shading); each is built on first use with
// those states as constants, so a draw runs only the code its states need.
const char* const kVertexShader = R"(
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec4 inSpecular;
layout(location = 3) in vec2 inUv;
uniform vec2 uScale;
DIFFUSE_QUALIFIER out vec4 vDiffuse;
#if FOG
out float vFog;
#endif
#if TEXTURED
UV_QUALIFIER out vec2 vUv;
#endif
void main() {
    // Screen position to clip space with w = 1 / rhw, so that interpolation is perspective
    // correct. Pixel centres sit on integer coordinates.
    float w = inPosition.w > 0.0 ? 1.0 / inPosition.w : 1.0;
    vec3 ndc = vec3((inPosition.x + 0.5) * uScale.x - 1.0, (inPosition.y + 0.5) * uScale.y - 1.0,
                    inPosition.z * 2.0 - 1.0);
    gl_Position = vec4(ndc * w, w);
    vDiffuse = inDiffuse;
#if FOG
    vFog = inSpecular.a;
#endif
#if TEXTURED
    vUv = inUv;
#endif
}
)";

const char* const kFragmentShader = R"(
DIFFUSE_QUALIFIER in vec4 vDiffuse;
#if FOG
in float vFog;
uniform vec4 uFogColor;
#endif
#if TEXTURED
UV_QUALIFIER in vec2 vUv;
uniform sampler2D uTex;
#endif
uniform float uAlphaRef;
out vec4 outColor;
void main() {
    vec4 diffuse = vDiffuse;
    vec4 texel = vec4(1.0);
#if TEXTURED
    texel = texture(uTex, vUv);
#if COLORKEY
    if (texel.a < 0.5) discard;
#endif
#if !TEXALPHA
    texel.a = 1.0;
#endif
#endif
#define ARG(which) ((which) == 2 ? texel : diffuse)
#if COLOROP == 2
    vec3 c = ARG(COLORARG1).rgb;
#elif COLOROP == 3
    vec3 c = ARG(COLORARG2).rgb;
#elif COLOROP == 4
    vec3 c = ARG(COLORARG1).rgb * ARG(COLORARG2).rgb;
#else
    vec3 c = diffuse.rgb;
#endif
#if ALPHAOP == 2
    float a = ARG(ALPHAARG1).a;
#elif ALPHAOP == 3
    float a = ARG(ALPHAARG2).a;
#elif ALPHAOP == 4
    float a = ARG(ALPHAARG1).a * ARG(ALPHAARG2).a;
#else
    float a = diffuse.a;
#endif
#if ALPHATEST
    float alpha = floor(a * 255.0 + 0.5);
#if ALPHATEST == 1
    discard;
#elif ALPHATEST == 2
    if (!(alpha < uAlphaRef)) discard;
#elif ALPHATEST == 3
    if (!(alpha == uAlphaRef)) discard;
#elif ALPHATEST == 4
    if (!(alpha <= uAlphaRef)) discard;
#elif ALPHATEST == 5
    if (!(alpha > uAlphaRef)) discard;
#elif ALPHATEST == 6
    if (!(alpha != uAlphaRef)) discard;
#elif ALPHATEST == 7
    if (!(alpha >= uAlphaRef)) discard;
#endif
#endif
#if FOG
    c = mix(uFogColor.rgb, c, vFog);
#endif
    outColor = vec4(c, a);
}
)";

// The states that select a program variant, packed into a key.
struct VariantState {
    bool textured, textureAlpha, colorKey, flat, perspective, fog;
    int colorOp, alphaOp, colorArg1, colorArg2, alphaArg1, alphaArg2, alphaTest;
};

struct Program {
    GLuint id = 0;
    GLint scale = -1, alphaRef = -1, fogColor = -1;
    float lastScale[2] = {0, 0};
    int lastAlphaRef = -1;
    D3DCOLOR lastFogColor = 0;
    bool fogSet = false;
};

struct Context {
    bool tried = false;
    bool ok = false;
    bool s3tc = false;
    SDL_Window* ownWindow = nullptr;
    // The window the context is current on, by id: the game may destroy its window while
    // surfaces still live, and a destroyed window's id no longer finds it.
    uint32_t currentId = 0;
    SDL_GLContext context = nullptr;
    Gl gl;
    std::map<uint64_t, Program> programs;
    // The kinds of draw (KindOf) drawn or readied with this context: its driver has their code.
    std::unordered_set<uint64_t> kinds;
    // The shape of each texture (ShapeBits), which the kind of a draw with it takes in.
    std::unordered_map<GLuint, uint8_t> shapes;
    // The layer's own textures of each shape that kinds of draw are readied with.
    GLuint readyTextures[8] = {};
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLuint sampler = 0;
    GLuint scratch = 0; // texture for pixels drawn into targets from memory
    // Framebuffers by (colour, depth) attachment pair.
    std::map<std::pair<GLuint, GLuint>, GLuint> framebuffers;
    DWORD samplerKey[5] = {};
    bool samplerValid = false;
    GLsizeiptr vboSize = 0, iboSize = 0; // storage of the stream buffers
    // Triangles of draws in a row with one set of states, waiting as an indexed list.
    struct Gathered {
        bool active = false;
        DDrawGlDrawState state = {};
        std::vector<D3DTLVERTEX> vertices;
        std::vector<GLuint> indices;
    } gathered;
};

Context g_ctx;

GLuint CompileShader(Gl& gl, GLenum type, const char* source) {
    GLuint shader = gl.glCreateShader(type);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "ddraw: shader compile failed: %s\n", log);
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Program variants built since the program started.
uint64_t g_programsBuilt = 0;

// Builds one program variant; 0 when it does not compile (reported on standard error).
GLuint BuildVariant(Gl& gl, const VariantState& v) {
    ++g_programsBuilt;
    char header[512];
    snprintf(header, sizeof header,
             "#version 330 core\n#define TEXTURED %d\n#define TEXALPHA %d\n#define COLORKEY %d\n"
             "#define FOG %d\n#define COLOROP %d\n#define ALPHAOP %d\n#define COLORARG1 %d\n"
             "#define COLORARG2 %d\n#define ALPHAARG1 %d\n#define ALPHAARG2 %d\n"
             "#define ALPHATEST %d\n#define DIFFUSE_QUALIFIER %s\n#define UV_QUALIFIER %s\n",
             v.textured, v.textureAlpha, v.colorKey, v.fog, v.colorOp, v.alphaOp, v.colorArg1,
             v.colorArg2, v.alphaArg1, v.alphaArg2, v.alphaTest, v.flat ? "flat" : "smooth",
             v.perspective ? "smooth" : "noperspective");
    std::string vsSource = std::string(header) + kVertexShader;
    std::string fsSource = std::string(header) + kFragmentShader;
    GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, vsSource.c_str());
    GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, fsSource.c_str());
    GLuint program = 0;
    if (vs && fs) {
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vs);
        gl.glAttachShader(program, fs);
        gl.glLinkProgram(program);
        GLint ok = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.glGetProgramInfoLog(program, sizeof log, nullptr, log);
            fprintf(stderr, "ddraw: program link failed: %s\n", log);
            gl.glDeleteProgram(program);
            program = 0;
        }
    }
    // The program keeps what it needs; the shaders go now.
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return program;
}

bool SetUpPipeline(Context& c) {
    Gl& gl = c.gl;
    gl.glGenVertexArrays(1, &c.vao);
    gl.glBindVertexArray(c.vao);
    gl.glGenBuffers(1, &c.vbo);
    gl.glGenBuffers(1, &c.ibo);
    gl.glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.ibo);
    const GLsizei stride = sizeof(D3DTLVERTEX);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(D3DTLVERTEX, sx)));
    gl.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<void*>(offsetof(D3DTLVERTEX, color)));
    gl.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<void*>(offsetof(D3DTLVERTEX, specular)));
    gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(D3DTLVERTEX, tu)));
    for (GLuint i = 0; i < 4; ++i)
        gl.glEnableVertexAttribArray(i);
    gl.glGenSamplers(1, &c.sampler);
    gl.glBindSampler(0, c.sampler);
    gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl.glEnable(GL_DEPTH_CLAMP);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

// A hidden window of the layer's own, for a context with no game window (or whose game window
// is gone).
SDL_Window* OwnWindow() {
    Context& c = g_ctx;
    if (!c.ownWindow) {
        c.ownWindow =
            SDL_CreateWindow("ddraw", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!c.ownWindow) fprintf(stderr, "ddraw: no window for OpenGL: %s\n", SDL_GetError());
    }
    return c.ownWindow;
}

void APIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                             const void*) {
    if (type == GL_DEBUG_TYPE_ERROR && g_errorHandler) g_errorHandler(message);
}

// Without debug output the error flag is polled after each operation that draws.
void CheckErrors(const char* where) {
    if (!g_errorHandler || g_ctx.gl.glDebugMessageCallback) return;
    for (GLenum e = g_ctx.gl.glGetError(); e != GL_NO_ERROR; e = g_ctx.gl.glGetError()) {
        char text[96];
        snprintf(text, sizeof text, "%s: OpenGL error 0x%04X", where, e);
        g_errorHandler(text);
    }
}

bool CreateContext(SDL_Window* gameWindow) {
    Context& c = g_ctx;
    if (!Win32EnsureVideo()) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Errors are checked only where someone listens (the test build); a debug context then
    // reports them as they happen.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, g_errorHandler ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    // The buffer attributes stay SDL's defaults, which the game's window was made with, so
    // that a context made on a hidden window can be made current on the game's.
    SDL_Window* window = gameWindow ? gameWindow : OwnWindow();
    if (!window) return false;
    c.context = SDL_GL_CreateContext(window);
    if (!c.context) {
        fprintf(stderr, "ddraw: no OpenGL 3.3 core context: %s\n", SDL_GetError());
        return false;
    }
    c.currentId = SDL_GetWindowID(window);
#define DDRAW_GL_LOAD(type, name)                                                                  \
    c.gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                              \
    if (!c.gl.name) {                                                                              \
        fprintf(stderr, "ddraw: OpenGL function %s missing\n", #name);                             \
        return false;                                                                              \
    }
    DDRAW_GL_FUNCTIONS(DDRAW_GL_LOAD)
#undef DDRAW_GL_LOAD
    GLint count = 0;
    c.gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool debug = false;
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(c.gl.glGetStringi(GL_EXTENSIONS, i));
        if (name && strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) c.s3tc = true;
        if (name && strcmp(name, "GL_KHR_debug") == 0) debug = true;
    }
    if (g_errorHandler && debug) {
        c.gl.glDebugMessageCallback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(
            SDL_GL_GetProcAddress("glDebugMessageCallback"));
        if (c.gl.glDebugMessageCallback) {
            c.gl.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            c.gl.glDebugMessageCallback(DebugMessage, nullptr);
        }
    }
    return SetUpPipeline(c);
}

Gl& G() {
    return g_ctx.gl;
}

GLuint Framebuffer(GLuint color, GLuint depth) {
    auto key = std::make_pair(color, depth);
    auto it = g_ctx.framebuffers.find(key);
    if (it != g_ctx.framebuffers.end()) return it->second;
    Gl& gl = G();
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (color) {
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        gl.glDrawBuffer(GL_COLOR_ATTACHMENT0);
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        gl.glDrawBuffer(GL_NONE);
        gl.glReadBuffer(GL_NONE);
    }
    if (depth)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    g_ctx.framebuffers[key] = fbo;
    return fbo;
}

void BindTarget(GLuint color, GLuint depth, int width, int height) {
    Gl& gl = G();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer(color, depth));
    gl.glViewport(0, 0, width, height);
}

GLenum BlendFactor(DWORD v) {
    static const GLenum factors[] = {GL_ZERO,
                                     GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE};
    return v >= 1 && v <= 11 ? factors[v] : GL_ONE;
}

GLenum CompareFunc(DWORD v) {
    static const GLenum funcs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v <= 8 ? funcs[v] : GL_ALWAYS;
}

void SetSampler(const DDrawGlDrawState& s) {
    Context& c = g_ctx;
    DWORD key[5] = {s.address, s.borderColor, s.magFilter, s.minFilter, s.mipFilter};
    if (c.samplerValid && memcmp(key, c.samplerKey, sizeof key) == 0) return;
    memcpy(c.samplerKey, key, sizeof key);
    c.samplerValid = true;
    Gl& gl = G();
    GLint wrap = GL_REPEAT;
    switch (s.address) {
    case D3DTADDRESS_MIRROR: wrap = GL_MIRRORED_REPEAT; break;
    case D3DTADDRESS_CLAMP: wrap = GL_CLAMP_TO_EDGE; break;
    case D3DTADDRESS_BORDER: wrap = GL_CLAMP_TO_BORDER; break;
    default: break;
    }
    gl.glSamplerParameteri(c.sampler, GL_TEXTURE_WRAP_S, wrap);
    gl.glSamplerParameteri(c.sampler, GL_TEXTURE_WRAP_T, wrap);
    float border[4] = {((s.borderColor >> 16) & 0xFF) / 255.0f,
                       ((s.borderColor >> 8) & 0xFF) / 255.0f, (s.borderColor & 0xFF) / 255.0f,
                       ((s.borderColor >> 24) & 0xFF) / 255.0f};
    gl.glSamplerParameterfv(c.sampler, GL_TEXTURE_BORDER_COLOR, border);
    gl.glSamplerParameteri(c.sampler, GL_TEXTURE_MAG_FILTER,
                           s.magFilter == D3DTFG_LINEAR ? GL_LINEAR : GL_NEAREST);
    bool linear = s.minFilter == D3DTFN_LINEAR;
    GLint min = linear ? GL_LINEAR : GL_NEAREST;
    if (s.mipFilter == D3DTFP_POINT)
        min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (s.mipFilter == D3DTFP_LINEAR)
        min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl.glSamplerParameteri(c.sampler, GL_TEXTURE_MIN_FILTER, min);
}

int AlphaTestMode(const DDrawGlDrawState& s) {
    if (!s.alphaTest || s.alphaFunc == D3DCMP_ALWAYS || s.alphaFunc < 1 || s.alphaFunc > 8)
        return 0;
    return static_cast<int>(s.alphaFunc);
}

// Operations and arguments outside the ones in use fall back to the diffuse colour.
int Op(DWORD op) {
    return op >= 2 && op <= 4 ? static_cast<int>(op) : 1;
}
int Arg(DWORD arg) {
    return arg == D3DTA_TEXTURE ? 2 : 0;
}

// Kinds of draw first met in a draw rather than readied ahead (DDrawGlKindsFirstDrawn).
uint64_t g_kindsFirstDrawn = 0;

// What OpenGL and its driver make code for, for a draw with these states: the program variant's
// states and the fixed ones around it (depth, blending, the target's alpha and depth, the
// sampler) and the texture's shape (a texture with levels beyond the first, or a side not a power
// of two, takes code of its own). Not the targets, which texture, sizes or constants, which
// change no code.
uint64_t KindOf(const DDrawGlDrawState& s) {
    const bool textured = s.texture != 0;
    const bool depth = s.zEnable && s.depthTarget;
    uint64_t k = uint64_t(textured) | uint64_t(textured && s.textureHasAlpha) << 1 |
                 uint64_t(textured && s.colorKey) << 2 | uint64_t(!s.gouraud) << 3 |
                 uint64_t(s.perspective) << 4 | uint64_t(s.fog) << 5 |
                 uint64_t(Op(s.colorOp)) << 6 | uint64_t(Op(s.alphaOp)) << 9 |
                 uint64_t(Arg(s.colorArg1)) << 12 | uint64_t(Arg(s.colorArg2)) << 14 |
                 uint64_t(Arg(s.alphaArg1)) << 16 | uint64_t(Arg(s.alphaArg2)) << 18 |
                 uint64_t(AlphaTestMode(s)) << 20;
    k |= uint64_t(depth) << 24 | uint64_t(depth && s.zWrite) << 25 |
         uint64_t(depth ? s.zFunc & 15 : 0) << 26 | uint64_t(s.depthTarget != 0) << 30 |
         uint64_t(s.targetHasAlpha) << 31 | uint64_t(s.blend) << 32;
    if (s.blend) k |= uint64_t(s.srcBlend & 15) << 33 | uint64_t(s.destBlend & 15) << 37;
    if (textured) {
        k |= uint64_t(s.address & 7) << 41 | uint64_t(s.magFilter & 7) << 44 |
             uint64_t(s.minFilter & 7) << 47 | uint64_t(s.mipFilter & 7) << 50;
        const auto shape = g_ctx.shapes.find(s.texture);
        k |= uint64_t(shape == g_ctx.shapes.end() ? 0 : shape->second) << 53;
    }
    return k;
}

// A texture shape as three bits: levels beyond the first, a width and a height that are not
// powers of two.
uint8_t ShapeBits(const DDrawGlTextureShape& shape) {
    return uint8_t(shape.mipmapped) | uint8_t(!shape.pow2Width) << 1 |
           uint8_t(!shape.pow2Height) << 2;
}
bool Pow2(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}
DDrawGlTextureShape ShapeOf(int width, int height, int levels) {
    return {levels > 1, Pow2(width), Pow2(height)};
}
void NoteShape(GLuint texture, const DDrawGlTextureShape& shape) {
    g_ctx.shapes[texture] = ShapeBits(shape);
}

// Notes a kind of draw made with the context; true when it is new to it.
bool NoteKind(const DDrawGlDrawState& s) {
    return g_ctx.kinds.insert(KindOf(s)).second;
}

// The program variant's states of a draw, and their key.
VariantState VariantOf(const DDrawGlDrawState& s) {
    const bool textured = s.texture != 0;
    VariantState v = {textured,
                      textured && s.textureHasAlpha,
                      textured && s.colorKey,
                      !s.gouraud,
                      s.perspective,
                      s.fog,
                      Op(s.colorOp),
                      Op(s.alphaOp),
                      Arg(s.colorArg1),
                      Arg(s.colorArg2),
                      Arg(s.alphaArg1),
                      Arg(s.alphaArg2),
                      AlphaTestMode(s)};
    return v;
}
uint64_t VariantKey(const VariantState& v) {
    return static_cast<uint64_t>(v.textured) | v.textureAlpha << 1 | v.colorKey << 2 |
           v.flat << 3 | v.perspective << 4 | v.fog << 5 | v.colorOp << 6 | v.alphaOp << 9 |
           v.colorArg1 << 12 | v.colorArg2 << 14 | v.alphaArg1 << 16 | v.alphaArg2 << 18 |
           v.alphaTest << 20;
}

// The program variant for the draw's states if it has been built (or failed to build), else null.
const Program* ProgramKnown(const DDrawGlDrawState& s) {
    auto it = g_ctx.programs.find(VariantKey(VariantOf(s)));
    return it == g_ctx.programs.end() ? nullptr : &it->second;
}

// The program variant for the draw's states, built on first use (its id 0 when it does not
// build). The context is current.
Program& ProgramFor(const DDrawGlDrawState& s) {
    Context& c = g_ctx;
    const VariantState v = VariantOf(s);
    auto it = c.programs.find(VariantKey(v));
    if (it == c.programs.end()) {
        Gl& gl = G();
        Program p;
        p.id = BuildVariant(gl, v);
        if (p.id) {
            p.scale = gl.glGetUniformLocation(p.id, "uScale");
            p.alphaRef = gl.glGetUniformLocation(p.id, "uAlphaRef");
            p.fogColor = gl.glGetUniformLocation(p.id, "uFogColor");
            gl.glUseProgram(p.id);
            gl.glUniform1i(gl.glGetUniformLocation(p.id, "uTex"), 0);
        }
        it = c.programs.emplace(VariantKey(v), p).first;
    }
    return it->second;
}

// Makes the program variant for the draw's states current and sets its uniforms.
bool UseProgram(const DDrawGlDrawState& s) {
    Gl& gl = G();
    Program& p = ProgramFor(s);
    if (!p.id) return false;
    gl.glUseProgram(p.id);
    float sx = 2.0f / static_cast<float>(s.targetWidth);
    float sy = 2.0f / static_cast<float>(s.targetHeight);
    if (sx != p.lastScale[0] || sy != p.lastScale[1]) {
        gl.glUniform2f(p.scale, sx, sy);
        p.lastScale[0] = sx;
        p.lastScale[1] = sy;
    }
    int ref = static_cast<int>(s.alphaRef & 0xFF);
    if (AlphaTestMode(s) && ref != p.lastAlphaRef) {
        gl.glUniform1f(p.alphaRef, static_cast<float>(ref));
        p.lastAlphaRef = ref;
    }
    if (s.fog && (!p.fogSet || s.fogColor != p.lastFogColor)) {
        gl.glUniform4f(p.fogColor, ((s.fogColor >> 16) & 0xFF) / 255.0f,
                       ((s.fogColor >> 8) & 0xFF) / 255.0f, (s.fogColor & 0xFF) / 255.0f, 1.0f);
        p.lastFogColor = s.fogColor;
        p.fogSet = true;
    }
    return true;
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Puts data at the start of a stream buffer. Its storage is made anew only when it must grow
// (to at least twice its size), so that a draw costs the copy of its own bytes and no more.
void Stream(GLenum target, GLsizeiptr* storage, const void* data, GLsizeiptr size) {
    Gl& gl = G();
    if (size > *storage) {
        *storage = std::max<GLsizeiptr>({size, *storage * 2, 64 * 1024});
        gl.glBufferData(target, *storage, nullptr, GL_STREAM_DRAW);
    }
    gl.glBufferSubData(target, 0, size, data);
}

// Sets everything a draw with these states needs but its vertices; false when its program
// variant does not build.
bool ApplyState(const DDrawGlDrawState& s) {
    Context& c = g_ctx;
    Gl& gl = G();
    BindTarget(s.colorTarget, s.depthTarget, s.targetWidth, s.targetHeight);
    if (!UseProgram(s)) return false;
    if (NoteKind(s)) {
        ++g_kindsFirstDrawn;
        if (Win32DrawWork* work = Win32DrawWorkNoted()) ++work->newKinds;
    }
    gl.glBindVertexArray(c.vao);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, s.targetHasAlpha ? GL_TRUE : GL_FALSE);
    if (s.zEnable && s.depthTarget) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(CompareFunc(s.zFunc));
        gl.glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
    } else {
        gl.glDisable(GL_DEPTH_TEST);
    }
    if (s.blend) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(BlendFactor(s.srcBlend), BlendFactor(s.destBlend));
    } else {
        gl.glDisable(GL_BLEND);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, s.texture);
    if (s.texture) {
        gl.glBindSampler(0, c.sampler); // other users of the context may have unbound it
        SetSampler(s);
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
    return true;
}

// Draws the gathered triangles, if any, in one call.
void SendGathered() {
    Context& c = g_ctx;
    Context::Gathered& g = c.gathered;
    if (!g.active) return;
    g.active = false;
    if (!g.indices.empty() && ApplyState(g.state)) {
        Gl& gl = G();
        Stream(GL_ARRAY_BUFFER, &c.vboSize, g.vertices.data(),
               static_cast<GLsizeiptr>(g.vertices.size() * sizeof(D3DTLVERTEX)));
        Stream(GL_ELEMENT_ARRAY_BUFFER, &c.iboSize, g.indices.data(),
               static_cast<GLsizeiptr>(g.indices.size() * sizeof(GLuint)));
        gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_INT,
                          nullptr);
        CheckErrors("draw");
    }
    g.vertices.clear();
    g.indices.clear();
}

// The size of the window's drawable as OpenGL draws into it, asked of GLX or EGL. SDL's answer
// is the size it last asked for, which the drawable may not have (yet): the offscreen driver's
// EGL surface keeps the size its window was made with, and an X server without a window
// manager never grants a full-screen request.
void DrawableSize(SDL_Window* sdl, int* width, int* height) {
    SDL_GL_GetDrawableSize(sdl, width, height);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return;
    const char* forceEgl = SDL_GetHint(SDL_HINT_VIDEO_X11_FORCE_EGL);
    if (strcmp(driver, "x11") == 0 && !(forceEgl && strcmp(forceEgl, "1") == 0)) {
        // GLX: display and drawable are opaque here (X11 headers stay out of this file).
        using GetDisplay = void* (*)();
        using GetDrawable = unsigned long (*)();
        using Query = void (*)(void*, unsigned long, int, unsigned int*);
        constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;
        auto getDisplay =
            reinterpret_cast<GetDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
        auto getDrawable =
            reinterpret_cast<GetDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
        auto query = reinterpret_cast<Query>(SDL_GL_GetProcAddress("glXQueryDrawable"));
        if (!getDisplay || !getDrawable || !query) return;
        void* display = getDisplay();
        const unsigned long drawable = getDrawable();
        if (!display || !drawable) return;
        unsigned int w = 0, h = 0;
        query(display, drawable, kGlxWidth, &w);
        query(display, drawable, kGlxHeight, &h);
        if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
            *width = static_cast<int>(w);
            *height = static_cast<int>(h);
        }
        return;
    }
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "wayland") != 0 &&
        strcmp(driver, "kmsdrm") != 0 && strcmp(driver, "x11") != 0)
        return;
    using GetDisplay = EGLDisplay (*)();
    using GetSurface = EGLSurface (*)(EGLint);
    using Query = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLint, EGLint*);
    auto getDisplay = reinterpret_cast<GetDisplay>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
    auto getSurface = reinterpret_cast<GetSurface>(SDL_GL_GetProcAddress("eglGetCurrentSurface"));
    auto query = reinterpret_cast<Query>(SDL_GL_GetProcAddress("eglQuerySurface"));
    if (!getDisplay || !getSurface || !query) return;
    EGLDisplay display = getDisplay();
    EGLSurface surface = getSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (display && surface && query(display, surface, EGL_WIDTH, &w) &&
        query(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

// The largest picture of a source's aspect that fits a drawable, centred.
struct Letterbox {
    int x, y, width, height;
};
Letterbox Fit(int drawableWidth, int drawableHeight, int sourceWidth, int sourceHeight) {
    int dw = drawableWidth;
    int dh = static_cast<int>(static_cast<int64_t>(drawableWidth) * sourceHeight / sourceWidth);
    if (dh > drawableHeight) {
        dh = drawableHeight;
        dw = static_cast<int>(static_cast<int64_t>(drawableHeight) * sourceWidth / sourceHeight);
    }
    return {(drawableWidth - dw) / 2, (drawableHeight - dh) / 2, dw, dh};
}

} // namespace

namespace {

// The context made (under round-to-nearest) if it has not been tried yet; true when there is one.
// For calls that reach no OpenGL while nothing is drawn.
bool ContextReady() {
    if (!g_ctx.tried) {
        DDrawNearestRounding nearest;
        DDrawGlAcquire(nullptr);
    }
    return g_ctx.ok;
}

} // namespace

DDrawNearestRounding::DDrawNearestRounding() : saved_(fegetround()) {
    if (saved_ != FE_TONEAREST) fesetround(FE_TONEAREST);
}

DDrawNearestRounding::~DDrawNearestRounding() {
    if (saved_ != FE_TONEAREST) fesetround(saved_);
}

namespace {

// Notes a draw's triangles and the pixels they cover on its target (each corner held to the
// target), as OpenGL makes the triangles of the primitive.
void NoteDrawWork(Win32DrawWork& work, const DDrawGlDrawState& s, D3DPRIMITIVETYPE type,
                  const D3DTLVERTEX* vertices, const WORD* indices, DWORD n) {
    ++work.draws;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return;
    const float w = static_cast<float>(s.targetWidth), h = static_cast<float>(s.targetHeight);
    auto corner = [&](DWORD k, float* x, float* y) {
        const D3DTLVERTEX& v = vertices[indices ? indices[k] : k];
        *x = std::clamp(v.sx, 0.0f, w);
        *y = std::clamp(v.sy, 0.0f, h);
    };
    double pixels = 0;
    for (DWORD k = 0; k + 2 < n; k += type == D3DPT_TRIANGLELIST ? 3 : 1) {
        float x[3], y[3];
        corner(type == D3DPT_TRIANGLEFAN ? 0 : k, &x[0], &y[0]);
        corner(k + 1, &x[1], &y[1]);
        corner(k + 2, &x[2], &y[2]);
        const float area = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
        if (area > 0) pixels += area; // a corner off any number (NaN) covers nothing
        ++work.triangles;
    }
    work.pixels += static_cast<uint64_t>(pixels);
}

void NoteTexelBytes(uint64_t bytes) {
    if (Win32DrawWork* work = Win32DrawWorkNoted()) work->texelBytes += bytes;
}

} // namespace

void DDrawGlSetErrorHandler(DDrawGlErrorHandler handler) {
    g_errorHandler = handler;
}

void DDrawGlRelease() {
    Context& c = g_ctx;
    if (c.ok && c.context) {
        DDrawNearestRounding nearest;
        SDL_Window* current = c.currentId ? SDL_GetWindowFromID(c.currentId) : nullptr;
        if (!current) current = c.ownWindow;
        if (current && SDL_GL_MakeCurrent(current, c.context) == 0) {
            Gl& gl = c.gl;
            gl.glUseProgram(0);
            for (auto& entry : c.programs)
                if (entry.second.id) gl.glDeleteProgram(entry.second.id);
            for (auto& entry : c.framebuffers)
                gl.glDeleteFramebuffers(1, &entry.second);
            GLuint buffers[2] = {c.vbo, c.ibo};
            gl.glDeleteBuffers(2, buffers);
            gl.glDeleteVertexArrays(1, &c.vao);
            gl.glDeleteSamplers(1, &c.sampler);
            if (c.scratch) gl.glDeleteTextures(1, &c.scratch);
            for (GLuint texture : c.readyTextures)
                if (texture) gl.glDeleteTextures(1, &texture);
        }
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    if (c.context) SDL_GL_DeleteContext(c.context);
    if (c.ownWindow) SDL_DestroyWindow(c.ownWindow);
    c = Context{};
}

bool DDrawGlAcquire(HWND window) {
    Context& c = g_ctx;
    SDL_Window* sdl = window && Win32EnsureVideo() ? Win32SdlWindow(window) : nullptr;
    if (!c.tried) {
        c.tried = true;
        c.ok = CreateContext(sdl);
    }
    if (!c.ok) return false;
    SDL_Window* current = c.currentId ? SDL_GetWindowFromID(c.currentId) : nullptr;
    SDL_Window* want = sdl ? sdl : current ? current : OwnWindow();
    if (!want) return false;
    if (want != current || SDL_GL_GetCurrentContext() != c.context) {
        if (SDL_GL_MakeCurrent(want, c.context) != 0) return false;
        c.currentId = SDL_GetWindowID(want);
    }
    return true;
}

bool DDrawGlHasS3tc() {
    DDrawNearestRounding nearest;
    return DDrawGlAcquire(nullptr) && g_ctx.s3tc;
}

uint32_t DDrawGlCreateTexture(DDrawGlTextureKind kind, int width, int height, int levels) {
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr) || width <= 0 || height <= 0) return 0;
    Gl& gl = G();
    GLuint tex = 0;
    gl.glGenTextures(1, &tex);
    gl.glBindTexture(GL_TEXTURE_2D, tex);
    switch (kind) {
    case DDRAW_GL_COLOR_TARGET:
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
        levels = 1;
        break;
    case DDRAW_GL_DEPTH:
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0,
                        GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        levels = 1;
        break;
    case DDRAW_GL_TEXTURE:
        for (int l = 0; l < levels; ++l) {
            int w = width >> l > 0 ? width >> l : 1;
            int h = height >> l > 0 ? height >> l : 1;
            gl.glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
        }
        break;
    }
    NoteShape(tex, ShapeOf(width, height, levels));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

void DDrawGlDeleteTexture(uint32_t texture) {
    DDrawNearestRounding nearest;
    if (!texture || !g_ctx.ok) return;
    DDrawGlAcquire(nullptr);
    SendGathered();
    Gl& gl = G();
    for (auto it = g_ctx.framebuffers.begin(); it != g_ctx.framebuffers.end();) {
        if (it->first.first == texture || it->first.second == texture) {
            gl.glDeleteFramebuffers(1, &it->second);
            it = g_ctx.framebuffers.erase(it);
        } else {
            ++it;
        }
    }
    g_ctx.shapes.erase(texture);
    GLuint t = texture;
    gl.glDeleteTextures(1, &t);
}

void DDrawGlUploadRgba(uint32_t texture, int level, int width, int height, const uint8_t* rgba) {
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return;
    SendGathered();
    Gl& gl = G();
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba);
    NoteTexelBytes(uint64_t(width) * uint64_t(height) * 4);
}

bool DDrawGlUploadDxt(uint32_t texture, int level, DWORD fourCC, int width, int height,
                      const uint8_t* blocks, int size) {
    DDrawNearestRounding nearest;
    if (!DDrawGlHasS3tc()) return false;
    SendGathered();
    GLenum format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    if (fourCC == FOURCC_DXT1)
        format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    else if (fourCC == FOURCC_DXT2 || fourCC == FOURCC_DXT3)
        format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    Gl& gl = G();
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glCompressedTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0, size, blocks);
    NoteTexelBytes(uint64_t(size > 0 ? size : 0));
    return true;
}

void DDrawGlReadRgba(uint32_t texture, int width, int height, uint8_t* rgba) {
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return;
    SendGathered();
    BindTarget(texture, 0, width, height);
    G().glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    NoteTexelBytes(uint64_t(width) * uint64_t(height) * 4);
}

void DDrawGlReadDepth(uint32_t texture, int width, int height, float* depth) {
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return;
    SendGathered();
    BindTarget(0, texture, width, height);
    G().glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    NoteTexelBytes(uint64_t(width) * uint64_t(height) * 4);
}

void DDrawGlWriteDepth(uint32_t texture, int width, int height, const float* depth) {
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return;
    SendGathered();
    Gl& gl = G();
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    NoteTexelBytes(uint64_t(width) * uint64_t(height) * 4);
}

void DDrawGlClear(uint32_t color, uint32_t depth, int targetWidth, int targetHeight,
                  const RECT& rect, bool clearColor, const uint8_t rgba[4], bool clearDepth,
                  float depthValue) {
    if (!Drawing()) return;
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return;
    SendGathered();
    Gl& gl = G();
    // The same framebuffer as drawing uses, so that the renderer need not switch targets.
    BindTarget(color, depth, targetWidth, targetHeight);
    const bool whole =
        rect.left <= 0 && rect.top <= 0 && rect.right >= targetWidth && rect.bottom >= targetHeight;
    if (!whole) {
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    GLbitfield mask = 0;
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clearColor && color) {
        gl.glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (clearDepth && depth) {
        gl.glDepthMask(GL_TRUE);
        gl.glClearDepth(depthValue);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) gl.glClear(mask);
    if (!whole) gl.glDisable(GL_SCISSOR_TEST);
    CheckErrors("clear");
}

bool DDrawGlCopyColor(uint32_t source, const RECT& from, uint32_t destination, const RECT& to) {
    if (!source || !destination) return false;
    if (!Drawing()) return ContextReady();
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return false;
    SendGathered();
    Gl& gl = G();
    // Framebuffer() may bind a new framebuffer to both slots: take both before binding.
    GLuint read = Framebuffer(source, 0), draw = Framebuffer(destination, 0);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    gl.glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right,
                         to.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    CheckErrors("copy");
    return true;
}

namespace {

// The buffer presents draw into (the only one of a single-buffered drawable, offscreen), as
// RGBA rows top first.
void ReadDrawable(int width, int height, std::vector<uint8_t>* rgba) {
    rgba->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    Gl& gl = G();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint buffer = GL_BACK;
    gl.glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    gl.glReadBuffer(static_cast<GLenum>(buffer));
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgba->begin() + static_cast<std::ptrdiff_t>(y * row),
                         rgba->begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         rgba->begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    CheckErrors("read window");
}

} // namespace

bool DDrawGlPresent(HWND window, uint32_t color, int width, int height, const RECT& source,
                    bool vsync) {
    DDrawNearestRounding nearest;
    SDL_Window* sdl = window && Win32EnsureVideo() ? Win32SdlWindow(window) : nullptr;
    if (!sdl || !DDrawGlAcquire(window)) return false;
    if (!Drawing()) return true;
    SendGathered();
    Gl& gl = G();
    // The drawable's size now, not the window's: a mode change may still be on its way.
    int ww = 0, wh = 0;
    DrawableSize(sdl, &ww, &wh);
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    if (ww <= 0 || wh <= 0 || sw <= 0 || sh <= 0 || source.left < 0 || source.top < 0 ||
        source.right > width || source.bottom > height)
        return false;
    const Letterbox box = Fit(ww, wh, sw, sh);
    GLuint from = Framebuffer(color, 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, ww, wh);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    // Target rows run top-down; the window's run bottom-up. 1:1 pictures copy exactly.
    gl.glBlitFramebuffer(source.left, source.top, source.right, source.bottom, box.x,
                         box.y + box.height, box.x + box.width, box.y, GL_COLOR_BUFFER_BIT,
                         box.width == sw && box.height == sh ? GL_NEAREST : GL_LINEAR);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    CheckErrors("present");
    std::string shot;
    if (DDrawWindowShotDue(timeGetTime(), &shot)) {
        std::vector<uint8_t> rgba;
        ReadDrawable(ww, wh, &rgba);
        if (!DDrawWriteWindowShot(shot, ww, wh, rgba))
            fprintf(stderr, "window shot: cannot write %s\n", shot.c_str());
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    SDL_GL_SwapWindow(sdl);
    if (Win32DrawWork* work = Win32DrawWorkNoted()) ++work->frames;
    return true;
}

bool DDrawGlReadWindow(HWND window, int* width, int* height, std::vector<uint8_t>* rgba) {
    DDrawNearestRounding nearest;
    SDL_Window* sdl = window && Win32EnsureVideo() ? Win32SdlWindow(window) : nullptr;
    if (!sdl || !DDrawGlAcquire(window)) return false;
    SendGathered();
    DrawableSize(sdl, width, height);
    if (*width <= 0 || *height <= 0) return false;
    ReadDrawable(*width, *height, rgba);
    return true;
}

bool DDrawGlDraw(const DDrawGlDrawState& s, D3DPRIMITIVETYPE type, const D3DTLVERTEX* vertices,
                 DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    Context& c = g_ctx;
    if (!s.colorTarget) return false;
    // OpenGL is called, under its rounding mode, only for what must reach it now: nothing when
    // nothing is drawn, and for a draw gathered with others only a program not built yet.
    if (!c.tried) {
        DDrawNearestRounding nearest;
        DDrawGlAcquire(nullptr);
    }
    if (!c.ok) return false;
    if (!Drawing()) return true;
    if (Win32DrawWork* work = Win32DrawWorkNoted())
        NoteDrawWork(*work, s, type, vertices, indices, indices ? indexCount : vertexCount);
    // Only the vertices the indices reach are taken: a draw over part of a large array costs
    // what it uses, not the whole array.
    WORD low = 0, high = static_cast<WORD>(vertexCount ? vertexCount - 1 : 0);
    if (indices) {
        low = 0xFFFF, high = 0;
        for (DWORD i = 0; i < indexCount; ++i) {
            low = std::min(low, indices[i]);
            high = std::max(high, indices[i]);
        }
    }
    const size_t used = static_cast<size_t>(high) - low + 1;
    const DWORD n = indices ? indexCount : vertexCount;
    const bool triangles = type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP ||
                           type == D3DPT_TRIANGLEFAN;
    Context::Gathered& g = c.gathered;
    constexpr size_t kGatherVertices = 0x10000;
    if (g.active && (!triangles || !g_gathering || !(s == g.state) ||
                     g.vertices.size() + used > kGatherVertices)) {
        DDrawNearestRounding nearest;
        if (!DDrawGlAcquire(nullptr)) return false;
        SendGathered();
    }
    if (triangles && g_gathering) {
        // The program variant is built now, so that a draw that cannot be made says so.
        if (!g.active) {
            const Program* known = ProgramKnown(s);
            if (!known) {
                DDrawNearestRounding nearest;
                if (!DDrawGlAcquire(nullptr)) return false;
                known = &ProgramFor(s);
            }
            if (!known->id) return false;
        }
        g.active = true;
        g.state = s;
        const GLuint base = static_cast<GLuint>(g.vertices.size());
        g.vertices.insert(g.vertices.end(), vertices + low, vertices + low + used);
        auto at = [&](DWORD k) { return base + (indices ? indices[k] - low : k); };
        // Each triangle as OpenGL makes it of the primitive with the first vertex provoking:
        // odd strip triangles (k, k+2, k+1), fan triangles (k+1, k+2, 0).
        for (DWORD k = 0; k + 2 < n; k += type == D3DPT_TRIANGLELIST ? 3 : 1) {
            GLuint t[3] = {at(k), at(k + 1), at(k + 2)};
            if (type == D3DPT_TRIANGLESTRIP && (k & 1)) t[1] = at(k + 2), t[2] = at(k + 1);
            if (type == D3DPT_TRIANGLEFAN) t[0] = at(k + 1), t[1] = at(k + 2), t[2] = at(0);
            g.indices.insert(g.indices.end(), t, t + 3);
        }
        return true;
    }
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return false;
    if (!ApplyState(s)) return false;
    Gl& gl = G();
    const GLsizeiptr stride = static_cast<GLsizeiptr>(sizeof(D3DTLVERTEX));
    Stream(GL_ARRAY_BUFFER, &c.vboSize, vertices + low, static_cast<GLsizeiptr>(used) * stride);
    if (indices) {
        Stream(GL_ELEMENT_ARRAY_BUFFER, &c.iboSize, indices,
               static_cast<GLsizeiptr>(indexCount) * static_cast<GLsizeiptr>(sizeof(WORD)));
        gl.glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(indexCount),
                                    GL_UNSIGNED_SHORT, nullptr, -static_cast<GLint>(low));
    } else {
        gl.glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(vertexCount));
    }
    CheckErrors("draw");
    return true;
}

namespace {

// The layer's own texture of a shape, for readying kinds of draw: 1 or 3 texels a side (a power
// of two or not), with a second level of one texel when mipmapped. Its texels are never seen.
GLuint ReadyTexture(const DDrawGlTextureShape& shape) {
    Context& c = g_ctx;
    const uint8_t bits = ShapeBits(shape);
    GLuint& texture = c.readyTextures[bits];
    if (texture) return texture;
    Gl& gl = G();
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    const int width = shape.pow2Width ? (shape.mipmapped ? 2 : 1) : 3;
    const int height = shape.pow2Height ? (shape.mipmapped ? 2 : 1) : 3;
    const uint8_t texels[3 * 3 * 4] = {};
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels);
    if (shape.mipmapped)
        gl.glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, shape.mipmapped ? 1 : 0);
    NoteShape(texture, shape);
    return texture;
}

} // namespace

bool DDrawGlPrepare(const DDrawGlDrawState& state, const DDrawGlTextureShape* shape) {
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr) || !state.colorTarget) return false;
    if (!Drawing()) return true;
    SendGathered();
    Context& c = g_ctx;
    Gl& gl = G();
    DDrawGlDrawState s = state;
    // A texture of the shape stands for the kind; a kind drawn or readied before is not readied
    // again.
    s.texture = shape ? ReadyTexture(*shape) : 0;
    if (!NoteKind(s)) return true;
    if (!ApplyState(s)) return false;
    // One triangle without area: the driver makes its code for these states and draws no pixel.
    const D3DTLVERTEX corner = {0, 0, 0, 1, 0, 0, 0, 0};
    const D3DTLVERTEX triangle[3] = {corner, corner, corner};
    Stream(GL_ARRAY_BUFFER, &c.vboSize, triangle, static_cast<GLsizeiptr>(sizeof triangle));
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    CheckErrors("prepare");
    return true;
}

uint64_t DDrawGlProgramsBuilt() {
    return g_programsBuilt;
}

uint64_t DDrawGlKindsFirstDrawn() {
    return g_kindsFirstDrawn;
}

bool DDrawGlDrawing() {
    return Drawing();
}

void DDrawGlSetGathering(bool on) {
    DDrawGlFlush();
    g_gathering = on;
}

void DDrawGlSetDrawing(bool on) {
    DDrawGlFlush();
    g_drawing = on;
}

void DDrawGlFlush() {
    DDrawNearestRounding nearest;
    if (g_ctx.gathered.active && DDrawGlAcquire(nullptr)) SendGathered();
}

bool DDrawGlDrawRgba(uint32_t target, int targetWidth, int targetHeight, bool targetHasAlpha,
                     const uint8_t* rgba, int width, int height, int x, int y,
                     DDrawGlRgbaAlpha alpha) {
    if (!Drawing()) return ContextReady();
    DDrawNearestRounding nearest;
    if (!DDrawGlAcquire(nullptr)) return false;
    SendGathered();
    Context& c = g_ctx;
    Gl& gl = G();
    if (!c.scratch) gl.glGenTextures(1, &c.scratch);
    gl.glBindTexture(GL_TEXTURE_2D, c.scratch);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    NoteTexelBytes(uint64_t(width) * uint64_t(height) * 4);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    NoteShape(c.scratch, ShapeOf(width, height, 1));
    return DDrawGlDrawTexture(target, targetWidth, targetHeight, targetHasAlpha, c.scratch, width,
                              height, x, y, alpha);
}

bool DDrawGlDrawTexture(uint32_t target, int targetWidth, int targetHeight, bool targetHasAlpha,
                        uint32_t texture, int width, int height, int x, int y,
                        DDrawGlRgbaAlpha alpha) {
    if (!texture) return false;
    if (!Drawing()) return ContextReady();
    DDrawGlDrawState s = {};
    s.colorTarget = target;
    s.targetWidth = targetWidth;
    s.targetHeight = targetHeight;
    s.targetHasAlpha = targetHasAlpha;
    s.gouraud = true;
    s.perspective = true;
    s.colorOp = s.alphaOp = D3DTOP_SELECTARG1;
    s.colorArg1 = s.alphaArg1 = D3DTA_TEXTURE;
    s.texture = texture;
    s.colorKey = alpha == DDRAW_GL_ALPHA_IS_KEY;
    s.textureHasAlpha = alpha == DDRAW_GL_ALPHA_IS_ALPHA;
    s.address = D3DTADDRESS_CLAMP;
    s.magFilter = D3DTFG_POINT;
    s.minFilter = D3DTFN_POINT;
    s.mipFilter = D3DTFP_NONE;
    // Drawn 1:1 with edges half a pixel out, so that each pixel samples its own texel's centre.
    const float l = static_cast<float>(x) - 0.5f, t = static_cast<float>(y) - 0.5f;
    const float r = l + static_cast<float>(width), b = t + static_cast<float>(height);
    const D3DTLVERTEX quad[4] = {{l, t, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                 {r, t, 0, 1, 0xFFFFFFFF, 0xFF000000, 1, 0},
                                 {l, b, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 1},
                                 {r, b, 0, 1, 0xFFFFFFFF, 0xFF000000, 1, 1}};
    return DDrawGlDraw(s, D3DPT_TRIANGLESTRIP, quad, 4, nullptr, 0);
}
