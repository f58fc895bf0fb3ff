/*
 * Runs in-game cut-scenes, keeps one HUD objective locked until the player comes near it, and
 * gives scripts small helpers for distances, respawning and level gates. A cut-scene goes from
 * MV2PlayCutScene, which saves the player's state and waits for event 3, through PathEnded, which
 * puts that state back and waits for event 4 or 15, to SequenceDone, which frees the sequence and
 * may start a follow-up. These events and the poll timer come in through MV2CutSceneScript. The
 * cut-scene steps share gMV2CutSceneSequence; the target lock keeps its state in
 * gMV2ObjectiveLock.
 */
#include "game/missions/missionhelpers.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "game/effects/effects.h"
#include "game/frontend/hud.h"
#include "game/missions/city.h"
#include "game/missions/cutscenes.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionscripts.h"
#include "game/missions/missiontimers.h"
#include "game/missions/scriptevents.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "game/player/playercraft.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

// Idle when both current and followUpPending are 0; a nonzero current makes MV2PlayCutScene refuse
// a new start.
MV2CutSceneSequence gMV2CutSceneSequence = {};
// running means a poll timer is outstanding; done tells that poll to stop at its next tick instead
// of measuring the distance.
MV2ObjectiveLock gMV2ObjectiveLock = {};
uint32_t MV2CutSceneFocusId = 0;
uint32_t MV2LevelSwitchRequest = 0;

