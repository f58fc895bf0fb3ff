// Drawing through the Direct3D stand-in, read back through Lock.
#include "tests/platform/ddraw_fixture.h"

#include "platform/ddraw/ddraw_gl.h"

#include <utility>

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

TEST_F(DDrawTest, GouraudTriangleInFlipChainReachesTheFrontBufferOnFlip) {
    IDirectDrawSurface4* primary = nullptr;
    MakeFlipChain(&primary);
    if (HasFatalFailure()) return;
    DDSURFACEDESC2 back = {};
    back.dwSize = sizeof back;
    ASSERT_EQ(color_->GetSurfaceDesc(&back), DD_OK);
    EXPECT_EQ(back.dwWidth, 640u);
    EXPECT_EQ(back.dwHeight, 480u);
    EXPECT_EQ(back.ddpfPixelFormat.dwRBitMask, 0xF800u);
    BindDevice();
    Clear();

    // Red, green and blue corners: the centre is a mix, each corner its own colour.
    D3DTLVERTEX v[3] = {Vertex(0, 0, 0.5f, kRed), Vertex(300, 0, 0.5f, kGreen),
                        Vertex(0, 300, 0.5f, kBlue)};
    ASSERT_EQ(device_->BeginScene(), DD_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 5), DD_OK);
    ASSERT_EQ(device_->EndScene(), DD_OK);
    EXPECT_TRUE(Near(At(2, 2), {255, 0, 0}, 16));
    EXPECT_TRUE(Near(At(296, 1), {0, 255, 0}, 16));
    EXPECT_TRUE(Near(At(1, 296), {0, 0, 255}, 16));
    EXPECT_TRUE(Near(At(100, 100), {85, 85, 85}, 16));
    EXPECT_TRUE(Near(At(400, 400), {0, 0, 0}, 0));

    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(primary->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK);
    EXPECT_TRUE(Near(From565(Pixel(primary, 2, 2)), {255, 0, 0}, 16));
    EXPECT_TRUE(Near(From565(Pixel(primary, 100, 100)), {85, 85, 85}, 16));

    // Flat shading takes the first vertex's colour across the triangle.
    device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    ASSERT_EQ(device_->BeginScene(), DD_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 5), DD_OK);
    ASSERT_EQ(device_->EndScene(), DD_OK);
    EXPECT_TRUE(Near(At(100, 100), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(1, 296), {255, 0, 0}, 0));
}

// A flip shows the back buffer's picture and leaves the back buffer holding it: read back, drawn
// over in part, cleared whole, or flipped again with nothing drawn, each buffer shows what was
// drawn into the back buffer.
TEST_F(DDrawTest, TheBackBufferKeepsItsPictureAcrossFlips) {
    IDirectDrawSurface4* primary = nullptr;
    MakeFlipChain(&primary);
    if (HasFatalFailure()) return;
    BindDevice();
    auto draw = [&](float x, float y, float size, D3DCOLOR colour) {
        D3DTLVERTEX v[3] = {Vertex(x, y, 0.5f, colour), Vertex(x + size, y, 0.5f, colour),
                            Vertex(x, y + size, 0.5f, colour)};
        ASSERT_EQ(device_->BeginScene(), DD_OK);
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 5), DD_OK);
        ASSERT_EQ(device_->EndScene(), DD_OK);
    };
    auto front = [&](int x, int y) { return From565(Pixel(primary, x, y)); };
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0}, green{0, 255, 0};

    Clear();
    draw(0, 0, 300, kRed);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_TRUE(Near(front(2, 2), red, 0));
    EXPECT_TRUE(Near(front(400, 400), black, 0));
    // Drawn over in part: the rest of the back buffer is the picture flipped.
    draw(400, 400, 40, kBlue);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // The back buffer read back as it is after the flip, and the front buffer: the same.
    EXPECT_TRUE(Near(At(2, 2), red, 0));
    EXPECT_TRUE(Near(At(405, 405), blue, 0));
    EXPECT_TRUE(Near(At(600, 20), black, 0));
    EXPECT_TRUE(Near(front(2, 2), red, 0));
    EXPECT_TRUE(Near(front(405, 405), blue, 0));
    EXPECT_TRUE(Near(front(600, 20), black, 0));
    // Cleared whole, then flipped twice with nothing drawn between: both show the clear.
    Clear(0x07E0);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_TRUE(Near(front(2, 2), green, 0));
    EXPECT_TRUE(Near(front(405, 405), green, 0));
    EXPECT_TRUE(Near(At(2, 2), green, 0));
}

