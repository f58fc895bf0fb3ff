/*
 * Keeps the render states of the current target's Direct3D device, publishes fog values, draws
 * deferred primitives sorted by depth, and readies kinds of draw ahead of use. State changes pass
 * through one shared cache that drops calls repeating the value it holds, so
 * TvD3DSetDefaultRenderStates must first bring a new device and the cache into step. A deferred
 * flush runs the call buffer, sorts the gathered records, joins them into indexed draws under each
 * entry's states, then puts the earlier states back. Preparing walks a table built at compile
 * time, front end first, and can stop once its time is spent.
 */
#include "engine/core/d3d/renderstate.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <cstring>

#include "engine/core/d3d/d3dpipe.h"
#include "engine/core/d3d/device.h"
#include "engine/core/error.h"
#include "engine/core/memory.h"

// The one cache shared by whichever device is current. Its block holds the states that can be
// saved and applied as a unit; alphaBlend, alphaTest, alphaOp and colourOp sit outside it because
// BlendRule and SetTextureRaster work them out from the block.
TvD3DRenderStateCache TvD3DRenderStates;
float TvD3DFogStart;
float TvD3DFogEnd;
// Table steps per unit of distance, so that fogStart maps to 0 and the far distance to 255.
float TvD3DFogScale;
D3DCOLOR TvD3DFogTable[256];

