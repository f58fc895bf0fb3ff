// What the sample's things on the ball model look like: the raiders' craft, the creatures, the
// rocks, the collectables, the cargo and crates, the wrecks, the drones and their station, the
// way-points, the city's posts, and the things the rows send a person to: switches, doors, deposits,
// the lift, levers, valves, receivers, pieces, repairs, spores, eggs, mines and steps. Each looked
// model keeps the ball's shape as its root atomic (tag 1, on the clump's own frame), drawn
// clear, and shows its look from inside that shape: the extent, the collisions, the sight lines
// and the hits a type takes from its root atomic stay the ball's. The look lies on an atomic of
// its own that only draws (tag 7000, no lookup asks for it), or, for the craft, in the root
// atomic after the ball's shape, since a dying craft breaks into a piece for every other atomic
// of its model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/pack_writer.h"
#include "tools/writers/world_writer.h"

// The task objects the rows send a person to, each with a look of its own: the push switch, the
// lifting door, the lift, the piece a craft delivers, the repair, the large and small spores and
// the seed a large spore leaves, the pulsating egg, and the steps the craft flies through, left
// by their left (the first type) or by their right.
inline constexpr uint32_t kSamplePushSwitchType = 210, kSampleLiftingDoorType = 184, kSampleLiftType = 192,
                          kSamplePieceType = 133, kSampleRepairType = 440, kSampleLargeSporeType = 353,
                          kSampleSmallSporeType = 354, kSampleSporeSeedType = 235, kSampleEggType = 393,
                          kSampleStepType = 436, kSampleRightStepType = 437;

// Gives each type record of the table below that names the ball model its look's model instead;
// the types whose look glows are drawn full bright. Other records stay as they are.
void SampleLookTypes(std::vector<std::vector<uint8_t>>& types);
// The looked models, for clump.pak.
void SampleLookModels(std::vector<PackWriterEntry>& clumpPack);

// A type's look: the model it is given, its root geometry (the ball's shape first, then the
// look's parts when the look is drawn in it) and the look's own atomic's geometry (none when the
// look is in the root).
struct SampleTypeLook {
    uint32_t type;
    std::string model;
    GeometryRecord root;
    GeometryRecord look;
};
// The looks of the table, one per type.
std::vector<SampleTypeLook> SampleTypeLooks();
