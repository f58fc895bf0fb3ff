// Level 10's things (row 33): the deposit and the two pieces it wants, the two switches that
// each let out three flies, the doors and marks the row works, the exit switch and the way out
// into level 11, with level 11's arrival.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleLevelTenTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelTenRecords(LevelDesc& level);
