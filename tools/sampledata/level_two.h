// Level 2: a small plain level. The rock-shaft run of level 0 ends by loading it, and its row
// (29) opens with three camera flights over the level down to the arrival point, where the
// player takes over beside the ship it watches.
#pragma once

struct LevelDesc;

void SampleLevelTwoRecords(LevelDesc& level);
