// The switch raid (row 36) on level 1. The player arrives in the level's west (the passage from
// level 0); the raiders' border runs north and south through the middle (x = 50), and everything
// the raid is about lies east of it: the three lock switches in a row along the south, pushed
// northwards, the gate switch of the raid in the north-east beyond the pair of gates the raid
// opens, and the second gate switch in the far north-east corner. The reinforced raider comes in
// over the gates to its post between them and the locks. The raiders stand guard at three posts
// inside and come in from the east along their ways. All of it is in the two records the row
// spawns as the player arrives, so that nothing of it is made at another row's load of level 1.
#include "tools/sampledata/campaign_row36.h"

#include <cstdint>

#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kPushSwitch = 210, kLiftingDoor = 184, kLeadType = 1, kShipType = 4;
constexpr uint32_t kLocksRecord = 0x0107FFFF, kGatesRecord = 0x0106FFFF;

struct Placed {
    uint32_t id;
    float at[3];
};

// The lock switches west to east, the lamps of the first two above them, and the pairs of doors
// the first two lift, north of them.
constexpr Placed kLocks[] = {
    {0x01070001, {60, 7, 20}}, {0x01070002, {72, 7, 20}}, {0x01070004, {84, 7, 20}}};
constexpr Placed kLockLamps[] = {{0x01070005, {60, 11, 26}}, {0x01070006, {72, 11, 26}}};
constexpr Placed kLockDoors[] = {{0x01070009, {58, 7, 30}},
                                 {0x0107000A, {62, 7, 30}},
                                 {0x01070007, {70, 7, 30}},
                                 {0x01070008, {74, 7, 30}}};
// The gate switches (the raid's, A, and the far one, B), the gates and the posts of the inner area.
constexpr Placed kGateSwitches[] = {{0x01060002, {84, 7, 62}}, {0x01060007, {94, 7, 74}}};
constexpr Placed kGatePosts[] = {
    // The pair of gates before switch A, the pair on the escape's way, and the border's gate.
    {0x01060000, {80, 8, 52}},
    {0x01060001, {88, 8, 52}},
    {0x01060010, {66, 8, 70}},
    {0x01060018, {72, 8, 70}},
    {0x01000005, {50, 8, 46}},
    // The border and the post beside it.
    {0x01000006, {50, 8, 40}},
    {0x01000004, {50, 12, 40}},
    // The escorts' target, and where the lead craft and the escorts wait at the border and inside.
    {0x0104003F, {46, 8, 60}},
    {0x010A0001, {32, 10, 30}},
    {0x010A0002, {30, 10, 33}},
    {0x010A0003, {34, 10, 33}},
    {0x01090001, {56, 10, 32}},
    {0x01090002, {54, 10, 30}},
    {0x01090003, {58, 10, 30}},
    // The raiders' guard posts, their spawn post, the two ways in from the east and the patrol's
    // way; the posts the escape's gates watch; the reinforced raider's post.
    {0x01060013, {66, 10, 34}},
    {0x01060014, {82, 10, 36}},
    {0x01060015, {70, 10, 56}},
    {0x01060012, {94, 10, 50}},
    {0x01060009, {94, 10, 14}},
    {0x0106000A, {96, 10, 30}},
    {0x0106001C, {64, 10, 12}},
    {0x0106001D, {76, 10, 12}},
    {0x0106001E, {86, 10, 44}},
    {0x0106001F, {64, 10, 44}},
    {0x01060016, {69, 14, 64}},
    {0x01060017, {69, 6, 76}},
    {0x010C0001, {78, 10, 44}},
    // The bonus craft's way (its objects are opened by the ambush; the first of them, 0x0104003D,
    // is row 12's sensor).
    {0x0104003E, {58, 6, 62}},
    {0x01040040, {60, 6, 62}},
    {0x01040041, {62, 6, 62}},
    {0x01040042, {64, 6, 62}},
    {0x0104004E, {66, 6, 62}}};

constexpr uint32_t kSceneMs = 3000;

