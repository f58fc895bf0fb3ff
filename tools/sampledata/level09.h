// Level 9's things (row 32): the code lock with its lamps, machine and door, the four valves and
// the water mark, the three light beams with their emitters, relays, mirrors and receivers, the
// collector, and the cut-scenes of the row: its opening, the lock's stages and the way out into
// level 10, with level 10's arrival.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/writers/pack_writer.h"

struct LevelDesc;

// The mirror's model (the lock's buttons share it), for clump.pak.
void SampleLevelNineModels(std::vector<PackWriterEntry>& clumpPack);

void SampleLevelNineTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelNineRecords(LevelDesc& level);
