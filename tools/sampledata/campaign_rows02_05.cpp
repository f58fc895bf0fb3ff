#include "tools/sampledata/campaign.h"

#include <algorithm>

#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kFullLoad = 1;

// The radiation hunt: the radiation source (its geiger strength in word 68), the fish that
// gather at a lure, and the lure that counts them as its gauge.
constexpr uint32_t kSourceType = 99, kFishType = 75, kLureType = 76;
// The hunt's site lies straight out from the city's exit door, where the craft waits when the
// hunt begins, far enough out that the hunt sees the craft leave for it; the lure and its fish
// lie out to the right, away from the ways of the race before it.
constexpr float kSite[3] = {31, 5, 24};
constexpr float kGauge[3] = {85, 10, 45};

// The cargo escort: the drone (a craft on the sample's drone definition), the cargo (it sinks,
// takes the magnet, and a drone station in its usual mode grabs it) and the city's drone station.
constexpr uint32_t kDroneType = 44, kCargoType = 45, kStationType = 65;

// The deep descent: the jellyfish trail's way-points, from the goal W0 deep by the landscape's
// far corner up to the gathering point W7, all more than 30 units from the city's exit; the goal
// lies deeper than the early missions' craft depth limit less 20.
constexpr uint32_t kWayPointType = 55;
constexpr uint32_t kTrailIds[8] = {0xB0005, 0xB000A, 0xB0009, 0xB0001, 0xB0000, 0xB0003, 0xB0007, 0xB000B};
constexpr float kTrail[8][3] = {{92, 4, 6},  {88, 5, 8},  {85, 5, 10}, {80, 6, 12},
                                {75, 7, 15}, {70, 8, 20}, {65, 9, 25}, {60, 10, 30}};

void AddItems(LevelDesc& level, uint32_t record, uint32_t flags, std::initializer_list<LevelItem> items) {
    auto r = std::find_if(level.records.begin(), level.records.end(),
                          [record](const LevelRecordDesc& d) { return d.id == record; });
    if (r == level.records.end()) {
        level.records.push_back({record, flags, items});
        return;
    }
    r->items.insert(r->items.end(), items.begin(), items.end());
}

} // namespace

void SampleCampaignEarlyTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> source = SampleBallType(kSourceType, false, 1.0f);
    SampleTypeSetFloat(source, 68, 2.0f);
    SampleTypeSetWord(source, 7, (1u << 0) | (1u << 20)); // a kill destroys it
    SampleTypeSetFloat(source, 1, 5.0f);                  // three of the craft's shots
    // The fish have no body: they stay about the lure however long the campaign takes to come.
    std::vector<uint8_t> fish = SampleBallType(kFishType, false, 0.2f);
    // The lure hangs its light on the frame of tag 2: the sample's turret model has one.
    std::vector<uint8_t> lure = SampleBallType(kLureType, false, 0.5f);
    SampleTypeSetName(lure, 34, "TURRET");
    for (std::vector<uint8_t>* t : {&source, &fish, &lure}) {
        SampleTypeSetWord(*t, 33, 1u << 12); // the root atomic answers world queries
        types.push_back(*t);
    }
    std::vector<uint8_t> drone = SampleBallType(kDroneType, true, 0.8f);
    SampleTypeSetWord(drone, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(drone, 33, 1u << 12);
    SampleTypeSetName(drone, 38, "DRONE");
    types.push_back(drone);
    std::vector<uint8_t> cargo = SampleBallType(kCargoType, true, 0.5f);
    SampleTypeSetWord(cargo, 7, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 17) | (1u << 20));
    SampleTypeSetWord(cargo, 33, 1u << 12);
    types.push_back(cargo);
    types.push_back(SampleBallType(kStationType, false, 1.0f));
    types.push_back(SampleBallType(kWayPointType, false, 0.5f));
}

void SampleCampaignEarlyLevelRecords(LevelDesc& level) {
    // The radiation hunt: its record (the site, the post craft B guards, the way-point by the
    // site), spawned by the hunt; the source on the site; the gauge and twenty fish about it.
    level.records.push_back({0x000AFFFF, 0,
                             {LevelItemAt(0xA0003, kSamplePostType, kSite[0], kSite[1], kSite[2]),
                              LevelItemAt(0xA0001, kSamplePostType, 60, 6, 40),
                              LevelItemAt(0xA0000, kSamplePostType, kSite[0] + 4, 6, kSite[2] + 2)}});
    AddItems(level, 0x0004FFFF, kFullLoad, {LevelItemAt(0x40053, kLureType, kGauge[0], kGauge[1], kGauge[2])});
    constexpr uint32_t kSource = 0x4F0000;
    LevelRecordDesc things{0x004FFFFF, kFullLoad, {LevelItemAt(kSource, kSourceType, kSite[0], 4.5f, kSite[2] - 1)}};
    for (uint32_t i = 0; i < 20; ++i)
        things.items.push_back(LevelItemAt(kSource + 1 + i, kFishType, kGauge[0] - 4.0f + float(i % 5) * 2.0f,
                                           kGauge[1] + float(i / 5) * 0.8f, kGauge[2] - 2.0f + float(i % 3) * 2.0f));
    level.records.push_back(things);
    // The cargo escort's record: the destination on the way back from the hunt's site, the ambush
    // point and the drone's start.
    level.records.push_back({0x0008FFFF, 0,
                             {LevelItemAt(0x80000, kSamplePostType, 40, 6, 35),
                              LevelItemAt(0x80001, kSamplePostType, 85, 8, 20),
                              LevelItemAt(0x80002, kSamplePostType, 50, 8, 45)}});
    // The city's drone station beside drop point 0, in from the city's doors: its claws take in
    // the cargo a craft lets go over it.
    level.records.push_back({0x00F1FFFF, kFullLoad, {LevelItemAt(0xF10000, kStationType, 34, 2, 70)}});
    // The deep descent's trail, spawned by the mission.
    LevelRecordDesc trail{0x000BFFFF, 0, {}};
    for (int i = 0; i < 8; ++i)
        trail.items.push_back(LevelItemAt(kTrailIds[i], kWayPointType, kTrail[i][0], kTrail[i][1], kTrail[i][2]));
    level.records.push_back(trail);
}
