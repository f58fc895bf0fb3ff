// The credits loop: thirteen credit pictures cut into bands scroll up under a picture that
// cross-fades through four images; it ends by itself, on the skip request or on the return to
// the front end. The scroller, its other presentation, runs in a loop of the same make.
#include "game/frontend/credits.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "engine/core/matrix.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "engine/world/random.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/cdaudio.h"
#include "shell/controls.h"
#include "shell/errors.h"
#include "shell/gamemain.h"
#include "shell/settings.h"
#include "shell/sounds.h"
#include "shell/window.h"

void (*gMV2CreditsPassHook)() = nullptr;
MV2CreditsRun gMV2CreditsRun;
MV2CreditsScroll gMV2CreditsScroll = {0, 0, 0.0f, 0, 0, 0, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 0, 0};

const char* const gMV2CreditsScrollText =
    "                    WELCOME TO THE CREDITS   p   HERE COME OUR NAMES GOING ROUND AND "
    "ROUND   >   AND UP FROM THE DARK RISES OUR LOGO   >   WHICH CANNOT KEEP STILL IN THE "
    "CURRENT   >   NOW THE RASTER BARS IN ALL THEIR COLOURS   >   THE LETTERS RIDE THE "
    "WAVES   >   AND SWAY WITH THE TIDE   >   THAT IS ALL THE MAGIC WE HAVE   p   THE CREW "
    "SENDS ITS GREETINGS FROM THE DEEP   MAROVANT WAS MADE BY A SMALL CREW WHO SPENT MANY "
    "LONG NIGHTS UNDER THE SEA WITH THEIR SUBMARINES AND THEIR CREATURES AND THEIR MANY "
    "MISSIONS   WE THANK EVERYONE WHO PLAYED THE GAME FROM THE FIRST ERUPTION TO THE LAST "
    "CITY AND ALL WHO TESTED IT AND TOLD US WHAT WAS WRONG   p   GREETINGS GO TO THE DIVERS"
    " THE PILOTS THE MINERS OF THE DEEP SITES AND THE GUARDS OF THE CITY DOORS AND TO EVERY"
    " JELLYFISH THAT LIT THE WAY   NO FISH WERE HARMED IN THE MAKING OF THIS GAME BUT SOME "
    "SCARABS WERE SHAKEN   p   IF YOU CAN READ THIS YOU HAVE WATCHED FOR A LONG TIME AND WE"
    " ARE GRATEFUL PRESS RETURN OR SPACE OR ESCAPE WHENEVER YOU WISH TO GO BACK TO THE MENU"
    "   AND NOW IT IS TIME TO SAY GOODBYE   p   SO LONG AND THANK YOU FOR ALL THE BUBBLES "
    "FROM ALL OF US AT HALVERN STUDIOS                                              ";

namespace {

constexpr int32_t kBandsPerTexture[13] = {6, 6, 8, 7, 9, 9, 9, 8, 4, 6, 9, 10, 6};
constexpr float kBandV = 0.06640625f; // 17/256: each band is four times as high

// The band table: bands one after another at an even step from the first to the last, each
// texture's bands taking its picture from the top; the last band is a little taller.
struct BandTable {
    MV2CreditBand bands[kMV2CreditBands];
    BandTable() {
        const float first = 0.20659722f, last = 84.72868f;
        const float step = (last - first) / float(kMV2CreditBands - 1);
        int32_t i = 0;
        for (int32_t t = 0; t < 13; t++) {
            for (int32_t j = 0; j < kBandsPerTexture[t]; j++, i++) {
                const float b = first + float(i) * step;
                bands[i] = {t, b + 4.0f * kBandV, b, float(j) * kBandV, float(j + 1) * kBandV};
            }
        }
        MV2CreditBand& end = bands[kMV2CreditBands - 1];
        end.a = 85.02556f;
        end.b = last;
        end.vBottom = end.vTop + (end.a - end.b) / 4.0f;
    }
};
const BandTable g_bands;

TvIm3DVertex g_quad[4];
float g_depth = 5.0f;
TvRGBA g_colour = {255, 255, 255, 255}; // of the scroller's glyphs and bars as they are drawn

// One quad at depth z, corners (x, y) and their (u, v) in order, in one colour.
void SendQuad(const float c[8], float z, const float uv[8], TvRGBA colour) {
    for (int32_t i = 0; i < 4; i++) {
        TvIm3DVertex& v = g_quad[i];
        v.objVertex = {c[2 * i], c[2 * i + 1], z};
        v.u = uv[2 * i];
        v.v = uv[2 * i + 1];
        v.red = colour.red, v.green = colour.green, v.blue = colour.blue, v.alpha = colour.alpha;
    }
    if (!TvIm3DTransform(g_quad, 4, nullptr, kTvIm3DVertexUV)) return;
    uint16_t indices[6] = {2, 1, 0, 2, 0, 3};
    TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, indices, 6);
    TvIm3DEnd();
}