namespace {

constexpr int32_t kPollTimer = 256;
constexpr int32_t kEventPathEnded = 3, kEventModeLeft = 4, kEventCity = 7, kEventLevelDone = 15,
                  kEventSequenceDone = 17;
constexpr uint32_t kEndCutScene = 0x3EFFFF;
constexpr int32_t kLockCandidates[] = {0x2001C, 0x2001D, 0x2001E, 0x2001F, 0x20020};
constexpr uint8_t kAtomicRender = 4;

TvMatrix* CameraMatrix() {
    TvCamera* camera = gMV2MainCamera;
    return camera && camera->object.frame ? TvFrameGetMatrix(camera->object.frame) : nullptr;
}

void UpdateCamera() {
    if (gMV2MainCamera && gMV2MainCamera->object.frame) TvFrameUpdateObjects(gMV2MainCamera->object.frame);
}

// Stays squared to spare the root, so ranges compared with it must be squared too. Both matrices
// must exist; callers check them first.
float DistanceSquared(const MV2Object* a, const MV2Object* b) {
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool Near(MV2Object* object, int32_t scriptId, float rangeSquared) {
    MV2Object* other = MV2FindObjectByScriptID(scriptId);
    if (!object || !other || !object->matrix || !other->matrix) return false;
    return DistanceSquared(object, other) < rangeSquared;
}

// The requested-mode byte of the game-state word (its bits 16-23).
void SetCutSceneModeBits() {
    // The mask keeps only bits 2 and 3 and the OR sets both, so the byte ends as 0x0C whatever it
    // held: 0x51 becomes 0x00, then 0x0C.
    gMV2GameState.requested = int8_t((uint8_t(gMV2GameState.requested) & ~0xF3u) | 0x0Cu);
}

// The message carries a pointer to a local copy, which lives only until this call returns.
void MoveTo(MV2Object* object, const TvV3d& position) {
    TvV3d at = position;
    MV2ObjectSendMessage(object, 83, 0, reinterpret_cast<intptr_t>(&at));
}

// True only while the HUD still shows the object this lock put there. Comparing the handle as well
// as the pointer rules out another object that now sits at the same address.
bool ObjectiveIsLocked() {
    MV2ObjectiveLock& l = gMV2ObjectiveLock;
    MV2Object* objective = nullptr;
    uint32_t handle = 0;
    MV2HudGetObjective(&objective, &handle);
    return objective && objective == l.target.object && handle == l.target.handle &&
           MV2ObjectHandleAlive(handle);
}

// One timer at a time: a new lock taken while a poll is outstanding reuses that poll, which reads
// the new target and range when it fires.
void ArmPoll() {
    MV2ObjectiveLock& l = gMV2ObjectiveLock;
    if (l.running) return;
    l.running = 1;
    MV2MissionSetTimer(kMV2CutSceneRow, kPollTimer, 500);
}

// Leaves the HUD alone when something else has since set another objective.
void Release() {
    if (ObjectiveIsLocked()) {
        MV2HudSetObjective(nullptr);
        gMV2ObjectiveLock.done = 1;
    }
}

// The range comes in squared. With 0 the objective simply stays up: nothing is polled, and done
// makes a poll left over from an earlier lock stop.
void Lock(MV2Object* object, float rangeSquared, int32_t notifyRow) {
    MV2ObjectiveLock& l = gMV2ObjectiveLock;
    MV2HudSetObjective(object);
    MV2SetObjectRef(&l.target, object);
    l.notifyRow = notifyRow;
    l.rangeSquared = rangeSquared;
    if (rangeSquared > 0.0f) {
        l.done = 0;
        ArmPoll();
    } else {
        l.done = 1;
    }
}

// Ends in one of four ways: told to stop, objective lost or replaced, player in range, or armed
// again for another 500.
void Poll() {
    MV2ObjectiveLock& l = gMV2ObjectiveLock;
    if (l.done) {
        l.running = l.done = 0;
        return;
    }
    if (!ObjectiveIsLocked()) {
        l.running = 0;
        return;
    }
    MV2Object* craft = MV2GetPlayerObject();
    MV2Object* target = l.target.object;
    if (craft && craft->matrix && target->matrix && DistanceSquared(craft, target) < l.rangeSquared) {
        MV2HudSetObjective(nullptr);
        // Cleared before the script is called, so a script that locks a new target from there can
        // arm a fresh timer. The target was copied to a local for the same reason.
        l.running = 0;
        if (l.notifyRow)
            MV2CallMissionScript(l.notifyRow, craft, 6, 0, reinterpret_cast<intptr_t>(target));
        return;
    }
    MV2MissionSetTimer(kMV2CutSceneRow, kPollTimer, 500);
}

// The cut-scene's path has ended: the player's craft and the camera come back.
void PathEnded() {
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    MV2MissionRemoveNotify(kMV2CutSceneRow, kEventPathEnded);
    if (s.followUpPending) {
        MV2ReportMissionOutcome(kMV2OutcomeLevelChange, intptr_t(MV2LevelSwitchRequest));
        MV2RequestLevelChange(MV2LevelSwitchRequest);
        // A passage within the level only moves the player to its start point and no level
        // change is done to wait for: the sequence goes on when the cut-scene's mode is left.
        const bool sameLevel = (MV2LevelSwitchRequest >> 24) == (MV2GetCurrentLevelId() >> 24);
        MV2MissionInstallNotify(kMV2CutSceneRow, sameLevel ? kEventModeLeft : kEventLevelDone);
    } else {
        MV2MissionInstallNotify(kMV2CutSceneRow, kEventModeLeft);
    }
    gMV2GameState.requested = 0;
    MV2SetLetterbox(2);
    MV2Object* craft = MV2GetPlayerObject();
    if (!craft) return;
    MV2ObjectSendMessage(craft, 102, 0, 0);
    // After this one record the player's handler and camera mode are not put back here.
    if (s.current != kEndCutScene) {
        MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2PlayerHandler));
        MV2SetCameraMode(1);
    }
    if (s.objectId) {
        MV2Object* focus = MV2FindObjectByWorldID(int32_t(s.objectId));
        if (focus && focus->matrix) {
            s.savedPosition = focus->matrix->pos;
            MV2ObjectCopyFrame(craft, focus);
            gMV2GameCamera.savedPlayer = *focus->matrix;
        }
        // Without a focus object this is still the place MV2PlayCutScene saved, which undoes the
        // move to the origin.
        MoveTo(craft, s.savedPosition);
    } else if (TvMatrix* m = CameraMatrix()) {
        m->pos = s.savedCamera;
        UpdateCamera();
    }
    craft->energy = s.savedEnergy;
    if (!s.wasVisible) MV2SetObjectVisible(craft, 0);
}

