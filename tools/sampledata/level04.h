// Level 4's things (row 26): the switch network on the way to the chamber, the chamber that
// collapses into gravel, the floor switch with the stone ball that presses it, and the way home:
// the gate to level 3, level 3's arrival and gate to level 0, and level 0's arrival.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleLevelFourTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelFourRecords(LevelDesc& level);
void SampleLevelFourLevelThreeRecords(LevelDesc& level);
void SampleLevelFourLevelZeroRecords(LevelDesc& level);
