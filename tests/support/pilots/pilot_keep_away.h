// A player who ignores the row: out of the console for play, over to a spot away from where the
// row's fight is and held there, by keys alone.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeKeepAwayPilot(TvV3d spot);
// The same player kept off the object of world id `id`: whenever the craft lies within `distance`
// of it, straight away from it to open water a little beyond that, and held there (where it
// started when it was that far off already).
std::unique_ptr<Pilot> MakeKeepOffPilot(uint32_t id, float distance);
