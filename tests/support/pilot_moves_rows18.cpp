/*
 * Returns true while the caller should play on; banner 76 latches won, so later frames steer here
 * even once it goes.
 */
#include "tests/support/pilot_rows18.h"

namespace pilot {

bool RowRound::Fly(PilotFrame& next) {
    if (!Craft() || Mode() != 0) {
        if (Mode() == 9) LeaveConsole(consoleFrames++, next);
        return false;
    }
    consoleFrames = 0;
    won = won || Banner() == 76;
    if (!won) return true;
    if (byExitDoor) EnterCity(next);
    else city.Fly(next);
    return false;
}

} // namespace pilot
