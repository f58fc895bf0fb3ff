// The sample level's share of the campaign's first mission: the eruption's rocks and the
// eruption itself on the sample ball, the start post, and the records the mission spawns for
// its opening flights and its race (camera points, the rivals' launch point, the fetch targets
// and the race goal), the collectables of the race, and a harmful rock off the race's ways.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;
struct LevelItem;

// Adds the item to level record `id`, or to a new record of that id made at each full load.
void SampleAddToLevelRecord(LevelDesc& level, uint32_t id, const LevelItem& item);

// A type record of level group 0 on the sample ball model ("BALL", energy 20) of that radius;
// `body` gives it dynamics in water.
std::vector<uint8_t> SampleBallType(uint32_t type, bool body, float radius);

void SampleMission1TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleMission1LevelRecords(LevelDesc& level);
