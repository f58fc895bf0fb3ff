// Level 0's things for the campaign's missions after the first: what each mission looks up (its
// objects, way-points, path nodes, city bays, drop points and cut-scenes), placed so that a
// person at the keys plays the campaign from one mission to the next.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;
struct LevelItem;

// Items of a record id the level has join that record; those of a new id make a new record.
void SampleJoinRecord(LevelDesc& level, uint32_t id, uint32_t flags, const std::vector<LevelItem>& items);

// Rows 2, 3 and 5 (campaign_rows02_05.cpp).
void SampleCampaignEarlyTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignEarlyLevelRecords(LevelDesc& level);
// Rows 6 to 9 (campaign_rows06_09.cpp).
void SampleCampaignLateTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignLateLevelRecords(LevelDesc& level);
// Rows 14 to 16 (campaign_rows14_16.cpp).
void SampleCampaignRows14TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows14LevelRecords(LevelDesc& level);