// A fill of the whole target shows wherever its pixels are used next: read back, filled in
// part, drawn into, copied from, or replaced by a later fill or a whole copy.
TEST_F(DDrawTest, AWholeFillShowsWhereverItsPixelsAreUsedNext) {
    IDirectDrawSurface4* primary = nullptr;
    MakeFlipChain(&primary);
    if (HasFatalFailure()) return;
    BindDevice();
    DDSURFACEDESC2 od = Describe(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0x6040, 640, 480);
    IDirectDrawSurface4* other = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&od, &other, nullptr), DD_OK);
    Keep(other);
    auto fill = [](IDirectDrawSurface4* s, DWORD colour, RECT* r = nullptr) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = colour;
        ASSERT_EQ(s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    };
    const DWORD green = 0x07E0, red = 0xF800, blue = 0x001F;
    const Rgb g{0, 255, 0}, r{255, 0, 0}, b{0, 0, 255};
    // Read back; a second whole fill replaces the first.
    fill(color_, red);
    fill(color_, green);
    EXPECT_TRUE(Near(At(5, 5), g, 0));
    // Filled in part: the rest keeps the whole fill.
    fill(color_, blue);
    RECT part = {0, 0, 8, 8};
    fill(color_, red, &part);
    EXPECT_TRUE(Near(At(4, 4), r, 0));
    EXPECT_TRUE(Near(At(300, 300), b, 0));
    // Drawn into: the rest keeps the fill.
    fill(color_, green);
    D3DTLVERTEX v[3] = {Vertex(0, 0, 0.5f, kRed), Vertex(20, 0, 0.5f, kRed),
                        Vertex(0, 20, 0.5f, kRed)};
    ASSERT_EQ(device_->BeginScene(), DD_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 5), DD_OK);
    ASSERT_EQ(device_->EndScene(), DD_OK);
    EXPECT_TRUE(Near(At(2, 2), r, 0));
    EXPECT_TRUE(Near(At(300, 300), g, 0));
    // Copied from: the copy shows the fill.
    fill(color_, blue);
    ASSERT_EQ(other->Blt(nullptr, color_, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_TRUE(Near(From565(Pixel(other, 300, 300)), b, 0));
    // A whole copy over the fill replaces it.
    fill(other, red);
    fill(color_, green);
    ASSERT_EQ(color_->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_TRUE(Near(At(300, 300), r, 0));
    // Flipped: the front shows it.
    fill(color_, blue);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_TRUE(Near(From565(Pixel(primary, 300, 300)), b, 0));
}

TEST_F(DDrawTest, PrimitiveTypesCoverTheirPixels) {
    MakeTarget(32, 32);
    struct Case {
        D3DPRIMITIVETYPE type;
        std::vector<D3DTLVERTEX> vertices;
        int x, y;
    } cases[] = {
        {D3DPT_TRIANGLESTRIP,
         {Vertex(0, 0, 0, kRed), Vertex(16, 0, 0, kRed), Vertex(0, 16, 0, kRed),
          Vertex(16, 16, 0, kRed)},
         12,
         12},
        {D3DPT_TRIANGLEFAN,
         {Vertex(0, 0, 0, kRed), Vertex(16, 0, 0, kRed), Vertex(16, 16, 0, kRed),
          Vertex(0, 16, 0, kRed)},
         3,
         12},
        {D3DPT_LINELIST, {Vertex(0, 5, 0, kRed), Vertex(20, 5, 0, kRed)}, 10, 5},
        {D3DPT_LINESTRIP,
         {Vertex(0, 5, 0, kRed), Vertex(20, 5, 0, kRed), Vertex(20, 25, 0, kRed)},
         20,
         15},
    };
    for (Case& c : cases) {
        Clear();
        device_->BeginScene();
        EXPECT_EQ(device_->DrawPrimitive(c.type, D3DFVF_TLVERTEX, c.vertices.data(),
                                         static_cast<DWORD>(c.vertices.size()), 5),
                  DD_OK);
        device_->EndScene();
        EXPECT_TRUE(Near(At(c.x, c.y), {255, 0, 0})) << "type " << c.type;
        EXPECT_TRUE(Near(At(30, 30), {0, 0, 0}, 0)) << "type " << c.type;
    }
}

TEST_F(DDrawTest, ZTestKeepsTheNearerAndZWriteOffLeavesDepthAlone) {
    MakeTarget(16, 16);
    device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    device_->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    Clear();
    Quad(0, 0, 16, 16, 0.5f, kRed);
    Quad(0, 0, 16, 16, 0.7f, kBlue); // behind: hidden
    EXPECT_TRUE(Near(At(8, 8), {255, 0, 0}));
    Quad(0, 0, 16, 16, 0.5f, kGreen); // equal depth passes LESSEQUAL
    EXPECT_TRUE(Near(At(8, 8), {0, 255, 0}));

    device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    Quad(0, 0, 16, 16, 0.2f, kRed); // drawn, but depth stays 0.5
    device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    Quad(0, 0, 16, 16, 0.4f, kBlue);
    EXPECT_TRUE(Near(At(8, 8), {0, 0, 255}));

    device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    Quad(0, 0, 16, 16, 0.9f, kGreen);
    EXPECT_TRUE(Near(At(8, 8), {0, 255, 0}));

    // The depth written is readable through a z-buffer lock (16-bit: 0.4 of 0xFFFF).
    EXPECT_NEAR(static_cast<double>(Pixel(z_, 8, 8)), 0.4 * 0xFFFF, 2.0);
}

// A clear of the whole z-buffer holds wherever depth is used next: a draw that tests it, a clear
// of part of it, a lock; a draw that does not test depth leaves it as it is, and a later whole
// clear replaces it.
TEST_F(DDrawTest, AWholeDepthClearHoldsWhereverDepthIsUsedNext) {
    MakeTarget(16, 16);
    auto depthFill = [&](DWORD value, RECT* r = nullptr) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillDepth = value;
        ASSERT_EQ(z_->Blt(r, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
    };
    device_->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    Clear();
    depthFill(0); // nearest: nothing that tests depth passes
    device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    Quad(0, 0, 16, 16, 0.5f, kRed);
    EXPECT_TRUE(Near(At(8, 8), {255, 0, 0}));
    device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    Quad(0, 0, 16, 16, 0.5f, kBlue);
    EXPECT_TRUE(Near(At(8, 8), {255, 0, 0}));

    depthFill(0);
    depthFill(0xFFFF);
    Quad(0, 0, 16, 16, 0.5f, kGreen);
    EXPECT_TRUE(Near(At(8, 8), {0, 255, 0}));

    depthFill(0);
    RECT left = {0, 0, 8, 16};
    depthFill(0xFFFF, &left);
    Quad(0, 0, 16, 16, 0.5f, kBlue);
    EXPECT_TRUE(Near(At(4, 8), {0, 0, 255}));
    EXPECT_TRUE(Near(At(12, 8), {0, 255, 0}));

    depthFill(0x4000);
    EXPECT_NEAR(static_cast<double>(Pixel(z_, 8, 8)), double(0x4000), 2.0);
}

TEST_F(DDrawTest, ViewportClearUsesTheBackgroundMaterial) {
    MakeTarget(16, 16);
    Clear();
    IDirect3DMaterial3* material = nullptr;
    ASSERT_EQ(d3d_->CreateMaterial(&material, nullptr), DD_OK);
    Keep(material);
    D3DMATERIAL m = {};
    m.dwSize = sizeof m;
    m.diffuse = {1.0f, 128 / 255.0f, 0.0f, 0.0f};
    m.dwRampSize = 1;
    ASSERT_EQ(material->SetMaterial(&m), DD_OK);
    D3DMATERIALHANDLE handle = 0;
    ASSERT_EQ(material->GetHandle(device_, &handle), DD_OK);
    ASSERT_EQ(viewport_->SetBackground(handle), DD_OK);
    device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    Quad(0, 0, 16, 16, 0.1f, kBlue);
    D3DRECT r = {0, 0, 8, 16};
    ASSERT_EQ(viewport_->Clear(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    EXPECT_TRUE(Near(At(4, 8), {255, 128, 0}));
    EXPECT_TRUE(Near(At(12, 8), {0, 0, 255}));
    Quad(0, 0, 16, 16, 0.5f, kGreen); // passes only where z was cleared
    EXPECT_TRUE(Near(At(4, 8), {0, 255, 0}));
    EXPECT_TRUE(Near(At(12, 8), {0, 0, 255}));
    EXPECT_EQ(viewport_->SetBackground(0xFFFFFF), DDERR_INVALIDPARAMS);
}

TEST_F(DDrawTest, EachTextureFormatUploadsAndSamples) {
    MakeTarget(8, 8, false);
    struct Case {
        const char* name;
        DDPIXELFORMAT format;
        uint32_t texel;
        Rgb want;
    } cases[] = {
        {"565", Format565(), 0xF800 | (32 << 5), {255, 130, 0}},
        {"1555", Format1555(), 0x8000 | (31 << 5) | 16, {0, 255, 132}},
        {"4444", Format4444(), 0xF0F8, {0, 255, 136}},
        {"8888", Format8888(), 0xFF204080, {32, 64, 128}},
    };
    for (Case& c : cases) {
        IDirectDrawSurface4* t = Texture(c.format, 4, 4, [&](DWORD, DWORD) { return c.texel; });
        ASSERT_NE(t, nullptr) << c.name;
        UseTexture(t);
        Clear();
        Quad(0, 0, 8, 8, 0, 0xFFFFFFFF);
        EXPECT_TRUE(Near(At(4, 4), c.want)) << c.name;
    }
}

TEST_F(DDrawTest, ColourKeyZeroOn565AndAlphaTestOn4444DropTexels) {
    MakeTarget(8, 8, false);
    Clear(0x001F); // blue background
    // Left half key colour 0, right half white.
    auto halves = [](uint32_t left, uint32_t right) {
        return [=](DWORD x, DWORD) { return x < 2 ? left : right; };
    };
    IDirectDrawSurface4* keyed = Texture(Format565(), 4, 4, halves(0, 0xFFFF), true);
    UseTexture(keyed);
    device_->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
    Quad(0, 0, 8, 8, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(At(1, 4), {0, 0, 255}));
    EXPECT_TRUE(Near(At(6, 4), {255, 255, 255}));
    // Colour keying off: the key texel is drawn black.
    device_->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0);
    Quad(0, 0, 8, 8, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(At(1, 4), {0, 0, 0}));

    Clear(0x001F);
    IDirectDrawSurface4* alpha = Texture(Format4444(), 4, 4, halves(0x0FFF, 0xFFFF));
    UseTexture(alpha);
    device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0);
    Quad(0, 0, 8, 8, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(At(1, 4), {0, 0, 255}));
    EXPECT_TRUE(Near(At(6, 4), {255, 255, 255}));
}

TEST_F(DDrawTest, BlendModesMixWithTheFrameBuffer) {
    MakeTarget(8, 8, false);
    struct Case {
        DWORD src, dest;
        Rgb want;
    } cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, {64, 0, 191}}, // 25 % red over blue
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, {64, 0, 255}},         // additive
    };
    for (Case& c : cases) {
        Clear(0x001F);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest);
        Quad(0, 0, 8, 8, 0, 0x40FF0000);
        EXPECT_TRUE(Near(At(4, 4), c.want)) << c.src << "/" << c.dest;
    }
}

