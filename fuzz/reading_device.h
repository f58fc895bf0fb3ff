// Shared by the targets that draw the menu resource file's texts and pictures: a stand-in
// device that reads every vertex it is given, and one texture for every menu texture and font
// page the file names.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/im2d.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "fuzz/resource_textures.h"
#include "tests/support/accepting_device.h"

#include <cstdint>

namespace reading_device {

inline volatile float g_sum;
inline TvTexture* g_texture;
inline int g_camera; // a stand-in current camera: the render-state calls only need one

inline void Read(const TvIm2DVertex* v, int32_t n) {
    float sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += v[i].x + v[i].y + v[i].u + v[i].v;
    g_sum = sum;
}
inline int32_t Primitive(int32_t, TvIm2DVertex* v, int32_t n) {
    Read(v, n);
    return 1;
}
inline int32_t Triangle(TvIm2DVertex* v, int32_t n, int32_t, int32_t, int32_t) {
    Read(v, n);
    return 1;
}
inline int32_t Line(TvIm2DVertex* v, int32_t n, int32_t, int32_t) {
    Read(v, n);
    return 1;
}
inline int32_t Indexed(int32_t, TvIm2DVertex* v, int32_t n, uint16_t* indices, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (indices[i] >= n) __builtin_trap();
    Read(v, n);
    return 1;
}
inline TvTexture* ReadTexture(const char*, const char*) {
    return g_texture;
}

// The engine on the accepting device with the reading calls; false when it cannot start.
inline bool Start() {
    if (!AcceptingEngineStart()) return false;
    // The accepting device makes no rasters: a texture without one is drawn as untextured.
    g_texture = TvTextureCreate(TvRasterCreate(16, 16, 16, kTvRasterTypeTexture));
    if (!g_texture) return false;
    resource_textures::Use(ReadTexture);
    TV_ENGINE->deviceRecord.im2DPrimitive = Primitive;
    TV_ENGINE->deviceRecord.im2DTriangle = Triangle;
    TV_ENGINE->deviceRecord.im2DLine = Line;
    TV_ENGINE->deviceRecord.im2DIndexedPrimitive = Indexed;
    TV_ENGINE->curCamera = reinterpret_cast<TvCamera*>(&g_camera);
    return true;
}

} // namespace reading_device
