// The pilots of campaign rows 18 to 22, and the moves they share with earlier rows.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow18Pilot();

// ---- rows18: moves of the fighting rows ----
namespace pilot {

// What a fighting row's pilot does around its fight: the console left for play, and once the
// row's success banner has shown, back into the city. `Fly` is true when the row's own moves are
// for this frame (the craft is in play and the row not yet won).
struct RowRound {
    uint32_t consoleFrames = 0;
    bool won = false;
    CityEntry city;
    bool Fly(PilotFrame& next);
};

} // namespace pilot
// ---- end rows18 ----
