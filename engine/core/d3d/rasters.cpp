/*
 * Backs the engine's rasters with DirectDraw surfaces and gives cameras Direct3D devices that draw
 * into them. A raster is created by settling its depth and format byte first, then making a
 * surface from a template, sharing the start-up one, or leaving it without one. A camera's render
 * target is built lazily: beginning an update or clearing picks the target and rebuilds it when
 * its surfaces no longer match the camera's rasters. Targets on one raster form a ring and share a
 * device by reference count. The shared driver state holds the current camera and target between
 * begin and end of an update. The table at the end hands these functions to the engine by number.
 */
#include "engine/core/d3d/rasters.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/d3d/d3dtexture.h"
#include "engine/core/d3d/device.h"
#include "engine/core/d3d/fpu.h"
#include "engine/core/d3d/pixels.h"
#include "engine/core/d3d/renderstate.h"
#include "engine/core/d3d/surface.h"
#include "engine/core/d3d/tristrip.h"
#include "engine/core/error.h"
#include "engine/core/matrix.h"
#include "engine/core/memory.h"

namespace {

TvD3DDriverState& D() {
    return TvD3DDriver;
}

TvD3DRasterData* Data(const TvRaster* r) {
    return TvD3DGetRasterData(r);
}

// Gives up one reference. A sub-raster shares its parent's block, so the memory goes with the last
// holder. The caller's pointer is cleared either way, which makes a second call on it harmless.
void DropFormatBlock(TvD3DPixelFormatBlock*& block) {
    if (block && --block->refCount <= 0) TvFree(block);
    block = nullptr;
}

// Walks the driver's linked list of texture formats. The code uses the same bits as the create
// flags (0x6F00), so flags can be masked and looked up directly.
TvD3DTextureFormat* FindFormat(uint32_t code) {
    for (TvD3DTextureFormat* f = D().formats; f; f = f->next)
        if (f->code == code) return f;
    return nullptr;
}

uint32_t DisplayDepth() {
    return D().primaryDesc.ddpfPixelFormat.dwRGBBitCount;
}

// Reports the error and returns false, so that a resolver can report and fail in one return
// statement.
bool DepthError() {
    TvErrorReport(0, E_TV_RASTERDEPTH);
    return false;
}
bool FormatError() {
    TvErrorReport(0, E_TV_RASTERFORMAT);
    return false;
}

// Resolves the texture format of a create request and sets depth and format byte.
bool ResolveTexture(TvRaster* r, uint32_t flags) {
    const TvD3DTextureDefaults& t = D().defaults;
    TvD3DTextureFormat* fmt = nullptr;
    // Any of these bits names an exact pixel format, and the palette bits then take part in the
    // lookup. Without them the palette bits and the depth pick one of the driver's defaults.
    if (flags & 0x0F00) {
        fmt = FindFormat(flags & 0x6F00);
        if (!fmt) return FormatError();
    } else {
        // Both palette bits together are refused. 0x4000 asks for 4-bit indices and 0x2000 for
        // 8-bit ones, and a depth given along with them must agree or be 0.
        const uint32_t palette = flags & 0x6000;
        if (palette == 0x6000) return FormatError();
        if (palette == 0x4000) {
            if (r->depth != 0 && r->depth != 4) return DepthError();
            if (!(fmt = t.pal4)) return FormatError();
        } else if (palette == 0x2000) {
            if (r->depth != 0 && r->depth != 8) return DepthError();
            if (!(fmt = t.pal8)) return FormatError();
        } else {
            // Depth 0 leaves the choice to the driver and gets the 16-bit default.
            switch (r->depth) {
            case 0:
            case 16: fmt = t.default16; break;
            case 24: fmt = t.default24; break;
            case 32: fmt = t.default32; break;
            case 4: fmt = t.pal4; break;
            case 8: fmt = t.pal8; break;
            default: return DepthError();
            }
            // A default is null when the driver has no format for it, so a known depth can still
            // fail here.
            if (!fmt) return DepthError();
        }
    }
    // The format's real bit count has the last word: depth 0 takes it over, and another depth must
    // equal it. A request for 24 fails if the format picked for it turns out to use 32 bits.
    const int32_t bits = int32_t(fmt->desc.ddpfPixelFormat.dwRGBBitCount);
    if (r->depth == 0) {
        r->depth = bits;
    } else if (r->depth != bits) {
        return DepthError();
    }
    // The format byte is the code's high byte with 0x80 added for mipmaps: code 0x0500 becomes
    // 0x05, or 0x85 with mip levels. CreateTextureSurface undoes this to find the format again.
    r->format = uint8_t((fmt->code >> 8) | ((flags & kTvRasterFormatMipMap) ? 0x80 : 0));
    return true;
}

// Normal, camera and z rasters take the display's (or z-buffer's) own format.
bool ResolveOwnFormat(TvRaster* r, uint32_t flags, uint32_t code, int32_t depth) {
    if (flags & kTvRasterFormatMipMap) return FormatError();
    // Zero format bits mean the caller accepts whatever the surface uses. Other bits must equal
    // the given code exactly, since these rasters are not converted to another format.
    const uint32_t bits = flags & 0x6F00;
    if (bits != 0 && bits != code) return FormatError();
    if (r->depth == 0) {
        r->depth = depth;
    } else if (r->depth != depth) {
        return DepthError();
    }
    r->format = uint8_t(code >> 8);
    return true;
}

// Counts levels until the shorter side reaches 1. For 256 by 64 the short side runs 64, 32, 16, 8,
// 4, 2, 1, which makes 7 levels, the last one 4 by 1. A side of 0 or 1 gives one level.
int32_t MipCount(uint32_t width, uint32_t height) {
    uint32_t side = std::min(width, height);
    int32_t count = 1;
    while (side > 1) {
        side >>= 1;
        ++count;
    }
    return count;
}

// Needs the raster's format byte resolved and rd->format already allocated, as TvD3DRasterCreate
// does. On failure it gives back the surface objects and the format block, so the raster holds
// neither.
bool CreateTextureSurface(TvRaster* r, TvD3DRasterData* rd) {
    TvD3DDriverState& d = D();
    // The mipmap bit is masked off before the byte is shifted back into a code, or 0x85 would not
    // find format 0x0500.
    TvD3DTextureFormat* fmt = FindFormat(uint32_t(r->format & 0x7F) << 8);
    if (!fmt) fmt = d.defaults.default16;
    DDSURFACEDESC2 desc = fmt->desc;
    desc.dwWidth = DWORD(r->width);
    desc.dwHeight = DWORD(r->height);
    if (r->format & 0x80) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        desc.dwMipMapCount = DWORD(MipCount(desc.dwWidth, desc.dwHeight));
    }
    bool ok = SUCCEEDED(d.dd->CreateSurface(&desc, &rd->surface, nullptr)) && rd->surface;
    if (ok && fmt->paletteCaps) {
        // A palettised surface needs a palette attached. It starts with zeroed entries, and the
        // real colours arrive through TvD3DPaletteLock and TvD3DPaletteUnlock.
        PALETTEENTRY entries[256] = {};
        ok = SUCCEEDED(d.dd->CreatePalette(fmt->paletteCaps, entries, &rd->palette, nullptr)) &&
             rd->palette && SUCCEEDED(rd->surface->SetPalette(rd->palette));
    }
    // The texture interface comes from the surface itself and counts as a reference of its own, so
    // it is released separately from the surface.
    ok = ok &&
         SUCCEEDED(rd->surface->QueryInterface(IID_IDirect3DTexture2,
                                               reinterpret_cast<void**>(&rd->texture))) &&
         rd->texture;
    if (!ok) {
        TvD3DRelease(rd->texture);
        TvD3DRelease(rd->palette);
        TvD3DRelease(rd->surface);
        DropFormatBlock(rd->format);
        TvD3DError("Failed to create DD Surface for Texture");
        return false;
    }
    rd->format->format = desc.ddpfPixelFormat;
    rd->colourKeyed = desc.dwFlags & DDSD_CKSRCBLT;
    r->depth = int32_t(desc.ddpfPixelFormat.dwRGBBitCount);
    // The pitch is not known here. TvD3DRasterLock fills in the stride at each lock.
    r->stride = 0;
    TvD3DTextureChainAdd(rd->surface, rd);
    return true;
}

