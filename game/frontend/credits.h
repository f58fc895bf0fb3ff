// The credits: the credit pages scrolling through the lower half of the view while the upper
// half cross-fades through four pictures, with music; a loop of its own on the game thread. With
// the settings' scroller word set they are a scroller instead: a waving text scroller with
// raster bars, a wobbling logo and rotating names.
#pragma once

#include <cstdint>

// 1 when the credits ended by themselves, on the skip request or for a missing texture; 0 when
// the return-to-front-end request ended them (the request stays set).
int32_t MV2PlayCredits();
// The scroller presentation, with the same results; MV2PlayCredits runs it when the settings'
// scroller word is set.
int32_t MV2PlayCreditsScroller();
// One character of the scroller's font centred at (x, y, z), `half` its half size, turned by
// `degrees` anticlockwise as seen about its centre; a space, or a character with no cell in the
// font, draws nothing.
void MV2CreditsDrawGlyph(float x, float y, float z, float half, char c, float degrees);
// One slice of the scroller's logo: x - 2 to x + 2 and y to y + 0.0234375 at z 8, v to v + 1/128.
void MV2CreditsDrawLogoSlice(float x, float y, float v);
// One textured quad at the current depth: corners (x, y) in order, a grey vertex colour and the
// corners' (u, v), each moved 1/512 inward.
void MV2CreditsDrawQuad(const float corners[8], uint8_t grey, const float uv[8]);

// A band of a credit page: its texture (0..12), the distances a > b of its lower and upper
// edge below the scroll position and its v range.
struct MV2CreditBand {
    int32_t texture;
    float a, b;
    float vTop, vBottom;
};
inline constexpr int32_t kMV2CreditBands = 97;
extern const MV2CreditBand* const gMV2CreditBands;

// The frame step: measured ticks move it by at most 0.1 a pass, and it never exceeds 4.
float MV2CreditsFrameStep(float previous, float measured);
// Called once per pass after the controls (tests drive the clock and the requests here); may
// be null.
extern void (*gMV2CreditsPassHook)();
// The scroll position and passes of the last run, for tests.
struct MV2CreditsRun {
    float scroll;
    int32_t passes;
    int32_t picture;
    float grey;
};
extern MV2CreditsRun gMV2CreditsRun;

// The scroller's text: capital letters and spaces; '>' switches on the next effect, 'p' holds
// the scroll for 5 s. 1,185 characters.
extern const char* const gMV2CreditsScrollText;
// The scroller's effects, in the order the text switches them on.
enum MV2ScrollerEffect : int32_t {
    kMV2ScrollerNames = 0,
    kMV2ScrollerLogo,
    kMV2ScrollerWobble,
    kMV2ScrollerBars,
    kMV2ScrollerWaveY,
    kMV2ScrollerWaveX,
    kMV2ScrollerEffects,
};
// The scroller's lasting state: where the text stands, the effects it has switched on and the
// phases. A skipped scroller goes on from here the next time; one that reached the end of its
// text starts again from the top with every effect off.
struct MV2CreditsScroll {
    int32_t position; // of the first character shown
    int32_t effects;  // how many, in the order above, are on
    float offset;     // 0..0.38: how far the text has moved past its last character step
    float logoX, logoY, textY, textX;
    float bars[10];   // the raster bars' phases
    uint32_t pauseUntil;
    int32_t passes;   // passes of the last run
};
extern MV2CreditsScroll gMV2CreditsScroll;
