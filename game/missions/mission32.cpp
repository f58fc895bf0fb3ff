// Mission row 32: level 9. The code lock takes three button sequences, each lighting its lamps
// and speeding up the lock's machine; four timed valves set the water level when all stand
// upright at once; three light beams, steered by turning mirrors, light a column above the
// collector, whose touch ends the level with a cut-scene into level 10. A camera post follows
// the player inside a fenced area.
#include "game/missions/mission32.h"

#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/effects/beams.h"
#include "game/missions/machineryprops.h"
#include "game/missions/missions.h"
#include "game/missions/rowkit.h"
#include "game/missions/rowsteps.h"
#include "game/missions/scriptkit.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/playercraft.h"

// Works from two directions: callbacks record what the player has hit, and a self-renewing timer
// draws the beams and judges the result. MV2Mission32Script turns a start or restart into Reset,
// timer message 256 into Tick and event 3 into CutSceneEnded. Button and valve reports pass
// through MV2Mission32SwitchHit into gMV2Mission32, while the beams are traced from scratch at
// each check. Reset has to bind the object table before Get or SendTo can reach the level's
// objects. Once leaving is set, the beam check and the follow camera stop.
const int32_t kMV2Mission32Sequences[kMV2Mission32LockStages][kMV2Mission32Buttons] = {
    {0, 1, 2, -1, -1}, {4, 1, 2, 3, -1}, {0, 4, 1, 3, 2}};

MV2Mission32State gMV2Mission32;

