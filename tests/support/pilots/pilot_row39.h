// The pilot of campaign row 39: the closing watched to the credits and the title.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow39Pilot();
