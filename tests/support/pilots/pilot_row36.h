// The pilot of campaign row 36: the switch raid in level 1 and the escape home.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow36Pilot();
