// The pilots of campaign rows 18 to 22, and the moves they share with earlier rows.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow18Pilot();
std::unique_ptr<Pilot> MakeRow19Pilot();

// ---- rows18: moves of the fighting rows ----
namespace pilot {

// What a fighting row's pilot does around its fight: the console left for play, and once the
// row's success banner has shown, back into the city (with `byExitDoor` straight in at its exit
// door, as a fast craft that circles a point it must stop at does; else by the door the HUD shows
// the way to). `Fly` is true when the row's own moves are for this frame (the craft is in play and
// the row not yet won).
struct RowRound {
    bool byExitDoor = false;
    uint32_t consoleFrames = 0;
    bool won = false;
    CityEntry city;
    bool Fly(PilotFrame& next);
};

} // namespace pilot
// ---- end rows18 ----
