// Level 2, the wreck (row 29). The arrival: the first flight crosses the level from the
// south-west, the second sweeps along its north, and the third comes down to the ship's berth in
// the middle of the level, facing north; the player takes over at the level's start, south-west
// of the ship. The wreck's puzzle: a row of eight push switches along the middle of the level
// (group 1; the second, third and fifth from the west are the right ones), a row of eleven along
// the south (group 2) with the switch that starts the power beam at its east end, and a row of six
// in the north (group 3) with its door. Group 1 solved lifts the door that stands in the mouth of
// the gate to level 5 in the north-east: that gate is the way on, and the first visit ends there.
// Bobbing mines hang low between the switches and the gate. South of the middle row stand the
// emitters of three coloured beam lines, each lit once its crystal sits in its socket: the red
// and blue ones as the row begins, the green one once its switch has let its crystal go and it
// has rolled into its hollow north of the middle row. The return visit: the ship at its
// berth near the middle, three pirates who come from the north-east, the camera's post that shows
// them, and the flight that takes the player and the ship home to level 0. The level lies darker
// and greener than level 0.
#include "tools/sampledata/level02.h"

#include "game/missions/mission29.h"

#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/sampledata/levels.h"
#include "tools/writers/level_writer.h"

namespace {

// A switch pushed in by a craft ramming it along its own at axis (north); a door that lifts when
// opened; a sensor that answers a craft within its reach; the bobbing mine; the ship.
constexpr uint32_t kPushSwitch = 210, kLiftingDoor = 184, kSensor = 55, kBobbingMine = 271, kShip = 4;
constexpr uint32_t kCrystals[] = {229, 230, 231};

LevelItem At(uint32_t id, uint32_t type, const float (&at)[3]) {
    return LevelItemAt(id, type, at[0], at[1], at[2]);
}

// A camera flight between two points of the level (a cut-scene path gives its points from the
// landscape's upper corner), with the given path events.
std::vector<uint8_t> Flight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                            std::vector<std::pair<uint32_t, uint32_t>> events = {}) {
    float a[3], b[3];
    SampleFromLandscapeCorner(from, a);
    SampleFromLandscapeCorner(to, b);
    return BuildCutSceneRecord(SampleCameraFlight(id, duration, a, b, std::move(events)));
}

// The ship's berth of the first visit: the ship faces north, its boom and grille reaching some ten
// units ahead of it, short of the switch rows.
constexpr float kArrival[3] = {40, 9, 30};
// The switch rows: their first (west) switch, the step east between switches.
constexpr float kGroupOne[3] = {12, 7, 50}, kGroupTwo[3] = {40, 7, 12}, kGroupThree[3] = {12, 7, 66};
constexpr float kSwitchStep = 6.0f, kSouthStep = 4.0f;
constexpr float kGateToFive[3] = {74, 7, 68};
constexpr float kMines[4][3] = {{62, 9, 56}, {66, 8, 48}, {58, 10, 64}, {80, 9, 58}};
// The power beam: the two emitters, the collector and the target; the switch that starts it and
// the door the beam opens.
constexpr float kEmitters[2][3] = {{78, 12, 22}, {90, 12, 22}}, kCollector[3] = {84, 15, 28},
                kBeamTarget[3] = {84, 9, 36};
constexpr float kPowerSwitch[3] = {88, 7, 14}, kPowerDoor[3] = {84, 7, 38};
constexpr float kGroupThreeDoor[3] = {50, 7, 74};
// Camera zone 1 around group 1's row and zone 2 around group 3's: corners at the floor and the
// height posts above them; the triggers at each row's west end.
constexpr float kZoneFloor = 2.0f, kZoneTop = 18.0f;
constexpr float kZones[2][4] = {{6, 44, 62, 58}, {6, 60, 50, 76}}; // x0, z0, x1, z1
constexpr float kZoneTriggers[2][3] = {{6, 8, 54}, {6, 8, 70}};
constexpr float kFirstTrigger[3] = {25, 8, 32}, kShipCamera[3] = {40, 16, 20};
// The three beam lines, west of the middle of the level: their emitters high in a row from west
// to east (red, green, blue), each with the points its beams reach on the seabed to the north; a
// socket on the seabed for each and its crystal held above it. The red and blue crystals drop
// into their sockets below them as the row begins. The green one waits for the switch south of
// it, which shoves it north: it comes down in the hollow beyond the middle row of switches and
// rolls to its bottom, where its socket lies.
struct BeamLineSet {
    uint32_t record, socket, crystal, crystalType, emitter, firstTarget, targets;
    float x;                         // the emitter's
    float socketAt[2], crystalAt[2]; // x, z
};
constexpr BeamLineSet kBeamLines[3] = {
    {0x0205FFFF, 0x201002F, 0x2010030, 229, 0x2050006, 0x2050003, 3, 10, {10, 40}, {10, 40}},
    // The hollow's bottom is a corner of the seabed's triangles (of 50 / 7 by 80 / 7 units).
    {0x0204FFFF, 0x201002E, 0x2010012, 230, 0x204000A, 0x2040005, 5, 20, {4 * 50.0f / 7, 5 * 80.0f / 7}, {27, 40}},
    {0x0203FFFF, 0x2010031, 0x201002D, 231, 0x203000A, 0x2030006, 4, 30, {30, 40}, {30, 40}},
};
constexpr uint32_t kCrystalSocket = 234;
constexpr float kCrystalHeight = 8, kEmitterHeight = 16, kEmitterZ = 44;
constexpr float kGreenSwitch[3] = {27, 7, 33};
// The return visit.
constexpr float kShipBerth[3] = {35, 8, 36}, kPiratesFallBack[3] = {37.5f, 8, 38.5f},
                kPirateCamera[3] = {46, 16, 44};
