/*
 * Creates cameras and keeps what is derived from their settings: view matrix, depth scale, and the
 * corners, planes and box of the view volume. Most setters store a value and raise the counter;
 * the matrix and volume are rebuilt later by CameraSync, when the camera's frame is synchronised.
 * TvCameraBeginUpdate makes a camera current, brings dirty frames up to date and starts the
 * device, and TvCameraEndUpdate closes the pair. Camera memory comes from a free list in the
 * module's data, so the module must be open before TvCameraCreate runs.
 */
#include "engine/core/camera.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/engine_modules.h"
#include "engine/core/error.h"
#include "engine/core/immediate.h"
#include "engine/core/link.h"
#include "engine/core/memory.h"
#include "engine/core/resources.h"

// Starts at the size of the bare TvCamera; plug-in data is appended to the same block.
TvPluginRegistry TvCameraRegistry = TvPluginRegistryInitial(sizeof(TvCamera));

namespace {

TvModuleGlobals cameraModule;

TvCameraModule* CameraModuleData() {
    return TvEngineModuleData<TvCameraModule>(cameraModule);
}

enum : int32_t {
    kStdCameraBeginUpdate = 1,
    kStdCameraEndUpdate = 10,
    kStdCameraClear = 21,
};

int32_t Standard(int32_t index, void* out, void* in, int32_t number) {
    return TV_ENGINE->standardFunctions[index](out, in, number);
}

// Screen z runs from just above the device's near z (near plane) to just below its far z.
void UpdateDepthScale(TvCamera* c) {
    // Solves zShift + zScale * k for two points, k being 1 / depth in perspective and depth in
    // parallel: the far plane lands on upper, the near plane on lower. If the device runs from 0
    // to 1 and the planes are 0.05 and 10, upper is 0.9999, lower about 0.0001, zScale = 0.9998 /
    // (0.1 - 20) = -0.05024 and zShift = 1.00492. The two planes must differ, and in perspective
    // neither may be zero.
    const float zn = TvIm2DGetNearScreenZ();
    const float zf = TvIm2DGetFarScreenZ();
    const float upper = zf + (zn - zf) * 0.0001f;
    const float lower = zn + (upper - zn) * 0.0001f;
    const bool parallel = c->projectionType == kTvParallel;
    const float a = parallel ? c->farPlane : 1.0f / c->farPlane;
    const float b = parallel ? c->nearPlane : 1.0f / c->nearPlane;
    c->zScale = (upper - lower) / (a - b);
    c->zShift = upper - c->zScale * a;
}

// The planes and corners follow at the camera's next frame synchronisation.
TvCamera* SetClipDistance(TvCamera* c, float* field, float distance) {
    *field = distance;
    // Both factors depend on both planes, so they are recomputed whichever field was written.
    UpdateDepthScale(c);
    c->counter++;
    return c;
}

void SetPlane(TvFrustumPlane* fp, const TvV3d& normal, const TvV3d& through) {
    // Normals point out of the volume, so dot(normal, p) - distance is positive outside;
    // TvCameraFrustumTestSphere relies on that sign.
    fp->plane.normal = normal;
    fp->plane.distance = TvV3dDot(normal, through);
    fp->closestX = normal.x >= 0.0f;
    fp->closestY = normal.y >= 0.0f;
    fp->closestZ = normal.z >= 0.0f;
    fp->pad = 0;
}

// Writes the view matrix from its three columns and constant terms.
void SetView(TvMatrix* view, const TvV3d& colX, const TvV3d& colY, const TvV3d& colZ,
             const TvV3d& constant) {
    // Points are multiplied as rows, so colX is spread over the x fields and a point's X becomes
    // dot(colX, p) + constant.x.
    view->right = {colX.x, colY.x, colZ.x};
    view->up = {colX.y, colY.y, colZ.y};
    view->at = {colX.z, colY.z, colZ.z};
    view->pos = constant;
    TvMatrixUpdate(view);
}

void UpdatePerspective(TvCamera* c, const TvMatrix* ltm) {
    const TvV3d& right = ltm->right;
    const TvV3d& up = ltm->up;
    const TvV3d& at = ltm->at;
    const TvV3d& eye = ltm->pos;
    // X / Z and Y / Z run from 0 to 1 across the view window. With a window of 1 and no offset, a
    // point at depth 2 lying 2 along right gives X = -1 + 1 = 0, the left edge; one lying -2 along
    // right gives X = 2, so X / Z = 1, the right edge.
    const float r = c->recipViewWindow.x, s = c->recipViewWindow.y;
    const float ox = c->viewOffset.x, oy = c->viewOffset.y;

    // X = -r/2 (right.d) + (1/2 + r ox/2)(at.d) - r ox/2, with d = p - eye; likewise Y and Z.
    const TvV3d colX = TvV3dAdd(TvV3dScale(right, -0.5f * r), TvV3dScale(at, 0.5f + 0.5f * r * ox));
    const TvV3d colY = TvV3dAdd(TvV3dScale(up, -0.5f * s), TvV3dScale(at, 0.5f - 0.5f * s * oy));
    SetView(&c->viewMatrix, colX, colY, at,
            {-TvV3dDot(colX, eye) - 0.5f * r * ox, -TvV3dDot(colY, eye) + 0.5f * s * oy,
             -TvV3dDot(at, eye)});

    const float w = c->viewWindow.x, h = c->viewWindow.y;
    // The offset moves the eye by o while the window at distance 1 stays put: with nearPlane = 1
    // the o terms cancel and a near corner is eye + dir. The matrix above holds the same offset,
    // so the two must change together.
    const TvV3d o = TvV3dSub(TvV3dScale(up, oy), TvV3dScale(right, ox));
    // Corners go round the window; the side loop below pairs neighbours k and k + 1 and depends on
    // this order.
    const float sx[4] = {1, -1, -1, 1};
    const float sy[4] = {1, 1, -1, -1};
    const TvV3d base = TvV3dAdd(eye, o);
    for (int i = 0; i < 4; ++i) {
        const TvV3d dir =
            TvV3dAdd(at, TvV3dAdd(TvV3dScale(right, sx[i] * w), TvV3dScale(up, sy[i] * h)));
        const TvV3d rel = TvV3dSub(dir, o);
        c->frustumCorners[i] = TvV3dAdd(base, TvV3dScale(rel, c->nearPlane));
        c->frustumCorners[i + 4] = TvV3dAdd(base, TvV3dScale(rel, c->farPlane));
    }
    SetPlane(&c->frustumPlanes[0], at, c->frustumCorners[4]);
    SetPlane(&c->frustumPlanes[1], TvV3dScale(at, -1.0f), c->frustumCorners[0]);

    // Sides: two adjacent near corners and a far corner, normals pointing out of the volume.
    TvV3d centre = {0, 0, 0};
    // The mean of the corners lies inside the volume and shows which way a side's normal points.
    for (const TvV3d& p : c->frustumCorners)
        centre = TvV3dAdd(centre, TvV3dScale(p, 0.125f));
    for (int k = 0; k < 4; ++k) {
        const TvV3d& n0 = c->frustumCorners[k];
        const TvV3d& n1 = c->frustumCorners[(k + 1) % 4];
        const TvV3d& f0 = c->frustumCorners[k + 4];
        TvV3d normal;
        const TvV3d cross = TvV3dCross(TvV3dSub(n1, n0), TvV3dSub(f0, n0));
        TvV3dNormalizeFast(&normal, &cross);
        if (TvV3dDot(normal, TvV3dSub(centre, n0)) > 0.0f) normal = TvV3dScale(normal, -1.0f);
        SetPlane(&c->frustumPlanes[2 + k], normal, n0);
    }
}

void UpdateParallel(TvCamera* c, const TvMatrix* ltm) {
    const TvV3d& right = ltm->right;
    const TvV3d& up = ltm->up;
    const TvV3d& at = ltm->at;
    const TvV3d& eye = ltm->pos;
    const float r = c->recipViewWindow.x, s = c->recipViewWindow.y;
    const float ox = c->viewOffset.x, oy = c->viewOffset.y;

    // No division by depth follows, so the centring half sits in the constant terms, not in the at
    // column: with a window of 1 and no offset, a point 1 along right gives X = -0.5 + 0.5 = 0.
    const TvV3d colX = TvV3dAdd(TvV3dScale(right, -0.5f * r), TvV3dScale(at, 0.5f * r * ox));
    const TvV3d colY = TvV3dAdd(TvV3dScale(up, -0.5f * s), TvV3dScale(at, -0.5f * s * oy));
    SetView(&c->viewMatrix, colX, colY, at,
            {-TvV3dDot(colX, eye) + 0.5f - 0.5f * r * ox,
             -TvV3dDot(colY, eye) + 0.5f + 0.5f * s * oy, -TvV3dDot(at, eye)});

    const float w = c->viewWindow.x, h = c->viewWindow.y;
    const TvV3d local[8] = {{w, h, c->nearPlane},  {-w, h, c->nearPlane}, {-w, -h, c->nearPlane},
                            {w, -h, c->nearPlane}, {w, h, c->farPlane},   {-w, h, c->farPlane},
                            {-w, -h, c->farPlane}, {w, -h, c->farPlane}};
    TvV3dTransformPoints(c->frustumCorners, local, 8, ltm);
    // Same plane order as in UpdatePerspective. The frame's axes serve as normals unchanged, so
    // plane distances are in world units only while those axes have unit length.
    SetPlane(&c->frustumPlanes[0], at, c->frustumCorners[4]);
    SetPlane(&c->frustumPlanes[1], TvV3dScale(at, -1.0f), c->frustumCorners[0]);
    SetPlane(&c->frustumPlanes[2], up, c->frustumCorners[0]);
    SetPlane(&c->frustumPlanes[3], TvV3dScale(right, -1.0f), c->frustumCorners[1]);
    SetPlane(&c->frustumPlanes[4], TvV3dScale(up, -1.0f), c->frustumCorners[2]);
    SetPlane(&c->frustumPlanes[5], right, c->frustumCorners[3]);
}

// Frame synchronisation callback: rebuilds the view matrix, the corners, planes and box.
TvObjectHasFrame* CameraSync(TvObjectHasFrame* object) {
    auto* c = reinterpret_cast<TvCamera*>(object);
    c->counter++;
    // Without a frame the matrix and corners keep their last values, and only the box is
    // recomputed.
    if (c->object.frame) {
        const TvMatrix* ltm = TvFrameGetLTM(c->object.frame);
        if (c->projectionType == kTvPerspective) {
            UpdatePerspective(c, ltm);
        } else if (c->projectionType == kTvParallel) {
            UpdateParallel(c, ltm);
        }
    }
    TvBBoxCalculate(&c->frustumBoundBox, c->frustumCorners, 8);
    return object;
}

TvCamera* EngineBeginUpdate(TvCamera* camera) {
    if (!camera) {
        TvErrorCore(E_TV_NOCAMERA);
        return nullptr;
    }
    if (!camera->frameBuffer) {
        TvErrorCore(E_TV_NOFRAMEBUFFER);
        return nullptr;
    }
    // The depth raster is optional. The sizes compared are those of the two parents, not of the
    // attached rasters.
    if (camera->zBuffer) {
        const TvRaster* fb = camera->frameBuffer->parent;
        const TvRaster* zb = camera->zBuffer->parent;
        if (fb->width != zb->width || fb->height != zb->height) {
            TvErrorCore(E_TV_BUFFERSIZEMISMATCH);
            return nullptr;
        }
    }
    // The order matters: synchronising lets CameraSync refresh the view matrix before the device
    // starts, and the driver's hook runs last, once the device has accepted the camera.
    TV_ENGINE->curCamera = camera;
    TvFrameSyncDirty();
    if (!Standard(kStdCameraBeginUpdate, nullptr, camera, 0)) return nullptr;
    TvEngineDriverCameraHook(camera);
    return camera;
}

TvCamera* EngineEndUpdate(TvCamera* camera) {
    if (!Standard(kStdCameraEndUpdate, nullptr, camera, 0)) return nullptr;
    TV_ENGINE->curCamera = nullptr;
    return camera;
}

} // namespace