namespace {

// The values are the state numbers callers pass, counting on from 1 to kStateDeferral at 16. A new
// name put in the middle would renumber those after it and break callers that pass plain numbers.
enum : int32_t {
    kStateTexture = 1,
    kStateAddress,
    kStatePerspective,
    kStateZTest,
    kStateShade,
    kStateZWrite,
    kStateFilter,
    kStateSrcBlend,
    kStateDestBlend,
    kStateVertexAlpha,
    kStateBorder,
    kStateFogEnable,
    kStateFogColour,
    kStateFogType,
    kStateFogTable,
    kStateDeferral,
};

// Tested with a plain AND, so having either of the two capabilities is enough.
constexpr DWORD kFogCaps = D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD;
constexpr DWORD kAlphaShadeCaps = D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND;

// (mag, min, mip) of filter values 1-6 and the filter cap each needs.
struct Filter {
    uint32_t mag, min, mip;
    DWORD cap;
};
// Indexed directly by the filter value, which is why entry 0 is a filler. Value 1 needs no
// capability and is where BestFilter ends at the latest.
constexpr Filter kFilters[7] = {
    {0, 0, 0, 0},
    {D3DTFG_POINT, D3DTFN_POINT, D3DTFP_NONE, 0},
    {D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_NONE, D3DPTFILTERCAPS_LINEAR},
    {D3DTFG_POINT, D3DTFN_POINT, D3DTFP_POINT, D3DPTFILTERCAPS_MIPNEAREST},
    {D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_POINT, D3DPTFILTERCAPS_MIPLINEAR},
    {D3DTFG_POINT, D3DTFN_POINT, D3DTFP_LINEAR, D3DPTFILTERCAPS_LINEARMIPNEAREST},
    {D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_LINEAR, D3DPTFILTERCAPS_LINEARMIPLINEAR},
};

TvD3DRenderStateCache& C() {
    return TvD3DRenderStates;
}

const D3DPRIMCAPS& Caps() {
    return TvD3DDriver.caps.dpcTriCaps;
}

// Null when no target is current; the public setters then leave the device and the cache alone.
IDirect3DDevice3* CurrentDevice() {
    TvD3DRenderTarget* t = TvD3DDriver.curTarget;
    return t ? t->device : nullptr;
}

// Sends a state only when it differs from the cached value. This is right only while the cache
// matches the device, so code that calls SetRenderState directly must write the cached field as
// well, or a later change may be dropped as a repeat.
void RS(IDirect3DDevice3* dev, D3DRENDERSTATETYPE state, uint32_t value, uint32_t& cached) {
    if (cached == value) return;
    dev->SetRenderState(state, value);
    cached = value;
}

void TSS(IDirect3DDevice3* dev, D3DTEXTURESTAGESTATETYPE state, uint32_t value, uint32_t& cached) {
    if (cached == value) return;
    dev->SetTextureStageState(0, state, value);
    cached = value;
}

// Steps down one value at a time until the device has the capability. For example, a device with
// only the LINEAR and MIPNEAREST capabilities takes a request for 6 through 5 and 4 to 3, so it
// keeps mipmapping and gives up linear sampling. Callers pass 1 to 6; a larger value would read
// past kFilters.
int32_t BestFilter(int32_t value) {
    while (value > 1 && !(Caps().dwTextureFilterCaps & kFilters[value].cap))
        --value;
    return value;
}

void SetFilter(IDirect3DDevice3* dev, int32_t value) {
    const Filter& f = kFilters[BestFilter(value)];
    TvD3DRenderStateBlock& b = C().block;
    TSS(dev, D3DTSS_MAGFILTER, f.mag, b.magFilter);
    TSS(dev, D3DTSS_MINFILTER, f.min, b.minFilter);
    TSS(dev, D3DTSS_MIPFILTER, f.mip, b.mipFilter);
}

// Works out blending, alpha test and the alpha operation from the two alpha flags of the block, so
// it has to run after either flag changes. Argument 1 is the texture and argument 2 the vertex
// colour: both alphas are multiplied, and one alone is selected. With neither flag set, blending
// is off and the old alpha operation is left in place, as nothing blends with it.
void BlendRule(IDirect3DDevice3* dev) {
    TvD3DRenderStateCache& c = C();
    const bool vertex = c.block.vertexAlpha != 0, texture = c.block.textureAlpha != 0;
    const bool blend = vertex || texture;
    RS(dev, D3DRENDERSTATE_ALPHABLENDENABLE, blend, c.alphaBlend);
    RS(dev, D3DRENDERSTATE_ALPHATESTENABLE, blend && c.alphaTestUsable, c.alphaTest);
    if (vertex && texture) {
        TSS(dev, D3DTSS_ALPHAOP, D3DTOP_MODULATE, c.alphaOp);
    } else if (texture) {
        TSS(dev, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, c.alphaOp);
    } else if (vertex) {
        TSS(dev, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2, c.alphaOp);
    }
}

// Binds the raster's texture, or none for null, and sets what depends on it: the colour operation,
// colour keying and whether the texture brings alpha. Callers therefore never set textureAlpha or
// colourKey themselves.
void SetTextureRaster(IDirect3DDevice3* dev, TvRaster* raster) {
    TvD3DRenderStateCache& c = C();
    if (raster == c.block.texture) return;
    if (raster) {
        const TvD3DRasterData* rd = TvD3DGetRasterData(raster);
        dev->SetTexture(0, rd->texture);
        TSS(dev, D3DTSS_COLOROP, D3DTOP_MODULATE, c.colourOp);
        // Whether the texture has alpha is read from its pixel format; a raster without a format
        // counts as having none.
        c.block.textureAlpha = rd->format && (rd->format->format.dwFlags & DDPF_ALPHAPIXELS);
        RS(dev, D3DRENDERSTATE_COLORKEYENABLE, rd->colourKeyed ? 1 : 0, c.block.colourKey);
    } else {
        dev->SetTexture(0, nullptr);
        // With no texture, the vertex colour alone is passed through instead of being multiplied
        // by texture colour.
        TSS(dev, D3DTSS_COLOROP, D3DTOP_SELECTARG2, c.colourOp);
        c.block.textureAlpha = 0;
        RS(dev, D3DRENDERSTATE_COLORKEYENABLE, 0, c.block.colourKey);
    }
    c.block.texture = raster;
    // Has to come after textureAlpha is updated, since the blend, alpha test and alpha operation
    // are chosen from it.
    BlendRule(dev);
}

// ---- Deferred drawing ----

struct SortRecords {
    TvD3DSortRecord* records;
    int32_t capacity;
    int32_t count;
    // Scratch space into which the indices of one joined draw are copied; it is refilled for each
    // draw and kept between flushes.
    uint16_t* indices;
    int32_t indexCapacity;
};
SortRecords g_sort;

// Grows the scratch indices with 20 to spare, so slightly longer runs do not reallocate each time.
// On failure the pointer and capacity stay as they were and the caller must not write `count`
// indices.
bool ReserveIndices(int32_t count) {
    if (count <= g_sort.indexCapacity) return true;
    const int32_t capacity = count + 20;
    auto* indices =
        static_cast<uint16_t*>(TvRealloc(g_sort.indices, size_t(capacity) * sizeof(uint16_t)));
    if (!indices) return false;
    g_sort.indices = indices;
    g_sort.indexCapacity = capacity;
    return true;
}

// Sorts the gathered records and draws them, joining neighbours that share an entry and a
// primitive type. Records of entries A, A, B, A make three draws, not two: bringing the last A
// forward would break the depth order. The device's states are left as the last entry set them,
// and the caller restores them.
void DrawSortRecords(IDirect3DDevice3* dev) {
    TvD3DSortRecord* records = g_sort.records;
    const int32_t count = g_sort.count;
    // Farther first: screen z is never negative, so the bit patterns order like the values.
    std::stable_sort(records, records + count,
                     [](const TvD3DSortRecord& a, const TvD3DSortRecord& b) {
                         // For example 0.5 is 0x3F000000 and 0.25 is 0x3E800000, so 0.5 is drawn
                         // first. The sort is stable, so records of equal depth keep the order in
                         // which they were added.
                         return std::bit_cast<uint32_t>(a.key) > std::bit_cast<uint32_t>(b.key);
                     });
    const TvD3DDeferredEntry* applied = nullptr;
    for (int32_t i = 0; i < count;) {
        const TvD3DSortRecord& first = records[i];
        int32_t j = i, n = 0;
        // The first pass always matches record i itself, so j ends beyond i and the outer loop
        // moves on.
        while (j < count && records[j].entry == first.entry &&
               records[j].primitiveType == first.primitiveType) {
            n += records[j].verticesPer;
            ++j;
        }
        // Without room for the indices, the rest of the records are left undrawn.
        if (!ReserveIndices(n)) return;
        int32_t at = 0;
        for (int32_t k = i; k < j; ++k) {
            std::memcpy(g_sort.indices + at, records[k].indices,
                        sizeof(uint16_t) * records[k].verticesPer);
            at += records[k].verticesPer;
        }
        // The states are applied only when the entry changes, so two primitive types of one entry
        // in a row share a single application.
        if (first.entry != applied) {
            TvD3DApplyRenderStates(&first.entry->states);
            applied = first.entry;
        }
        // The vertices are already in screen space and lit, and D3DDP_DONOTCLIP tells the device
        // not to clip them, so they must lie within the viewport. The indices count from the start
        // of the entry's own vertices, which is why a draw cannot span two entries.
        dev->DrawIndexedPrimitive(D3DPRIMITIVETYPE(first.primitiveType), D3DFVF_TLVERTEX,
                                  first.entry->vertices, DWORD(first.entry->vertexCount),
                                  g_sort.indices, DWORD(n), D3DDP_WAIT | D3DDP_DONOTCLIP);
        i = j;
    }
}

// The specular colours vertices take their fog from, kept in step with the fog table.
void PublishFogTable() {
    // The top byte of the specular colour is the fog factor, where 255 means no fog and 0 full
    // fog, so the table is inverted: an entry of 0 gives 0xFF000000 and an entry of 255 gives 0.
    for (int32_t i = 0; i < 256; ++i)
        TvD3DFogTable[i] = D3DCOLOR(255 - C().fogTable[i]) << 24;
}

} // namespace

