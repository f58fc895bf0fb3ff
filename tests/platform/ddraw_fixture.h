// Shared set-up for the DirectDraw/Direct3D stand-in tests: a DirectDraw object with its
// Direct3D object, render targets with a device, textures, and pixel read-back.
#pragma once

#include "platform/ddraw/d3d.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Plain ints, so that the subtractions in Near can go below zero without wrapping.
struct Rgb {
    int r, g, b;
};

// Widens a 565 pixel to 8-bit channels.
inline Rgb From565(uint32_t p) {
    // Multiplying before the integer division keeps the precision: red 31 gives 255, and red 16
    // gives 16 * 255 / 31 = 131, rounded down.
    return {static_cast<int>((p >> 11) & 31) * 255 / 31, static_cast<int>((p >> 5) & 63) * 255 / 63,
            static_cast<int>(p & 31) * 255 / 31};
}

// Compares channel by channel and puts both colours in the failure message. One step of a 5-bit
// channel is about 8 of 255, so the default tolerance of 12 forgives a single step of rounding but
// not two; a tolerance of 0 asks for an exact match.
inline ::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 12) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << ") want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// Sets every pixel of a locked 16-bit surface to one value.
inline void Fill565(const DDSURFACEDESC2& locked, uint16_t value) {
    // Rows are lPitch bytes apart, which may be more than two bytes per pixel times the width, so
    // the row offset is added to a byte pointer before the cast to 16-bit pixels.
    for (DWORD y = 0; y < locked.dwHeight; ++y)
        for (DWORD x = 0; x < locked.dwWidth; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.lpSurface) +
                                        y * static_cast<size_t>(locked.lPitch))[x] = value;
}

// Takes x and y in target pixels. The fixed 1.0f is rhw, equal at all vertices, so textures are
// stretched without perspective. The default specular has alpha 255, which means no fog when
// vertex fog is on.
inline D3DTLVERTEX Vertex(float x, float y, float z, D3DCOLOR color, float u = 0, float v = 0,
                          D3DCOLOR specular = 0xFF000000) {
    return {x, y, z, 1.0f, color, specular, u, v};
}

// Zeroes every field not passed in and sets dwSize, which DirectDraw structures must carry. Width
// and height count only when flags names them.
inline DDSURFACEDESC2 Describe(DWORD flags, DWORD caps, DWORD width = 0, DWORD height = 0) {
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.ddsCaps.dwCaps = caps;
    d.dwWidth = width;
    d.dwHeight = height;
    return d;
}

