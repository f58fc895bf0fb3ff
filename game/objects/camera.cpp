/*
 * Places the game's main camera each frame according to the current mode, drives the second camera
 * through its selectable views, and adds wobble and shake. The state lives in gMV2GameCamera:
 * setters change the mode, target, move or effect there, and the update functions turn it into
 * matrices using the frame timer's ticks. The main matrix is edited in place, so its frame has to
 * be flagged as changed afterwards. A difference between mode and previousMode marks the first
 * update after a switch, when cockpit mode hides the followed object.
 */
#include "game/objects/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "game/objects/modeltags.h"
#include "game/objects/objectupdate.h"
#include "game/objects/sky.h"
#include "game/objects/utilities.h"
#include "game/objects/world.h"
#include "game/player/player.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"

MV2GameCamera gMV2GameCamera{};

namespace {

constexpr int32_t kCockpitTag = 69;
constexpr uint8_t kRenderFlag = 4;

// The frame's own matrix, which callers write to directly; null until the main camera has a frame.
TvMatrix* MainMatrix() {
    return gMV2MainCamera && gMV2MainCamera->object.frame
               ? TvFrameGetMatrix(gMV2MainCamera->object.frame)
               : nullptr;
}

// Prefers the frame tagged 1 and falls back to the clump's root; null without a clump.
TvFrame* FollowFrame(MV2Object* object) {
    if (!object || !object->clump) return nullptr;
    if (TvFrame* tagged = MV2FindFrameByTag(object->clump, 1)) return tagged;
    return MV2GetRootFrame(object->clump);
}

// The camera looks from where it is towards a point, with the world's up.
void LookAt(TvMatrix* m, const TvV3d& point) {
    TvV3d at = TvV3dSub(point, m->pos);
    TvV3dNormalize(&m->at, &at);
    const TvV3d up{0, 1, 0};
    TvV3d right = TvV3dCross(up, m->at);
    TvV3d newUp = TvV3dCross(m->at, right);
    TvV3dNormalize(&m->right, &right);
    TvV3dNormalize(&m->up, &newUp);
}

// A full turn has 2048 steps, so index 512 is a quarter turn and gives 1.
float SineTable(int32_t i) {
    return std::sin(float(i) * (6.2831855f / 2048.0f));
}

void FlagMainChanged() {
    if (gMV2MainCamera && gMV2MainCamera->object.frame)
        TvFrameUpdateObjects(gMV2MainCamera->object.frame);
}

// The view window's wobble; false once it has faded out (the update then ends there).
bool Wobble() {
    MV2GameCamera& c = gMV2GameCamera;
    const float step = gMV2FrameTimer.ticks;
    // The level moves 0.01 a tick, so the wobble takes 100 ticks to reach full strength and as
    // many to fade after it is switched off.
    if (c.wobbling)
        c.wobbleLevel = std::min(c.wobbleLevel + step * 0.01f, 1.0f);
    else
        c.wobbleLevel -= step * 0.01f;
    if (c.wobbleLevel <= 0.0f) {
        c.wobbleLevel = 0.0f;
        return false;
    }
    c.wobblePhase += step * 10.0f;
    if (c.wobblePhase >= 2048.0f) c.wobblePhase -= 2048.0f;
    const float v = SineTable(int32_t(c.wobblePhase)) * 0.02f * c.wobbleLevel;
    if (gMV2MainCamera) {
        // Width and height move in opposite directions by at most 0.02: at the peak the window is
        // 0.57 by 0.53.
        const TvV2d window{0.55f + v, 0.55f - v};
        TvCameraSetViewWindow(gMV2MainCamera, &window);
    }
    return true;
}

} // namespace

void MV2ResetGameCamera() {
    gMV2GameCamera = MV2GameCamera{};
}

