// Level 7 (row 31): the player arrives from level 5 in the south-west, facing north; the opening
// shows the machine beside the arrival. To the north-east a switch (pushed north) lifts the door
// into the hall, and behind the door the grab trigger waits: flying into it closes the door and
// brings the mummy, which holds the craft on the plane of its lock post while they fight;
// repairs lie on that plane. Once the mummy is beaten its heart is dragged away, the wreck beside
// it spins and bursts, and the seven machine parts, hidden until then, lie on the hall's floor
// east of it. The craft sucks them up and takes them to the deposit in the north-west, where each
// is set down again. The lever beside it is worked with the magnet: its grip taken sets the
// seven parts up at the machine's posts south of the deposit and lets out two flies at each of
// the posts west and east of the lever; pulled, it shows the valve south of it (pushed east),
// which stops the machines and lets the water rise. That opens the way on: the gate to
// level 9 in the north-east appears, leading to level 9's start point for it.
#include "tools/sampledata/level07.h"

#include "tools/sampledata/animated.h"
#include "tools/sampledata/levels.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kPushSwitch = 210, kLever = 178, kLiftingDoor = 184, kSensor = 55, kStartPoint = 433;
// The seven machine parts, of the types 315 to 321 in part order.
constexpr uint32_t kFirstPartType = 315;
constexpr uint32_t kParts = 7;

LevelItem At(uint32_t id, uint32_t type, const float (&at)[3]) {
    return LevelItemAt(id, type, at[0], at[1], at[2]);
}

// Faces east (+x): pushed along +x.
LevelItem FacingEast(LevelItem item) {
    return LevelItemFacing(item, 1, 0);
}

constexpr float kArrival[3] = {12, 10, 10}, kMachine[3] = {20, 5, 14};
constexpr float kDoorSwitch[3] = {28, 7, 24}, kDoor[3] = {36, 7, 34}, kGrabTrigger[3] = {40, 8, 42};
// The mummy's lock post (the plane x = 37 the craft is held on, facing west), the mummy west of
// it facing the craft, the post its heart is dragged to and the wreck that spins.
constexpr float kLockPost[3] = {37, 8, 56}, kMummy[3] = {32, 8, 58};
constexpr float kHeartPost[3] = {24, 8, 64}, kWreck[3] = {26, 5, 72};
// The parts lie in a line across the hall's floor east of the mummy; the deposit stands in the
// north-west, clear of the mummy on the way there.
constexpr float kPartsFrom[3] = {44, 4.5f, 66};
constexpr float kDeposit[3] = {14, 8, 72}, kDropPoint[3] = {10, 4.5f, 76};
constexpr uint32_t kPartPosts[kParts] = {0x0700003C, 0x0700003B, 0x0700002A, 0x07000029,
                                         0x07000028, 0x07000027, 0x07000026};
constexpr float kLeverAt[3] = {22, 7, 76}, kValve[3] = {20, 7, 64}, kWaterMark[3] = {50, 28, 40};
constexpr float kGateToNine[3] = {80, 10, 70};
// Where the flies let out by the lever come from, either side of it.
constexpr float kReliefWest[3] = {8, 10, 80}, kReliefEast[3] = {34, 10, 80};
// The repairs on the mummy's plane (each gives the craft half its energy back), three on each
// side of the mummy, where the craft held on the plane can reach them.
constexpr uint32_t kRepair = 440;
constexpr uint32_t kRepairCount = 6;
constexpr float kRepairs[kRepairCount][3] = {{37, 9, 44}, {37, 11, 48}, {37, 9, 51},
                                             {37, 9, 65}, {37, 11, 68}, {37, 9, 72}};
// Level 9: where the craft comes in from level 7.
constexpr uint32_t kNineArrival = 0x09700001;
constexpr float kNineArrivalAt[3] = {15, 10, 10};

} // namespace

void SampleLevelSevenTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> repair = SampleBallType(kRepair, false, 0.5f);
    SampleTypeSetFloat(repair, 1, 100.0f);
    SampleTypeSetWord(repair, 30, 0xFFFF);
    types.push_back(repair);
    // As the collectable of type 315: each hangs where it lies, with no body, and the suck-up
    // takes it when the craft passes within reach.
    for (uint32_t type = kFirstPartType + 1; type < kFirstPartType + kParts; ++type) {
        std::vector<uint8_t> part = SampleBallType(type, false, 0.2f);
        SampleTypeSetWord(part, 33, 1u << 12);
        SampleTypeSetFloat(part, 13, 0.01f);
        types.push_back(part);
    }
}