// A 565 target has no alpha: its destination alpha reads as 1 whatever the clear colour's or
// an earlier draw's alpha was.
TEST_F(DDrawTest, DestinationAlphaOfATargetWithoutAlphaIsOne) {
    MakeTarget(8, 8, false);
    IDirect3DMaterial3* material = nullptr;
    ASSERT_EQ(d3d_->CreateMaterial(&material, nullptr), DD_OK);
    Keep(material);
    D3DMATERIAL m = {};
    m.dwSize = sizeof m;
    m.diffuse = {0.0f, 0.0f, 1.0f, 0.0f}; // blue, alpha 0 as the driver's background
    m.dwRampSize = 1;
    ASSERT_EQ(material->SetMaterial(&m), DD_OK);
    D3DMATERIALHANDLE handle = 0;
    ASSERT_EQ(material->GetHandle(device_, &handle), DD_OK);
    ASSERT_EQ(viewport_->SetBackground(handle), DD_OK);
    struct Case {
        DWORD src, dest;
        Rgb want;
    } cases[] = {
        {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, {255, 0, 0}},
        {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, {0, 0, 255}},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, {0, 0, 255}},
        {D3DBLEND_ZERO, D3DBLEND_DESTALPHA, {0, 0, 255}},
    };
    for (Case& c : cases) {
        D3DRECT r = {0, 0, 8, 8};
        ASSERT_EQ(viewport_->Clear(1, &r, D3DCLEAR_TARGET), DD_OK);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        // A translucent draw first: its alpha must not reach the target either.
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        Quad(0, 0, 8, 8, 0, 0x20FF0000);
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest);
        Quad(0, 0, 8, 8, 0, 0x40FF0000);
        EXPECT_TRUE(Near(At(4, 4), c.want)) << c.src << "/" << c.dest;
    }
}

