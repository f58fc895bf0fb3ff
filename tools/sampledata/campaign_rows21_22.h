// The descent to level 3 and level 3's first stage (rows 21 and 22): on level 0 the way-point the
// player goes down past and the passage's flight out; on level 3 the arrival point, the
// way-points the player is guided past, the crawler stage (the crawlers' type, the first one's
// lead actor and its path, the way-points at its ends, the second one's start and the stage's
// cut-scene) and the gate on to level 4 with its passage's flight; on level 4 the arrival point.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleCampaignRows21TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows21LevelRecords(LevelDesc& level);
void SampleCampaignRows21LevelThreeRecords(LevelDesc& level);
void SampleCampaignRows21LevelFourRecords(LevelDesc& level);
