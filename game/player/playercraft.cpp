// The player's craft: references, spawn, the player brain, the dead brain, the equipment level,
// alternate thrust and the message-trigger and spinning-prop objects.
#include "game/player/playercraft.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/camera.h"
#include "engine/world/clump.h"
#include "engine/world/light.h"
#include "engine/world/world.h"
#include "game/creatures/submarines.h"
#include "game/effects/effects.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/gameover.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/missionmap.h"
#include "game/frontend/radar.h"
#include "game/missions/city.h"
#include "game/missions/lightobject.h"
#include "game/missions/missions.h"
#include "game/multiplayer/multiplayer.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objectupdate.h"
#include "game/objects/scanner.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "platform/crt/crt.h"
#include "shell/audio.h"
#include "shell/controls.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/sounds.h"

namespace {

// Remembers what TrackHurt last saw of one craft, so that lost energy can turn the screen red for
// a moment. object says whose energy lastEnergy is, and flashEnd is the game time in milliseconds
// at which the red has faded out.
struct HurtTracker {
    MV2ObjectRef object;
    float lastEnergy;
    int32_t flashEnd;
};

// The module's one set of state. It outlives any single craft, so MV2SpawnPlayer has to reset by
// hand what must not carry over: the docking approach, the last attacker, the alternate thrust and
// the hurt tracking.
struct PlayerState {
    // controlled is the craft the player steers now, sub the player's own craft. They differ while
    // another craft is being steered; docking and the hull fraction go by sub.
    MV2ObjectRef controlled;
    MV2ObjectRef sub;
    int32_t equipmentLevel;
    uint32_t multiplayerFreeze;
    uint32_t altThrust;
    HurtTracker hurt;
    // Game time in milliseconds after which MV2DeadPlayerHandler lets the dead craft end; Die sets
    // it one second ahead.
    int32_t deathTime;
    MV2ObjectRef lastAttacker;
    uint32_t lastAttackTime; // game ms of its hit
    // Milliseconds until a tool may be used again. UseTool counts it down on each call, also past
    // zero, and acts only when it is below 1.
    int32_t toolDelay;
    // The kind of tool to return to once weapon slot 23 is left, or -1 when no tool is being
    // forced. While it is 0 or more, NextTool refuses to change tools.
    int32_t rememberedTool = -1;
    uint32_t beamId;
    TvV3d beamStart, beamEnd;
    int32_t lockChannel;
    int32_t lockSlot;
    TpLight* headlight;
    TvFrame* headlightFrame;
    // Bits rebuilt on each update: 1 and 2 for action 2 forwards and back, 4 and 8 for action 4,
    // 16 and 32 for action 3, 64 for the lights in multiplayer. 0x80 alone marks a dead player.
    uint8_t controlState;
    // The approach to a city door (state 1) or a drop point (state 2); 0 none.
    MV2CityBay* dockDoor;
    MV2ObjectRef dockDrop;
    // The door belonging to the approach in either state: the city door itself, or the door that
    // goes with the drop point. Its world decides whether the approach still belongs to the
    // craft's level.
    MV2ObjectRef dockDoorObject;
    TvV3d dockPoint;
    int32_t dockState;
};
PlayerState g_player;

// The weapon keys in the order they are tried.
constexpr int32_t kWeaponKeys[] = {19, 20, 21, 22, 23, 24, 53, 54, 55, 56};
constexpr int32_t kSuckUpKind = 5;

// Signed, so that the difference from a stored time can be negative for a moment still to come.
// The flash and death tests depend on that.
int32_t Now() {
    return int32_t(MV2ShotClock());
}

bool Multiplayer() {
    return gMV2GameType == 3 || gMV2GameType == 4;
}

// Null unless the type's private data is large enough to hold an MV2SubData, which is what makes
// the cast valid. Other kinds of object can be handed in, so every caller has to cope with null.
MV2SubData* SubData(MV2Object* craft) {
    if (!craft || !craft->type || craft->type->privateDataSize < sizeof(MV2SubData)) return nullptr;
    return static_cast<MV2SubData*>(craft->privateData);
}

const MV2Action& Action(int32_t i) {
    return gMV2Controls.actions[i];
}

void ClearAction(int32_t i) {
    gMV2Controls.actions[i].active = 0;
}

void Send(MV2Object* craft, int32_t message, intptr_t p1 = 0, intptr_t p2 = 0) {
    MV2ObjectSendMessage(craft, message, p1, p2);
}

// The value travels as the address of the parameter, so it can be read only while the message is
// being handled; a handler must not keep the pointer.
void SendFloat(MV2Object* craft, int32_t message, float value) {
    MV2ObjectSendMessage(craft, message, 0, reinterpret_cast<intptr_t>(&value));
}

void RemoveBeam() {
    if (g_player.beamId) MV2RemoveBeam(g_player.beamId);
    g_player.beamId = 0;
}

// A channel above 0 stands for a tone that is playing. Setting it back to 0 makes a second call
// harmless and lets LockTone start the tone again.
void StopLockTone() {
    if (g_player.lockChannel > 0) MV2StopSound(g_player.lockSlot, g_player.lockChannel);
    g_player.lockChannel = 0;
}

bool CameraPosition(TvV3d* out) {
    if (!gMV2MainCamera || !gMV2MainCamera->object.frame) return false;
    *out = TvFrameGetLTM(gMV2MainCamera->object.frame)->pos;
    return true;
}

// Called on each update with the wanted state. The sound is started only when no channel is held,
// and a held one is moved to the camera each time so that the tone stays with the listener. If no
// channel was obtained, the next call tries again.
void LockTone(bool on) {
    if (!on) {
        StopLockTone();
        return;
    }
    const int32_t slot = MV2GetSoundSlot(MV2ShotSound("LOCK2"));
    if (g_player.lockChannel <= 0) {
        g_player.lockSlot = slot;
        g_player.lockChannel = MV2PlaySound(slot, 0, 1);
    }
    TvV3d camera;
    if (g_player.lockChannel > 0 && CameraPosition(&camera))
        MV2PlaceSound3D(g_player.lockSlot, g_player.lockChannel, &camera, nullptr, 0, 0.0f);
}

// The order matters: the light leaves its world and lets go of its frame before either is
// destroyed, so neither the world nor the light is left pointing at something gone. The cleared
// pointers allow repeated calls.
void DestroyHeadlight() {
    if (!g_player.headlight) return;
    if (TpWorld* world = TpLightGetWorld(g_player.headlight))
        TpWorldRemoveLight(world, g_player.headlight);
    TpLightSetFrame(g_player.headlight, nullptr);
    TpLightDestroy(g_player.headlight);
    if (g_player.headlightFrame) TvFrameDestroy(g_player.headlightFrame);
    g_player.headlight = nullptr;
    g_player.headlightFrame = nullptr;
}

// Makes both the light and its frame or neither, so the rest of the code need test only the light.
// The light is not yet in a world here; Headlight adds it on a later call, according to the
// craft's light switch.
bool CreateHeadlight(MV2Object* craft) {
    if (g_player.headlight) return true;
    g_player.headlight = TpLightCreate(0x80);
    if (!g_player.headlight) return false;
    g_player.headlightFrame = TvFrameCreate();
    if (!g_player.headlightFrame) {
        TpLightDestroy(g_player.headlight);
        g_player.headlight = nullptr;
        return false;
    }
    TpLightSetFlags(g_player.headlight, 3);
    TpLightSetRadius(g_player.headlight, 10.0f);
    TpLightSetColor(g_player.headlight, 1.0f, 1.0f, 1.0f, 1.0f);
    TpLightSetFrame(g_player.headlight, g_player.headlightFrame);
    Send(craft, 11, 1);
    return true;
}

// Makes the light the first time a craft with attachments has its lights on, then moves it to the
// craft on each call. Switching off only takes it out of the world, so switching on again needs no
// new light.
void Headlight(MV2Object* craft) {
    if (!g_player.headlight) {
        const MV2SubDefinition* def = MV2GetSubDefinition(craft);
        if (def && def->attachmentCount > 0 && MV2CraftLightsOn(craft)) CreateHeadlight(craft);
        return;
    }
    TvMatrix* m = TvFrameGetMatrix(g_player.headlightFrame);
    m->pos = craft->matrix->pos;
    TvFrameUpdateObjects(g_player.headlightFrame);
    const int32_t type = MV2ShotTypeOf(craft);
    // For these types the light follows the craft, but the switch below neither adds it to the
    // world nor takes it out.
    if (type == 142 || type == 15 || type == 96) return;
    TpWorld* in = TpLightGetWorld(g_player.headlight);
    if (MV2CraftLightsOn(craft)) {
        if (!in)
            if (TpWorld* world = TpWorldGetCurrent()) TpWorldAddLight(world, g_player.headlight);
    } else if (in) {
        TpWorldRemoveLight(in, g_player.headlight);
    }
}

// Tells a hit from a slow drain. The remembered energy follows small losses at one unit a second,
// so a drain slower than that never builds up to a flash. A drop of more than 1 flashes: from 100
// to 95 at time 5000 sets flashEnd to 5200.
void TrackHurt(MV2Object* craft) {
    HurtTracker& h = g_player.hurt;
    if (MV2GetObjectRef(&h.object) != craft) {
        MV2SetObjectRef(&h.object, craft);
        h.lastEnergy = craft->energy;
        h.flashEnd = Now() - 1;
        return;
    }
    const float drop = h.lastEnergy - craft->energy;
    if (drop <= 0.0f) {
        h.lastEnergy = craft->energy;
    } else if (drop <= 1.0f) {
        // If this takes the remembered energy below the real one, the next call sees a negative
        // drop and sets it level again.
        h.lastEnergy -= MV2ShotFrameSeconds();
    } else if (Now() - h.flashEnd > 100) {
        // The wait of 100 ms past the last flash keeps flashes apart. Meanwhile lastEnergy stays
        // where it was, so damage taken during the wait still counts towards the next flash.
        h.flashEnd = Now() + 200;
        h.lastEnergy = craft->energy;
    }
}

// The beam runs 60 units from the first mount along its forward axis, or up to whatever the line
// meets, the craft itself left out. Camera modes 1 and 5, or a craft without that mount, have no
// beam.
void AimingBeam(MV2Object* craft) {
    MV2SubData* data = SubData(craft);
    TvFrame* mount = data ? data->mounts[0] : nullptr;
    const int32_t mode = MV2GetCameraMode();
    if (mode == 1 || mode == 5 || !mount) {
        RemoveBeam();
        return;
    }
    const TvMatrix* m = TvFrameGetLTM(mount);
    g_player.beamStart = m->pos;
    g_player.beamEnd = TvV3dAdd(m->pos, TvV3dScale(m->at, 60.0f));
    TvV3d hit;
    if (MV2TraceLine(TpWorldGetCurrent(), &g_player.beamStart, &g_player.beamEnd, &hit, nullptr,
                     nullptr, nullptr, craft))
        g_player.beamEnd = hit;
    // A beam that still exists is kept, and only the end points in g_player are rewritten. The
    // existence test covers a beam that went away without RemoveBeam being called, which leaves a
    // stale id.
    if (!g_player.beamId || !MV2BeamExists(g_player.beamId))
        g_player.beamId = MV2CreateBeam(&g_player.beamStart, &g_player.beamEnd, 0.01f, 6, 0x462);
}

// The player's own craft is dead at zero energy. A steered craft of type 167 also counts as dead
// when the player's own craft has run out, even though its own energy remains. Other steered craft
// never count as dead here.
bool IsDead(MV2Object* craft) {
    MV2Object* sub = MV2GetPlayerSub();
    if (craft == sub && craft->energy <= 0.0f) return true;
    return MV2ShotTypeOf(craft) == 167 && (craft->energy <= 0.0f || (sub && sub->energy <= 0.0f));
}

// Settles the score first: without a creditable attacker, or with the craft itself as attacker,
// the player loses a point; otherwise the attacker is reported. Then, except in game state 15, the
// dead brain takes over from the player's.
void Die(MV2Object* craft) {
    RemoveBeam();
    g_player.controlState = 0x80;
    MV2Object* attacker = MV2GetLastAttacker();
    if (!attacker || attacker == craft) {
        MV2NetAddLocalFrags(-1);
    } else {
        MV2NetSendKilled(attacker);
        MV2ClearObjectRef(&g_player.lastAttacker);
    }
    if (gMV2GameType == 2) MV2StartGameOver(3000);
    if (gMV2GameState.current != 15) {
        MV2SetCameraMode(0);
        if (gMV2GameType == 2) {
            MV2HudSetMode(1);
            MV2AudioStopStream();
            MV2ResetHudMessages();
        }
        StopLockTone();
        gMV2GameState.requested = 0;
        // Message 31 must come before 29: the player brain, while still installed, answers it by
        // releasing the lock, the beam and the headlight. Once 29 has installed the dead brain,
        // nobody would do that.
        Send(craft, 31);
        Send(craft, 29, 0, MV2FunctionWord(MV2DeadPlayerHandler));
        // Keeps the craft's energy above zero during the second before MV2DeadPlayerHandler sets
        // it to -1.
        craft->energy = 1000.0f;
        g_player.deathTime = Now() + 1000;
    }
}

// The answer word of a tool question: nonzero when any tool of the list says so.
intptr_t AskTools(MV2Object* craft, int32_t command) {
    intptr_t answer = 0;
    if (MV2SubData* data = SubData(craft))
        MV2BroadcastToolCommand(data, command, 0, reinterpret_cast<intptr_t>(&answer));
    return answer;
}

// Whether a tool's operation keeps the craft from docking (command 37). The suck-up answers that
// command with the number of objects it holds, for the drones and missions that ask it alone;
// a load must not keep the craft out of the city that takes it.
intptr_t BusyForDocking(MV2Object* craft) {
    intptr_t answer = 0;
    if (MV2SubData* data = SubData(craft))
        for (MV2Tool* t = data->tools.first; t; t = t->next)
            if (t->kind != kSuckUpKind)
                MV2SendToolMessage(t, 37, 0, reinterpret_cast<intptr_t>(&answer));
    return answer;
}

intptr_t AskToolKind(MV2Object* craft, int32_t kind, int32_t command) {
    intptr_t answer = 0;
    MV2SendToolCommand(craft, kind, command, 0, &answer);
    return answer;
}

int32_t CurrentSlot(MV2Object* craft) {
    MV2SubData* data = SubData(craft);
    return data ? data->weapons.currentWeaponSlot : -1;
}

bool HasTools(MV2Object* craft) {
    MV2SubData* data = SubData(craft);
    return data && data->tools.first;
}

int32_t CurrentTool(MV2Object* craft) {
    MV2SubData* data = SubData(craft);
    return data ? data->tools.currentKind : -1;
}

void Interface(const char* name) {
    MV2ShotInterfaceSound(name);
}

// Chooses the view from the tools' answers: mode 0 when any tool answers command 34, or kind 2
// answers command 13, with something other than zero; otherwise mode 1, unless mode 5 is already
// set. Mode 2, set when the player's own craft goes, is left alone.
void Camera(MV2Object* craft) {
    const int32_t mode = MV2GetCameraMode();
    if (mode == 2) return;
    if (!AskTools(craft, 34) && !AskToolKind(craft, 2, 13)) {
        if (mode != 1 && mode != 5) MV2SetCameraMode(1);
    } else if (mode != 0) {
        MV2SetCameraMode(0);
    }
}

// Action 7 steps on by one weapon and takes precedence over the weapon keys; of those only the
// first active one in kWeaponKeys counts. Message 26 answers a key with the number of steps the
// strip must shift, and 0 means that nothing moves and no sound is heard.
void WeaponChoice(MV2Object* craft) {
    MV2WeaponRecord* before = MV2GetCurrentWeapon(craft);
    const int32_t slotBefore = before ? before->slot : -1;
    intptr_t steps = 0;
    if (Action(7).active) {
        Send(craft, 26, 0);
        steps = 1;
    } else {
        for (int32_t key : kWeaponKeys)
            if (Action(key).active) {
                steps = MV2ObjectSendMessage(craft, 26, key, 0);
                break;
            }
    }
    if (!steps) return;
    MV2ShiftWeaponStrip(int32_t(steps));
    MV2WeaponRecord* after = MV2GetCurrentWeapon(craft);
    // The slot is compared rather than the steps, because a step can end on the weapon it began
    // with, for instance when there is only one.
    Interface(!after || after->slot == slotBefore ? "MAPNOTAVAILABLE" : "TOOLSELECT");
}

// Weapon slot 23 goes with tool 13. With tool 4 in hand, choosing the slot stores 4 and selects
// 13; later calls find 13 in hand and do nothing. Leaving the slot selects 4 again, gives up 13
// and resets the memory to -1.
void ForcedTool(MV2Object* craft) {
    const bool slot23 = CurrentSlot(craft) == 23;
    if (slot23) {
        if (g_player.rememberedTool < 0 || CurrentTool(craft) != 13) {
            if (CurrentTool(craft) != 13) g_player.rememberedTool = CurrentTool(craft);
            Send(craft, 48, 13);
            intptr_t found = 0;
            Send(craft, 52, 13, reinterpret_cast<intptr_t>(&found));
        }
        return;
    }
    if (g_player.rememberedTool < 0) return;
    intptr_t found = 0;
    // The old tool is selected before message 49 is sent for tool 13, so that the forced tool is
    // no longer the current one by then. If the old tool cannot be found, message 51 moves on to
    // the next one.
    Send(craft, 52, g_player.rememberedTool, reinterpret_cast<intptr_t>(&found));
    if (!found) Send(craft, 51);
    Send(craft, 49, 13);
    g_player.rememberedTool = -1;
}

void NextTool(MV2Object* craft) {
    if (!Action(9).active) return;
    if (g_player.rememberedTool >= 0 || !HasTools(craft)) {
        Interface("MAPNOTAVAILABLE");
        return;
    }
    const int32_t before = CurrentTool(craft);
    Send(craft, 51);
    MV2ShiftToolStrip(1);
    Interface(CurrentTool(craft) != before ? "TOOLSELECT" : "MAPNOTAVAILABLE");
}

// The delay runs down on every call, whether or not the key is held. It is how an abandoned
// docking approach keeps the tools quiet for a moment.
void UseTool(MV2Object* craft) {
    if (Action(1).active && g_player.toolDelay < 1) {
        MV2Tool* tool = MV2GetCurrentTool(craft);
        // Read before message 53, since using the tool can start its cooldown. Zero here means
        // that the tool was ready, and only then is the use reported to the other players.
        const int32_t cooldown = tool ? tool->cooldown : 0;
        intptr_t made = 0;
        Send(craft, 53, 0, reinterpret_cast<intptr_t>(&made));
        if (Multiplayer()) {
            if (auto* object = reinterpret_cast<MV2Object*>(made)) {
                TvV3d zero{};
                Send(object, 12, 0, reinterpret_cast<intptr_t>(&zero));
            }
            if (cooldown == 0) MV2NetSendToolHit();
        }
    }
    g_player.toolDelay -= MV2ShotFrameMilliseconds();
}

bool AboveSurface(MV2Object* craft) {
    return craft->matrix->pos.y - MV2GetWaterHeight(&craft->matrix->pos) >= 0.5f;
}

// Turns the actions into thrust and steering messages and records their directions in
// controlState. A multiplayer freeze stops the thrust (actions 2, 4 and 27) but leaves actions 3
// and 6 working.
void Movement(MV2Object* craft) {
    const int32_t type = MV2ShotTypeOf(craft);
    // Except for type 84, a craft half a unit or more above the water gets neither message 5 nor
    // message 7, so it cannot drive itself on through the air.
    const bool surfaceRule = type == 84 || !AboveSurface(craft);
    const bool frozen = Multiplayer() && (g_player.multiplayerFreeze || MV2IsPowerUpActive(7));
    bool skipRest = false;
    if (!frozen) {
        // With alternate thrust on, action 2 feeds message 8 in place of action 4, and message 5
        // is not sent at all. The direction bits for actions 2 and 4 then stay clear.
        if (!g_player.altThrust) {
            if (Action(4).active) {
                const float v = Action(4).value;
                SendFloat(craft, 8, v);
                g_player.controlState |= v > 0.0f ? 4 : v < 0.0f ? 8 : 0;
            }
        } else if (Action(2).active) {
            SendFloat(craft, 8, Action(2).value);
        }
        if (Action(27).active) SendFloat(craft, 81, Action(27).value);
        if (!g_player.altThrust && Action(2).active) {
            const float v = Action(2).value;
            g_player.controlState |= v > 0.0f ? 1 : v < 0.0f ? 2 : 0;
            // Type 142 does not go backwards. Trying to also drops actions 3 and 6 for this
            // update, because of the early return below.
            if (type == 142 && v < 0.0f) skipRest = true;
            else if (surfaceRule) SendFloat(craft, 5, v);
        }
    }
    if (skipRest) return;
    if (Action(3).active && surfaceRule) {
        const float v = Action(3).value;
        SendFloat(craft, 7, v);
        g_player.controlState |= v > 0.0f ? 16 : v < 0.0f ? 32 : 0;
    }
    if (Action(6).active) SendFloat(craft, 6, Action(6).value);
}

// The order counts: the weapon choice comes before ForcedTool, so a change to or from slot 23 has
// swapped the tool before NextTool and UseTool look at it in the same update.
void Controls(MV2Object* craft) {
    Camera(craft);
    if (Action(13).active) {
        MV2CycleCameraView();
        // Consumes the press, so that nothing reading the action afterwards takes it for another
        // one.
        ClearAction(13);
    }
    if (Action(11).active) {
        MV2HudSetMode(7);
        Interface("TOOLSELECT");
        ClearAction(11);
    }
    WeaponChoice(craft);
    ForcedTool(craft);
    NextTool(craft);
    UseTool(craft);
    if (Multiplayer()) {
        const bool on = MV2CraftLightsOn(craft);
        if (Action(5).active) Send(craft, 11, on ? 0 : 1);
        // The switch is asked again rather than worked out from the old value, so the bit shows
        // what the craft made of message 11.
        if (MV2CraftLightsOn(craft)) g_player.controlState |= 64;
    }
    Movement(craft);
    Headlight(craft);
}

float DistanceSquared(const TvV3d& a, const TvV3d& b) {
    const TvV3d d = TvV3dSub(a, b);
    return TvV3dDot(d, d);
}

// Forgets the approach only; it sends the door nothing. A caller that wants the door shut has to
// tell it beforehand, as ContinueApproach does.
void ClearDockApproach() {
    g_player.dockDoor = nullptr;
    MV2ClearObjectRef(&g_player.dockDrop);
    MV2ClearObjectRef(&g_player.dockDoorObject);
    g_player.dockState = 0;
}

bool OnCraftsLevel(const MV2Object* object, const MV2Object* craft);

// The point 3 units in front of a city door where a craft is taken in.
TvV3d DockPoint(const MV2Object* door) {
    return TvV3dSub(door->matrix->pos, TvV3dScale(door->matrix->at, 3.0f));
}

// Another of the city's doors (not a pull door) on the craft's level that the craft has come up
// to: within the 7 units that start an approach, and a unit nearer than the door approached (the
// unit keeps a craft midway between two doors from handing its approach to and fro). Or null.
MV2CityBay* NearerDoorReached(const MV2Object* craft, const MV2Object* approached) {
    const TvV3d pos = craft->matrix->pos;
    float bound = 49.0f;
    if (approached && approached->matrix) {
        // With the approached door 5 units away the bound is 4 squared, 16, so another door must
        // be nearer than 4 units. Within one unit of the approached door the bound is 0, which no
        // squared distance can be below, and the approach stays put.
        const float d = std::sqrt(DistanceSquared(pos, approached->matrix->pos)) - 1.0f;
        bound = d > 0.0f ? std::min(bound, d * d) : 0.0f;
    }
    MV2CityBay* nearest = nullptr;
    for (MV2CityBay& bay : gMV2CityBays) {
        const MV2Object* object = MV2GetObjectRef(&bay.door);
        if (&bay == g_player.dockDoor || bay.routeKind == 2 || !object || !object->matrix ||
            !OnCraftsLevel(object, craft))
            continue;
        const float d2 = DistanceSquared(pos, object->matrix->pos);
        if (d2 < bound) nearest = &bay, bound = d2;
    }
    return nearest;
}

// An approach under way: dropped beyond 15 units, completed within 2.75 of its door's dock point,
// else the door is told to stay open. The city's doors stand closer together (8 units) than an
// approach holds: a craft that began its approach at one door and goes on to the next would find
// that one shut and never taken in. The approach goes over to the door the craft has come up to:
// the first is told to shut, the other's passage opens, and that door takes the craft in.
void ContinueApproach(MV2Object* craft) {
    MV2Object* door = MV2GetObjectRef(&g_player.dockDoorObject);
    if (g_player.dockState == 1) {
        if (MV2CityBay* other = NearerDoorReached(craft, door)) {
            // The old door must be told before the variable is given the new one, or it would lose
            // its order to shut.
            if (door) Send(door, 33, 0);
            door = MV2GetObjectRef(&other->door);
            MV2CityCraftExited(craft, other);
            g_player.dockDoor = other;
            MV2SetObjectRef(&g_player.dockDoorObject, door);
            g_player.dockPoint = DockPoint(door);
        }
    }
    // Squared distances save the roots: 225 is 15 squared and 7.5625 is 2.75 squared. The distance
    // is taken to the dock point, not to the door, and after any change of door above.
    const float d2 = DistanceSquared(craft->matrix->pos, g_player.dockPoint);
    if (d2 > 225.0f) {
        g_player.toolDelay = 200;
        if (door) Send(door, 33, 0);
        ClearDockApproach();
    } else if (d2 < 7.5625f) {
        if (g_player.dockState == 1) {
            MV2Object* arriving = door;
            MV2CityReceiveCraft(craft, &arriving);
            // With dockDoor null, state 1 no longer counts as an approach under way, so the next
            // call of DockApproach searches the doors afresh instead of taking the craft in again
            // from here.
            g_player.dockDoor = nullptr;
            MV2SubData* data = SubData(craft);
            const MV2SubDefinition* def = MV2GetSubDefinition(craft);
            if (data && def) MV2StopObjectSound(craft, def->soundId, &data->soundSlot);
        } else if (MV2Object* drop = MV2GetObjectRef(&g_player.dockDrop)) {
            // A delivery needs a drop point that still exists, no tool answering command 34 and an
            // equipment level of at least 2. Until all hold, the approach simply stays open.
            // Message 35 fills in the id that the delivery is started with.
            if (!AskTools(craft, 34) && MV2GetEquipmentLevel() > 1) {
                int32_t id = 0;
                Send(drop, 35, 0, reinterpret_cast<intptr_t>(&id));
                MV2CityStartDelivery(drop, id);
            }
        }
    } else if (door) {
        Send(door, 33, 1);
    }
}

// An object in the craft's world (the city's doors outlive a change to another level, out of
// every world).
bool OnCraftsLevel(const MV2Object* object, const MV2Object* craft) {
    TpWorld* world = object && object->clump ? TpClumpGetWorld(object->clump) : nullptr;
    return world && craft->clump && world == TpClumpGetWorld(craft->clump);
}

// The doors, drop points and mothership docks near the craft: an approach starts, or a pull
// door or dock draws the craft in along its vector.
void DockApproach(MV2Object* craft) {
    // The state number alone is not enough: state 1 needs its bay pointer and state 2 a drop point
    // that is still alive. Otherwise the search below starts again.
    const bool remembered = g_player.dockState == 1 ? g_player.dockDoor != nullptr
                            : g_player.dockState == 2 ? MV2GetObjectRef(&g_player.dockDrop) != nullptr
                                                      : false;
    // An approach whose door is not on this level (the level it was begun on has been left) is
    // over: the craft must not be taken into a city that is not there.
    if (remembered && !OnCraftsLevel(MV2GetObjectRef(&g_player.dockDoorObject), craft)) {
        ClearDockApproach();
    } else if (remembered) {
        ContinueApproach(craft);
        return;
    }
    const TvV3d pos = craft->matrix->pos;
    MV2Object* pull = nullptr;
    TvV3d vector{}, point{};
    bool door = false;
    for (MV2CityBay& bay : gMV2CityBays) {
        MV2Object* object = MV2GetObjectRef(&bay.door);
        if (!object || !object->matrix || !OnCraftsLevel(object, craft)) continue;
        const TvMatrix* m = object->matrix;
        const float d2 = DistanceSquared(pos, m->pos);
        // A pull door is only noted and the search goes on, so an ordinary door within 7 units can
        // still start an approach. If several pull doors reach the craft, the last in the list is
        // used.
        if (bay.routeKind == 2) {
            if (d2 < object->radius * object->radius) {
                pull = object;
                vector = m->at;
                point = TvV3dAdd(m->pos, vector);
            }
        } else if (d2 < 49.0f) {
            MV2CityCraftExited(craft, &bay);
            g_player.dockDoor = &bay;
            MV2SetObjectRef(&g_player.dockDoorObject, object);
            g_player.dockPoint = DockPoint(object);
            g_player.dockState = 1;
            door = true;
            break;
        }
    }
    if (!door) {
        if (MV2Object* dropDoor = MV2CityCheckDropPoint(craft)) {
            // Read after MV2CityCheckDropPoint has found a door, and checked against the two
            // entries before it is used as an index.
            const int32_t i = gMV2City.lastDropPoint;
            MV2Object* drop =
                i >= 0 && i < 2 ? MV2GetObjectRef(&gMV2City.record.dropPoints[i]) : nullptr;
            if (drop && drop->matrix) {
                MV2SetObjectRef(&g_player.dockDrop, drop);
                MV2SetObjectRef(&g_player.dockDoorObject, dropDoor);
                g_player.dockPoint =
                    TvV3dAdd(drop->matrix->pos, TvV3dScale(drop->matrix->at, 2.5f));
                g_player.dockState = 2;
            }
        } else if (!pull) {
            for (int32_t i = 0; i < 2 && !pull; ++i) {
                MV2Object* dock = MV2GetMothershipDock(i);
                if (dock && dock->matrix &&
                    DistanceSquared(pos, dock->matrix->pos) < dock->radius * dock->radius) {
                    pull = dock;
                    vector = dock->matrix->up;
                    point = TvV3dAdd(dock->matrix->pos, vector);
                }
            }
        }
    }
    if (!pull) return;
    // d is how far the craft is past the point along the vector, with anything behind it counted
    // as 0. The push weakens from full strength at 0 to none at 2. With d at 0.5 and a frame of
    // 0.02 s it is 1.5 * 0.02 * 2, or 0.06 of the vector.
    float d = TvV3dDot(TvV3dSub(pos, point), vector);
    if (d < 0.0f) d = 0.0f;
    if (2.0f - d > 0.0f) {
        const TvV3d force = TvV3dScale(vector, (2.0f - d) * MV2ShotFrameSeconds() * 2.0f);
        MV2AddForce(craft, &force);
    }
}

// Only state 0 asks for the map; any other state except 6 asks to leave it. The answer picks the
// sound, so a refusal is heard.
void MapToggle() {
    if (!Action(16).active || gMV2GameState.current == 6) return;
    const int32_t answer = MV2SetMapMode(gMV2GameState.current == 0 ? 1 : 0);
    Interface(answer ? "TOOLSELECT" : "MAPNOTAVAILABLE");
    ClearAction(16);
}

// One frame of the player's craft: damage and death first, then docking, map and power-ups, then
// the controls, then the type's own update, and firing last. A dead craft leaves early and reaches
// none of the later steps.
intptr_t Update(MV2Object* craft, intptr_t p1, intptr_t p2) {
    TrackHurt(craft);
    // While power-up 3 runs, the energy is put back to the type's initial value. This comes after
    // TrackHurt, so a hit still flashes, and before IsDead, so a hit that took all the energy does
    // not kill.
    if (MV2IsPowerUpActive(3) && craft->type) craft->energy = MV2TypeFloat(craft->type, 1);
    g_player.controlState = 0;
    const uint32_t hudMode = MV2HudGetMode();
    LockTone(MV2GetLockedTarget() && (hudMode == 0 || hudMode == 4));
    AimingBeam(craft);
    if (IsDead(craft)) {
        Die(craft);
        return 1;
    }
    // Only the player's own craft docks (never a remote vehicle or a craft the player has been
    // handed): the city's console holds and sends out the player's own craft, so another would be
    // left at the door and taken in again. The tools are asked last, only for a craft that may dock.
    if (!gMV2Level.changePending && gMV2GameType == 2 && craft == MV2GetPlayerSub() &&
        MV2ShotTypeOf(craft) != 142 && !BusyForDocking(craft))
        DockApproach(craft);
    if (gMV2GameType == 2) MapToggle();
    else if (Multiplayer()) MV2UpdatePowerUps();
    if (gMV2GameState.current == 0 || gMV2GameState.current == 15) Controls(craft);

    // The type's update can destroy the craft, so the handle is taken beforehand and tested before
    // the pointer is used again. Nothing may touch craft between the handler call and that test.
    const MV2ObjectHandle handle = craft->handle;
    const intptr_t result = craft->typeHandler ? craft->typeHandler(craft, 2, p1, p2) : 0;
    if (!result) return 0;
    if (!MV2ObjectHandleAlive(handle)) return 1;
    if (!Action(0).active) {
        Send(craft, 64);
        return result;
    }
    MV2WeaponRecord* w = MV2GetCurrentWeapon(craft);
    // Taken before message 10, since firing can restart the countdown. Zero means that the weapon
    // was ready, so holding the key during a reload reports no further hits to the other players.
    const int32_t countdown = w ? w->reloadCountdown : 0;
    intptr_t shot = 0;
    Send(craft, 10, 0, reinterpret_cast<intptr_t>(&shot));
    if (Multiplayer()) {
        if (auto* projectile = reinterpret_cast<MV2Object*>(shot)) {
            TvV3d zero{};
            Send(projectile, 12, 0, reinterpret_cast<intptr_t>(&zero));
        }
        if (countdown == 0) MV2NetSendWeaponHit();
    }
    return result;
}

// Releases what the brain keeps outside the craft: the lock and its tone, the scan, the beam and
// the headlight. Messages 4 and 31 both lead here, so it must bear being run twice for one craft;
// the beam, tone and headlight helpers do nothing when theirs is already gone.
void BrainRemoved(MV2Object* craft) {
    Send(craft, 64);
    MV2ClearLockOn();
    StopLockTone();
    gMV2Hud.scanTime = 2001; // past the target pointer's 2000 ms run
    MV2SendToolCommand(craft, 1, 12, 0, nullptr);
    RemoveBeam();
    DestroyHeadlight();
}

// The collision sound rule of messages 19 and 101.
void DamageSound(MV2Object* craft, MV2Object* other) {
    const char* name;
    if (MV2ShotMaterialClass(other) != 0) {
        name = "GROUNDCOLLISION";
    } else {
        // Of the four draws, 2 and 3 share HITMETAL2, so it is heard half the time and the other
        // two sounds a quarter each.
        const int32_t r = PlatformRand() & 3;
        name = r == 0 ? "METALCOLLISION" : r == 1 ? "GROUNDCOLLISION" : "HITMETAL2";
    }
    MV2ShotPlayAt(craft->matrix->pos, 30.0f, name, 0);
}

// The speed at which two colliding objects close on each other along the line between them.
float ClosingSpeed(MV2Object* a, MV2Object* b) {
    if (!a->matrix || !b->matrix) return 0.0f;
    const TvV3d va = a->body ? a->body->velocity : TvV3d{};
    const TvV3d vb = b->body ? b->body->velocity : TvV3d{};
    const TvV3d line = MV2ShotUnit(TvV3dSub(b->matrix->pos, a->matrix->pos));
    // The absolute value makes the order of the two objects irrelevant, but a pair drawing apart
    // at 2 therefore gives 2 as well. Sideways motion counts for nothing, and an object without a
    // body counts as standing still.
    return std::fabs(TvV3dDot(TvV3dSub(va, vb), line));
}

// Throws up to 31 pieces of gravel from the point where the craft touched, with speeds that grow
// with the impact. p2 points to the impact's strength; a null pointer counts as 0, and strengths
// up to 0.03 are ignored.
void Impact(MV2Object* craft, intptr_t p2) {
    const float impact = p2 ? std::fabs(*reinterpret_cast<const float*>(p2)) : 0.0f;
    if (impact <= 0.03f) return;
    TvV3d camera;
    if (MV2GetCameraMode() == 1 && CameraPosition(&camera))
        MV2ShotPlayAt(camera, 1.0f, "GROUNDCOLLISION", -500);
    const TvV3d* normal = MV2GetContactNormal();
    const TvV3d direction = normal ? TvV3dScale(*normal, -1.0f) : TvV3d{0.0f, -1.0f, 0.0f};
    // The contact is taken to lie one radius from the centre, against the contact normal, or
    // straight down when there is no normal.
    const TvV3d at = TvV3dAdd(craft->matrix->pos, TvV3dScale(direction, craft->radius));
    const int32_t count = PlatformRand() & 31;
    for (int32_t i = 0; i < count; ++i) {
        const float scale = impact * 50.0f * 0.02f;
        TvV3d v{direction.x * scale * float(PlatformRand() & 255) / 255.0f,
                direction.y * scale * float(PlatformRand() & 255) / 255.0f,
                direction.z * scale * float(PlatformRand() & 255) / 255.0f};
        // The factor spreads 0 to 255 over 40 degrees, so each piece is turned by -20 to +20
        // degrees about its random axis. The test below skips the turn for an axis without length.
        const float degrees = float(PlatformRand() & 255) * 0.15686275f - 20.0f;
        TvV3d axis{float(PlatformRand() & 255) / 255.0f - 1.0f,
                   float(PlatformRand() & 255) / 255.0f - 1.0f,
                   float(PlatformRand() & 255) / 255.0f - 1.0f};
        axis = MV2ShotUnit(axis);
        if (TvV3dDot(axis, axis) > 0.0f) {
            TvMatrix turn;
            TvMatrixSetIdentity(&turn);
            TvMatrixRotate(&turn, &axis, degrees, 0);
            TvV3dTransformVectors(&v, &v, 1, &turn);
        }
        float position[3], velocity[3];
        MV2ShotPoint(at, position);
        MV2ShotPoint(v, velocity);
        MV2CreateGravel(position, velocity);
    }
}

} // namespace

