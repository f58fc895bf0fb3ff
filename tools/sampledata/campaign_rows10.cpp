// The rescue (row 10): the three stranded craft lie out to the left of the city's exit door,
// where the craft comes out after the opening flight. Two are pinned under wreckage that rests
// above them on the side that faces the city, so that a player coming from the city meets the
// wreckage first and shoots it off; the third lies free, nearer the door, to be towed with the
// magnet to the city's drone station. All of them come with the rescue's own record, which the
// rescue spawns as it is set up: nothing of it stands in the way of the rows before.
#include "tools/sampledata/campaign_rows10.h"

#include "tests/support/cutscene_writer.h"
#include "tests/support/level_writer.h"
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
constexpr uint32_t kTowedType = 70;
// The wreckage: a breakable rock that the craft's shots and its magnet's sight meet (its root
// atomic answers the world's queries); it breaks into chunks only.
constexpr uint32_t kRockType = 377;

// The craft and where the wreckage lies on them: above, and a little towards the city.
// Target 1 lies in the bottom of a hollow of the sea bed, where it stays; the door is more than
// 13 units from every one of them (a player who waits there has gone to none).
constexpr float kTarget0[3] = {18, 3, 38}, kTarget1[3] = {12, 1.6f, 28.6f}, kTarget2[3] = {22, 3, 24};
constexpr float kLow = 2.4f, kHigh = 4.4f, kTowardsCity = 1.5f;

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
    CutSceneItemDesc camera{0x520000, 0, 5};
    camera.path.events.push_back({42, 2000});
    const float from[3] = {31, 14, 66}, to[3] = {20, 10, 40};
    camera.path.segments.push_back(LinearSegment(0, 4000, from, to));
    level.rawRecords.push_back(BuildCutSceneRecord({0x52FFFF, 4000, {camera}}));
}
