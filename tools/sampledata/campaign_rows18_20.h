// Level 0's and level 1's things for the campaign's rows 18 to 20: what each looks up, placed so
// that a person at the keys plays each from where the row before leaves the craft.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

// Mining site 2's guarded parts: they stand where they are put (no body) and wear down under what
// strikes them, so that the rocks mission 20 drops on the site can break it.
inline constexpr uint32_t kSampleSiteTwoPartType = 404;

void SampleCampaignRows18TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows18LevelRecords(LevelDesc& level);
// Level 1's share.
void SampleCampaignRows18LevelOneRecords(LevelDesc& level);
