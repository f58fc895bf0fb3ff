// The rescue (row 10): the three stranded craft lie out to the left of the city's exit door,
// where the craft comes out after the opening flight. Two are pinned under wreckage that rests
// above them on the side that faces the city, so that a player coming from the city meets the
// wreckage first and shoots it off; the third lies free, nearer the door, to be towed with the
// magnet to the city's drone station. All of them come with the rescue's own record, which the
// rescue spawns as it is set up: nothing of it stands in the way of the rows before.
#include "tools/sampledata/campaign_rows10_13.h"

#include <utility>
#include <vector>

#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"
#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"
#include "tools/sampledata/sampledata.h"
#include "shell/bytes.h"
#include "shell/resfile.h"

namespace {

// A stranded craft: a plain submarine. The towed one is a craft the city's drone station takes
// in as it takes cargo (bit 17 of its flags word).
constexpr uint32_t kStrandedType = kSamplePlayerCraftType;
constexpr uint32_t kTowedType = 378;
// The wreckage: a breakable rock that the craft's shots and its magnet's sight meet (its root
// atomic answers the world's queries); it breaks into chunks only.
constexpr uint32_t kRockType = 377;
// A watched sensor of the ambush on level 1 (row 12): the sample's way-point ball.
constexpr uint32_t kSensorType = 55;

// The craft and where the wreckage lies on them: above, and a little towards the city.
// Target 1 lies in the bottom of a hollow of the sea bed, where it stays; the door is more than
// 13 units from every one of them (a player who waits there has gone to none).
constexpr float kTarget0[3] = {18, 3, 38}, kTarget1[3] = {12, 1.6f, 28.6f}, kTarget2[3] = {22, 3, 24};
constexpr float kLow = 2.4f, kHigh = 4.4f, kTowardsCity = 1.5f;

// The way to level 1 (rows 11, 19 and 36): its gate out to the right of the city's front, clear of
// the earlier rows' ways, at the height a craft leaves the city's doors; a craft that turns from
// the exit door straight at it passes the other doors further out than they take a craft in. The
// beacon's post stands in the gate, so that a player who follows the beacon passes through.
constexpr const float (&kGateToOne)[3] = kSampleGateToLevelOne;

LevelItem Above(uint32_t id, const float (&at)[3], float up) {
    return LevelItemAt(id, kRockType, at[0], at[1] + up, at[2] + kTowardsCity);
}

} // namespace

void SampleCampaignRows10TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<std::vector<uint8_t>> craft;
    SamplePlayerTypeRecords(craft);
    for (std::vector<uint8_t> r : craft) {
        if (r.size() < kMV2ObjectTypeIdOffset + 4 || MV2ReadU32(&r[kMV2ObjectTypeIdOffset]) != kStrandedType) continue;
        MV2WriteU32(&r[kMV2ObjectTypeIdOffset], kTowedType);
        MV2WriteU32(&r[4 * 7], MV2ReadU32(&r[4 * 7]) | (1u << 17));
        types.push_back(r);
        break;
    }
    std::vector<uint8_t> rock = SampleLevelObjectType(kRockType, 8, true, 1.0f);
    SampleTypeSetWord(rock, 33, 1u << 12);
    types.push_back(rock);
}