TvCamera* TvCameraCreate() {
    auto* c = static_cast<TvCamera*>(TvFreeListAlloc(CameraModuleData()->freeList));
    if (!c) return nullptr;
    // Clears the TvCamera part only; plug-in data behind it is left to TvPluginInitObject.
    std::memset(c, 0, sizeof(TvCamera));
    c->object.object.type = kTvCameraObjectType;
    TvLinkInit(&c->object.lFrame);
    c->object.sync = CameraSync;
    c->projectionType = kTvPerspective;
    c->beginUpdate = EngineBeginUpdate;
    c->endUpdate = EngineEndUpdate;
    TvMatrixSetIdentity(&c->viewMatrix);
    c->viewMatrix.flags = 0;
    c->viewWindow = {1.0f, 1.0f};
    c->recipViewWindow = {1.0f, 1.0f};
    c->nearPlane = 0.05f;
    c->farPlane = 10.0f;
    c->fogPlane = 5.0f;
    UpdateDepthScale(c);
    if (!TvPluginInitObject(&TvCameraRegistry, c)) {
        TvFreeListFree(CameraModuleData()->freeList, c);
        return nullptr;
    }
    return c;
}

bool TvCameraDestroy(TvCamera* camera) {
    if (!camera) return false;
    // Plug-in data lives in the camera's own block, so it is deinitialised before the block is
    // freed. This function neither takes the camera off its frame nor clears curCamera.
    TvPluginDeinitObject(&TvCameraRegistry, camera);
    TvFreeListFree(CameraModuleData()->freeList, camera);
    return true;
}

