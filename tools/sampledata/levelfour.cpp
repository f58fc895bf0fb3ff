#include "tools/sampledata/levelfour.h"

#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kFloorSwitch = 285, kSlidingDoor = 184, kStoneBall = 286;

} // namespace

void SampleLevelFourTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // A flat plate on the seabed: it does not move by itself; what lies on it meets it in the
    // world's queries.
    std::vector<uint8_t> plate = SampleLevelObjectType(kFloorSwitch, 2, false, 0.8f);
    SampleTypeSetWord(plate, 33, 1u << 12);
    types.push_back(plate);
}

void SampleLevelFourRecords(LevelDesc& level) {
    // Deep water, dimmer and bluer than level 0's, but lit enough to see by.
    level.darknessDepth = -20.0f;
    level.background = 0x00102040;
    level.ambient = 0x00404850;
    level.light = 0x00B0C8E0;
    // The seabed about the start point is open water: the remote vehicle has room to fly out of
    // its dock and back. Aside of it, the mission's switch pair 0x4010026 -> 0x4010025: a floor
    // switch on the seabed, the stone ball that presses it lying a few units off, and the sliding
    // door it opens.
    level.records.push_back({0x0401FFFD, 1,
                             {LevelItemAt(0x04010026, kFloorSwitch, 40, 2.2f, 40),
                              LevelItemAt(0x04010025, kSlidingDoor, 46, 4, 40),
                              LevelItemAt(0x04010040, kStoneBall, 40, 4, 33)}});
}
