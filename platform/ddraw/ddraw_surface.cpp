/*
 * Keeps each DirectDraw surface in two copies, a block of memory and an OpenGL texture, and moves
 * pixels between them only when the stale side is needed. cpuValid_ and gpuValid_ say which copy
 * is current; EnsureCpu and EnsureGpu bring one up to date from the other. Whole-surface clears
 * are only noted and carried out later, and after a flip the back buffer's pixels may rest in the
 * front's texture, so GPU writes first go through BeforeGpuWrite to settle or drop such waiting
 * work. Blt, Flip and Lock are built on these steps.
 */
#include "platform/ddraw/ddraw_surface.h"

#include "platform/ddraw/ddraw_gl.h"
#include "platform/ddraw/ddraw_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int g_liveObjects = 0;
// Sum of the memory_ sizes of living surfaces not marked as system memory; the constructor adds
// and the destructor subtracts.
uint64_t g_videoBytes = 0;

constexpr DWORD kMaxSurfaceSide = 4096;
constexpr DWORD kMaxTextureSide = 1024;

// At least one colour mask must be set, so an 8-bit format that gives no masks is refused.
bool IsRgbFormat(const DDPIXELFORMAT& f) {
    if (!(f.dwFlags & DDPF_RGB) || (f.dwFlags & 0x1838)) return false;
    DWORD bits = f.dwRGBBitCount;
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           (f.dwRBitMask | f.dwGBitMask | f.dwBBitMask) != 0;
}

bool IsZFormat(const DDPIXELFORMAT& f) {
    DWORD bits = f.dwZBufferBitDepth;
    return (f.dwFlags & DDPF_ZBUFFER) && (bits == 16 || bits == 24 || bits == 32);
}

// DXT counts as usable here for any colour surface; Create turns it down later for those that are
// not textures.
bool Usable(const DDPIXELFORMAT& f, bool z) {
    return z ? IsZFormat(f) : IsRgbFormat(f) || DDrawIsDxt(f);
}

bool VideoMemory(const DDSURFACEDESC2& d) {
    return !(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
}

} // namespace

void DDrawCountObject(int delta) {
    // The release below runs only on the step down to zero, so a count that merely starts at zero
    // does not trigger it.
    g_liveObjects += delta;
    // With the last object gone the OpenGL side lets go of everything it holds.
    if (delta < 0 && g_liveObjects == 0) DDrawGlRelease();
}
int DDrawLiveObjects() {
    return g_liveObjects;
}
uint64_t DDrawVideoBytesInUse() {
    return g_videoBytes;
}

// ---- Creation ----

DDrawSurface::DDrawSurface(const std::shared_ptr<DDrawDisplay>& display, DDrawRole role,
                           const DDSURFACEDESC2& desc)
    : display_(display), role_(role), desc_(desc) {
    // The stored description is completed here, whatever the caller filled in: structure sizes,
    // pitch or linear size, and the flags that tell a reader which fields count. Lock hands it out
    // as it stands.
    DDPIXELFORMAT& f = desc_.ddpfPixelFormat;
    f.dwSize = sizeof(DDPIXELFORMAT);
    desc_.dwSize = sizeof(DDSURFACEDESC2);
    desc_.lpSurface = nullptr;
    size_t bytes;
    if (DDrawIsDxt(f)) {
        // A compressed surface has no row pitch; its size is that of its blocks, and the flags
        // name the linear size instead of the pitch.
        bytes = DDrawDxtLevelSize(f.dwFourCC, desc_.dwWidth, desc_.dwHeight);
        desc_.dwLinearSize = static_cast<DWORD>(bytes);
        desc_.dwFlags = (desc_.dwFlags & ~DDSD_PITCH) | DDSD_LINEARSIZE;
    } else {
        // Rows padded to 4 bytes, as display memory usually is.
        int bpp = role == DDrawRole::ZBuffer ? static_cast<int>((f.dwZBufferBitDepth + 7) / 8)
                                             : DDrawBytesPerPixel(f);
        // Rounds up to a multiple of 4: 5 pixels of 3 bytes take 15 bytes and get a pitch of 16.
        // Every later access to a row must step by this pitch, not by width times pixel size.
        DWORD pitch = (desc_.dwWidth * static_cast<DWORD>(bpp) + 3) & ~3u;
        desc_.lPitch = static_cast<LONG>(pitch);
        desc_.dwFlags = (desc_.dwFlags & ~DDSD_LINEARSIZE) | DDSD_PITCH;
        bytes = static_cast<size_t>(pitch) * desc_.dwHeight;
    }
    desc_.dwFlags |= DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    memory_.assign(bytes, 0);
    // Charged under the same condition and with the same size as the destructor takes off, so
    // neither the system memory flag nor the size of memory_ may change during the surface's life.
    if (VideoMemory(desc_)) g_videoBytes += bytes;
}

DDrawSurface::~DDrawSurface() {
    if (VideoMemory(desc_)) g_videoBytes -= memory_.size();
    // The root owns its back buffer or mip levels and deletes them whatever their reference count.
    // Release does not delete a member while its root_ is set, so this is where they end.
    for (DDrawSurface* member : chain_) {
        member->root_ = nullptr;
        delete member;
    }
    // Attached z-buffers are held by reference and may outlive this surface. The back pointer is
    // cleared first, and only if it still names this surface, since a shared z-buffer may have
    // been attached to another one since.
    for (DDrawSurface* s : attached_) {
        if (s->zOwner_ == this) s->zOwner_ = nullptr;
        s->Release();
    }
    if (palette_) palette_->Release();
    if (clipper_) clipper_->Release();
    DDrawGlDeleteTexture(gl_);
    // The cached copy kept by DrawThroughGl for this surface as a source has a texture apart from
    // gl_.
    DDrawGlDeleteTexture(blit_.texture);
}

