// Sample object types: their records for the menu resource file, their generated models for
// clump.pak and the shadow map for texture.pak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/level_writer.h"

struct PackWriterEntry;

// The item turned half round about the vertical: facing -z, from the city towards the landscape.
inline LevelItem SampleFacingLandscape(LevelItem item) {
    item.at[2] = -1.0f;
    item.right[0] = -1.0f;
    return item;
}

// A static prop colliding through its collision file, a dynamic sphere with a body, and a
// shadowed type; all in level group 0.
inline constexpr uint32_t kSampleTreePropType = 300;
inline constexpr uint32_t kSampleBallType = 301;
inline constexpr uint32_t kSampleShadowedType = 302;
// A plain marker with a model and no behaviour of its own (no game handler takes its type):
// the city's parts and the missions' points.
inline constexpr uint32_t kSamplePostType = 313;
// Two more such markers, each with a look of its own: the mark of a deposit where its sensor
// (which is not drawn) stands, and a door the rows take out of the world to open it.
inline constexpr uint32_t kSampleDepositMarkType = 423, kSampleExitDoorType = 425;
// A heat source (unseen) that heats a craft within 5 units of it by up to 2.
inline constexpr uint32_t kSampleHeatSourceType = 413;

// Words, floats and names of a type record, little-endian at a word index.
void SampleTypeSetWord(std::vector<uint8_t>& record, int32_t word, uint32_t value);
void SampleTypeSetFloat(std::vector<uint8_t>& record, int32_t word, float value);
void SampleTypeSetName(std::vector<uint8_t>& record, int32_t word, const char* name);

void SampleObjectTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleObjectModels(std::vector<PackWriterEntry>& clumpPack);
void SampleObjectTextures(std::vector<PackWriterEntry>& texturePack);
// The CLUMP folder that the collision files are written to beside the packed models.
bool SampleObjectFolders(const std::string& folder);
