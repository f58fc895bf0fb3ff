// Level 2, the wreck (row 29): the arrival's three flights and the start beside the ship, the
// switch groups of the puzzle, the beam lines with their sockets and crystals, the power beam,
// the camera zones, the bobbing mines and the gate to level 5 (the first visit's way on); the ship, its pirates and the flight home of the return
// visit.
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;

// The bobbing mine's type, the puzzle's crystals and the beam lines' sockets.
void SampleLevelTwoTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleLevelTwoRecords(LevelDesc& level);