MV2Object* MV2GetPlayerObject() {
    return MV2GetObjectRef(&g_player.controlled);
}

MV2Object* MV2GetPlayerSub() {
    return MV2GetObjectRef(&g_player.sub);
}

void MV2SetPlayerObject(MV2Object* object) {
    if (object) MV2SetObjectRef(&g_player.controlled, object);
    else MV2ClearObjectRef(&g_player.controlled);
}

void MV2SetPlayerSub(MV2Object* object) {
    if (object) MV2SetObjectRef(&g_player.sub, object);
    else MV2ClearObjectRef(&g_player.sub);
}

void MV2SetEquipmentLevel(int32_t level) {
    g_player.equipmentLevel = level < 0 ? 0 : level;
}

int32_t MV2GetEquipmentLevel() {
    return g_player.equipmentLevel;
}

void MV2SetAltThrustControl(uint32_t on, int32_t store, int32_t announce) {
    if (store) g_player.altThrust = on;
    // The words tell the player how the thrust keys now work: a call that leaves the controls as
    // they are says nothing.
    if (announce && store) MV2PlayMissionMessage(on ? 1072 : 1073);
}

uint32_t MV2GetAltThrustControl() {
    return g_player.altThrust;
}

void MV2SetMultiplayerFreeze(uint32_t on) {
    g_player.multiplayerFreeze = on;
}