void DestroyAll(TvTexture** textures, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (textures[i]) TvTextureDestroy(textures[i]);
}

void SetTexture(TvTexture* texture) {
    TvRenderStateSet(kTvRenderStateTextureRaster,
                     reinterpret_cast<intptr_t>(texture ? TvTextureGetRaster(texture) : nullptr));
}

bool Stopped() {
    return gMV2Messages.on[kMV2FatalSlot] || gMV2MainLoop.returnToMenu || gMV2Controls.skipRequest;
}

// The camera's frame to the identity at the origin.
void CameraAtOrigin(TvCamera* camera) {
    if (TvFrame* frame = camera->object.frame) {
        TvMatrix* m = TvFrameGetMatrix(frame);
        *m = {};
        m->right.x = m->up.y = m->at.z = 1.0f;
        m->flags = 0x20003;
        TvFrameUpdateObjects(frame);
    }
}

void StartMusic(int32_t track) {
    MV2SetMusicGap(0, 0);
    MV2AddMusicTrack(track, 1);
    MV2StartMusic();
}

// What starts every pass of both loops: the stop conditions, the messages, the controls and the
// music, then the frame step from the time since the last pass and a cleared camera. False when
// the loop must stop.
bool BeginPass(TvCamera* camera, float& step, uint32_t& last, uint32_t& now) {
    if (Stopped()) return false;
    if (!MV2PumpMessages()) return false; // quit: the window is gone
    MV2ProcessControls(11);
    if (gMV2CreditsPassHook) gMV2CreditsPassHook();
    MV2UpdateMusic();
    now = timeGetTime();
    step = MV2CreditsFrameStep(step, float(now - last) * 0.001f * 30.0f);
    last = now;
    const TvRGBA black = {0, 0, 0, 0};
    TvCameraClear(camera, &black, 3);
    return true;
}

// Shows the frame and, as the game's main loop does, waits for the display's next refresh or a
// message: no pass spins.
void ShowPass(TvCamera* camera) {
    TvRasterShowRaster(TvCameraGetRaster(camera), MV2GetWindow(), 0);
    MV2LogStateChange();
    PlatformWaitForRefresh();
}

// What ends both loops: their textures gone, the skip request cleared, the music back to play's.
int32_t Finish(TvTexture** textures, int32_t count) {
    DestroyAll(textures, count);
    gMV2Controls.skipRequest = 0;
    TvRenderStateSet(kTvRenderStateTextureRaster, 0);
    MV2ResetMusic();
    MV2SetMusicGap(45, 60);
    return gMV2MainLoop.returnToMenu ? 0 : 1;
}

// One period of the sine in 1,024 steps.
struct SineTable {
    float values[1024];
    SineTable() {
        for (int32_t i = 0; i < 1024; i++) values[i] = float(std::sin(double(i) * 6.283185307179586 / 1024.0));
    }
    float operator()(float phase) const { return values[int32_t(phase) & 1023]; }
};
const SineTable g_sine;

float Wrap(float phase) {
    return phase >= 1024.0f ? phase - 1024.0f : phase;
}

constexpr float kGlyphCell = 0.15625f;
constexpr int32_t kGlyphColumns = 6, kGlyphCells = 36; // six rows of six in the font

// A rotating name: up to 7 capital letters, an axis and a speed of turning, a position.
struct ScrollerName {
    char text[8];
    TvV3d axis;
    float speed;
    TvV3d position;
};
constexpr char kNames[18][8] = {"ILSE", "TOMAS", "ADA",   "RUBEN", "MIRA",   "JONAS", "PETRA", "OSKAR", "SELA",
                                "NINA", "FELIX", "JOAN",  "IVO",   "KARIN",  "TOBIAS", "LEA",  "MAREK", "DANA"};
ScrollerName g_names[18];

float RandomByte() {
    return float(TvRandom() & 0xFF);
}