void MV2SetCameraMode(int32_t mode) {
    MV2GameCamera& c = gMV2GameCamera;
    MV2Object* player = MV2GetPlayerObject();
    if (player && player->clump) {
        TvMatrix* camera = MainMatrix();
        TvFrame* frame = MV2GetRootFrame(player->clump);
        // Only on entering chase mode, the camera steps back along the player's forward axis by
        // 0.95 of its radius, 9.5 units for a radius of 10. From there the chase update eases it
        // into place.
        if (mode == kMV2CameraChase && c.mode != kMV2CameraChase && camera && frame) {
            const TvMatrix* p = TvFrameGetLTM(frame);
            camera->pos = TvV3dSub(camera->pos, TvV3dScale(p->at, 0.95f * player->radius));
            TvMatrixUpdate(camera);
            FlagMainChanged();
        }
        if (mode == kMV2CameraCockpit && frame) c.savedPlayer = *TvFrameGetMatrix(frame);
    }
    c.mode = mode;
    // A mode change drops a running camera move, so MV2StartCameraMove has to come after it.
    c.moveRemaining = 0.0f;
    c.moveTotal = 0.0f;
}

int32_t MV2GetCameraMode() {
    return gMV2GameCamera.mode;
}

void MV2SetObjectVisible(MV2Object* object, int32_t on) {
    if (!object || !object->clump) return;
    for (TpAtomic* a = MV2GetFirstAtomic(object->clump); a; a = MV2GetNextAtomic(object->clump, a)) {
        const uint32_t tag = MV2AtomicGetPartTag(a);
        // Parts with these tags keep whatever visibility they have.
        if ((tag >= 200 && tag <= 203) || (tag >= 210 && tag <= 213)) continue;
        const TpGeometry* g = TpAtomicGetGeometry(a);
        // Geometry of a single triangle stays hidden even when the object is shown.
        const bool show = on && !(g && g->numTriangles == 1);
        const uint8_t flags = a->object.object.flags;
        TpAtomicSetFlags(a, show ? uint8_t(flags | kRenderFlag) : uint8_t(flags & ~kRenderFlag));
    }
}

// MV2SetObjectVisible does not spare this part, so hiding it has to come after showing the object,
// as the camera update does.
void MV2SetTag69PartVisible(MV2Object* object, int32_t on) {
    if (!object || !object->clump) return;
    TpAtomic* a = MV2FindAtomicByTag(object->clump, kCockpitTag);
    if (!a) return;
    const uint8_t flags = a->object.object.flags;
    TpAtomicSetFlags(a, on ? uint8_t(flags | kRenderFlag) : uint8_t(flags & ~kRenderFlag));
}

