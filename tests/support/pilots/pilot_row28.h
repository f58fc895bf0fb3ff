// The pilot of campaign row 28: the rock-shaft run of level 0 flown to its end.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow28Pilot();
// A player in the run who lets the rocks come and never fires.
std::unique_ptr<Pilot> MakeRow28IdlePilot();