TEST_F(DDrawTest, VertexFogMixesTowardsTheFogColourBySpecularAlpha) {
    MakeTarget(8, 8, false);
    Clear();
    device_->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x000000FF);
    device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    Quad(0, 0, 8, 8, 0, kRed, 0x40000000); // fog factor 64/255: mostly fog
    EXPECT_TRUE(Near(At(4, 4), {64, 0, 191}));
    Quad(0, 0, 8, 8, 0, kRed, 0xFF000000); // no fog
    EXPECT_TRUE(Near(At(4, 4), {255, 0, 0}));
    device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
    Quad(0, 0, 8, 8, 0, kRed, 0x00000000);
    EXPECT_TRUE(Near(At(4, 4), {255, 0, 0}));
}

// A kind of draw readied ahead: what its first draw would build (the program variant) is built
// then, and no pixel changes; the draw itself later builds nothing, meets no kind its driver has
// not seen, and draws as ever. A kind is readied once, and a kind drawn before not at all.
TEST_F(DDrawTest, APreparedKindOfDrawIsBuiltAheadAndDrawsNothing) {
    MakeTarget(8, 8, false);
    Clear(0x001F); // blue
    // Flat, fogged, alpha-tested and added: a kind no other draw of this program makes.
    device_->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x0000FF00);
    device_->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    const D3DPrepareState kind = {false, false, false, false, false, false, true, true, true,
                                  D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, D3DBLEND_ONE, D3DBLEND_ONE};
    const uint64_t built = DDrawGlProgramsBuilt(), firstDrawn = DDrawGlKindsFirstDrawn();
    ASSERT_EQ(D3DPrepareDraws(device_, &kind, 1), D3D_OK);
    EXPECT_EQ(DDrawGlProgramsBuilt(), built + 1);
    ASSERT_EQ(D3DPrepareDraws(device_, &kind, 1), D3D_OK);
    EXPECT_EQ(DDrawGlProgramsBuilt(), built + 1);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{4, 4}})
        EXPECT_TRUE(Near(At(x, y), {0, 0, 255})) << x << ", " << y;
    device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    device_->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    Quad(0, 0, 8, 8, 0, 0xFFFF0000, 0xFF000000); // red, no fog
    EXPECT_EQ(DDrawGlProgramsBuilt(), built + 1);
    EXPECT_EQ(DDrawGlKindsFirstDrawn(), firstDrawn);
    EXPECT_TRUE(Near(At(4, 4), {255, 0, 255}));
    // Subtracted instead of added: the same program, a kind the driver has not seen.
    device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    Quad(0, 0, 8, 8, 0, 0xFFFF0000, 0xFF000000);
    EXPECT_EQ(DDrawGlProgramsBuilt(), built + 1);
    EXPECT_EQ(DDrawGlKindsFirstDrawn(), firstDrawn + 1);
    Quad(0, 0, 8, 8, 0, 0xFFFF0000, 0xFF000000);
    EXPECT_EQ(DDrawGlKindsFirstDrawn(), firstDrawn + 1);
    // Nothing to ready, and no device.
    EXPECT_EQ(D3DPrepareDraws(device_, nullptr, 0), D3D_OK);
    EXPECT_EQ(D3DPrepareDraws(device_, nullptr, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(D3DPrepareDraws(nullptr, &kind, 1), DDERR_INVALIDPARAMS);
}

// The driver makes code of its own for a texture with levels beyond the first: a kind readied
// with a texture of one level leaves the first draw of a mipmapped texture to build it (counted as
// first drawn), and a kind readied mipmapped covers it. Readying draws nothing either way.
TEST_F(DDrawTest, AKindIsReadiedForTheShapeOfItsTexture) {
    MakeTarget(8, 8, false);
    IDirectDrawSurface4* flat = Texture(Format565(), 4, 4, [](DWORD, DWORD) { return 0x07E0u; });
    IDirectDrawSurface4* mipmapped = MipmappedTexture(4, 4, 3);
    ASSERT_NE(mipmapped, nullptr);
    EXPECT_EQ(ForEachLevel(mipmapped, [](int, const DDSURFACEDESC2& l) { Fill565(l, 0x07E0); }), 3);
    // Textured and added onto the destination's colour: kinds no other draw of this program makes.
    auto kind = [](DWORD destBlend, bool mip) {
        D3DPrepareState k = {true, false, false, true, false, false, false, true, false,
                             D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, D3DBLEND_ONE, destBlend};
        k.address = D3DTADDRESS_WRAP;
        k.magFilter = D3DTFG_POINT;
        k.minFilter = D3DTFN_POINT;
        k.mipFilter = D3DTFP_POINT;
        k.mipmapped = mip;
        return k;
    };
    auto draw = [&](IDirectDrawSurface4* texture, DWORD destBlend) {
        Clear(0xF800); // red
        UseTexture(texture);
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend);
        Quad(0, 0, 8, 8, 0, 0xFFFFFFFF);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        return At(4, 4);
    };
    for (bool readiedMipmapped : {false, true}) {
        SCOPED_TRACE(readiedMipmapped ? "readied mipmapped" : "readied with one level");
        const DWORD destBlend = readiedMipmapped ? D3DBLEND_INVDESTCOLOR : D3DBLEND_DESTCOLOR;
        Clear(0x001F); // blue
        const D3DPrepareState k = kind(destBlend, readiedMipmapped);
        const uint64_t firstDrawn = DDrawGlKindsFirstDrawn();
        ASSERT_EQ(D3DPrepareDraws(device_, &k, 1), D3D_OK);
        EXPECT_TRUE(Near(At(4, 4), {0, 0, 255}));
        EXPECT_TRUE(Near(draw(readiedMipmapped ? mipmapped : flat, destBlend),
                         readiedMipmapped ? Rgb{0, 255, 0} : Rgb{255, 255, 0}));
        EXPECT_EQ(DDrawGlKindsFirstDrawn(), firstDrawn);
        // The other shape with the same states.
        draw(readiedMipmapped ? flat : mipmapped, destBlend);
        EXPECT_EQ(DDrawGlKindsFirstDrawn(), firstDrawn + 1);
    }
}

