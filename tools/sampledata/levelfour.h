// Level 4's things: room for the remote vehicle about the start point, and a floor switch that
// the level's mission relays to a sliding door, with the stone ball that presses it.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleLevelFourTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelFourRecords(LevelDesc& level);
