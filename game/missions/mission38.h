// The script of mission row 38 on level 6: nine highlighted steps with fights between them
// (craft released from holders, spore waves, pulsating eggs) and sparks running along links.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "game/objects/objects.h"

struct TpClump;

inline constexpr int32_t kMV2Mission38Steps = 9;
// The script ids of level 6's objects the row leads the player through: the nine steps, the point
// each is shown from (the last has none), the holders with the craft each holds, the spores'
// spawn points, the eggs, and the two ends of each spark link.
inline constexpr int32_t kMV2Mission38StepIds[kMV2Mission38Steps] = {
    0x06070000, 0x06070001, 0x06070002, 0x06070003, 0x06070004, 0x06070005, 0x06070006, 0x06070008, 0x06070009};
inline constexpr int32_t kMV2Mission38ViewIds[kMV2Mission38Steps] = {
    0x06070007, 0x0607000A, 0x0607000B, 0x0607000C, 0x0607000F, 0x06070010, 0x06070011, 0x0607000D, 0};
inline constexpr int32_t kMV2Mission38Pairs[8][2] = {{0x06070022, 0x06070021}, {0x06070026, 0x06070025},
                                                     {0x06070024, 0x06070027}, {0x06070031, 0x0607002E},
                                                     {0x0607002A, 0x06070029}, {0x06070030, 0x0607002F},
                                                     {0x0607002B, 0x0607002D}, {0x06070023, 0x0607002C}};
inline constexpr int32_t kMV2Mission38SporePoints[6] = {0x06070018, 0x06070019, 0x0607001A,
                                                        0x0607001B, 0x0607001C, 0x0607001F};
inline constexpr int32_t kMV2Mission38Eggs[5] = {0x06070032, 0x06070033, 0x06070034, 0x06070035, 0x06070036};
inline constexpr int32_t kMV2Mission38Links = 3;
inline constexpr int32_t kMV2Mission38LinkEnds[kMV2Mission38Links][2] = {
    {0x06070012, 0x06070013}, {0x06070014, 0x06070015}, {0x06070016, 0x06070017}};

struct MV2SparkLink {
    MV2ObjectRef from;
    MV2ObjectRef to;
    MV2ObjectRef runner;
    uint32_t start; // game ms
    int32_t travel; // ms
    int32_t pause;  // ms
    uint32_t arc;   // 0: none
};

struct MV2Mission38State {
    int32_t phase; // 0..8
    uint32_t phaseStart;
    MV2ObjectRef step;
    int32_t currentStep;
    uint32_t passSide;
    uint32_t passed;
    uint32_t nextTimer; // 0: none
    MV2SparkLink links[kMV2Mission38Links];
    int32_t linkCount;
    uint32_t blink;
    int32_t index;
    int32_t live;
    int32_t shotsLeft; // also the pushes left while a craft is released
    int32_t releases;
    TvV3d push;
    MV2ObjectRef held[5]; // phase 3: the craft being released; phase 7: the eggs
};
extern MV2Mission38State gMV2Mission38;

void MV2Mission38ShowStep(int32_t step, int32_t highlight, int32_t show, int32_t objective,
                          int32_t passMode, uint32_t nextTimer);
int32_t MV2Mission38AddSparkLink(int32_t fromId, int32_t toId, int32_t travelMs, int32_t pauseMs);
// `data`: null, or an int32_t that counts the spores found still alive.
TpClump* MV2Mission38KillSpore(TpClump* clump, void* data);