LevelItem At(uint32_t type, const Placed& p) {
    return LevelItemAt(p.id, type, p.at[0], p.at[1], p.at[2]);
}

// A cut-scene of one camera flight between two points of the level, with path events.
CutSceneRecordDesc Flight(uint32_t id, uint32_t ms, const float (&from)[3], const float (&to)[3],
                          std::vector<std::pair<uint32_t, uint32_t>> events = {}) {
    float a[3], b[3];
    SampleFromLandscapeCorner(from, a);
    SampleFromLandscapeCorner(to, b);
    return SampleCameraFlight(id, ms, a, b, std::move(events));
}

// An actor of `type` moving straight between two points of the level over the scene.
CutSceneItemDesc Actor(uint32_t id, uint32_t type, uint32_t ms, const float (&from)[3],
                       const float (&to)[3]) {
    float a[3], b[3];
    SampleFromLandscapeCorner(from, a);
    SampleFromLandscapeCorner(to, b);
    CutSceneItemDesc item{id, type, 0};
    item.path.segments.push_back(LinearSegment(0, ms, a, b));
    return item;
}

} // namespace

void SampleCampaignRow36LevelOneRecords(LevelDesc& level) {
    LevelRecordDesc locks{kLocksRecord, 0, {}};
    for (const Placed& p : kLocks)
        locks.items.push_back(At(kPushSwitch, p));
    for (const Placed& p : kLockLamps)
        locks.items.push_back(At(kSamplePostType, p));
    for (const Placed& p : kLockDoors)
        locks.items.push_back(At(kLiftingDoor, p));
    level.records.push_back(locks);
    LevelRecordDesc gates{kGatesRecord, 0, {}};
    for (const Placed& p : kGateSwitches)
        gates.items.push_back(At(kPushSwitch, p));
    for (const Placed& p : kGatePosts)
        gates.items.push_back(At(kSamplePostType, p));
    level.records.push_back(gates);

    // The border seen from the west; the locks opening; the way past the gate switch B with the
    // lead craft and the escorts' stand-ins; the reinforced raider coming in over the gates.
    level.rawRecords.push_back(
        BuildCutSceneRecord(Flight(0x010AFFFF, kSceneMs, {30, 16, 30}, {46, 12, 40})));
    level.rawRecords.push_back(
        BuildCutSceneRecord(Flight(0x010BFFFF, kSceneMs, {60, 16, 8}, {76, 12, 14})));
    CutSceneRecordDesc gateB = Flight(0x0109FFFF, kSceneMs, {50, 16, 20}, {56, 12, 28});
    gateB.items.push_back(Actor(0x01090002, kLeadType, kSceneMs, {50, 10, 26}, {54, 10, 30}));
    gateB.items.push_back(Actor(0x01090003, kLeadType, kSceneMs, {54, 10, 26}, {58, 10, 30}));
    level.rawRecords.push_back(BuildCutSceneRecord(gateB));
    CutSceneRecordDesc raid = Flight(0x010CFFFF, kSceneMs, {70, 16, 30}, {76, 12, 38});
    raid.items.push_back(
        Actor(0x010C0002, kSamplePirateType, kSceneMs, {84, 12, 56}, {78, 10, 46}));
    level.rawRecords.push_back(BuildCutSceneRecord(raid));
    // The escape: the ship that takes the player out waits by the gates under the flak; then the
    // passage's flight home to level 0. And the countdown lost: the flak closes on the gate
    // switch, and the end comes at path event 38.
    CutSceneRecordDesc escape = Flight(0x0118FFFF, 4000, {70, 14, 40}, {80, 10, 50});
    escape.items.push_back(Actor(0x01180001, kShipType, 4000, {84, 10, 56}, {84, 12, 66}));
    level.rawRecords.push_back(BuildCutSceneRecord(escape));
    level.rawRecords.push_back(
        BuildCutSceneRecord(Flight(0x0119FFFF, 4000, {76, 16, 54}, {84, 10, 60}, {{38, 3000}})));
}