struct RasterBar {
    uint8_t red, green, blue;
};
constexpr RasterBar kBars[10] = {{255, 0, 0},   {255, 255, 0}, {255, 255, 255}, {255, 0, 255},   {0, 255, 255},
                                 {0, 255, 0},   {0, 0, 255},   {128, 255, 128}, {128, 255, 255}, {255, 255, 128}};

// Where character i of those shown stands.
void TextPlace(const MV2CreditsScroll& s, int32_t i, float* x, float* y) {
    *x = 3.8f - 0.38f * float(i) + s.offset;
    *y = 0.0f;
    if (s.effects > kMV2ScrollerWaveX) *x += 2.0f * g_sine(s.textX + 10.0f * float(i));
    if (s.effects > kMV2ScrollerWaveY) *y = 3.0f * g_sine(s.textY + 8.0f * float(i));
}

// The scroller's frame: the logo, the raster bars, the names and the text.
void DrawScroller(MV2CreditsScroll& s, TvTexture* font, TvTexture* logo, float step) {
    // The bars' alpha counts: the camera's clear has put the driver's states back to their
    // defaults, so vertex alpha is switched on again every pass.
    TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
    if (s.effects > kMV2ScrollerLogo) {
        SetTexture(logo);
        for (int32_t i = 0; i < 128; i++) {
            float y = 1.5f - 0.0234375f * float(i), x = 0.0f;
            if (s.effects > kMV2ScrollerWobble) {
                y += 3.0f * g_sine(s.logoY);
                x = 2.0f * g_sine(s.logoX + 2.0f * float(i)) + 3.0f * g_sine(s.logoX);
            }
            MV2CreditsDrawLogoSlice(x, y, float(i) / 128.0f);
        }
    }
    SetTexture(font);
    if (s.effects > kMV2ScrollerBars) {
        const float uv[8] = {0.46875f, 0.78125f, 0.3125f, 0.78125f, 0.3125f, 0.625f, 0.46875f, 0.625f};
        for (int32_t b = 0; b < 10; b++) {
            float& phase = s.bars[b];
            g_colour = {kBars[b].red, kBars[b].green, kBars[b].blue, 64};
            const float y = 5.0f * g_sine(phase);
            const float quad[8] = {-2.8f, y, 2.8f, y, 2.8f, y + 0.4f, -2.8f, y + 0.4f};
            SendQuad(quad, 5.0f, uv, g_colour);
            phase = Wrap(phase + 4.0f * step);
        }
    }
    // The names and the text in white.
    g_colour = {255, 255, 255, 255};
    if (s.effects > kMV2ScrollerNames) {
        for (ScrollerName& name : g_names) {
            TvMatrix turn;
            TvMatrixSetIdentity(&turn);
            TvMatrixRotate(&turn, &name.axis, step * name.speed, kTvCombineReplace);
            TvV3d turned;
            TvV3dTransformPoints(&turned, &name.position, 1, &turn);
            name.position = turned;
            const int32_t length = int32_t(strnlen(name.text, sizeof name.text));
            float x = name.position.x + float(length) * 0.05f;
            for (int32_t k = 0; k < length; k++, x -= 0.15f)
                MV2CreditsDrawGlyph(x, name.position.y, 5.0f, 0.1f, name.text[k], 0.0f);
        }
    }
    const char* text = gMV2CreditsScrollText + s.position;
    float px, py;
    TextPlace(s, -1, &px, &py);
    for (int32_t i = 0; i < 20 && text[i]; i++) {
        float x, y;
        TextPlace(s, i, &x, &y);
        // Turned along the line from the character before it: upright where the line is level.
        const float degrees = std::atan2(px - x, py - y) * 57.29578f - 90.0f;
        if (text[i] != '>' && text[i] != 'p') MV2CreditsDrawGlyph(x, y, 4.0f, 0.25f, text[i], degrees);
        px = x, py = y;
    }
}

