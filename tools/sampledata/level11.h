// Level 11's things (row 34): the scarab's arena with its hatcher sites and the flies' goals,
// the row's opening and the way out to level 2; and on level 2 the arrival the way out leads to.
#pragma once

struct LevelDesc;

void SampleLevelElevenRecords(LevelDesc& level);
// Level 2's arrival from level 11 (its cut-scene and the point it leaves the craft at), for the
// builder of level 2 to add.
void SampleLevelElevenLevelTwoRecords(LevelDesc& level);
