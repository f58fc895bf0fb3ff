// Level 10 (row 33): the player arrives in the south-west, facing north. Ahead lie two pieces on
// the seabed; east of them the deposit, which takes a piece from a craft's suck-up store when
// the craft comes into it. Beyond the deposit stands the exit switch, pushed in eastwards (once
// both pieces are in, the deposit gives it a push too); pushed home, it takes the door behind it
// away and opens the way into level 11. In the north two switches, each letting out three flies
// at its marks, two repairs between them, and the door that opens once all six are down. In the north-east the lift: either
// of the two switches south of its gate closes the gate and starts the lift, and the gate opens
// again once the lift is up.
#include "tools/sampledata/level10.h"

#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/sampledata/levels.h"
#include "tools/writers/level_writer.h"

namespace {

// A piece is small and loose, and its root atomic answers the suck-up's sphere query; the
// deposit is the sensor a craft touches.
constexpr uint32_t kPieceType = 133, kSensorType = 55, kPushSwitch = 210, kLiftingDoor = 184, kLift = 192;

// A push switch pushed in along +x.
LevelItem EastSwitch(uint32_t id, const float (&at)[3]) {
    return LevelItemFacing(LevelItemAt(id, kPushSwitch, at[0], at[1], at[2]), 1, 0);
}

constexpr float kPieces[2][3] = {{34, 5, 40}, {40, 5, 46}};
constexpr float kDeposit[3] = {55, 8, 38};
constexpr float kExitSwitch[3] = {70, 8, 38}, kExitDoor[3] = {75, 8, 38};
constexpr float kFlySwitches[2][3] = {{30, 8, 66}, {60, 8, 66}};
constexpr float kFlyMarks[6][3] = {{24, 12, 72}, {30, 14, 74}, {36, 12, 72}, {54, 12, 72}, {60, 14, 74}, {66, 12, 72}};
// Two repairs between the flies' switches, for a craft the flies have stung.
constexpr uint32_t kRepairType = 440;
constexpr float kRepairs[2][3] = {{40, 9, 60}, {50, 9, 60}};
// The lift in the north-east: its gate, the lift east of it, which rises 15 units once started,
// and the two switches south of the gate (pushed in eastwards) that start it; the flight that
// watches it start (its path event 48 sets it going).
constexpr float kLiftGate[3] = {80, 8, 60}, kLiftAt[3] = {86, 3, 60};
constexpr float kLiftSwitches[2][3] = {{70, 8, 52}, {70, 8, 58}};

} // namespace

void SampleLevelTenTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> piece = SampleBallType(kPieceType, false, 0.2f);
    SampleTypeSetWord(piece, 33, 1u << 12);
    // Level 10's group: the model is loaded with the level.
    SampleTypeSetWord(piece, 30, 0x400);
    types.push_back(piece);
}

void SampleLevelTenRecords(LevelDesc& level) {
    SampleDeepLevelLook(level, 0x00101830, 0x00404850, 0x00C0C8E0);
    LevelRecordDesc yard{0x0A03FFFE, 1, {}};
    yard.items.push_back(LevelItemAt(0x0A000005, kSensorType, kDeposit[0], kDeposit[1], kDeposit[2]));
    // The sensor is not drawn: its mark shows where the pieces go.
    yard.items.push_back(LevelItemAt(0x0A000040, kSampleDepositMarkType, kDeposit[0], kDeposit[1], kDeposit[2]));
    for (uint32_t i = 0; i < 2; ++i)
        yard.items.push_back(LevelItemAt(0x0A030001 + i, kPieceType, kPieces[i][0], kPieces[i][1], kPieces[i][2]));
    yard.items.push_back(EastSwitch(0x0A00001B, kExitSwitch));
    yard.items.push_back(LevelItemAt(0x0A000019, kSampleExitDoorType, kExitDoor[0], kExitDoor[1], kExitDoor[2]));
    level.records.push_back(yard);

    // The flies' switches and their marks (the first switch's at 0x0A000016..18, the second's at
    // 0x0A000013..15), the door they open, and the row's other marks: the lift and its gate the
    // lock's switch works, the hatch shown after the opening.
    LevelRecordDesc north{0x0A05FFFE, 1, {}};
    north.items.push_back(EastSwitch(0x0A000009, kFlySwitches[0]));
    north.items.push_back(EastSwitch(0x0A00000A, kFlySwitches[1]));
    constexpr uint32_t kMarkIds[6] = {0x0A000016, 0x0A000017, 0x0A000018, 0x0A000013, 0x0A000014, 0x0A000015};
    for (int32_t i = 0; i < 6; ++i) north.items.push_back(SamplePostItem(kMarkIds[i], kFlyMarks[i]));
    north.items.push_back(LevelItemAt(0x0A000007, kLiftingDoor, 45, 8, 76));
    for (uint32_t i = 0; i < 2; ++i)
        north.items.push_back(LevelItemAt(0x0A000030 + i, kRepairType, kRepairs[i][0], kRepairs[i][1], kRepairs[i][2]));
    north.items.push_back(LevelItemAt(0x0A000008, kLiftingDoor, kLiftGate[0], kLiftGate[1], kLiftGate[2]));
    north.items.push_back(LevelItemAt(0x0A000012, kLift, kLiftAt[0], kLiftAt[1], kLiftAt[2]));
    north.items.push_back(EastSwitch(0x0A000010, kLiftSwitches[0]));
    north.items.push_back(EastSwitch(0x0A000011, kLiftSwitches[1]));
    north.items.push_back(SamplePostItem(0x0A00001A, {85, 6, 20}));
    level.records.push_back(north);

    // The camera's triggers: the view over the deposit while the craft is in it, the view of the
    // exit switch as the craft lines up with it, and on the way north from the start a trigger
    // that shows the yard once (met heading north).
    LevelRecordDesc views{0x0A08FFFE, 1, {}};
    views.items.push_back(LevelItemAt(0x0A00000D, kSensorType, kDeposit[0], kDeposit[1], kDeposit[2]));
    views.items.push_back(SamplePostItem(0x0A00000E, {48, 14, 30}));
    views.items.push_back(LevelItemAt(0x0A000020, kSensorType, 66, 8, 38));
    views.items.push_back(SamplePostItem(0x0A00000B, {60, 14, 48}));
    views.items.push_back(LevelItemFacing(LevelItemAt(0x0A00000F, kSensorType, 30, 9, 32), 0, -1));
    level.records.push_back(views);
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0A05FFFF, 2000, {28, 16, 26}, {44, 6, 44})));

    // The arrival from level 9 (the row's opening too), the deposit's cut-scene and the way out.
    level.records.push_back({0x0A02FFFE, 1, {SamplePostItem(0x0A020002, {25, 8, 25})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0A02FFFF, 3000, {20, 14, 18}, {45, 8, 42})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0A06FFFF, 2000, {50, 14, 30}, {70, 8, 38})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0A04FFFF, 2000, {70, 14, 50}, {80, 8, 60})));
    level.rawRecords.push_back(BuildCutSceneRecord(
        SampleLevelLookingFlight(0x0A07FFFF, 4000, {72, 12, 48}, {74, 12, 50}, {84, 10, 60}, {{48, 1000}})));
    level.records.push_back({0x0A01FFFE, 1, {SamplePostItem(0x0A010002, kExitDoor)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0A01FFFF, 3000, {62, 14, 30}, {76, 9, 38})));
}
