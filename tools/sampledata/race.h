// The sample level's share of the campaign's collecting race: the two wrecks the rivals are sent
// to break and collect from, with what a wreck breaks into, and the two drone stations the
// rivals unload at.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

void SampleRaceTypeRecords(std::vector<std::vector<uint8_t>>& types);
// After the first mission's records: the wrecks join the record the race spawns at its start.
void SampleRaceLevelRecords(LevelDesc& level);
