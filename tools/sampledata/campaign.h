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

// Missions 2, 3 and 5.
void SampleCampaignEarlyTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignEarlyLevelRecords(LevelDesc& level);
// Missions 6 to 9.
void SampleCampaignLateTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignLateLevelRecords(LevelDesc& level);
// Missions 14 to 17.
void SampleCampaignRows14TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRows14LevelRecords(LevelDesc& level);
