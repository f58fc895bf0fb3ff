// The pilot of campaign row 17, the race.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow17Pilot();
