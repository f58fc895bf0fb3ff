/*
 * Implements the Direct3D 3 interfaces on top of the OpenGL drawing layer. The root object creates
 * devices, materials and viewports. A device only records render and texture-stage states as they
 * are set; each draw folds them, with the target, depth buffer and texture, into one state record
 * that goes to the drawing layer with the vertices. A viewport must be added to a device before it
 * can clear, and it finds its background colour through a process-wide table of material handles.
 * Draws are accepted only between BeginScene and EndScene.
 */
#include "platform/ddraw/d3d.h"

#include "platform/ddraw/ddraw_gl.h"
#include "platform/ddraw/ddraw_pixels.h"
#include "platform/ddraw/ddraw_surface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

class Device;
class Material;

// Material handles, for SetBackground.
std::map<D3DMATERIALHANDLE, Material*> g_materials;
// Handles count up from 1, so the 0 that a new viewport holds as its background stands for no
// material.
D3DMATERIALHANDLE g_nextMaterial = 1;

// The one device this display offers: a hardware rasteriser over OpenGL.
D3DDEVICEDESC HalDescription() {
    D3DDEVICEDESC d = {};
    d.dwSize = sizeof d;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.dwDevCaps =
        D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    // A reference into the description, so everything set through it lands in the triangle
    // capabilities.
    D3DPRIMCAPS& t = d.dpcTriCaps;
    t.dwSize = sizeof t;
    t.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX;
    t.dwZCmpCaps = 0xFF;
    t.dwSrcBlendCaps = 0x7FF;
    t.dwDestBlendCaps = 0x7FF;
    t.dwAlphaCmpCaps = 0xFF;
    t.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                    D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                    D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD;
    t.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                      D3DPTEXTURECAPS_TRANSPARENCY | D3DPTEXTURECAPS_BORDER;
    t.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR |
                            D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR |
                            D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR;
    t.dwTextureBlendCaps = D3DPTBLENDCAPS_MODULATEALPHA;
    t.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                             D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    // Lines get a copy of the triangle capabilities, so this has to stay after the last change to
    // them.
    d.dpcLineCaps = t;
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    // EnumZBufferFormats offers the same two depths; change both together.
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24;
    d.dwMinTextureWidth = 1;
    d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = 1024;
    d.dwMaxTextureHeight = 1024;
    return d;
}

void CopyDescription(D3DDEVICEDESC* out, const D3DDEVICEDESC& from) {
    if (!out) return;
    *out = from;
}

// A material lists itself under its handle for as long as it lives. The table holds a plain
// pointer and no reference, so a listed material can still be destroyed, and the destructor has to
// remove the entry.
class Material final : public DDrawObject<IDirect3DMaterial3> {
public:
    Material() : handle_(g_nextMaterial++) { g_materials[handle_] = this; }
    HRESULT SetMaterial(D3DMATERIAL* material) override {
        if (!material) return DDERR_INVALIDPARAMS;
        material_ = *material;
        return D3D_OK;
    }
    HRESULT GetHandle(IDirect3DDevice3* device, D3DMATERIALHANDLE* out) override {
        // The device is only checked for null. The handle belongs to the material and is the same
        // whichever device asks.
        if (!device || !out) return DDERR_INVALIDPARAMS;
        *out = handle_;
        return D3D_OK;
    }
    const D3DMATERIAL& Value() const { return material_; }

private:
    // Without this a viewport that still holds the handle would follow a dangling pointer in
    // Clear. With the entry gone, the lookup fails and Clear falls back to zeros.
    ~Material() override { g_materials.erase(handle_); }
    D3DMATERIALHANDLE handle_;
    D3DMATERIAL material_ = {};
};

