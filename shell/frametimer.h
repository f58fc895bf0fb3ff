// The frame timer: elapsed wall-clock time turned into the frame step, in ticks of 1/30 s.
#pragma once

#include <cstdint>

struct MV2FrameTimer {
    uint32_t frameClock;    // ms, now as of the last step
    uint32_t previousClock; // ms, the frame clock before it
    uint32_t lastTime;      // ms, the timer's own last reading
    float ticks;            // smoothed ticks of the last frame, 1.0 at start
    float lastTicks;        // the value the next step compares with
    float seconds;          // ticks x 1/30
    int32_t milliseconds;   // seconds x 1000, truncated
    uint32_t updateCounter; // play, console and script-opening frames so far
    float owed;             // ms elapsed but not given out (or given ahead), within a tick
};
extern MV2FrameTimer gMV2FrameTimer;

// One step of the timer; `modeChanged` sets both clocks to now first. The frame milliseconds.
int32_t MV2UpdateFrameTimer(int32_t modeChanged);
// The start of each pass of the main loop: a requested game mode is entered (the timer's clocks
// then start from now), and the timer steps.
void MV2ModeAndTimer();
// Sets the frame clock and the previous frame clock to now.
void MV2ResetFrameClocks();
uint32_t MV2GetFrameMilliseconds();

// The per-frame update, by game mode.
void MV2UpdateGameFrame();
// The reduced update while a cut-scene or a script's opening runs.
void MV2UpdateCutSceneFrame();
// The level's background sounds: loops and random one-shots by the level's kind.
void MV2UpdateLevelAmbience();
// The clump callback of the console's view: the docked sub sways and takes its update.
struct TpClump;
TpClump* MV2ConsoleClumpCallBack(TpClump* clump, void* data);