// Word 29 of the type packs two limits of 16 bits: the upper half for missions 1 to 20, the lower
// half for any other. A word of 0x012C00C8 gives 300 in mission 5 and 200 outside that range.
float MV2GetCraftDepthLimit(MV2Object* object) {
    if (!object || !object->type) return 0.0f;
    const uint32_t word = object->type->words[29];
    const int32_t mission = MV2GetCurrentMission();
    return float(mission >= 1 && mission <= 20 ? word >> 16 : word & 0xFFFF);
}

// Answers a full hull when there is no craft and an empty one when the type's initial energy is 0,
// which avoids the division. The result is not limited to 0 to 1.
float MV2GetPlayerHullFraction() {
    MV2Object* sub = MV2GetPlayerSub();
    if (!sub || !sub->type) return 1.0f;
    const float initial = MV2TypeFloat(sub->type, 1);
    return initial != 0.0f ? sub->energy / initial : 0.0f;
}

void MV2SetLastAttacker(MV2Object* attacker) {
    if (attacker) MV2SetObjectRef(&g_player.lastAttacker, attacker);
    else MV2ClearObjectRef(&g_player.lastAttacker);
    g_player.lastAttackTime = MV2ShotClock();
}

// The credit for a hit runs out after kMV2KillCreditMs. Die calls this, so a player who dies later
// than that is treated as having no attacker and loses a point.
MV2Object* MV2GetLastAttacker() {
    if (MV2ShotClock() - g_player.lastAttackTime > kMV2KillCreditMs) return nullptr;
    return MV2GetObjectRef(&g_player.lastAttacker);
}

