// Level 11 (row 34): the scarab holds the player's craft on a circle 23 units about it, so the
// craft arrives in the south on that circle, its nose turned from the scarab along the circle (a
// craft driven straight at the scarab stays where it is). About the scarab lie the three sites
// where it stamps out its stone balls, and above them the goals the flies that hatch from the
// balls make for. The prize the fallen scarab drops leads back to level 2.
#include "tools/sampledata/level11.h"

#include <cmath>

#include "game/creatures/scarab.h"

#include "tools/sampledata/animated.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/sampledata/levels.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr float kScarabAt[3] = {25, 8, 50};
// How far the arriving craft's nose is turned from the scarab, towards the east: a craft that
// holds its drive goes round the circle at sin(kArrivalTurn) of its speed.
constexpr float kArrivalTurn = 60.0f * 3.14159265f / 180.0f;

// The craft's place on arrival: where the opening leaves it and the level's start.
LevelItem Arrival(LevelItem item) {
    item.position[0] = kScarabAt[0];
    item.position[1] = kScarabAt[1];
    item.position[2] = kScarabAt[2] - kMV2ScarabArenaRadius;
    item.at[0] = std::sin(kArrivalTurn);
    item.at[2] = std::cos(kArrivalTurn);
    item.right[0] = std::cos(kArrivalTurn);
    item.right[2] = -std::sin(kArrivalTurn);
    return item;
}

} // namespace

void SampleLevelElevenRecords(LevelDesc& level) {
    SampleDeepLevelLook(level, 0x00201008, 0x00484040, 0x00E0C8B0);
    for (LevelRecordDesc& record : level.records)
        for (LevelItem& item : record.items)
            if (item.id == SampleSmallLevelStartPoint(11)) item = Arrival(item);
    LevelRecordDesc arena{0x0B02FFFE, 1, {}};
    arena.items.push_back(LevelItemAt(0x0B000009, kSampleScarabType, kScarabAt[0], kScarabAt[1], kScarabAt[2]));
    // Where the scarab comes back to after the opening, the hatcher sites and the flies' goals.
    arena.items.push_back(SamplePostItem(0x0B000001, {25, 8, 62}));
    arena.items.push_back(SamplePostItem(0x0B000003, {15, 8, 40}));
    arena.items.push_back(SamplePostItem(0x0B000004, {35, 8, 40}));
    arena.items.push_back(SamplePostItem(0x0B000005, {25, 8, 36}));
    arena.items.push_back(SamplePostItem(0x0B000006, {15, 14, 45}));
    arena.items.push_back(SamplePostItem(0x0B000007, {35, 14, 45}));
    arena.items.push_back(SamplePostItem(0x0B000008, {25, 14, 40}));
    level.records.push_back(arena);
    // The opening leaves the craft at its post, turned as the post is.
    level.records.push_back({0x0B01FFFE, 1, {Arrival(SamplePostItem(0x0B010002, {0, 0, 0}))}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0B01FFFF, 3000, {20, 12, 20}, {25, 9, 45})));
    level.records.push_back({0x0B03FFFE, 1, {SamplePostItem(0x0B030001, {25, 10, 45})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0B03FFFF, 2000, {25, 12, 30}, {25, 10, 45})));
}

void SampleLevelElevenLevelTwoRecords(LevelDesc& level) {
    level.records.push_back({0x0212FFFE, 1, {SamplePostItem(0x02120001, {25, 8, 30})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0212FFFF, 2000, {20, 12, 20}, {25, 9, 25})));
}
