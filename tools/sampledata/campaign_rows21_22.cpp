// The descent (row 21): way-point A lies deep in the far corner on the right in front of the
// city, below the gate to level 3 (the pirates' hideout of the salvage, which stays where it
// was): a player who goes down past it, near the sea bed, and then up into the gate passes to
// level 3.
// Level 3 (row 22): the passage leaves the player at its west end facing east; the way-points
// lie ahead in a line that bends north-east to the gate on to level 4 in the far corner, which
// the row opens as it starts. The crawler stage lies off the line to the north: the first
// crawler's lead actor rides out east to the way-point where the second crawler comes.
#include "tools/sampledata/campaign_rows21_22.h"

#include <utility>
#include <vector>

#include "tools/sampledata/levels.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kCrawlerType = 270;

LevelItem Post(uint32_t id, const float (&at)[3]) {
    return LevelItemAt(id, kSamplePostType, at[0], at[1], at[2]);
}

// Level 0: way-point A 15 units under the height a craft must go below, and the passage's point
// in the gate.
constexpr float kWayPointA[3] = {84, -10.5f, 12};
constexpr float kPassageOut[3] = {94, 10, 4};

// Level 3: the arrival, the way-points in the order they are passed, the gate on to level 4.
constexpr float kArrival[3] = {12, 8, 20};
constexpr float kEntry[3] = {28, 8, 22}, kPass[3] = {46, 8, 26}, kDeep[3] = {64, 7, 36}, kDeeper[3] = {74, 7, 48};
constexpr float kGateToFour[3] = {84, 8, 60};
// The crawler stage: the lead actor's path and its end, the second crawler's start, and where
// the stage's cut-scene brings it back.
constexpr float kLeadFrom[3] = {40, 8, 44}, kLeadTo[3] = {52, 8, 44};
constexpr float kSecondStart[3] = {55, 8, 49}, kSecondBack[3] = {58, 8, 49}, kStageFocus[3] = {60, 8, 49};

} // namespace

void SampleCampaignRows21TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> crawler = SampleBallType(kCrawlerType, true, 0.3f);
    SampleTypeSetWord(crawler, 30, 0x1 | 0x8);
    types.push_back(crawler);
}

void SampleCampaignRows21LevelRecords(LevelDesc& level) {
    SampleAddToLevelRecord(level, 0x0004FFFF, Post(0x40246, kWayPointA));
    SampleAddToLevelRecord(level, 0x0004FFFF, Post(0x480001, kPassageOut));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x48FFFF, 2000, {86, 14, 10}, {94, 10, 4})));
}

void SampleCampaignRows21LevelThreeRecords(LevelDesc& level) {
    // The arrival from level 0, facing east along the way.
    const LevelItem arrival = LevelItemFacing(Post(0x3050001, kArrival), 1, 0);
    level.records.push_back({0x0305FFFE, 1, {arrival}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x305FFFF, 2000, {6, 15, 14}, {12, 8, 20})));
    SampleAddToLevelRecord(level, 0x0300FFFF, Post(0x3000004, kEntry));
    SampleAddToLevelRecord(level, 0x0300FFFF, Post(0x3000003, kPass));
    SampleAddToLevelRecord(level, 0x0300FFFF, Post(0x3000005, kDeep));
    SampleAddToLevelRecord(level, 0x0300FFFF, Post(0x300000B, kDeeper));
    SampleAddToLevelRecord(level, 0x0300FFFF,
                           SampleGateItem(0x300000D, kGateToFour[0], kGateToFour[1], kGateToFour[2], 0x04FFFFFF, 3.0f));
    level.records.push_back({0x0313FFFE, 1, {LevelItemAt(0x3130001, kSamplePostType, 84, 10, 60)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x313FFFF, 2000, {76, 14, 54}, {84, 9, 60})));

    // The crawler stage.
    float from[3], to[3];
    SampleFromLandscapeCorner(kLeadFrom, from);
    SampleFromLandscapeCorner(kLeadTo, to);
    CutSceneItemDesc lead{0x3040000, kSamplePostType, 0};
    lead.path.segments.push_back(LinearSegment(0, 8000, from, to));
    level.rawRecords.push_back(BuildCutSceneRecord(CutSceneRecordDesc{0x304FFFF, 8000, {lead}}));
    level.records.push_back({0x0307FFFE, 1, {Post(0x3070003, kLeadTo), Post(0x3000011, kSecondStart)}});
    level.records.push_back({0x0316FFFE, 1, {Post(0x3160001, kSecondBack), Post(0x3160002, kStageFocus)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x316FFFF, 2000, {50, 15, 39}, {58, 8, 49}, {{44, 500}})));
}

void SampleCampaignRows21LevelFourRecords(LevelDesc& level) {
    // The arrival point joins the level's start-point record: a record of its own, made at each
    // load, would draw on the random stream before the level's other objects. The passage's
    // flight in, which row 26 plays again as it starts.
    // Row 26 chosen from its chapter begins there too: the level's start point stands on the
    // arrival, facing north along the way to the network's first switch.
    constexpr uint32_t kStartPointType = 433, kStart = 0x4070002;
    for (LevelRecordDesc& record : level.records)
        if (record.id == SampleSmallLevelStartRecord(4)) {
            record.items.push_back(LevelItemAt(0x4050001, kSamplePostType, 30, 12, 20));
            record.items.push_back(LevelItemAt(kStart, kStartPointType, 30, 12, 20));
        }
    level.defaultStart = kStart;
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x405FFFF, 2000, {22, 15, 14}, {30, 12, 20})));
}