TEST_F(DDrawTest, AddressModesOutsideTheUnitSquare) {
    MakeTarget(16, 4, false);
    // Texels red, green, blue, white; u runs -1..1 across the 16 pixels, so pixels 1 and 3
    // sample u = -0.875 and -0.625.
    const uint32_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    IDirectDrawSurface4* t = Texture(Format565(), 4, 1, [&](DWORD x, DWORD) { return texels[x]; });
    UseTexture(t);
    device_->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFF808080);
    struct Case {
        DWORD mode;
        Rgb at1, at3;
    } cases[] = {
        {D3DTADDRESS_WRAP, {255, 0, 0}, {0, 255, 0}},
        {D3DTADDRESS_MIRROR, {255, 255, 255}, {0, 0, 255}},
        {D3DTADDRESS_CLAMP, {255, 0, 0}, {255, 0, 0}},
        {D3DTADDRESS_BORDER, {128, 128, 128}, {128, 128, 128}},
    };
    for (Case& c : cases) {
        device_->SetTextureStageState(0, D3DTSS_ADDRESS, c.mode);
        Clear();
        Quad(0, 0, 16, 4, 0, 0xFFFFFFFF, 0xFF000000, -1, 0, 1, 1);
        EXPECT_TRUE(Near(At(1, 2), c.at1)) << "mode " << c.mode;
        EXPECT_TRUE(Near(At(3, 2), c.at3)) << "mode " << c.mode;
        EXPECT_TRUE(Near(At(9, 2), {255, 0, 0})) << "mode " << c.mode; // inside: u = 0.125
    }
}