void MV2UpdateCamera(MV2Object* object) {
    MV2GameCamera& c = gMV2GameCamera;
    if (c.mode == kMV2CameraFrozen) return;
    if (!object) object = MV2GetObjectRef(&c.target);
    if (!object) return;
    c.follow = FollowFrame(object);
    const bool changed = c.mode != c.previousMode;
    c.previousMode = c.mode;
    MV2Object* sub = MV2GetPlayerSub();
    if (sub && sub != MV2GetPlayerObject()) {
        MV2SetObjectVisible(sub, 1);
        MV2SetTag69PartVisible(sub, 0);
    }
    TvMatrix* m = MainMatrix();
    const TvMatrix* follow = c.follow ? TvFrameGetLTM(c.follow) : nullptr;
    if (m && follow) {
        switch (c.mode) {
        case kMV2CameraChase: {
            MV2SetObjectVisible(object, 1);
            MV2SetTag69PartVisible(object, 0);
            const TvV3d o = c.chaseOffset;
            float d = o.z;
            // When the object answers this command, a fixed distance replaces the offset's z: -2.5
            // if the top byte of the level id is 4, otherwise -5.
            if (MV2SendToolCommand(object, 0, 34, 0, nullptr))
                d = (MV2GetCurrentLevelId() >> 24) == 4 ? -2.5f : -5.0f;
            const TvV3d across =
                TvV3dAdd(TvV3dScale(follow->right, o.x), TvV3dScale(follow->up, o.y));
            const TvV3d desired =
                TvV3dAdd(follow->pos, TvV3dAdd(across, TvV3dScale(follow->at, d)));
            // Closes 5% of the gap per tick: with a gap of 20 and one tick the camera moves 1
            // unit. The contact call and the aiming follow, so the view is aimed from the
            // corrected position.
            m->pos = TvV3dAdd(m->pos, TvV3dScale(TvV3dSub(desired, m->pos),
                                                 gMV2FrameTimer.ticks * 0.05f));
            MV2ResolveSphereWorldContact(&m->pos.x, 1.0f, 8);
            LookAt(m, follow->pos);
            break;
        }
        case kMV2CameraCockpit: {
            const uint32_t flags = m->flags;
            *m = *follow;
            // The copy overwrote the camera's own matrix flags, so they are merged back in with
            // those of the followed frame.
            m->flags = flags | follow->flags;
            // Hidden once, on the switch, not each frame. Code that shows the object later in this
            // mode must make the mode count as changed to hide it again.
            if (changed) {
                MV2SetObjectVisible(object, 0);
                MV2SetTag69PartVisible(object, 0);
            }
            break;
        }
        case kMV2CameraFixed:
            MV2SetObjectVisible(object, 1);
            MV2SetTag69PartVisible(object, 0);
            LookAt(m, follow->pos);
            break;
        case kMV2CameraExternal:
            if (sub) {
                MV2SetObjectVisible(sub, 1);
                MV2SetTag69PartVisible(sub, 0);
            }
            break;
        case kMV2CameraTracking: {
            if (sub) MV2SetObjectVisible(sub, 1);
            if (MV2Object* target = MV2GetObjectRef(&c.target)) {
                if (TvFrame* f = FollowFrame(target)) LookAt(m, TvFrameGetLTM(f)->pos);
            }
            if (c.moveRemaining > 0.0f && c.moveTotal > 0.0f) {
                c.moveRemaining = std::max(c.moveRemaining - gMV2FrameTimer.ticks, 0.0f);
                // Blends by the share of time left: 1 gives the camera's start and 0 the object's
                // position when the move began. With 25 of 100 ticks left, a quarter of the way
                // remains.
                m->pos = TvV3dAdd(c.moveObjectStart,
                                  TvV3dScale(TvV3dSub(c.moveCameraStart, c.moveObjectStart),
                                             c.moveRemaining / c.moveTotal));
            }
            break;
        }
        default:
            break;
        }
    }
    FlagMainChanged();
    if (Wobble() && m) TvMatrixUpdate(m);
}

void MV2SetCameraMatrix(const TvMatrix* matrix) {
    if (TvMatrix* m = MainMatrix()) {
        *m = *matrix;
        TvMatrixUpdate(m);
        FlagMainChanged();
    }
    // No mode was last seen, so the next update counts as a switch and cockpit mode hides its
    // object again.
    gMV2GameCamera.previousMode = -1;
}

void MV2SetCameraTarget(MV2Object* object) {
    MV2SetObjectRef(&gMV2GameCamera.target, object);
    MV2UpdateCamera(object);
}

void MV2MoveCameraToObject(MV2Object* object) {
    const int32_t mode = gMV2GameCamera.mode;
    // The other modes either compute their own position or leave the camera alone.
    if (mode != kMV2CameraFixed && mode != kMV2CameraTracking && mode != kMV2CameraScripted) return;
    TvMatrix* m = MainMatrix();
    if (!m || !object || !object->clump) return;
    m->pos = TvFrameGetLTM(MV2GetRootFrame(object->clump))->pos;
    if (mode == kMV2CameraTracking) {
        if (MV2Object* target = MV2GetObjectRef(&gMV2GameCamera.target)) MV2UpdateCamera(target);
    }
    // The sky follows only once the position is settled, as the tracking update above may still
    // move the camera.
    MV2PlaceSkyAtCamera(gMV2MainCamera);
    FlagMainChanged();
    TvMatrixUpdate(m);
}

