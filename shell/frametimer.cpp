#include "shell/frametimer.h"

#include "game/creatures/creatures.h"
#include "game/frontend/console.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/menus.h"
#include "platform/winmm/winmm.h"
#include "game/effects/effects.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/objectupdate.h"
#include "game/player/playercraft.h"
#include "game/multiplayer/multiplayer.h"
#include "engine/world/world.h"
#include "shell/errors.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/savegame.h"
#include "shell/cdaudio.h"
#include "shell/sounds.h"
#include "shell/voices.h"

#include <algorithm>
#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/random.h"
#include "game/creatures/deathsites.h"
#include "game/creatures/heat.h"
#include "game/effects/arcs.h"
#include "game/effects/beams.h"
#include "game/effects/bubbles.h"
#include "game/effects/explosions.h"
#include "game/effects/fireballs.h"
#include "game/effects/lava.h"
#include "game/effects/plasma.h"
#include "game/effects/primitives.h"
#include "game/effects/sfx.h"
#include "game/effects/shafts.h"
#include "game/effects/smoke.h"
#include "game/effects/stars.h"
#include "game/effects/streaks.h"
#include "game/effects/tracers.h"
#include "game/effects/trails.h"
#include "game/missions/city.h"
#include "game/missions/cutscenes.h"
#include "game/missions/missionflow.h"
#include "game/missions/mining.h"
#include "game/missions/specialmoves.h"
#include "game/multiplayer/remoteplayers.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/rocktunnel.h"
#include "game/objects/sky.h"
#include "game/objects/water.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"

#include <cmath>

MV2FrameTimer gMV2FrameTimer = {0, 0, 0, 1.0f, 0.0f, 1.0f / 30.0f, 33, 0, 0.0f};

namespace {
constexpr float kSecondsPerTick = 0.033333335f;
constexpr float kMaxStep = 0.1f; // ticks the value may move per frame
constexpr float kMaxTicks = 4.0f;
constexpr float kMaxOwedMs = 1000.0f / 30.0f; // one tick
constexpr uint32_t kCarryBelowMs = 30;
} // namespace

void MV2ResetFrameClocks() {
    gMV2FrameTimer.frameClock = gMV2FrameTimer.previousClock = timeGetTime();
}

int32_t MV2UpdateFrameTimer(int32_t modeChanged) {
    MV2FrameTimer& t = gMV2FrameTimer;
    uint32_t now = timeGetTime();
    if (modeChanged) t.frameClock = t.previousClock = now;
    // Time stands still in menus, except in game type 4; the ticks keep their value.
    if (MV2MenuGetCurrentInstance() && gMV2GameType != 4) {
        t.previousClock = t.frameClock;
        t.frameClock = now;
        t.milliseconds = 0;
        return 0;
    }
    uint32_t elapsed = now - t.lastTime;
    t.previousClock = t.frameClock;
    t.frameClock = now;
    t.lastTime = now;

    // What the last short passes measured but did not give out (or gave ahead) counts with this
    // one: the step moves at most 0.1 tick a frame and is cut to whole milliseconds, and without
    // the carry a pass of no whole millisecond next to a longer one lost time for good, so that
    // a loop of short passes let the game's timers fall ever further behind the clock. A pass of
    // nearly a tick or more (a frame at 30 a second, a stall, the first after a menu) neither
    // takes nor leaves a carry: it steps as it always did, and a stall still costs what the
    // 4-tick limit holds back.
    const bool shortPass = elapsed < kCarryBelowMs;
    const float owing = float(elapsed) + (shortPass ? t.owed : 0.0f);
    float measured = std::max(owing, 0.0f) * 0.001f * 30.0f;
    float d = measured - t.lastTicks;
    float value;
    if (std::fabs(d) <= kMaxStep)
        value = measured;
    else
        value = d > 0.0f ? t.ticks + kMaxStep : t.ticks - kMaxStep;
    if (value > kMaxTicks) value = kMaxTicks;
    t.lastTicks = value;
    t.ticks = value;
    t.seconds = value * kSecondsPerTick;
    t.milliseconds = int32_t(t.seconds * 1000.0f);
    t.owed = shortPass ? std::clamp(owing - float(t.milliseconds), -kMaxOwedMs, kMaxOwedMs) : 0.0f;
    return t.milliseconds;
}

