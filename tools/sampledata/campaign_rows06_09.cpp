// Level 0's things for missions 6 to 9: the convoy's carrier, its start points, way-points and
// drop points (6); the first goal, the meeting point, the escorts and the wreck (7); the salvage
// sites with their salvage and drop points (8); and the defended object with the raiders' place
// (9). They lie in front of the city, where the player reaches each goal with simple keys from
// where the mission before leaves the craft.
#include "tools/sampledata/campaign.h"

#include <algorithm>

#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

void SampleJoinRecord(LevelDesc& level, uint32_t id, uint32_t flags, const std::vector<LevelItem>& items) {
    auto r = std::find_if(level.records.begin(), level.records.end(),
                          [id](const LevelRecordDesc& d) { return d.id == id; });
    if (r == level.records.end())
        level.records.push_back({id, flags, items});
    else
        r->items.insert(r->items.end(), items.begin(), items.end());
}

namespace {

constexpr uint32_t kCarrierType = 103;
constexpr uint32_t kSalvageType = 96;

LevelItem Post(uint32_t id, float x, float y, float z) {
    return LevelItemAt(id, kSamplePostType, x, y, z);
}

// Mission 6: the convoy sets out from the left and runs along z = 30; the carrier stops at its
// tenth way-point and lets its three containers go as it leaves it, about 2 units apart. The
// player starts just short of where the first sinks, facing along the line they sink on.
constexpr float kConvoyY = 10.0f, kConvoyZ = 30.0f;
// The meeting post lies at the far right end of the convoy's line, ahead of where it heads, over
// 70 units from the salvage sites and over 75 from the rescue's free craft all the way it is towed
// to the city's drone station: the pirates that come out on the player by the second jellyfish
// zone (mission 16), or as it tows that craft home (mission 10), come from a long stretch of the
// way towards it.
constexpr float kMeetingPost[3] = {98, kConvoyY, kConvoyZ};

void Mission6Records(LevelDesc& level) {
    SampleJoinRecord(level, 0x001DFFFE, 1,
             {LevelItemFacing(Post(0x1D0001, 59.6f, 6, 27.6f), 1, 0), Post(0x1D0002, 40, kConvoyY, 34),
              Post(0x1D0003, 38, kConvoyY, kConvoyZ)});
    SampleJoinRecord(level, 0x0004FFFF, 1,
             {Post(0x40226, 58, kConvoyY, kConvoyZ), Post(0x40245, 58, 4, kConvoyZ),
              Post(0x40290, kMeetingPost[0], kMeetingPost[1], kMeetingPost[2]), Post(0x40242, 45, 8, 45)});
    LevelRecordDesc route{0x001EFFFF, 0, {Post(0x1E0009, 38, kConvoyY, kConvoyZ)}};
    for (uint32_t i = 0; i < 9; ++i) // W1 .. W9
        route.items.push_back(Post(0x1E0000 + i, 40.0f + 2.0f * float(i), kConvoyY, kConvoyZ));
    for (uint32_t i = 0; i < 5; ++i) // W11 .. W15
        route.items.push_back(Post(0x1E0023 + i, 61.0f + 3.0f * float(i), kConvoyY, kConvoyZ));
    // The drop points, well over 5 units apart (a delivered container closes every drop point
    // within 5 of it, and one is let go up to 2 from its point) and close to where the containers
    // come to rest, so that each tow is short: the third where the containers sink, the first
    // and the second a short tow to either side along their line. The player's first container
    // is sent to the third; craft A may claim one of the others once the carrier has gone, which
    // it gives up when the player takes that container.
    const float dropX[3] = {65.0f, 50.2f, 57.6f}, dropZ[3] = {28.6f, 28.7f, 28.7f};
    for (uint32_t i = 0; i < 3; ++i)
        route.items.push_back(Post(0x1E000A + i, dropX[i], 2, dropZ[i]));
    level.records.push_back(route);
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x1DFFFF, 3000, {30, 15, 20}, {40, 13, 28})));
}

