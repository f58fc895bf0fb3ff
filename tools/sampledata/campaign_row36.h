// The switch raid (row 36) on level 1: the raiders' border, the three lock switches and the two
// gate switches with what they open, the raiders' posts and ways, the lead craft's and escorts'
// places, the reinforced raider's post, and the row's cut-scenes (the border, the locks, the gate
// switches, the raid, the escape and the lost countdown).
#pragma once

struct LevelDesc;

void SampleCampaignRow36LevelOneRecords(LevelDesc& level);
