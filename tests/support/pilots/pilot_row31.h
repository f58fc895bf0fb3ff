// The pilot of campaign row 31: level 7's hall, the mummy's grab and fight, the machine parts and
// their deposit, the lever and the valve, and the gate on to level 9.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow31Pilot();
