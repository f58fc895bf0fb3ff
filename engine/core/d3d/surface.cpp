/*
 * Wraps DirectDraw surface locking, turns 8-bit colours into pixels of a chosen RGB layout and
 * keeps a list of texture surfaces. Conversion rests on two globals: the format must be set before
 * a converter is taken or thresholds are raised, because the channels' bit counts pick the
 * threshold entries. The list threads the same elements two ways, in insertion order from g_chain
 * and by hash bucket of the raster data, and adding, removing and clearing must keep both in step.
 * No mutex guards these globals.
 */
#include "engine/core/d3d/surface.h"

#include "engine/core/error.h"
#include "engine/core/memory.h"

#include <bit>
#include <cstdint>

namespace {

// Until a format is set all masks are zero, so any colour converts to 0.
TvD3DConversionFormat g_conversion;

// In a 565 format 8 is the smallest value that still sets a bit in a 5-bit channel (8 >> 3 is 1, 7
// >> 3 is 0), so an opaque (3, 3, 3) is lifted to 0x0841 instead of becoming pixel 0.
TvD3DColourKeyThresholds MakeThresholds() {
    TvD3DColourKeyThresholds t;
    for (int i = 0; i < 32; ++i)
        t.red[i] = t.green[i] = t.blue[i] = 8;
    return t;
}
TvD3DColourKeyThresholds g_thresholds = MakeThresholds();

TvD3DTexChainElement* g_chain = nullptr;
// The link the next element goes into (the last element's, or the head's): textures are added
// without walking the chain.
TvD3DTexChainElement** g_chainEnd = &g_chain;
// The elements by their raster data, so that a texture freed finds its elements without a walk
// of the whole chain. A raster may be in the chain more than once; all its elements share a
// bucket.
constexpr size_t kChainBuckets = 1024;
TvD3DTexChainElement* g_chainByKey[kChainBuckets] = {};

// Bits 4 to 13 pick the bucket; folding in the bits from 14 up spreads addresses that lie a
// multiple of 16 KB apart, which would otherwise collide.
size_t ChainBucket(const void* rasterData) {
    const auto bits = reinterpret_cast<uintptr_t>(rasterData);
    return size_t((bits >> 4) ^ (bits >> 14)) % kChainBuckets;
}

void* LockWith(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc, DWORD flags) {
    if (!surface || !desc) {
        TvErrorReport(0, E_TV_NULLP);
        return nullptr;
    }
    *desc = {};
    // DirectDraw checks dwSize to know which description it was given, so it must be set after the
    // clearing and before Lock.
    desc->dwSize = sizeof(DDSURFACEDESC2);
    if (surface->Lock(nullptr, desc, flags, nullptr) != DD_OK) return nullptr;
    return desc->lpSurface;
}

// Places an 8-bit value with its top bit at the mask's top bit (of its lowest run of bits).
TvD3DConversionChannel MakeChannel(uint32_t mask) {
    TvD3DConversionChannel c{mask, 1, 0, static_cast<uint16_t>(std::popcount(mask))};
    // Bit 31 has no bit above it for the loop below to test, so it is handled first: moving bit 7
    // to bit 31 takes a left shift of 24.
    if (mask & 0x80000000u) {
        c.shift = 24;
        return c;
    }
    int top = -1;
    for (int i = 0; i < 31; ++i) {
        if ((mask >> i & 1) && !(mask >> (i + 1) & 1)) {
            top = i;
            break;
        }
    }
    // With 565, red 0xF800 tops at bit 15 and shifts left 8, green 0x07E0 tops at 10 and shifts
    // left 3, blue 0x001F tops at 4 and shifts right 3. An empty mask leaves top at -1; its shift
    // does not matter, since Place masks the result to 0.
    if (top >= 7) {
        c.shift = static_cast<uint16_t>(top - 7);
    } else {
        c.shiftLeft = 0;
        c.shift = static_cast<uint16_t>(top < 0 ? 7 : 7 - top);
    }
    return c;
}

} // namespace

void* TvD3DSurfaceLockRead(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc) {
    return LockWith(surface, desc, DDLOCK_WAIT | DDLOCK_READONLY);
}

void* TvD3DSurfaceLockWrite(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc) {
    return LockWith(surface, desc, DDLOCK_WAIT | DDLOCK_WRITEONLY);
}

void* TvD3DSurfaceLock(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc) {
    return LockWith(surface, desc, DDLOCK_WAIT);
}

bool TvD3DSurfaceUnlock(IDirectDrawSurface4* surface) {
    if (!surface) {
        TvErrorReport(0, E_TV_NULLP);
        return false;
    }
    return surface->Unlock(nullptr) == DD_OK;
}

IDirectDrawSurface4* TvD3DSurfaceNextMipLevel(IDirectDrawSurface4* surface) {
    if (!surface) return nullptr;
    DDSCAPS2 caps = {DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 0, 0, 0};
    IDirectDrawSurface4* next = nullptr;
    if (surface->GetAttachedSurface(&caps, &next) != DD_OK || !next) return nullptr;
    next->Release(); // the level above still holds it
    return next;
}

