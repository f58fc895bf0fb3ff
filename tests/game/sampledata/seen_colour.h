// Header-only, for the tests of the sample's looks in play: the colour an object shows in a
// picture, and whether a person tells two such colours apart.
#pragma once

#include <algorithm>
#include <cmath>

struct Seen {
    int pixels = 0;
    double r = 0, g = 0, b = 0;
};

// Two colours a person tells apart: a tenth or more apart in their shares of red, green and blue
// (hue), or one twice as bright as the other.
inline bool Differ(const Seen& a, const Seen& b) {
    const double sa = std::max(a.r + a.g + a.b, 1.0), sb = std::max(b.r + b.g + b.b, 1.0);
    const double hue = std::fabs(a.r / sa - b.r / sb) + std::fabs(a.g / sa - b.g / sb) + std::fabs(a.b / sa - b.b / sb);
    return hue > 0.1 || std::max(sa, sb) > 2.0 * std::min(sa, sb);
}
