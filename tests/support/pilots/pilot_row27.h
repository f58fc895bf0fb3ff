// The pilot of campaign row 27: the spore attack in front of the city.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow27Pilot();