void TvD3DPublishFog(float fogStart, float farDistance) {
    TvD3DFogStart = fogStart;
    TvD3DFogEnd = farDistance;
    // A start of 100 and a far distance of 610 give 255 / 510 = 0.5. When the far distance is not
    // beyond the start, the scale is 0, which avoids dividing by zero or a negative scale.
    TvD3DFogScale = farDistance > fogStart ? 255.0f / (farDistance - fogStart) : 0.0f;
    PublishFogTable();
}

// Returns 1 when the state is taken and 0 when there is no device, the value is out of range or
// the device lacks the capability. `value` is a number for most states, but a raster pointer for
// kStateTexture and a table pointer for kStateFogTable.
int32_t TvRenderStateSetD3D(int32_t state, intptr_t value) {
    TvD3DIm3DFlushPending(); // gathered triangles are drawn with the states they were given
    IDirect3DDevice3* dev = CurrentDevice();
    if (!dev) return 0;
    TvD3DRenderStateCache& c = C();
    TvD3DRenderStateBlock& b = c.block;
    const D3DPRIMCAPS& caps = Caps();
    const auto v = uint32_t(value);
    switch (state) {
    case kStateTexture: SetTextureRaster(dev, reinterpret_cast<TvRaster*>(value)); return 1;
    case kStateAddress: {
        constexpr DWORD kBits[5] = {0, D3DPTADDRESSCAPS_WRAP, D3DPTADDRESSCAPS_MIRROR,
                                    D3DPTADDRESSCAPS_CLAMP, D3DPTADDRESSCAPS_BORDER};
        // The range test must come first, as it guards the index into kBits. The values 1 to 4 are
        // already Direct3D's own address modes, so they are passed on unchanged.
        if (value < 1 || value > 4 || !(caps.dwTextureAddressCaps & kBits[value])) return 0;
        TSS(dev, D3DTSS_ADDRESS, v, b.address);
        return 1;
    }
    case kStatePerspective:
        if (v && !(caps.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE)) return 0;
        RS(dev, D3DRENDERSTATE_TEXTUREPERSPECTIVE, v, b.perspective);
        return 1;
    case kStateZTest:
        if (!caps.dwZCmpCaps) return 0;
        // Deferred primitives are drawn before depth testing goes off, so that they do not land
        // over later draws that ignore depth.
        if (!v) TvD3DDeferredFlush();
        RS(dev, D3DRENDERSTATE_ZENABLE, v ? 1 : 0, b.zTest);
        return 1;
    case kStateShade: {
        // 1 is flat and any other value is Gouraud; TvRenderStateGetD3D reports Gouraud as 2.
        const bool flat = v == 1;
        if (!(caps.dwShadeCaps &
              (flat ? D3DPSHADECAPS_COLORFLATRGB : D3DPSHADECAPS_COLORGOURAUDRGB)))
            return 0;
        RS(dev, D3DRENDERSTATE_SHADEMODE, flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD, b.shadeMode);
        return 1;
    }
    case kStateZWrite:
        if (!caps.dwZCmpCaps) return 0;
        RS(dev, D3DRENDERSTATE_ZWRITEENABLE, v ? 1 : 0, b.zWrite);
        return 1;
    case kStateFilter:
        if (value < 1 || value > 6) return 0;
        SetFilter(dev, int32_t(value));
        return 1;
    case kStateSrcBlend:
    case kStateDestBlend: {
        if (value < 1 || value > 11) return 0;
        const bool src = state == kStateSrcBlend;
        // Blend value v has capability bit v - 1: D3DBLEND_SRCALPHA is 5 and its bit is 1 << 4, or
        // 0x10. The range test above keeps the shift between 0 and 10.
        if (!((src ? caps.dwSrcBlendCaps : caps.dwDestBlendCaps) & (1u << (v - 1)))) return 0;
        RS(dev, src ? D3DRENDERSTATE_SRCBLEND : D3DRENDERSTATE_DESTBLEND, v,
           src ? b.srcBlend : b.destBlend);
        return 1;
    }
    case kStateVertexAlpha:
        // The flag is kept even when the device cannot blend, for the next texture change.
        b.vertexAlpha = v ? 1 : 0;
        if (!(caps.dwShadeCaps & kAlphaShadeCaps)) return 0;
        BlendRule(dev);
        return 1;
    case kStateBorder:
        if (!(caps.dwTextureCaps & D3DPTEXTURECAPS_BORDER)) return 0;
        TSS(dev, D3DTSS_BORDERCOLOR, v, b.borderColour);
        return 1;
    case kStateFogEnable:
    case kStateFogColour:
    case kStateFogType:
    case kStateFogTable:
        if (!(caps.dwShadeCaps & kFogCaps)) return 0;
        if (state == kStateFogEnable) {
            RS(dev, D3DRENDERSTATE_FOGENABLE, v ? 1 : 0, b.fogEnable);
        } else if (state == kStateFogColour) {
            RS(dev, D3DRENDERSTATE_FOGCOLOR, v, b.fogColour);
        } else if (state == kStateFogType) {
            // Types 1 to 3 select a ready-made curve. It is copied into the cache, so the table
            // that PublishFogTable reads is the cache's own.
            const uint8_t* curve = value >= 1 && value <= 3 ? TvD3DSortBufferFogCurve(v) : nullptr;
            if (!curve) return 0;
            std::memcpy(c.fogTable, curve, sizeof c.fogTable);
            c.fogType = v;
        } else {
            if (!value) return 0;
            // The caller's table must hold as many bytes as the cache's. It is copied, so the
            // caller need not keep it, and the type becomes 0 to show that no ready-made curve is
            // in use.
            std::memcpy(c.fogTable, reinterpret_cast<const uint8_t*>(value), sizeof c.fogTable);
            c.fogType = 0;
        }
        if (state == kStateFogType || state == kStateFogTable) PublishFogTable();
        return 1;
    case kStateDeferral:
        if (v) {
            c.deferral = 1;
        } else {
            // What was gathered while deferral was on is drawn now, before later primitives go
            // straight to the device.
            if (c.deferral) TvD3DDeferredFlush();
            c.deferral = 0;
        }
        return 1;
    default: return 0;
    }
}