// A viewport reaches its surfaces through the device it was added to. The device holds a reference
// to the viewport, but the pointer back is not counted, so the two do not keep each other alive.
class Viewport final : public DDrawObject<IDirect3DViewport3> {
public:
    HRESULT SetViewport2(D3DVIEWPORT2* viewport) override {
        if (!viewport || !viewport->dwWidth || !viewport->dwHeight) return DDERR_INVALIDPARAMS;
        viewport_ = *viewport;
        return D3D_OK;
    }
    HRESULT SetBackground(D3DMATERIALHANDLE material) override {
        // The material has to exist now, but no reference is taken; it may be gone by the time
        // Clear looks it up again.
        if (!g_materials.count(material)) return DDERR_INVALIDPARAMS;
        background_ = material;
        return D3D_OK;
    }
    HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags) override;

    Device* device_ = nullptr; // set by AddViewport, cleared when the device goes

private:
    D3DVIEWPORT2 viewport_ = {};
    D3DMATERIALHANDLE background_ = 0;
};

// Collects states and turns them into draws. Setting a state only stores a number; its meaning is
// worked out in State when a draw or Prepare needs it. The device keeps one reference each to its
// target, its current texture and every viewport added to it, and gives them back in the
// destructor.
class Device final : public DDrawObject<IDirect3DDevice3> {
public:
    explicit Device(DDrawSurface* target) : target_(target) {
        target_->AddRef();
        // Both arrays are zeroed before this body runs, so states not listed here start at 0:
        // blending, alpha test, fog and colour keying are off.
        render_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
        // Decided once, from the depth buffer attached at creation. One attached later is not
        // tested against until the caller sets this state.
        render_[D3DRENDERSTATE_ZENABLE] = target->AttachedZ() ? 1 : 0;
        render_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
        render_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
        render_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
        render_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
        render_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
        render_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
        render_[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
        render_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
        stage_[D3DTSS_COLOROP] = D3DTOP_MODULATE;
        stage_[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stage_[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stage_[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
        stage_[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stage_[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        stage_[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
        stage_[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        stage_[D3DTSS_MINFILTER] = D3DTFN_POINT;
        stage_[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }

    HRESULT AddViewport(IDirect3DViewport3* viewport) override {
        if (!viewport) return DDERR_INVALIDPARAMS;
        auto* v = static_cast<Viewport*>(viewport);
        // A viewport has a single back pointer, so it can belong to one device at a time. This
        // also keeps it from being added twice to the same device.
        if (v->device_) return DDERR_INVALIDPARAMS; // already on a device
        v->AddRef();
        v->device_ = this;
        viewports_.push_back(v);
        return D3D_OK;
    }
    HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override {
        auto* v = static_cast<Viewport*>(viewport);
        // A viewport on this device is also in viewports_, whose reference keeps it alive, so none
        // is taken for current_. The null test comes first because the cast passes null through.
        if (!v || v->device_ != this) return DDERR_INVALIDPARAMS;
        current_ = v;
        return D3D_OK;
    }
    HRESULT GetCaps(D3DDEVICEDESC* hal, D3DDEVICEDESC* hel) override {
        if (!hal && !hel) return DDERR_INVALIDPARAMS;
        CopyDescription(hal, HalDescription());
        // The software description is blank apart from its size, since only the hardware device is
        // offered.
        if (hel) {
            *hel = {};
            hel->dwSize = sizeof *hel;
        }
        return D3D_OK;
    }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        std::vector<DDPIXELFORMAT> formats = {
            DDrawRgbFormat(16, 0, 5, 6, 5), DDrawRgbFormat(16, 1, 5, 5, 5),
            DDrawRgbFormat(16, 4, 4, 4, 4), DDrawRgbFormat(32, 8, 8, 8, 8)};
        // Compressed formats are listed only when OpenGL can take them, and always after the four
        // uncompressed ones.
        if (DDrawGlHasS3tc())
            for (DWORD f : {FOURCC_DXT1, FOURCC_DXT2, FOURCC_DXT3, FOURCC_DXT4, FOURCC_DXT5})
                formats.push_back(DDrawFourCCFormat(f));
        // The callback gets a pointer into this local list, so it has to copy a format it wants to
        // keep. Cancelling ends the listing early and still counts as success.
        for (DDPIXELFORMAT& f : formats)
            if (callback(&f, context) == D3DENUMRET_CANCEL) break;
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        if (inScene_) return D3DERR_SCENE_IN_SCENE;
        inScene_ = true;
        return D3D_OK;
    }
    HRESULT EndScene() override {
        if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
        inScene_ = false;
        DDrawGlFlush(); // the scene's gathered draws reach OpenGL now
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override {
        if (stage != 0) return DDERR_INVALIDPARAMS;
        DDrawSurface* t = texture ? DDrawSurface::FromTexture(texture) : nullptr;
        // The new texture is referenced before the old one is released. In the other order,
        // setting the current texture again could destroy it when the device held its last
        // reference. Null just unbinds.
        if (t) t->AddRef();
        if (texture_) texture_->Release();
        texture_ = t;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        // State numbers index render_ directly, so this check is what keeps the write inside the
        // array. The value itself is stored unchecked.
        if (state < 1 || state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
        render_[state] = value;
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                 DWORD value) override {
        if (stage != 0 || state < 1 || state >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
        stage_[state] = value;
        return D3D_OK;
    }
    // Accepted without effect: Draw takes only vertices that are already transformed and lit.
    HRESULT SetLightState(D3DLIGHTSTATETYPE, DWORD) override { return D3D_OK; }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                          DWORD vertexCount, DWORD) override {
        return Draw(type, vertexFormat, vertices, vertexCount, nullptr, 0);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                                 DWORD vertexCount, WORD* indices, DWORD indexCount,
                                 DWORD) override {
        if (!indices && indexCount) return DDERR_INVALIDPARAMS;
        // Checked here so that no index can point past the vertex array. With 4 vertices, indices
        // 0 to 3 pass and a single 4 refuses the whole call before anything is drawn.
        for (DWORD i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
        return Draw(type, vertexFormat, vertices, vertexCount, indices, indexCount);
    }

    DDrawSurface* Target() const { return target_; }

    // Readies the drawing layer for a list of expected state combinations without drawing. Each is
    // laid over the device's present states, so what an entry doesn't carry, such as the depth
    // comparison or the alpha reference, is taken as it is set now. The first failure ends the
    // run, with the earlier entries already prepared.
    HRESULT Prepare(const D3DPrepareState* states, DWORD count) {
        if (count && !states) return DDERR_INVALIDPARAMS;
        if (target_->IsLocked()) return DDERR_SURFACEBUSY;
        const DDrawGlDrawState base = State();
        if (!base.colorTarget) return DDERR_GENERIC;
        DDrawSurface* z = target_->AttachedZ();
        for (DWORD i = 0; i < count; ++i) {
            const D3DPrepareState& p = states[i];
            DDrawGlDrawState s = base;
            // Has to follow the same choice as State, or the prepared combination would differ
            // from the one a real draw asks for.
            s.depthTarget = !z ? 0 : p.zEnable ? z->GpuTarget() : z->GpuDepthUnused();
            s.zEnable = p.zEnable && s.depthTarget;
            s.zWrite = p.zWrite;
            s.gouraud = p.gouraud;
            s.colorOp = p.colorOp;
            s.alphaOp = p.alphaOp;
            // The arguments are fixed to texture and diffuse, whatever the stage states hold.
            s.colorArg1 = s.alphaArg1 = D3DTA_TEXTURE;
            s.colorArg2 = s.alphaArg2 = D3DTA_DIFFUSE;
            s.alphaTest = p.alphaTest;
            s.blend = p.blend;
            s.srcBlend = p.srcBlend;
            s.destBlend = p.destBlend;
            s.fog = p.fog;
            s.textureHasAlpha = p.textured && p.textureAlpha;
            // Keying is dropped for textures with alpha, the same rule State applies.
            s.colorKey = p.textured && p.colorKey && !p.textureAlpha;
            // Zero in these four fields means "not given" and keeps the device's present setting.
            if (p.address) s.address = p.address;
            if (p.magFilter) s.magFilter = p.magFilter;
            if (p.minFilter) s.minFilter = p.minFilter;
            if (p.mipFilter) s.mipFilter = p.mipFilter;
            const DDrawGlTextureShape shape = {p.mipmapped, true, true};
            if (!DDrawGlPrepare(s, p.textured ? &shape : nullptr)) return DDERR_GENERIC;
        }
        return D3D_OK;
    }

private:
    ~Device() override {
        // A viewport may outlive the device through the caller's own reference. Its back pointer
        // is cleared first, so a later Clear reports a missing device, and before Release, since
        // that may destroy the viewport.
        for (Viewport* v : viewports_) {
            v->device_ = nullptr;
            v->Release();
        }
        if (texture_) texture_->Release();
        target_->Release();
    }

    // The states a draw is made with now.
    DDrawGlDrawState State() {
        DDrawGlDrawState s = {};
        s.colorTarget = target_->GpuTarget();
        // Callers test colorTarget, so a missing target is reported by returning the record with
        // everything still zero.
        if (!s.colorTarget) return s;
        DDrawSurface* z = target_->AttachedZ();
        const bool depthUsed = render_[D3DRENDERSTATE_ZENABLE] != 0;
        s.depthTarget = !z ? 0 : depthUsed ? z->GpuTarget() : z->GpuDepthUnused();
        s.targetWidth = static_cast<int>(target_->Width());
        s.targetHeight = static_cast<int>(target_->Height());
        s.targetHasAlpha = target_->HasAlpha();
        // Depth testing needs both the state and a depth target; with no depth buffer attached,
        // the state alone changes nothing.
        s.zEnable = render_[D3DRENDERSTATE_ZENABLE] != 0 && s.depthTarget;
        s.zWrite = render_[D3DRENDERSTATE_ZWRITEENABLE] != 0;
        s.zFunc = render_[D3DRENDERSTATE_ZFUNC];
        // Every shade mode other than flat is drawn as Gouraud.
        s.gouraud = render_[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
        s.perspective = render_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
        s.colorOp = stage_[D3DTSS_COLOROP];
        s.colorArg1 = stage_[D3DTSS_COLORARG1];
        s.colorArg2 = stage_[D3DTSS_COLORARG2];
        s.alphaOp = stage_[D3DTSS_ALPHAOP];
        s.alphaArg1 = stage_[D3DTSS_ALPHAARG1];
        s.alphaArg2 = stage_[D3DTSS_ALPHAARG2];
        s.alphaTest = render_[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
        s.alphaFunc = render_[D3DRENDERSTATE_ALPHAFUNC];
        s.alphaRef = render_[D3DRENDERSTATE_ALPHAREF];
        s.blend = render_[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
        s.srcBlend = render_[D3DRENDERSTATE_SRCBLEND];
        s.destBlend = render_[D3DRENDERSTATE_DESTBLEND];
        s.fog = render_[D3DRENDERSTATE_FOGENABLE] != 0;
        s.fogColor = render_[D3DRENDERSTATE_FOGCOLOR];
        // With no texture set, the three texture fields keep the zeros they started with.
        if (texture_) {
            s.texture = texture_->GpuTexture();
            s.textureHasAlpha = texture_->HasAlpha();
            // Three conditions must hold: keying is switched on, the texture has a key, and it has
            // no alpha channel of its own.
            s.colorKey = render_[D3DRENDERSTATE_COLORKEYENABLE] != 0 && texture_->IsKeyed() &&
                         !s.textureHasAlpha;
        }
        s.address = stage_[D3DTSS_ADDRESS];
        s.borderColor = stage_[D3DTSS_BORDERCOLOR];
        s.magFilter = stage_[D3DTSS_MAGFILTER];
        s.minFilter = stage_[D3DTSS_MINFILTER];
        s.mipFilter = stage_[D3DTSS_MIPFILTER];
        return s;
    }

    // Common end of both draw calls; null indices mean the vertices are used in order. Calls are
    // checked before the empty-draw shortcut, so a draw of 0 vertices succeeds inside a scene but
    // still fails outside one or on a locked target.
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD vertexCount,
                 WORD* indices, DWORD indexCount) {
        if (vertexFormat != D3DFVF_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
        if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
        if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
        if (!vertices && vertexCount) return DDERR_INVALIDPARAMS;
        if (target_->IsLocked()) return DDERR_SURFACEBUSY;
        // Comes before State, so an empty draw asks the surfaces for no GPU targets.
        if (!vertexCount || (indices && !indexCount)) return D3D_OK;

        DDrawGlDrawState s = State();
        if (!s.colorTarget) return DDERR_GENERIC;
        DDrawSurface* z = target_->AttachedZ();
        if (!DDrawGlDraw(s, type, static_cast<const D3DTLVERTEX*>(vertices), vertexCount,
                         indices, indexCount))
            return DDERR_GENERIC;
        // The surfaces are told only after a draw that succeeded. The depth buffer counts as
        // written only if it was both tested and writable: with zWrite on but zEnable off, it is
        // left unmarked.
        target_->GpuWritten();
        if (z && s.zEnable && s.zWrite) z->GpuWritten();
        return D3D_OK;
    }

    // Referenced from constructor to destructor, so it is never null.
    DDrawSurface* target_;
    DDrawSurface* texture_ = nullptr;
    // Holds one reference for each entry, taken in AddViewport.
    std::vector<Viewport*> viewports_;
    Viewport* current_ = nullptr;
    bool inScene_ = false;
    DWORD render_[D3DRENDERSTATE_COUNT] = {};
    DWORD stage_[D3DTSS_COUNT] = {};
};

// Clears the given rectangles of the device's target, its depth buffer or both, as the flags ask.
// A count of 0 clears nothing and succeeds. No scene has to be open.
HRESULT Viewport::Clear(DWORD count, D3DRECT* rects, DWORD flags) {
    if (!device_) return D3DERR_VIEWPORTHASNODEVICE;
    if (count && !rects) return DDERR_INVALIDPARAMS;
    DDrawSurface* target = device_->Target();
    DDrawSurface* z = target->AttachedZ();
    // Used as it stands when no background was set or its material has since been destroyed.
    uint8_t rgba[4] = {0, 0, 0, 0};
    auto it = g_materials.find(background_);
    if (it != g_materials.end()) {
        const D3DCOLORVALUE& c = it->second->Value().diffuse;
        auto byte = [](float v) {
            // Clamping comes first so that the result fits a byte. 0.5 gives 127.5, which rounds
            // to 128; 1.2 is cut to 1.0 and gives 255.
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        rgba[0] = byte(c.r);
        rgba[1] = byte(c.g);
        rgba[2] = byte(c.b);
        rgba[3] = byte(c.a);
    }
    for (DWORD i = 0; i < count; ++i) {
        // Rectangles are cut to the target. On a 640 by 480 surface, (-10, 0)-(700, 100) becomes
        // (0, 0)-(640, 100).
        RECT r = {std::max<LONG>(0, rects[i].x1), std::max<LONG>(0, rects[i].y1),
                  std::min<LONG>(static_cast<LONG>(target->Width()), rects[i].x2),
                  std::min<LONG>(static_cast<LONG>(target->Height()), rects[i].y2)};
        // A rectangle wholly outside the target ends up empty or reversed after the cut and is
        // skipped; the rest are still cleared.
        if (r.left >= r.right || r.top >= r.bottom) continue;
        if (flags & D3DCLEAR_TARGET) target->GpuClear(r, true, rgba, false, 0);
        // A depth clear with no depth buffer attached is passed over without an error. The value
        // is always 1.0, and the colour is passed but switched off by the false before it.
        if ((flags & D3DCLEAR_ZBUFFER) && z) z->GpuClear(r, false, rgba, true, 1.0f);
    }
    return D3D_OK;
}

// The root object, tied to the DirectDraw object it was made from. It references that owner for
// its whole life, and shares the display so that its window can still be reached when OpenGL is
// needed.
class Direct3D final : public DDrawObject<IDirect3D3> {
public:
    Direct3D(IDirectDraw4* owner, const std::shared_ptr<DDrawDisplay>& display)
        : owner_(owner), display_(display) {
        owner_->AddRef();
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDirect3D3) {
            *out = static_cast<IDirect3D3*>(this);
            // The caller receives a counted pointer and has to release it.
            AddRef();
            return D3D_OK;
        }
        // Other interfaces are the owner's to answer, so a caller can get from this object back to
        // DirectDraw.
        return owner_->QueryInterface(iid, out);
    }
    HRESULT CreateDevice(REFCLSID type, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                         IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!(type == IID_IDirect3DHALDevice) || !target) return DDERR_INVALIDPARAMS;
        DDrawSurface* s = DDrawSurface::FromSurface(target);
        if (!s->IsColorTarget()) return DDERR_INVALIDCAPS;
        // OpenGL is acquired before the device is built, so failure leaves the output null and no
        // reference taken on the surface.
        if (!DDrawGlAcquire(display_->window)) return DDERR_NODIRECTDRAWHW;
        *out = new Device(s);
        return D3D_OK;
    }
    HRESULT CreateMaterial(IDirect3DMaterial3** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = new Material();
        return D3D_OK;
    }
    HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown*) override {
        if (!out) return DDERR_INVALIDPARAMS;
        *out = new Viewport();
        return D3D_OK;
    }
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) override {
        if (!callback) return DDERR_INVALIDPARAMS;
        // Without OpenGL there is no hardware device to offer.
        if (!DDrawGlAcquire(display_->window)) return D3D_OK;
        // The callback takes writable pointers, hence local copies instead of constants. They last
        // only for the call, and its result is not needed because there is no second device to go
        // on to.
        GUID guid = IID_IDirect3DHALDevice;
        char description[] = "OpenGL 3.3 hardware rasteriser";
        char name[] = "HAL";
        D3DDEVICEDESC hal = HalDescription();
        D3DDEVICEDESC hel = {};
        hel.dwSize = sizeof hel;
        callback(&guid, description, name, &hal, &hel, context);
        return D3D_OK;
    }
    HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                               void* context) override {
        if (!callback || !(device == IID_IDirect3DHALDevice)) return DDERR_INVALIDPARAMS;
        for (DWORD bits : {16u, 24u}) {
            DDPIXELFORMAT f = DDrawZFormat(bits);
            if (callback(&f, context) == D3DENUMRET_CANCEL) break;
        }
        return D3D_OK;
    }
    HRESULT EvictManagedTextures() override { return D3D_OK; }

private:
    ~Direct3D() override { owner_->Release(); }
    IDirectDraw4* owner_;
    // Shared ownership keeps the display alive for later CreateDevice and EnumDevices calls.
    std::shared_ptr<DDrawDisplay> display_;
};

} // namespace

IDirect3D3* D3DCreateDirect3D(IDirectDraw4* owner, const std::shared_ptr<DDrawDisplay>& display) {
    return new Direct3D(owner, display);
}

HRESULT D3DPrepareDraws(IDirect3DDevice3* device, const D3DPrepareState* states, DWORD count) {
    if (!device) return DDERR_INVALIDPARAMS;
    // Every device is made by CreateDevice above.
    return static_cast<Device*>(device)->Prepare(states, count);
}

bool D3DDrawsShown() {
    return DDrawGlDrawing();
}