namespace {

// Clears the visible list and lets the engine call every clump in view of the main camera (and
// of the sub camera while it is on) with the objects' update; an object in view is updated even
// when it is off the active list.
void VisitVisibleClumps(bool withSubCamera) {
    MV2ResetVisibleObjects();
    MV2InViewUpdateFlag = 1;
    if (gMV2MainCamera) TpCameraForAllVisibleClumps(gMV2MainCamera, nullptr);
    if (withSubCamera && gMV2SubCamera) TpCameraForAllVisibleClumps(gMV2SubCamera, nullptr);
    MV2InViewUpdateFlag = 0;
}

// The active list, then two more clumps of the world in turn; then the craft under the player's
// keys when neither took it. That craft is off the active list in play (the city takes the one
// it launched off the list as it hands it over, and a craft made in place of another starts off
// it), so the view that follows it updates it; beyond the landscape's sectors no view holds it,
// and left to the world's turn it would answer its keys every few seconds, stuck in the void off
// the level's edge. (Only in play: a craft parked at the console or held by a cut-scene keeps the
// world's turn.)
void UpdateActiveAndTwoMore() {
    MV2UpdateActiveObjects();
    if (gMV2MainCamera) TpCameraForNextUnvisitedClumps(gMV2MainCamera, 2, nullptr);
    MV2Object* player = MV2GetPlayerObject();
    if (gMV2GameState.current == 0 && player && player->clump && player->overrideHandler == MV2PlayerHandler)
        MV2UpdateClumpObject(player->clump, nullptr);
}

TvV3d MainCameraPosition() {
    TvFrame* frame = gMV2MainCamera ? gMV2MainCamera->object.frame : nullptr;
    return frame ? TvFrameGetLTM(frame)->pos : TvV3d{0.0f, 0.0f, 0.0f};
}

// The effect modules and the world's per-frame pieces, in the order both update lists share.
void UpdateEffectList() {
    MV2UpdateCameraShake();
    MV2UpdateFireballs();
    MV2UpdateSmoke();
    MV2UpdateTracers();
    MV2UpdateInkClouds(nullptr);
    MV2PlaceSkyAtCamera(gMV2MainCamera);
    MV2UpdatePlasmaBeams();
    MV2UpdateBeams();
    MV2UpdateElectricArcs();
    MV2UpdateFlak();
    MV2UpdateLavaBlobs();
    MV2UpdateRipples();
    MV2UpdateMTrails();
    MV2UpdateExplosions();
    MV2ExpireDeathSites();
    MV2UpdateSkyPlaces();
    MV2UpdateSunMoonBeams(gMV2MainCamera);
    MV2UpdateEffectHooks(gMV2MainCamera);
}

// The looped sound under the surface: started with the low-pass filter and attached to the
// camera while the camera is below the water, stopped above it.
struct UnderwaterLoop {
    int32_t slot;
    int32_t channel;
    TvV3d at;
};
UnderwaterLoop g_underwater{};
constexpr MV2SoundId kUnderwaterSound = 27;

void UpdateUnderwaterLoop() {
    UnderwaterLoop& u = g_underwater;
    u.at = MainCameraPosition();
    const bool below = u.at.y < MV2GetWaterHeight(&u.at);
    // A channel another sound took since is not this loop's.
    if (u.channel && !MV2IsSoundAttachedTo(u.slot, u.channel, &u.at)) u.channel = 0;
    if (!below) {
        if (u.channel) MV2StopSound(u.slot, u.channel);
        u.channel = 0;
        return;
    }
    if (!u.channel) {
        u.slot = MV2GetSoundSlot(kUnderwaterSound);
        if (!u.slot || !(u.channel = MV2PlaySound(u.slot, 0, 1))) return;
        MV2SetSoundLowPass(u.slot, u.channel, 1);
        MV2AttachSoundSource(u.slot, u.channel, &u.at);
    }
    MV2PlaceSound3D(u.slot, u.channel, &u.at, nullptr, 0, 0.0f);
}

// The level's background sounds: up to three loops and the time of the next one-shot.
struct LevelAmbience {
    int32_t kind = -1; // the level kind the loops were started for
    int32_t slots[3];
    int32_t channels[3];
    TvV3d at[3];
    uint32_t nextShot;
};
LevelAmbience g_ambience;

void StopAmbienceLoops() {
    LevelAmbience& a = g_ambience;
    for (int32_t i = 0; i < 3; ++i) {
        if (a.channels[i]) MV2StopSound(a.slots[i], a.channels[i]);
        a.channels[i] = 0;
    }
}

// Loop i of the ambience with the sound id: started when it does not play (low-pass filter on,
// attached to its own position), then placed there with the volume offset.
void AmbienceLoop(int32_t i, MV2SoundId id, const TvV3d& at, float volume) {
    LevelAmbience& a = g_ambience;
    a.at[i] = at;
    if (a.channels[i] && !MV2IsSoundAttachedTo(a.slots[i], a.channels[i], &a.at[i])) a.channels[i] = 0;
    if (!a.channels[i]) {
        a.slots[i] = MV2GetSoundSlot(id);
        if (!a.slots[i] || !(a.channels[i] = MV2PlaySound(a.slots[i], 0, 1))) return;
        MV2SetSoundLowPass(a.slots[i], a.channels[i], 1);
        MV2AttachSoundSource(a.slots[i], a.channels[i], &a.at[i]);
    }
    MV2PlaceSound3D(a.slots[i], a.channels[i], &a.at[i], nullptr, 0, volume);
}

bool ClockPassed(uint32_t clock, uint32_t time) {
    return int32_t(clock - time) >= 0;
}

void AmbienceShot(MV2SoundId id, const TvV3d& at) {
    if (const int32_t slot = MV2GetSoundSlot(id))
        if (const int32_t channel = MV2PlaySound(slot, 0, 0))
            MV2PlaceSound3D(slot, channel, &at, nullptr, 0, 0.0f);
}

uint32_t Random() {
    return uint32_t(TvRandom());
}

} // namespace

