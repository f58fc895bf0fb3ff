// Effects on the Direct3D stand-in, which culls triangles that wind away from the viewer, seen
// through a camera built as the game builds its cameras (right = up x at, which the engine puts
// on the left of the screen): every kind made in front of the camera lands on the screen.
#include <cstring>
#include <functional>

#include "engine/core/frame.h"
#include "engine/core/texture.h"
#include "engine/world/world_plugin.h"
#include "game/effects/effectbase.h"
#include "game/effects/effects.h"
#include "game/objects/levels.h"
#include "game/objects/objectupdate.h"
#include "game/objects/sky.h"
#include "game/objects/water.h"
#include "tests/game/objects/object_fixture.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/render.h"
#include "tests/engine/d3d_fixture.h"

namespace {

// Every texture a 4x4 of white, so a drawn quad shows in its vertex colour.
TvTexture* WhiteTexture(const char* name, const char*) {
    TvRaster* r = TvRasterCreate(4, 4, 0, kTvRasterTypeTexture);
    if (!r) return nullptr;
    if (uint8_t* pixels = TvRasterLock(r, 1)) {
        std::memset(pixels, 0xFF, size_t(r->stride) * 4);
        TvRasterUnlock(r);
    }
    TvTexture* t = TvTextureCreate(r);
    if (t) TvTextureSetName(t, name);
    return t;
}

class FacingPixelsTest : public D3DTest {
protected:
    // The object system, for the effects that objects carry or own.
    bool Attach() override { return TpWorldPluginAttach() == 1 && AttachObjectPlugins(); }
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_EQ(MV2InitialiseObjects(), 1);
        saved_ = TvTextureGetReadCallBack();
        TvTextureSetReadCallBack(WhiteTexture);
        camera_ = Camera(640, 480);
        ASSERT_NE(camera_, nullptr);
        frame_ = TvFrameCreate();
        TvCameraSetFrame(camera_, frame_);
        // At the origin looking along +z, the axes made as the game's look-at makes them.
        TvMatrix* m = TvFrameGetMatrix(frame_);
        m->at = {0, 0, 1};
        m->up = {0, 1, 0};
        m->right = TvV3dCross(m->up, m->at);
        m->pos = {0, 0, 0};
        TvFrameUpdateObjects(frame_);
        TvFrameSyncDirty();
        savedMain_ = gMV2MainCamera;
        gMV2MainCamera = gMV2EffectCamera = camera_;
        savedFar_ = gMV2FarClip;
        gMV2FarClip.distance = 30.0f;
        gMV2FarClip.inverse = 1.0f / 30.0f;
        gMV2Render.brightness = 1.0f;
        MV2InitialiseEffectPrimitives();
        gMV2CoronaTexture = MV2ReadEffectTexture("CORONA", "CORONAM");
        ASSERT_EQ(MV2InitialiseFireballs(), 1);
    }
    void TearDown() override {
        MV2DestroyAllObjects();
        MV2FreeObjectTypes();
        MV2ShutdownFireballs();
        MV2DestroyEffectTexture(gMV2CoronaTexture);
        MV2ShutdownEffectHooks();
        gMV2FarClip = savedFar_;
        gMV2MainCamera = savedMain_;
        gMV2EffectCamera = nullptr;
        TvCameraSetFrame(camera_, nullptr);
        TvFrameDestroy(frame_);
        TvTextureSetReadCallBack(saved_);
        D3DTest::TearDown();
    }
    // Pixels of the frame that changed from the background colour (black unless given) it was
    // cleared to before drawing.
    int32_t Lit(const std::function<void()>& draw, uint8_t grey = 0) {
        const TvRGBA background = {grey, grey, grey, 255};
        EXPECT_NE(TvCameraBeginUpdate(camera_), nullptr);
        TvCameraClear(camera_, &background, 3);
        draw();
        EXPECT_NE(TvCameraEndUpdate(camera_), nullptr);
        TvRaster* fb = TvCameraGetRaster(camera_);
        uint8_t* pixels = TvRasterLock(fb, 2);
        if (!pixels) return -1;
        const uint16_t cleared = reinterpret_cast<uint16_t*>(pixels)[0];
        int32_t n = 0;
        for (int32_t y = 0; y < 480; y++)
            for (int32_t x = 0; x < 640; x++)
                n += reinterpret_cast<uint16_t*>(pixels + y * fb->stride)[x] != cleared;
        TvRasterUnlock(fb);
        return n;
    }
    TvCamera* camera_ = nullptr;
    TvFrame* frame_ = nullptr;
    TvCamera* savedMain_ = nullptr;
    MV2FarClip savedFar_ = {};
    TvTextureReadCallBack saved_ = nullptr;
};

} // namespace