// Answers from the cache without asking the device, so it works with no current target and reports
// the value in effect, such as a filter after BestFilter lowered it. `out` must have room for an
// int32_t, or for a pointer with kStateTexture and kStateFogTable.
int32_t TvRenderStateGetD3D(int32_t state, void* out) {
    if (!out) return 0;
    const TvD3DRenderStateCache& c = C();
    const TvD3DRenderStateBlock& b = c.block;
    auto put = [out](uint32_t v) {
        *static_cast<int32_t*>(out) = int32_t(v);
        return 1;
    };
    switch (state) {
    case kStateTexture: *static_cast<TvRaster**>(out) = b.texture; return 1;
    case kStateAddress: return put(b.address);
    case kStatePerspective: return put(b.perspective);
    case kStateZTest: return put(b.zTest);
    case kStateShade: return put(b.shadeMode == D3DSHADE_GOURAUD ? 2 : 1);
    case kStateZWrite: return put(b.zWrite);
    case kStateFilter: {
        // Rebuilds the filter value from its parts: no mipmap gives 1 or 2, nearest mipmap 3 or 4,
        // linear mipmap 5 or 6, the higher one when magnification is linear. Linear magnification
        // with a nearest mipmap gives 3 + 1 = 4.
        const uint32_t linear = b.magFilter == D3DTFG_LINEAR ? 1 : 0;
        switch (b.mipFilter) {
        case D3DTFP_NONE: return put(1 + linear);
        case D3DTFP_POINT: return put(3 + linear);
        case D3DTFP_LINEAR: return put(5 + linear);
        default: return 0;
        }
    }
    case kStateSrcBlend: return put(b.srcBlend);
    case kStateDestBlend: return put(b.destBlend);
    case kStateVertexAlpha: return put(b.vertexAlpha);
    case kStateBorder: return put(b.borderColour);
    case kStateFogEnable: return put(b.fogEnable);
    case kStateFogColour: return put(b.fogColour);
    case kStateFogType: return put(c.fogType);
    // Hands out the cache's own table, not a copy, so its contents change when fog type or table
    // is set later.
    case kStateFogTable: *static_cast<const uint8_t**>(out) = c.fogTable; return 1;
    case kStateDeferral: return put(c.deferral);
    default: return 0;
    }
}