TEST_F(DDrawTest, TexturesArePerspectiveCorrectUnlessTurnedOff) {
    MakeTarget(40, 4, false);
    IDirectDrawSurface4* t =
        Texture(Format565(), 2, 1, [](DWORD x, DWORD) { return x ? 0x07E0u : 0xF800u; });
    UseTexture(t);
    // rhw 1 on the left, 0.25 on the right: u reaches 0.5 at 80 % of the width, not 50 %.
    D3DTLVERTEX v[4] = {{0, 0, 0, 1.0f, 0xFFFFFFFF, 0xFF000000, 0, 0},
                        {40, 0, 0, 0.25f, 0xFFFFFFFF, 0xFF000000, 1, 0},
                        {40, 4, 0, 0.25f, 0xFFFFFFFF, 0xFF000000, 1, 1},
                        {0, 4, 0, 1.0f, 0xFFFFFFFF, 0xFF000000, 0, 1}};
    for (DWORD perspective : {1u, 0u}) {
        device_->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, perspective);
        Clear();
        device_->BeginScene();
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 5), DD_OK);
        device_->EndScene();
        Rgb want = perspective ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        EXPECT_TRUE(Near(At(26, 2), want)) << "perspective " << perspective;
        EXPECT_TRUE(Near(At(36, 2), {0, 255, 0})) << "perspective " << perspective;
    }
}

TEST_F(DDrawTest, MipLevelsAreReachedAndSampled) {
    MakeTarget(8, 2, false);
    IDirectDrawSurface4* top = MipmappedTexture(64, 16, 5); // floor(log2(16)) + 1 levels
    ASSERT_NE(top, nullptr);
    const uint32_t colours[5] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xF81F};
    const DWORD sizes[5][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}};
    const int levels = ForEachLevel(top, [&](int k, const DDSURFACEDESC2& l) {
        if (k >= 5) return;
        EXPECT_EQ(l.dwWidth, sizes[k][0]);
        EXPECT_EQ(l.dwHeight, sizes[k][1]);
        Fill565(l, static_cast<uint16_t>(colours[k]));
    });
    EXPECT_EQ(levels, 5);

    // The whole 64 x 16 texture on 8 x 2 pixels: point mip filtering picks level 3.
    UseTexture(top);
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    Clear();
    Quad(0, 0, 8, 2, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(At(4, 1), {255, 255, 255}));
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    Quad(0, 0, 8, 2, 0, 0xFFFFFFFF);
    EXPECT_TRUE(Near(At(4, 1), {255, 0, 0}));
}

// One DXT1 block: colour 0 red, colour 1 blue, texels in rows of indices 0, 1, 2 and 3.
const uint8_t kDxt1Block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};

TEST_F(DDrawTest, Dxt1UploadsWhenOfferedAndDecompressesThroughBlt) {
    MakeTarget(8, 8, false);
    DDSURFACEDESC2 d = Describe(0x1007, DDSCAPS_TEXTURE, 4, 4);
    d.ddpfPixelFormat = DDrawFourCCFormat(FOURCC_DXT1);
    IDirectDrawSurface4* dxt = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&d, &dxt, nullptr), DD_OK);
    Keep(dxt);
    DDSURFACEDESC2 l = {};
    l.dwSize = sizeof l;
    ASSERT_EQ(dxt->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
    EXPECT_TRUE(l.dwFlags & DDSD_LINEARSIZE);
    ASSERT_EQ(l.dwLinearSize, 8u);
    memcpy(l.lpSurface, kDxt1Block, 8);
    dxt->Unlock(nullptr);

    const Rgb rows[4] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
    // Decompressing copy into a 565 surface.
    DDSURFACEDESC2 p = Describe(0x1007, DDSCAPS_SYSTEMMEMORY, 4, 4);
    p.ddpfPixelFormat = Format565();
    IDirectDrawSurface4* plain = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&p, &plain, nullptr), DD_OK);
    Keep(plain);
    ASSERT_EQ(plain->Blt(nullptr, dxt, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(Near(From565(Pixel(plain, 1, y)), rows[y])) << "row " << y;

    bool offered = false;
    device_->EnumTextureFormats(
        [](DDPIXELFORMAT* f, void* ctx) -> HRESULT {
            if ((f->dwFlags & DDPF_FOURCC) && f->dwFourCC == FOURCC_DXT1)
                *static_cast<bool*>(ctx) = true;
            return D3DENUMRET_OK;
        },
        &offered);
    if (!offered) GTEST_SKIP() << "no S3TC in this OpenGL";
    UseTexture(dxt);
    Clear();
    Quad(0, 0, 8, 8, 0, 0xFFFFFFFF); // pixel 2k + 1 samples the middle of texel k
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(Near(At(1, 2 * y + 1), rows[y], 16)) << "row " << y;
}

// The colour-key probe the driver runs at device start: a 32 x 32 keyed texture filled with
// one channel at a level, drawn over white; pixel (2, 50) tells whether the texel was keyed.
TEST_F(DDrawTest, ColourKeyProbeGivesAStableAnswer) {
    MakeTarget(100, 100, false);
    const DDPIXELFORMAT fmt = Format565();
    DDSURFACEDESC2 d = Describe(0x11007, DDSCAPS_TEXTURE, 32, 32);
    d.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    d.ddpfPixelFormat = fmt;
    IDirectDrawSurface4* surface = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&d, &surface, nullptr), DD_OK);
    Keep(surface);
    IDirect3DTexture2* texture = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture)),
              DD_OK);
    Keep(texture);

    auto drawn = [&](DWORD fill) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = fill;
        EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
                  DD_OK);
        RECT r = {0, 0, 100, 100};
        fx.dwFillColor = fmt.dwRBitMask | fmt.dwGBitMask | fmt.dwBBitMask;
        EXPECT_EQ(color_->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        EXPECT_EQ(device_->BeginScene(), DD_OK);
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        device_->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        device_->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 1);
        D3DTLVERTEX v[3] = {Vertex(0, 0, 0, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF),
                            Vertex(100, 0, 0, 0xFFFFFFFF, 1, 0, 0xFFFFFFFF),
                            Vertex(0, 100, 0, 0xFFFFFFFF, 0, 1, 0xFFFFFFFF)};
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4, v, 3, 5), DD_OK);
        EXPECT_EQ(device_->EndScene(), DD_OK);
        uint32_t p = Pixel(color_, 2, 50);
        return !((p & fmt.dwRBitMask) && (p & fmt.dwGBitMask) && (p & fmt.dwBBitMask));
    };
    EXPECT_FALSE(drawn(0)) << "the key colour must show the white behind";
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(drawn(1u << 11)) << "red level 1";
        EXPECT_TRUE(drawn(1u << 5)) << "green level 1";
        EXPECT_TRUE(drawn(1u)) << "blue level 1";
    }
}