uint8_t MV2GetPlayerControlState() {
    return g_player.controlState;
}

void MV2SetPlayerControlState(uint8_t state) {
    g_player.controlState = state;
}

int32_t MV2GetHurtFlashEnd() {
    return g_player.hurt.flashEnd;
}

void MV2ReleasePlayerHeadlight() {
    DestroyHeadlight();
}

int32_t MV2SpawnPlayer() {
    // A headlight whose craft went without its brain being removed (a shut-down game) belongs to
    // nothing now; it is forgotten, not touched.
    if (!MV2GetPlayerSub()) {
        g_player.headlight = nullptr;
        g_player.headlightFrame = nullptr;
    }
    int32_t type;
    TvV3d at = *MV2GetStartPosition();
    TvV3d direction{};
    int32_t haveDirection = 0;
    const bool multiplayer = Multiplayer();
    if (!multiplayer) {
        type = MV2GetCurrentSubType();
    } else {
        type = MV2NetChosenCraftType();
        haveDirection = MV2NetGetSpawnPoint(&at, &direction);
    }
    float position[3];
    MV2ShotPoint(at, position);
    MV2Object* craft = MV2CreateObject(type, position, nullptr);
    // A failed creation returns before the references, the handlers or the approach are touched.
    if (!craft) return 0;
    if (multiplayer) {
        if (haveDirection) {
            MV2ShotFaceAlong(craft->matrix, MV2ShotUnit(direction));
            MV2ShotSyncFrame(craft);
        }
        // Type 84 starts with tool 10, and message 63 goes to it only when the spawn point is at
        // least half a unit above the water.
        if (type == 84) {
            if (AboveSurface(craft)) Send(craft, 63);
            Send(craft, 48, 10);
        }
    }
    // The craft is registered as the player's own before the player brain is installed by message
    // 29, because that brain's handling of updates and removal compares the craft with this
    // reference.
    MV2SetPlayerSub(craft);
    Send(craft, 12, 0, 0);
    MV2SetPlayerObject(craft);
    Send(craft, 29, 0, MV2FunctionWord(MV2PlayerHandler));
    if (!multiplayer) MV2EquipPlayerSub(craft);
    else Send(craft, 21, 21, 0);
    MV2RecentrePlanktum();
    MV2LoadMPWeapons();
    MV2SetCameraMatrix(craft->matrix);
    Send(craft, 11, 1);
    ClearDockApproach();
    MV2ClearObjectRef(&g_player.lastAttacker);
    g_player.altThrust = 0;
    MV2SetObjectRef(&g_player.hurt.object, craft);
    // Taken once the craft has been equipped, so that TrackHurt starts from the energy the craft
    // really begins with and sees no drop.
    g_player.hurt.lastEnergy = craft->energy;
    g_player.hurt.flashEnd = Now() - 1;
    return 1;
}

