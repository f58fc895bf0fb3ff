// A player who ignores the row: out of the console for play, over to a spot away from where the
// row's fight is and held there, by keys alone.
#pragma once

#include <memory>

#include "tests/support/campaign_pilot.h"

std::unique_ptr<Pilot> MakeKeepAwayPilot(TvV3d spot);
