// The spore attack (row 27) on level 0: the goal out of the city's fourth bay, the hive the level
// switch brings, the flak posts about the eruption, the eruption's cut-scene with its path events,
// and the spores' types with their escorts.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleCampaignRow27TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRow27LevelRecords(LevelDesc& level);
