// The sample levels: the table of every level the sample carries, levels 0 and 1 put together from
// the rows' files, and what every small level shares (seabed, start point, arrival); as chunk 5
// entries of the menu resource file, with their landscapes, texture lists, fog tables and level packs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/writers/resfile_writer.h"

struct CutSceneRecordDesc;
struct LeafRecord;
struct LevelDesc;
struct SampleDataAdditions;
// A leaf of the sample levels' seabed between x `x0` and x0 + 50 and z 0 and 80 (the city lies at
// its far end); `phase` shifts its swells along x (each level has its own). Its triangles are of
// materials 0 (sand, in the hollows) and 1 (rock, on the crests).
LeafRecord SampleSeabedLeaf(float x0, float phase);
// The height of small level `number`'s seabed (the levels other than 0 and 1) at (x, z), on its
// triangles as they are written.
float SampleSeabedHeight(uint8_t number, float x, float z);
// The id of the start-point record of the small level `number` (the levels other than 0): 0xNN07FFFF,
// as level 0's; on levels 2, 5, 7, 9 and 10 that id is a cut-scene (the level-2 puzzle's group-3
// door, a level gate's, the level-7 grab's, the level-9 lock's stage and the level-10 lift's), and
// on level 1 a record of the switch raid's, so there it is 0xNN7FFFFF; on level 6 it is row 38's
// record, so there it is 0x0600FFFF.
constexpr uint32_t SampleSmallLevelStartRecord(uint8_t number) {
    const uint32_t top = uint32_t(number) << 24;
    if (number == 6) return top | 0x00FFFFu;
    const bool taken = number == 1 || number == 2 || number == 5 || number == 7 || number == 9 || number == 10;
    return taken ? top | 0x7FFFFFu : top | 0x07FFFFu;
}
// The id of the small level's start point in that record (the game finds a start point's record
// by its id: the id with its low half 0xFFFF): 0xNN070001, 0xNN7F0001 where the record is
// 0xNN7FFFFF, and 0x06000001 on level 6.
constexpr uint32_t SampleSmallLevelStartPoint(uint8_t number) {
    return (SampleSmallLevelStartRecord(number) & 0xFFFF0000u) | 0x0001u;
}
// The look of a level deep below the city: dark from 20 units down, with its own water, ambient
// and light colours.
void SampleDeepLevelLook(LevelDesc& level, uint32_t background, uint32_t ambient, uint32_t light);
// The arrival of small level `number` from a passage: the post `post` at `at` joins the level's
// start-point record (a record of its own, made at each load, would draw on the random stream
// before the level's other objects), the passage's flight in is `flight`, and the level's start
// (where a row chosen from the chapter menu begins, and where a level change puts the craft
// before the flight in) is `start`, in the record `startRecord`, at the same place.
void SampleLevelArrival(LevelDesc& level, uint8_t number, uint32_t post, const float (&at)[3],
                        const CutSceneRecordDesc& flight, uint32_t start, uint32_t startRecord);
// `addToZero`, when given, changes level 0's description before it is written.
std::vector<ResLevel> SampleLevels(const std::function<void(LevelDesc&)>& addToZero = {});
// The sample levels with a test's additions (level 0's, level 1's and the bare levels it adds).
std::vector<ResLevel> SampleLevels(const SampleDataAdditions& additions);
// The object types of every item the sample levels place (model items included).
std::vector<uint32_t> SampleLevelItemTypes();
// Writes the landscapes, lists, fog tables and packs into `folder`; false when one failed.
bool SampleDataWriteLevels(const std::string& folder);
// The same with the files of the bare levels a test adds.
bool SampleDataWriteLevels(const std::string& folder, const SampleDataAdditions& additions);
// The files of the bare levels a test adds alone.
bool SampleDataWriteAddedLevels(const std::string& folder, const SampleDataAdditions& additions);
