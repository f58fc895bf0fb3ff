// The sound options screen: sliders for the effects, speech and CD volumes with a test sound
// while one moves, the settings written when the screen is left.
#pragma once

#include <cstdint>

struct MV2MenuInstance;

inline constexpr int32_t kMV2SoundMenu = 19;
// Its items: three sliders of 0..20 steps of 5 percent, and the back button.
inline constexpr int32_t kMV2SoundEffectsItem = 2;
inline constexpr int32_t kMV2SoundSpeechItem = 3;
inline constexpr int32_t kMV2SoundCdItem = 4;
inline constexpr int32_t kMV2SoundBackItem = 5;
inline constexpr int32_t kMV2SoundSliderSteps = 20;

struct MV2SoundMenuState {
    int32_t testSlot, testChannel; // the test sound while a volume slider moves; 0 none
    int32_t musicTest;             // the CD volume's test track plays over paused music
};
extern MV2SoundMenuState gMV2SoundMenu;

int32_t MV2SoundMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args);
// Stops the test sound and the test track.
void MV2StopSoundMenuTests();
