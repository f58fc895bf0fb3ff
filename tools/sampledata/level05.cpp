// Level 5 (row 30): the player arrives from level 2 in the south-west, facing north. Along the
// south stand the three lock switches, each pushed north (along +z), and north of them the three
// locks, four bubble vents each: every switch quiets some vents and starts others. Once all three
// have been thrown the final gate in the east lifts; behind it stands the final switch, which
// sets the stone ball beside it rolling and shows the machinery from a post above. North of the
// gate a sensor gives the ordinary view back, and beyond it, in the north, the gate to level 7,
// made once the final gate opens.
#include "tools/sampledata/level05.h"

#include "game/missions/mission30.h"

#include "tools/sampledata/levels.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

// A switch pushed in by a craft ramming it along its own at axis; a door that lifts when opened;
// the bubble vents; the stone ball; a sensor that answers a craft within its reach.
constexpr uint32_t kPushSwitch = 210, kLiftingDoor = 184, kVent = 293, kStoneBall = 286,
                   kSensor = 55;

LevelItem At(uint32_t id, uint32_t type, const float (&at)[3]) {
    return LevelItemAt(id, type, at[0], at[1], at[2]);
}

constexpr float kArrival[3] = {15, 10, 10};
// The lock switches A, B and C, west to east, and their locks to the north of them.
constexpr uint32_t kLockSwitches[3] = {0x05000031, 0x05000032, 0x05000033};
constexpr float kLockSwitchAt[3][3] = {{30, 7, 24}, {45, 7, 24}, {60, 7, 24}};
constexpr uint32_t kLockVents[3][4] = {{0x05000069, 0x0500006A, 0x0500006B, 0x0500006C},
                                       {0x05000066, 0x05000065, 0x05000067, 0x0500000C},
                                       {0x0500000D, 0x0500005D, 0x05000064, 0x05000068}};
constexpr float kFinalGate[3] = {78, 7, 44}, kFinalSwitch[3] = {78, 7, 50};
// The stone ball and the four way-points it rolls along, down to the machinery it shows.
constexpr float kBall[3] = {86, 7, 50};
constexpr float kBallWay[4][3] = {{88, 6, 56}, {88, 5, 62}, {84, 4, 66}, {80, 4, 70}};
constexpr float kMachinery[3] = {80, 3, 72}, kFinalView[3] = {74, 15, 46};
constexpr float kViewBack[3] = {70, 9, 60}, kGateToSeven[3] = {62, 10, 70};

} // namespace

void SampleLevelFiveRecords(LevelDesc& level) {
    // Deeper and darker than level 4, greener.
    SampleDeepLevelLook(level, 0x00103828, 0x00405048, 0x00A0D8C0);
    // The arrival from level 2, the passage's flight in, and the level's start there.
    SampleLevelArrival(level, 5, 0x5050001, kArrival, SampleLevelCameraFlight(0x505FFFF, 2000, {8, 15, 2}, {15, 10, 10}),
                       0x05600001, 0x0560FFFF);
    // The locks: the three switches and their twelve vents, in a line of four to the north of
    // each switch.
    LevelRecordDesc locks{0x0501FFFE, 1, {}};
    for (int lock = 0; lock < 3; ++lock) {
        locks.items.push_back(At(kLockSwitches[lock], kPushSwitch, kLockSwitchAt[lock]));
        for (int v = 0; v < 4; ++v)
            locks.items.push_back(LevelItemAt(kLockVents[lock][v], kVent,
                                              kLockSwitchAt[lock][0] - 4.5f + 3.0f * float(v), 1.5f,
                                              kLockSwitchAt[lock][2] + 12.0f));
    }
    level.records.push_back(locks);
    // The final gate, the final switch behind it, the stone ball and its way, the post the
    // final switch's view is taken from and the machinery it shows.
    LevelRecordDesc last{
        0x0502FFFE,
        1,
        {At(0x05000036, kLiftingDoor, kFinalGate), At(0x05000034, kPushSwitch, kFinalSwitch),
         At(0x05000035, kStoneBall, kBall), At(0x050000A8, kSamplePostType, kFinalView),
         At(0x05000081, kSamplePostType, kMachinery), At(0x050000B0, kSensor, kViewBack)}};
    for (uint32_t i = 0; i < 4; ++i)
        last.items.push_back(At(0x05000037 + i, kSamplePostType, kBallWay[i]));
    level.records.push_back(last);
    // The gate to level 7, made as the final gate opens, and its passage's flight out.
    level.records.push_back({kMV2Mission30GateRecord,
                             0,
                             {SampleGateItem(kMV2Mission30Gate, kGateToSeven[0], kGateToSeven[1],
                                             kGateToSeven[2], 0x07FFFFFF, 3.0f)}});
    level.rawRecords.push_back(
        BuildCutSceneRecord(SampleLevelCameraFlight(0x507FFFF, 2000, {68, 15, 64}, {62, 10, 70})));
}