void SampleLevelSevenRecords(LevelDesc& level) {
    // A dim machine hall, lit brownish.
    SampleDeepLevelLook(level, 0x00302418, 0x00504840, 0x00E0C8A0);
    // The arrival from level 5 joins the start-point record; the opening flies over the hall to
    // it, past the machine it shows.
    SampleLevelArrival(level, 7, 0x70A0002, kArrival, SampleLevelCameraFlight(0x70AFFFF, 3000, {40, 16, 40}, {14, 11, 6}),
                       0x07600001, 0x0760FFFF);
    // The hall: the machine, the door and its switch, the grab trigger, the mummy's lock post,
    // the heart's post, the wreck, the parts, the deposit (a sensor, not drawn) and its mark,
    // the point it sets parts down at, the posts of the reassembled machine, the lever, the
    // valve, the water's mark and the flies' posts.
    LevelRecordDesc hall{
        0x0701FFFE,
        1,
        {At(0x70A0001, kSamplePostType, kMachine), At(0x7000046, kPushSwitch, kDoorSwitch),
         At(0x7000013, kLiftingDoor, kDoor), At(0x7000064, kSensor, kGrabTrigger),
         At(0x700006F, kSamplePostType, kLockPost), At(0x70000AE, kSamplePostType, kHeartPost),
         At(0x70F0001, kSamplePostType, kWreck), At(0x700003D, kSensor, kDeposit),
         At(0x7000140, kSampleDepositMarkType, kDeposit),
         At(0x700003F, kSamplePostType, kDropPoint), At(0x700003E, kLever, kLeverAt),
         FacingEast(At(0x7000079, kPushSwitch, kValve)),
         At(0x7000062, kSamplePostType, kWaterMark), At(0x700006B, kSamplePostType, kReliefWest),
         At(0x700006D, kSamplePostType, kReliefEast)}};
    for (uint32_t i = 0; i < kParts; ++i) {
        hall.items.push_back(LevelItemAt(0x7000032 + i, kFirstPartType + i,
                                         kPartsFrom[0] + 4.0f * float(i), kPartsFrom[1],
                                         kPartsFrom[2] + (i % 2 ? 2.0f : 0.0f)));
        hall.items.push_back(
            LevelItemAt(kPartPosts[i], kSamplePostType, 4.0f + 2.0f * float(i), 5, 70));
    }
    for (uint32_t i = 0; i < kRepairCount; ++i)
        hall.items.push_back(At(0x7000100 + i, kRepair, kRepairs[i]));
    level.records.push_back(hall);
    // The mummy, brought by the grab, facing the craft; it comes active, to fight wherever the
    // camera looks.
    LevelItem mummy = FacingEast(At(0x7030000, kSampleMummyType, kMummy));
    mummy.flags = 1u << 31;
    level.records.push_back({0x0703FFFF, 0, {mummy}});
    // The grab's cut-scenes: the mummy comes (its path wakes it a second in), the heart's drag,
    // the parts put back (its path stops the wreck) and the struggle's end.
    level.rawRecords.push_back(BuildCutSceneRecord(
        SampleLevelCameraFlight(0x707FFFF, 3000, {46, 12, 44}, {38, 10, 56}, {{18, 1000}})));
    level.rawRecords.push_back(
        BuildCutSceneRecord(SampleLevelCameraFlight(0x708FFFF, 4000, {44, 12, 50}, {28, 10, 62})));
    level.rawRecords.push_back(BuildCutSceneRecord(
        SampleLevelCameraFlight(0x70FFFFF, 3000, {36, 12, 76}, {28, 8, 72}, {{17, 1000}})));
    level.rawRecords.push_back(
        BuildCutSceneRecord(SampleLevelCameraFlight(0x712FFFF, 2000, {46, 12, 52}, {38, 9, 58})));
    // The way on, made when the water rises: the gate to level 9.
    level.records.push_back({0x070EFFFF,
                             0,
                             {SampleGateItem(0x70E0001, kGateToNine[0], kGateToNine[1],
                                             kGateToNine[2], kNineArrival, 3.0f)}});
}

void SampleLevelSevenLevelNineRecords(LevelDesc& level) {
    // The start point the gate from level 7 names: made when the craft comes in.
    level.records.push_back(
        {kNineArrival | 0xFFFFu, 0, {At(kNineArrival, kStartPoint, kNineArrivalAt)}});
}
