// The game-over sequence, stepped by the frame update on the millisecond clock and drawn after
// the scene.
#include "game/frontend/gameover.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "platform/winmm/winmm.h"
#include "shell/cdaudio.h"
#include "shell/enginestart.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"

// MV2UpdateGameOver moves the edges and the sprite, and MV2RenderGameOver draws from them; between
// the two only this record carries the sequence.
MV2GameOver gMV2GameOver;

namespace {

constexpr float kPi = 3.14159265f;

float DisplayW() {
    TvRaster* fb = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    return float(fb ? fb->width : gMV2DisplayRequest.width);
}
float DisplayH() {
    TvRaster* fb = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    return float(fb ? fb->height : gMV2DisplayRequest.height);
}

// Takes the angle in degrees and stores its cosine and sine, the form in which the sprite record
// carries a rotation.
void SetSprite(float angleDegrees, float scaleX, float scaleY) {
    MV2SpriteDraw& s = gMV2GameOver.sprite;
    s.scaleX = scaleX;
    s.scaleY = scaleY;
    s.cosine = std::cos(angleDegrees * kPi / 180.0f);
    s.sine = std::sin(angleDegrees * kPi / 180.0f);
}

// Puts the sprite at the display's centre with the angle and scales the zoom has at 0 ms: 15
// degrees, 3.125 and 1.5625.
void ResetSprite() {
    MV2SpriteDraw& s = gMV2GameOver.sprite;
    s = {};
    s.x = int32_t(DisplayW() / 2);
    s.y = int32_t(DisplayH() / 2);
    s.sprite = 308;
    s.colour0 = s.colour1 = 0xFFFFFFFFu;
    SetSprite(15.0f, 3.125f, 1.5625f);
}

// Each change of state goes through here, so elapsed times count from the state's own start and
// the hand-back flag is clear when the closed state begins.
void Next(int32_t state, uint32_t now) {
    gMV2GameOver.state = state;
    gMV2GameOver.startTime = now;
    gMV2GameOver.handedBack = 0;
}

void Sound(const char* name) {
    MV2PlayInterfaceSound(MV2FindSoundByName(name));
}

// The main camera's frame moves along its up vector.
void ShakeCamera(float amount) {
    TvFrame* frame = gMV2MainCamera ? gMV2MainCamera->object.frame : nullptr;
    if (!frame) return;
    const TvV3d up = TvFrameGetMatrix(frame)->up;
    const TvV3d move = {up.x * amount, up.y * amount, up.z * amount};
    TvFrameTranslate(frame, &move, 2);
    TvFrameUpdateObjects(frame);
}

void ReturnToFrontEnd() {
    MV2ClearLevelState();
    MV2ReturnToFrontEnd(8, 7);
}

// Vertices 0 and 2 form the bar's upper edge, 1 and 3 its lower one. For the top bar the inner
// edge is the lower, for the bottom bar the upper; v0 belongs to the upper edge in both cases.
void DrawBar(float yOuter0, float yInner, bool top, float v0, float v1) {
    TvIm2DVertex* v = gMV2GameOver.bar;
    const uint32_t fog = MV2FogWord(0.0f);
    for (int32_t i = 0; i < 4; i++) v[i].z = 0.0f, v[i].recipZ = 50.0f, v[i].specular = fog;
    if (top) {
        v[0].y = v[2].y = yOuter0, v[1].y = v[3].y = yInner;
        v[1].v = v[3].v = v1, v[0].v = v[2].v = v0;
    } else {
        v[0].y = v[2].y = yInner, v[1].y = v[3].y = yOuter0;
        v[0].v = v[2].v = v0, v[1].v = v[3].v = v1;
    }
    TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, v, 4);
}

// The bar vertices across the display's width.
void SetBars() {
    MV2GameOver& g = gMV2GameOver;
    const float w = DisplayW();
    const float xs[4] = {0.0f, 0.0f, w, w};
    const float us[4] = {1.0f / 1024, 1.0f / 1024, 1.0f, 1.0f};
    // Vertices 0 and 1 stand at the left and 2 and 3 at the right, the order DrawBar's triangle
    // strip needs. DrawBar fills in the heights and v coordinates for each draw.
    for (int32_t i = 0; i < 4; i++) {
        g.bar[i] = {};
        g.bar[i].x = xs[i];
        g.bar[i].u = us[i];
        g.bar[i].recipZ = 50.0f;
        g.bar[i].colour = 0xFFFFFFFFu;
    }
}

} // namespace

