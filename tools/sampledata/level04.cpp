// Level 4 (row 26): the player arrives in the west, facing north. Straight ahead stands the
// network's first switch; to the east the switch whose cut-scene shows the door that guards the
// final switch, and the switch that lifts that door; behind the door the final switch, and north-east of it the chamber it opens, which collapses
// into gravel. The gate home to level 3 lies in the north-west corner. Aside of the way, the
// floor switch with the stone ball that presses it and the sliding door it opens.
//
// On level 3 the passage from level 4 leaves the player in the east, facing west, and the gate
// to level 0 lies in the west; on level 0 the passage from level 3 leaves the player in front of
// the city.
#include "tools/sampledata/level04.h"

#include <tuple>

#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kFloorSwitch = 285, kSlidingDoor = 184, kStoneBall = 286;
// A switch pushed in by a craft ramming it along its own at axis.
constexpr uint32_t kPushSwitch = 210;
// What the chamber leaves as it collapses: gravel, which the player's suck-up takes, and two
// pieces of its walls, which it does not (they answer no suck-up).
constexpr uint32_t kGravel = 343, kChamberPiece = 342;

LevelItem Post(uint32_t id, const float (&at)[3]) {
    return LevelItemAt(id, kSamplePostType, at[0], at[1], at[2]);
}

LevelItem At(uint32_t id, uint32_t type, const float (&at)[3]) {
    return LevelItemAt(id, type, at[0], at[1], at[2]);
}

// Level 4's way: the arrival, the first switch, the door switch, the door and the final switch
// (all pushed north, along +z), the chamber about its centre, the gate home.
constexpr float kFirstSwitch[3] = {30, 8, 30};
constexpr float kDoorSwitch[3] = {56, 8, 30};
constexpr float kDoorLift[3] = {62, 8, 40}, kGuardDoor[3] = {70, 8, 46}, kFinalSwitch[3] = {70, 8, 50};
constexpr float kCentre[3] = {80, 3.5f, 62};
constexpr float kChamberWalls[4][3] = {{77, 4, 62}, {80, 5, 62}, {83, 4, 62}, {80, 4, 65}};
// The two pieces lie on the seabed where the chamber throws them.
constexpr float kPieceMarks[2][3] = {{72, 0.9f, 58}, {88, 3.1f, 58}};
constexpr float kGateToThree[3] = {15, 10, 65};

// Level 3: the arrival from level 4, the gate to level 0.
constexpr float kThreeArrival[3] = {70, 9, 30}, kGateToZero[3] = {20, 8, 65};

} // namespace

void SampleLevelFourTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // A flat plate on the seabed: it does not move by itself; what lies on it meets it in the
    // world's queries.
    std::vector<uint8_t> plate = SampleLevelObjectType(kFloorSwitch, 2, false, 0.8f);
    SampleTypeSetWord(plate, 33, 1u << 12);
    types.push_back(plate);
    // The push switch's root atomic answers the world's queries (its collision mode 1): a script
    // that takes that away (atomic flags 4) leaves it seen but untouchable.
    std::vector<uint8_t> push = SampleBallType(kPushSwitch, true, 0.8f);
    SampleTypeSetWord(push, 33, 1u << 12);
    types.push_back(push);
    // Gravel and the chamber's pieces are small and loose, and answer the world's queries as the
    // suck-up's search needs. The gravel hangs where it falls: the sample's craft has no nozzle
    // frame, so its suck-up draws towards the craft's centre, and gravel with a body of its own
    // would meet the hull and bounce off before it came near enough to be taken. The pieces sink.
    for (auto [type, radius, body] : {std::tuple{kGravel, 0.2f, false}, std::tuple{kChamberPiece, 0.3f, true}}) {
        std::vector<uint8_t> loose = SampleBallType(type, body, radius);
        SampleTypeSetWord(loose, 33, 1u << 12);
        types.push_back(loose);
    }
}

