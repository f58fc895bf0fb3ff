// Level 0's things for rows 14 to 16, in front of the city where the craft comes out of its
// door: the cargo to recover and the drone to bring in (14); the jelly mother and her opening
// (15); the jellyfish swarms' marks and the jellyfish's swimming (16).
#include "tools/sampledata/campaign.h"

#include "shell/bytes.h"
#include "shell/resfile.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"

namespace {

LevelItem Post(uint32_t id, float x, float y, float z) {
    return LevelItemAt(id, kSamplePostType, x, y, z);
}

// The list's record of a type, or null.
std::vector<uint8_t>* FindType(std::vector<std::vector<uint8_t>>& types, uint32_t id) {
    for (std::vector<uint8_t>& t : types)
        if (t.size() >= kMV2ObjectTypeIdOffset + 4 && MV2ReadU32(&t[kMV2ObjectTypeIdOffset]) == id) return &t;
    return nullptr;
}

// A record of a type the list has stands in for it; else it joins the list.
void PutType(std::vector<std::vector<uint8_t>>& types, std::vector<uint8_t> record) {
    if (std::vector<uint8_t>* t = FindType(types, MV2ReadU32(&record[kMV2ObjectTypeIdOffset])))
        *t = std::move(record);
    else
        types.push_back(std::move(record));
}

// Mission 14: the cargo (a beacon buoy) and the drone (a regrowing plant the scanner knows) take
// the magnet and sink; a drone station in its usual mode grabs the drone.
constexpr uint32_t kCargoType = 134, kDroneType = 351;

std::vector<uint8_t> Grabbable(uint32_t type, float radius) {
    std::vector<uint8_t> t = SampleBallType(type, true, radius);
    SampleTypeSetWord(t, 7, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 17) | (1u << 20));
    SampleTypeSetWord(t, 33, 1u << 12);
    return t;
}

// The cargo's first place (where the mission makes its receiver) lies on the seabed out to the
// right of the city's exit; the mission puts the cargo a short tow to the left of it. The drone
// grows to the left of the exit, a tow away from the city's drone station (behind the doors,
// beside drop point 0, where the drone's way ends). The guarded object and the way-point the
// mission sends the cargo's tow by lie aside.
void Mission14Records(LevelDesc& level) {
    // All in the record the mission spawns as it starts (before it looks for the cargo): the
    // missions before find the level as it was.
    SampleJoinRecord(level, 0x0023FFFF, 0,
                           {LevelItemAt(0x40281, kCargoType, 62, 3, 46), Post(0x40049, 12, 6, 44),
                            Post(0x4006A, 48, 6, 44), Post(0x230006, 54, 6, 46), Post(0x230000, 40, 6, 54),
                            LevelItemAt(0x230010, kDroneType, 26, 4, 48)});
}

// Mission 15: the jelly mother and her birth opening (the mission's object) out to the left of the
// city's exit, the site beside them and the second site beyond; the mark a later object is made
// at.
constexpr uint32_t kMotherType = 368, kOpeningType = 369, kYoungJellyType = 60, kPieceType = 111;
constexpr uint32_t kJellyType = 59, kBigPieceType = 112;

void Mission15Records(LevelDesc& level) {
    SampleJoinRecord(level, 0x0000FFFF, 0,
                           {Post(35, 24, 6, 26), Post(36, 8, 6, 22), LevelItemAt(8, kMotherType, 16, 4, 30),
                            LevelItemAt(7, kOpeningType, 16, 8, 30), Post(0xD0002, 12, 6, 20)});
}

// Mission 16: the swarms gather about the two salvage sites of mission 8 (zones A and B, before
// the city's left half); each swarm is made at its mark over its zone. The marks lie in the
// level's own record with the zones' middles: a record a mission before spawns goes with that
// mission, and the mission may be chosen without it.
void Mission16Records(LevelDesc& level) {
    SampleJoinRecord(level, 0x0004FFFF, 1, {Post(0x4028D, 31.5f, 8, 12), Post(0x4028E, 19.5f, 8, 12)});
}

} // namespace

void SampleCampaignRows14TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> cargo = Grabbable(kCargoType, 0.5f);
    // A buoy is sturdy: the knocks of the craft that comes up to take it, of the magnet's head
    // and of the seabed on the tow do not break it.
    SampleTypeSetWord(cargo, 7, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 17));
    SampleTypeSetName(cargo, 34, "TURRET"); // its light's frames, tags 2 to 4
    PutType(types, cargo);
    std::vector<uint8_t> drone = Grabbable(kDroneType, 0.4f);
    SampleTypeSetWord(drone, 33, (1u << 12) | (1u << 15));
    PutType(types, drone);
    std::vector<uint8_t> mother = SampleBallType(kMotherType, false, 1.0f); // as her model
    SampleTypeSetWord(mother, 7, (1u << 0) | (1u << 20)); // a kill destroys her
    SampleTypeSetWord(mother, 33, 1u << 12);               // the craft's shots meet her
    PutType(types, mother);
    PutType(types, SampleBallType(kOpeningType, false, 0.8f));
    // The young jellies the open opening lets out at the player, and the pieces it bursts into.
    std::vector<uint8_t> young = SampleBallType(kYoungJellyType, true, 0.3f);
    SampleTypeSetFloat(young, 1, 5.0f);
    SampleTypeSetFloat(young, 2, 0.5f);
    SampleTypeSetFloat(young, 9, 1.0f); // animation rate
    PutType(types, young);
    PutType(types, SampleBallType(kPieceType, true, 0.2f));
    // The swarms' jellyfish swim by the keys of their model's four shapes, and the craft's shots
    // meet them; one that dies bursts into pieces of both kinds.
    if (std::vector<uint8_t>* jelly = FindType(types, kJellyType)) {
        SampleTypeSetWord(*jelly, 33, (1u << 12) | (2u << 19));
        // A slow swimmer that a craft backing off outruns, and a few shots end it.
        SampleTypeSetFloat(*jelly, 3, 0.025f);
        SampleTypeSetFloat(*jelly, 1, 8.0f);
    }
    PutType(types, SampleBallType(kBigPieceType, true, 0.25f));
}

void SampleCampaignRows14LevelRecords(LevelDesc& level) {
    Mission14Records(level);
    Mission15Records(level);
    Mission16Records(level);
}
