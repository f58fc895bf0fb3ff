/*
 * Tests the engine's camera against a null driver whose standard functions can be told to refuse.
 * A camera keeps derived values beside its settings: the depth mapping follows the clip planes,
 * while the frustum planes and their bounding box wait for the next TvCameraBeginUpdate. Most
 * tests therefore attach a frame and raster, run a begin and end pair, and then read the camera's
 * fields. The global curCamera shows whether an update is open.
 */
#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/error.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/null_device.h"

namespace {

// After the view matrix, x and y of a perspective camera are still scaled by depth, so both are
// divided by z here and z is passed on unchanged. The point must not have depth 0.
TvV3d Project(const TvCamera* c, TvV3d p) {
    TvV3d out;
    TvV3dTransformPoints(&out, &p, 1, &c->viewMatrix);
    return {out.x / out.z, out.y / out.z, out.z};
}

class CameraTest : public ::testing::Test {
protected:
    NullEngine engine;
    TvCamera* camera = nullptr;
    TvFrame* frame = nullptr;
    TvRaster* fb = nullptr;

    void SetUp() override { ASSERT_TRUE(engine.ok()); }
    void TearDown() override {
        if (camera) TvObjectHasFrameReleaseFrame(&camera->object);
        if (frame) TvFrameDestroy(frame);
        if (fb) TvRasterDestroy(fb);
    }
    // A camera at the origin looking along +z, near 1, far 10, with a 64 x 48 frame buffer.
    void MakeCamera() {
        camera = TvCameraCreate();
        ASSERT_NE(camera, nullptr);
        frame = TvFrameCreate();
        fb = TvRasterCreate(64, 48, 0, kTvRasterTypeCamera);
        TvCameraSetFrame(camera, frame);
        TvCameraSetRaster(camera, fb);
        TvCameraSetNearClipPlane(camera, 1.0f);
        TvCameraSetFarClipPlane(camera, 10.0f);
    }
};

TEST_F(CameraTest, CreatedWithDefaults) {
    TvCamera* c = TvCameraCreate();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->object.object.type, kTvCameraObjectType);
    EXPECT_EQ(c->projectionType, kTvPerspective);
    EXPECT_EQ(c->nearPlane, 0.05f);
    EXPECT_EQ(c->farPlane, 10.0f);
    EXPECT_EQ(c->fogPlane, 5.0f);
    EXPECT_EQ(c->viewWindow.x, 1.0f);
    EXPECT_EQ(c->viewMatrix.flags, 0u);
    EXPECT_EQ(TvCameraGetRaster(c), nullptr);
    EXPECT_EQ(TvCameraGetZRaster(c), nullptr);
}

TEST_F(CameraTest, NearAndFarMapToTheDeviceScreenZRange) {
    // The device range is set before the camera is created, because creation already works out
    // zShift and zScale from it.
    TV_ENGINE->deviceRecord.zNear = 0.0f;
    TV_ENGINE->deviceRecord.zFar = 0.99999f;
    TvCamera* c = TvCameraCreate();
    const float upper = 0.99999f - 0.99999f * 0.0001f;
    const float lower = upper * 0.0001f;
    // Perspective depth is linear in 1/z. Near 0.05 and far 10 give a zScale of about -0.05024 and
    // a zShift of about 1.00491, so z = 10 lands on 0.99989 and z = 0.05 on 0.0001.
    EXPECT_NEAR(c->zShift + c->zScale / 10.0f, upper, 1e-5f);
    EXPECT_NEAR(c->zShift + c->zScale / 0.05f, lower, 1e-5f);

    // The type is written straight into the field; the two setters after it then rework the
    // mapping, which is now linear in z itself, with a zScale of about 0.99979 / 48.
    c->projectionType = kTvParallel;
    TvCameraSetNearClipPlane(c, 2.0f);
    TvCameraSetFarClipPlane(c, 50.0f);
    EXPECT_NEAR(c->zShift + c->zScale * 50.0f, upper, 1e-5f);
    EXPECT_NEAR(c->zShift + c->zScale * 2.0f, lower, 1e-5f);
}

