// Level 0's things for mission 17, the race: the checkpoints in the record the mission spawns as
// it starts (so that the missions before find the level as it was), laid out as a helix about a
// column of open water before the city, 3 units a checkpoint and rising a unit a turn, so that
// the computer craft follow it turning gently and a player at the keys steers round it; three of
// the checkpoints are the turning stones. The side chain lies aside; the start line is beside
// the player's first checkpoint and the computer craft's marks beside theirs.
#include "tools/sampledata/campaign_row17.h"

#include <cmath>
#include <cstddef>

#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kTrack = 0x250000;
constexpr uint32_t kStoneType = 190;

// The track from the computer craft's start to the finish, as runs of checkpoint numbers.
struct Run {
    uint8_t first, last;
};
constexpr Run kTrackRuns[] = {
    {0x00, 0x00}, {0x1C, 0x1D}, {0x05, 0x05}, {0x1E, 0x20}, {0x06, 0x06}, {0x08, 0x08}, {0x07, 0x07},
    {0x26, 0x28}, {0x09, 0x09}, {0x29, 0x2C}, {0x0A, 0x0A}, {0x2D, 0x2F}, {0x0B, 0x0B}, {0x30, 0x32},
    {0x34, 0x34}, {0x33, 0x33}, {0x35, 0x36}, {0x01, 0x01}, {0x0C, 0x0C}, {0x37, 0x3B}, {0x0D, 0x0D},
    {0x3C, 0x40}, {0x02, 0x02}, {0x0E, 0x0E}, {0x41, 0x42}, {0x0F, 0x0F}, {0x43, 0x45}, {0x10, 0x10},
    {0x46, 0x49}, {0x13, 0x13}, {0x64, 0x64}, {0x4A, 0x4A}, {0x65, 0x65}, {0x12, 0x12}, {0x66, 0x66},
    {0x4B, 0x4B}, {0x67, 0x67}, {0x11, 0x11}, {0x68, 0x68}, {0x4C, 0x4C}, {0x69, 0x69}, {0x4D, 0x4F},
    {0x14, 0x14}, {0x50, 0x63}, {0x15, 0x15}, {0x6A, 0x78}, {0x16, 0x16}, {0x79, 0x7E}, {0x17, 0x17},
    {0x7F, 0x83}, {0x18, 0x18}, {0x84, 0x92}, {0x04, 0x04}, {0x93, 0x9C}, {0x03, 0x03}};
constexpr uint8_t kSideChain[] = {0x25, 0x21, 0x23, 0x22, 0x24};

bool IsStone(uint8_t n) {
    return n == 0x08 || n == 0x01 || n == 0x02;
}

// The i-th checkpoint's place along the helix.
void TrackPoint(size_t i, float (&at)[3]) {
    constexpr float kRadius = 12.0f, kStep = 3.0f / kRadius;
    const float angle = kStep * float(i);
    at[0] = 50.0f + kRadius * std::cos(angle);
    at[1] = 8.0f + angle / 6.2831853f;
    at[2] = 40.0f + kRadius * std::sin(angle);
}

} // namespace

void SampleCampaignRows17TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(SampleBallType(kStoneType, true, 0.5f));
}

void SampleCampaignRows17LevelRecords(LevelDesc& level) {
    std::vector<LevelItem> items;
    float at[3];
    size_t i = 0;
    for (const Run& run : kTrackRuns)
        for (uint32_t n = run.first; n <= run.last; ++n, ++i) {
            TrackPoint(i, at);
            items.push_back(LevelItemAt(kTrack + n, IsStone(uint8_t(n)) ? kStoneType : kSamplePostType, at[0], at[1], at[2]));
        }
    for (size_t k = 0; k < sizeof kSideChain; ++k)
        items.push_back(LevelItemAt(kTrack + kSideChain[k], kSamplePostType, 10.0f, 12.0f, 16.0f + 3.0f * float(k)));
    // The start line above the track short of checkpoint 05, the computer craft's marks beside
    // checkpoint 00.
    TrackPoint(1, at);
    items.push_back(LevelItemAt(kTrack + 0x19, kSamplePostType, at[0], at[1] + 3.0f, at[2] - 3.0f));
    TrackPoint(0, at);
    items.push_back(LevelItemAt(kTrack + 0x1A, kSamplePostType, at[0] - 3.0f, at[1], at[2] - 3.0f));
    items.push_back(LevelItemAt(kTrack + 0x1B, kSamplePostType, at[0] - 3.0f, at[1] + 3.0f, at[2] - 3.0f));
    SampleJoinRecord(level, 0x0025FFFF, 0, items);
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x26FFFF, 3000, {30, 20, 10}, {25, 13, 16})));
}