// Common end for events 4 and 15; the event passed in is the one whose notify is removed.
void SequenceDone(int32_t event) {
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    MV2MissionRemoveNotify(kMV2CutSceneRow, event);
    const uint32_t finished = s.current;
    // current is still set here, so a script that calls MV2PlayCutScene during this call is
    // refused, while MV2QueueCutScene with a follow-up pending replaces the one started below.
    MV2NotifyScripts(nullptr, kEventSequenceDone, intptr_t(finished));
    MV2DestroyLevelRecordObjects(finished);
    MV2CutSceneFocusId = 0;
    // Must be cleared before the follow-up, or MV2PlayCutScene would refuse it as busy.
    s.current = 0;
    if (s.followUpPending && s.followUp) {
        // A follow-up that cannot start does not leave the screen faded out.
        MV2SetScreenFade(MV2PlayCutScene(s.followUp, s.followUpObject) ? 1 : 0);
        s.followUp = s.followUpObject = 0;
        s.followUpPending = 0;
        return;
    }
    MV2SetScreenFade(0);
    s.followUpPending = 0;
}

} // namespace

// Returns 1 once the scene runs, 0 when one is already running, the record is 0, there is no
// player sub or the start fails. A failed start clears current again, so the sequence is not left
// busy.
int32_t MV2PlayCutScene(uint32_t recordId, uint32_t objectId) {
    MV2CurrentLevelWorld current;
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    if (s.current || !recordId) return 0;
    s.current = recordId;
    s.objectId = objectId;
    MV2Object* sub = MV2GetPlayerSub();
    if (!sub || (sub->typeWord & kMV2ObjectTypeMask) != 84) MV2CutSceneFocusId = objectId;
    if (!sub || !MV2CutSceneStart(recordId, 0)) {
        s.current = 0;
        MV2CutSceneFocusId = 0;
        return 0;
    }
    MV2Object* held = nullptr;
    if (MV2MissionToolCommand(sub, 0, 34, 0, &held) && held && (held->typeWord & kMV2ObjectTypeMask) != 183)
        MV2MissionToolCommand(sub, 0, 53, 0, nullptr);
    MV2SetCameraMode(5);
    MV2SetLetterbox(1);
    // Where the craft was: its place again at the end when the focus is not there then (it may
    // be missing from the level from the start).
    if (sub->matrix) s.savedPosition = sub->matrix->pos;
    MV2Object* focus = objectId ? MV2FindObjectByScriptID(int32_t(objectId)) : nullptr;
    if (focus) {
        intptr_t value = 0;
        if (MV2MissionToolCommand(sub, 6, 13, 0, &value) && value) MV2ObjectSendMessage(focus, 48, 6, 0);
        MoveTo(sub, TvV3d{0, 0, 0});
    } else if (TvMatrix* m = CameraMatrix()) {
        s.savedCamera = m->pos;
    }
    if (MV2Object* craft = MV2GetPlayerObject()) {
        MV2ObjectSendMessage(craft, 31, 0, reinterpret_cast<intptr_t>(craft->overrideHandler));
        s.savedEnergy = craft->energy;
        // Raised for the length of the scene; PathEnded writes the saved value back, so energy
        // lost meanwhile does not count.
        craft->energy = 100000.0f;
        TpAtomic* first = craft->clump ? MV2GetFirstAtomic(craft->clump) : nullptr;
        // Visibility is read from the first atomic's render flag; a craft without a clump counts
        // as hidden and is hidden again at the end.
        s.wasVisible = first && (first->object.object.flags & kAtomicRender) ? 1 : 0;
        MV2SetObjectVisible(craft, 1);
        MV2SetTag69PartVisible(craft, 0);
    }
    SetCutSceneModeBits();
    MV2MissionInstallNotify(kMV2CutSceneRow, kEventPathEnded);
    return 1;
}

// Plays a scene, changes level at its end, then plays the follow-up. A 0 result has two meanings:
// busy, with nothing done, or the scene could not start and the level change was requested at
// once, without the follow-up.
int32_t MV2PlayCutSceneThen(uint32_t recordId, uint32_t objectId, uint32_t levelId,
                            uint32_t followUp, uint32_t followUpObject) {
    // A second start would take over the level switch of the one under way and, its cut-scene
    // refused, change the level at once, leaving the running sequence without its end.
    if (MV2CutSceneSequenceBusy()) return 0;
    MV2LevelSwitchRequest = levelId;
    if (!MV2PlayCutScene(recordId, objectId)) {
        MV2ReportMissionOutcome(kMV2OutcomeLevelChange, intptr_t(levelId));
        MV2RequestLevelChange(levelId);
        return 0;
    }
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    // Set only after the scene has started, so a failed start leaves no follow-up pending.
    s.followUpPending = 1;
    s.followUp = followUp;
    s.followUpObject = followUpObject;
    MV2SetScreenFade(2);
    return 1;
}