void MV2UpdateLevelAmbience() {
    LevelAmbience& a = g_ambience;
    const int32_t kind = int32_t(MV2GetCurrentLevelId() >> 24);
    if (kind != a.kind) {
        // A new level kind starts its own loops.
        StopAmbienceLoops();
        a.kind = kind;
        a.nextShot = 0;
    }
    const TvV3d camera = MainCameraPosition();
    const uint32_t clock = gMV2DayClock.gameClock;
    switch (kind) {
    case 0:
        if (gMV2GameState.current != 15) {
            StopAmbienceLoops();
            return;
        }
        AmbienceLoop(0, 87, camera, 0.0f);
        if (ClockPassed(clock, a.nextShot)) {
            AmbienceShot(MV2SoundId(185 + (Random() & 63) / 16), camera);
            const float r = float(Random() & 1023);
            a.nextShot = clock + uint32_t(4000.0f * (1.0f + r / 1023.0f));
        }
        return;
    case 1: {
        const float surface = MV2GetWaterHeight(&camera);
        const TvV3d at = {camera.x, surface + 10.0f, camera.z + 2.5f};
        const float base = camera.y >= surface ? 0.0f
                                               : std::fmin(-2000.0f, (surface - camera.y) * -2000.0f / 3.0f);
        static const MV2SoundId ids[3] = {88, 90, 89};
        static const float phases[3] = {0.0f, 4.18879f, 2.094395f};
        for (int32_t i = 0; i < 3; ++i) {
            const float s = std::sin(float(clock) * 0.0006283185f + phases[i]) * 0.5f + 0.501f;
            AmbienceLoop(i, ids[i], at, base - float(int32_t(s * 5000.0f)));
        }
        return;
    }
    case 4:
        if (ClockPassed(clock, a.nextShot)) {
            const uint32_t r = Random() & 3;
            AmbienceShot(r == 0 ? 124 : r == 1 ? 125 : 126, camera);
            a.nextShot = clock + 10000 + (Random() & 4095);
        }
        return;
    case 6: AmbienceLoop(0, 157, camera, 0.0f); return;
    default: StopAmbienceLoops(); return;
    }
}

TpClump* MV2ConsoleClumpCallBack(TpClump* clump, void*) {
    MV2Object* object = MV2GetClumpObject(clump);
    if (object && object->privateData && object->type && object->clump) {
        MV2SwaySubDisplay(object);
        MV2ObjectSendMessage(object, 2, 0, 0);
    }
    return clump;
}

void MV2ModeAndTimer() {
    if (gMV2GameState.current != gMV2GameState.requested) {
        MV2SetGameMode();
        gMV2GameState.current = gMV2GameState.requested;
        MV2UpdateFrameTimer(1);
    } else {
        MV2UpdateFrameTimer(0);
    }
}

uint32_t MV2GetFrameMilliseconds() {
    return uint32_t(gMV2FrameTimer.milliseconds);
}

void MV2UpdateCutSceneFrame() {
    const TvV3d camera = MainCameraPosition();
    MV2AdvanceDayClock();
    MV2UpdateWater(&camera);
    MV2UpdateDragTable(gMV2FrameTimer.ticks);
    // Each cut-scene frame is an update frame: an object takes one update per counter value.
    ++gMV2FrameTimer.updateCounter;
    VisitVisibleClumps(false);
    UpdateActiveAndTwoMore();
    UpdateEffectList();
    UpdateUnderwaterLoop();
    MV2UpdateLevelAmbience();
    if (gMV2GameType == 2) {
        MV2UpdateMissions();
        if ((MV2GetCurrentLevelId() >> 24) == 0) MV2UpdateCity();
    }
    // The camera has no motion of its own: ambient debris is spawned ahead of a moving craft.
    static const MV2Body still = {};
    MV2UpdateAmbientSpawns(&camera, &still);
    MV2UpdatePlanktum();
    MV2UpdateBubbles();
    MV2UpdateTrails();
    MV2CheckLevelChange();
    MV2NetUpdate();
}

