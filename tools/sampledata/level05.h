// Level 5's things (row 30): the arrival from level 2, the three locks of bubble vents and their
// switches, the final gate, the final switch with the stone ball it sets rolling, and the gate
// on to level 7 with its passage's flight out.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleLevelFiveRecords(LevelDesc& level);