TEST_F(FacingPixelsTest, SpritesCoronasAndFireBallsFacingTheGamesCameraAreDrawn) {
    const TvV3d ahead = {0, 0, 10};
    const float at[3] = {0, 0, 10};
    MV2CoronaLight light = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, kMV2CoronaLightOn | kMV2CoronaShown};
    const struct {
        const char* what;
        std::function<void()> draw;
    } cases[] = {
        {"sprite", [&] { MV2DrawSpriteShaded(gMV2CoronaTexture, &ahead, 1.0f, 1.0f); }},
        {"corona batch",
         [&] {
             MV2QueueCorona(&light, &ahead);
             MV2FlushCoronas();
         }},
        {"fire ball",
         [&] {
             MV2CreateFireball(at, nullptr, 2.0f, nullptr, 0.0f, 255);
             MV2DrawFireballs();
         }},
    };
    for (const auto& c : cases) {
        const int32_t lit = Lit(c.draw);
        // A square of about a tenth of the frame's height a side, or more.
        EXPECT_GT(lit, 1000) << c.what;
        EXPECT_LT(lit, 640 * 480 / 2) << c.what;
    }
}

// A shaft of light ahead of the camera, leaning either way: its four triangles fan around the
// point under its top and all face the camera.
TEST_F(FacingPixelsTest, ASunShaftAheadIsDrawnFromEitherSide) {
    const int32_t savedSky = gMV2Level.skyFlag;
    gMV2Level.skyFlag = 1;
    ASSERT_EQ(MV2InitialiseSunMoonBeams(), 1);
    TvCameraSetFarClipPlane(camera_, 30.0f);
    for (const float lean : {0.5f, -0.5f}) {
        MV2SunMoonBeam& s = gMV2SunMoonBeams[0];
        s.time = 0.6f;
        s.brightness = 15;
        s.halfWidth = 3.0f;
        s.bottomHalfWidth = 6.0f;
        s.length = 8.0f;
        s.top = {0.0f, 4.0f, 12.0f};
        s.direction = MV2EffectUnit({lean, 1.0f, 0.0f});
        const int32_t lit = Lit([&] { MV2DrawSunMoonBeams(camera_); });
        // The whole shaft lights about 23,000 pixels; with half its triangles culled, 11,500.
        EXPECT_GT(lit, 18000) << "lean " << lean;
    }
    MV2InitialiseSunMoonBeams();
    gMV2Level.skyFlag = savedSky;
}

namespace {

// An object type with a model, a handler and private data, for the effects objects own.
MV2ObjectType* OwnerType(int32_t t, MV2ObjectHandler handler, size_t privateSize) {
    MV2ObjectType* type = MV2GetObjectType(t);
    *type = MV2ObjectType{};
    type->model = MakeSphereClump(0.05f);
    type->words[7] = kMV2TypeModelLoaded;
    MV2SetTypeFloat(type, 1, 100.0f);
    MV2SetObjectTypeHandler(t, handler);
    if (privateSize) {
        type->privateData = TvFreeListCreate(privateSize, 4);
        type->privateDataSize = uint32_t(privateSize);
    }
    return type;
}

// A trail laid by a mover going from `from` to `to` with its at axis along the way.
void LayTrail(MV2Object* owner, TvV3d from, TvV3d to) {
    const TvV3d at = MV2EffectUnit(TvV3dSub(to, from));
    const TvV3d up = {0, 1, 0};
    TvMatrix m = {TvV3dCross(up, at), up, at, from, kTvMatrixOrthoNormal, 0};
    for (int32_t step = 0; step <= 20; step++) {
        m.pos = TvV3dAdd(from, TvV3dScale(TvV3dSub(to, from), float(step) / 20.0f));
        MV2EmitMTrail(uintptr_t(owner), owner->handle, 0, 10.0f, &m);
    }
}

// Time passes as a frame of `ms` passes it: the game's own step of its clock.
void Elapse(uint32_t ms) {
    auto saved = gMV2FrameTimer.milliseconds;
    gMV2FrameTimer.milliseconds = decltype(saved)(ms);
    MV2AdvanceDayClock();
    gMV2FrameTimer.milliseconds = saved;
}

} // namespace