// Mission 7: the first goal straight out of the city, the city post beside it, the meeting
// point and the escorts' two goals off to the right, the wreck to the left, and the points its
// two cut-scenes use. The sample places no escorts: with none out the mission takes its second
// route. The city-area mark (0x4026D, which mission 8 waits for the player to be 85 units away
// from) stands in the far corner behind the city.
void Mission7Records(LevelDesc& level) {
    SampleJoinRecord(level, 0x0004FFFF, 1,
             {Post(0x40247, 31, 5, 40), Post(0x4026E, 31, 6, 34), Post(0x40268, 62, 8, 16),
              Post(0x4027F, 66, 8, 20), Post(0x40280, 66, 8, 12), Post(0x4026D, 99, 19, 79)});
    // The wreck lies off to the left; the escort cut-scene's focus is where the player waits
    // afterwards, clear of the wreck's burst; the closing cut-scene's is where the player is
    // left for the salvage (mission 8).
    SampleJoinRecord(level, 0x0021FFFF, 0, {Post(0x210001, 8, 5, 14)});
    SampleJoinRecord(level, 0x001CFFFE, 1,
             {Post(0x1C0001, 20, 8, 24), Post(0x1C0002, 8, 5, 14), Post(0x1C0003, 5, 5, 10),
              Post(0x1C0004, 11, 5, 9), Post(0x1C0005, 6, 5, 18)});
    SampleJoinRecord(level, 0x001AFFFE, 1,
             {Post(0x1A0001, 40, 6, 50), LevelItemFacing(Post(0x1A0002, 14, 8, 8), 1, 0)});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x1CFFFF, 4000, {30, 14, 36}, {14, 10, 20})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x1AFFFF, 4000, {24, 12, 24}, {10, 8, 14})));
}

// Mission 8: the closing cut-scene of mission 7 leaves the player at its focus, facing +x,
// between the two salvage sites. The six pieces of salvage lie in a line ahead, a little to the
// left of the craft's nose, three nearer site A and three nearer site B; they sink slowly from
// where the mission puts them, each a little higher than the one before, so that each passes the
// craft's height as the player comes to it. Each lies over the drop point the mission names for
// it when the player takes them up in turn along the line (group A's by the group's count 3, 2,
// 1; then group B's). The pirates' gathering point, hideout and the escort's posts are off to the
// right. The hideout is the gate to level 3 (the descent's way on), shut until a later row opens
// it: the pirates flee into it.
constexpr float kSalvageX[6] = {15.5f, 19.5f, 23.5f, 27.5f, 31.5f, 35.5f};
constexpr float kSalvageZ = 8.55f;

void Mission8Records(LevelDesc& level) {
    SampleJoinRecord(level, 0x0004FFFF, 1,
             {Post(0x40291, 19.5f, 6, 3), Post(0x40292, 31.5f, 6, 3), Post(0x40052, 80, 10, 8),
              SampleGateItem(0x40264, 94, 10, 4, 0x03FFFFFF, 3.0f), Post(0x40244, 50, 8, 50), Post(0x400FA, 56, 8, 36)});
    LevelRecordDesc salvage{0x003FFFFF, 0, {}};
    for (uint32_t i = 0; i < 6; ++i)
        salvage.items.push_back(
            LevelItemAt(0x3F0000 + i, kSalvageType, kSalvageX[i], 9.5f + 0.6f * float(i), kSalvageZ));
    // Group A's drop points by the group's count 1, 2, 3, then group B's by 3, 2, 1.
    for (uint32_t i = 0; i < 3; ++i)
        salvage.items.push_back(Post(0x3F0006 + i, kSalvageX[2 - i], 3, kSalvageZ));
    for (uint32_t i = 0; i < 3; ++i)
        salvage.items.push_back(Post(0x3F0009 + i, kSalvageX[3 + i], 3, kSalvageZ));
    level.records.push_back(salvage);
}

// Mission 9: the defended object straight out of the city, the raiders' place beyond it and
// the post mission craft B guards.
void Mission9Records(LevelDesc& level) {
    SampleJoinRecord(level, 0x0004FFFF, 1,
             {Post(0x40069, 31, 6, 34), Post(0x40262, 50, 8, 10), Post(0x40059, 45, 6, 28)});
}

} // namespace

void SampleCampaignLateTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The convoy's carrier: a craft on the carrier hull, steered as the pirate's craft is.
    std::vector<uint8_t> carrier = SampleBallType(kCarrierType, true, 1.0f);
    SampleTypeSetWord(carrier, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(carrier, 33, 1u << 12);
    SampleTypeSetFloat(carrier, 1, 200.0f);
    SampleTypeSetName(carrier, 34, "CARRIER");
    SampleTypeSetName(carrier, 38, "PIRATE");
    types.push_back(carrier);
}

void SampleCampaignLateLevelRecords(LevelDesc& level) {
    Mission6Records(level);
    Mission7Records(level);
    Mission8Records(level);
    Mission9Records(level);
}
