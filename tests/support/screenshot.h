// Pictures read back for display tests: an X screen or window grabbed in the process, and the
// game's own window shots (binary PPM). Pixels are kept as RGB rows, top first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Grabs window `id` of X display `display` (`id` a decimal or 0x window id, its inside as it
// shows on the screen, clipped to the screen; "root" for the whole screen), as a person at the
// screen sees it. False when the display cannot be reached (a server that ended included), the
// window is not shown, or its visual is not true colour.
bool GrabScreen(const std::string& display, const std::string& id, Screenshot* out);
// Grabs the rectangle at (x, y), `width` by `height`, of window `id` as GrabScreen does, clipped
// to the window and the screen: the same pixels as that crop of the whole grab, at a fraction of
// the cost. False also when nothing of the rectangle is left.
bool GrabPart(const std::string& display, const std::string& id, int x, int y, int width, int height,
              Screenshot* out);
bool ReadPpm(const std::string& path, Screenshot* out);
bool WritePpm(const std::string& path, const Screenshot& shot);

// Share of pixels (0..1) whose brightest channel is above `level`.
double LitShare(const Screenshot& shot, int level = 24);
// Pixels within `tolerance` of a colour on every channel, in a rectangle (clipped).
int CountColour(const Screenshot& shot, int x0, int y0, int x1, int y1, const uint8_t rgb[3],
                int tolerance);

// Pixels of a rectangle (clipped) whose colour `is(r, g, b)` takes.
template <typename Is> int CountWhere(const Screenshot& shot, int x0, int y0, int x1, int y1, Is is) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, shot.width); ++x) {
            const uint8_t* p = shot.At(x, y);
            n += is(int(p[0]), int(p[1]), int(p[2]));
        }
    return n;
}

// The sample sky's clouds (pale blue to white) as a camera at the surface sees them; neither the
// fog, the water nor the HUD's colour is as pale.
inline bool SampleClouds(int r, int g, int b) {
    return r >= 110 && g >= 140 && b >= 200;
}
