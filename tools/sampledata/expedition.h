// What the expedition into level 1 needs of the sample folder: the leap ramp's model (a wedge
// whose slope collides through its collision tree, with the strip's two frames, tags 3 and 4)
// and its type, the ramp afloat in level 1, and the pond creature (type 243) on a generated model
// with its model folder (a puppet whose two sacks and body carry hit shapes, one animation and
// its script).
#pragma once

#include <cstdint>
#include <vector>

struct LevelDesc;
struct PackWriterEntry;
struct SubRecordSpec;

inline constexpr uint32_t kSampleLeapRampType = 324;
inline constexpr uint32_t kSamplePondCreatureType = 243;
// Level 1's ramp: its world id and where it floats; its slope rises towards -z, so a craft runs
// onto it heading -z.
inline constexpr uint32_t kSampleLevelOneRampId = 0x01020001;
inline constexpr float kSampleLevelOneRampAt[3] = {40.0f, 25.0f, 40.0f};

// The later rows' craft (type 1, from chapter 6 on) given twice the propeller of the first craft:
// its top speed with the burst drive running is what the leap ramp asks of a craft (0.3 a tick).
SubRecordSpec SampleFastCraft(SubRecordSpec craft);
// The pond creature's two sacks in its model's space: the centres of their hit shapes.
inline constexpr float kSamplePondLeftSack[3] = {-2.0f, 0.5f, 0.0f};
inline constexpr float kSamplePondRightSack[3] = {2.0f, 0.5f, 0.0f};
// The hit shapes' reach from their centres (octahedra).
inline constexpr float kSamplePondSackReach = 0.6f;

// The ramp's type record (levels 0 and 1).
std::vector<uint8_t> SampleLeapRampType();
void SampleExpeditionTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleExpeditionModels(std::vector<PackWriterEntry>& clumpPack);
void SampleExpeditionLevelOneRecords(LevelDesc& level);
