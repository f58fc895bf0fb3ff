// Level 0's rock-shaft run (row 28): the anchor the run is held at, the cut-scene that leads into
// it, the rig that carries the run's turret mount (also the ship level 2 shows), the craft the
// player flies down the shaft on its base, and their models.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;
struct PackWriterEntry;

void SampleCampaignRow28TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleCampaignRow28Models(std::vector<PackWriterEntry>& clumpPack);
void SampleCampaignRow28LevelRecords(LevelDesc& level);
