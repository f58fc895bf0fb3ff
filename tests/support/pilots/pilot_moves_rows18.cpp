/*
 * With a craft in mode 0, Fly returns true until a banner latches won, then heads for the city
 * itself.
 */
#include "tests/support/pilots/pilot_rows18.h"

#include "game/objects/objects.h"

namespace pilot {

bool RowRound::Fly(PilotFrame& next) {
    if (!Craft() || Mode() != 0) {
        if (Mode() == 9) LeaveConsole(consoleFrames++, next);
        return false;
    }
    consoleFrames = 0;
    won = won || Banner() == 76 || (homeAfterLoss && Banner() == 77);
    if (!won) return true;
    if (!byShownDoor) {
        city.Fly(next);
        return false;
    }
    // The door's id is kept, so the craft still makes for it once PointedHome turns false.
    if (PointedHome()) shownDoor = Objective()->scriptId;
    if (shownDoor) EnterCityAt(next, Find(shownDoor));
    else next.ms = 133;
    return false;
}

} // namespace pilot
