// The keys a person presses to win each mission of the sample campaign after the first, as
// recording scripts: each adds its mission's keys (and long frames where the mission only waits)
// from `from`, the frame by which the mission is current after the one before it, and returns the
// frame by which its success has shown and the next mission is current. The same plan drives the
// real-frame harness (RealFrameGame::PlayScript) and a recording of the real program.
#pragma once

#include <cstdint>

struct InputScript;

uint32_t AddMission2Keys(InputScript& script, uint32_t from);
uint32_t AddMission3Keys(InputScript& script, uint32_t from);
uint32_t AddMission4Keys(InputScript& script, uint32_t from);
uint32_t AddMission5Keys(InputScript& script, uint32_t from);
uint32_t AddMission6Keys(InputScript& script, uint32_t from);
uint32_t AddMission7Keys(InputScript& script, uint32_t from);
uint32_t AddMission8Keys(InputScript& script, uint32_t from);
uint32_t AddMission9Keys(InputScript& script, uint32_t from);
