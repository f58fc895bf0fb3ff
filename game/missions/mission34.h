// Mission rows 34 (the level-11 scarab with its hatchers and attackers) and 15 (the site and
// the type-369 target).
#pragma once

#include <cstdint>

#include "game/objects/objects.h"

inline constexpr int32_t kMV2Mission34Objects = 13;

struct MV2Mission34State {
    uint32_t battleActive;
    uint32_t fightBegun; // the player was ready and the scarab began its first round
    uint32_t readyMs;    // how long the player has been ready for it
    // The fight's dangers (its stone balls, the flies' bolts, its laser), each begun only once the
    // line that tells of it has been read: told (its line played, the danger held back) and the
    // game's ms that line has stood drawn whole (plus 1 once it has been seen so).
    uint32_t dangerTold[3];
    uint32_t dangerReadMs[3];
    uint32_t ballsLoose; // this round's balls have been told and read: the scarab stamps them out
    uint32_t pacing;     // the timer that looks at the told lines is set
    MV2ObjectRef attackers[3];
    int32_t hatchersMade;
    uint32_t attackerCount; // running: picks the attackers' goal post in turn
    MV2ObjectRef hiddenObject; // 0x0B00000A, kept out of the world
    MV2Object* objects[kMV2Mission34Objects];
    MV2ObjectHandle handles[kMV2Mission34Objects];
};
extern MV2Mission34State gMV2Mission34;

struct MV2Mission15State {
    uint32_t siteReached;
    MV2ObjectRef sites[2]; // script ids 35 and 36
};
extern MV2Mission15State gMV2Mission15;

// The callback of row 34's objects (bound table, hatchers, attackers, the released object).
void MV2Mission34SwitchHit(MV2Object* object, int32_t value);
// The recovery timer for the boss's hit points over its initial energy: 256, 257 or 258.
int32_t MV2Mission34RecoveryTimer(float ratio);
