// The keys a person presses to win each mission of the sample campaign after the first, as
// recording scripts: each adds its mission's keys (and long frames where the mission only waits)
// from `from`, the frame by which the mission is current after the one before it, and returns the
// frame by which its success has shown and the next mission is current. The same plan drives the
// real-frame harness (RealFrameGame::PlayScript) and a recording of the real program.
#pragma once

#include <cstdint>
#include <vector>

struct InputScript;

// Row 1 won from `play`, the frame by which its race runs (AddLaunchKeys): the suck-up held over
// the line of collectables from the city's exit, about and back into the city, the console left
// for play, and the race's clock left to run out in long frames. Returns the frame by which the
// success banner has shown and row 2 is current.
uint32_t AddMission1Keys(InputScript& script, uint32_t play);
// Frames before AddMission1Keys's end by which the banner shows (about 548 s into the race).
inline constexpr uint32_t kMission1AfterBanner = 109;

uint32_t AddMission2Keys(InputScript& script, uint32_t from);

// The sample campaign as far as the plans reach: from the start-up pictures to the title, a new
// campaign, row 1's briefing and race, and on through the later rows that have plans (row 2 so
// far). `ends` gets, for each row played in turn, the frame by which its successor is current; a
// plan that adds no keys (returns its `from`) ends the chain there. The script's frames run to the
// last end.
InputScript SampleCampaignScript(std::vector<uint32_t>* ends = nullptr);
