/*
 * While mode 9 lasts, advances the tapper first, then hands it to LeaveConsole.
 */
#include "tests/support/pilots/pilot_moves_rows10.h"

namespace pilot {

bool TapOutOfConsole(Tapper& taps, PilotFrame& next) {
    if (Mode() != 9) return false;
    taps.Fly(next);
    LeaveConsole(taps);
    return true;
}

} // namespace pilot
