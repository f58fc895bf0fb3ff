// The step a row asks of the player, as the row last named it to the hand-over guide: naming the
// next step says the one before is done, so the guide's repeat only ever says the step at hand.
#pragma once

#include <cstdint>

#include "game/objects/objects.h"

struct MV2RowStep {
    uint32_t textId;     // the line of the step at hand; 0 none
    MV2ObjectRef place;  // where the marker points for it; empty for none
};

// Makes `textId` the step at hand with the marker on `place` (null: none): the step before is
// done (and a marker moved for it is taken away), and the new line is said now. The step at hand
// named again only moves its marker (to `place`, when that is another object). 0 ends the last
// step and names none.
void MV2RowStepTo(MV2RowStep& step, uint32_t textId, MV2Object* place);
// Play is on (no cut-scene, console or pause between): a row names its next step then, so that its
// line is read in play.
bool MV2RowInPlay();