bool MV2CutSceneSequenceBusy() {
    const MV2CutSceneSequence& s = gMV2CutSceneSequence;
    return s.current != 0 || s.followUpPending != 0;
}

// There is a single follow-up slot, so a later call replaces an earlier one. With none pending the
// scene is tried now, and is dropped if another is running.
void MV2QueueCutScene(uint32_t recordId, uint32_t objectId) {
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    if (s.followUpPending) {
        s.followUp = recordId;
        s.followUpObject = objectId;
        return;
    }
    MV2PlayCutScene(recordId, objectId);
}

void MV2CutSceneLevelChangeRefused() {
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    if (!s.current || !s.followUpPending || !MV2MissionNotifyInstalled(kMV2CutSceneRow, kEventLevelDone)) return;
    // With the follow-up zeroed, SequenceDone takes its plain ending: the fade is lifted and the
    // pending flag cleared.
    s.followUp = s.followUpObject = 0;
    SequenceDone(kEventLevelDone);
}

void MV2ResetCutSceneSequence() {
    MV2CutSceneSequence& s = gMV2CutSceneSequence;
    s.current = s.objectId = 0;
    s.followUp = s.followUpObject = 0;
    s.followUpPending = 0;
    MV2SetCutSceneActorFlag(1); // a run left mid-way does not keep actors from bouncing
}

int32_t MV2PlayerWithin(MV2Object* object, float rangeSquared) {
    MV2Object* craft = MV2GetPlayerObject();
    if (!craft || !object || !craft->matrix || !object->matrix) return 0;
    return DistanceSquared(craft, object) < rangeSquared ? 1 : 0;
}

int32_t MV2PlayerWithinScriptObject(int32_t scriptId, float rangeSquared) {
    MV2CurrentLevelWorld current;
    return MV2PlayerWithin(MV2FindObjectByScriptID(scriptId), rangeSquared);
}

// 7225 is 85 squared, so this means closer than 85 units; the next one uses 2500, which is 50
// squared.
int32_t MV2IsNearObjectA(MV2Object* object) {
    return Near(object, 0x4026D, 7225.0f) ? 1 : 0;
}

int32_t MV2IsNearObjectB(MV2Object* object) {
    return Near(object, 0x4026E, 2500.0f) ? 1 : 0;
}

// Takes a plain range and squares it, unlike MV2PlayerWithin. A nonzero watch also drops the lock
// when event 7 arrives; a null object releases the current lock.
void MV2LockTarget(MV2Object* object, float range, int32_t watch, int32_t notifyRow) {
    if (object) {
        Lock(object, range * range, notifyRow);
        if (watch) {
            MV2MissionInstallNotify(kMV2CutSceneRow, kEventCity);
            return;
        }
    } else {
        Release();
    }
    MV2MissionRemoveNotify(kMV2CutSceneRow, kEventCity);
}

void MV2LockNearestTarget() {
    MV2CurrentLevelWorld current;
    MV2Object* sub = MV2GetPlayerSub();
    if (!sub || !sub->matrix) return;
    MV2Object* nearest = nullptr;
    // 1e8 is 10000 squared, so candidates that far away or farther are ignored. On equal distances
    // the earlier id wins.
    float best = 1e8f;
    for (int32_t id : kLockCandidates) {
        MV2Object* candidate = MV2FindObjectByScriptID(id);
        if (!candidate || !candidate->matrix) continue;
        const float d = DistanceSquared(sub, candidate);
        if (d < best) {
            best = d;
            nearest = candidate;
        }
    }
    if (!nearest) {
        Release();
        MV2MissionRemoveNotify(kMV2CutSceneRow, kEventCity);
        return;
    }
    // 16 is 4 units squared. Row 0 means no script is told when the player arrives; the objective
    // just goes away.
    Lock(nearest, 16.0f, 0);
    MV2MissionInstallNotify(kMV2CutSceneRow, kEventCity);
}

