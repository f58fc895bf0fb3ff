// The sample craft's looks.
#pragma once

#include <array>
#include <cstdint>

#include "tools/sampledata/surfaces.h"

// A submarine's hull along +z (nose forward) within the extent of `radius` across and `length`
// along, in `colour`, with a conning tower, tail fins, a propeller, a lit window and a bow lamp.
GeometryRecord SampleSubmarine(float radius, float length, std::array<uint8_t, 4> colour);
