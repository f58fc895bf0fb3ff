// Level 11 (row 34): the player arrives in the south, facing north, with the scarab 25 units
// ahead. About the scarab lie the three sites where it stamps out its stone balls, and above them
// the goals the flies that hatch from the balls make for. The prize the fallen scarab drops leads
// back to level 2.
#include "tools/sampledata/level11.h"

#include "tools/sampledata/animated.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/sampledata/levels.h"
#include "tools/writers/level_writer.h"

void SampleLevelElevenRecords(LevelDesc& level) {
    SampleDeepLevelLook(level, 0x00201008, 0x00484040, 0x00E0C8B0);
    LevelRecordDesc arena{0x0B02FFFE, 1, {}};
    arena.items.push_back(LevelItemAt(0x0B000009, kSampleScarabType, 25, 8, 50));
    // Where the scarab comes back to after the opening, the hatcher sites and the flies' goals.
    arena.items.push_back(SamplePostItem(0x0B000001, {25, 8, 62}));
    arena.items.push_back(SamplePostItem(0x0B000003, {15, 8, 40}));
    arena.items.push_back(SamplePostItem(0x0B000004, {35, 8, 40}));
    arena.items.push_back(SamplePostItem(0x0B000005, {25, 8, 36}));
    arena.items.push_back(SamplePostItem(0x0B000006, {15, 14, 45}));
    arena.items.push_back(SamplePostItem(0x0B000007, {35, 14, 45}));
    arena.items.push_back(SamplePostItem(0x0B000008, {25, 14, 40}));
    level.records.push_back(arena);
    level.records.push_back({0x0B01FFFE, 1, {SamplePostItem(0x0B010002, {25, 8, 25})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0B01FFFF, 3000, {20, 12, 20}, {25, 9, 45})));
    level.records.push_back({0x0B03FFFE, 1, {SamplePostItem(0x0B030001, {25, 10, 45})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0B03FFFF, 2000, {25, 12, 30}, {25, 10, 45})));
}

void SampleLevelElevenLevelTwoRecords(LevelDesc& level) {
    level.records.push_back({0x0212FFFE, 1, {SamplePostItem(0x02120001, {25, 8, 30})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0212FFFF, 2000, {20, 12, 20}, {25, 9, 25})));
}
