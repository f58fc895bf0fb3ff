// The creatures of the sample folder: the submarine table (the player's craft and the later
// craft of the campaign, a pirate, a drone and a repair drone, each with a propeller and an
// engine sound of the sample sound list), the types of a pirate, an ambient fish and the ambient
// area's markers, and level 0's path-node graph and the records that place them with a patrol
// craft.
#include "tools/sampledata/sampledata.h"

#include <filesystem>

#include "tools/sampledata/smallcreatures.h"
#include "tools/sampledata/expedition.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/path_record_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/subs_writer.h"

namespace {

SubRecordSpec Craft(const char* name, float maxSpeed, float acceleration, const char* sound) {
    SubRecordSpec r;
    r.name = name;
    r.maxSpeed = maxSpeed;
    r.minThrust = -maxSpeed * 0.5f;
    r.acceleration = acceleration;
    r.turnLimit = 30.0f;
    r.maxPitchRate = 0.02f;
    r.partCount = 1;
    r.parts = {{0.1f, 0, 2 | 128 | 256}}; // pushes along the forward row and spins
    r.soundName = sound;
    r.soundBase = -2500;
    r.soundMax = -200;
    r.soundParamOther = 22050;
    r.soundParamPlayer = 22050;
    r.ammunition[3] = 20; // missile launcher
    r.ammunition[21] = 200; // bullet gun
    return r;
}

// A player's craft turns through torques, and is heavy (mass 50, see its type) with a small
// thrust, so that the banking (yaw rate x thrust) and the sway rock it gently; its propeller's
// larger factor gives it the other craft's top speed. A yaw part pushes along the craft's right
// row at the rudder (the part tagged `rudder`) on its tail, so that the yaw rate turns it. It
// carries rounds for every weapon the campaign fits to a player's craft: the bolt gun, the laser,
// the lock-only launcher and the bullet gun (which takes over when another runs dry) have none to
// count; the others' are spent as they fire.
SubRecordSpec PlayerCraft(const char* name, uint32_t rudder, const char* sound) {
    SubRecordSpec r = Craft(name, 0.006f, 0.001f, sound);
    r.parts[0].factor = 100.0f;
    r.partCount = 2;
    r.parts.push_back({7.0f, rudder << 16, 16 | 32});
    for (int32_t slot : {1, 11, 21, 25})
        r.ammunition[slot] = -1;
    r.ammunition[5] = 10;   // mine launcher
    r.ammunition[7] = 10;   // zapper mines
    r.ammunition[8] = 10;   // disc bombs
    r.ammunition[9] = 30;   // shotgun
    r.ammunition[10] = 300; // machine gun
    r.ammunition[12] = 60;  // pin gun
    r.ammunition[26] = 12;  // homing launcher
    r.ammunition[23] = 10;  // sticky charges
    r.ammunition[26] = 12;  // homing launcher
    return r;
}

constexpr auto SetWord = SampleTypeSetWord;
constexpr auto SetFloat = SampleTypeSetFloat;
constexpr auto SetName = SampleTypeSetName;

// A type of level group 0 on the sample ball model; `blocks` private records a chunk.
std::vector<uint8_t> Type(uint32_t type, uint32_t blocks, float energy) {
    std::vector<uint8_t> r = TypeRecord(type);
    SetName(r, 34, "BALL");
    SetFloat(r, 1, energy);
    SetFloat(r, 10, 1.0f);
    SetFloat(r, 11, 1.0f);
    SetWord(r, 30, 0x1);
    SetWord(r, 32, blocks << 16);
    SetWord(r, 69, 100);
    SetWord(r, 70, 100);
    return r;
}

// A craft in water with a body, colliding with objects and the landscape.
std::vector<uint8_t> CraftType(uint32_t type, const char* definition) {
    std::vector<uint8_t> r = Type(type, 4, 200.0f);
    SetWord(r, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SetWord(r, 31, (1u << 28) | (8u << 14) | 8u);
    SetWord(r, 33, 1u << 12);
    SetFloat(r, 2, 1.0f);
    SetFloat(r, 3, 1.0f);
    SetName(r, 38, definition);
    return r;
}

// The ship (the rig's type, mass 50 as a player's craft): the raiders' engine with a propeller
// fifty times as strong, so that it swims as fast as they do when a row sends it on its way.
SubRecordSpec Ship() {
    SubRecordSpec r = Craft("SHIP", 0.1f, 0.02f, "GP2ENGINE");
    r.parts[0].factor = 5.0f;
    return r;
}

// The drone: two rounds of the swelling shot that the escort's drones (row 35) and level 6's
// released craft are fitted with (more, and those craft outgun the player's); a drone that has
// spent them only chases.
SubRecordSpec Drone() {
    SubRecordSpec r = Craft("DRONE", 0.08f, 0.02f, "FAN");
    r.ammunition[24] = 2;
    return r;
}

} // namespace

std::vector<SubRecordSpec> SampleSubRecords() {
    return {PlayerCraft("PLAYERSUB", kSamplePlayerRudderTag, "GP1ENGINE"),
            PlayerCraft("GP2SUB", kSampleCraftRudderTag, "GP2ENGINE"),
            SampleFastCraft(PlayerCraft("GP3SUB", kSampleCraftRudderTag, "GP2ENGINE")),
            PlayerCraft("GP5SUB", kSampleCraftRudderTag, "GP2ENGINE"),
            PlayerCraft("AMPHSUB", kSampleCraftRudderTag, "GP2ENGINE"),
            Craft("PIRATE", 0.1f, 0.02f, "GP2ENGINE"),
            Drone(),
            Craft("REPAIRDRONE", 0.06f, 0.02f, "CARRIER"),
            Ship()};
}

bool SampleDataWriteCreatures(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(folder) / "DATA", ec);
    return WriteSubsFile((fs::path(folder) / "DATA" / "SUBS.DAT").string(), SampleSubRecords());
}

void SampleCreatureTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The pirate, which the campaign's missions also send as raiders (fifteen of them at the
    // defended object), falls to some ten rounds of the player's gun.
    std::vector<uint8_t> pirate = CraftType(kSamplePirateType, "PIRATE");
    // A rival on the radar: its flag and its blip kind (red).
    SetWord(pirate, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 9) | (1u << 20));
    SetWord(pirate, 32, (1u << 28) | (4u << 16));
    SetFloat(pirate, 1, kSamplePirateEnergy);
    types.push_back(pirate);
    // The ambient fish and the other species the first three worlds' ambient spawns may pick, all
    // on the fish's model and values.
    for (uint32_t type : {kSampleFishType, 11u, 71u, 72u, 73u, 170u, 171u, 172u, 222u, 223u, 224u, 225u, 226u, 227u}) {
        std::vector<uint8_t> fish = Type(type, 8, 20.0f);
        SetWord(fish, 7, (1u << 0) | (1u << 1) | (1u << 20));
        SetWord(fish, 31, (1u << 28) | (8u << 14) | 8u);
        SetFloat(fish, 2, 0.2f);
        SetFloat(fish, 3, 5.0f);
        SetFloat(fish, 9, 1.0f); // animation rate
        SetFloat(fish, 10, 0.5f);
        types.push_back(fish);
    }
    types.push_back(Type(kSampleMarkerType, 0, 100.0f));
    SampleSmallCreatureTypeRecords(types);
}

void SampleCreatureLevelRecords(LevelDesc& level) {
    // The ambient area: above the seabed, between z 0 and z 50.
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(0x00040170, kSampleMarkerType, 95, 0, 25),
                              LevelItemAt(0x00040113, kSampleMarkerType, 95, 5, 0),
                              LevelItemAt(0x0004016C, kSampleMarkerType, 95, 5, 50)}});
    // A patrol craft, a pirate on the far side and a school of three fish.
    level.records.push_back({0x0030FFFF, 1,
                             {LevelItemAt(0x00300001, kSamplePatrolType, 30, 12, 20),
                              LevelItemAt(0x00300002, kSamplePirateType, 80, 14, 30),
                              LevelItemAt(0x00300003, kSampleFishType, 50, 10, 25),
                              LevelItemAt(0x00300004, kSampleFishType, 51, 10, 26),
                              LevelItemAt(0x00300005, kSampleFishType, 52, 11, 25)}});
    // The path-node graph: a 5 by 3 grid 20 units apart at mid water, stored relative to the
    // landscape's far corner (100, 20, 80).
    std::vector<PathNodeSpec> nodes;
    for (uint32_t z = 0; z < 3; ++z)
        for (uint32_t x = 0; x < 5; ++x) {
            PathNodeSpec n;
            n.id = 1 + z * 5 + x;
            n.x = 10.0f + 20.0f * float(x) - 100.0f;
            n.y = 12.0f - 20.0f;
            n.z = 10.0f + 15.0f * float(z) - 80.0f;
            if (x > 0) n.links.push_back(n.id - 1);
            if (x < 4) n.links.push_back(n.id + 1);
            if (z > 0) n.links.push_back(n.id - 5);
            if (z < 2) n.links.push_back(n.id + 5);
            nodes.push_back(n);
        }
    level.rawRecords.push_back(PathNodeRecordBytes(0x00FEFFFF, nodes));
    SampleSmallCreatureLevelRecords(level);
}
