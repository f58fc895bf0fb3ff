// Level 6's things (rows 38 and 39): the nine steps the craft passes in turn, each with the
// point it is shown from, the spark links, the holders with their craft, the spore spawn points,
// the eggs and the gate the last step opens; the arrival the closing starts from, the closing's
// record and its cut-scene, whose path events lead to the credits.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

// The step marker, the held craft and the pulsating egg.
void SampleLevelSixTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelSixRecords(LevelDesc& level);