// Sorts a request by its caps in a fixed order, the first match deciding: primary, z-buffer,
// texture, then render target or plain surface. It works on a copy of the description, so the
// caller's own stays as it was, and *out stays null on failure once it has been checked.
HRESULT DDrawSurface::Create(const std::shared_ptr<DDrawDisplay>& display, const DDSURFACEDESC2& in,
                             DDrawSurface** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(in.dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
    DDSURFACEDESC2 d = in;
    DWORD caps = d.ddsCaps.dwCaps;
    if (caps & DDSCAPS_NONLOCALVIDMEM) return DDERR_OUTOFVIDEOMEMORY; // none on this display

    DDPIXELFORMAT display565 = DDrawRgbFormat(16, 0, 5, 6, 5);
    // Size and pixel format of a primary come from the display; what the caller gave for them is
    // overwritten.
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        d.dwWidth = display->width;
        d.dwHeight = display->height;
        d.ddpfPixelFormat = display565;
        bool flip = (caps & DDSCAPS_FLIP) != 0;
        if (flip && (!(d.dwFlags & DDSD_BACKBUFFERCOUNT) || d.dwBackBufferCount < 1))
            return DDERR_INVALIDPARAMS;
        d.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
        if (flip) d.ddsCaps.dwCaps |= DDSCAPS_FRONTBUFFER;
        auto* primary = new DDrawSurface(display, DDrawRole::Primary, d);
        if (flip) {
            // The back buffer takes over the primary's completed description, with the caps that
            // mark the front exchanged for the back buffer's. GetAttachedSurface finds it by those
            // caps.
            DDSURFACEDESC2 b = d;
            b.dwFlags &= ~DDSD_BACKBUFFERCOUNT;
            b.dwBackBufferCount = 0;
            b.ddsCaps.dwCaps =
                (d.ddsCaps.dwCaps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) |
                DDSCAPS_BACKBUFFER;
            auto* back = new DDrawSurface(display, DDrawRole::BackBuffer, b);
            back->root_ = primary;
            back->refs_ = 0; // held by its chain, not by a caller
            // next_ is the link that Flip and GetAttachedSurface follow, chain_ the list by which
            // the primary owns it.
            primary->next_ = back;
            primary->chain_.push_back(back);
        }
        *out = primary;
        return DD_OK;
    }

    // Both sides must be given and lie within 1 to 4096; textures are held to 1024 further down.
    if ((d.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || !d.dwWidth ||
        !d.dwHeight || d.dwWidth > kMaxSurfaceSide || d.dwHeight > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    const bool z = (caps & DDSCAPS_ZBUFFER) != 0;
    // A colour surface without a format takes that of the display, 16-bit 565. A z-buffer has no
    // such default.
    if (!(d.dwFlags & DDSD_PIXELFORMAT)) {
        if (z) return DDERR_INVALIDPIXELFORMAT;
        d.ddpfPixelFormat = display565;
    }
    if (!Usable(d.ddpfPixelFormat, z)) return DDERR_INVALIDPIXELFORMAT;

    if (z) {
        *out = new DDrawSurface(display, DDrawRole::ZBuffer, d);
        return DD_OK;
    }
    if (caps & DDSCAPS_TEXTURE) {
        if (d.dwWidth > kMaxTextureSide || d.dwHeight > kMaxTextureSide) return DDERR_INVALIDPARAMS;
        DWORD levels = 1;
        if ((d.dwFlags & DDSD_MIPMAPCOUNT) && (caps & DDSCAPS_MIPMAP)) {
            // The longest chain halves the larger side down to 1: 256 x 64 allows 9 levels, 256,
            // 128 and so on to 1. A request for more, or for none, is refused.
            DWORD most = 1;
            for (DWORD side = std::max(d.dwWidth, d.dwHeight); side > 1; side >>= 1)
                ++most;
            levels = d.dwMipMapCount;
            if (levels < 1 || levels > most) return DDERR_INVALIDPARAMS;
        } else {
            // Without both the flag and the cap the texture has a single level, and its
            // description is made to say so.
            d.dwFlags &= ~DDSD_MIPMAPCOUNT;
            d.ddsCaps.dwCaps &= ~DDSCAPS_MIPMAP;
        }
        d.dwMipMapCount = levels;
        auto* top = new DDrawSurface(display, DDrawRole::Texture, d);
        DDrawSurface* previous = top;
        for (DWORD k = 1; k < levels; ++k) {
            DDSURFACEDESC2 l = d;
            // The shorter side reaches 1 first and must stay there: level 7 of 256 x 64 is 2 x 1,
            // since 64 >> 7 would give 0.
            l.dwWidth = std::max<DWORD>(1, d.dwWidth >> k);
            l.dwHeight = std::max<DWORD>(1, d.dwHeight >> k);
            // Each level reports the levels from itself downwards: of 9 in all, level 1 says 8.
            l.dwMipMapCount = levels - k;
            // The system memory flag is carried over so that the level is counted, or left out of
            // the count, like its top.
            l.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX |
                               (d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
            auto* level = new DDrawSurface(display, DDrawRole::Texture, l);
            level->root_ = top;
            level->refs_ = 0;
            // Levels are appended in order, so level k is chain_[k - 1], which GpuTexture relies
            // on. All of them point to the top as root_, while next_ leads from one level to the
            // next smaller one.
            top->chain_.push_back(level);
            previous->next_ = level;
            previous = level;
        }
        *out = top;
        return DD_OK;
    }
    // Past this point the surface would be a render target or a plain one, and compressed blocks
    // are accepted for textures alone.
    if (DDrawIsDxt(d.ddpfPixelFormat)) return DDERR_INVALIDPIXELFORMAT;
    DDrawRole role = (caps & DDSCAPS_3DDEVICE) ? DDrawRole::RenderTarget : DDrawRole::Plain;
    *out = new DDrawSurface(display, role, d);
    return DD_OK;
}

// The cast is unchecked: the pointer must come from an object of this class. A null pointer stays
// null.
DDrawSurface* DDrawSurface::FromTexture(IDirect3DTexture2* texture) {
    return static_cast<DDrawSurface*>(texture);
}

DDrawSurface* DDrawSurface::FromSurface(IDirectDrawSurface4* surface) {
    return static_cast<DDrawSurface*>(surface);
}

// ---- IUnknown ----

HRESULT DDrawSurface::QueryInterface(REFIID iid, void** out) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // IUnknown is answered with the surface interface, so that asking for it gives the same
    // pointer each time, as COM requires for comparing objects.
    if (iid == IID_IUnknown || iid == IID_IDirectDrawSurface4) {
        *out = static_cast<IDirectDrawSurface4*>(this);
    } else if (iid == IID_IDirect3DTexture2) {
        // The texture interface exists for the texture role only, mip levels included.
        if (role_ != DDrawRole::Texture) return E_NOINTERFACE;
        *out = static_cast<IDirect3DTexture2*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return DD_OK;
}

ULONG DDrawSurface::Release() {
    if (!refs_) return 0; // a chain member already at 0 waits for its chain
    ULONG left = --refs_;
    // A chain member that reaches 0 stays alive, because its root still owns it and can hand it
    // out again through GetAttachedSurface.
    if (!left && !root_) delete this;
    return left;
}

// ---- Attachments ----

HRESULT DDrawSurface::AddAttachedSurface(IDirectDrawSurface4* surface) {
    if (!surface || surface == this) return DDERR_INVALIDPARAMS;
    DDrawSurface* s = FromSurface(surface);
    // Only a z-buffer can be attached, and only to a surface that can be drawn into. Back buffers
    // and mip levels are linked by Create instead.
    if (s->role_ != DDrawRole::ZBuffer || !IsColorTarget()) return DDERR_INVALIDCAPS;
    if (s->Width() != Width() || s->Height() != Height()) return DDERR_INVALIDPARAMS;
    // Attaching the same pair again (a target rebuilt on the same rasters) changes nothing; a
    // z-buffer may serve several colour surfaces of its size, one colour surface one z-buffer.
    if (AttachedZ() == s) return DD_OK;
    if (AttachedZ()) return DDERR_SURFACEALREADYATTACHED;
    s->AddRef();
    // The z-buffer remembers the colour surface it was attached to last, and its clears are issued
    // together with that one. The reference taken above is given back in the destructor.
    s->zOwner_ = this;
    attached_.push_back(s);
    return DD_OK;
}

HRESULT DDrawSurface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) {
    if (!caps || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    auto matches = [caps](DDrawSurface* s) {
        // Every requested cap must be present, though the surface may have more. A request with no
        // caps set therefore matches the first candidate.
        return s && (s->desc_.ddsCaps.dwCaps & caps->dwCaps) == caps->dwCaps;
    };
    // The chain link goes before attached surfaces. Asking a top texture level for its mip caps
    // gives the next level, and repeating the question on each result walks down the chain.
    DDrawSurface* found = matches(next_) ? next_ : nullptr;
    for (DDrawSurface* s : attached_)
        if (!found && matches(s)) found = s;
    if (!found) return DDERR_NOTFOUND;
    // The caller receives a reference of its own and has to release it.
    found->AddRef();
    *out = found;
    return DD_OK;
}

DDrawSurface* DDrawSurface::AttachedZ() const {
    for (DDrawSurface* s : attached_)
        if (s->role_ == DDrawRole::ZBuffer) return s;
    return nullptr;
}

bool DDrawSurface::IsColorTarget() const {
    return role_ == DDrawRole::Primary || role_ == DDrawRole::BackBuffer ||
           role_ == DDrawRole::RenderTarget;
}

bool DDrawSurface::HasAlpha() const {
    const DDPIXELFORMAT& f = desc_.ddpfPixelFormat;
    // Any DXT format counts as having alpha, DXT1 too, since its blocks can hold transparent
    // texels.
    return DDrawIsDxt(f) || ((f.dwFlags & DDPF_ALPHAPIXELS) && f.dwRGBAlphaBitMask);
}

// ---- Description, lock ----

HRESULT DDrawSurface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = desc_;
    desc->lpSurface = nullptr;
    return DD_OK;
}

// A null rectangle means the whole surface. Right and bottom are exclusive, so on a surface 640
// wide right may be 640; an empty or reversed rectangle fails and leaves out unwritten.
bool DDrawSurface::ValidRect(const RECT* rect, RECT* out) const {
    RECT r = {0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return false;
        r = *rect;
    }
    *out = r;
    return true;
}

HRESULT DDrawSurface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (locked_) return DDERR_SURFACEBUSY;
    RECT r;
    // The checks come before any state changes, so a refused lock leaves the surface unlocked.
    if (!ValidRect(rect, &r)) return DDERR_INVALIDRECT;
    if (rect && DDrawIsDxt(Format())) return DDERR_INVALIDPARAMS;
    // May read the pixels back from OpenGL, since the caller gets a pointer straight into memory_.
    if (!EnsureCpu()) return DDERR_GENERIC;
    locked_ = true;
    // Kept for Unlock, which decides by them whether the memory may have changed.
    lockFlags_ = flags;
    *desc = desc_;
    size_t offset = 0;
    if (!DDrawIsDxt(Format())) {
        int bpp = role_ == DDrawRole::ZBuffer
                      ? static_cast<int>((Format().dwZBufferBitDepth + 7) / 8)
                      : DDrawBytesPerPixel(Format());
        // Points at the first pixel of the rectangle: left 10, top 2 with a pitch of 1280 and 2
        // bytes per pixel gives 2560 + 20 = 2580. The pitch stays that of the whole surface, so
        // the caller steps rows as usual.
        offset = static_cast<size_t>(r.top) * static_cast<size_t>(desc_.lPitch) +
                 static_cast<size_t>(r.left) * static_cast<size_t>(bpp);
    }
    desc->lpSurface = memory_.data() + offset;
    return DD_OK;
}

HRESULT DDrawSurface::Unlock(RECT*) {
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    // A read-only lock leaves the OpenGL copy as good as it was, so nothing has to be uploaded or
    // shown. After a writing lock the whole surface counts as changed, even if only a rectangle
    // was locked.
    if (!(lockFlags_ & DDLOCK_READONLY)) {
        MemoryWritten();
        cpuValid_ = true;
        PresentIfVisible({0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())});
    }
    return DD_OK;
}