// Sits in front of the type's handler: it adds the player's part to some messages and passes them
// on through next. The update is the exception, since Update calls the type's handler itself, at
// the point where it is needed.
intptr_t MV2PlayerHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    auto next = [&]() -> intptr_t {
        return object->typeHandler ? object->typeHandler(object, message, p1, p2) : 0;
    };
    switch (message) {
    case 2: return Update(object, p1, p2);
    case 4: {
        MV2Object* sub = MV2GetPlayerSub();
        // When a steered craft other than the player's own goes, control returns to the player's
        // own craft. When it is the player's own, or none is left, the camera goes to mode 2. All
        // this is done before the type's handler deals with the message.
        if (MV2GetPlayerObject() == sub || !sub) MV2SetCameraMode(2);
        else MV2TakeControlOfCraft(sub);
        BrainRemoved(object);
        return next();
    }
    case 14: {
        const intptr_t result = next();
        auto* other = reinterpret_cast<MV2Object*>(p2);
        if (!other) return result;
        const bool noCollision =
            (object->type && (object->type->words[7] & kMV2TypeCollisionTree)) ||
            (other->type && (other->type->words[7] & kMV2TypeCollisionTree));
        intptr_t owner = 0;
        if (!noCollision) MV2ObjectSendMessage(other, 16, 0, reinterpret_cast<intptr_t>(&owner));
        // Answers 0 for an object that names this craft as its owner in reply to message 16, so
        // the craft does not collide with what belongs to it. If either type has a collision tree,
        // the type handler's answer stands.
        return !noCollision && reinterpret_cast<MV2Object*>(owner) == object ? 0 : result;
    }
    case 18:
        Impact(object, p2);
        return next();
    case 19: {
        const intptr_t result = next();
        if (MV2GetCameraMode() == 1 && std::labs(long(p1)) >= 651)
            DamageSound(object, reinterpret_cast<MV2Object*>(p2));
        return result;
    }
    case 31:
        BrainRemoved(object);
        return next();
    case 32:
        // Without a headlight the message ends here with 0, and the type's handler does not see
        // it.
        if (!CreateHeadlight(object)) return 0;
        return next();
    case 68: {
        const int32_t left = g_player.hurt.flashEnd - Now();
        // The red fades evenly over the 200 ms of a flash: the opacity is 96 at the start and 48
        // with 100 ms left. The reference keeps another craft from showing a flash that is not its
        // own.
        if (MV2GetObjectRef(&g_player.hurt.object) == object && left > 0)
            MV2Draw2DScreenFill(255, 0, 0, uint8_t(left * 96 / 200));
        return next();
    }
    case 83: {
        if (const auto* at = reinterpret_cast<const float*>(p2))
            gMV2Level.startPosition = {at[0], at[1], at[2]};
        // The beam is dropped with the old position; AimingBeam makes a new one on the next update
        // if the view calls for it.
        RemoveBeam();
        const intptr_t result = next();
        Send(object, 66);
        return result;
    }
    case 101: {
        const intptr_t result = next();
        auto* other = reinterpret_cast<MV2Object*>(p2);
        // The threshold is scaled by the frame step, so it does not depend on the frame rate. A
        // craft of type 167 that answers message 13 with something other than zero makes no sound.
        if (MV2GetCameraMode() == 1 && other && other->aiCategory == 6 &&
            ClosingSpeed(object, other) > MV2ShotFrameStep() * 0.02f &&
            !(MV2ShotTypeOf(other) == 167 && MV2ObjectSendMessage(other, 13, 1, 0)))
            DamageSound(object, other);
        return result;
    }
    case 103:
        if (p1 == 0)
            if (MV2WeaponRecord* w = MV2GetCurrentWeapon(object)) MV2WeaponSendMessage(w, 103, p1, p2);
        return next();
    default: return next();
    }
}