namespace {

constexpr int32_t kRow = 32;
constexpr int32_t kMirrorType = 54, kPlayerCraftType = 84, kBeamSound = 93;

constexpr uint32_t kObjectIds[kMV2Mission32Objects] = {
    0x09000005, 0x09000003, 0x09000004, 0x09000006, 0x09000007, 0x09000008, 0x0900000C, 0x0900000B,
    0x0900000A, 0x09000009, 0x09000002, 0x0900000D, 0x0900000E, 0x0900000F, 0x09000010, 0x09000012,
    0x09000015, 0x09000014, 0x09000016, 0x0900002B, 0x0900002C, 0x0900002A, 0x09000022, 0x09000024,
    0x09000029, 0x09000023, 0x09000025, 0x09000027, 0x09000021, 0x09000020, 0x09000026, 0x09000028,
    0x0900001F, 0x0900001D, 0x0900001B, 0x0900001E, 0x0900001C, 0x0900001A, 0x09000013, 0x09000019,
    0x09000018, 0x09000017, 0x0900002D, 0x09000030, 0x0900002F, 0x09000031, 0x09000032};

constexpr uint32_t kLamps[kMV2Mission32Buttons] = {0x09000005, 0x09000003, 0x09000004, 0x09000006,
                                                    0x09000007};
constexpr uint32_t kButtons[kMV2Mission32Buttons] = {0x09000008, 0x0900000C, 0x0900000B, 0x0900000A,
                                                      0x09000009};
constexpr uint32_t kValves[kMV2Mission32Valves] = {0x0900000D, 0x0900000E, 0x0900000F, 0x09000010};
constexpr uint32_t kEmitters[kMV2Mission32Emitters] = {0x09000019, 0x09000018, 0x09000017};
constexpr uint32_t kFencePosts[4] = {0x09000037, 0x09000038, 0x09000039, 0x0900003A};
constexpr uint32_t kMachine = 0x09000002, kDoor = 0x09000012, kWaterMark = 0x09000011;
constexpr uint32_t kHiddenPart = 0x0900002E, kCollector = 0x0900002D;
constexpr uint32_t kTriggerA = 0x09000030, kPostA = 0x0900002F, kTriggerB = 0x09000031,
                   kPostB = 0x09000032;
constexpr uint32_t kCameraLinks[2][2] = {{kTriggerA, kPostA}, {kTriggerB, kPostB}}; // trigger, its post
constexpr uint32_t kIntroScene = 0x0904FFFF, kFollowScene = 0x0905FFFF, kSolvedScene = 0x0906FFFF,
                   kStageScene = 0x0907FFFF;

// Handed on by pointer, so they live as long as the program.
const float kMachineSpeeds[kMV2Mission32LockStages] = {1.0f, 2.0f, 4.0f};
// Indexed by lockStage after it has been raised, so finishing stages 0, 1 and 2 hands the door
// 1.0, 4.0 and 16.0.
const float kDoorValues[kMV2Mission32LockStages + 1] = {0.0f, 1.0f, 4.0f, 16.0f};
const int32_t kValveTimes[kMV2Mission32Valves] = {5000, 4000, 5000, 8000};
const float kValveSpeeds[kMV2Mission32Valves] = {5.0f, 10.0f, 5.0f, 10.0f};

struct FixedBeam {
    uint32_t from, to;
    float width;
    uint32_t kind;
};
// The legs that do not depend on the mirrors' turning: each emitter to a middle object, then on to
// the object where a trace of kTraces starts, for example 0x09000019 to 0x09000015 to 0x09000028.
// The second leg uses the same kind as the trace that carries it on, so the two tables must change
// together.
constexpr FixedBeam kFixedBeams[] = {
    {0x09000019, 0x09000015, 0.5f, 5}, {0x09000018, 0x09000014, 0.5f, 5},
    {0x09000017, 0x09000016, 1.0f, 5}, {0x09000016, 0x0900001C, 1.0f, 4},
    {0x09000014, 0x09000024, 1.0f, 3}, {0x09000015, 0x09000028, 1.0f, 2}};

struct Trace {
    uint32_t start;
    TvV3d direction;
    uint32_t kind;
    uint32_t receiver;
};
// The direction is that of the light arriving at the start object, not leaving it: MV2TraceBeam
// reflects it there before the first segment.
constexpr Trace kTraces[kMV2Mission32Emitters] = {{0x09000024, {0, 0, 1}, 3, 0x0900002C},
                                                 {0x09000028, {-1, 0, 0}, 2, 0x0900002B},
                                                 {0x0900001C, {0, 0, -1}, 4, 0x0900002A}};

MV2Mission32State& S() {
    return gMV2Mission32;
}

// What the row asks, in the order the level is worked: the lock's three codes (the marker on the
// button to shoot next), the valves, the mirrors (the marker on the first whose beam misses its
// receiver), the collector once all three beams reach it.
constexpr uint32_t kLockLines[kMV2Mission32LockStages] = {2155, 2156, 2157};
constexpr uint32_t kValveLine = 2158, kMirrorLine = 2159, kCollectorLine = 2160;
// The mirror of each traced beam, in the order of kTraces.
constexpr uint32_t kMirrors[kMV2Mission32Emitters] = {0x09000024, 0x09000028, 0x0900001C};

struct Steps {
    MV2RowStep step;
    bool waterSet;                         // the valves stood upright together
    int32_t lit[kMV2Mission32Emitters];    // each traced beam reached its receiver when last drawn
};
// Lives outside gMV2Mission32, so Reset has to clear both.
Steps g_steps;

MV2RowTable Table() {
    return {kObjectIds, kMV2Mission32Objects, S().objects, S().handles};
}

// Serves ids of kObjectIds. The fence posts, the water mark and the hidden part are not in that
// table and are looked up with MV2RowFind instead. Callers check for null.
MV2Object* Get(uint32_t id) {
    return MV2RowTableObject(Table(), id);
}

void SendTo(uint32_t id, int32_t message, intptr_t p1, intptr_t p2) {
    if (MV2Object* object = Get(id)) MV2ObjectSendMessage(object, message, p1, p2);
}

intptr_t Pointer(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void LampsOff() {
    for (uint32_t lamp : kLamps)
        SendTo(lamp, 11, 0, 0);
}

void PlayPending(uint32_t scene, uint32_t actor) {
    // Event 3 is the same for each of these scenes, so CutSceneEnded tells them apart by this
    // value alone. It is written before the scene starts, so that it is right however soon the
    // scene ends.
    S().pendingCutScene = scene;
    MV2PlayCutScene(scene, actor);
    // A cut-scene ending before its event arrived leaves the handler installed already.
    if (!MV2MissionNotifyInstalled(kRow, 3)) MV2MissionInstallNotify(kRow, 3);
}

// Back to the start of the valves' timed turn. A turning prop keeps its hold-until time in its
// record's first word; other types keep no such record.
void RestartValves() {
    for (int32_t i = 0; i < kMV2Mission32Valves; ++i) {
        MV2Object* valve = Get(kValves[i]);
        if (!valve) continue;
        // Replaces the 1000000 that ValveReported sent. The valveOpened entries stay as they are,
        // so after a failed try the next nonzero report leads straight to the upright check again.
        MV2ObjectSendMessage(valve, 24, kValveTimes[i], 0);
        // The record may be read as MV2TurningPropData only under this handler.
        if (MV2GetObjectTypeHandler(MV2RowType(valve)) == MV2TurningPropHandler)
            if (auto* d = MV2SizedLevelData<MV2TurningPropData>(valve)) d->until = 0;
    }
}

// All or nothing: the first loop returns before a corner is written if one post is missing, so a
// fence never mixes old and new corners.
void ReadFence() {
    MV2Object* posts[4];
    for (int32_t i = 0; i < 4; ++i) {
        posts[i] = MV2RowFind(kFencePosts[i]);
        // A restart that finds the posts already gone keeps the fence read before.
        if (!posts[i] || !posts[i]->matrix) return;
    }
    MV2Mission32Fence& f = S().fence;
    for (int32_t i = 0; i < 4; ++i) {
        f.x[i] = posts[i]->matrix->pos.x;
        f.z[i] = posts[i]->matrix->pos.z;
        MV2ObjectSendMessage(posts[i], 4, 0, 0);
    }
    // Needs a loop of its own, because each edge uses the following corner; the remainder makes
    // edge 3 run from corner 3 back to corner 0.
    for (int32_t i = 0; i < 4; ++i) {
        f.ex[i] = f.x[(i + 1) % 4] - f.x[i];
        f.ez[i] = f.z[(i + 1) % 4] - f.z[i];
    }
    f.known = 1;
}

void Reset() {
    // Saved across the wipe, because ReadFence may find no posts on a restart and then leaves the
    // fence untouched.
    const MV2Mission32Fence fence = S().fence;
    S() = {};
    g_steps = {};
    S().fence = fence;
    // Cleared for the intro; CutSceneEnded sets the flags to 5 when that scene ends.
    if (MV2Object* hidden = MV2RowFind(kHiddenPart); hidden && hidden->clump)
        MV2SetAllAtomicFlags(hidden->clump, 0);
    PlayPending(kIntroScene, 0x09040002);
    MV2MissionBegin(kRow, 1);
    MV2RowTable table = Table();
    // The wipe above also emptied the object and handle arrays, so the messages to lamps, machine
    // and valves have to follow this binding.
    MV2RowBindTable(table, &MV2Mission32SwitchHit);
    for (uint32_t lamp : kLamps) {
        SendTo(lamp, 24, 0x7FFFFFFF, 0);
        SendTo(lamp, 11, 0, 0);
    }
    SendTo(kMachine, 12, 0, Pointer(&kMachineSpeeds[0]));
    for (int32_t i = 0; i < kMV2Mission32Valves; ++i) {
        SendTo(kValves[i], 24, kValveTimes[i], 0);
        SendTo(kValves[i], 11, 0, Pointer(&kValveSpeeds[i]));
    }
    ReadFence();
    MV2MissionSetTimer(kRow, 256, 1);
    // Touch sensors keep their link from the first parameter; other types take it from the second.
    for (const auto& link : kCameraLinks) {
        MV2Object* trigger = Get(link[0]);
        if (!trigger) continue;
        // The triggers belong to the table that was just bound to MV2Mission32SwitchHit, so their
        // two-object callback has to be given after the binding.
        MV2RowGiveCallback(trigger, &MV2Mission32CameraTrigger);
        MV2Object* post = Get(link[1]);
        MV2ObjectSendMessage(trigger, 33, Pointer(post), Pointer(post));
    }
}

void CutSceneEnded() {
    MV2MissionRemoveNotify(kRow, 3);
    switch (S().pendingCutScene) {
    case kIntroScene:
        if (MV2Object* hidden = MV2RowFind(kHiddenPart); hidden && hidden->clump)
            MV2SetAllAtomicFlags(hidden->clump, 5);
        break;
    case kFollowScene: S().cameraFollow = 1; break;
    case kStageScene: SendTo(kMachine, 11, 1, 0); break;
    default: break;
    }
}

// Advances the code by one button. In stage 0, buttons 0, 1, 2 raise lockPosition to 3, where the
// sequence holds -1: the stage is done, lockStage becomes 1 and the machine gets speed 2.0. In the
// last stage the lamps stay lit and lockPosition stays at 5. The check on lockStage keeps later
// presses from reading past the sequences.
void ButtonPressed(int32_t button) {
    MV2Mission32State& s = S();
    if (s.lockStage >= kMV2Mission32LockStages) return;
    const int32_t* sequence = kMV2Mission32Sequences[s.lockStage];
    if (s.lockPosition < kMV2Mission32Buttons && sequence[s.lockPosition] == button) {
        SendTo(kLamps[button], 11, 1, 0);
        ++s.lockPosition;
        // The length test comes first because the last sequence fills all five places and has no
        // -1 to stop at.
        if (s.lockPosition < kMV2Mission32Buttons && sequence[s.lockPosition] >= 0) return;
        ++s.lockStage;
        if (s.lockStage < kMV2Mission32LockStages) {
            s.lockPosition = 0;
            LampsOff();
            SendTo(kMachine, 12, 0, Pointer(&kMachineSpeeds[s.lockStage]));
        }
        // After a stage scene CutSceneEnded answers this with an 11 carrying 1; after the solved
        // scene nothing more is sent to the machine.
        SendTo(kMachine, 11, 0, 0);
        PlayPending(s.lockStage < kMV2Mission32LockStages ? kStageScene : kSolvedScene, 0);
        SendTo(kDoor, 12, 1, Pointer(&kDoorValues[s.lockStage]));
        return;
    }
    // Hitting a lit button again costs nothing. The first button of a sequence is among these once
    // progress exists, so a wrong press never has to count as the start of a new try.
    for (int32_t i = 0; i < s.lockPosition; ++i)
        if (sequence[i] == button) return; // already accepted in this stage
    LampsOff();
    s.lockPosition = 0;
}

void ValveReported(int32_t index, int32_t value) {
    MV2Mission32State& s = S();
    // Gives the reporting valve a far longer time than its own 4000 to 8000, so that it can wait
    // for the others; RestartValves takes this back.
    SendTo(kValves[index], 24, 1000000, 0);
    s.valveOpened[index] = uint32_t(value);
    // Until each valve has a nonzero report the positions are not judged, and a report of 0 puts
    // its valve back among the missing ones.
    for (uint32_t opened : s.valveOpened)
        if (!opened) return;
    for (uint32_t id : kValves) {
        MV2Object* valve = Get(id);
        // For an at axis of length 1, a y above 0.9 means a tilt of less than about 26 degrees
        // from vertical. One valve beyond that restarts all four.
        if (valve && valve->matrix && valve->matrix->at.y <= 0.9f) {
            RestartValves();
            return;
        }
    }
    if (MV2Object* mark = MV2RowFind(kWaterMark); mark && mark->matrix)
        MV2SetWaterTargetHeight(mark->matrix->pos.y);
    // Stays set until Reset, so a later failed try does not bring the valve line back.
    g_steps.waterSet = true;
}

// The valve to shoot next: the first no shot has held yet, else the first not standing upright.
MV2Object* ValveToShoot() {
    for (int32_t i = 0; i < kMV2Mission32Valves; ++i)
        if (!S().valveOpened[i]) return Get(kValves[i]);
    for (uint32_t id : kValves)
        if (MV2Object* valve = Get(id); valve && valve->matrix && valve->matrix->at.y <= 0.9f) return valve;
    return Get(kValves[0]);
}

// Names the step at hand once play is on (not while a cut-scene holds the camera), and moves its
// marker as the player works through it.
void NameStep() {
    const MV2Mission32State& s = S();
    // Tick calls this after the beam check, so the marker goes away in the same tick in which that
    // check ends the level.
    if (s.leaving) {
        MV2RowStepTo(g_steps.step, 0, nullptr);
        return;
    }
    if (!MV2RowInPlay()) return;
    if (s.lockStage < kMV2Mission32LockStages) {
        const int32_t position = s.lockPosition < kMV2Mission32Buttons ? s.lockPosition : 0;
        const int32_t button = kMV2Mission32Sequences[s.lockStage][position];
        MV2RowStepTo(g_steps.step, kLockLines[s.lockStage], button >= 0 ? Get(kButtons[button]) : nullptr);
        return;
    }
    if (!g_steps.waterSet) {
        MV2RowStepTo(g_steps.step, kValveLine, ValveToShoot());
        return;
    }
    // The flags are renewed by each beam check, so a beam that is broken later brings the marker
    // back from the collector to its mirror.
    for (int32_t i = 0; i < kMV2Mission32Emitters; ++i)
        if (!g_steps.lit[i]) {
            MV2RowStepTo(g_steps.step, kMirrorLine, Get(kMirrors[i]));
            return;
        }
    MV2RowStepTo(g_steps.step, kCollectorLine, Get(kCollector));
}

// Which side of fence edge i the point lies on: positive outside.
float Side(const MV2Mission32Fence& f, int32_t i, const TvV3d& p) {
    // Gives the distance from the edge's line times the edge's length. For an edge from (0, 0) to
    // (0, 10) in x and z, the point (2, 5) gives 2 * 10 = 20. The sign depends on the order of
    // kFencePosts; listing them the other way round would swap inside and outside.
    return (p.x - f.x[i]) * f.ez[i] - (p.z - f.z[i]) * f.ex[i];
}

// The post's goal: 4 above and 6 behind the player, pulled back inside the fence towards the
// player and never below the player's top.
TvV3d FollowTarget(MV2Object* player) {
    const TvMatrix& m = *player->matrix;
    TvV3d target = TvV3dAdd(m.pos, TvV3dAdd(TvV3dScale(m.up, 4.0f), TvV3dScale(m.at, -6.0f)));
    const MV2Mission32Fence& f = S().fence;
    if (f.known)
        for (int32_t i = 0; i < 4; ++i) {
            const float outside = Side(f, i, target);
            if (outside <= 0.0f) continue;
            const float from = Side(f, i, m.pos);
            if (from <= 0.0f) {
                // The share of the way from player to goal at which the edge is crossed. With the
                // player at -30 and the goal at 10, u is -30 / -40 = 0.75, so the goal keeps three
                // quarters of its offset, height included. The divisor cannot be 0, since from is
                // at most 0 and outside is above 0.
                const float u = from / (from - outside);
                target = TvV3dAdd(m.pos, TvV3dScale(TvV3dSub(target, m.pos), u));
            } else {
                // The player is outside this edge too: the goal goes straight onto the edge.
                const float length = f.ex[i] * f.ex[i] + f.ez[i] * f.ez[i];
                if (length <= 0.0f) continue;
                // Here length is the squared edge length, which turns Side's value into an offset
                // at right angles to the edge. With ez 10, ex 0 and outside 20, x moves by 20 * 10
                // / 100 = 2.
                target.x -= outside * f.ez[i] / length;
                target.z += outside * f.ex[i] / length;
            }
        }
    // Checked after the fence, because pulling the goal in also lowers it; a player standing right
    // on an edge would otherwise get the goal at his own position.
    const float lowest = m.pos.y + MV2GetBoundingRadius(MV2FindRootAtomic(player->clump));
    if (target.y < lowest) target.y = lowest;
    return target;
}

void FollowCamera() {
    MV2Object* post = Get(kPostB);
    // The camera is given to the post only inside the zone, but the post goes on following outside
    // it, so it is already near the player when he comes back.
    if (S().followZone) MV2ScriptCameraToPost(post);
    MV2Object* player = MV2RowPlayer();
    if (!player || !player->matrix || !post || !post->matrix) return;
    const TvV3d target = FollowTarget(player);
    TvV3d& at = post->matrix->pos;
    // Closes 5 percent of the gap per unit of frame step: at step 1, a gap of 10 shrinks by 0.5.
    at = TvV3dAdd(at, TvV3dScale(TvV3dSub(target, at), 0.05f * MV2FrameStep()));
    MV2ObjectMoved(post);
}

void Tick() {
    // Renewed before the beam check, because that check kills the timer when the level ends;
    // renewing it afterwards would start the ticks again.
    MV2MissionSetTimer(kRow, 256, 1);
    MV2Mission32UpdateBeams();
    NameStep();
    if (S().leaving) return; // the closing cut-scene has the camera
    if (S().cameraFollow) FollowCamera();
}

void Beam(const void* from, const void* to, float width, uint32_t kind, uint32_t flags) {
    MV2CreateBeam(from, to, width, kind, flags);
}

void Column(MV2Object* collector, uint32_t flags) {
    const TvV3d top = TvV3dAdd(collector->matrix->pos, TvV3d{0.0f, 20.0f, 0.0f});
    Beam(&collector->matrix->pos, &top, 2.5f, S().columnBeamKind, flags);
}

} // namespace

// The normal must have length 1. With d (0, 0, 1) and n (0.707, 0, -0.707) the dot product is
// -0.707 and the result is (1, 0, 0). A zero normal leaves d unchanged. The result is computed
// before it is stored, so out may point at d, as MV2TraceBeam does.
void MV2ReflectVector(const TvV3d& d, const TvV3d& n, TvV3d* out) {
    *out = TvV3dSub(d, TvV3dScale(n, 2.0f * TvV3dDot(d, n)));
}

int32_t MV2TraceBeam(MV2Object* start, const TvV3d& direction, uint32_t kind, MV2Object* target,
                     uint32_t flags) {
    TpWorld* world = TpWorldGetCurrent();
    MV2Object* current = start;
    TvV3d d = direction;
    // The limit ends a path that mirrors would send back and forth for ever; such a beam counts as
    // not arrived.
    for (int32_t segment = 0; segment < kMV2BeamTraceSegments; ++segment) {
        if (!current || !current->matrix) return 0;
        // Starts at zero so that an object which does not fill it in lets the beam go on in its
        // old direction.
        TvV3d n{0.0f, 0.0f, 0.0f};
        MV2ObjectSendMessage(current, 25, 0, Pointer(&n));
        MV2ReflectVector(d, n, &d);
        const TvV3d from = current->matrix->pos;
        const TvV3d end = TvV3dAdd(from, TvV3dScale(d, kMV2BeamTraceReach));
        float fraction = 0.0f;
        TpAtomic* atomic = nullptr;
        // With nothing hit within the reach of 30, this segment is not drawn at all.
        if (!world || !MV2IntersectSceneLine(world, &from, &end, nullptr, &fraction, &atomic, current))
            return 0;
        MV2Object* hit = atomic && TpAtomicGetClump(atomic) ? MV2GetClumpObject(TpAtomicGetClump(atomic)) : nullptr;
        if (hit && hit->matrix && MV2RowType(hit) == kMirrorType) {
            // The beam is drawn to the mirror's position, not to the point that was hit, and the
            // next segment starts there too, so small errors in aim do not add up from mirror to
            // mirror.
            Beam(&from, &hit->matrix->pos, 1.0f, kind, 25 | flags);
            current = hit;
            continue;
        }
        if (hit && hit->matrix) {
            Beam(&from, &hit->matrix->pos, 1.0f, kind, 27 | flags);
            // The player's craft loses energy in each trace that hits it, and it also stops the
            // beam, so the receiver behind it stays dark.
            if (MV2RowType(hit) == kPlayerCraftType) hit->energy -= 5.0f * MV2FrameStep();
            return hit == target ? 1 : 0;
        }
        // Scenery has no object to aim at, so the beam ends at the hit itself: a fraction of 0.5
        // puts it 15 units along the reach of 30.
        const TvV3d point = TvV3dAdd(from, TvV3dScale(TvV3dSub(end, from), fraction));
        Beam(&from, &point, 1.0f, kind, 27 | flags);
        return 0;
    }
    return 0;
}

void MV2Mission32DrawBeams(int32_t* r1, int32_t* r2, int32_t* r3, uint32_t flags) {
    for (const FixedBeam& b : kFixedBeams) {
        MV2Object* from = Get(b.from);
        MV2Object* to = Get(b.to);
        if (from && to) Beam(from, to, b.width, b.kind, flags | 1);
    }
    int32_t* const arrived[kMV2Mission32Emitters] = {r1, r2, r3};
    MV2Object* collector = Get(kCollector);
    for (int32_t i = 0; i < kMV2Mission32Emitters; ++i) {
        const Trace& t = kTraces[i];
        MV2Object* receiver = Get(t.receiver);
        const int32_t reached = receiver ? MV2TraceBeam(Get(t.start), t.direction, t.kind, receiver, flags) : 0;
        if (arrived[i]) *arrived[i] = reached;
        // A result of 1 means the trace ended on this receiver and found its matrix, so the matrix
        // can be used here without a test.
        if (reached && collector && collector->matrix)
            Beam(&receiver->matrix->pos, &collector->matrix->pos, 1.0f, t.kind, flags | 26);
    }
}

int32_t MV2Mission32UpdateBeams() {
    MV2Mission32State& s = S();
    if (s.leaving) return 1;
    for (int32_t i = 0; i < kMV2Mission32Emitters; ++i)
        if (MV2Object* emitter = Get(kEmitters[i])) MV2StartObjectSound(emitter, kBeamSound, &s.emitterSounds[i], 0, 0);
    int32_t a = 0, b = 0, c = 0;
    MV2Mission32DrawBeams(&a, &b, &c, 512);
    g_steps.lit[0] = a, g_steps.lit[1] = b, g_steps.lit[2] = c;
    MV2Object* player = MV2RowPlayer();
    MV2Object* collector = Get(kCollector);
    if (a && b && c && player) {
        s.beamsComplete = 1;
        if (!collector || !collector->matrix) return 1;
        Column(collector, 539);
        // Squared distance, so the player has to come within 1 unit of the collector.
        if (MV2RowDistanceSquared(player, collector) >= 1.0f) return 1;
        // Mirror reports call this function as well as Tick; the flag keeps a second call from
        // starting the closing cut-scene again.
        s.leaving = 1;
        MV2ResetBeams();
        // Draws the closing picture without the 512 that the running checks pass. The column
        // changes alike, from 539, which is 512 + 27, to 27.
        MV2Mission32DrawBeams(&a, &b, &c, 0);
        Column(collector, 27);
        for (int32_t i = 0; i < kMV2Mission32Emitters; ++i)
            if (MV2Object* emitter = Get(kEmitters[i])) MV2StopObjectSound(emitter, kBeamSound, &s.emitterSounds[i]);
        MV2MissionKillTimer(kRow, 256);
        MV2SetCameraMode(1);
        MV2RowClumpInWorld(collector, 0);
        MV2PlayCutSceneThen(0x0903FFFF, 0x09030001, 0x0AFFFFFF, 0x0A02FFFF, 0x0A020002);
    } else if (s.beamsComplete) {
        // Clearing the flag makes the reset happen once, when the light breaks, and not at each
        // check with a beam missing.
        s.beamsComplete = 0;
        MV2ResetBeams();
    }
    return 1;
}

void MV2Mission32SwitchHit(MV2Object* object, int32_t value) {
    if (!object) return;
    const uint32_t id = uint32_t(object->scriptId);
    for (int32_t i = 0; i < kMV2Mission32Buttons; ++i)
        if (id == kButtons[i]) {
            ButtonPressed(i);
            return;
        }
    for (int32_t i = 0; i < kMV2Mission32Valves; ++i)
        if (id == kValves[i]) {
            ValveReported(i, value);
            return;
        }
    // These are the mirrors: a report from one retraces the beams at once instead of waiting for
    // the next tick.
    if (id >= 0x0900001A && id <= 0x09000029) MV2Mission32UpdateBeams();
}

void MV2Mission32CameraTrigger(MV2Object* trigger, MV2Object* other) {
    MV2Object* player = MV2RowPlayer();
    if (!trigger || !trigger->matrix || !other || other != player || !player->matrix) return;
    MV2Mission32State& s = S();
    const bool zoneTrigger = uint32_t(trigger->scriptId) == kTriggerB;
    const TvV3d toTrigger = TvV3dSub(trigger->matrix->pos, player->matrix->pos);
    // Tells on which side of the trigger the player is. For a trigger at the origin facing +z, a
    // player at z -2 gives +2 and gets the normal camera back; a player at z 2 gives -2 and goes
    // on below.
    if (TvV3dDot(trigger->matrix->at, toTrigger) >= 0.0f) {
        if (zoneTrigger) s.followZone = 0;
        MV2SetCameraMode(1);
        return;
    }
    // Zero until the follow scene has ended, so before that the first trigger does not move the
    // camera to its post.
    if (s.cameraFollow) {
        intptr_t link = 0;
        MV2ObjectSendMessage(trigger, 34, 0, Pointer(&link));
        // Only a post of this level's table is trusted as the link.
        for (uint32_t id : {kPostA, kPostB})
            if (MV2Object* post = Get(id); post && Pointer(post) == link) MV2ScriptCameraToPost(post);
    }
    if (!zoneTrigger) return;
    s.followZone = 1;
    // The first entry only plays the scene; its end sets cameraFollow, and from then on Tick moves
    // the post.
    if (!s.followIntroPlayed) {
        s.followIntroPlayed = 1;
        PlayPending(kFollowScene, 0);
    }
}

int32_t MV2Mission32Script(MV2Object*, int32_t message, intptr_t a, intptr_t) {
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart: Reset(); break;
    case kMV2ScriptBegin: {
        static const int32_t kTracks[] = {1, 2, 5};
        MV2RowMusic(1, kTracks, 3);
        break;
    }
    case kMV2ScriptShutdown: MV2MissionKillTimer(kRow, 256); break;
    case kMV2ScriptEvent:
        // The 3 is the notify number that PlayPending installs.
        if (a == 3) CutSceneEnded();
        break;
    case 256: Tick(); break;
    default: break;
    }
    return 1;
}