// Moves the text on and keeps the phases; true when the text has ended.
bool StepScroller(MV2CreditsScroll& s, float step, uint32_t now) {
    const bool held = int32_t(now - s.pauseUntil) < 0;
    bool ended = false;
    if (!held) {
        s.offset += 0.08f * step;
        if (s.offset > 0.38f) {
            s.offset -= 0.38f;
            s.position++;
            s.textY = Wrap(s.textY + 8.0f);
            s.textX = Wrap(s.textX + 10.0f);
            switch (gMV2CreditsScrollText[s.position + 19]) {
            case '>':
                if (s.effects < kMV2ScrollerEffects) s.effects++;
                break;
            case 'p': s.pauseUntil = now + 5000; break;
            case 0:
                s.position = 0;
                s.effects = 0;
                ended = true;
                break;
            default: break;
            }
        }
    }
    if (int32_t(now - s.pauseUntil) >= 0) {
        s.textY = Wrap(s.textY + 6.0f * step);
        s.textX = Wrap(s.textX + 2.0f * step);
    }
    s.logoX = Wrap(s.logoX + 6.0f * step);
    s.logoY = Wrap(s.logoY + 2.0f * step);
    return ended;
}

} // namespace

const MV2CreditBand* const gMV2CreditBands = g_bands.bands;

float MV2CreditsFrameStep(float previous, float measured) {
    float step = measured;
    if (std::fabs(measured - previous) > 0.1f) step = previous + (measured > previous ? 0.1f : -0.1f);
    return step > 4.0f ? 4.0f : step;
}

void MV2CreditsDrawQuad(const float c[8], uint8_t grey, const float uv[8]) {
    constexpr float d = 1.0f / 512;
    const float du[4] = {-d, d, d, -d}, dv[4] = {-d, -d, d, d};
    float moved[8];
    for (int32_t i = 0; i < 4; i++) {
        moved[2 * i] = uv[2 * i] + du[i];
        moved[2 * i + 1] = uv[2 * i + 1] + dv[i];
    }
    SendQuad(c, g_depth, moved, {grey, grey, grey, 255});
}

void MV2CreditsDrawGlyph(float x, float y, float z, float half, char c, float degrees) {
    const int32_t cell = int32_t(uint8_t(c)) - 'A';
    if (c == ' ' || cell < 0 || cell >= kGlyphCells) return;
    const float u0 = float(cell % kGlyphColumns) * kGlyphCell, v0 = float(cell / kGlyphColumns) * kGlyphCell;
    const float uvs[4] = {u0 + 1.0f / 512, v0 + 1.0f / 512, u0 + kGlyphCell - 1.0f / 256, v0 + kGlyphCell - 1.0f / 256};
    // The camera's x points to the left of the view: the cell's left edge is at x + half.
    float corners[8] = {half, half, -half, half, -half, -half, half, -half};
    if (degrees != 0.0f) {
        const float r = degrees * 0.017453292f, cs = std::cos(r), sn = std::sin(r);
        for (int32_t i = 0; i < 4; i++) {
            const float dx = corners[2 * i], dy = corners[2 * i + 1];
            // Anticlockwise as seen: x points to the left of the view.
            corners[2 * i] = dx * cs + dy * sn;
            corners[2 * i + 1] = dy * cs - dx * sn;
        }
    }
    for (int32_t i = 0; i < 4; i++) corners[2 * i] += x, corners[2 * i + 1] += y;
    const float uv[8] = {uvs[0], uvs[1], uvs[2], uvs[1], uvs[2], uvs[3], uvs[0], uvs[3]};
    SendQuad(corners, z, uv, g_colour);
}

void MV2CreditsDrawLogoSlice(float x, float y, float v) {
    g_depth = 8.0f;
    const float y1 = y + 0.0234375f, v1 = v + 0.0078125f;
    const float quad[8] = {x - 2.0f, y, x + 2.0f, y, x + 2.0f, y1, x - 2.0f, y1};
    const float uv[8] = {1.0f, v1, 0.0f, v1, 0.0f, v, 1.0f, v};
    MV2CreditsDrawQuad(quad, 255, uv);
}

int32_t MV2PlayCreditsScroller() {
    TvCamera* camera = gMV2MainCamera;
    if (!camera) return 1;
    for (int32_t n = 0; n < 18; n++) {
        ScrollerName& name = g_names[n];
        std::memcpy(name.text, kNames[n], sizeof name.text);
        name.axis = {RandomByte() / 255.0f - 0.5f, RandomByte() / 255.0f - 0.5f, RandomByte() / 255.0f - 0.5f};
        name.speed = RandomByte() * 0.039215688f - 5.0f;
        name.position = {RandomByte() * 0.015686275f - 2.0f, RandomByte() * 0.015686275f - 2.0f,
                         RandomByte() * 0.015686275f - 2.0f};
    }
    TvTexture* textures[2] = {TvTextureRead("CFONT", "CFONTM"), TvTextureRead("CLOGO", "CLOGOM")};
    if (!textures[0] || !textures[1]) {
        DestroyAll(textures, 2);
        return 1;
    }
    CameraAtOrigin(camera);
    StartMusic(19);

    MV2CreditsScroll& s = gMV2CreditsScroll;
    float step = 1.0f;
    uint32_t last = timeGetTime(), now = last;
    s.pauseUntil = now;
    s.passes = 0;
    bool ended = false;
    while (!ended && BeginPass(camera, step, last, now)) {
        s.passes++;
        if (TvCameraBeginUpdate(camera)) {
            DrawScroller(s, textures[0], textures[1], step);
            ended = StepScroller(s, step, now);
            TvCameraEndUpdate(camera);
            ShowPass(camera);
        }
    }
    return Finish(textures, 2);
}

