// The pilot of campaign row 30: level 5's three locks, the final gate and switch, and the gate on
// to level 7.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow30Pilot();