// A new surface from a template at the raster's size, or a shared one with a reference added;
// format, depth and stride come from its description.
bool TakeSurface(TvRaster* r, TvD3DRasterData* rd, const DDSURFACEDESC2* newFrom,
                 IDirectDrawSurface4* shared) {
    if (newFrom) {
        DDSURFACEDESC2 desc = *newFrom;
        desc.dwWidth = DWORD(r->width);
        desc.dwHeight = DWORD(r->height);
        if (FAILED(D().dd->CreateSurface(&desc, &rd->surface, nullptr)) || !rd->surface) {
            // The surface is left null on failure, because other functions take a non-null surface
            // as one they may use.
            rd->surface = nullptr;
            DropFormatBlock(rd->format);
            return false;
        }
    } else {
        if (!shared) {
            DropFormatBlock(rd->format);
            return false;
        }
        // This reference balances the release in TvD3DRasterDestroy. Without it, destroying the
        // raster would take away the start-up target's own surface.
        shared->AddRef();
        rd->surface = shared;
    }
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    rd->surface->GetSurfaceDesc(&desc);
    rd->format->format = desc.ddpfPixelFormat;
    r->depth = int32_t(desc.ddpfPixelFormat.dwRGBBitCount);
    r->stride = desc.lPitch;
    return true;
}

// Leaves the ring of targets bound to one raster; the raster's first target moves on.
void Unbind(TvD3DRenderTarget* t) {
    // The raster must stop pointing at this target before the links change, because the next
    // target is read from them. A target alone in its ring leaves the raster with none.
    if (t->raster && t->raster->target == t) t->raster->target = t->next != t ? t->next : nullptr;
    TvD3DRenderTarget* p = t;
    // The ring is singly linked, so the predecessor is found by going round it. This relies on
    // next never being null; a lone target points at itself, and the splice then changes nothing.
    while (p->next != t)
        p = p->next;
    p->next = t->next;
    t->next = t;
    t->raster = nullptr;
}

// Lets go of the viewport and device before the surfaces they draw into. The material is left out
// because it is made in the constructor and has to survive a rebuild.
void ReleaseTargetObjects(TvD3DRenderTarget* t) {
    TvD3DRelease(t->viewport);
    TvD3DRelease(t->device);
    TvD3DRelease(t->z);
    TvD3DRelease(t->colour);
}

