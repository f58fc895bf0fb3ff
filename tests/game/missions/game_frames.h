// Frames as the game's main loop runs them in play, without the drawing: the platform clock
// moves, the pass begins as every pass does (a requested game mode is entered, the frame timer
// steps), then the game's own frame update runs (play, the cut-scene update and the rest, by game
// mode). The game clock, the cut-scene clock and the mission timers move only through these steps.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "platform/winmm/winmm.h"
#include "shell/frametimer.h"

inline void GameFrame(uint32_t ms) {
    PlatformAdvanceClock(ms);
    // The last frame's camera update ended with no world current (a level load leaves one).
    if (TV_ENGINE) TV_ENGINE->worldLibrary = nullptr;
    MV2ModeAndTimer();
    MV2UpdateGameFrame();
}

// Frames of `step` ms until `ms` have passed, or until `until` answers true after a frame.
template <typename Until>
bool GameFramesUntil(uint32_t ms, Until until, uint32_t step = 33) {
    for (uint32_t t = 0; t < ms; t += step) {
        GameFrame(step);
        if (until()) return true;
    }
    return false;
}

inline void GameFrames(uint32_t ms, uint32_t step = 33) {
    GameFramesUntil(ms, [] { return false; }, step);
}
