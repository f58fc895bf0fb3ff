// The pilot of campaign row 34: level 11's scarab, its stone balls and flies, and its prize.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow34Pilot();