void MV2InitialiseGameOver() {
    MV2GameOver& g = gMV2GameOver;
    // A missing picture is not reported: the reader under the shell's (which boxes) is asked.
    TvTextureReadCallBack read = gMV2MainLoop.savedTextureRead ? gMV2MainLoop.savedTextureRead
                                                               : TvTextureGetReadCallBack();
    g.texture = read ? read("gameover", nullptr) : nullptr;
    SetBars();
    ResetSprite();
    g.topEdge = 0.0f;
    g.bottomEdge = DisplayH();
    g.zoomSprite = 0;
    g.handedBack = 0;
    g.state = kMV2GameOverIdle;
}

// Puts the sequence back to idle but keeps the picture, which MV2InitialiseGameOver alone reads.
void MV2ResetGameOver() {
    MV2GameOver& g = gMV2GameOver;
    g.state = kMV2GameOverIdle;
    g.zoomSprite = 0;
    g.handedBack = 0;
    ResetSprite();
    SetBars();
    g.topEdge = 0.0f;
    g.bottomEdge = DisplayH();
}

void MV2DestroyGameOver() {
    if (gMV2GameOver.texture) TvTextureDestroy(gMV2GameOver.texture);
    gMV2GameOver.texture = nullptr;
}

void MV2StartGameOverFade() {
    MV2GameOver& g = gMV2GameOver;
    // Repeated calls during the zoom leave its clock alone; otherwise the zoom would start again
    // with each call.
    if (g.state != kMV2GameOverZoom && g.state != kMV2GameOverZoomHeld)
        Next(kMV2GameOverZoom, timeGetTime());
    g.zoomSprite = 1;
    if (gMV2GameState.current == 1) gMV2GameState.requested = 0;
}

// A delay of 3000 waits that many milliseconds before the top bar moves; zero or less starts the
// bar at once. The call takes over from a zoom, but does not restart a sequence that is already
// waiting or has its bars moving. The music is started again on each call.
void MV2StartGameOver(int32_t delayMs) {
    MV2GameOver& g = gMV2GameOver;
    g.delay = uint32_t(delayMs > 0 ? delayMs : 0);
    if (g.state < kMV2GameOverWaiting)
        Next(delayMs > 0 ? kMV2GameOverWaiting : kMV2GameOverTopClosing, timeGetTime());
    if (gMV2GameState.current == 1) gMV2GameState.requested = 0;
    MV2ResetSounds();
    MV2AddMusicTrack(23, 0);
    MV2StartMusic();
}

int32_t MV2GameOverActive() {
    return gMV2GameOver.state != kMV2GameOverIdle ? 1 : 0;
}

int32_t MV2GetGameOverState() {
    return gMV2GameOver.state;
}