// The old object gets its message only after the new one exists, so a failed creation returns null
// and leaves it in place.
MV2Object* MV2RespawnScriptObject(int32_t scriptId) {
    MV2CurrentLevelWorld current;
    MV2Object* old = MV2FindObjectByScriptID(scriptId);
    if (!old || !old->matrix) return nullptr;
    const TvMatrix matrix = *old->matrix;
    MV2Object* fresh = MV2CreateObject(int32_t(old->typeWord & kMV2ObjectTypeMask), &matrix.pos.x, nullptr);
    if (!fresh) return nullptr;
    if (fresh->matrix) {
        *fresh->matrix = matrix;
        if (fresh->clump) TvFrameUpdateObjects(fresh->clump->frame);
    }
    MV2ObjectSendMessage(old, 4, 0, 0);
    return fresh;
}

// Either output may be null. The caller needs both values to bring the object back, since its
// energy and place are overwritten here.
void MV2ParkObject(MV2Object* object, TvV3d* position, float* energy) {
    if (!object) return;
    if (position && object->matrix) *position = object->matrix->pos;
    if (energy) *energy = object->energy;
    object->energy = 1000000.0f;
    MoveTo(object, TvV3d{0, 0, 0});
}

namespace {
void ApplyGates(const int32_t* switches, int32_t count, int32_t closeFlag) {
    for (int32_t i = 0; i < count; ++i) {
        if (closeFlag)
            MV2ClearLevelSwitch(switches[i]);
        else
            MV2SetLevelSwitch(switches[i], 1);
    }
}
} // namespace

// Handles only the passages 0 to 1, 0 to 3 and back, and returns 0 for others. The target id must
// match whole, not just its top byte. Both directions use the same two switches: 17 and 20 for
// level 1, 18 and 26 for level 3.
int32_t MV2SetLevelGates(uint32_t levelId, int32_t closeFlag) {
    const uint32_t current = MV2GetCurrentLevelId() >> 24;
    int32_t pair[2];
    if (current == 0 && levelId == 0x1FFFFFF)
        pair[0] = 17, pair[1] = 20;
    else if (current == 0 && levelId == 0x3FFFFFF)
        pair[0] = 18, pair[1] = 26;
    else if (current == 1 && levelId == 0xFFFFFF)
        pair[0] = 20, pair[1] = 17;
    else if (current == 3 && levelId == 0xFFFFFF)
        pair[0] = 26, pair[1] = 18;
    else
        return 0;
    ApplyGates(pair, 2, closeFlag);
    return 1;
}

void MV2SetCurrentLevelGates(int32_t closeFlag) {
    // Level 0 has both passages, so its list joins the pairs of levels 1 and 3.
    static constexpr int32_t kLevel1[] = {20, 17}, kLevel3[] = {26, 18}, kLevel0[] = {17, 20, 18, 26};
    switch (MV2GetCurrentLevelId() >> 24) {
    case 0: ApplyGates(kLevel0, 4, closeFlag); break;
    case 1: ApplyGates(kLevel1, 2, closeFlag); break;
    case 3: ApplyGates(kLevel3, 2, closeFlag); break;
    default: break;
    }
}

int32_t MV2CutSceneScript(MV2Object*, int32_t message, intptr_t a, intptr_t) {
    MV2ObjectiveLock& l = gMV2ObjectiveLock;
    switch (message) {
    case kMV2ScriptRestart:
        // Forgets the target without touching the HUD objective.
        MV2ClearObjectRef(&l.target);
        l.running = l.done = 0;
        break;
    case kPollTimer: Poll(); break;
    case kMV2ScriptEvent:
        switch (a) {
        case kEventPathEnded: PathEnded(); break;
        case kEventModeLeft:
        case kEventLevelDone: SequenceDone(int32_t(a)); break;
        case kEventCity:
            if (ObjectiveIsLocked()) {
                MV2HudSetObjective(nullptr);
                l.done = 1;
            }
            MV2MissionRemoveNotify(kMV2CutSceneRow, kEventCity);
            break;
        default: break;
        }
        break;
    default: break;
    }
    return 1;
}
