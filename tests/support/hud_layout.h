// Header-only: HUD layout data for craft index 0 (frame sprites, a radar, the depth read-out, the
// heading tape and an energy gauge of eight segments) at one screen width in HUD modes 0, 1, 2
// and 4, and the small sphere model of radar contacts; for the HUD's tests and benchmark.
#pragma once

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

inline void HudLayoutPut(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t HudLayoutBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

inline std::vector<uint8_t> HudLayouts(int32_t width) {
    const auto bits = HudLayoutBits;
    std::vector<std::vector<uint32_t>> elements = {
        {0, 27, 8, 8, 0xC0000000u},
        {0, 28, uint32_t(width - 40), 8, 0xC0000000u},
        {1, 0, bits(48.0f), bits(35.0f), bits(30.0f), 28, uint32_t(width - 80), 70},
        {18, 0, uint32_t(width - 40), 440, 0xFF000000u},
        {17, 29, 256, 8, 0xC0000000u},
    };
    std::vector<uint32_t> gauge = {22, 1, 20, 440, 8, 48u << 24};
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t w : {6u, 0u, uint32_t(-12 * int32_t(i)), 255u << 24}) gauge.push_back(w);
    elements.push_back(gauge);
    std::vector<uint8_t> body;
    for (const auto& e : elements) {
        HudLayoutPut(body, uint32_t(4 + 4 * e.size()));
        for (uint32_t w : e) HudLayoutPut(body, w);
    }
    const uint32_t modes[] = {0, 1, 2, 4};
    std::vector<uint8_t> out;
    HudLayoutPut(out, uint32_t(std::size(modes)));
    for (uint32_t mode : modes) {
        HudLayoutPut(out, uint32_t(88 + body.size()));
        for (uint32_t w : {0u, mode, uint32_t(width), bits(1.0f), bits(1.0f),
                           uint32_t(elements.size())})
            HudLayoutPut(out, w);
        for (uint32_t w : {94u, 94u, 94u, 95u, 95u, 95u, 4u, 4u, 4u, 0u, 0u, 0xFFFFFFFFu,
                           0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u})
            HudLayoutPut(out, w);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// A clump of one atomic with a bounding sphere of 0.3, seen by the radar.
inline TpClump* HudContactClump() {
    TpClump* clump = TpClumpCreate();
    TvFrame* frame = TvFrameCreate();
    TpClumpSetFrame(clump, frame);
    TpGeometry* geometry = TpGeometryCreate(3, 1, 0);
    const TvSphere sphere{{0, 0, 0}, 0.3f};
    TpMorphTargetSetBoundingSphere(TpGeometryGetMorphTarget(geometry, 0), &sphere);
    TpAtomic* atomic = TpAtomicCreate();
    TpAtomicSetGeometry(atomic, geometry, 0);
    TpGeometryDestroy(geometry);
    TpAtomicSetFrame(atomic, frame);
    TpAtomicSetFlags(atomic, 5);
    TpClumpAddAtomic(clump, atomic);
    return clump;
}