TEST_F(CameraTest, BeginUpdateChecksCameraAndBuffers) {
    struct Case {
        const char* what;
        int zWidth; // 0: no depth raster
        bool frameBuffer;
        uint32_t error;
    };
    const Case cases[] = {{"no frame buffer", 0, false, E_TV_NOFRAMEBUFFER},
                          {"depth raster of another size", 32, true, E_TV_BUFFERSIZEMISMATCH},
                          {"matching depth raster", 64, true, E_TV_NOERROR}};
    for (const Case& c : cases) {
        TvEngineStop(); // fresh error record, free lists and driver log
        TvEngineStart();
        TvCamera* cam = TvCameraCreate();
        TvRaster* colour = TvRasterCreate(64, 48, 0, kTvRasterTypeCamera);
        TvRaster* depth =
            c.zWidth ? TvRasterCreate(c.zWidth, 48, 0, kTvRasterTypeZBuffer) : nullptr;
        if (c.frameBuffer) TvCameraSetRaster(cam, colour);
        TvCameraSetZRaster(cam, depth);
        const bool ok = c.error == E_TV_NOERROR;
        EXPECT_EQ(TvCameraBeginUpdate(cam) != nullptr, ok) << c.what;
        EXPECT_EQ(LastErrorCode(), c.error) << c.what;
        EXPECT_EQ(TV_ENGINE->curCamera, ok ? cam : nullptr) << c.what;
        if (ok) {
            EXPECT_EQ(TvCameraEndUpdate(cam), cam);
            EXPECT_EQ(TV_ENGINE->curCamera, nullptr);
        }
        TvRasterDestroy(colour);
        if (depth) TvRasterDestroy(depth);
    }
    TvEngineStop();
    TvEngineStart();
    EXPECT_EQ(TvCameraBeginUpdate(nullptr), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_NOCAMERA);
}

TEST_F(CameraTest, DriverRefusalsKeepOrLeaveTheCurrentCamera) {
    MakeCamera();
    // Begin makes the camera current before the driver can refuse through function 1, so curCamera
    // stays set. End likewise clears it only once function 10 has accepted.
    NullDeviceGet().refusedStandard = {1};
    EXPECT_EQ(TvCameraBeginUpdate(camera), nullptr);
    EXPECT_EQ(TV_ENGINE->curCamera, camera) << "the current camera stays set";
    NullDeviceGet().refusedStandard = {10};
    EXPECT_EQ(TvCameraEndUpdate(camera), nullptr);
    EXPECT_EQ(TV_ENGINE->curCamera, camera);
    NullDeviceGet().refusedStandard = {};
    EXPECT_EQ(TvCameraEndUpdate(camera), camera);
}

TEST_F(CameraTest, PerspectiveViewVolumeAndSphereTests) {
    MakeCamera();
    ASSERT_EQ(TvCameraBeginUpdate(camera), camera);
    TvCameraEndUpdate(camera);

    // Screen coordinates run from 0 to 1 over the view window; +right is the left edge.
    const TvV3d centre = Project(camera, {0, 0, 5});
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.z, 5.0f, 1e-5f);
    const TvV3d corner = Project(camera, {-5, -5, 5});
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);

    // The window reaches 1 to each side at depth 1, so at the far plane the volume reaches 10.
    EXPECT_EQ(camera->frustumBoundBox.sup.x, 10.0f);
    EXPECT_EQ(camera->frustumBoundBox.inf.y, -10.0f);
    EXPECT_EQ(camera->frustumBoundBox.inf.z, 1.0f);
    EXPECT_EQ(camera->frustumBoundBox.sup.z, 10.0f);
    // Plane 0 is the far plane and plane 1 the near one. Normals point out of the volume, so the
    // near normal has z = -1.
    EXPECT_EQ(camera->frustumPlanes[0].plane.distance, 10.0f);
    EXPECT_EQ(camera->frustumPlanes[1].plane.normal.z, -1.0f);
    EXPECT_EQ(camera->frustumPlanes[1].closestZ, 0);
    EXPECT_EQ(camera->frustumPlanes[0].closestZ, 1);

    struct Case {
        TvSphere sphere;
        int32_t expect;
    };
    // With e the distance of the centre beyond a plane, a sphere is outside if e > r for some
    // plane and inside if e <= -r for all of them. The one at x = 20, z = 5 lies 15 / sqrt(2),
    // about 10.6, beyond the side plane x = z.
    const Case cases[] = {
        {{{0, 0, 5}, 1}, kTvSphereInside},      {{{0, 0, 11}, 1}, kTvSphereBoundary}, // e = r
        {{{0, 0, 9}, 1}, kTvSphereInside}, // e = -r on the far plane
        {{{0, 0, 12}, 1}, kTvSphereOutside},    {{{0, 0, 0}, 0.5f}, kTvSphereOutside},
        {{{0, 0, 1}, 0.5f}, kTvSphereBoundary}, {{{20, 0, 5}, 1}, kTvSphereOutside},
        {{{5, 0, 5}, 1}, kTvSphereBoundary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TvCameraFrustumTestSphere(camera, &c.sphere), c.expect)
            << c.sphere.center.x << "," << c.sphere.center.z << " r " << c.sphere.radius;
    }
}