bool RebuildTarget(TvCamera* camera, TvD3DRenderTarget* t) {
    TvD3DDriverState& d = D();
    // The old objects go and the target leaves its ring before fb->target is read. Otherwise the
    // raster could still name this very target, which would then copy from itself objects it had
    // just released.
    ReleaseTargetObjects(t);
    Unbind(t);
    TvD3DRasterData* fb = Data(camera->frameBuffer);
    if (TvD3DRenderTarget* other = fb->target) {
        // Cameras drawing into the same raster share one device and viewport.
        TvD3DRelease(t->material);
        t->colour = other->colour;
        t->z = other->z;
        t->device = other->device;
        t->viewport = other->viewport;
        t->material = other->material;
        // Each target releases its own pointers when it is rebuilt or destroyed, so each shared
        // object needs one more reference here.
        for (IUnknown* u : {static_cast<IUnknown*>(t->colour), static_cast<IUnknown*>(t->z),
                            static_cast<IUnknown*>(t->device), static_cast<IUnknown*>(t->viewport),
                            static_cast<IUnknown*>(t->material)})
            if (u) u->AddRef();
        // The shared material already carries the other target's background colour, so the record
        // of it is copied too. TvD3DCameraClear compares against this record.
        t->backRed = other->backRed;
        t->backGreen = other->backGreen;
        t->backBlue = other->backBlue;
        // Inserts the target behind the other one. It is alone after Unbind, so a ring of other
        // and A becomes other, t, A and back to other.
        t->next = other->next;
        other->next = t;
        t->raster = fb;
        return true;
    }
    // The device is made on the frame buffer's surface, and its background needs the material, so
    // neither can be missing.
    if (!fb->surface || !t->material) return false;
    t->colour = fb->surface;
    t->colour->AddRef();
    if (camera->zBuffer && Data(camera->zBuffer)->surface) {
        t->z = Data(camera->zBuffer)->surface;
        t->z->AddRef();
        // A z surface still attached from an earlier build is as good as a new attachment, so that
        // result is not treated as a failure.
        HRESULT r = t->colour->AddAttachedSurface(t->z);
        if (FAILED(r) && r != DDERR_SURFACEALREADYATTACHED) {
            ReleaseTargetObjects(t);
            return false;
        }
    }
    // The viewport covers the parent when the frame buffer is a sub-raster, since both lie on the
    // same surface.
    const TvRaster* top =
        camera->frameBuffer->parent ? camera->frameBuffer->parent : camera->frameBuffer;
    D3DVIEWPORT2 vp = {};
    vp.dwSize = sizeof vp;
    vp.dwWidth = DWORD(top->width);
    vp.dwHeight = DWORD(top->height);
    // The clip volume is 2 wide and keeps the raster's proportions. At 640 by 480 the aspect is
    // 0.75, so x runs from -1 to 1 and y from 0.75 down to -0.75. A width of 0 falls back to 1
    // instead of dividing.
    const float aspect = top->width ? float(top->height) / float(top->width) : 1.0f;
    vp.dvClipX = -1.0f;
    vp.dvClipY = aspect;
    vp.dvClipWidth = 2.0f;
    vp.dvClipHeight = 2.0f * aspect;
    vp.dvMaxZ = 1.0f;
    D3DMATERIALHANDLE handle = 0;
    // Each step needs the one before it: the viewport joins the device before it is configured and
    // made current, and the material handle belongs to this device. The first failure skips the
    // rest.
    const bool ok =
        SUCCEEDED(d.d3d->CreateDevice(IID_IDirect3DHALDevice, t->colour, &t->device, nullptr)) &&
        t->device && SUCCEEDED(d.d3d->CreateViewport(&t->viewport, nullptr)) && t->viewport &&
        SUCCEEDED(t->device->AddViewport(t->viewport)) &&
        SUCCEEDED(t->viewport->SetViewport2(&vp)) &&
        SUCCEEDED(t->device->SetCurrentViewport(t->viewport)) &&
        SUCCEEDED(t->material->GetHandle(t->device, &handle)) &&
        SUCCEEDED(t->viewport->SetBackground(handle));
    if (!ok) {
        ReleaseTargetObjects(t);
        return false;
    }
    TvD3DSetDefaultRenderStates(t->device);
    // The target is bound to the raster only after everything has succeeded, so a failed build
    // cannot be found and shared by another camera.
    t->raster = fb;
    fb->target = t;
    return true;
}

// Whether a camera's target no longer draws into the camera's rasters.
bool Stale(const TvCamera* camera, const TvD3DRenderTarget* t) {
    // Needs a frame buffer. Without a z raster the target's z is not compared. A z raster that has
    // no surface matches a target without one, so running without z does not force a rebuild each
    // time.
    return t->colour != Data(camera->frameBuffer)->surface ||
           (camera->zBuffer && Data(camera->zBuffer)->surface != t->z);
}

// The target a camera draws through: the start-up one in full-screen mode, else its own,
// rebuilt when its surfaces are no longer the camera's rasters'.
TvD3DRenderTarget* ChooseTarget(TvCamera* camera) {
    TvD3DDriverState& d = D();
    // In full-screen mode the camera's own rasters play no part in the choice; every camera draws
    // through the start-up target.
    if (d.fullScreen) return &d.startTarget;
    if (!camera->frameBuffer) return nullptr;
    TvD3DRenderTarget* t = TvD3DGetCameraTarget(camera);
    // A null result means nothing can be drawn, and both callers test for it.
    if (Stale(camera, t) && !RebuildTarget(camera, t)) return nullptr;
    return t;
}

// The flag keeps the precision from being set twice before TvD3DCameraEndUpdate restores it. Both
// beginning an update and clearing come through here, in either order.
void SetFPU() {
    if (!D().fpuSet) {
        TvD3DFPUSetPrecision();
        D().fpuSet = true;
    }
}

// Reads the palette bits from the format byte, where the code's 0x2000 and 0x4000 have become 0x20
// and 0x40. Other combinations count as having no palette.
int32_t PaletteCount(const TvRaster* r) {
    switch (r->format & 0x60) {
    case 0x20: return 256;
    case 0x40: return 16;
    default: return 0;
    }
}

} // namespace