void MV2UpdateGameOver() {
    MV2GameOver& g = gMV2GameOver;
    const uint32_t now = timeGetTime();
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 gives 512 ms.
    const uint32_t e = now - g.startTime;
    const float H = DisplayH(), half = H / 2;
    // A swing that dies out over 500 ms: `p` falls from 1 to 0 while the angle runs through 1440
    // degrees, four full turns. About 31 ms in, `p` is 0.94 and the angle near 90 degrees, so an
    // amplitude of 20 pixels gives almost 19.
    auto bounce = [&](float* p, float* a) {
        *p = 1.0f - float(e) * 0.002f;
        *a = (1.0f - *p) * 1440.0f * kPi / 180.0f;
    };
    float p = 0, a = 0;
    switch (g.state) {
    case kMV2GameOverZoom:
        if (e <= 100) {
            // Halfway, at 50 ms, the angle is 22.5 degrees and the horizontal scale 2.34, on the
            // way from 3.125 to 1.5625.
            const float f = float(e) * 0.01f;
            SetSprite((f + 1.0f) * 15.0f, (2.0f - f) * 1.5625f, (2.0f - f) * 0.78125f);
            g.sprite.x = int32_t(DisplayW() / 2), g.sprite.y = int32_t(half);
        } else {
            // The end values are set outright, since a frame seldom falls on exactly 100 ms. The
            // held state has no step of its own and lasts until another call changes it.
            SetSprite(30.0f, 1.5625f, 0.78125f);
            Sound("WEAPONHITBIOLOGICAL");
            Next(kMV2GameOverZoomHeld, now);
        }
        break;
    case kMV2GameOverWaiting:
        if (e > g.delay) Next(kMV2GameOverTopClosing, now);
        break;
    case kMV2GameOverTopClosing:
        if (e <= 150) {
            // On a display 480 high the edge is at 120 after 75 ms and meets the middle, 240,
            // after 150.
            g.topEdge = float(e) * half / 150.0f;
        } else {
            g.topEdge = half;
            Sound("HITMETAL2");
            Next(kMV2GameOverTopBounce, now);
        }
        break;
    case kMV2GameOverTopBounce:
        if (e <= 500) {
            bounce(&p, &a);
            const float offset = 20.0f * p * std::sin(a);
            g.topEdge = half + offset;
            // The sprite takes the same offset as the edge, so the two swing together.
            g.sprite.y = int32_t(half + offset);
            ShakeCamera(0.1f * p * std::sin(a));
        } else {
            g.sprite.y = int32_t(half);
            g.topEdge = half;
            Next(kMV2GameOverBottomClosing, now);
        }
        break;
    case kMV2GameOverBottomClosing:
        if (e <= 150) {
            g.bottomEdge = H - float(e) * half / 150.0f;
        } else {
            g.bottomEdge = half;
            Sound("HITMETAL2");
            g.zoomSprite = 0;
            Next(kMV2GameOverBothBounce, now);
        }
        break;
    case kMV2GameOverBothBounce:
        if (e <= 500) {
            bounce(&p, &a);
            // Both edges get one value, so the joined bars swing as one and no gap opens between
            // them.
            g.topEdge = g.bottomEdge = half - 20.0f * p * std::sin(a);
        } else {
            g.topEdge = g.bottomEdge = half;
            Next(kMV2GameOverClosed, now);
        }
        break;
    case kMV2GameOverClosed:
        // Behind the closed bars the loop goes back to the front end once: the front end it asks
        // for is the menus (mode 8), never the title's mode 7, so asking again while that is not
        // current cleared the level's state and asked for the open menus every pass.
        if (e <= 2000) {
            // The closed bars stand for 250 ms before the hand-back, and they open after 2000 ms
            // whether or not it took place.
            if (e > 250 && gMV2GameState.current != 7 && !g.handedBack) {
                ReturnToFrontEnd();
                g.handedBack = 1;
            }
        } else {
            Next(kMV2GameOverOpening, now);
        }
        break;
    case kMV2GameOverOpening:
        if (e <= 500) {
            g.topEdge = half - float(e) * half * 0.002f;
            g.bottomEdge = half + float(e) * half * 0.002f;
        } else {
            // Going idle ends the drawing; the edges are put back to the display's border for the
            // next run.
            Next(kMV2GameOverIdle, now);
            g.topEdge = 0.0f;
            g.bottomEdge = H;
        }
        break;
    default: break;
    }
}

void MV2RenderGameOver() {
    MV2GameOver& g = gMV2GameOver;
    if (g.state == kMV2GameOverZoom || g.state == kMV2GameOverZoomHeld) {
        MV2Draw2DSpriteRotated(&g.sprite);
        return;
    }
    if (g.state < kMV2GameOverTopClosing) return;
    // Drawn before the bars, so that the closing bars cover the sprite.
    if (g.state <= kMV2GameOverBottomClosing && g.zoomSprite) MV2Draw2DSpriteRotated(&g.sprite);
    TvRenderStateSet(kTvRenderStateTextureRaster,
                     reinterpret_cast<intptr_t>(g.texture ? TvTextureGetRaster(g.texture) : nullptr));
    // The span is half the display plus the 20 pixels of the largest swing. This keeps the
    // picture's coordinates from leaving 0 to 1 during the bounce.
    const float H = DisplayH(), span = H / 2 + 20.0f;
    // The inner edge stays at 0.5, the middle of the picture, and the outer coordinate follows the
    // edge, so the picture slides in with the bar instead of being squeezed. At 480 high with the
    // edge at 240, the outer value is 0.5 - 120 / 260, about 0.04.
    DrawBar(1.0f / 1024, g.topEdge, true, 0.5f - g.topEdge * 0.5f / span, 0.5f);
    DrawBar(H, g.bottomEdge, false, 0.5f, (H - g.bottomEdge) * 0.5f / span + 0.5f);
}
