// The sample level's share of the campaign's first mission: the eruption's rocks and the
// eruption itself on the sample ball, the start post, and the records the mission spawns for
// its opening flights and its race (camera points, the rivals' launch point, the fetch targets
// and the race goal), the collectables of the race, and a harmful rock off the race's ways.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/writers/cutscene_writer.h"

struct LevelDesc;
struct LevelItem;

// A level gate's item (type 85, kind 1, on the active list): its destination level id and inner
// radius as its kind data gives them.
LevelItem SampleGateItem(uint32_t id, float x, float y, float z, uint32_t destination, float radius);
// A post (the sample's marker) at `at`, facing +z.
LevelItem SamplePostItem(uint32_t id, const float (&at)[3]);

// A cut-scene record of one straight camera flight over `duration` ms, with the given path
// events (event, time).
CutSceneRecordDesc SampleCameraFlight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                                      std::vector<std::pair<uint32_t, uint32_t>> events = {});

// A point of level 0 as a cut-scene path gives it: from the landscape's upper corner, which lies
// at (100, 3.5, 80).
void SampleFromLandscapeCorner(const float (&at)[3], float (&out)[3]);
// SampleCameraFlight between two points of a sample level (whose landscapes all have that
// corner), given where they lie in the level, with the given path events.
CutSceneRecordDesc SampleLevelCameraFlight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                                           std::vector<std::pair<uint32_t, uint32_t>> events = {});
// The same flight looking towards `look` all the way (the path sets the camera's axes; a flight
// of positions alone leaves them as the camera had them), with the given path events.
CutSceneRecordDesc SampleLevelLookingFlight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                                            const float (&look)[3],
                                            std::vector<std::pair<uint32_t, uint32_t>> events = {});

// Adds the item to level record `id`, or to a new record of that id made at each full load.
void SampleAddToLevelRecord(LevelDesc& level, uint32_t id, const LevelItem& item);

// A type record of level group 0 on the sample ball model ("BALL", energy 20) of that radius;
// `body` gives it dynamics in water.
std::vector<uint8_t> SampleBallType(uint32_t type, bool body, float radius);

void SampleMission1TypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleMission1LevelRecords(LevelDesc& level);
