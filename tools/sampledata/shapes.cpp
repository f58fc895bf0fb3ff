/*
 * Joins nine primitives into one submarine geometry through SampleShapes, with every size and
 * position a fraction of the hull's radius r or length l, so the craft keeps its proportions at
 * any scale.
 */
#include "tools/sampledata/shapes.h"

#include <cmath>
#include <utility>

namespace {

using Colour = std::array<uint8_t, 4>;

constexpr Colour kDark{60, 60, 70, 255};
// The glow of a lit window.
constexpr Colour kCyanGlow{90, 230, 255, 255};

SampleShapePart Part(GeometryRecord g, Colour c, bool glow = false) {
    return {std::move(g), c, glow};
}

} // namespace

GeometryRecord SampleSubmarine(float r, float l, std::array<uint8_t, 4> colour) {
    // The hull takes only 0.6 of r, leaving room for the tower, whose top is at 0.75r + 0.22r =
    // 0.97r; along z the bow lamp ends at 0.96l and the propeller at -0.95l.
    const float body = 0.6f * r;
    return SampleShapes(
        {Part(SampleFrustum({0, 0, -0.5f * l}, {0, 0, 0.5f * l}, body, body, 12), colour),
         Part(SampleEllipsoid({0, 0, 0.5f * l}, {body, body, 0.42f * l}, 12, 6), colour),
         Part(SampleFrustum({0, 0, -0.5f * l}, {0, 0, -0.88f * l}, body, 0.2f * r, 12), colour),
         Part(SampleBox({0, 0.75f * r, 0.12f * l}, {0.14f * r, 0.22f * r, 0.18f * l}), colour),
         Part(SampleBox({0, 0, -0.78f * l}, {0.72f * r, 0.03f * r, 0.09f * l}), kDark),
         Part(SampleBox({0, 0, -0.78f * l}, {0.03f * r, 0.62f * r, 0.09f * l}), kDark),
         Part(SampleFrustum({0, 0, -0.9f * l}, {0, 0, -0.95f * l}, 0.35f * r, 0.35f * r, 8), kDark),
         Part(SampleEllipsoid({0, 0.32f * r, 0.72f * l}, {0.25f * r, 0.16f * r, 0.12f * l}, 8, 4), kCyanGlow, true),
         Part(SampleEllipsoid({0, 0, 0.92f * l}, {0.1f * r, 0.1f * r, 0.04f * l}, 6, 4), {255, 255, 220, 255}, true)},
        kSampleHullTexture, std::fmax(r, l));
}
