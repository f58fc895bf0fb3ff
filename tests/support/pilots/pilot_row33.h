// The pilot of campaign row 33: level 10's pieces taken to the deposit, and the exit switch.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow33Pilot();