// Lets the death of the player's craft be taken over where neither player brain is installed to
// notice it. It answers 1 when it has run Die; with a brain in place it answers 0, so the same
// death is not scored twice.
int32_t MV2TakePlayerCraftDeath(MV2Object* craft) {
    if (!craft || craft != MV2GetPlayerSub() || craft != MV2GetPlayerObject()) return 0;
    if (craft->overrideHandler == MV2PlayerHandler || craft->overrideHandler == MV2DeadPlayerHandler)
        return 0;
    Die(craft);
    return 1;
}

// Keeps the dead craft going until deathTime, then sets its energy below zero and leaves the end
// to the type's handler. The collision messages stop here with 1; others are passed on, but their
// answer is dropped and 0 returned.
intptr_t MV2DeadPlayerHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    case 14:
    case 18:
    case 19:
    case 75: return 1;
    case 2:
        if (Now() - g_player.deathTime > 0) {
            object->energy = -1.0f;
            // The pickups are dropped before the type's handler sees the negative energy, while
            // the craft is still there to drop them.
            if (Multiplayer()) MV2DropPickups(object);
        }
        break;
    default: break;
    }
    if (object->typeHandler) object->typeHandler(object, message, p1, p2);
    return 0;
}

namespace {

// Ties a trigger object's script id to the mission message it plays; 0x7000083, for instance,
// plays message 44.
struct TriggerRow {
    int32_t scriptId;
    int32_t message;
};
constexpr TriggerRow kTriggerRows[] = {
    {0x7000083, 44}, {0x700005f, 46}, {0x700008d, 58}, {0x7000092, 61}, {0x7000085, 45},
    {0x700008c, 47}, {0x7000091, 59}, {0x7000088, 77}, {0x7000093, 78}, {0xa00001f, 74},
};

} // namespace

