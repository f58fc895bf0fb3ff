// The HUD's sample data: the layout file "data\hud.daf", and the game-over screen's picture.
#pragma once

#include <string>
#include <vector>

#include "tools/writers/pack_writer.h"

// Writes DATA/hud.daf under `folder`; false when it could not be written.
bool SampleDataWriteHud(const std::string& folder);

// Adds "gameover.bmp" to the texture pack (the game reads texture names under its folder from
// the pack alone): dark red above, teal below, a white seam across the middle where the two
// bars that carry its halves meet, and "Mission lost" over the seam, on the upper bar, whole once
// the bars have closed. False when the typeface cannot be read.
bool SampleDataAddGameOverPicture(std::vector<PackWriterEntry>& texturePack);

// Adds "glsbits.bmp", the cracked glass that hull damage lays over the cockpit view: two crack
// pictures on black, the page its own mask.
void SampleDataAddGlassPicture(std::vector<PackWriterEntry>& texturePack);
