// The pilot of campaign row 26: level 4's switch network, the chamber's gravel, and home through
// levels 3 and 0 into the city.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow26Pilot();
// The same flight taking something else of `type` that lies on level 4 home instead of gravel.
std::unique_ptr<Pilot> MakeRow26TakingPilot(int32_t type);