namespace {

// Play update, steps 1 to 10.
void UpdatePlay() {
    const TvV3d camera = MainCameraPosition();
    MV2ResetHeat();
    ++gMV2FrameTimer.updateCounter;
    MV2AdvanceDayClock();
    MV2UpdateWater(&camera);
    MV2UpdateDragTable(gMV2FrameTimer.ticks);
    const bool subCamera = gMV2SubCameraView.on != 0;
    VisitVisibleClumps(subCamera);
    UpdateActiveAndTwoMore();
    // A craft the player controls without a sub of its own becomes the player's sub, under the
    // player's brain.
    MV2Object* controlled = MV2GetPlayerObject();
    if (controlled && !MV2GetPlayerSub()) {
        MV2ObjectSendMessage(controlled, 31, 0, 0);
        MV2ObjectSendMessage(controlled, 29, 0, MV2FunctionWord(MV2PlayerHandler));
        MV2SetPlayerSub(controlled);
    }
    if ((controlled = MV2GetPlayerObject())) {
        MV2UpdateCamera(controlled);
        if (subCamera)
            if (MV2Object* view = MV2GetObjectRef(&gMV2SubCameraView.object)) MV2UpdateSubCamera(view);
        MV2UpdateSpecialMove(controlled);
    }
    UpdateEffectList();
    if (gMV2GameType == 2) {
        if ((controlled = MV2GetPlayerObject()) && controlled->matrix && controlled->body)
            MV2UpdateAmbientSpawns(&controlled->matrix->pos, controlled->body);
        if ((MV2GetCurrentLevelId() >> 24) == 0) {
            MV2UpdateMining();
            MV2UpdateCity();
        }
        MV2UpdateMissions();
    }
    UpdateUnderwaterLoop();
    MV2UpdateLevelAmbience();
    MV2UpdatePlanktum();
    MV2UpdateBubbles();
    MV2UpdateTrails();
    MV2CheckLevelChange();
    MV2NetUpdate();
    MV2UpdateHeatDamage();
    if (gMV2GameState.current == 15) MV2UpdateRockTunnel();
    MV2UpdateDepthDamage();
}

// Mode 9: the console with the docked sub swaying under its own callback.
void UpdateConsoleFrame() {
    MV2UpdateConsole();
    ++gMV2FrameTimer.updateCounter;
    MV2ResetVisibleObjects();
    MV2InViewUpdateFlag = 1;
    MV2Object* sub = MV2GetPlayerSub();
    TpClump* clump = sub ? sub->clump : nullptr;
    const TpClumpCallBack own = clump ? TpClumpGetCallBack(clump) : nullptr;
    if (clump) TpClumpSetCallBack(clump, MV2ConsoleClumpCallBack);
    if (gMV2MainCamera) TpCameraForAllVisibleClumps(gMV2MainCamera, nullptr);
    // The callback may have ended the sub: its clump is given back only while it lives.
    if (clump && MV2GetPlayerSub() == sub) TpClumpSetCallBack(clump, own);
    MV2InViewUpdateFlag = 0;
}

void StepMenus() {
    MV2MenuUpdate();
    MV2UpdateSaveClock();
}

} // namespace

void MV2UpdateGameFrame() {
    // The frame runs between the camera updates, when no world is current: the level's world
    // is made current for it, so objects made in it join the level and collisions and queries
    // run against the landscape.
    MV2CurrentLevelWorld level;
    MV2UpdateGameOver();
    if (gMV2Messages.showing && gMV2Messages.current == kMV2FatalSlot) return;
    if (gMV2Messages.showing) MV2UpdateMessage();
    MV2UpdateSounds();
    bool menu = MV2MenuGetCurrentInstance() != nullptr;
    if (menu && gMV2GameType != 4 && gMV2GameType != 3) {
        StepMenus();
        return;
    }
    MV2RandomiseElectricArcJitter();
    switch (gMV2GameState.current) {
    case 7:
    case 12:
        MV2CutSceneUpdate();
        MV2UpdateCutSceneFrame();
        break;
    case 13:
        // A script's opening: the camera follows the controlled object, the rest runs as in a
        // cut-scene.
        if (MV2Object* controlled = MV2GetPlayerObject()) MV2UpdateCamera(controlled);
        MV2UpdateCutSceneFrame();
        break;
    case 8:
    case 11: StepMenus(); return;
    case 9:
        UpdateConsoleFrame();
        StepMenus();
        return;
    case 10:
        MV2UpdateInterfaceScreens();
        StepMenus();
        return;
    case 17: StepMenus(); return;
    default:
        if (gMV2Paused) {
            StepMenus();
            return;
        }
        UpdatePlay();
        break;
    }
    MV2UpdateHudMessages();
    StepMenus();
}