void MV2StartCameraMove(MV2Object* object, int32_t ticks) {
    MV2GameCamera& c = gMV2GameCamera;
    TvMatrix* m = MainMatrix();
    // Rejecting zero ticks keeps the total usable as a divisor. Both end points are fixed here, so
    // the move does not follow the object afterwards, and only tracking mode advances it.
    if (!m || !object || !object->clump || ticks <= 0) return;
    c.moveCameraStart = m->pos;
    c.moveObjectStart = TvFrameGetLTM(MV2GetRootFrame(object->clump))->pos;
    c.moveRemaining = float(ticks);
    c.moveTotal = float(ticks);
}

void MV2StartCameraWobble() {
    gMV2GameCamera.wobbling = 1;
}

void MV2CancelCameraBlend() {
    // Clears just the switch; the camera update then fades the level out.
    gMV2GameCamera.wobbling = 0;
}

void MV2SetCameraView(int32_t view) {
    gMV2GameCamera.view = view;
}

void MV2CycleCameraView() {
    int32_t& v = gMV2GameCamera.view;
    // Runs 2, 3, 4, 5 and back to 2; a value outside that range also goes to 2.
    v = v < 2 || v >= 5 ? 2 : v + 1;
}

// The out record of tool command 34 to a mounted camera (tool kind 0).
struct MV2CameraMount {
    TvV3d direction;
    TvV3d offset;
};

void MV2UpdateSubCamera(MV2Object* object) {
    MV2GameCamera& c = gMV2GameCamera;
    if (c.mode == kMV2CameraFrozen || !gMV2SubCamera || !gMV2SubCamera->object.frame) return;
    TvFrame* subFrame = gMV2SubCamera->object.frame;
    TvMatrix* m = TvFrameGetMatrix(subFrame);
    MV2Object* sub = MV2GetPlayerSub();
    auto partMatrix = [](MV2Object* o) -> const TvMatrix* {
        if (!o || !o->clump) return nullptr;
        TpAtomic* part = MV2FindAtomicByTag(o->clump, 1);
        return part && part->object.frame ? TvFrameGetLTM(part->object.frame) : nullptr;
    };
    // While the player's sub is a different object, the views are not used: the camera simply
    // takes the matrix of a part tagged 1.
    if (sub != MV2GetPlayerObject()) {
        const TvMatrix* part = partMatrix(gMV2GameState.current == 1 ? object : sub);
        if (part) *m = *part;
        TvFrameUpdateObjects(subFrame);
        return;
    }
    const TvMatrix* part = partMatrix(object);
    // Views 4 and 5 can be unavailable, and the cycle then tries the next one. If both fail, 4
    // leads to 5 and then to 2, which needs no tool, so the third try succeeds.
    for (int32_t tries = 0; part && c.view <= 5 && tries < 6; tries++) {
        c.lastView = c.view;
        bool found = true;
        switch (c.view) {
        case 0:
        case 1:
            *m = *part;
            break;
        case 2:
            *m = *part;
            // Turns the view backwards; negating two axes instead of one keeps the matrix from
            // mirroring.
            m->right = TvV3dScale(part->right, -1.0f);
            m->at = TvV3dScale(part->at, -1.0f);
            break;
        case 3:
            *m = *part;
            // Looks down from the part, with its forward axis as the top of the picture.
            m->up = part->at;
            m->at = TvV3dScale(part->up, -1.0f);
            break;
        case 4: {
            MV2CameraMount mount{};
            found = MV2SendToolCommand(object, 0, 34, 0, &mount) != 0;
            if (!found) break;
            const TvV3d& d = mount.direction;
            // With no direction given, the view counts as found and the camera keeps its last
            // matrix.
            if (d.x == 0 && d.y == 0 && d.z == 0) break;
            TvV3d at;
            TvV3dTransformVectors(&at, &d, 1, part);
            TvV3d right, up;
            // A local direction without a z part may run along the world's up, so the x axis
            // serves as the reference instead. For (0,-1,0) on an unrotated part this gives right
            // (1,0,0) and up (0,0,1).
            if (d.z != 0) {
                up = {0, 1, 0};
                right = TvV3dCross(up, at);
                up = TvV3dCross(at, right);
            } else {
                right = {1, 0, 0};
                up = TvV3dCross(at, right);
                right = TvV3dCross(up, at);
            }
            TvV3dNormalize(&m->at, &at);
            TvV3dNormalize(&m->right, &right);
            TvV3dNormalize(&m->up, &up);
            const TvV3d offset = TvV3dScale(mount.offset, 0.8f);
            TvV3dTransformPoints(&m->pos, &offset, 1, part);
            break;
        }
        case 5: {
            MV2Object* remote = nullptr;
            found = MV2SendToolCommand(object, 6, 34, 0, &remote) != 0 && remote &&
                    remote->clump;
            if (found) *m = *TvFrameGetMatrix(MV2GetRootFrame(remote->clump));
            break;
        }
        default:
            break;
        }
        if (found) break;
        MV2CycleCameraView();
    }
    TvFrameUpdateObjects(subFrame);
}

