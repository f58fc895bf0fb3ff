// The pilot of campaign row 37: the spore chase from level 0 through level 3 to level 6.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow37Pilot();