void* TvD3DCameraTargetConstructor(void* object, int32_t offset, int32_t) {
    // The target lives inside the engine's camera object, `offset` bytes from its start.
    auto* t = reinterpret_cast<TvD3DRenderTarget*>(static_cast<uint8_t*>(object) + offset);
    *t = {};
    // A ring of one. Unbind walks these links until it comes back, so they have to be closed from
    // the start.
    t->next = t;
    IDirect3D3* d3d = D().d3d;
    if (!d3d || FAILED(d3d->CreateMaterial(&t->material, nullptr)) || !t->material) {
        t->material = nullptr;
        return nullptr;
    }
    // The colours stay zero, which is black, until TvD3DCameraClear sets others.
    D3DMATERIAL m = {};
    m.dwSize = sizeof m;
    m.dwRampSize = 1;
    if (FAILED(t->material->SetMaterial(&m))) {
        TvD3DRelease(t->material);
        return nullptr;
    }
    return object;
}

void* TvD3DCameraTargetDestructor(void* object, int32_t offset, int32_t) {
    auto* t = reinterpret_cast<TvD3DRenderTarget*>(static_cast<uint8_t*>(object) + offset);
    TvD3DRelease(t->material);
    // Other targets sharing these objects hold references of their own, so they can go on drawing
    // after this one has left the ring.
    ReleaseTargetObjects(t);
    Unbind(t);
    return object;
}

bool TvD3DPrepareCameraWithin(TvCamera* camera, int32_t budgetMs, TvD3DDrawSet set) {
    if (!camera) return false;
    TvD3DDriverState& d = D();
    if (d.fullScreen) return TvD3DPrepareDrawingWithin(d.startTarget.device, budgetMs, set);
    // Only a target the camera has drawn through and that is still its rasters' is readied: a
    // stale one is rebuilt by the camera's next drawing, with the objects that drawing owns.
    if (!camera->frameBuffer) return false;
    TvD3DRenderTarget* t = TvD3DGetCameraTarget(camera);
    if (!t || !t->device || Stale(camera, t)) return false;
    return TvD3DPrepareDrawingWithin(t->device, budgetMs, set);
}

void TvD3DPrepareCamera(TvCamera* camera, TvD3DDrawSet set) {
    TvD3DPrepareCameraWithin(camera, -1, set);
}

int32_t TvD3DCameraBeginUpdate(void*, void* in, int32_t) {
    TvD3DDriverState& d = D();
    auto* camera = static_cast<TvCamera*>(in);
    TvMatrixSetMultiplyFunction(TvD3DMatrixMultiply);
    SetFPU();
    d.curCamera = camera;
    TvD3DRenderTarget* t = ChooseTarget(camera);
    if (!t) return 0;
    // Set only once a target is known. TvD3DCameraEndUpdate takes a null target to mean that there
    // is no scene to end.
    d.curTarget = t;
    TvD3DPublishFog(camera->fogPlane, camera->farPlane);
    // Waits for the last full-screen flip to finish before drawing again. The loop spins without
    // sleeping, and any result other than "still drawing" ends it, errors included.
    if (d.flipPending && d.primary) {
        while (d.primary->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING) {
        }
    }
    d.flipPending = false;
    return SUCCEEDED(t->device->BeginScene()) ? 1 : 0;
}

int32_t TvD3DCameraEndUpdate(void*, void*, int32_t) {
    TvD3DDriverState& d = D();
    // Deferred primitives have to be drawn while the scene is still open and the target is still
    // set.
    if (d.curTarget) TvD3DDeferredFlush();
    // The rounding mode is restored even without a scene to end (a clear outside an update).
    if (d.fpuSet) {
        TvD3DFPURestore();
        d.fpuSet = false;
    }
    d.curCamera = nullptr;
    if (!d.curTarget) return 0;
    const bool ended = SUCCEEDED(d.curTarget->device->EndScene());
    d.curTarget = nullptr;
    return ended ? 1 : 0;
}

int32_t TvD3DCameraClear(void* out, void* in, int32_t flags) {
    auto* camera = static_cast<TvCamera*>(out);
    const auto* colour = static_cast<const TvRGBA*>(in);
    // A clear can come outside an update, so it sets the precision itself. The next
    // TvD3DCameraEndUpdate restores it.
    SetFPU();
    TvD3DRenderTarget* t = ChooseTarget(camera);
    if (!t || !camera->frameBuffer) return 0;
    // Bit 1 clears the colour and bit 2 the z-buffer; the background material matters only for the
    // colour.
    if (flags & 1) {
        const TvD3DRasterData* bound = t->raster;
        // Targets on one raster share a material, so another camera may have changed its colour
        // since this target last did. The raster records the latest colour, and checking both
        // records catches that case.
        const bool differs =
            colour->red != t->backRed || colour->green != t->backGreen ||
            colour->blue != t->backBlue ||
            (bound && (colour->red != bound->backRed || colour->green != bound->backGreen ||
                       colour->blue != bound->backBlue));
        if (differs) {
            D3DMATERIAL m = {};
            m.dwSize = sizeof m;
            m.diffuse = {colour->red / 255.0f, colour->green / 255.0f, colour->blue / 255.0f, 0};
            m.dwRampSize = 1;
            D3DMATERIALHANDLE handle = 0;
            // The colour is recorded only when all three calls succeed, so after a failure the
            // next clear tries again.
            if (SUCCEEDED(t->material->SetMaterial(&m)) &&
                SUCCEEDED(t->material->GetHandle(t->device, &handle)) &&
                SUCCEEDED(t->viewport->SetBackground(handle))) {
                if (t->raster) {
                    t->raster->backRed = colour->red;
                    t->raster->backGreen = colour->green;
                    t->raster->backBlue = colour->blue;
                }
                t->backRed = colour->red;
                t->backGreen = colour->green;
                t->backBlue = colour->blue;
            }
        }
    }
    const TvRaster* fb = camera->frameBuffer;
    // The rectangle is in surface coordinates, so that a sub-raster clears only its own part. At
    // offset 100, 50 and size 200 by 100 it runs from 100, 50 to 300, 150.
    D3DRECT rect = {fb->offsetX, fb->offsetY, fb->offsetX + fb->width, fb->offsetY + fb->height};
    const DWORD clear = ((flags & 1) ? D3DCLEAR_TARGET : 0) | ((flags & 2) ? D3DCLEAR_ZBUFFER : 0);
    if (FAILED(t->viewport->Clear(1, &rect, clear))) return 0;
    TvD3DSetDefaultRenderStates(t->device);
    return 1;
}

