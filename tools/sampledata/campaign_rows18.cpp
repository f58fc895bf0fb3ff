// Level 0's things for missions 18 to 22.
//
// Mission 18: the beam carrier sets out to the right of the city's exit door and goes from
// way-point to way-point away from the city, a few units at a time; at each it sweeps its beam
// from a post on its left to one on its right, over the burnable targets that lie between them.
// The player leaves the city, catches it on its way and sinks it and its guards before its last
// sweep ends.
#include "tools/sampledata/campaign_rows18.h"

#include "tests/support/level_writer.h"
#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kBeamCarrierType = 70, kBurnTargetType = 169;

LevelItem Post(uint32_t id, float x, float y, float z) {
    return LevelItemAt(id, kSamplePostType, x, y, z);
}

// One stage of the carrier's way: its way-point, its beam's two posts (0: a plain way-point) and
// the target its sweep burns (0: none).
struct Stage {
    uint32_t waypoint, startPost, endPost, target;
};
constexpr Stage kStages[15] = {
    {0x110002, 0x110003, 0x110004, 0},        {0x110005, 0x110006, 0x110007, 0x4C0008},
    {0x110008, 0x11000A, 0x110009, 0x4C0007}, {0x11000B, 0x11000C, 0x11000D, 0x4C0006},
    {0x11000E, 0x11000F, 0x110010, 0},        {0x110011, 0x110012, 0x110013, 0},
    {0x110027, 0x110029, 0x110028, 0},        {0x110026, 0, 0, 0},
    {0x110014, 0x110015, 0x110016, 0x510000}, {0x110017, 0x110018, 0x110019, 0},
    {0x11001A, 0x11001B, 0x11001C, 0x510002}, {0x11001D, 0x11001F, 0x11001E, 0x510001},
    {0x11002A, 0x11002B, 0x11002C, 0},        {0x110020, 0x110021, 0x110022, 0},
    {0x110023, 0x110024, 0x110025, 0}};
// The carrier's start and its way: each way-point a few units on from the one before, away from
// the city; the posts lie on the seabed to either side of it, across its way.
constexpr float kCarrierStart[3] = {44, 9, 42};
constexpr float kStep[3] = {2.5f, 0, -1.2f};
constexpr float kCarrierY = 9.0f, kSeabedY = 4.0f, kPostAside = 3.0f;

void Mission18Records(LevelDesc& level) {
    LevelRecordDesc way{0x0011FFFF, 0, {Post(0x110000, kCarrierStart[0], kCarrierStart[1], kCarrierStart[2])}};
    std::vector<LevelItem> burnable[2];
    for (int i = 0; i < 15; ++i) {
        const Stage& s = kStages[i];
        const float x = kCarrierStart[0] + kStep[0] * float(i + 1), z = kCarrierStart[2] + kStep[2] * float(i + 1);
        way.items.push_back(Post(s.waypoint, x, kCarrierY, z));
        if (!s.startPost) continue;
        way.items.push_back(Post(s.startPost, x, kSeabedY, z - kPostAside));
        way.items.push_back(Post(s.endPost, x, kSeabedY, z + kPostAside));
        if (s.target) burnable[s.target >> 16 == 0x4C ? 0 : 1].push_back(LevelItemAt(s.target, kBurnTargetType, x, kSeabedY, z));
    }
    level.records.push_back(way);
    SampleJoinRecord(level, 0x004CFFFF, 0, burnable[0]);
    SampleJoinRecord(level, 0x0051FFFF, 0, burnable[1]);
}

} // namespace

void SampleCampaignRows18TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The beam carrier: a rival craft on the pirate's definition, twice as hard to sink.
    std::vector<uint8_t> carrier = SampleBallType(kBeamCarrierType, true, 1.0f);
    SampleTypeSetWord(carrier, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 9) | (1u << 20));
    SampleTypeSetWord(carrier, 32, (1u << 28) | (8u << 16));
    SampleTypeSetWord(carrier, 33, 1u << 12);
    SampleTypeSetFloat(carrier, 1, 40.0f);
    SampleTypeSetName(carrier, 38, "PIRATE");
    types.push_back(carrier);
    // What its beam burns.
    types.push_back(SampleBallType(kBurnTargetType, false, 0.5f));
}

void SampleCampaignRows18LevelRecords(LevelDesc& level) {
    Mission18Records(level);
}