void MV2StartCameraShake(int32_t on, float amplitude) {
    MV2GameCamera& c = gMV2GameCamera;
    c.shakePhase = 0.0f;
    c.shakeAmplitude = amplitude;
    const int32_t slot = MV2GetSoundSlot(MV2FindSoundByName("QUAKE"));
    if (on) {
        // A restart while shaking renews phase and amplitude but does not start a second sound.
        if (!c.shaking && slot) {
            c.shakeSlot = slot;
            c.shakeChannel = MV2PlaySound(slot, 0, 1);
            MV2SetSoundLowPass(slot, c.shakeChannel, 1);
            if (TvMatrix* m = MainMatrix()) MV2AttachSoundSource(slot, c.shakeChannel, &m->pos);
        }
        c.shaking = 1;
    } else {
        if (c.shaking && c.shakeSlot) MV2StopSound(c.shakeSlot, c.shakeChannel);
        c.shaking = 0;
        c.shakeSlot = 0;
    }
}

void MV2UpdateCameraShake() {
    MV2GameCamera& c = gMV2GameCamera;
    if (!c.shaking) return;
    TvMatrix* m = MainMatrix();
    MV2Object* player = MV2GetPlayerObject();
    // Cockpit mode copies the followed frame over the camera, so the shake is applied to the
    // player's root frame instead.
    if (c.mode == kMV2CameraCockpit && gMV2GameState.current != 12 && player && player->clump)
        m = TvFrameGetMatrix(MV2GetRootFrame(player->clump));
    if (!m) return;
    // Amplitudes of 5 and more move the view by only 0.1 yet still count down in full, so the
    // shake lasts longer without growing stronger.
    const float a = c.shakeAmplitude < 5.0f ? c.shakeAmplitude : 0.1f;
    const float y = a * std::sin(c.shakePhase);
    const TvV3d move{0.1f * y, y, 0.1f * y};
    TvMatrixTranslate(m, &move, kTvCombinePostConcat);
    // Fades by 0.1 a tick, so an amplitude of 2 lasts about 20 ticks. One that starts at 0 does
    // not count down and stays on until it is switched off.
    if (c.shakeAmplitude > 0.0f) {
        c.shakePhase += gMV2FrameTimer.ticks * 31.415926f;
        c.shakeAmplitude -= gMV2FrameTimer.ticks * 0.1f;
        if (c.shakeAmplitude < 0.0f) MV2StartCameraShake(0, 0.0f);
    }
    // Tested again because the fade above may just have ended the shake and cleared the sound
    // slot.
    if (c.shaking && c.shakeSlot) {
        if (TvMatrix* cam = MainMatrix())
            MV2PlaceSound3D(c.shakeSlot, c.shakeChannel, &cam->pos, nullptr, 0, 1000.0f);
    }
    FlagMainChanged();
    if (TvMatrix* cam = MainMatrix()) TvMatrixUpdate(cam);
}