void SampleLevelFourRecords(LevelDesc& level) {
    // Deep water, dimmer and bluer than level 0's, but lit enough to see by.
    level.darknessDepth = -20.0f;
    level.background = 0x00102040;
    level.ambient = 0x00404850;
    level.light = 0x00B0C8E0;
    // The floor switch 0x4010026 -> 0x4010025: the switch on the seabed, the stone ball that
    // presses it lying a few units off, and the sliding door it opens.
    level.records.push_back({0x0401FFFD, 1,
                             {LevelItemAt(0x04010026, kFloorSwitch, 40, 2.2f, 40),
                              LevelItemAt(0x04010025, kSlidingDoor, 46, 4, 40),
                              LevelItemAt(0x04010040, kStoneBall, 40, 4, 33)}});
    // The network on the way: the first switch (the map and the row's first words), the switch
    // whose cut-scene shows the door that guards the final switch, the switch that lifts that
    // door, the door, and the final switch.
    level.records.push_back({0x0401FFFE, 1,
                             {At(0x4010002, kPushSwitch, kFirstSwitch), At(0x4010023, kPushSwitch, kDoorSwitch),
                              At(0x401000A, kPushSwitch, kDoorLift), At(0x4010006, kSlidingDoor, kGuardDoor),
                              At(0x401002A, kPushSwitch, kFinalSwitch)}});
    // The chamber: its walls (the second one the seal that breaks), the centre the gravel falls
    // from and the marks where two pieces of its walls come to lie.
    LevelRecordDesc chamber{0x0408FFFE, 1, {}};
    for (uint32_t i = 0; i < 4; ++i) chamber.items.push_back(At(0x4080000 + i, kSlidingDoor, kChamberWalls[i]));
    chamber.items.push_back(Post(0x408000E, kCentre));
    chamber.items.push_back(Post(0x408000C, kPieceMarks[0]));
    chamber.items.push_back(Post(0x408000D, kPieceMarks[1]));
    level.records.push_back(chamber);
    // The cut-scenes: the door switch's (the camera on the door), the final switch's (on the
    // chamber) and the eel's after it.
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x411FFFF, 2000, {60, 14, 36}, {70, 9, 46})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x40CFFFF, 2500, {70, 14, 52}, {80, 5, 62})));
    // The gate home to level 3, and its passage's flight out.
    level.records.push_back({0x0400FFFE, 1,
                             {SampleGateItem(0x4000030, kGateToThree[0], kGateToThree[1], kGateToThree[2], 0x03FFFFFF, 3.0f)}});
    level.records.push_back({0x0419FFFE, 1, {Post(0x4190001, kGateToThree)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x419FFFF, 2000, {20, 14, 58}, {15, 10, 65})));
}

void SampleLevelFourLevelThreeRecords(LevelDesc& level) {
    // The arrival from level 4, facing west.
    const LevelItem arrival = LevelItemFacing(Post(0x3090001, kThreeArrival), -1, 0);
    level.records.push_back({0x0309FFFE, 1, {arrival}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x309FFFF, 2000, {78, 14, 30}, {70, 9, 30})));
    // The gate to level 0 (one of the gates the level's gate switches set) and its passage out.
    SampleAddToLevelRecord(level, 0x0300FFFF,
                           SampleGateItem(0x300000E, kGateToZero[0], kGateToZero[1], kGateToZero[2], 0x00FFFFFF, 3.0f));
    level.records.push_back({0x0306FFFE, 1, {Post(0x3060001, kGateToZero)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x306FFFF, 2000, {26, 14, 58}, {20, 8, 65})));
}

void SampleLevelFourLevelZeroRecords(LevelDesc& level) {
    // The passage's flight in from level 3 ends in front of the city. Its arrival point is not
    // carried: an object made at each load of level 0 would draw on the random stream before every
    // level-0 row's own draws. The craft comes in where the level's start places it.
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x47FFFF, 2000, {50, 15, 45}, {50, 10, 50})));
}