void TvD3DSetConversionFormat(const DDPIXELFORMAT* format) {
    if (!format) return;
    g_conversion.red = MakeChannel(format->dwRBitMask);
    g_conversion.green = MakeChannel(format->dwGBitMask);
    g_conversion.blue = MakeChannel(format->dwBBitMask);
    // The alpha mask counts only under this flag. The zero mask set otherwise is also what makes
    // the converter drop colours below alpha 128.
    if (format->dwFlags & DDPF_ALPHAPIXELS)
        g_conversion.alpha = MakeChannel(format->dwRGBAlphaBitMask);
    else
        g_conversion.alpha = {0, 1, 0, 0};
}

const TvD3DConversionFormat* TvD3DGetConversionFormat() {
    return &g_conversion;
}

TvD3DPixelConverter TvD3DGetPixelConverter() {
    const TvD3DConversionFormat& f = g_conversion;
    // The & 31 keeps a channel of 32 bits inside the table; it reads entry 0.
    return {f, g_thresholds.red[f.red.bits & 31], g_thresholds.green[f.green.bits & 31],
            g_thresholds.blue[f.blue.bits & 31]};
}

uint32_t TvD3DRGBAToPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return TvD3DGetPixelConverter().Pixel(red, green, blue, alpha);
}

// Thresholds only go up, and only in the entries for the current format's bit counts, so formats
// with other bit counts keep theirs.
void TvD3DRaiseColourKeyThresholds(uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t& r = g_thresholds.red[g_conversion.red.bits & 31];
    uint32_t& g = g_thresholds.green[g_conversion.green.bits & 31];
    uint32_t& b = g_thresholds.blue[g_conversion.blue.bits & 31];
    if (red > r) r = red;
    if (green > g) g = green;
    if (blue > b) b = blue;
}

TvD3DColourKeyThresholds* TvD3DGetColourKeyThresholds() {
    return &g_thresholds;
}

uint32_t TvD3DPixelFormatToRasterFormat(const DDPIXELFORMAT* format) {
    if (!format) return 0;
    if (format->dwFlags & DDPF_FOURCC) return format->dwFourCC;
    // One hex digit per channel, alpha first: 5, 6 and 5 bits without alpha give 0x565. A 32-bit
    // layout with 8-bit colours but no alpha mask gives 0x888, not 0x8888, and so falls to 0x900.
    const uint32_t key = static_cast<uint32_t>(std::popcount(format->dwRGBAlphaBitMask)) << 12 |
                         static_cast<uint32_t>(std::popcount(format->dwRBitMask)) << 8 |
                         static_cast<uint32_t>(std::popcount(format->dwGBitMask)) << 4 |
                         static_cast<uint32_t>(std::popcount(format->dwBBitMask));
    switch (format->dwRGBBitCount) {
    case 4: return 0x4600;
    case 8: return 0x2600;
    case 16:
        if (key == 0x565) return 0x200;
        if (key == 0x1555) return 0x100;
        if (key == 0x4444) return 0x300;
        return 0x700;
    case 24: return key == 0x888 ? 0x600 : 0x800;
    case 32: return key == 0x8888 ? 0x500 : 0x900;
    default: return 0;
    }
}

// Stores the surface pointer without adding a reference.
void TvD3DTextureChainAdd(IDirectDrawSurface4* surface, void* rasterData) {
    auto* e = static_cast<TvD3DTexChainElement*>(TvMalloc(sizeof(TvD3DTexChainElement)));
    if (!e) {
        OutputDebugStringA("Failed to allocate tex chain element\n");
        return;
    }
    // A reference to the bucket's head: the new element must take the old head as its nextOfKey
    // before the head is overwritten.
    TvD3DTexChainElement*& bucket = g_chainByKey[ChainBucket(rasterData)];
    *e = {nullptr, surface, rasterData, g_chainEnd, bucket};
    bucket = e;
    *g_chainEnd = e;
    g_chainEnd = &e->next;
}

// Every element of the raster data leaves the chain, which keeps its order.
void TvD3DTextureChainRemove(void* rasterData) {
    // `slot` points at the pointer that leads to the current element. After a match it stays put,
    // because that pointer already holds the next candidate.
    TvD3DTexChainElement** slot = &g_chainByKey[ChainBucket(rasterData)];
    while (*slot) {
        TvD3DTexChainElement* e = *slot;
        if (e->rasterData != rasterData) {
            slot = &e->nextOfKey;
            continue;
        }
        *slot = e->nextOfKey;
        *e->link = e->next;
        // Removing the last element moves the end back to the link that held it, which is &g_chain
        // when the chain becomes empty; otherwise the next add would write into freed memory.
        if (e->next)
            e->next->link = e->link;
        else
            g_chainEnd = e->link;
        TvFree(e);
    }
}

int32_t TvD3DTextureChainClear() {
    // The elements are freed, not only forgotten, so that each device start does not leak
    // the previous start's chain.
    while (g_chain) {
        TvD3DTexChainElement* next = g_chain->next;
        TvFree(g_chain);
        g_chain = next;
    }
    // The end link and the buckets still point at freed elements here, so both must be reset
    // before the next add or remove.
    g_chainEnd = &g_chain;
    for (TvD3DTexChainElement*& bucket : g_chainByKey)
        bucket = nullptr;
    return 1;
}

const TvD3DTexChainElement* TvD3DTextureChainFirst() {
    return g_chain;
}