// The word holds -1 before the lookup, then the message number, and 0 once it has been played, so
// message 97 plays it a single time. Message 12 can set another number, which arms the trigger
// again.
intptr_t MV2MessageTriggerHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    intptr_t& id = object->words[0];
    switch (message) {
    case 96: return MV2ShotAnswerSize(p2, 0);
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        id = -1;
        Send(object, 0, 1);
        return result;
    }
    case 2:
        if (id == -1) {
            // The search runs in the update, not at creation. An object whose script id has no row
            // keeps -1, and message 97 then plays nothing because it asks for at least 1.
            for (const TriggerRow& row : kTriggerRows)
                if (row.scriptId == object->scriptId) {
                    Send(object, 12, row.message);
                    break;
                }
            Send(object, 1, 1);
        }
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    case 12: id = p1; return 1;
    case 13: return id;
    case 97:
        if (id >= 1) {
            MV2PlayMissionMessage(int32_t(id));
            id = 0;
        }
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

// A prop that gets a random spin when it is created. Message 24 stores a word in it and message 84
// reads the word back.
intptr_t MV2SpinPropHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    intptr_t& word = object->words[0];
    switch (message) {
    case 24: word = p1; return 1;
    case 84: return word;
    case 70: return 1;
    case 96: return MV2ShotAnswerSize(p2, 0);
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        word = 0;
        // This changes the type's record, not just this object, so the cleared bit affects
        // everything that shares the type.
        if (object->type) object->type->words[7] &= ~(1u << 23);
        if (object->body)
            object->body->angularVelocity = {float(PlatformRand() & 255) * 0.0023529413f,
                                             float(PlatformRand() & 255) * 0.0023529413f,
                                             float(PlatformRand() & 255) * 0.0023529413f};
        return result;
    }
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

