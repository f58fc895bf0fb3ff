// Level 7's things (row 31): the arrival from level 5 and the machine the opening shows, the
// switch and the door into the hall, the grab trigger and the mummy it brings with the four
// cut-scenes of the grab, the seven machine parts and their deposit, the lever and the valve that
// let the water in, and the way on to level 9 that opens then.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

// The machine parts' types (the six beside the collectable the sample already has) and the
// repair the hall offers during the fight.
void SampleLevelSevenTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelSevenRecords(LevelDesc& level);
// Level 9's share of the way from level 7: the point the craft arrives at.
void SampleLevelSevenLevelNineRecords(LevelDesc& level);
