// Level 0's things for the campaign's race (mission 17): the checkpoint track with its three
// turning stones, the start line and the computer craft's marks, and the start cut-scene.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleCampaignRows17TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows17LevelRecords(LevelDesc& level);