// Each kind of effect made ahead of the camera through its own calls and drawn by its own draw
// call shows on the screen, whichever way its triangles were laid.
TEST_F(FacingPixelsTest, EveryEffectKindMadeAheadOfTheCameraIsSeen) {
    gMV2FrameTimer.ticks = 1.0f;
    gMV2FrameTimer.updateCounter = 100;
    Elapse(100000);
    MV2SetWaterHeight(100.0f);
    TvCameraSetFarClipPlane(camera_, 30.0f);
    const TvV3d ahead = {0, 0, 10};
    const float at[3] = {0, 0, 10};
    static TvV3d left = {3, 0, 10}, right = {-3, 0, 10}; // the camera's right shows on the left
    MV2Object* owner = nullptr;
    MV2Streak* streak = nullptr;
    const struct {
        const char* what;
        int32_t least; // pixels changed
        std::function<void()> make, draw, end;
        uint8_t background = 0; // grey level: smoke darkens what lies behind it
    } cases[] = {
        {"fixed-size sprite", 100, [] {},
         [&] { MV2DrawSpriteFixedSize(gMV2CoronaTexture, &ahead, 0.3f, 1.0f); }, [] {}},
        {"flak", 1000,
         [&] {
             ASSERT_EQ(MV2InitialiseFlak(), 1);
             ASSERT_NE(MV2CreateFlak(at, 3.0f, 2000, kMV2FlakCopyPoint), 0);
         },
         [] { MV2DrawFlak(); }, [] { MV2ShutdownFlak(); }},
        {"explosion", 1000,
         [&] {
             ASSERT_EQ(MV2InitialiseExplosions(), 1);
             MV2CreateExplosion(at, 3.0f, 0.0f, nullptr, 0, 1);
             MV2UpdateExplosions();
         },
         [&] { MV2DrawExplosions(camera_); }, [] { MV2ShutdownExplosions(); }},
        {"lava blobs", 50,
         [&] {
             ASSERT_EQ(MV2InitialiseLavaBlobs(), 1);
             MV2StartLavaBlobs(at);
             for (int32_t f = 0; f < 10; f++) {
                 Elapse(100);
                 MV2UpdateLavaBlobs();
             }
         },
         [] { MV2DrawLavaBlobs(); },
         [] {
             MV2StopLavaBlobs();
             MV2ShutdownLavaBlobs();
         }},
        {"glow streak", 200,
         [&] {
             ASSERT_EQ(MV2InitialiseTrails(), 1);
             const float from[3] = {-2, 0, 10}, to[3] = {2, 0, 10};
             streak = MV2CreateStreak(from, gMV2CoronaTexture, 0.5f, 0.5f, 0.5f, 0, 0.0f);
             ASSERT_NE(streak, nullptr);
             MV2UpdateStreak(streak, to);
         },
         [&] { MV2DrawStreak(streak); }, [] { MV2ShutdownTrails(); }},
        {"beam", 1000,
         [&] {
             ASSERT_EQ(MV2InitialiseBeams(), 1);
             ASSERT_NE(MV2CreateBeam(&left, &right, 0.5f, 0,
                                     kMV2BeamSourceCopy | kMV2BeamTargetCopy),
                       0u);
             MV2UpdateBeams();
         },
         [] { MV2DrawBeams(); }, [] { MV2ResetBeams(); }},
        {"electric arc", 100,
         [&] {
             ASSERT_EQ(MV2InitialiseElectricArcs(), 1);
             ASSERT_NE(MV2CreateElectricArc(&left, &right, kMV2ArcPointA | kMV2ArcPointB), 0u);
             MV2UpdateElectricArcs();
         },
         [] { MV2RenderElectricArcs(); }, [] { MV2ClearElectricArcs(); }},
        {"motion trail going away", 100,
         [&] {
             ASSERT_EQ(MV2InitialiseMTrails(), 1);
             OwnerType(kMV2CarrierType, nullptr, 0);
             owner = MV2CreateObject(kMV2CarrierType, at, nullptr);
             ASSERT_NE(owner, nullptr);
             LayTrail(owner, {0, 0, 3}, {0, 0, 8});
             ASSERT_GT(MV2LiveMTrailPoints(), 20);
         },
         [&] { MV2DrawMTrails(camera_); },
         [] {
             MV2DestroyAllObjects();
             MV2ShutdownMTrails();
         }},
        {"motion trail coming near", 100,
         [&] {
             ASSERT_EQ(MV2InitialiseMTrails(), 1);
             OwnerType(kMV2CarrierType, nullptr, 0);
             owner = MV2CreateObject(kMV2CarrierType, at, nullptr);
             ASSERT_NE(owner, nullptr);
             LayTrail(owner, {0.5f, 0, 8}, {-0.5f, 0, 3});
             ASSERT_GT(MV2LiveMTrailPoints(), 20);
         },
         [&] { MV2DrawMTrails(camera_); },
         [] {
             MV2DestroyAllObjects();
             MV2ShutdownMTrails();
         }},
        {"tracer", 5,
         [&] {
             ASSERT_EQ(MV2InitialiseTracers(), 1);
             const float start[3] = {-3, 0, 10}, direction[3] = {1, 0, 0};
             MV2CreateTracer(start, direction, 6.0f);
         },
         [] { MV2DrawTracers(); }, [] { MV2ResetTracers(); }},
        {"smoke", 1000,
         [&] {
             ASSERT_EQ(MV2InitialiseSmoke(), 1);
             MV2CreateSmoke(at, nullptr, 2.0f, 0.01f, 255);
             Elapse(1000); // faded in
         },
         [] { MV2DrawSmoke(); }, [] { MV2ShutdownSmoke(); }, 160},
        {"bubble", 20,
         [&] {
             ASSERT_EQ(MV2InitialiseBubbles(), 1);
             MV2InViewUpdateFlag = 1;
             const float near[3] = {0, 0, 3};
             ASSERT_NE(MV2CreateBubble(near, nullptr, 10.0f), nullptr);
         },
         [] { MV2DrawBubbles(); },
         [] {
             MV2InViewUpdateFlag = 0;
             MV2ShutdownBubbles();
         }},
        {"sun ray", 500,
         [&] {
             ASSERT_EQ(MV2InitialiseSunRays(), 1);
             OwnerType(kMV2SunRayType, MV2SunRayHandler, sizeof(MV2SunRayData));
             const float source[3] = {12, 3, 25};
             owner = MV2CreateObject(kMV2SunRayType, source, nullptr);
             ASSERT_NE(owner, nullptr);
             const TvV3d across = {-1, -0.2f, 0};
             MV2ObjectSendMessage(owner, 33, 1, reinterpret_cast<intptr_t>(&across));
         },
         [&] {
             MV2ObjectSendMessage(owner, 2, 0, 0); // seen this frame
             MV2DrawSunRays();
         },
         [] {
             MV2DestroyAllObjects();
             MV2ShutdownSunRays();
         }},
    };
    for (const auto& c : cases) {
        c.make();
        if (HasFatalFailure()) return;
        const int32_t lit = Lit(c.draw, c.background);
        EXPECT_GE(lit, c.least) << c.what;
        EXPECT_LT(lit, 640 * 480 / 2) << c.what;
        c.end();
    }
}
