#include "tools/sampledata/race.h"

#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"

namespace {

// A wreck, and the heavier wreck it leaves when it burns out.
constexpr uint32_t kWreck = 88, kBurntWreck = 89;
// What a wreck (the radiation hunt's source too) breaks into: the pieces it throws as it loses
// energy and the two kinds it leaves when it goes. A craft's suck-up takes them, each scoring 10.
constexpr uint32_t kPieces[] = {98, 90, 91};
constexpr uint32_t kDroneStation = 65;

// The record the race spawns at its start, and the stations' record, made at each full load of
// the level so that they hold the level's two drone places before any other station.
constexpr uint32_t kRaceRecord = 0x0001FFFF, kStationRecord = 0x0001FFFE;
constexpr uint32_t kFullLoad = 1;

} // namespace

void SampleRaceTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    for (uint32_t type : {kWreck, kBurntWreck}) {
        std::vector<uint8_t> wreck = SampleBallType(type, false, 0.8f);
        SampleTypeSetFloat(wreck, 1, 3.0f);                   // a few shots break it
        SampleTypeSetWord(wreck, 7, (1u << 0) | (1u << 20)); // objects; a kill destroys it
        SampleTypeSetWord(wreck, 33, 1u << 12);              // the root atomic answers queries
        types.push_back(wreck);
    }
    // The pieces hang where they are thrown, with no body, so that a craft's suck-up reaches
    // them; their class-1 weight (in thousandths) is their score.
    for (uint32_t type : kPieces) {
        std::vector<uint8_t> piece = SampleBallType(type, false, 0.2f);
        SampleTypeSetWord(piece, 33, 1u << 12);
        SampleTypeSetFloat(piece, 13, 0.01f);
        types.push_back(piece);
    }
}

void SampleRaceLevelRecords(LevelDesc& level) {
    // A wreck a little beyond each rival's fetch target (0x1000D at (20, 4, 30) for the rival
    // in the player's sight, 0x1000C at (70, 4, 30) for the other).
    SampleAddToLevelRecord(level, kRaceRecord, LevelItemAt(0x00010020, kWreck, 22, 4, 31));
    SampleAddToLevelRecord(level, kRaceRecord, LevelItemAt(0x00010021, kWreck, 68, 4, 31));
    // A drone station beside each fetch target, the nearest to it, where that rival unloads;
    // both out of reach of the player's way out over the race's collectables.
    level.records.push_back({kStationRecord, kFullLoad,
                             {LevelItemAt(0x00010080, kDroneStation, 14, 4.5f, 30),
                              LevelItemAt(0x00010081, kDroneStation, 76, 4.5f, 24)}});
}
