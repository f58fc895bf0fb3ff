// Header-only: the HUD's objective marker as a person finds it in a shot of the window (the HUD's
// colour within the indicators' circle about the middle of the view), for the real-time tests.
#pragma once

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

// The marker: the middle of the HUD-coloured pixels within the indicators' circle (its bracket
// and distance inside it, its arrow on its edge). `inside` tells whether they lie well inside.
struct Marker {
    float x = NAN, y = NAN;
    bool inside = false;
};
inline Marker FindMarker(const Screenshot& shot) {
    const float scale = float(shot.width) / 640.0f, radius = MarkerCircle(shot);
    const float cx = shot.width / 2.0f, cy = shot.height / 2.0f;
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy);
            // The pitch and horizon signs in the middle, the heading tape at the top and the
            // message box at the bottom (its text comes and goes) are left out.
            if (d > radius + 30.0f * scale || d < 30.0f * scale || y < 40.0f * scale ||
                y > shot.height - 75.0f * scale || !HudInk(shot.At(x, y)))
                continue;
            sx += x, sy += y, ++n;
        }
    Marker m;
    if (n < 6) return m;
    m.x = float(sx / n), m.y = float(sy / n);
    m.inside = std::hypot(m.x - cx, m.y - cy) < radius - 40.0f * scale;
    return m;
}

} // namespace realtime