void MV2RegisterPlayerHandlers() {
    // Tool rows whose handlers are the scanner's and the stun dart's.
    MV2SetToolRowHandler(1, MV2ScannerToolHandler);
    MV2SetToolRowHandler(14, MV2StunDartToolHandler);
    // A new script trigger needs both its object type in this list and its script id in
    // kTriggerRows; with only one of the two it stays silent.
    for (int32_t type : {253, 254, 256, 259, 260, 261, 263})
        MV2SetObjectTypeHandler(type, MV2MessageTriggerHandler);
    MV2SetObjectTypeHandler(343, MV2SpinPropHandler);
    MV2SetObjectTypeHandler(2, MV2BoltHandler);
    MV2SetObjectTypeHandler(146, MV2BoltHandler);
    MV2SetObjectTypeHandler(3, MV2DebrisPieceHandler);
    MV2SetObjectTypeHandler(145, MV2BulletHandler);
    MV2SetObjectTypeHandler(394, MV2HomingMissileHandler);
    MV2SetObjectTypeHandler(258, MV2StingerHandler);
    MV2SetObjectTypeHandler(187, MV2Type187Handler);
    MV2SetObjectTypeHandler(100, MV2TargetGroupHandler);
    MV2SetObjectTypeHandler(395, MV2TargetSocketHandler);
    MV2SetObjectTypeHandler(296, MV2FlareHandler);
    MV2SetObjectTypeHandler(286, MV2WaypointStoneBallHandler);
    MV2SetObjectTypeHandler(97, MV2FloatingObjectHandler);
    MV2SetObjectTypeHandler(kMV2MagnetHeadType, MV2MagnetHeadHandler);
    MV2SetObjectTypeHandler(kMV2MagnetLinkType, MV2MagnetLinkHandler);
    MV2SetObjectTypeHandler(kMV2RovType, MV2RovHandler);
    MV2SetObjectTypeHandler(kMV2TurretType, MV2DeployableTurretHandler);
    MV2RegisterPickupHandlers();
}

// Nothing in the game sets the flag that shows targets of hidden types: they stay hidden.
int32_t MV2PlayerRevealsHiddenTargets() {
    return 0;
}
