// The escort home (row 35) on level 0: the opening's cut-scene with the escorted ship and the
// first drones, the path the ship follows to the city, the drones' spawn point, the way points
// the row's movers wander between, and the two craft the player flies while the ship is out.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleCampaignRow35TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRow35LevelRecords(LevelDesc& level);