constexpr float kPirates[3][3] = {{64, 9, 68}, {68, 9, 64}, {66, 10, 70}};

} // namespace

void SampleLevelTwoTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The bobbing mine hangs where it is made (no body) on the sample ball.
    types.push_back(SampleLevelObjectType(kBobbingMine, 2, false, 0.6f));
    // The three crystals the puzzle's doors hold, which sink to the floor below them.
    // They answer the world's queries with their root atomics, so that a socket finds them.
    for (uint32_t type : kCrystals) {
        types.push_back(SampleLevelObjectType(type, 2, true, 0.3f));
        SampleTypeSetWord(types.back(), 33, 1u << 12);
    }
    // The beam lines' sockets: unseen, they catch the crystal linked to them.
    types.push_back(SampleLevelObjectType(kCrystalSocket, 4, false, 0.3f));
}

void SampleLevelTwoRecords(LevelDesc& level) {
    SampleDeepLevelLook(level, 0x00103828, 0x00405040, 0x00C0E0C8);
    // The level's start (where a load puts the craft, and where the arrival leaves it): the small
    // level's start point, south-west of the ship's berth.
    level.defaultStart = SampleSmallLevelStartPoint(2);
    level.records.push_back({0x020BFFFE, 1, {At(0x20B0001, kSamplePostType, kArrival)}});
    level.rawRecords.push_back(Flight(0x20AFFFF, 2500, {5, 18, 5}, {45, 14, 35}));
    level.rawRecords.push_back(Flight(0x20EFFFF, 2500, {90, 16, 70}, {60, 14, 60}));
    level.rawRecords.push_back(Flight(0x20BFFFF, 2000, {40, 15, 16}, {40, 10, 24}));

    // What stands from the level's load: the camera zones' corners, the ship's camera post, the
    // mines.
    LevelRecordDesc fixed{0x0200FFFE, 1, {At(0x2000011, kSamplePostType, kShipCamera)}};
    for (uint32_t z = 0; z < 2; ++z) {
        const float(&r)[4] = kZones[z];
        const float corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t id = 0x2000012 + 8 * z + 2 * c;
            fixed.items.push_back(LevelItemAt(id, kSamplePostType, corners[c][0], kZoneFloor, corners[c][1]));
            fixed.items.push_back(LevelItemAt(id + 1, kSamplePostType, corners[c][0], kZoneTop, corners[c][1]));
        }
    }
    for (uint32_t i = 0; i < 4; ++i)
        fixed.items.push_back(At(0x2000050 + i, kBobbingMine, kMines[i]));
    level.records.push_back(fixed);
    level.rawRecords.push_back(
        Flight(0x211FFFF, 2000, {66, 15, 60}, {74, 8, 68}));
    // The gate to level 5 stands in the doorway group 1's door closes: it is made as the door
    // lifts out of it.
    level.records.push_back({kMV2Mission29GateRecord,
                             0,
                             {SampleGateItem(0x20000C0, kGateToFive[0], kGateToFive[1],
                                             kGateToFive[2], 0x05FFFFFF, 3.0f)}});

    // The puzzle, made as the row begins.
    LevelRecordDesc puzzle{0x0201FFFF, 0, {}};
    for (uint32_t i = 0; i < 8; ++i)
        puzzle.items.push_back(LevelItemAt(0x2010016 + i, kPushSwitch, kGroupOne[0] + kSwitchStep * float(i),
                                           kGroupOne[1], kGroupOne[2]));
    const uint32_t groupTwo[11] = {0x2010001, 0x201000A, 0x201000B, 0x2010004, 0x2010005, 0x2010006,
                                   0x2010007, 0x2010008, 0x2010009, 0x2010002, 0x2010003};
    for (uint32_t i = 0; i < 11; ++i)
        puzzle.items.push_back(LevelItemAt(groupTwo[i], kPushSwitch, kGroupTwo[0] + kSouthStep * float(i),
                                           kGroupTwo[1], kGroupTwo[2]));
    const uint32_t groupThree[6] = {0x2010022, 0x2010032, 0x2010023, 0x2010024, 0x2010025, 0x2010026};
    for (uint32_t i = 0; i < 6; ++i)
        puzzle.items.push_back(LevelItemAt(groupThree[i], kPushSwitch, kGroupThree[0] + kSwitchStep * float(i),
                                           kGroupThree[1], kGroupThree[2]));
    puzzle.items.push_back(At(0x2010027, kLiftingDoor, kGateToFive));
    puzzle.items.push_back(At(0x201000F, kLiftingDoor, kGroupThreeDoor));
    puzzle.items.push_back(At(0x201000E, kPushSwitch, kPowerSwitch));
    puzzle.items.push_back(At(0x2010000, kLiftingDoor, kPowerDoor));
    puzzle.items.push_back(At(0x2010036, kSamplePostType, kEmitters[0]));
    puzzle.items.push_back(At(0x2010037, kSamplePostType, kEmitters[1]));
    puzzle.items.push_back(At(0x2010038, kSamplePostType, kCollector));
    puzzle.items.push_back(At(0x2010039, kSamplePostType, kBeamTarget));
    puzzle.items.push_back(At(0x201003F, kSensor, kZoneTriggers[0]));
    puzzle.items.push_back(At(0x2010041, kSensor, kZoneTriggers[1]));
    puzzle.items.push_back(At(0x201003B, kSensor, kFirstTrigger));
    // The beam lines' sockets, their crystals and the green crystal's switch.
    for (const BeamLineSet& b : kBeamLines) {
        const float ground = SampleSeabedHeight(2, b.socketAt[0], b.socketAt[1]);
        puzzle.items.push_back(LevelItemAt(b.socket, kCrystalSocket, b.socketAt[0], ground + 0.5f, b.socketAt[1]));
        puzzle.items.push_back(LevelItemAt(b.crystal, b.crystalType, b.crystalAt[0], kCrystalHeight, b.crystalAt[1]));
    }
    puzzle.items.push_back(At(0x2010011, kPushSwitch, kGreenSwitch));
    level.records.push_back(puzzle);
    // Each line's emitter and the points its beams reach, in a fan on the seabed to the north
    // (under it, so that each beam ends where it meets the floor).
    for (const BeamLineSet& b : kBeamLines) {
        LevelRecordDesc line{b.record, 0, {LevelItemAt(b.emitter, kSamplePostType, b.x, kEmitterHeight, kEmitterZ)}};
        for (uint32_t i = 0; i < b.targets; ++i) {
            const float across = float(i) - 0.5f * float(b.targets - 1);
            line.items.push_back(LevelItemAt(b.firstTarget + i, kSamplePostType, b.x + 3.5f * across, 0,
                                             58.0f - 0.6f * across * across));
        }
        level.records.push_back(line);
    }
    // The green crystal let go, and the three lines lit.
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelLookingFlight(0x20FFFFF, 2000, {18, 9, 30}, {20, 10, 34}, {27, 6, 48})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelLookingFlight(0x210FFFF, 2500, {20, 9, 26}, {20, 9, 31}, {20, 8, 50})));
    // What the puzzle shows: group 1's door lifting out of the gate, group 3's door, the power
    // beam (its path event 2 lets the beam run on from the collector).
    level.rawRecords.push_back(
        Flight(0x206FFFF, 2000, {60, 15, 54}, {69, 10, 63}));
    level.rawRecords.push_back(
        Flight(0x207FFFF, 2000, {30, 16, 56}, {44, 12, 68}));
    level.rawRecords.push_back(Flight(0x208FFFF, 2500, {70, 16, 36}, {80, 14, 30}, {{2, 1500}}));

    // The return visit: the ship at its berth and the point its pirates fall back to; the pirates
    // and the camera's post that shows them coming; the flight home.
    level.records.push_back({0x020DFFFF, 0, {At(0x20D000F, kShip, kShipBerth), At(0x20D0010, kSamplePostType, kPiratesFallBack)}});
    LevelRecordDesc pirates{0x0213FFFF, 0, {At(0x2130000, kSamplePostType, kPirateCamera)}};
    for (uint32_t i = 0; i < 3; ++i)
        pirates.items.push_back(At(0x2130001 + i, kSamplePirateType, kPirates[i]));
    level.records.push_back(pirates);
    level.rawRecords.push_back(
        Flight(0x20CFFFF, 3000, {24, 15, 24}, {31, 10, 32}));
}
