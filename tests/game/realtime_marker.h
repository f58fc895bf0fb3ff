// Header-only: the HUD's objective marker as a person finds it in a shot of the window (the HUD's
// colour within the indicators' circle about the middle of the view), for the real-time tests.
#pragma once

#include <algorithm>
#include <cmath>

#include "tests/support/screenshot.h"

namespace realtime {

// The HUD's colour (97, 189, 255) as the window shows it, also where an element's alpha lays it
// thinly over the water (the marker's bracket is drawn so): blue well above green and green well
// above red, with red still a fifth of the blue at least. The water's deep blue has almost no
// red; the rocks, the sand and the bullets' pale glow are not as blue.
inline bool HudInk(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return b >= 0x90 && r * 5 >= b && g - r >= 0x30 && b - g >= 0x30;
}

// The indicators' circle: 200 pixels about the middle of a 640-wide view, scaled with the width.
inline float MarkerCircle(const Screenshot& shot) {
    return 200.0f * float(shot.width) / 640.0f;
}

// The marker: the middle of the pixels of `ink` within the indicators' circle (its bracket and
// distance inside it, its arrow on its edge). `inside` tells whether they lie well inside. The
// pitch and horizon signs in the middle (within `inner` pixels of a 640-wide view) and the heading
// tape at the top are left out, and all below `bottom` (a row of the shot; by default the message
// box's top, whose text comes and goes).
struct Marker {
    float x = NAN, y = NAN;
    bool inside = false;
};
inline Marker FindMarker(const Screenshot& shot, bool (*ink)(const uint8_t*) = HudInk, float inner = 30.0f,
                         int bottom = -1) {
    const float scale = float(shot.width) / 640.0f, radius = MarkerCircle(shot);
    const float cx = shot.width / 2.0f, cy = shot.height / 2.0f;
    const int top = int(std::ceil(40.0f * scale));
    if (bottom < 0) bottom = int(std::floor(float(shot.height) - 75.0f * scale)) + 1;
    bottom = std::min(bottom, shot.height);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            if (d > radius + 30.0f * scale || d < inner * scale || !ink(shot.At(x, y))) continue;
            sx += x, sy += y, ++n;
        }
    Marker m;
    if (n < 6) return m;
    m.x = float(sx / n), m.y = float(sy / n);
    m.inside = std::hypot(m.x - cx, m.y - cy) < radius - 40.0f * scale;
    return m;
}

} // namespace realtime