int32_t TvD3DRasterCreate(void*, void* in, int32_t number) {
    TvD3DDriverState& d = D();
    auto* r = static_cast<TvRaster*>(in);
    const uint32_t flags = uint32_t(number);
    // The driver data is overwritten without releasing anything, so the raster must not own a
    // surface or format block when it comes in.
    TvD3DRasterData* rd = Data(r);
    *rd = {};
    r->pixels = nullptr;
    r->type = uint8_t(flags & kTvRasterTypeMask);
    // The low type bits and the high create flags share one number with the format bits, which lie
    // above both.
    r->createFlags = uint8_t(flags & 0xF8);
    bool resolved = false;
    switch (r->type) {
    case kTvRasterTypeTexture: resolved = ResolveTexture(r, flags); break;
    case kTvRasterTypeNormal:
    case kTvRasterTypeCamera:
        resolved = ResolveOwnFormat(r, flags, d.frameBufferCode, int32_t(DisplayDepth()));
        break;
    case kTvRasterTypeZBuffer:
        resolved = ResolveOwnFormat(r, flags, d.zBufferCode,
                                    int32_t(d.zTemplate.ddpfPixelFormat.dwZBufferBitDepth));
        break;
    default: resolved = FormatError(); break;
    }
    // Depth and format are settled before anything is allocated, so a refused request leaves
    // nothing to free.
    if (!resolved) return 0;

    rd->format = static_cast<TvD3DPixelFormatBlock*>(TvMalloc(sizeof(TvD3DPixelFormatBlock)));
    if (!rd->format) {
        TvErrorReport(0, E_TV_NOMEM);
        return 0;
    }
    rd->format->refCount = 1;
    // The display's format stands in until a surface supplies its own. It stays for normal and
    // texture rasters that get no surface.
    rd->format->format = d.primaryDesc.ddpfPixelFormat;

    // An empty raster is valid and succeeds without a surface. The flag is forced on so that
    // TvD3DRasterDestroy has no surface objects to release.
    if (r->width <= 0 || r->height <= 0) {
        r->createFlags = kTvRasterDontAllocate;
        r->stride = 0;
        if (r->depth == 0) r->depth = 16;
        return 1;
    }
    // The raster gets its format block but no surface. TvD3DSubRaster can later lend it a
    // parent's.
    if (r->createFlags & kTvRasterDontAllocate) {
        if (r->type == kTvRasterTypeZBuffer || r->type == kTvRasterTypeCamera)
            rd->format->format = {};
        return 1;
    }
    switch (r->type) {
    case kTvRasterTypeTexture: return CreateTextureSurface(r, rd) ? 1 : 0;
    case kTvRasterTypeNormal: return TakeSurface(r, rd, &d.systemTemplate, nullptr) ? 1 : 0;
    case kTvRasterTypeZBuffer:
        // With z turned off the raster still succeeds but has no surface, and RebuildTarget then
        // builds the target without a z-buffer.
        if (d.noZ) {
            rd->format->format = {};
            r->depth = 0;
            r->stride = 0;
            return 1;
        }
        // In full-screen mode the z-buffer and frame buffer already exist in the start-up target,
        // so rasters share them whatever size was asked for.
        if (d.fullScreen) {
            if (!TakeSurface(r, rd, nullptr, d.startTarget.z)) return 0;
            r->depth = int32_t(d.zBufferDesc.ddpfPixelFormat.dwZBufferBitDepth);
            return 1;
        }
        return TakeSurface(r, rd, &d.zTemplate, nullptr) ? 1 : 0;
    default: // camera
        if (d.fullScreen) return TakeSurface(r, rd, nullptr, d.startTarget.colour) ? 1 : 0;
        return TakeSurface(r, rd, &d.targetTemplate, nullptr) ? 1 : 0;
    }
}

int32_t TvD3DRasterDestroy(void*, void* in, int32_t) {
    auto* r = static_cast<TvRaster*>(in);
    TvD3DRasterData* rd = Data(r);
    // Deferred primitives drawn with this raster are drawn while it still exists.
    if (TvD3DSortBufferUses(r)) TvD3DDeferredFlush();
    if (TvD3DRenderStates.block.texture == r) {
        // During a camera update the device lets go of it too, so that the cache stays true.
        if (!TvD3DDriver.curTarget || !TvRenderStateSetD3D(1, 0))
            TvD3DRenderStates.block.texture = nullptr;
    }
    // The drawing context must not go on pointing at a raster that is being destroyed.
    if (TvD3DDriver.context == r) TvD3DDriver.context = nullptr;
    // A raster with this flag has either no surface or one borrowed from its parent, so it has
    // nothing of its own to release.
    if (!(r->createFlags & kTvRasterDontAllocate)) {
        TvD3DRelease(rd->texture);
        TvD3DRelease(rd->palette);
        TvD3DRelease(rd->surface);
    }
    rd->surface = nullptr;
    TvD3DTextureChainRemove(rd);
    DropFormatBlock(rd->format);
    // Cuts each target in the ring loose from this raster. The loop ends when it comes round to a
    // target already cleared, so it also ends for a ring of one.
    for (TvD3DRenderTarget* t = rd->target; t && t->raster; t = t->next)
        t->raster = nullptr;
    rd->target = nullptr;
    // Frees the palette copy in case the palette is still locked.
    TvFree(r->palette);
    r->palette = nullptr;
    r->type = 0;
    r->stride = 0;
    r->width = 0;
    r->height = 0;
    return 1;
}