TvCamera* TvCameraSetFrame(TvCamera* camera, TvFrame* frame) {
    TvObjectHasFrameSetFrame(&camera->object, frame);
    return camera;
}

TvCamera* TvCameraSetRaster(TvCamera* camera, TvRaster* raster) {
    camera->frameBuffer = raster;
    camera->counter++;
    return camera;
}

TvRaster* TvCameraGetRaster(const TvCamera* camera) {
    return camera->frameBuffer;
}

TvCamera* TvCameraSetZRaster(TvCamera* camera, TvRaster* raster) {
    camera->zBuffer = raster;
    camera->counter++;
    return camera;
}

TvRaster* TvCameraGetZRaster(const TvCamera* camera) {
    return camera->zBuffer;
}

TvCamera* TvCameraSetViewWindow(TvCamera* camera, const TvV2d* window) {
    camera->viewWindow = *window;
    // Neither component may be zero: a window of 0.5 by 0.25 stores 2 and 4, and these scale the
    // view matrix when CameraSync next runs.
    camera->recipViewWindow = {1.0f / window->x, 1.0f / window->y};
    if (camera->object.frame) TvFrameUpdateObjects(camera->object.frame);
    camera->counter++;
    return camera;
}

// Hands out the field itself; writing through the pointer leaves recipViewWindow, and so the view
// matrix, on the old window.
TvV2d* TvCameraGetViewWindow(TvCamera* camera) {
    return &camera->viewWindow;
}
TvV2d* TvCameraGetViewOffset(TvCamera* camera) {
    return &camera->viewOffset;
}
TvMatrix* TvCameraGetViewMatrix(TvCamera* camera) {
    return &camera->viewMatrix;
}

