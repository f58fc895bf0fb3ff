// The escort home (row 35). The opening looks from in front of the city out to the west, where
// the ship (the rig's type, which level 2 also shows) comes in with three drones closing on it.
// From where the opening leaves it the ship follows a path south, then east and down towards the
// door of the city's route 5, beside which it goes in. The drones of the later waves come from the
// east, where their spawn point rises half a unit with each drone; the movers wander between four
// way points in the middle of the water. The player flies the two craft of the row's record,
// parked in front of the city on the drones' side of the ship's path and facing it; when both
// are lost, the player's own craft is taken back.
//
// The ship's parts reach some 11 units from its middle, and it strays a few units from its path
// when the game's passes come slowly: everything that takes its energy otherwise than by a hit
// it is told of (the craft the player sits in pressing on it, the seabed charges of row 18 that
// burst at its touch, the jellyfish north of the opening) lies clear of that, so that a player
// who waits does not lose the ship to them.
#include "tools/sampledata/campaign_row35.h"

#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr uint32_t kShipType = 4, kDroneType = 330, kActorType = 42, kShotType = 355;
constexpr uint32_t kRowRecord = 0x0029FFFF, kOpening = 0x0028FFFF, kPath = 0x002CFFFF;
constexpr uint32_t kOpeningMs = 5000, kPathMs = 20000;

// Where the ship comes in and where the opening leaves it; where the path turns east, and where
// it ends, short of the door of route 5 (55, 4, 60) and some 14 units from row 18's charges
// (49 to 54, 4, 37 to 40).
constexpr float kShipIn[3] = {18, 10, 20}, kShipOut[3] = {28, 10, 25}, kPathTurn[3] = {30, 10, 46},
                kPathEnd[3] = {45, 8, 52};
// The opening's drones, from the east towards the ship.
constexpr float kDronesIn[3][3] = {{44, 14, 10}, {46, 14, 13}, {48, 14, 16}};
constexpr float kDronesOut[3][3] = {{36, 12, 18}, {38, 12, 21}, {40, 12, 24}};
constexpr uint32_t kOpeningDrones[3] = {0x280003, 0x280004, 0x280007};
constexpr float kCameraFrom[3] = {34, 16, 40}, kCameraTo[3] = {32, 13, 30};
constexpr float kSpawn[3] = {78, 10, 28};
// Some 15 units and more from the ship's path, each facing the part of it the ship takes while
// the player sits in it: the first where the path runs south, the second where it turns east.
constexpr float kTourCraft[2][3] = {{44, 10, 36}, {50, 10, 30}};
constexpr float kTourCraftFaces[2][3] = {{29, 10, 32}, {32, 10, 44}};

CutSceneItemDesc Actor(uint32_t id, uint32_t type, uint32_t duration, const float (&from)[3],
                       const float (&to)[3]) {
    float a[3], b[3];
    SampleFromLandscapeCorner(from, a);
    SampleFromLandscapeCorner(to, b);
    CutSceneItemDesc item{id, type, 0};
    item.path.segments.push_back(LinearSegment(0, duration, a, b));
    return item;
}

} // namespace

void SampleCampaignRow35TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The drones are level 6's light craft (the same type, written there), down after a few
    // shots; the row fits them the swelling shot, of which the drone's definition carries two
    // rounds. The shot itself: a small ball with a body that meets what it crosses.
    std::vector<uint8_t> shot = SampleBallType(kShotType, true, 0.2f);
    SampleTypeSetWord(shot, 7, (1u << 0) | (1u << 1));
    types.push_back(shot);
}

void SampleCampaignRow35LevelRecords(LevelDesc& level) {
    // The row's own record, spawned as it starts: nothing of it is made at a load of level 0.
    LevelRecordDesc row{kRowRecord, 0, {}};
    row.items.push_back(LevelItemAt(0x290000, kSamplePostType, kSpawn[0], kSpawn[1], kSpawn[2]));
    for (uint32_t i = 0; i < 4; ++i)
        row.items.push_back(LevelItemAt(0x290002 + i, kSamplePostType, 50.0f + 8.0f * float(i), 12,
                                        20.0f + 4.0f * float(i & 1)));
    const uint32_t craftIds[2] = {0x290006, 0x290001};
    for (int i = 0; i < 2; ++i)
        row.items.push_back(LevelItemFacing(
            LevelItemAt(craftIds[i], kSampleGp2CraftType, kTourCraft[i][0], kTourCraft[i][1],
                        kTourCraft[i][2]),
            kTourCraftFaces[i][0] - kTourCraft[i][0], kTourCraftFaces[i][2] - kTourCraft[i][2]));
    level.records.push_back(row);

    float from[3], to[3];
    SampleFromLandscapeCorner(kCameraFrom, from);
    SampleFromLandscapeCorner(kCameraTo, to);
    CutSceneRecordDesc opening = SampleCameraFlight(kOpening, kOpeningMs, from, to);
    opening.items.push_back(Actor(0x280001, kShipType, kOpeningMs, kShipIn, kShipOut));
    for (int i = 0; i < 3; ++i)
        opening.items.push_back(
            Actor(kOpeningDrones[i], kDroneType, kOpeningMs, kDronesIn[i], kDronesOut[i]));
    level.rawRecords.push_back(BuildCutSceneRecord(opening));

    CutSceneRecordDesc path{kPath, kPathMs, {}};
    CutSceneItemDesc actor = Actor(0x2C0001, kActorType, kPathMs / 2, kShipOut, kPathTurn);
    float turn[3], end[3];
    SampleFromLandscapeCorner(kPathTurn, turn);
    SampleFromLandscapeCorner(kPathEnd, end);
    actor.path.segments.push_back(LinearSegment(kPathMs / 2, kPathMs, turn, end));
    path.items.push_back(actor);
    level.rawRecords.push_back(BuildCutSceneRecord(path));
}