int32_t TvD3DSubRaster(void* out, void* in, int32_t) {
    auto* child = static_cast<TvRaster*>(out);
    auto* parent = static_cast<TvRaster*>(in);
    TvD3DRasterData* cd = Data(child);
    TvD3DRasterData* pd = Data(parent);
    cd->target = nullptr;
    // The child's own block is given up before it takes the parent's and counts itself as one more
    // holder.
    DropFormatBlock(cd->format);
    child->stride = parent->stride;
    child->depth = parent->depth;
    child->type = parent->type;
    child->format = parent->format;
    child->pixels = nullptr;
    cd->format = pd->format;
    if (cd->format) cd->format->refCount++;
    // The surface is borrowed without a reference. The parent therefore has to outlive the child's
    // use of it, and the child needs kTvRasterDontAllocate or its destruction would release the
    // parent's surface.
    cd->surface = pd->surface;
    return 1;
}

int32_t TvD3DTextureSetRaster(void* out, void* in, int32_t) {
    *static_cast<TvRaster**>(out) = static_cast<TvRaster*>(in);
    return 1;
}

int32_t TvD3DRasterLock(void* out, void* in, int32_t mode) {
    auto* r = static_cast<TvRaster*>(in);
    TvD3DRasterData* rd = Data(r);
    // Four-character-code formats are refused, because the address computed below assumes a fixed
    // number of bytes for each pixel.
    if (!rd->surface || (rd->format && (rd->format->format.dwFlags & DDPF_FOURCC))) return 0;
    DDSURFACEDESC2 desc;
    void* memory = nullptr;
    // Mode 1 locks for writing, 2 for reading and 3 for both. Other modes leave the memory null
    // and fail below.
    switch (mode & 3) {
    case 1: memory = TvD3DSurfaceLockWrite(rd->surface, &desc); break;
    case 2: memory = TvD3DSurfaceLockRead(rd->surface, &desc); break;
    case 3: memory = TvD3DSurfaceLock(rd->surface, &desc); break;
    default: break;
    }
    if (!memory) {
        TvD3DError("Failed to lock D3D surface");
        return 0;
    }
    // The raster's rectangle must lie inside the surface it hands out.
    if (r->width < 0 || r->height < 0 || uint32_t(r->offsetX) + uint32_t(r->width) > desc.dwWidth ||
        uint32_t(r->offsetY) + uint32_t(r->height) > desc.dwHeight) {
        // The surface is already locked at this point, so it must be unlocked before giving up.
        rd->surface->Unlock(nullptr);
        TvD3DError("Failed to lock D3D surface");
        return 0;
    }
    // Rounds up to whole bytes: 15 and 16 bits give 2, and 4 bits give 1.
    const size_t bpp = size_t((r->depth + 7) / 8);
    // Moves from the surface's start to the raster's corner. At offset 8, 2 with a pitch of 1280
    // and 2 bytes a pixel that is 2 * 1280 + 8 * 2 = 2576 bytes in.
    r->pixels = static_cast<uint8_t*>(memory) + size_t(r->offsetY) * size_t(desc.lPitch) +
                size_t(r->offsetX) * bpp;
    r->stride = desc.lPitch;
    if (out) *static_cast<uint8_t**>(out) = r->pixels;
    return 1;
}

int32_t TvD3DRasterUnlock(void*, void* in, int32_t) {
    auto* r = static_cast<TvRaster*>(in);
    TvD3DRasterData* rd = Data(r);
    if (!rd->surface) return 0;
    if (!TvD3DSurfaceUnlock(rd->surface)) {
        TvD3DError("Failed to unlock D3D surface");
        return 0;
    }
    // The pointer is dropped only once the unlock has worked; after that the address must not be
    // used.
    r->pixels = nullptr;
    return 1;
}

int32_t TvD3DPaletteLock(void* out, void* in, int32_t) {
    auto* r = static_cast<TvRaster*>(in);
    TvD3DRasterData* rd = Data(r);
    // Locking again frees the previous copy, so a pointer from an earlier lock is no longer valid
    // and changes not yet written back are lost.
    TvFree(r->palette);
    r->palette = nullptr;
    const int32_t count = PaletteCount(r);
    if (count == 0 || !rd->palette) {
        if (out) *static_cast<uint32_t**>(out) = nullptr;
        return 0;
    }
    auto* copy = static_cast<uint32_t*>(TvMalloc(size_t(count) * 4));
    if (!copy) {
        TvErrorReport(0, E_TV_NOMEM);
        return 0;
    }
    PALETTEENTRY entries[256] = {};
    rd->palette->GetEntries(0, 0, DWORD(count), entries);
    // Packs each entry as flags, red, green, blue from the top byte down. Flags 255, red 255,
    // green 128 and blue 0 make 0xFFFF8000.
    for (int32_t i = 0; i < count; ++i)
        copy[i] = uint32_t(entries[i].peFlags) << 24 | uint32_t(entries[i].peRed) << 16 |
                  uint32_t(entries[i].peGreen) << 8 | entries[i].peBlue;
    r->palette = reinterpret_cast<uint8_t*>(copy);
    if (out) *static_cast<uint32_t**>(out) = copy;
    return 1;
}

