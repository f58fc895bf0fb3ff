// Level 0's and level 1's things for rows 18 to 20.
//
// Mission 18: the beam carrier sets out to the right of the city's exit door and goes from
// way-point to way-point away from the city, a few units at a time; at each it sweeps its beam
// from a post on its left to one on its right, over the burnable targets that lie between them.
// The player leaves the city, catches it on its way and sinks it and its guards before its last
// sweep ends.
//
// Mission 19: the passage into level 1 is mission 11's gate; on level 1 the passage leaves the
// player between the gate home and the friendly craft's place, with the leap ramp ahead at the
// surface; past the ramp lies the pond with the guarded target.
#include "tools/sampledata/campaign_rows18_20.h"

#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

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

// Level 1: the gate home, the passage's arrival point, the row's record (the friendly craft's two
// places, the objective, the wreck's place); past the ramp the point its cut-scene leaves the
// player at (15 units short of the pond), the site by the pond that wakes the target, the
// target's mark and the point it comes back to, the place the player reaches it from, the corridor
// it holds the player in, and the records the row spawns and clears.
void Mission19LevelOneRecords(LevelDesc& level) {
    SampleJoinRecord(level, 0x0105FFFF, 0,
                     {Post(0x1050000, 30, 10, 40), Post(0x1050001, 26, 10, 36), Post(0x1050002, 34, 10, 44),
                      Post(0x1050005, 30, 6, 44)});
    SampleJoinRecord(level, 0x0110FFFE, 1, {Post(0x1100001, 28, 10, 28)});
    SampleJoinRecord(level, 0x0108FFFE, 1, {Post(0x1080001, 60, 24, 45)});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0108FFFF, 2000, {40, 30, 40}, {60, 26, 60})));
    SampleJoinRecord(level, 0x010DFFFF, 0,
                     {Post(0x10D0000, 60, 25, 80), Post(0x10D0001, 60, 25, 70), Post(0x10D0002, 60, 24, 66),
                      Post(0x10D0003, 60, 25, 80), Post(0x10D0004, 55, 24, 66), Post(0x10D0005, 62, 24, 60)});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0117FFFF, 2000, {60, 30, 60}, {60, 26, 78})));
    SampleJoinRecord(level, 0x010EFFFF, 0, {Post(0x10E0001, 50, 26, 70)});
    SampleJoinRecord(level, 0x011AFFFF, 0, {Post(0x11A0001, 70, 26, 70)});
}

// Mission 20: the borrowed craft waits beside mining site 2 in the record the mission spawns (so
// that it is there for this mission alone); the opening cut-scene looks at it.
constexpr uint32_t kBorrowedCraftType = 1;
// Of the creatures that rain down on the site, 366 and 367 are the sample's rocks; 365 is its own.
constexpr uint32_t kDroppingType = 365;
constexpr uint32_t kPursuerType = 397;
// The large rocks: their size, and their energy (a round of the pin gun breaks one).
constexpr float kRockRadius = 1.0f, kRockEnergy = 1.0f;
// Mining site 2's parts: their size, and energy enough that only what a large rock leaves where
// it lands (the medium rock, which hangs there and grinds what it touches) wears a part away; the
// small rocks only scratch them. A site left to the rocks falls well below half; one whose large
// rocks are shot before they land holds.
constexpr float kSitePartRadius = 0.8f, kSitePartEnergy = 950.0f;

// The borrowed craft comes unarmed: a weapon pickup (the pin gun's) and its ammunition lie
// beside it, for whatever craft the player drives: the ammunition in a loop out from the gun and
// back towards the site, more than the gun holds at once.
constexpr uint32_t kPinGunPickupType = 455, kPinAmmoPickupType = 460;
constexpr int kAmmoPickups = 11;

void Mission20Records(LevelDesc& level) {
    std::vector<LevelItem> items{LevelItemAt(0x4C0008, kBorrowedCraftType, 50, 6, 30),
                                 LevelItemAt(0x9000A, kPinGunPickupType, 50, 6, 34)};
    for (int i = 0; i < kAmmoPickups; ++i) {
        const bool out = i < 4;
        items.push_back(LevelItemAt(0x9000B + uint32_t(i), kPinAmmoPickupType, out ? 50.0f : 53.0f, 6,
                                    out ? 37.0f + 3.0f * float(i) : 46.0f - 3.0f * float(i - 4)));
    }
    SampleJoinRecord(level, 0x0009FFFF, 0, items);
    // Where the opening leaves the player's own craft while the row lends the other: east of the
    // borrowed craft, clear of where the rocks come down on the site and of the jellyfish west of
    // it, which would sting a craft left there.
    SampleJoinRecord(level, 0x003BFFFE, 1, {Post(0x3B0001, 66, 8, 40)});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x3BFFFF, 4000, {30, 15, 40}, {66, 9, 40})));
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
    // The creatures that rain down on mining site 2, and the craft that hunt the player there.
    std::vector<uint8_t> rock = SampleBallType(kDroppingType, true, kRockRadius);
    SampleTypeSetFloat(rock, 1, kRockEnergy);
    types.push_back(rock);
    // Mining site 2's guarded parts: what strikes them wears them down (their root atomic
    // collides), they can die, and they stay where they stand.
    std::vector<uint8_t> part = SampleBallType(kSampleSiteTwoPartType, false, kSitePartRadius);
    SampleTypeSetWord(part, 7, (1u << 0) | (1u << 20));
    SampleTypeSetWord(part, 33, 1u << 12);
    SampleTypeSetFloat(part, 1, kSitePartEnergy);
    types.push_back(part);
    // The pickups beside the borrowed craft.
    for (uint32_t type : {kPinGunPickupType, kPinAmmoPickupType}) {
        std::vector<uint8_t> pickup = SampleBallType(type, false, 0.5f);
        SampleTypeSetFloat(pickup, 1, 100.0f);
        SampleTypeSetWord(pickup, 30, 0xFFFF);
        types.push_back(pickup);
    }
    types.push_back(SampleBallType(kPursuerType, true, 0.8f));
}

void SampleCampaignRows18LevelRecords(LevelDesc& level) {
    Mission18Records(level);
    Mission20Records(level);
}

void SampleCampaignRows18LevelOneRecords(LevelDesc& level) {
    Mission19LevelOneRecords(level);
}