// Owns the objects a drawing test needs. A test calls MakeTarget, or MakeFlipChain followed by
// BindDevice, then clears, draws and reads pixels back. A failed ASSERT inside a helper returns
// from that helper only, so a test that cannot go on without its result has to check
// HasFatalFailure. Extra objects go through Keep, and TearDown releases everything and compares
// the live object count with the one taken at the start.
class DDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = DDrawLiveObjects();
        IDirectDraw* first = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd_)), DD_OK);
        // dd_ has its own reference from QueryInterface, so the one from DirectDrawCreate is given
        // back here.
        first->Release();
        ASSERT_EQ(dd_->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d_)), DD_OK);
        ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_FPUSETUP), DD_OK);
        // Without OpenGL there is no device: stop here rather than in every helper.
        int devices = 0;
        d3d_->EnumDevices(
            [](GUID*, char*, char*, D3DDEVICEDESC*, D3DDEVICEDESC*, void* ctx) -> HRESULT {
                ++*static_cast<int*>(ctx);
                return D3DENUMRET_OK;
            },
            &devices);
        ASSERT_EQ(devices, 1) << "no OpenGL 3.3 core context here";
    }

    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, hence the null checks. The
        // target goes first, then the kept objects, and the two root interfaces last, so the count
        // is read when nothing should be left.
        ReleaseTarget();
        for (IUnknown* u : owned_)
            u->Release();
        owned_.clear();
        if (d3d_) d3d_->Release();
        if (dd_) dd_->Release();
        EXPECT_EQ(DDrawLiveObjects(), baseline_) << "stand-in objects leaked";
    }

    // Takes over one reference from the caller, which must not release it again. The object must
    // not be null, since TearDown calls Release on each entry, in the order they were kept.
    template <class T> T* Keep(T* object) {
        owned_.push_back(object);
        return object;
    }

    // A full-screen 640 x 480 x 16 flip chain of one back buffer, which becomes the colour
    // target; the primary in `primary` (kept).
    void MakeFlipChain(IDirectDrawSurface4** primary) {
        ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, 0x813), DD_OK);
        ASSERT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
        DDSURFACEDESC2 d = Describe(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 0x2218);
        d.dwBackBufferCount = 1;
        ASSERT_EQ(dd_->CreateSurface(&d, primary, nullptr), DD_OK);
        // Kept before the next ASSERT can return, so the chain is released even if the back buffer
        // is not found.
        Keep(*primary);
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, 0};
        // The reference gained here belongs to color_ and is dropped by ReleaseTarget, before
        // TearDown reaches the primary.
        ASSERT_EQ((*primary)->GetAttachedSurface(&caps, &color_), DD_OK);
    }

    // An off-screen 3-D target with a 16-bit z-buffer, a device and a viewport.
    void MakeTarget(DWORD width, DWORD height, bool withZ = true) {
        DDSURFACEDESC2 d = Describe(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0x6040, width, height);
        ASSERT_EQ(dd_->CreateSurface(&d, &color_, nullptr), DD_OK);
        if (withZ) {
            DDSURFACEDESC2 z = Describe(0x1007, 0x26000, width, height);
            z.ddpfPixelFormat = DDrawZFormat(16);
            ASSERT_EQ(dd_->CreateSurface(&z, &z_, nullptr), DD_OK);
            // The z-buffer is attached before BindDevice creates the device, the order Direct3D
            // expects. Without withZ, z_ stays null and Clear leaves depth out.
            ASSERT_EQ(color_->AddAttachedSurface(z_), DD_OK);
        }
        BindDevice();
    }

    void BindDevice() {
        ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DHALDevice, color_, &device_, nullptr), DD_OK);
        ASSERT_EQ(d3d_->CreateViewport(&viewport_, nullptr), DD_OK);
        ASSERT_EQ(device_->AddViewport(viewport_), DD_OK);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        // The size is read from the surface, because a flip chain takes its size from the display
        // mode and not from an argument.
        color_->GetSurfaceDesc(&desc);
        D3DVIEWPORT2 vp = {sizeof(D3DVIEWPORT2),
                           0,
                           0,
                           desc.dwWidth,
                           desc.dwHeight,
                           -1.0f,
                           1.0f,
                           2.0f,
                           2.0f,
                           0.0f,
                           1.0f};
        ASSERT_EQ(viewport_->SetViewport2(&vp), DD_OK);
        // A viewport has to be added to the device before it can be made current.
        ASSERT_EQ(device_->SetCurrentViewport(viewport_), DD_OK);
        // The states a textureless Gouraud draw starts from.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        // UseTexture changes the first arguments but not this one, so a modulate there multiplies
        // the texel by the vertex colour.
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // Releases the viewport and device before the surfaces they draw to. The pointers are nulled
    // so that a second call does nothing.
    void ReleaseTarget() {
        if (viewport_) viewport_->Release();
        if (device_) device_->Release();
        if (z_) z_->Release();
        if (color_) color_->Release();
        viewport_ = nullptr;
        device_ = nullptr;
        z_ = nullptr;
        color_ = nullptr;
    }

    // Clears colour to a 565 value and z to the far value.
    void Clear(DWORD color565 = 0) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = color565;
        ASSERT_EQ(color_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        if (z_) {
            // Set only after the colour fill, because DirectDraw keeps the fill colour and fill
            // depth in one union. 0xFFFF is the farthest 16-bit depth.
            fx.dwFillDepth = 0xFFFF;
            ASSERT_EQ(z_->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
        }
    }

    // A rectangle as two indexed triangles; u and v run 0..1 unless given.
    HRESULT Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color,
                 D3DCOLOR specular = 0xFF000000, float u0 = 0, float v0 = 0, float u1 = 1,
                 float v1 = 1) {
        D3DTLVERTEX v[4] = {
            Vertex(x0, y0, z, color, u0, v0, specular), Vertex(x1, y0, z, color, u1, v0, specular),
            Vertex(x1, y1, z, color, u1, v1, specular), Vertex(x0, y1, z, color, u0, v1, specular)};
        // Both triangles share the diagonal from corner 0 to corner 2. For a quad from (0, 0) to
        // (8, 8) they are (0, 0), (8, 0), (8, 8) and (0, 0), (8, 8), (0, 8).
        WORD idx[6] = {0, 1, 2, 0, 2, 3};
        // Quad opens and closes a scene of its own, so it must not be called inside one:
        // BeginScene would be refused and EndScene would close the caller's scene.
        device_->BeginScene();
        HRESULT r = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 4, idx, 6,
                                                  D3DDP_WAIT | D3DDP_DONOTCLIP);
        device_->EndScene();
        return r;
    }

    // Reads one pixel of any surface through Lock.
    static uint32_t Pixel(IDirectDrawSurface4* s, int x, int y) {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof d;
        if (s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) {
            ADD_FAILURE() << "lock failed";
            // The failure is already recorded; this value only lets the caller carry on.
            return 0xDEADBEEF;
        }
        // Rounds the bit count up to whole bytes: 16 bits give 2 and 32 give 4.
        int bytes = static_cast<int>((d.ddpfPixelFormat.dwRGBBitCount + 7) / 8);
        const uint8_t* p = static_cast<const uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes;
        uint32_t v = 0;
        // Copies just this pixel's bytes into a zeroed value, so on a little-endian machine a
        // 16-bit pixel lands in the low half with zeros above it.
        memcpy(&v, p, static_cast<size_t>(bytes));
        s->Unlock(nullptr);
        return v;
    }

    // Decodes as 565, so the colour target has to be in that format.
    Rgb At(int x, int y) { return From565(Pixel(color_, x, y)); }

    // A texture of one pixel format, every texel set by fill(x, y) as a raw value.
    template <class F>
    IDirectDrawSurface4* Texture(const DDPIXELFORMAT& format, DWORD width, DWORD height, F fill,
                                 bool keyed = false) {
        // Describe leaves the colour key fields zero, so a keyed texture has colour 0 as its key.
        DDSURFACEDESC2 d =
            Describe(0x1007 | (keyed ? DDSD_CKSRCBLT : 0), DDSCAPS_TEXTURE, width, height);
        d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
        d.ddpfPixelFormat = format;
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DD_OK);
        if (!s) return nullptr;
        Keep(s);
        DDSURFACEDESC2 l = {};
        l.dwSize = sizeof l;
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_EQ(s->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
        int bytes = static_cast<int>((format.dwRGBBitCount + 7) / 8);
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x) {
                uint32_t v = fill(x, y);
                memcpy(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch + x * bytes, &v,
                       static_cast<size_t>(bytes));
            }
        s->Unlock(nullptr);
        return s;
    }

    // A 565 texture with a chain of `levels` mip levels (kept).
    IDirectDrawSurface4* MipmappedTexture(DWORD width, DWORD height, DWORD levels) {
        // The texels are not set here; ForEachLevel can fill them level by level.
        DDSURFACEDESC2 d =
            Describe(0x1007 | DDSD_MIPMAPCOUNT, DDSCAPS_TEXTURE | 0x400008, width, height);
        d.ddpfPixelFormat = DDrawRgbFormat(16, 0, 5, 6, 5);
        d.dwMipMapCount = levels;
        IDirectDrawSurface4* top = nullptr;
        EXPECT_EQ(dd_->CreateSurface(&d, &top, nullptr), DD_OK);
        return top ? Keep(top) : nullptr;
    }

    // Calls each(k, desc) on every level k of a texture's mip chain, from its top, while the
    // level is locked for writing (desc its locked description); the number of levels.
    template <class F> static int ForEachLevel(IDirectDrawSurface4* top, F each) {
        int k = 0;
        IDirectDrawSurface4* level = top;
        // The loop releases every level it visits, so this extra reference keeps the caller's own
        // one on the top intact.
        level->AddRef();
        while (level) {
            DDSURFACEDESC2 l = {};
            l.dwSize = sizeof l;
            EXPECT_EQ(level->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
            // The description starts zeroed, so a null pointer here means the lock failed, and
            // neither the callback nor Unlock may run.
            if (l.lpSurface) {
                each(k, l);
                level->Unlock(nullptr);
            }
            DDSCAPS2 caps = {0x401008, 0, 0, 0};
            IDirectDrawSurface4* next = nullptr;
            // No further level ends the walk. A 4 x 4 texture with three levels is visited as 4 x
            // 4, 2 x 2 and 1 x 1, and the result is 3.
            if (level->GetAttachedSurface(&caps, &next) != DD_OK) next = nullptr;
            level->Release();
            level = next;
            ++k;
        }
        return k;
    }

    // Binds a texture with the given stage-0 operations and point filtering.
    void UseTexture(IDirectDrawSurface4* surface, DWORD colorOp = D3DTOP_SELECTARG1,
                    DWORD alphaOp = D3DTOP_SELECTARG1) {
        IDirect3DTexture2* t = nullptr;
        ASSERT_EQ(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t)),
                  DD_OK);
        device_->SetTexture(0, t);
        t->Release();
        device_->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        // Point filtering returns single texels unblended, so tests can compare exact colours.
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        // With mip filtering off only the top level is sampled. A test that wants other levels
        // must set this state again after the call.
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    }

    int baseline_ = 0;
    IDirectDraw4* dd_ = nullptr;
    IDirect3D3* d3d_ = nullptr;
    IDirectDrawSurface4* color_ = nullptr;
    IDirectDrawSurface4* z_ = nullptr;
    IDirect3DDevice3* device_ = nullptr;
    IDirect3DViewport3* viewport_ = nullptr;
    std::vector<IUnknown*> owned_;
};

// The arguments are the total bits, then the widths of alpha, red, green and blue: 0 + 5 + 6 + 5 =
// 16.
inline DDPIXELFORMAT Format565() {
    return DDrawRgbFormat(16, 0, 5, 6, 5);
}
inline DDPIXELFORMAT Format1555() {
    return DDrawRgbFormat(16, 1, 5, 5, 5);
}
inline DDPIXELFORMAT Format4444() {
    return DDrawRgbFormat(16, 4, 4, 4, 4);
}
inline DDPIXELFORMAT Format8888() {
    return DDrawRgbFormat(32, 8, 8, 8, 8);
}