// Writes each state to the device without comparing it with the cache, because a new device's
// states may differ from cached values left by another. Assignments inside the arguments update
// the cache in the same step. The driver's capabilities must be filled in before this runs.
void TvD3DSetDefaultRenderStates(IDirect3DDevice3* dev) {
    if (!dev) return;
    TvD3DRenderStateCache& c = C();
    TvD3DRenderStateBlock& b = c.block;
    const D3DPRIMCAPS& caps = Caps();
    auto rs = [dev](D3DRENDERSTATETYPE s, uint32_t v) { dev->SetRenderState(s, v); };
    auto tss = [dev](D3DTEXTURESTAGESTATETYPE s, uint32_t v) {
        dev->SetTextureStageState(0, s, v);
    };
    b.perspective = (caps.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) ? 1 : 0;
    rs(D3DRENDERSTATE_TEXTUREPERSPECTIVE, b.perspective);
    rs(D3DRENDERSTATE_WRAP0, 0);
    rs(D3DRENDERSTATE_ZENABLE, b.zTest = 1);
    rs(D3DRENDERSTATE_ZWRITEENABLE, b.zWrite = 1);
    rs(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRENDERSTATE_SHADEMODE, b.shadeMode = D3DSHADE_GOURAUD);
    const DWORD alphaCmp = caps.dwAlphaCmpCaps;
    c.alphaTestUsable = (alphaCmp & (D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL)) != 0;
    // Against a reference of 0, GREATER and NOTEQUAL both drop just the pixels with zero alpha, so
    // either will do. With neither, the test passes everything and BlendRule keeps it off.
    rs(D3DRENDERSTATE_ALPHAFUNC, !c.alphaTestUsable                 ? D3DCMP_ALWAYS
                                 : (alphaCmp & D3DPCMPCAPS_GREATER) ? D3DCMP_GREATER
                                                                    : D3DCMP_NOTEQUAL);
    rs(D3DRENDERSTATE_ALPHAREF, 0);
    rs(D3DRENDERSTATE_ALPHATESTENABLE, c.alphaTest = 0);
    rs(D3DRENDERSTATE_SRCBLEND, b.srcBlend = D3DBLEND_SRCALPHA);
    rs(D3DRENDERSTATE_DESTBLEND, b.destBlend = D3DBLEND_INVSRCALPHA);
    rs(D3DRENDERSTATE_ALPHABLENDENABLE, c.alphaBlend = 0);
    b.vertexAlpha = 0;
    rs(D3DRENDERSTATE_COLORKEYENABLE, b.colourKey = 0);
    tss(D3DTSS_ADDRESS, b.address = D3DTADDRESS_WRAP);
    // The border colour too, so the cache never claims a value a newly bound device lacks.
    tss(D3DTSS_BORDERCOLOR, b.borderColour = 0);
    // BlendRule, SetTextureRaster and the operations in the prepare tables all count on argument 1
    // being the texture and argument 2 the vertex colour. Nothing here changes these four
    // arguments later.
    tss(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    tss(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    tss(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    tss(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    tss(D3DTSS_ALPHAOP, c.alphaOp = D3DTOP_SELECTARG2);
    tss(D3DTSS_COLOROP, c.colourOp = D3DTOP_SELECTARG2);
    dev->SetTexture(0, nullptr);
    b.texture = nullptr;
    b.textureAlpha = 0;
    // Asks for the best filter, linear with linear mipmaps, and takes what the device can do.
    const Filter& f = kFilters[BestFilter(6)];
    tss(D3DTSS_MAGFILTER, b.magFilter = f.mag);
    tss(D3DTSS_MINFILTER, b.minFilter = f.min);
    tss(D3DTSS_MIPFILTER, b.mipFilter = f.mip);
    rs(D3DRENDERSTATE_DITHERENABLE, (caps.dwRasterCaps & D3DPRASTERCAPS_DITHER) ? 1 : 0);
    rs(D3DRENDERSTATE_FOGENABLE, b.fogEnable = 0);
    rs(D3DRENDERSTATE_FOGCOLOR, b.fogColour = 0);
    // With table and vertex fog modes both off, the device takes the fog factor from the specular
    // alpha of the vertices, which is what TvD3DFogTable supplies.
    rs(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    dev->SetLightState(D3DLIGHTSTATE_FOGMODE, D3DFOG_NONE);
    rs(D3DRENDERSTATE_STIPPLEENABLE, 0);
    rs(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    rs(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
    rs(D3DRENDERSTATE_SPECULARENABLE, 0);
    rs(D3DRENDERSTATE_ANTIALIAS, 0);
    c.deferral = 0;
}

// Moves the device from the cached states to those of the block, sending only what differs; does
// nothing without a device or a block. textureAlpha and colourKey are not copied, since setting
// the texture works them out again.
void TvD3DApplyRenderStates(const TvD3DRenderStateBlock* block) {
    IDirect3DDevice3* dev = CurrentDevice();
    if (!dev || !block) return;
    TvD3DRenderStateBlock& b = C().block;
    // A copy, so the wanted values hold still even if the block handed in is the cache's own,
    // which is written below.
    const TvD3DRenderStateBlock s = *block;
    TSS(dev, D3DTSS_BORDERCOLOR, s.borderColour, b.borderColour);
    TSS(dev, D3DTSS_ADDRESS, s.address, b.address);
    TSS(dev, D3DTSS_MAGFILTER, s.magFilter, b.magFilter);
    TSS(dev, D3DTSS_MINFILTER, s.minFilter, b.minFilter);
    TSS(dev, D3DTSS_MIPFILTER, s.mipFilter, b.mipFilter);
    if (s.texture != b.texture)
        TvRenderStateSetD3D(kStateTexture, reinterpret_cast<intptr_t>(s.texture));
    RS(dev, D3DRENDERSTATE_FOGCOLOR, s.fogColour, b.fogColour);
    RS(dev, D3DRENDERSTATE_FOGENABLE, s.fogEnable, b.fogEnable);
    RS(dev, D3DRENDERSTATE_SRCBLEND, s.srcBlend, b.srcBlend);
    RS(dev, D3DRENDERSTATE_DESTBLEND, s.destBlend, b.destBlend);
    RS(dev, D3DRENDERSTATE_SHADEMODE, s.shadeMode, b.shadeMode);
    // Set directly rather than through kStateZTest, which flushes deferred drawing when the test
    // goes off; this function runs inside that flush and would start it again.
    RS(dev, D3DRENDERSTATE_ZENABLE, s.zTest, b.zTest);
    RS(dev, D3DRENDERSTATE_ZWRITEENABLE, s.zWrite, b.zWrite);
    RS(dev, D3DRENDERSTATE_TEXTUREPERSPECTIVE, s.perspective, b.perspective);
    // Goes through the setter so that BlendRule runs, and comes after the texture so that it sees
    // the new texture's alpha.
    if (s.vertexAlpha != b.vertexAlpha) TvRenderStateSetD3D(kStateVertexAlpha, s.vertexAlpha);
}

namespace {

// The kinds of draw the engine's states make in play on every level, the menus and the console
// (the pictures and text drawn flat with no depth test, the scene's opaque, keyed and blended
// faces, the additive glows and coronas, the HUD's signs and the plankton), each with the texture
// sampling it is drawn with: the driver makes code of its own for each.
constexpr DWORD kArg1 = D3DTOP_SELECTARG1, kArg2 = D3DTOP_SELECTARG2, kMod = D3DTOP_MODULATE;
constexpr DWORD kSrcA = D3DBLEND_SRCALPHA, kInvSrcA = D3DBLEND_INVSRCALPHA, kOne = D3DBLEND_ONE;
struct Sampling {
    DWORD mag, min, mip;
};
constexpr Sampling kLinear = {D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_POINT};
constexpr Sampling kLinearNoMip = {D3DTFG_LINEAR, D3DTFN_LINEAR, D3DTFP_NONE};
constexpr Sampling kNearest = {D3DTFG_POINT, D3DTFN_POINT, D3DTFP_NONE};
constexpr Sampling kNearestMip = {D3DTFG_POINT, D3DTFN_POINT, D3DTFP_POINT};
constexpr D3DPrepareState Kind(D3DPrepareState d, Sampling s) {
    // The rows of the tables stop at destBlend, so the sampling fields are filled in here.
    // Wrapping is the same for every textured kind.
    d.address = D3DTADDRESS_WRAP;
    d.magFilter = s.mag;
    d.minFilter = s.min;
    d.mipFilter = s.mip;
    return d;
}
// textured, textureAlpha, colorKey, gouraud, zEnable, zWrite, alphaTest, blend, fog, colorOp,
// alphaOp, srcBlend, destBlend (and the sampling of a textured kind)
constexpr D3DPrepareState kPlayDraws[] = {
    {false, false, false, true, false, false, false, false, false, kArg2, kArg2, 0, 0},
    {false, false, false, true, false, true, false, false, false, kArg2, kArg2, 0, 0},
    {false, false, false, true, false, false, true, true, false, kArg2, kArg2, kSrcA, kInvSrcA},
    {false, false, false, true, false, false, true, true, true, kArg2, kArg2, kSrcA, kInvSrcA},
    {false, false, false, true, true, false, false, false, false, kArg2, kArg1, 0, 0},
    {false, false, false, true, true, true, false, false, false, kArg2, kArg1, 0, 0},
    {false, false, false, true, true, false, false, false, false, kArg2, kArg2, 0, 0},
    {false, false, false, true, true, true, false, false, false, kArg2, kArg2, 0, 0},
    {false, false, false, true, true, false, true, true, false, kArg2, kArg2, kOne, kOne},
    {false, false, false, true, true, false, true, true, false, kArg2, kArg2, kSrcA, kOne},
    {false, false, false, true, true, false, true, true, false, kArg2, kArg2, kSrcA, kInvSrcA},
    {false, false, false, true, true, true, true, true, false, kArg2, kArg2, kSrcA, kInvSrcA},
    Kind({true, false, true, false, false, false, false, false, false, kArg1, kArg1, 0, 0}, kNearestMip),
    Kind({true, false, true, false, false, true, false, false, false, kArg1, kArg1, 0, 0}, kLinear),
    Kind({true, true, false, false, false, false, false, false, false, kArg1, kArg1, 0, 0}, kNearestMip),
    Kind({true, true, false, false, false, true, false, false, false, kArg1, kArg1, 0, 0}, kLinear),
    Kind({true, true, false, false, false, false, true, true, true, kMod, kMod, kSrcA, kOne}, kLinear),
    Kind({true, false, true, true, false, false, true, true, false, kMod, kArg2, kSrcA, kInvSrcA}, kNearest),
    Kind({true, true, false, true, false, false, true, true, false, kMod, kArg1, kSrcA, kInvSrcA}, kNearest),
    Kind({true, true, false, true, false, false, true, true, false, kMod, kArg1, kSrcA, kInvSrcA}, kLinear),
    Kind({true, true, false, true, false, false, true, true, false, kMod, kMod, kSrcA, kInvSrcA}, kNearest),
    Kind({true, true, false, true, false, false, true, true, false, kMod, kMod, kSrcA, kInvSrcA}, kLinearNoMip),
    Kind({true, true, false, true, false, false, true, true, false, kMod, kMod, kSrcA, kInvSrcA}, kLinear),
    Kind({true, true, false, false, true, false, true, true, false, kMod, kArg1, kOne, kOne}, kLinear),
    Kind({true, true, false, false, true, false, true, true, false, kMod, kMod, kSrcA, kOne}, kLinear),
    Kind({true, false, true, true, true, false, false, false, false, kMod, kArg1, 0, 0}, kNearest),
    Kind({true, false, true, true, true, false, false, false, false, kMod, kArg1, 0, 0}, kLinear),
    Kind({true, false, true, true, true, true, false, false, false, kMod, kArg1, 0, 0}, kLinear),
    Kind({true, false, true, true, true, false, false, false, false, kMod, kArg2, 0, 0}, kNearest),
    Kind({true, false, true, true, true, false, false, false, false, kMod, kArg2, 0, 0}, kLinear),
    Kind({true, false, true, true, true, true, false, false, false, kMod, kArg2, 0, 0}, kLinear),
    Kind({true, false, true, true, true, false, true, true, false, kMod, kArg2, kSrcA, kOne}, kLinear),
    Kind({true, false, true, true, true, false, true, true, false, kMod, kArg2, kSrcA, kInvSrcA}, kLinear),
    Kind({true, false, true, true, true, true, true, true, false, kMod, kArg2, kSrcA, kInvSrcA}, kLinear),
    Kind({true, true, false, true, true, false, true, true, false, kMod, kArg1, kSrcA, kOne}, kLinear),
    Kind({true, true, false, true, true, true, true, true, false, kMod, kArg1, kSrcA, kInvSrcA}, kNearest),
    Kind({true, true, false, true, true, true, true, true, false, kMod, kArg1, kSrcA, kInvSrcA}, kLinear),
    Kind({true, true, false, true, true, false, true, true, false, kMod, kMod, kOne, kOne}, kNearest),
    Kind({true, true, false, true, true, false, true, true, false, kMod, kMod, kOne, kOne}, kLinear),
    Kind({true, true, false, true, true, false, true, true, false, kMod, kMod, kSrcA, kOne}, kLinear),
    Kind({true, true, false, true, true, true, true, true, false, kMod, kMod, kSrcA, kOne}, kLinear),
    Kind({true, true, false, true, true, false, true, true, false, kMod, kMod, kSrcA, kInvSrcA}, kLinear),
    Kind({true, true, false, true, true, true, true, true, false, kMod, kMod, kSrcA, kInvSrcA}, kNearest),
    Kind({true, true, false, true, true, true, true, true, false, kMod, kMod, kSrcA, kInvSrcA}, kLinear),
};

// The kinds of draw of the front end, readied first: the title's scene (drawn without fog) and
// the pictures, text and boxes of the start-up, loading and title pictures and the menus. The
// title's load readies these only, so that the title comes without waiting for the kinds of play,
// which the loads of play ready behind their own loading pictures.
constexpr D3DPrepareState Mipmapped(D3DPrepareState d) {
    // MakePrepareList copies the front end's rows as they stand, so a row for mipmapped textures
    // has to say so itself; for play's rows the flag is set there.
    d.mipmapped = true;
    return d;
}
constexpr D3DPrepareState kFrontEndDraws[] = {
    {false, false, false, true, false, false, false, false, false, kArg2, kArg2, 0, 0},
    {false, false, false, true, false, false, true, true, false, kArg2, kArg2, kSrcA, kInvSrcA},
    {false, false, false, true, false, false, true, true, true, kArg2, kArg2, kSrcA, kInvSrcA},
    {false, false, false, true, true, true, false, false, false, kArg2, kArg2, 0, 0},
    {false, false, false, true, true, false, true, true, false, kArg2, kArg2, kOne, kOne},
    {false, false, false, true, true, true, true, true, false, kArg2, kArg2, kSrcA, kInvSrcA},
    Mipmapped(Kind(
        {true, true, false, true, false, false, true, true, false, kMod, kArg1, kSrcA, kInvSrcA},
        kNearest)),
    Mipmapped(Kind(
        {true, true, false, true, false, false, true, true, false, kMod, kMod, kSrcA, kInvSrcA},
        kNearest)),
    Kind({true, false, true, true, true, false, false, false, false, kMod, kArg2, 0, 0}, kNearest),
    Kind({true, false, true, true, true, true, false, false, false, kMod, kArg2, 0, 0}, kLinear),
    Kind({true, false, true, true, true, true, true, true, false, kMod, kArg2, kSrcA, kInvSrcA},
         kLinear),
    Kind({true, true, false, true, true, true, true, true, false, kMod, kArg1, kSrcA, kInvSrcA},
         kLinear),
    Mipmapped(
        Kind({true, true, false, true, true, false, true, true, false, kMod, kMod, kOne, kOne},
             kLinear)),
};

// The front end's kinds, then each kind of play as it comes, and the scene's (depth-tested) kinds
// fogged too; a textured kind with a texture of one level and with a mipmapped one (each kind of
// sampling meets both, and the driver's code differs), so that the first frames of a scene build
// no code. The front end's kinds come again among play's: a kind readied before costs a look-up.
constexpr DWORD kFrontEndKinds = DWORD(sizeof kFrontEndDraws / sizeof kFrontEndDraws[0]);
constexpr DWORD kPlayKinds = DWORD(sizeof kPlayDraws / sizeof kPlayDraws[0]);
struct PrepareList {
    // Room for the largest case, where each play kind comes in four forms: plain or fogged, each
    // with one level or mipmapped. Only the first `count` entries are filled.
    D3DPrepareState draws[kFrontEndKinds + 4 * kPlayKinds];
    DWORD count;
};
// Expands each play kind into the forms it can meet. A textured kind with depth test makes four
// entries, an untextured one with depth test two, and an untextured one without it a single entry.
// It is evaluated at compile time, so overrunning the array would stop the build.
constexpr PrepareList MakePrepareList() {
    PrepareList list = {};
    for (const D3DPrepareState& kind : kFrontEndDraws)
        list.draws[list.count++] = kind;
    for (const D3DPrepareState& kind : kPlayDraws) {
        for (bool fogged : {false, true}) {
            if (fogged && !kind.zEnable) continue;
            for (bool mipmapped : {false, true}) {
                if (mipmapped && !kind.textured) continue;
                D3DPrepareState& d = list.draws[list.count++];
                d = kind;
                // A kind that is fogged in the table stays fogged in its plain pass too.
                d.fog = kind.fog || fogged;
                d.mipmapped = mipmapped;
            }
        }
    }
    return list;
}
constexpr PrepareList kPrepareList = MakePrepareList();

} // namespace

void TvD3DPrepareDrawing(IDirect3DDevice3* dev, TvD3DDrawSet set) {
    // A negative budget means no time limit.
    TvD3DPrepareDrawingWithin(dev, -1, set);
}

namespace {
// The CPU time this thread has used, in microseconds: the driver makes its code on the calling
// thread, and a busy machine's other programs do not spend the budget.
int64_t ThreadCpuMicroseconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
} // namespace

// Readies the kinds in list order and returns true once the whole set is done. No position is
// kept: each call starts from the first kind and relies on those already readied passing quickly.
// False can mean that time ran out, that there is no device or that a kind failed, so a caller
// that repeats until true needs a limit of its own.
bool TvD3DPrepareDrawingWithin(IDirect3DDevice3* dev, int32_t budgetMs, TvD3DDrawSet set) {
    if (!dev) return false;
    TvD3DIm3DFlushPending();
    // One kind at a time, the time looked at before each: a kind readied before costs a look-up,
    // a new one the driver's code (tens of milliseconds on a software rasteriser).
    const int64_t end = ThreadCpuMicroseconds() + int64_t(budgetMs) * 1000;
    // The front end's kinds open the list, so that set is simply its first kFrontEndKinds entries.
    const DWORD count = set == TvD3DDrawSet::FrontEnd ? kFrontEndKinds : kPrepareList.count;
    for (DWORD i = 0; i < count; ++i) {
        // A kind once begun is finished, so the budget can be overrun by the cost of one: with 10
        // ms, a 30 ms kind begun at 9 ms ends at 39. A budget of 0 readies nothing.
        if (budgetMs >= 0 && ThreadCpuMicroseconds() >= end) return false;
        if (FAILED(D3DPrepareDraws(dev, &kPrepareList.draws[i], 1))) return false;
    }
    return true;
}

bool TvD3DDrawsShown() {
    return D3DDrawsShown();
}

// Empties the list and makes room for `count` records. Room is never given back here, and on
// failure the old block stays in use with its old capacity, but the list is empty either way.
bool TvD3DSortRecordsReserve(int32_t count) {
    g_sort.count = 0;
    if (count <= g_sort.capacity) return true;
    auto* records = static_cast<TvD3DSortRecord*>(
        TvRealloc(g_sort.records, size_t(count) * sizeof(TvD3DSortRecord)));
    if (!records) return false;
    g_sort.records = records;
    g_sort.capacity = count;
    return true;
}

// Refuses a record when the list is full instead of growing it, so the count given to
// TvD3DSortRecordsReserve has to cover all that will be added. The record's entry must stay valid
// until the records are drawn.
bool TvD3DSortRecordAdd(const TvD3DSortRecord& record) {
    if (g_sort.count >= g_sort.capacity) return false;
    g_sort.records[g_sort.count++] = record;
    return true;
}

void TvD3DSortRecordsFree() {
    TvFree(g_sort.records);
    TvFree(g_sort.indices);
    // Zeroing the capacities along with the pointers makes the next reserve allocate anew instead
    // of writing to freed memory.
    g_sort = {};
}

// Draws what has been deferred and leaves the render states as it found them. With nothing
// gathered or no device, it only resets the sort buffer, so anything waiting is dropped.
void TvD3DDeferredFlush() {
    TvD3DCallBuffer* buffer = TvD3DSortBufferCallBuffer();
    IDirect3DDevice3* dev = CurrentDevice();
    if (!buffer || buffer->count == 0 || !dev) {
        TvD3DSortBufferReset();
        return;
    }
    const TvD3DRenderStateBlock saved = C().block;
    // Reserving empties the record list, so what gets drawn is what is added while the call buffer
    // runs. If there is no memory, the deferred primitives are skipped, but the clean-up below
    // still happens.
    if (TvD3DSortRecordsReserve(TvD3DSortBufferExpected())) {
        TvD3DCallBufferRun(buffer, TvD3DDriver.replayOrder);
        DrawSortRecords(dev);
    }
    g_sort.count = 0;
    // Comes after drawing, because the records read the vertices and states of their entries until
    // then.
    TvD3DSortBufferReset();
    TvD3DApplyRenderStates(&saved);
}