int32_t MV2PlayCredits() {
    MV2ResetSounds();
    if (gMV2Settings.creditsScroller) return MV2PlayCreditsScroller();
    TvCamera* camera = gMV2MainCamera;
    if (!camera) return 1;
    const TvV2d window = {0.55f, 0.55f};
    TvCameraSetViewWindow(camera, &window);
    TvTexture* textures[14] = {};
    for (int32_t i = 0; i < 13; i++) {
        char name[24], mask[24];
        std::snprintf(name, sizeof name, "CRED%02d", i + 1);
        std::snprintf(mask, sizeof mask, "CRED%02dM", i + 1);
        textures[i] = TvTextureRead(name, mask);
        if (!textures[i]) {
            DestroyAll(textures, i);
            return 1;
        }
    }
    textures[13] = TvTextureRead("IMAGES", nullptr);
    if (!textures[13]) {
        DestroyAll(textures, 13);
        return 1;
    }
    CameraAtOrigin(camera);
    TvRenderStateSet(kTvRenderStateShadeMode, 2);
    TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
    StartMusic(25);

    MV2CreditsRun& run = gMV2CreditsRun;
    run = {-3.0f, 0, 0, 0.0f};
    float step = 1.0f;
    int32_t fadingIn = 1;
    uint32_t holdUntil = 0, last = timeGetTime(), now = last;
    bool ended = false;
    while (!ended && BeginPass(camera, step, last, now)) {
        run.passes++;
        if (TvCameraBeginUpdate(camera)) {
            if (fadingIn) {
                run.grey += 4.0f * step;
                if (run.grey >= 255.0f) {
                    run.grey = 255.0f;
                    if (int32_t(now - holdUntil) > 0) fadingIn = 0;
                }
            } else {
                run.grey -= 4.0f * step;
                if (run.grey <= 0.0f) {
                    run.grey = 0.0f;
                    fadingIn = 1;
                    run.picture = (run.picture + 1) % 4;
                    holdUntil = now + 5000;
                }
            }
            g_depth = 4.99f;
            SetTexture(textures[13]);
            const float v0 = float(run.picture) * 0.25f, v1 = v0 + 0.25f;
            const float picture[8] = {-2.6f, 0.0f, 2.6f, 0.0f, 2.6f, 2.6f, -2.6f, 2.6f};
            // u runs against x, as on the bands: the camera's x points to the left of the view.
            const float pictureUv[8] = {1.0f, v1, 0.0f, v1, 0.0f, v0, 1.0f, v0};
            MV2CreditsDrawQuad(picture, uint8_t(run.grey), pictureUv);
            g_depth = 5.0f;
            int32_t current = -1;
            for (int32_t i = 0; i < kMV2CreditBands; i++) {
                const MV2CreditBand& band = gMV2CreditBands[i];
                if (run.scroll - band.a >= 0.0f) continue;
                if (band.texture != current) SetTexture(textures[band.texture]), current = band.texture;
                const float y0 = run.scroll - band.a, y1 = run.scroll - band.b;
                const float quad[8] = {-1.5f, y0, 1.5f, y0, 1.5f, y1, -1.5f, y1};
                const float uv[8] = {1.0f, band.vBottom, 0.0f, band.vBottom, 0.0f, band.vTop, 1.0f, band.vTop};
                MV2CreditsDrawQuad(quad, 255, uv);
            }
            run.scroll += 0.01f * step;
            if (run.scroll > 85.0f) {
                run.scroll = -3.0f;
                ended = true;
            }
            TvCameraEndUpdate(camera);
            ShowPass(camera);
        }
    }
    return Finish(textures, 14);
}