TEST_F(CameraTest, ViewWindowChangeRebuildsAtNextBeginUpdate) {
    MakeCamera();
    TvCameraBeginUpdate(camera);
    TvCameraEndUpdate(camera);
    const TvV2d wide = {2.0f, 1.0f};
    TvCameraSetViewWindow(camera, &wide);
    // The setter updates the reciprocal at once, 1 / 2 = 0.5, but leaves the volume to the next
    // begin.
    EXPECT_EQ(camera->recipViewWindow.x, 0.5f);
    EXPECT_EQ(camera->frustumBoundBox.sup.x, 10.0f) << "nothing rebuilt yet";
    TvCameraBeginUpdate(camera);
    TvCameraEndUpdate(camera);
    // A half-width of 2 at depth 1 is 20 at depth 10. The point below has x / z = -2, which the
    // reciprocal turns into -1, the edge of the screen.
    EXPECT_EQ(camera->frustumBoundBox.sup.x, 20.0f);
    EXPECT_NEAR(Project(camera, {-10, 0, 5}).x, 1.0f, 1e-5f);

    // Moving the frame moves the volume too.
    const TvV3d back = {0, 0, -1};
    TvFrameTranslate(frame, &back, kTvCombinePostConcat);
    TvCameraBeginUpdate(camera);
    TvCameraEndUpdate(camera);
    EXPECT_EQ(camera->frustumBoundBox.inf.z, 0.0f);
}

TEST_F(CameraTest, ParallelVolumeIsABox) {
    MakeCamera();
    camera->projectionType = kTvParallel;
    const TvV2d window = {2.0f, 3.0f};
    TvCameraSetViewWindow(camera, &window);
    TvCameraBeginUpdate(camera);
    TvCameraEndUpdate(camera);
    EXPECT_EQ(camera->frustumBoundBox.sup.x, 2.0f);
    EXPECT_EQ(camera->frustumBoundBox.inf.y, -3.0f);
    EXPECT_EQ(camera->frustumBoundBox.inf.z, 1.0f);
    // The first sphere reaches x = 1.75, y = -2.75 and z = 9.25, all within the box. The second
    // lies 0.5 beyond x = 2, more than its radius.
    const TvSphere inside = {{1.5f, -2.5f, 9.0f}, 0.25f};
    const TvSphere beside = {{2.5f, 0.0f, 5.0f}, 0.25f};
    EXPECT_EQ(TvCameraFrustumTestSphere(camera, &inside), kTvSphereInside);
    EXPECT_EQ(TvCameraFrustumTestSphere(camera, &beside), kTvSphereOutside);
    const TvV3d p = {-2.0f, -3.0f, 4.0f};
    TvV3d screen;
    // The matrix result is used as it stands: a parallel view has no division by depth, so Project
    // would give wrong coordinates here.
    TvV3dTransformPoints(&screen, &p, 1, &camera->viewMatrix);
    EXPECT_NEAR(screen.x, 1.0f, 1e-5f);
    EXPECT_NEAR(screen.y, 1.0f, 1e-5f);
}

TEST_F(CameraTest, ClearAndShowGoToTheDriver) {
    MakeCamera();
    const TvRGBA grey = {128, 128, 128, 255};
    // No update is open, and clear and show still work. Between them they call driver functions 20
    // and 21 once each, and a refusal there comes back as null.
    EXPECT_EQ(TvCameraClear(camera, &grey, 3), camera);
    EXPECT_EQ(TvCameraShowRaster(camera, nullptr, 0), camera);
    EXPECT_EQ(StandardCallCount(21), 1);
    EXPECT_EQ(StandardCallCount(20), 1);
    NullDeviceGet().refusedStandard = {20, 21};
    EXPECT_EQ(TvCameraClear(camera, &grey, 3), nullptr);
    EXPECT_EQ(TvCameraShowRaster(camera, nullptr, 0), nullptr);
}

} // namespace