int32_t TvD3DPaletteUnlock(void*, void* in, int32_t) {
    auto* r = static_cast<TvRaster*>(in);
    TvD3DRasterData* rd = Data(r);
    // No copy means that the palette is not locked.
    if (!r->palette) return 0;
    const auto* copy = reinterpret_cast<const uint32_t*>(r->palette);
    const int32_t count = PaletteCount(r);
    // The whole copy is written back, changed or not, by the reverse of the packing in
    // TvD3DPaletteLock. The copy is freed even when there is no palette to write to.
    if (count > 0 && rd->palette) {
        PALETTEENTRY entries[256];
        for (int32_t i = 0; i < count; ++i)
            entries[i] = {uint8_t(copy[i] >> 16), uint8_t(copy[i] >> 8), uint8_t(copy[i]),
                          uint8_t(copy[i] >> 24)};
        rd->palette->SetEntries(0, 0, DWORD(count), entries);
    }
    TvFree(r->palette);
    r->palette = nullptr;
    return 1;
}

namespace {

// What an image's alpha asks of a texture format: 0 translucent, 1 masked, 2 opaque.
// Translucent anywhere makes 0, else a clear texel anywhere makes 1. Each row is walked whole
// without branches (so that the compiler can take many texels a step), and the walk stops at
// the first translucent row.
constexpr uint32_t kTranslucent = 1, kClear = 2;

// One texel's alpha: translucent from 0x10 to `top`, clear up to 0x0F.
constexpr uint32_t AlphaBits(uint32_t a, uint32_t top) {
    // One unsigned comparison tests both ends of the range, because values below 0x10 wrap round
    // to huge ones. With top 0xEF, 0x80 gives 0x70 <= 0xDF and is translucent; 0x05 wraps and
    // counts only as clear; 0xFF gives 0xEF, which is too large, and sets neither bit.
    return (a - 0x10u <= top - 0x10u ? kTranslucent : 0) | (a <= 0x0Fu ? kClear : 0);
}

// The kind from each row's texels' bits, or-ed together by `rowBits(row)`.
template <class RowBits>
int32_t KindOfRows(const TvImage* image, RowBits rowBits) {
    int32_t kind = 2;
    for (int32_t y = 0; y < image->height; ++y) {
        const uint32_t seen = rowBits(image->pixels + size_t(y) * size_t(image->stride));
        if (seen & kTranslucent) return 0;
        if (seen & kClear) kind = 1;
    }
    return kind;
}

int32_t AlphaKind(const TvImage* image) {
    // An image with no pixels or no area counts as opaque.
    if (!image->pixels || image->width <= 0 || image->height <= 0) return 2;
    const int32_t width = image->width;
    if (image->depth == 8 && image->palette) {
        // What each palette index makes, looked up per texel.
        uint8_t of[256];
        // All 256 entries are read, so the palette must be that long even if the image uses fewer.
        // Palette alphas from 0xF0 up count as opaque, while 32-bit texels need the full 0xFF.
        for (int32_t i = 0; i < 256; ++i)
            of[i] = uint8_t(AlphaBits(image->palette[i].alpha, 0xEFu));
        return KindOfRows(image, [&](const uint8_t* row) {
            uint32_t seen = 0;
            for (int32_t x = 0; x < width; ++x)
                seen |= of[row[x]];
            return seen;
        });
    }
    if (image->depth != 32) return 2;
    // A texel's four bytes (red, green, blue, alpha) read as one word.
    constexpr int kAlphaShift = std::endian::native == std::endian::little ? 24 : 0;
    return KindOfRows(image, [&](const uint8_t* row) {
        uint32_t seen = 0;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t texel;
            // Copying the bytes avoids any demand on the row's alignment.
            std::memcpy(&texel, row + size_t(x) * 4, 4);
            seen |= AlphaBits((texel >> kAlphaShift) & 0xFFu, 0xFEu);
        }
        return seen;
    });
}

} // namespace

