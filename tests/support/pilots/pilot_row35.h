// The pilot of campaign row 35: the ship escorted home against the drones.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow35Pilot();
