// The spore attack (row 27). The site the player is sent to first is the descent's way-point
// (row 21's), which lies within reach of anywhere in front of the city. The eruption breaks out
// on the right, beyond the salvage's pirates' gathering point; its cut-scene looks at it from in
// front of the city while flak bursts about it. The hive stands a little in front of the eruption,
// where the spores come out; the goal craft A is sent to lies just out of the city's fourth bay,
// from which it is launched.
#include "tools/sampledata/campaign_row27.h"

#include <cmath>
#include <tuple>

#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kLargeSpore = 353, kSmallSpore = 354, kEscort = 235;

LevelItem Post(uint32_t id, const float (&at)[3]) {
    return LevelItemAt(id, kSamplePostType, at[0], at[1], at[2]);
}

constexpr float kGoal[3] = {47, 6, 50};
constexpr float kHive[3] = {70, 6, 25};
constexpr float kEruption[3] = {76, 3, 18};
// The flak posts stand in a ring about the eruption, rising as they go round; the last two
// (the big bursts after the eruption) stand above it.
constexpr float kFlakRing = 7.0f;
constexpr float kBigFlak[2][3] = {{73, 12, 16}, {79, 10, 21}};
// The cut-scene's camera: from in front of the city towards the eruption.
constexpr float kCameraFrom[3] = {52, 14, 40}, kCameraTo[3] = {64, 10, 28};
constexpr uint32_t kSceneMs = 6000;

} // namespace

void SampleCampaignRow27TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // Spores and their escorts swim by their own thrust and collide by their root atomic, as the
    // clean-up's count of what is near needs. A large spore takes a few shots once its escorts
    // are gone, its halves fewer; an escort goes with one.
    const std::tuple<uint32_t, float, float> kinds[] = {
        {kLargeSpore, 0.8f, 3.0f}, {kSmallSpore, 0.5f, 1.0f}, {kEscort, 0.15f, 1.0f}};
    for (auto [type, radius, energy] : kinds) {
        std::vector<uint8_t> spore = SampleBallType(type, true, radius);
        SampleTypeSetFloat(spore, 1, energy);
        SampleTypeSetWord(spore, 33, 1u << 12);
        types.push_back(spore);
    }
}

void SampleCampaignRow27LevelRecords(LevelDesc& level) {
    // The hive and the goal: level switch 10 spawns their record as the eruption ends (and at
    // each load for every row after this one). The goal is not made at every load of the level:
    // an object made then would draw on the random stream before every level-0 row's own draws.
    SampleJoinRecord(level, 0x002AFFFF, 0, {Post(0x2A0000, kHive), Post(0x40224, kGoal)});
    // The flak posts, spawned for the row as the eruption starts and gone once it has ended.
    LevelRecordDesc flak{0x004AFFFF, 0, {}};
    for (uint32_t i = 0; i < 16; ++i) {
        const float angle = float(i) * 0.3927f;
        const float at[3] = {kEruption[0] + kFlakRing * std::cos(angle), 6.0f + 0.4f * float(i),
                             kEruption[2] + kFlakRing * std::sin(angle)};
        flak.items.push_back(Post(0x4A0008 + i, at));
    }
    flak.items.push_back(Post(0x4A0018, kBigFlak[0]));
    flak.items.push_back(Post(0x4A0019, kBigFlak[1]));
    level.records.push_back(flak);
    // The eruption's cut-scene: the camera's flight with the eruption's moments (6 the outbreak,
    // 9 a burst, 7 the blast before the city), and the eruption's point as its actor.
    CutSceneRecordDesc scene =
        SampleLevelCameraFlight(0x49FFFF, kSceneMs, kCameraFrom, kCameraTo, {{6, 1500}, {9, 3000}, {7, 3500}});
    float at[3];
    SampleFromLandscapeCorner(kEruption, at);
    CutSceneItemDesc eruption{0x490001, kSamplePostType, 0};
    eruption.path.segments.push_back(LinearSegment(0, kSceneMs, at, at));
    scene.items.push_back(eruption);
    level.rawRecords.push_back(BuildCutSceneRecord(scene));
}
