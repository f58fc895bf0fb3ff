// The pilots of campaign rows 18 to 22, and the moves they share with earlier rows.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow18Pilot();
std::unique_ptr<Pilot> MakeRow19Pilot();
std::unique_ptr<Pilot> MakeRow20Pilot();

// ---- rows18: moves of the fighting rows ----
namespace pilot {

// As EnterCity, at `door`.
void EnterCityAt(PilotFrame& next, const MV2Object* door, bool goIn = true);

// What a fighting row's pilot does around its fight: the console left for play, and once the
// row's success banner has shown, back into the city: with `byShownDoor`, straight in at the door
// the HUD pointed to (as a fast craft, which circles a point it must stop at, does); else by the
// doors in turn; with `homeAfterLoss`, after the failure banner too (a row whose loss sends the
// player home to the city as its win does). `Fly` is true when the row's own moves are for this
// frame (the craft is in play and the row not yet over).
struct RowRound {
    bool byShownDoor = false;
    bool homeAfterLoss = false;
    uint32_t shownDoor = 0;
    uint32_t consoleFrames = 0;
    bool won = false;
    CityEntry city;
    bool Fly(PilotFrame& next);
};

} // namespace pilot
// ---- end rows18 ----
