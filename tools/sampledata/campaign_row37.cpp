// The spore chase (row 37). On level 0 the row needs nothing of its own: its home point is the
// descent's way-point (its height the height the row measures the player's dive by) and the
// spores come from the gate to level 3, which the row opens. On level 3 the passage leaves the
// player at the west end facing east; a firefly waits some way ahead and follows the player
// from then on; the spores come from a point before the gate on to level 6, at the east end on
// the same line, and the ceiling point lies above the way, higher than a craft crosses the level.
// None of this stands in level 3 for the rows that play there before: the row spawns it as the
// player comes in.
//
// On level 6 the gate's passage has no cut-scene of its own: the level's start is where the
// player comes in, at its west side facing east.
#include "tools/sampledata/campaign_row37.h"

#include "tools/sampledata/levels.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kFireflyType = 270;
constexpr float kFirefly[3] = {24, 9, 21};
constexpr float kCeiling[3] = {50, 13, 20};
constexpr float kSporeSource[3] = {84, 9, 16};
constexpr float kGateToSix[3] = {92, 9, 14};

LevelItem At(uint32_t id, uint32_t type, const float (&at)[3]) {
    return LevelItemAt(id, type, at[0], at[1], at[2]);
}

} // namespace

void SampleCampaignRow37LevelThreeRecords(LevelDesc& level) {
    level.records.push_back({0x030DFFFF, 0,
                             {At(0x030D0001, kFireflyType, kFirefly), At(0x030D0002, kSamplePostType, kCeiling),
                              At(0x03000010, kSamplePostType, kSporeSource),
                              SampleGateItem(0x03000002, kGateToSix[0], kGateToSix[1], kGateToSix[2], 0x06FFFFFF, 3.0f)}});
}

