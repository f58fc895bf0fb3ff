// Level 2's arrival: the first flight crosses the level from the south-west, the second sweeps
// along its north, and the third comes down to the arrival point in the middle of the level,
// facing north, which the flights then leave to the player. The level lies darker and greener
// than level 0.
#include "tools/sampledata/level_two.h"

#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr float kArrival[3] = {40, 9, 40};

} // namespace

void SampleLevelTwoRecords(LevelDesc& level) {
    level.darknessDepth = -20.0f;
    level.background = 0x00103828;
    level.ambient = 0x00405040;
    level.light = 0x00C0E0C8;
    level.records.push_back({0x020BFFFE, 1, {LevelItemAt(0x20B0001, kSamplePostType, kArrival[0], kArrival[1], kArrival[2])}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleCameraFlight(0x20AFFFF, 2500, {5, 18, 5}, {45, 14, 35})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleCameraFlight(0x20EFFFF, 2500, {90, 16, 70}, {60, 14, 60})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleCameraFlight(0x20BFFFF, 2000, {40, 15, 28}, {40, 10, 36})));
}
