// ---- rows10: moves rows 10 to 12 share ----
#pragma once

#include "tests/support/pilots/campaign_pilot.h"

namespace pilot {

// At the console (mode 9) the briefing is watched when unseen and the console then left, by taps;
// true while the console is up (the pilot does nothing else then).
bool TapOutOfConsole(Tapper& taps, PilotFrame& next);

} // namespace pilot