int32_t TvD3DImageRasterFormat(void* out, void* in, int32_t number) {
    TvD3DDriverState& d = D();
    auto* r = static_cast<TvRaster*>(out);
    const auto* image = static_cast<const TvImage*>(in);
    const uint32_t flags = uint32_t(number);
    r->width = image->width;
    r->height = image->height;
    // Depth 0 lets the later create call take the depth from the format chosen here.
    r->depth = 0;
    r->type = uint8_t(flags & kTvRasterTypeMask);
    r->createFlags = uint8_t(flags & 0xF8);
    if (r->type <= kTvRasterTypeCamera) return 1;
    if (r->type != kTvRasterTypeTexture) return FormatError() ? 1 : 0;

    // The alpha kind is the first index into the table of defaults, and 8-bit images use a
    // separate slot from other depths.
    const int32_t kind = AlphaKind(image);
    const TvD3DTextureFormat* fmt = d.defaults.alpha[kind][image->depth == 8 ? 2 : 0];
    // FormatError returns false, so this reports the error and returns 0.
    if (!fmt) return FormatError() ? 1 : 0;
    // Mip levels are dropped without an error when the device's filter capabilities include none
    // of these bits.
    const bool mip =
        (flags & kTvRasterFormatMipMap) && (d.caps.dpcTriCaps.dwTextureFilterCaps & 0x3C);
    r->format = uint8_t((fmt->code >> 8) | (mip ? 0x80 : 0));

    const D3DDEVICEDESC& c = d.caps;
    // An upper limit of 0 means that the device gives none. The lower limit is applied last, so it
    // wins if the two conflict.
    auto clamp = [](int32_t v, DWORD lo, DWORD hi) {
        if (hi && v > int32_t(hi)) v = int32_t(hi);
        if (v < int32_t(lo)) v = int32_t(lo);
        return v;
    };
    r->width = clamp(r->width, c.dwMinTextureWidth, c.dwMaxTextureWidth);
    r->height = clamp(r->height, c.dwMinTextureHeight, c.dwMaxTextureHeight);
    if (mip || (c.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_POW2)) {
        // Rounds down to a power of two: 300 gives 256, because p doubles while it is at most 150.
        // Comparing with v / 2 keeps the shift from overflowing.
        auto floorPow2 = [](int32_t v) {
            int32_t p = 1;
            while (v > 0 && p <= v / 2)
                p <<= 1;
            return v > 0 ? p : 0;
        };
        r->width = floorPow2(r->width);
        r->height = floorPow2(r->height);
    }
    if (c.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        r->width = r->height = std::min(r->width, r->height);
    return 1;
}

int32_t TvD3DImageFromRaster(void* out, void* in, int32_t) {
    auto* image = static_cast<TvImage*>(out);
    auto* r = static_cast<TvRaster*>(in);
    // The caller provides the pixel memory; nothing is allocated here.
    if (!image->pixels) return 0;
    if (image->depth != 32) {
        TvErrorReport(0, E_TV_IMAGEDEPTH);
        return 0;
    }
    uint8_t* pixels = nullptr;
    if (!TvD3DRasterLock(&pixels, r, 2)) return 0;
    const DDPIXELFORMAT pf = Data(r)->format ? Data(r)->format->format : DDPIXELFORMAT{};
    const int32_t bpp = (r->depth + 7) / 8;
    if (bpp >= 2 && bpp <= 4) {
        // Only the area that both have in common is copied. Nothing is scaled, and image pixels
        // beyond the raster keep their contents.
        const int32_t width = std::min(image->width, r->width);
        const int32_t height = std::min(image->height, r->height);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* src = pixels + size_t(y) * size_t(r->stride);
            auto* dst =
                reinterpret_cast<TvRGBA*>(image->pixels + size_t(y) * size_t(image->stride));
            for (int32_t x = 0; x < width; ++x) {
                // Starts at zero because fewer than four bytes may be copied in, and the rest must
                // not hold leftovers.
                uint32_t p = 0;
                std::memcpy(&p, src + x * bpp, size_t(bpp));
                dst[x] = TvD3DPixelFormatToRGBA(pf, p);
            }
        }
    }
    TvD3DRasterUnlock(nullptr, r, 0);
    return 1;
}

int32_t TvD3DShowRaster(void* out, void* in, int32_t flags) {
    TvD3DDriverState& d = D();
    auto* r = static_cast<TvRaster*>(out);
    if (!d.primary) return 0;
    // Full-screen mode flips the primary surface and ignores both the raster and the window.
    // Without bit 1 the flip does not wait for the vertical blank.
    if (d.fullScreen) {
        const DWORD flip = DDFLIP_WAIT | ((flags & 1) ? 0 : DDFLIP_NOVSYNC);
        if (FAILED(d.primary->Flip(nullptr, flip))) return 0;
        // Makes the next TvD3DCameraBeginUpdate wait until the flip is done.
        d.flipPending = true;
        return 1;
    }
    auto window = static_cast<HWND>(in);
    // The primary surface covers the screen, so the window's client corner is turned into screen
    // coordinates. Both rectangles have the raster's size, so the copy is not scaled.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    RECT dst = {origin.x, origin.y, origin.x + r->width, origin.y + r->height};
    RECT src = {r->offsetX, r->offsetY, r->offsetX + r->width, r->offsetY + r->height};
    // The clipper is pointed at the window on each call, since the window may differ from the last
    // one.
    if (!d.clipper || FAILED(d.clipper->SetHWnd(0, window))) return 0;
    TvD3DRasterData* rd = Data(r);
    return SUCCEEDED(d.primary->Blt(&dst, rd->surface, &src, DDBLT_WAIT, nullptr)) ? 1 : 0;
}

int32_t TvD3DSetReplayOrder(void*, void*, int32_t flag) {
    // Stores 2 for a non-zero flag and 1 for zero, so after a call the setting is never 0.
    D().replayOrder = flag ? 2 : 1;
    return 1;
}

// Pairs each standard function's number with the driver's version. The numbers are how the engine
// names the operations, so an entry keeps its number even if its place in the table changes.
const TvD3DStandardPair TvD3DStandardPairs[] = {
    {1, TvD3DCameraBeginUpdate}, {2, TvD3DColourToPixel},    {3, TvD3DPixelToColour},
    {4, TvD3DRasterCreate},      {5, TvD3DRasterDestroy},    {6, TvD3DImageFromRaster},
    {7, TvD3DRasterFromImage},   {8, TvD3DTextureSetRaster}, {9, TvD3DImageRasterFormat},
    {10, TvD3DCameraEndUpdate},  {11, TvD3DSetContext},      {12, TvD3DSubRaster},
    {13, TvD3DClearRect},        {14, TvD3DClearAll},        {15, TvD3DRasterLock},
    {16, TvD3DRasterUnlock},     {17, TvD3DRenderKeyed},     {18, TvD3DRenderScaled},
    {19, TvD3DRenderPlain},      {20, TvD3DShowRaster},      {21, TvD3DCameraClear},
    {22, TvD3DSetReplayOrder},   {23, TvD3DBuildMeshes},     {24, TvD3DPaletteLock},
    {25, TvD3DPaletteUnlock},    {26, TvD3DNativeTextureSize}, {27, TvD3DNativeTextureRead},
    {28, TvD3DNativeTextureWrite},
};
// Taken from the table's size, so it follows when an entry is added.
const int32_t TvD3DNumStandardPairs =
    int32_t(sizeof TvD3DStandardPairs / sizeof TvD3DStandardPairs[0]);