TvCamera* TvCameraSetNearClipPlane(TvCamera* camera, float distance) {
    return SetClipDistance(camera, &camera->nearPlane, distance);
}

TvCamera* TvCameraSetFarClipPlane(TvCamera* camera, float distance) {
    return SetClipDistance(camera, &camera->farPlane, distance);
}

TvCamera* TvCameraSetFogDistance(TvCamera* camera, float distance) {
    camera->fogPlane = distance;
    camera->counter++;
    return camera;
}

TvCamera* TvCameraBeginUpdate(TvCamera* camera) {
    // A null camera reaches the engine's callback, which reports it.
    return camera ? camera->beginUpdate(camera) : EngineBeginUpdate(nullptr);
}

TvCamera* TvCameraEndUpdate(TvCamera* camera) {
    // The camera must not be null here, unlike in TvCameraBeginUpdate.
    return camera->endUpdate(camera);
}

TvCamera* TvCameraClear(TvCamera* camera, const TvRGBA* colour, int32_t clearFlags) {
    TvRGBA c = *colour;
    return Standard(kStdCameraClear, camera, &c, clearFlags) ? camera : nullptr;
}

TvCamera* TvCameraShowRaster(TvCamera* camera, void* window, uint32_t flags) {
    // Comes before the frame-buffer check, so it runs even when the call then fails.
    TvResourcesEndFrame();
    if (!camera->frameBuffer) {
        TvErrorCore(E_TV_NOFRAMEBUFFER);
        return nullptr;
    }
    return TvRasterShowRaster(camera->frameBuffer, window, flags) ? camera : nullptr;
}

// Takes the planes one at a time, as the last CameraSync left them. For radius 1, a distance of
// 1.5 ends the test as outside, 0.5 marks a crossing and -2 is inside that plane. A sphere past an
// edge of the volume, yet not wholly beyond any single plane, is reported as boundary.
int32_t TvCameraFrustumTestSphere(const TvCamera* camera, const TvSphere* sphere) {
    bool crossing = false;
    for (const TvFrustumPlane& fp : camera->frustumPlanes) {
        const float e = TvV3dDot(fp.plane.normal, sphere->center) - fp.plane.distance;
        if (e > sphere->radius) return kTvSphereOutside;
        if (e > -sphere->radius) crossing = true;
    }
    return crossing ? kTvSphereBoundary : kTvSphereInside;
}

// Has to come before _TvCameraModuleOpen, which fixes the free list's block size from the
// registry.
int32_t TvCameraRegisterPlugin(int32_t size, uint32_t pluginId, TvPluginObjectConstructor ctor,
                               TvPluginObjectDestructor dtor, TvPluginObjectCopy copy) {
    return TvPluginRegister(&TvCameraRegistry, size, pluginId, ctor, dtor, copy);
}

const int32_t _TvCameraModuleDataSize = sizeof(TvCameraModule);

void* _TvCameraModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* mod = static_cast<TvCameraModule*>(TvEngineInstanceData(instance, offset));
    mod->freeList = TvFreeListCreate(size_t(TvCameraRegistry.sizeOfStruct), 4);
    if (!mod->freeList) return nullptr;
    return TvModuleOpened(cameraModule, instance, offset);
}

void* _TvCameraModuleClose(void* instance, int32_t offset, int32_t) {
    auto* mod = static_cast<TvCameraModule*>(TvEngineInstanceData(instance, offset));
    // Living cameras occupy this list's blocks, so they must be destroyed first.
    TvFreeListDestroy(mod->freeList);
    mod->freeList = nullptr;
    return TvModuleClosed(cameraModule, instance);
}
