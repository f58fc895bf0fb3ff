// The pilot of campaign row 29: level 2's switch puzzle and the gate on to level 5 on the first
// visit; the pirates and the ship that takes the craft home on the return visit.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow29Pilot();
