// Random-number plug-in: an additive lagged generator over 31 words with a lag of 3, seeded once
// by the game and drawn from by every game subsystem.
#pragma once

#include <cstdint>

inline constexpr uint32_t kTvRandomModuleId = 0x10C;
inline constexpr int32_t kTvRandomTableWords = 31;

// One stream of the generator.
struct TvRandomStream {
    uint32_t* table;
    uint32_t* front;
    uint32_t* rear;
    uint32_t* end;
};

// Engine-instance data of the module: the game's stream, and the stream the draws take from.
struct TvRandomModule {
    TvRandomStream game;
    TvRandomStream draw;
    int32_t drawing;
};

// 1 when the module was registered on the engine, else 0.
int32_t TvRandomPluginAttach();
// Seeds the game's stream (the draws' stream keeps its own course).
void TvRandomSeed(uint32_t seed);
// 0 .. 2^31 - 1; 0 while the module is not open.
int32_t TvRandom();
// While on, TvRandom draws from a stream of the draws' own, so that what a draw takes never
// moves the numbers the game's update gets (with it off, the game's stream is drawn from).
void TvRandomUseDrawStream(int32_t on);