HRESULT DDrawSurface::SetClipper(IDirectDrawClipper* clipper) {
    auto* c = static_cast<DDrawClipper*>(clipper);
    // The new clipper is referenced before the old one is released; with both the same object, the
    // other order could destroy it in between.
    if (c) c->AddRef();
    if (clipper_) clipper_->Release();
    clipper_ = c;
    // The clipper's window becomes the one the display presents to, and PresentIfVisible shows
    // nothing until a window is set. A null clipper leaves the last window in place.
    if (c && c->Window()) display_->window = c->Window();
    return DD_OK;
}

HRESULT DDrawSurface::SetPalette(IDirectDrawPalette* palette) {
    auto* p = static_cast<DDrawPalette*>(palette);
    // Referenced before the old one is released, for the same reason as in SetClipper.
    if (p) p->AddRef();
    if (palette_) palette_->Release();
    palette_ = p;
    return DD_OK;
}

// ---- Memory and OpenGL copies ----

DWORD DDrawSurface::ZMax() const {
    DWORD bits = Format().dwZBufferBitDepth;
    // The 32-bit case stands apart because shifting a 32-bit value by 32 is undefined. 16 bits
    // give 65535.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Makes memory_ current by reading the texture back, encoded in the surface's own format. It fails
// when the memory is stale and there is no texture to read from.
bool DDrawSurface::EnsureCpu() {
    if (cpuValid_) return true;
    if (!gl_) return false;
    // A noted clear is not yet in the texture; it has to be carried out before the read, or the
    // old picture would come back.
    ApplyPendingFill();
    ApplyPendingDepth();
    DDrawNearestRounding nearest;
    const DWORD w = Width(), h = Height();
    const size_t pitch = static_cast<size_t>(desc_.lPitch);
    if (role_ == DDrawRole::ZBuffer) {
        std::vector<float> depth(static_cast<size_t>(w) * h);
        DDrawGlReadDepth(gl_, static_cast<int>(w), static_cast<int>(h), depth.data());
        int bpp = static_cast<int>((Format().dwZBufferBitDepth + 7) / 8);
        double zmax = ZMax();
        for (DWORD y = 0; y < h; ++y)
            for (DWORD x = 0; x < w; ++x) {
                // Scales 0..1 to the integer range and rounds to nearest: 0.5 in 16 bits gives
                // 32767.5 + 0.5 = 32768. The arithmetic is in double because a float cannot hold
                // 4294967295 exactly.
                double v = std::clamp<double>(depth[y * w + x], 0.0, 1.0) * zmax + 0.5;
                DDrawStorePixel(&memory_[y * pitch + x * static_cast<size_t>(bpp)], bpp,
                                static_cast<uint32_t>(v));
            }
    } else {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        // Reads through PixelTexture instead of gl_, as a back buffer's picture may lie in the
        // front's texture after a flip.
        DDrawGlReadRgba(PixelTexture(), static_cast<int>(w), static_cast<int>(h), rgba.data());
        for (DWORD y = 0; y < h; ++y)
            DDrawEncodeRow(Format(), &rgba[static_cast<size_t>(y) * w * 4], w, &memory_[y * pitch]);
    }
    cpuValid_ = true;
    return true;
}

// Makes the texture current from memory_, creating it on first use. Mip textures do not come this
// way; GpuTexture builds theirs with all levels.
bool DDrawSurface::EnsureGpu() {
    DDrawNearestRounding nearest;
    const DWORD w = Width(), h = Height();
    if (!gl_) {
        gl_ = DDrawGlCreateTexture(role_ == DDrawRole::ZBuffer ? DDRAW_GL_DEPTH
                                                               : DDRAW_GL_COLOR_TARGET,
                                   static_cast<int>(w), static_cast<int>(h), 1);
        if (!gl_) return false;
        gpuValid_ = false;
    }
    if (gpuValid_) return true;
    // The upload replaces the whole texture, so clears still waiting for it are dropped. On a
    // primary this also lets the back buffer fetch its pixels out of this texture before they are
    // overwritten.
    BeforeGpuWrite(true);
    const size_t pitch = static_cast<size_t>(desc_.lPitch);
    if (role_ == DDrawRole::ZBuffer) {
        std::vector<float> depth(static_cast<size_t>(w) * h);
        int bpp = static_cast<int>((Format().dwZBufferBitDepth + 7) / 8);
        double zmax = ZMax();
        for (DWORD y = 0; y < h; ++y)
            for (DWORD x = 0; x < w; ++x)
                depth[y * w + x] = static_cast<float>(
                    DDrawLoadPixel(&memory_[y * pitch + x * static_cast<size_t>(bpp)], bpp) / zmax);
        DDrawGlWriteDepth(gl_, static_cast<int>(w), static_cast<int>(h), depth.data());
    } else {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        // No key is applied here: on a target the key colour is an ordinary pixel. It matters when
        // a surface serves as a source, and GpuTexture and Copy see to that.
        for (DWORD y = 0; y < h; ++y)
            DDrawDecodeRow(Format(), &memory_[y * pitch], w, &rgba[static_cast<size_t>(y) * w * 4],
                           false, 0);
        DDrawGlUploadRgba(gl_, 0, static_cast<int>(w), static_cast<int>(h), rgba.data());
    }
    gpuValid_ = true;
    return true;
}

// The texture to draw into or copy from, with waiting clears and borrowed pixels settled first; 0
// for textures, for plain surfaces and on failure. Writing to it makes memory_ stale, which the
// writer has to record, as Copy does with cpuValid_.
uint32_t DDrawSurface::GpuTarget() {
    if (role_ != DDrawRole::ZBuffer && !IsColorTarget()) return 0;
    if (!EnsureGpu()) return 0;
    // Drawn into or copied from: the pixels are wanted in this texture.
    BeforeGpuWrite(false);
    return gl_;
}

// Hands out the depth texture without carrying out a waiting depth clear. The clear stays noted,
// so the texture may still hold older depths; GpuTarget is the call for a depth buffer whose
// values matter.
uint32_t DDrawSurface::GpuDepthUnused() {
    if (role_ != DDrawRole::ZBuffer || !EnsureGpu()) return 0;
    return gl_;
}

void DDrawSurface::TakeBackPixels() {
    // Flip alone sets this flag, and only on a back buffer, so root_ is the primary whose texture
    // holds the pixels.
    if (!pixelsInFront_) return;
    pixelsInFront_ = false;
    const RECT whole = {0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
    DDrawGlCopyColor(root_->gl_, whole, gl_, whole);
}

// To be called before anything changes gl_. Pass whole as true only if every pixel is about to be
// replaced: waiting clears and borrowed pixels are then forgotten, which saves a copy or a clear
// whose result would not be seen.
void DDrawSurface::BeforeGpuWrite(bool whole) {
    // The front's texture may be the only place with the back buffer's picture, so that is moved
    // out before the front changes.
    if (role_ == DDrawRole::Primary && next_) next_->TakeBackPixels();
    if (whole) {
        pixelsInFront_ = false;
        fillPending_ = false;
        depthPending_ = false;
    } else {
        // A waiting clear and borrowed pixels do not occur together: a whole clear drops the
        // borrowed pixels, and Flip carries out the clear before lending them.
        TakeBackPixels();
        ApplyPendingFill();
        ApplyPendingDepth();
    }
}

void DDrawSurface::ApplyPendingFill() {
    if (!fillPending_) return;
    fillPending_ = false;
    DDrawSurface* z = AttachedZ();
    const RECT whole = {0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
    // The z texture is only bound along with the colour; its depths stay, since the depth part of
    // the call is off. It is left out while its GPU copy is stale.
    DDrawGlClear(gl_, z && z->gpuValid_ ? z->gl_ : 0, static_cast<int>(Width()),
                 static_cast<int>(Height()), whole, true, pendingFill_, false, 0);
}

// The counterpart for z-buffers: depth is cleared with the owner's colour texture bound but not
// touched.
void DDrawSurface::ApplyPendingDepth() {
    if (!depthPending_) return;
    depthPending_ = false;
    const uint8_t none[4] = {};
    const RECT whole = {0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())};
    DDrawGlClear(zOwner_ && zOwner_->gpuValid_ ? zOwner_->gl_ : 0, gl_, static_cast<int>(Width()),
                 static_cast<int>(Height()), whole, false, none, true, pendingDepth_);
}

// Clears a rectangle on the GPU side. A clear of the whole surface is only noted, so that several
// in a row cost one and a flip or full copy that follows can settle or drop it; a smaller
// rectangle is cleared at once.
void DDrawSurface::GpuClear(const RECT& rect, bool color, const uint8_t rgba[4], bool depth,
                            float z) {
    // For a stale texture this uploads memory_ first, as a partial clear has to keep the pixels
    // around it.
    if (!EnsureGpu()) return;
    // Cleared through the colour and z pair that drawing uses, when both are on the GPU.
    DDrawSurface* partner = role_ == DDrawRole::ZBuffer ? zOwner_ : AttachedZ();
    uint32_t other = partner && partner->gpuValid_ ? partner->gl_ : 0;
    // A format without alpha keeps alpha 1 (see DDrawGlDrawState).
    const uint8_t fill[4] = {rgba[0], rgba[1], rgba[2], HasAlpha() ? rgba[3] : uint8_t(255)};
    rgba = fill;
    if (role_ != DDrawRole::ZBuffer) {
        // The rectangle may reach beyond the surface and still count as whole.
        const bool whole = color && rect.left <= 0 && rect.top <= 0 &&
                           rect.right >= static_cast<LONG>(Width()) &&
                           rect.bottom >= static_cast<LONG>(Height());
        BeforeGpuWrite(whole);
        if (whole) {
            fillPending_ = true;
            std::copy(rgba, rgba + 4, pendingFill_);
            // The memory is out of date from now on although OpenGL has not been called yet;
            // EnsureCpu carries out the noted clear before it reads.
            cpuValid_ = false;
            return;
        }
    }
    if (role_ == DDrawRole::ZBuffer && depth) {
        if (rect.left <= 0 && rect.top <= 0 && rect.right >= static_cast<LONG>(Width()) &&
            rect.bottom >= static_cast<LONG>(Height())) {
            depthPending_ = true;
            pendingDepth_ = z;
            cpuValid_ = false;
            return;
        }
        // An earlier whole clear must land before this partial one; applied later, it would wipe
        // the rectangle out again.
        ApplyPendingDepth();
    }
    // The role decides which half is cleared: a z-buffer does not touch its partner's colour, and
    // a colour surface does not touch the depth of its z-buffer.
    if (role_ == DDrawRole::ZBuffer)
        DDrawGlClear(other, gl_, static_cast<int>(Width()), static_cast<int>(Height()), rect, false,
                     rgba, depth, z);
    else
        DDrawGlClear(gl_, other, static_cast<int>(Width()), static_cast<int>(Height()), rect, color,
                     rgba, false, z);
    cpuValid_ = false;
}

// The texture to sample from, uploading just the levels whose memory changed. It belongs to the
// top level, and a lower level passes the request up, so callers get the same texture whichever
// level they hold.
uint32_t DDrawSurface::GpuTexture() {
    if (role_ != DDrawRole::Texture) return 0;
    if (root_) return root_->GpuTexture();
    const int levels = 1 + static_cast<int>(chain_.size());
    if (!gl_) {
        gl_ = DDrawGlCreateTexture(DDRAW_GL_TEXTURE, static_cast<int>(Width()),
                                   static_cast<int>(Height()), levels);
        if (!gl_) return 0;
    }
    for (int k = 0; k < levels; ++k) {
        DDrawSurface* level = k == 0 ? this : chain_[static_cast<size_t>(k - 1)];
        if (level->gpuValid_) continue;
        const DWORD w = level->Width(), h = level->Height();
        const DDPIXELFORMAT& f = level->Format();
        bool done = false;
        if (DDrawIsDxt(f)) {
            // The blocks go up as they are if OpenGL takes them; otherwise they are decoded to
            // RGBA below.
            done = DDrawGlUploadDxt(gl_, k, f.dwFourCC, static_cast<int>(w), static_cast<int>(h),
                                    level->memory_.data(), static_cast<int>(level->memory_.size()));
        }
        if (!done) {
            std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
            if (DDrawIsDxt(f)) {
                DDrawDecodeDxt(f.dwFourCC, level->memory_.data(), w, h, rgba.data());
            } else {
                const size_t pitch = static_cast<size_t>(level->desc_.lPitch);
                for (DWORD y = 0; y < h; ++y)
                    DDrawDecodeRow(f, &level->memory_[y * pitch], w,
                                   &rgba[static_cast<size_t>(y) * w * 4], IsKeyed(),
                                   desc_.ddckCKSrcBlt.dwColorSpaceLowValue);
            }
            DDrawGlUploadRgba(gl_, k, static_cast<int>(w), static_cast<int>(h), rgba.data());
        }
        level->gpuValid_ = true;
    }
    return gl_;
}

void DDrawSurface::PresentIfVisible(const RECT& rect) {
    // Only a primary without a flip chain (the windowed desktop) shows what is written to it.
    if (role_ != DDrawRole::Primary || next_ || !display_->window) return;
    if (!EnsureGpu()) return;
    // A whole fill may be merely noted so far and has to be in the texture before it is shown.
    ApplyPendingFill();
    // The last argument is the one that Flip derives from DDFLIP_NOVSYNC; false here shows a
    // windowed update without waiting.
    DDrawGlPresent(display_->window, gl_, static_cast<int>(Width()), static_cast<int>(Height()),
                   rect, false);
}

// ---- Blt and Flip ----

HRESULT DDrawSurface::Fill(const RECT& r, DWORD value, bool depth) {
    if (depth) {
        if (role_ != DDrawRole::ZBuffer) return DDERR_INVALIDPARAMS;
        uint8_t none[4] = {};
        // The fill value is a raw depth in the surface's own range: 65535 in a 16-bit buffer
        // becomes 65535 / 65535 = 1.0.
        GpuClear(r, false, none, true, static_cast<float>(static_cast<double>(value) / ZMax()));
        // GpuClear returns nothing; a missing texture is the sign that it could not work.
        return gl_ ? DD_OK : DDERR_GENERIC;
    }
    if (role_ == DDrawRole::ZBuffer || DDrawIsDxt(Format())) return DDERR_INVALIDPARAMS;
    // Render targets are filled in OpenGL, with the raw value turned into RGBA. Textures and plain
    // surfaces are filled in memory below, where the value can be stored unchanged.
    if (IsColorTarget()) {
        uint8_t rgba[4];
        DDrawPixelToRgba(Format(), value, rgba);
        GpuClear(r, true, rgba, false, 0);
        if (!gl_) return DDERR_GENERIC;
        PresentIfVisible(r);
        return DD_OK;
    }
    // Pixels outside the rectangle stay, so the memory must be current before the fill writes into
    // it.
    if (!EnsureCpu()) return DDERR_GENERIC;
    const int bpp = DDrawBytesPerPixel(Format());
    for (LONG y = r.top; y < r.bottom; ++y) {
        uint8_t* row = &memory_[static_cast<size_t>(y) * static_cast<size_t>(desc_.lPitch)];
        for (LONG x = r.left; x < r.right; ++x)
            DDrawStorePixel(row + static_cast<size_t>(x) * static_cast<size_t>(bpp), bpp, value);
    }
    MemoryWritten();
    return DD_OK;
}

namespace {

// The RGBA bytes of every value of a one- or two-byte pixel format, for the large blits of such
// surfaces (a full-screen picture each frame of a loading screen): built when a format is first
// met and kept while the same format comes again.
const uint8_t* SmallFormatRgbaTable(const DDrawPixelLayout& l, int bytesPerPixel) {
    // One table serves all surfaces and is rewritten when another format comes, so the returned
    // pointer is good only until the next call with a different layout.
    static struct {
        DDrawPixelLayout layout{};
        int bytes = 0;
        std::vector<uint8_t> rgba;
    } cache;
    const auto same = [](const DDrawChannel& a, const DDrawChannel& b) {
        return a.mask == b.mask && a.shift == b.shift && a.bits == b.bits;
    };
    if (cache.rgba.empty() || cache.bytes != bytesPerPixel || cache.layout.alpha != l.alpha ||
        !same(cache.layout.r, l.r) || !same(cache.layout.g, l.g) || !same(cache.layout.b, l.b) ||
        !same(cache.layout.a, l.a)) {
        // 256 values take 1 KB for one-byte pixels, 65536 values take 256 KB for two-byte ones.
        const uint32_t values = 1u << (8 * bytesPerPixel);
        cache.rgba.resize(size_t(values) * 4);
        for (uint32_t p = 0; p < values; ++p)
            DDrawLayoutToRgba(l, p, &cache.rgba[size_t(p) * 4]);
        cache.layout = l;
        cache.bytes = bytesPerPixel;
    }
    return cache.rgba.data();
}

} // namespace

// Byte offsets into a source row for each destination column. Stretching 4 pixels from left 10 to
// 8 columns at 2 bytes each reads pixels 10, 10, 11, 11, 12, 12, 13, 13, so offsets 20, 20, 22 and
// so on. The product is taken in 64 bits. The result lies in a buffer of this surface that the
// next call overwrites.
const size_t* DDrawSurface::ColumnMap(LONG left, LONG sw, LONG dw, int bytesPerPixel) {
    columns_.resize(static_cast<size_t>(dw));
    for (LONG x = 0; x < dw; ++x)
        columns_[static_cast<size_t>(x)] =
            static_cast<size_t>(left + static_cast<LONG>(static_cast<int64_t>(x) * sw / dw)) *
            static_cast<size_t>(bytesPerPixel);
    return columns_.data();
}

// Tries three ways in turn: texture to texture between render targets, drawing the source into a
// target whose current pixels are in OpenGL, and last the copy in memory, which handles whatever
// the first two did not. The rectangles must already lie inside their surfaces, as Blt ensures.
HRESULT DDrawSurface::Copy(const RECT& d, DDrawSurface* src, const RECT& s, bool keyed) {
    if (role_ == DDrawRole::ZBuffer || src->role_ == DDrawRole::ZBuffer) return DDERR_UNSUPPORTED;
    // An unkeyed copy of another, opaque surface over the whole target replaces every pixel.
    if (IsColorTarget() && gl_)
        BeforeGpuWrite(src != this && !keyed && !src->HasAlpha() && d.left <= 0 && d.top <= 0 &&
                       d.right >= static_cast<LONG>(Width()) &&
                       d.bottom >= static_cast<LONG>(Height()));
    if (!keyed && src != this && IsColorTarget() && src->IsColorTarget()) {
        // Between render targets (the windowed present above all) the copy stays in OpenGL.
        uint32_t from = src->GpuTarget(), to = GpuTarget();
        // If either texture is unavailable, the copy goes on in memory.
        if (from && to) {
            if (!DDrawGlCopyColor(from, s, to, d)) return DDERR_GENERIC;
            cpuValid_ = false;
            PresentIfVisible(d);
            return DD_OK;
        }
    }
    if (IsColorTarget() && gpuValid_ && !cpuValid_ && !src->IsColorTarget() && src->cpuValid_ &&
        !(keyed && src->HasAlpha())) {
        // Into a target whose pixels are in OpenGL (2-D drawing during a frame): the pixels the
        // memory path below would write go up as a texture and are drawn 1:1, rather than
        // reading the target back. A keyed source with alpha of its own has no byte left to
        // carry the key and takes the memory path.
        if (DrawThroughGl(d, src, s, keyed)) {
            PresentIfVisible(d);
            return DD_OK;
        }
    }
    // The destination is read back too, since a partial or keyed copy leaves some of its pixels
    // standing.
    if (!src->EnsureCpu() || !EnsureCpu()) return DDERR_GENERIC;
    const DDPIXELFORMAT& sf = src->Format();
    const DDPIXELFORMAT& df = Format();
    const LONG dw = d.right - d.left, dh = d.bottom - d.top;
    const LONG sw = s.right - s.left, sh = s.bottom - s.top;

    if (DDrawIsDxt(df)) {
        // Compressed destinations take only a whole copy of the same format.
        if (!DDrawIsDxt(sf) || sf.dwFourCC != df.dwFourCC || dw != sw || dh != sh ||
            static_cast<DWORD>(dw) != Width() || static_cast<DWORD>(dh) != Height() ||
            src->memory_.size() != memory_.size())
            return DDERR_UNSUPPORTED;
        // Blocks are copied unread, which is possible because both sides have the same format and
        // size.
        memcpy(memory_.data(), src->memory_.data(), memory_.size());
        MemoryWritten();
        return DD_OK;
    }

    // Source pixels as a raw-value reader: either the surface memory or decoded DXT texels.
    std::vector<uint8_t> decoded;
    const uint8_t* sbase = src->memory_.data();
    size_t spitch = static_cast<size_t>(src->desc_.lPitch);
    int sbpp = DDrawBytesPerPixel(sf);
    DDPIXELFORMAT rgbaFormat = DDrawRgbFormat(32, 8, 8, 8, 8);
    // RGBA bytes in memory order r, g, b, a read as a little-endian word.
    rgbaFormat.dwRBitMask = 0x000000FF;
    rgbaFormat.dwGBitMask = 0x0000FF00;
    rgbaFormat.dwBBitMask = 0x00FF0000;
    rgbaFormat.dwRGBAlphaBitMask = 0xFF000000;
    const DDPIXELFORMAT* sourceFormat = &sf;
    if (DDrawIsDxt(sf)) {
        decoded.resize(static_cast<size_t>(src->Width()) * src->Height() * 4);
        DDrawDecodeDxt(sf.dwFourCC, src->memory_.data(), src->Width(), src->Height(),
                       decoded.data());
        sbase = decoded.data();
        spitch = static_cast<size_t>(src->Width()) * 4;
        sbpp = 4;
        sourceFormat = &rgbaFormat;
        // The key is a raw pixel value of the source format, and decoded texels have no such value
        // to compare.
        keyed = false;
    }
    std::vector<uint8_t> own;
    if (src == this) { // overlapping copies read from a snapshot
        own = memory_;
        sbase = own.data();
    }
    const int dbpp = DDrawBytesPerPixel(df);
    // With equal layouts the raw values are moved unchanged. The second test accepts descriptions
    // that differ only in fields without effect on the pixels.
    const bool same =
        memcmp(sourceFormat, &df, sizeof(DDPIXELFORMAT)) == 0 ||
        (sbpp == dbpp && sourceFormat->dwRBitMask == df.dwRBitMask &&
         sourceFormat->dwGBitMask == df.dwGBitMask && sourceFormat->dwBBitMask == df.dwBBitMask &&
         sourceFormat->dwRGBAlphaBitMask == df.dwRGBAlphaBitMask &&
         (sourceFormat->dwFlags & DDPF_ALPHAPIXELS) == (df.dwFlags & DDPF_ALPHAPIXELS));
    const uint32_t keyLow = src->desc_.ddckCKSrcBlt.dwColorSpaceLowValue;
    // A high value below the low one is raised to it, so a key given as low 5, high 0 matches
    // exactly 5.
    const uint32_t keyHigh = std::max(keyLow, src->desc_.ddckCKSrcBlt.dwColorSpaceHighValue);
    // The source column of each destination column, worked out once for all rows; an unscaled
    // copy of the same format without a key moves whole rows.
    const size_t* columns = ColumnMap(s.left, sw, dw, sbpp);
    const bool rows = same && !keyed && sw == dw;
    const DDrawPixelLayout from = DDrawMakePixelLayout(*sourceFormat);
    const DDrawPixelLayout to = DDrawMakePixelLayout(df);
    for (LONG y = 0; y < dh; ++y) {
        // The nearest source row at or above, as for the columns: 2 rows stretched to 4 give 0, 0,
        // 1, 1.
        const LONG sy = s.top + static_cast<LONG>(static_cast<int64_t>(y) * sh / dh);
        const uint8_t* srow = sbase + static_cast<size_t>(sy) * spitch;
        uint8_t* drow = &memory_[static_cast<size_t>(d.top + y) * static_cast<size_t>(desc_.lPitch) +
                                 static_cast<size_t>(d.left) * static_cast<size_t>(dbpp)];
        if (rows) {
            // columns[0] is the byte offset of the source's left edge. Equal widths and formats
            // make the rest of the row contiguous.
            memcpy(drow, srow + columns[0], static_cast<size_t>(dw) * static_cast<size_t>(dbpp));
            continue;
        }
        for (LONG x = 0; x < dw; ++x) {
            uint32_t p = DDrawLoadPixel(srow + columns[x], sbpp);
            // Both ends of the key range are inclusive. A skipped pixel keeps what the destination
            // had.
            if (keyed && p >= keyLow && p <= keyHigh) continue;
            if (!same) {
                uint8_t rgba[4];
                DDrawLayoutToRgba(from, p, rgba);
                p = DDrawLayoutToPixel(to, rgba);
            }
            DDrawStorePixel(drow + static_cast<size_t>(x) * static_cast<size_t>(dbpp), dbpp, p);
        }
    }
    // The write is reported before presenting, because PresentIfVisible shows the texture and not
    // this memory.
    MemoryWritten();
    PresentIfVisible(d);
    return DD_OK;
}

// Converts the source rectangle to RGBA at the destination's size and draws it into gl_. A false
// result means nothing was recorded as drawn, and Copy then goes on in memory. The caller has made
// sure that the source memory and this texture are current.
bool DDrawSurface::DrawThroughGl(const RECT& d, DDrawSurface* src, const RECT& s, bool keyed) {
    const LONG dw = d.right - d.left, dh = d.bottom - d.top;
    const LONG sw = s.right - s.left, sh = s.bottom - s.top;
    const DDPIXELFORMAT& sf = src->Format();
    // Tells the drawing what the alpha byte means: the key test's result, the source's own alpha,
    // or nothing. DXT sources ignore the key, as in the memory path.
    const DDrawGlRgbaAlpha alpha = keyed && !DDrawIsDxt(sf) ? DDRAW_GL_ALPHA_IS_KEY
                                   : src->HasAlpha()        ? DDRAW_GL_ALPHA_IS_ALPHA
                                                            : DDRAW_GL_ALPHA_NONE;
    // A large picture (a whole-screen background) keeps its converted pixels as a texture of its
    // own while its memory and the copy's rectangles stay the same: a loading screen draws the
    // same picture at every step.
    const bool large = int64_t(dw) * dh >= (int64_t(1) << 16);
    BlitCache& cache = src->blit_;
    // The position on the target is not compared, only size, source rectangle and alpha use, so
    // the same picture can be drawn elsewhere from the cache.
    const bool sameCopy = cache.valid && cache.alpha == alpha && cache.dw == dw &&
                          cache.dh == dh && cache.s.left == s.left && cache.s.top == s.top &&
                          cache.s.right == s.right && cache.s.bottom == s.bottom;
    if (large && sameCopy && src != this) return DrawCachedBlit(cache, d);
    // A display that shows no draws takes none of the copy's work: its pixels would go nowhere.
    if (!DDrawGlDrawing()) {
        cpuValid_ = false;
        return true;
    }
    std::vector<uint8_t> decoded;
    if (DDrawIsDxt(sf)) {
        decoded.resize(static_cast<size_t>(src->Width()) * src->Height() * 4);
        DDrawDecodeDxt(sf.dwFourCC, src->memory_.data(), src->Width(), src->Height(),
                       decoded.data());
        keyed = false;
    }
    // From here an empty decoded buffer means that raw pixels are read straight from the source's
    // memory.
    const int sbpp = decoded.empty() ? DDrawBytesPerPixel(sf) : 4;
    const uint8_t* sbase = decoded.empty() ? src->memory_.data() : decoded.data();
    const size_t spitch = decoded.empty() ? static_cast<size_t>(src->desc_.lPitch)
                                          : static_cast<size_t>(src->Width()) * 4;
    const uint32_t keyLow = src->desc_.ddckCKSrcBlt.dwColorSpaceLowValue;
    const uint32_t keyHigh = std::max(keyLow, src->desc_.ddckCKSrcBlt.dwColorSpaceHighValue);
    // The same source pixel for each destination pixel as the memory path takes.
    const size_t* columns = ColumnMap(s.left, sw, dw, sbpp);
    const DDrawPixelLayout from = DDrawMakePixelLayout(sf);
    // Filling the table can take 65536 conversions, which pays off only when at least as many
    // pixels are looked up.
    const uint8_t* table =
        decoded.empty() && sbpp <= 2 && large ? SmallFormatRgbaTable(from, sbpp) : nullptr;
    rgba_.resize(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
    uint8_t* out = rgba_.data();
    for (LONG y = 0; y < dh; ++y) {
        const LONG sy = s.top + static_cast<LONG>(static_cast<int64_t>(y) * sh / dh);
        const uint8_t* srow = sbase + static_cast<size_t>(sy) * spitch;
        if (!decoded.empty()) {
            for (LONG x = 0; x < dw; ++x, out += 4)
                memcpy(out, srow + columns[x], 4);
            continue;
        }
        for (LONG x = 0; x < dw; ++x, out += 4) {
            const uint32_t p = DDrawLoadPixel(srow + columns[x], sbpp);
            if (table)
                memcpy(out, table + size_t(p) * 4, 4);
            else
                DDrawLayoutToRgba(from, p, out);
            // The key's outcome goes into alpha, 0 for pixels to leave out and 255 for the others.
            // This overwrites the alpha of the conversion, which is why keyed sources with their
            // own alpha are kept away by Copy.
            if (keyed) out[3] = p >= keyLow && p <= keyHigh ? 0 : 255;
        }
    }
    if (large && src != this) {
        // Marked invalid until the new pixels are uploaded and described, so the entry cannot
        // match with the old rectangle.
        cache.valid = false;
        if (!cache.texture)
            cache.texture = DDrawGlCreateTexture(DDRAW_GL_TEXTURE, static_cast<int>(dw),
                                                 static_cast<int>(dh), 1);
        if (cache.texture) {
            DDrawGlUploadRgba(cache.texture, 0, static_cast<int>(dw), static_cast<int>(dh),
                              rgba_.data());
            cache = {cache.texture, s, dw, dh, alpha, true};
            return DrawCachedBlit(cache, d);
        }
    }
    // Small pictures, and large ones for which no texture could be made, are drawn once from the
    // buffer and not kept.
    if (!DDrawGlDrawRgba(gl_, static_cast<int>(Width()), static_cast<int>(Height()), HasAlpha(),
                         rgba_.data(), static_cast<int>(dw), static_cast<int>(dh), d.left, d.top,
                         alpha))
        return false;
    cpuValid_ = false;
    return true;
}

bool DDrawSurface::DrawCachedBlit(const BlitCache& cache, const RECT& d) {
    if (cache.alpha == DDRAW_GL_ALPHA_NONE) {
        // Opaque texels (alpha 255, the alpha a format without alpha keeps) are copied across
        // as they are: the pixels drawing them 1:1 gives, without running the drawing pipeline
        // over every pixel of a whole-screen picture.
        if (!DDrawGlCopyColor(cache.texture, {0, 0, cache.dw, cache.dh}, gl_,
                              {d.left, d.top, d.left + cache.dw, d.top + cache.dh}))
            return false;
        cpuValid_ = false;
        return true;
    }
    if (!DDrawGlDrawTexture(gl_, static_cast<int>(Width()), static_cast<int>(Height()), HasAlpha(),
                            cache.texture, static_cast<int>(cache.dw), static_cast<int>(cache.dh),
                            d.left, d.top, cache.alpha))
        return false;
    cpuValid_ = false;
    return true;
}

// Cuts the destination to this surface and shrinks the source to match. It returns false when a
// rectangle is empty, lies wholly outside, or leaves no source pixel after rounding.
bool DDrawSurface::ClipToSurface(const RECT& dst, DDrawSurface* src, const RECT* srcRect,
                                 RECT* outDst, RECT* outSrc) const {
    RECT s = srcRect
                 ? *srcRect
                 : RECT{0, 0, static_cast<LONG>(src->Width()), static_cast<LONG>(src->Height())};
    const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    RECT d = {std::max<LONG>(dst.left, 0), std::max<LONG>(dst.top, 0),
              std::min<LONG>(dst.right, static_cast<LONG>(Width())),
              std::min<LONG>(dst.bottom, static_cast<LONG>(Height()))};
    if (d.left >= d.right || d.top >= d.bottom) return false;
    // The source loses what the destination lost, in proportion.
    *outSrc = {static_cast<LONG>(s.left + (d.left - dst.left) * sw / dw),
               static_cast<LONG>(s.top + (d.top - dst.top) * sh / dh),
               static_cast<LONG>(s.right - (dst.right - d.right) * sw / dw),
               static_cast<LONG>(s.bottom - (dst.bottom - d.bottom) * sh / dh)};
    *outDst = d;
    return outSrc->left < outSrc->right && outSrc->top < outSrc->bottom;
}

HRESULT DDrawSurface::Blt(RECT* dst, IDirectDrawSurface4* source, RECT* srcRect, DWORD flags,
                          DDBLTFX* fx) {
    if (locked_) return DDERR_SURFACEBUSY;
    RECT clippedDst, clippedSrc;
    // Without a clipper a rectangle that leaves the surface is an error further down; with one it
    // is cut. Fills are not cut, nor is a call without a destination rectangle, which already
    // means the whole surface.
    if (clipper_ && dst && source && !(flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL))) {
        // A surface with a clipper (the windowed desktop) takes the visible part only.
        if (!ClipToSurface(*dst, FromSurface(source), srcRect, &clippedDst, &clippedSrc))
            return DD_OK;
        dst = &clippedDst;
        srcRect = &clippedSrc;
    }
    RECT d;
    if (!ValidRect(dst, &d)) return DDERR_INVALIDRECT;
    // Fills need no source and are settled before it is checked. With both flags set, depth wins.
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (!fx) return DDERR_INVALIDPARAMS;
        bool depth = (flags & DDBLT_DEPTHFILL) != 0;
        return Fill(d, depth ? fx->dwFillDepth : fx->dwFillColor, depth);
    }
    if (!source) return DDERR_INVALIDPARAMS;
    DDrawSurface* src = FromSurface(source);
    if (src->locked_) return DDERR_SURFACEBUSY;
    RECT s;
    if (!src->ValidRect(srcRect, &s)) return DDERR_INVALIDRECT;
    bool keyed = (flags & DDBLT_KEYSRC) != 0;
    // Refused here, so Copy can rely on the key values of the source when keyed is set.
    if (keyed && !src->IsKeyed()) return DDERR_NOCOLORKEY;
    return Copy(d, src, s, keyed);
}

// Shows the back buffer by exchanging textures instead of copying pixels. Only a primary created
// with a back buffer can do it, and the front's previous picture is given up.
HRESULT DDrawSurface::Flip(IDirectDrawSurface4*, DWORD flags) {
    if (role_ != DDrawRole::Primary || !next_) return DDERR_NOTFLIPPABLE;
    if (locked_) return DDERR_SURFACEBUSY;
    DDrawSurface* back = next_;
    if (!back->EnsureGpu()) return DDERR_GENERIC;
    // The front needs a texture only to give away in the swap; its memory is not uploaded, as the
    // picture is about to be replaced.
    if (!gl_) {
        gl_ = DDrawGlCreateTexture(DDRAW_GL_COLOR_TARGET, static_cast<int>(Width()),
                                   static_cast<int>(Height()), 1);
        if (!gl_) return DDERR_GENERIC;
    }
    // The front buffer keeps the shown picture (read back by Lock); the back buffer keeps its
    // pixels too, in the front's texture until it needs them in its own (see pixelsInFront_).
    // A back buffer whose pixels are still there since the last flip is shown as it is.
    if (!back->pixelsInFront_) {
        // The noted clear is part of the picture to be shown and refers to the back's own texture,
        // so it must be carried out before the textures change hands.
        back->ApplyPendingFill();
        // Afterwards the front's gl_ holds the new picture and the back's gl_ the old front one,
        // which is mere room for drawing. A whole clear of the back buffer then drops the flag
        // without copying; a partial write first fetches the pixels through TakeBackPixels.
        std::swap(gl_, back->gl_);
        back->pixelsInFront_ = true;
        // A clear noted for the front belonged to the picture just given away.
        fillPending_ = false;
    }
    // The front's memory still has the earlier picture, so a later Lock must read the texture
    // back.
    gpuValid_ = true;
    cpuValid_ = false;
    DDrawGlPresent(display_->window, gl_, static_cast<int>(Width()), static_cast<int>(Height()),
                   {0, 0, static_cast<LONG>(Width()), static_cast<LONG>(Height())},
                   !(flags & DDFLIP_NOVSYNC));
    return DD_OK;
}

HRESULT DDrawSurface::GetFlipStatus(DWORD) {
    // Flip does its work before returning, so no flip is ever pending here.
    return DD_OK;
}

// ---- Palette ----

DDrawPalette::DDrawPalette(DWORD caps, const PALETTEENTRY* entries)
    : caps_(caps), size_((caps & DDPCAPS_4BIT) ? 16 : 256) {
    if (entries) memcpy(entries_, entries, size_ * sizeof(PALETTEENTRY));
}

HRESULT DDrawPalette::GetCaps(DWORD* caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = caps_;
    return DD_OK;
}
HRESULT DDrawPalette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* out) {
    // Comparing count with the room left avoids a sum that could wrap: start 250 leaves 6 of 256,
    // so a count of 10 is refused. A count of 0 at the very end passes.
    if (!out || start > size_ || count > size_ - start) return DDERR_INVALIDPARAMS;
    memcpy(out, entries_ + start, count * sizeof(PALETTEENTRY));
    return DD_OK;
}
HRESULT DDrawPalette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
    // The same bounds as in GetEntries, checked before anything is written, so a refused call
    // changes no entry.
    if (!entries || start > size_ || count > size_ - start) return DDERR_INVALIDPARAMS;
    memcpy(entries_ + start, entries, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

// ---- Clipper ----

HRESULT DDrawClipper::SetHWnd(DWORD, HWND hwnd) {
    // SetClipper passes the window on to the display at the moment it is called, so the window has
    // to be set here before the clipper is given to a surface.
    window_ = hwnd;
    return DD_OK;
}