void SampleCampaignRows10LevelRecords(LevelDesc& level) {
    LevelRecordDesc rescue{0x0006FFFF, 0};
    rescue.items.push_back(LevelItemAt(0x60000, kStrandedType, kTarget0[0], kTarget0[1], kTarget0[2]));
    rescue.items.push_back(LevelItemAt(0x60001, kTowedType, kTarget1[0], kTarget1[1], kTarget1[2]));
    rescue.items.push_back(LevelItemAt(0x60002, kStrandedType, kTarget2[0], kTarget2[1], kTarget2[2]));
    // Target 0's two pieces, one resting on the other; a third beside it on the sea bed.
    rescue.items.push_back(Above(0x60007, kTarget0, kLow));
    rescue.items.push_back(Above(0x60010, kTarget0, kHigh));
    rescue.items.push_back(LevelItemAt(0x60008, kRockType, kTarget0[0] - 4.0f, 2.5f, kTarget0[2] - 3.0f));
    // Target 2's likewise.
    rescue.items.push_back(Above(0x6000C, kTarget2, kLow));
    rescue.items.push_back(Above(0x60009, kTarget2, kHigh));
    rescue.items.push_back(LevelItemAt(0x6000D, kRockType, kTarget2[0] - 4.0f, 2.5f, kTarget2[2] - 3.0f));
    level.records.push_back(rescue);
    // The overhead view as target 2 is found: its mark above that craft.
    level.records.push_back({0x001FFFFF, 0, {LevelItemAt(0x1F0002, kSamplePostType, kTarget2[0], kTarget2[1] + 6.0f, kTarget2[2])}});
    // The opening: a flight from over the city out towards the stranded craft; its event 42
    // halfway switches the city back on.
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x52FFFF, 4000, {31, 14, 66}, {20, 10, 40}, {{42, 2000}})));

    // Row 11: the gate to level 1 and the beacon's post in it (both at every full load; the
    // gate stays shut until the row opens it), the console object the city spawns for the row
    // (active, so that it runs its updates), and the passage's flight into the gate.
    SampleAddToLevelRecord(level, 0x0004FFFF, SampleGateItem(0x40222, kGateToOne[0], kGateToOne[1], kGateToOne[2], 0x01FFFFFF, kSampleGateReach));
    SampleAddToLevelRecord(level, 0x0004FFFF,
                           LevelItemAt(0x40263, kSamplePostType, kGateToOne[0], kGateToOne[1], kGateToOne[2]));
    LevelItem console = LevelItemAt(0x200005, kSamplePostType, 40, 8, 64);
    console.flags = 1u << 31;
    level.records.push_back({0x0020FFFF, 0, {console}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x2FFFFF, 3000, {74, 12, 38}, {86, 6, 30})));

    // Row 12's end on level 0: the flight the row plays over the city's front towards the outpost;
    // its path event 5 is row 13's. (The passage's arrival from level 1, 0x3BFFFF, is row 20's
    // opening flight.)
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x24FFFF, 4000, {40, 15, 55}, {32, 9, 38}, {{5, 1000}})));

    // Row 13: the ambush at the outpost, the object the defence of row 9 stood by: the opening's
    // actor over it, the friendly craft's place beside it and the four pirates' places about it.
    const float centre[3] = {31, 6, 34};
    LevelRecordDesc outpost{0x0024FFFE, 1};
    outpost.items.push_back(LevelItemAt(0x240001, kSamplePostType, centre[0], centre[1] + 1.0f, centre[2]));
    outpost.items.push_back(LevelItemAt(0x240002, kSamplePostType, centre[0] - 4.0f, 5, centre[2]));
    const float pirates[4][2] = {{4, -4}, {4, 4}, {8, 0}, {0, 8}};
    for (uint32_t i = 0; i < 4; ++i)
        outpost.items.push_back(
            LevelItemAt(0x240003 + i, kSamplePostType, centre[0] + pirates[i][0], 5, centre[2] + pirates[i][1]));
    level.records.push_back(outpost);
}

void SampleCampaignRows10LevelOneRecords(LevelDesc& level) {
    // The passage's arrival from level 0.
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0110FFFF, 2000, {20, 15, 20}, {25, 10, 25})));
    // Row 12: the site the radio warns of (0x1040002), the point on the way to it (0x1040001),
    // the waiting craft's place (0x1040000) and a watched sensor between the way in and the site;
    // the gate back to level 0 off to the left, shut until the row opens it; the opening flight
    // over the site and the passage's flight into the gate.
    level.records.push_back({0x0104FFFF, 1,
                             {LevelItemAt(0x1040002, kSamplePostType, 35, 6, 35),
                              LevelItemAt(0x1040001, kSamplePostType, 20, 6, 20),
                              LevelItemAt(0x1040000, kSamplePostType, 40, 6, 40),
                              LevelItemAt(0x104003D, kSensorType, 30, 6, 30)}});
    const float(&gate)[3] = kSampleGateToLevelZero;
    level.records.push_back(
        {0x0100FFFF, 1, {SampleGateItem(0x100000A, gate[0], gate[1], gate[2], 0x00FFFFFF, kSampleGateReach)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x010FFFFF, 2000, {20, 15, 20}, {35, 10, 35})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0114FFFF, 2000, {20, 15, 40}, {10, 10, 40})));
}
