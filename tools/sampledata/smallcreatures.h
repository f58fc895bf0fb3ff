// The sample level's smaller creatures: two jellyfish, an eater, a rammer, a snapping shell and
// two chasing flies, with their types on the sample ball model; and the leap ramp's type (on its
// own model; the ramp lies in level 1).
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleSmallCreatureTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleSmallCreatureLevelRecords(LevelDesc& level);
