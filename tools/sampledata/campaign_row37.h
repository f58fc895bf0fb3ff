// The spore chase (row 37) from level 0 through level 3 to level 6: on level 3 the record the row
// spawns as the player comes in (the firefly that follows the player, the ceiling point, the
// point the spores come from and the gate on to level 6). Level 6 brings the player in at its
// start.
#pragma once

struct LevelDesc;

void SampleCampaignRow37LevelThreeRecords(LevelDesc& level);
