// Level 0's and level 1's things for the campaign's rows after the defence: the rescue's three
// stranded craft with the wreckage that pins two of them and its opening flight (row 10); the
// gate to level 1 with the beacon in it, the console object and the passage's flights (row 11);
// the ambush site on level 1 with its sensor and the gate back (row 12); the places of the
// pirates' ambush at the outpost (row 13).
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

// The gates between levels 0 and 1, each taking a craft in within 3 units of its middle: level 0's
// to level 1, out to the right of the city's front, and level 1's back to level 0.
inline constexpr float kSampleGateToLevelOne[3] = {90, 4, 28}, kSampleGateToLevelZero[3] = {10, 8, 40};
inline constexpr float kSampleGateReach = 3.0f;

void SampleCampaignRows10TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows10LevelRecords(LevelDesc& level);
void SampleCampaignRows10LevelOneRecords(LevelDesc& level);
