// Level 0's and level 1's things for the campaign's rows after the defence: the rescue's three
// stranded craft with the wreckage that pins two of them and its opening flight (row 10); the
// gate to level 1 with the beacon in it, the console object and the passage's flights (row 11);
// the ambush site on level 1 with its sensor and the gate back (row 12); the places of the
// pirates' ambush at the outpost (row 13).
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleCampaignRows10TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows10LevelRecords(LevelDesc& level);
void SampleCampaignRows10LevelOneRecords(LevelDesc& level);