// The game's window may go before the driver lets go of its surfaces (the window closes,
// then the engine stops): drawing and releasing must still work without it.
TEST_F(DDrawTest, DrawingGoesOnAfterTheWindowIsDestroyed) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DDrawTestWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "DDrawTestWindow", "test", WS_POPUP, 0, 0, 32, 32, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(dd_->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_FPUSETUP), DD_OK);
    MakeTarget(8, 8);
    Clear();
    Quad(0, 0, 8, 8, 0.5f, kRed);
    EXPECT_TRUE(Near(At(4, 4), {255, 0, 0}));
    DestroyWindow(window);
    UnregisterClassA("DDrawTestWindow", nullptr);
    Clear();
    Quad(0, 0, 8, 8, 0.5f, kGreen);
    EXPECT_TRUE(Near(At(4, 4), {0, 255, 0}));
}

TEST_F(DDrawTest, DrawCallsRejectBadInputAndDrawNothing) {
    MakeTarget(8, 8, false);
    Clear();
    D3DTLVERTEX v[3] = {Vertex(0, 0, 0, kRed), Vertex(8, 0, 0, kRed), Vertex(0, 8, 0, kRed)};
    WORD outOfRange[3] = {0, 1, 3};
    device_->BeginScene();
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x1C4, v, 3, outOfRange, 3, 5),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0x144, v, 3, 5), D3DERR_INVALIDVERTEXTYPE);
    EXPECT_EQ(device_->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(9), 0x1C4, v, 3, 5),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device_->BeginScene(), D3DERR_SCENE_IN_SCENE);
    device_->EndScene();
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4, v, 3, 5),
              D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_TRUE(Near(At(1, 1), {0, 0, 0}, 0));
}

