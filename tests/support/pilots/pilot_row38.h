// The pilot of campaign row 38: level 6's nine steps and three fights.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow38Pilot();
