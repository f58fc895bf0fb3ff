// Level 6 (rows 38 and 39): the player arrives in the south-west, facing north. East of the
// arrival the nine steps stand in a column running north, one above another on the way; each is
// passed across, from east to west or from west to east as its side asks, so that the way through
// them snakes north. West of the column the three spark links run north; east of it the eight
// holders stand in a row with their craft, which leave westwards when let go, and beyond them the
// six spawn points of the spores; the five eggs lie on the seabed between. West of the column
// wait six repairs. North of the last step stands the gate it opens. The closing flies from the arrival over the column.
#include "tools/sampledata/level06.h"

#include "game/missions/mission38.h"

#include "tools/sampledata/levels.h"
#include "tools/sampledata/looks.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kHeldCraftType = 330, kEggType = 393, kStartPointType = 433;
constexpr float kStepRadius = 2.5f;


// The column of steps: step k at (kColumnX, kStepY, kFirstStepZ + k x kStepGap).
constexpr float kColumnX = 50, kStepY = 10, kFirstStepZ = 12, kStepGap = 7;
constexpr float kArrival[3] = {20, 10, 6};
constexpr float kLastGate[3] = {kColumnX, kStepY, 76};
constexpr float kHolderX = 75, kSporeX = 66, kLinkX = 30;
constexpr float kEggAt[5][3] = {{60, 6, 24}, {58, 6, 34}, {60, 6, 44}, {58, 6, 54}, {60, 6, 64}};
// The repairs west of the column (each gives the craft half its energy back).
constexpr uint32_t kRepairType = 440;
constexpr float kRepairX = 36;
constexpr uint32_t kClosingMs = 6000;

float StepZ(int32_t k) {
    return kFirstStepZ + kStepGap * float(k);
}

} // namespace

void SampleLevelSixTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // A step is a marker the craft flies through: nothing touches it.
    // The steps the row passes by their right (every second, from the second on) are of a type
    // of their own, which shows that side.
    for (uint32_t type : {kSampleStepType, kSampleRightStepType}) {
        std::vector<uint8_t> step = SampleBallType(type, false, kStepRadius);
        SampleTypeSetWord(step, 7, 0);
        types.push_back(step);
    }
    // The held craft: a light drone, down after a few shots; its holder's pushes send it some
    // units out, not across the level. Row 35's drones on level 0 are of this type too.
    std::vector<uint8_t> craft = SampleBallType(kHeldCraftType, true, 0.8f);
    SampleTypeSetWord(craft, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(craft, 33, 1u << 12);
    SampleTypeSetFloat(craft, 1, 4.0f);
    SampleTypeSetFloat(craft, 3, 0.4f);
    SampleTypeSetName(craft, 38, "DRONE");
    types.push_back(craft);
    // An egg lies still and breaks after a few shots.
    std::vector<uint8_t> egg = SampleBallType(kEggType, false, 0.8f);
    SampleTypeSetWord(egg, 7, (1u << 0) | (1u << 20));
    SampleTypeSetWord(egg, 33, 1u << 12);
    SampleTypeSetFloat(egg, 1, 4.0f);
    types.push_back(egg);
}

void SampleLevelSixRecords(LevelDesc& level) {
    // A deep cave, lit greenish.
    SampleDeepLevelLook(level, 0x00102018, 0x00405040, 0x00B0E0C0);
    // The start (where a row chosen from the menu begins) and the point the closing puts the
    // craft at, both at the arrival.
    for (LevelRecordDesc& record : level.records)
        if (record.id == SampleSmallLevelStartRecord(6))
            for (LevelItem& item : record.items)
                if (item.type == kStartPointType) {
                    item.position[0] = kArrival[0], item.position[1] = kArrival[1], item.position[2] = kArrival[2];
                }
    level.defaultStart = 0x06000001;
    level.records.push_back({0x0600FFFE, 1, {SamplePostItem(0x06000000, kArrival)}});

    // Row 38's record, spawned as the row starts.
    LevelRecordDesc row{0x0607FFFF, 0, {}};
    for (int32_t k = 0; k < 9; ++k) {
        row.items.push_back(LevelItemAt(kMV2Mission38StepIds[k], k % 2 ? kSampleRightStepType : kSampleStepType,
                                        kColumnX, kStepY, StepZ(k)));
        // Each step is shown from above and south-west of it.
        if (k < 8) row.items.push_back(SamplePostItem(kMV2Mission38ViewIds[k], {kColumnX - 12, kStepY + 6, StepZ(k) - 6}));
    }
    for (int32_t i = 0; i < 3; ++i) {
        const float z = 18.0f + 18.0f * float(i);
        row.items.push_back(SamplePostItem(kMV2Mission38LinkEnds[i][0], {kLinkX, 12, z}));
        row.items.push_back(SamplePostItem(kMV2Mission38LinkEnds[i][1], {kLinkX, 12, z + 12}));
    }
    // The holders face north: a craft let go is pushed out westwards, towards the column.
    for (int32_t i = 0; i < 8; ++i) {
        const float z = 20.0f + 6.0f * float(i);
        row.items.push_back(SamplePostItem(kMV2Mission38Pairs[i][0], {kHolderX, 10, z}));
        row.items.push_back(LevelItemAt(kMV2Mission38Pairs[i][1], kHeldCraftType, kHolderX - 1.5f, 10, z));
    }
    for (int32_t i = 0; i < 6; ++i)
        row.items.push_back(SamplePostItem(kMV2Mission38SporePoints[i], {kSporeX, 12, 18.0f + 10.0f * float(i)}));
    for (int32_t i = 0; i < 5; ++i)
        row.items.push_back(LevelItemAt(kMV2Mission38Eggs[i], kEggType, kEggAt[i][0], kEggAt[i][1], kEggAt[i][2]));
    row.items.push_back(SamplePostItem(0x0607000E, kLastGate));
    for (uint32_t i = 0; i < 6; ++i)
        row.items.push_back(LevelItemAt(0x06070100 + i, kRepairType, kRepairX, kStepY, 16.0f + 10.0f * float(i)));
    level.records.push_back(row);

    // Row 39: its record and the closing, a flight from the arrival north over the column. Its
    // path events: the closing music (54), the walls (56), the last messages (55), which show
    // once the flight is over, and, as it ends, the way to the credits (46), which follow two
    // seconds later. The actor is where the craft waits meanwhile.
    level.records.push_back({0x0603FFFF, 0, {SamplePostItem(0x06030001, {kColumnX, 14, 40})}});
    CutSceneRecordDesc closing = SampleLevelCameraFlight(0x0604FFFF, kClosingMs, {22, 16, 4}, {kColumnX, 12, 60});
    closing.items[0].path.events = {{54, 500}, {56, 2000}, {55, kClosingMs - 1000}, {46, kClosingMs - 100}};
    CutSceneItemDesc actor{0x06040001, kSamplePostType, 0};
    float at[3];
    SampleFromLandscapeCorner(kArrival, at);
    actor.path.segments.push_back(LinearSegment(0, kClosingMs, at, at));
    closing.items.push_back(actor);
    level.rawRecords.push_back(BuildCutSceneRecord(closing));
}