// Draws in a row with the same states are gathered into one OpenGL draw; the picture is the one
// the draws make each on its own, to the bit: primitives of every kind and their indexed forms,
// translucent ones over each other, flat and Gouraud shading, gradients and textured ones, with
// state changes, lines and a texture switch between them, and draws too large to gather whole.
TEST_F(DDrawTest, GatheredDrawsMakeThePictureOfDrawsMadeOneByOne) {
    MakeTarget(96, 64);
    IDirectDrawSurface4* checks[2] = {
        Texture(Format4444(), 8, 8, [](DWORD x, DWORD y) { return (x + y) % 2 ? 0xF0F8 : 0x80F0; }),
        Texture(Format565(), 4, 4, [](DWORD x, DWORD) { return x % 2 ? 0xF800 : 0x07E0; })};
    ASSERT_TRUE(checks[0] && checks[1]);
    auto scene = [&] {
        Clear(0x0010);
        device_->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
        device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        device_->BeginScene();
        auto draw = [&](D3DPRIMITIVETYPE type, std::vector<D3DTLVERTEX> v,
                        std::vector<WORD> idx = {}) {
            const DWORD n = static_cast<DWORD>(v.size());
            HRESULT r = idx.empty()
                            ? device_->DrawPrimitive(type, D3DFVF_TLVERTEX, v.data(), n, 5)
                            : device_->DrawIndexedPrimitive(type, D3DFVF_TLVERTEX, v.data(), n,
                                                            idx.data(),
                                                            static_cast<DWORD>(idx.size()), 5);
            EXPECT_EQ(r, DD_OK) << "type " << type;
        };
        device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (int k = 0; k < 6; ++k) { // overlapping translucent strips with gradients
            const float x = 3.3f * float(k), y = 2.7f * float(k);
            draw(D3DPT_TRIANGLESTRIP,
                 {Vertex(x, y, 0.5f, 0x80FF0000 + 0x2000u * unsigned(k)),
                  Vertex(x, y + 31.5f, 0.5f, 0x6000FF40),
                  Vertex(x + 40.2f, y + 1, 0.5f, 0xA01020FF),
                  Vertex(x + 38, y + 30, 0.5f, 0x40FFFF00),
                  Vertex(x + 50, y + 20, 0.5f, 0x90FF00FF)});
        }
        draw(D3DPT_TRIANGLEFAN, {Vertex(60, 30, 0.4f, 0xC0FFFFFF), Vertex(90, 5, 0.4f, 0x20FF0000),
                                 Vertex(95, 40, 0.4f, 0xF000FF00), Vertex(70, 62, 0.4f, 0x800000FF),
                                 Vertex(45, 50, 0.4f, 0x40FFFFFF)});
        draw(D3DPT_LINELIST, {Vertex(0, 40, 0, kGreen), Vertex(95, 45, 0, kGreen)});
        draw(D3DPT_TRIANGLELIST,
             {Vertex(9, 9, 0, 0x70FF8000), Vertex(90, 12, 0.9f, 0x70FF8000),
              Vertex(30, 60, 0.1f, 0x7000FFFF), Vertex(5, 50, 0.3f, 0x50FF00FF)},
             {0, 1, 2, 2, 3, 0, 1, 3, 2});
        device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        draw(D3DPT_TRIANGLESTRIP,
             {Vertex(50, 0, 0.2f, 0x90FF0000), Vertex(52, 20, 0.2f, 0x9000FF00),
              Vertex(70, 1, 0.2f, 0x900000FF), Vertex(75, 25, 0.2f, 0x90FFFFFF),
              Vertex(88, 3, 0.2f, 0x90FFFF00), Vertex(94, 30, 0.2f, 0x9000FFFF)},
             {5, 4, 3, 2, 1, 0});
        draw(D3DPT_TRIANGLEFAN, {Vertex(20, 20, 0.2f, 0x90FF0000), Vertex(40, 10, 0.2f, kGreen),
                                 Vertex(44, 30, 0.2f, kBlue), Vertex(25, 44, 0.2f, kRed)});
        device_->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
        // Two long strips of thin translucent triangles, more vertices together than one
        // gathered draw takes.
        for (int strip = 0; strip < 2; ++strip) {
            std::vector<D3DTLVERTEX> zigzag;
            for (int i = 0; i < 40000; ++i)
                zigzag.push_back(Vertex(float(i % 97) - 0.5f * float(strip),
                                        float(10 + 20 * strip + (i % 2) * 9 + (i / 97) % 7), 0.6f,
                                        0x08000000u | (0x10305u * unsigned(i % 41))));
            draw(D3DPT_TRIANGLESTRIP, zigzag);
        }
        for (int k = 0; k < 8; ++k) { // textured quads, the texture switching midway
            if (k == 0 || k == 5) UseTexture(checks[k / 5], D3DTOP_MODULATE, D3DTOP_MODULATE);
            const float x = 7.1f * float(k), y = 35 - 2.9f * float(k);
            draw(D3DPT_TRIANGLESTRIP,
                 {Vertex(x, y, 0.3f, 0xC0FFFFFF, 0, 0), Vertex(x, y + 17, 0.3f, 0xFF80FF80, 0, 1.5f),
                  Vertex(x + 21, y, 0.3f, 0x80FFFFFF, 2.5f, 0),
                  Vertex(x + 21, y + 17, 0.3f, 0xFFFF8080, 2.5f, 1.5f)});
        }
        device_->SetTexture(0, nullptr);
        device_->EndScene();
    };
    auto picture = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) pixels.push_back(Pixel(color_, x, y));
        return pixels;
    };
    DDrawGlSetGathering(false);
    scene();
    const std::vector<uint32_t> alone = picture();
    DDrawGlSetGathering(true);
    scene();
    const std::vector<uint32_t> gathered = picture();
    int differing = 0, lit = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
        differing += alone[i] != gathered[i];
        lit += alone[i] != 0x0010;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 96 * 64 / 2); // the scene covers most of the target
}

// Whatever reads, copies, clears or replaces what gathered draws use sees them drawn first: a
// lock of the target in the middle of a scene, a clear after a draw, a texture written after a
// draw that samples it.
TEST_F(DDrawTest, GatheredDrawsAreDrawnBeforeWhatComesAfterThem) {
    MakeTarget(16, 16, false);
    Clear();
    device_->BeginScene();
    D3DTLVERTEX red[4] = {Vertex(0, 0, 0, kRed), Vertex(0, 16, 0, kRed), Vertex(8, 0, 0, kRed),
                          Vertex(8, 16, 0, kRed)};
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, red, 4, 5), DD_OK);
    EXPECT_TRUE(Near(At(4, 4), {255, 0, 0}, 0)) << "a lock inside the scene";
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, red, 4, 5), DD_OK);
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x001F;
    ASSERT_EQ(color_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_TRUE(Near(At(4, 4), {0, 0, 255}, 0)) << "a clear after the draw";
    IDirectDrawSurface4* t = Texture(Format565(), 2, 2, [](DWORD, DWORD) { return 0x07E0; });
    ASSERT_NE(t, nullptr);
    UseTexture(t);
    for (D3DTLVERTEX& v : red) v.tu = v.tv = 0.5f;
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, red, 4, 5), DD_OK);
    DDSURFACEDESC2 l = {};
    l.dwSize = sizeof l;
    ASSERT_EQ(t->Lock(nullptr, &l, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
    for (int y = 0; y < 2; ++y)
        std::memset(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch, 0xFF, 4);
    t->Unlock(nullptr);
    device_->EndScene();
    EXPECT_TRUE(Near(At(4, 4), {0, 255, 0}, 0)) << "the texture as it was when drawn";
}

} // namespace
