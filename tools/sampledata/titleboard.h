// The title's board: a plate that rides ahead of the camera along the title's flight, carrying
// the game's name and the key that starts. It is an actor of the flight's cut-scene on a model of
// its own: a flat plate facing the camera, lit by its own light, with the words on its texture.
#pragma once

#include <vector>

#include "tools/writers/cutscene_writer.h"
#include "tools/writers/pack_writer.h"

// The board's object type, for the resource file's types.
void SampleTitleBoardType(std::vector<std::vector<uint8_t>>& types);
// The board's texture, for texture.pak.
void SampleTitleBoardTexture(std::vector<PackWriterEntry>& texturePack);
// The board's model, for clump.pak.
void SampleTitleBoardModel(std::vector<PackWriterEntry>& clumpPack);
// Adds the board to the title's flight `flight` (a camera flight of one straight segment from
// `from` to `to`): it keeps its distance ahead of the camera for the whole flight.
void SampleAddTitleBoard(CutSceneRecordDesc& flight, const float (&from)[3], const float (&to)[3]);
