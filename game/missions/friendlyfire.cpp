/*
 * Keeps one global meter of harm done to friendly craft and plays out the end of the game when it
 * fills or a mission is lost. Hits and kills raise it by a weight taken from the victim, other
 * calls lower it, and these changes pass through AfterChange, which clamps it, arms the slow decay
 * or starts the punishment. The punishment is a chain of messages to one script row: punish,
 * reset, go home, cut scene, game over. The triggered flag is shared by both ways in and holds
 * until the restart message clears the record.
 */
#include "game/missions/friendlyfire.h"

#include <algorithm>

#include "game/creatures/subai.h"
#include "game/effects/effects.h"
#include "game/frontend/gameover.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/cutscenes.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/missionscripts.h"
#include "game/missions/missiontimers.h"
#include "game/missions/scriptevents.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/lighting.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/player/player.h"
#include "shell/gamestate.h"

MV2FriendlyFire gMV2FriendlyFire = {};

namespace {

constexpr int32_t kDecayTimer = 256;
constexpr int32_t kPunish = 257, kAfterReset = 258, kHome = 259, kBayDoor = 260;
constexpr uint32_t kPunishCutScene = 0x46FFFF;
constexpr uint32_t kEndCutScene = 0x3EFFFF, kEndCutSceneObject = 0x3E0001;
constexpr uint32_t kHomeMessage = 283;
constexpr int32_t kBayObject = 0x20029;

struct TypeWeight {
    float weight;
    int32_t type;
};
// Type 461 closes the list and is tested before the match, so that type itself falls through to
// the category weights. A listed weight of 0, as for 363, means that hitting this type costs
// nothing.
constexpr TypeWeight kTypeWeights[] = {{0.0f, 363}, {2.0f, 15},  {0.3f, 44},  {0.13f, 43}, {0.9f, 16},
                                       {1.75f, 14}, {2.5f, 39},  {2.5f, 13},  {1.0f, 134}, {0.0f, 461}};
constexpr float kCategoryWeights[12] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.2f,
                                        1.0f, 0.4f, 0.4f, 0.8f, 0.4f, 0.0f};

bool HomeLevel() {
    return (MV2GetCurrentLevelId() >> 24) <= 1;
}

// Tests the meter after a change: empty, full (the punishment) or decaying.
void AfterChange() {
    MV2FriendlyFire& f = gMV2FriendlyFire;
    f.lastChange = MV2GetGameTime();
    if (f.meter < 0.0f) {
        f.meter = 0.0f;
        return;
    }
    if (f.meter >= 1.0f) {
        if (!f.triggered) {
            // Set before the script call so that a further change during the sequence cannot start
            // it a second time.
            f.triggered = 1;
            f.messageId = 0;
            MV2CallMissionScript(kMV2FriendlyFireRow, nullptr, kPunish, 0, 0);
        }
        return;
    }
    // The timer renews itself once armed, so this flag keeps a second one from running beside it.
    if (!f.decayArmed) {
        f.decayArmed = 1;
        MV2MissionSetTimer(kMV2FriendlyFireRow, kDecayTimer, 1000);
    }
}

void Punish() {
    // The sub gets energy enough to outlast the sequence and is handed to the AI brain. Without a
    // sub the sequence still goes on.
    if (MV2Object* sub = MV2GetPlayerSub()) {
        sub->energy = 9999999.0f;
        MV2ObjectSendMessage(sub, 29, 0, MV2FunctionWord(MV2SubAIBrain));
        MV2SubAIOrderLevelOff(sub);
        MV2SetCameraMode(0);
        MV2HudSetMode(5);
    }
    MV2MissionResetAndSend(kMV2FriendlyFireRow, kAfterReset);
}

void AfterReset() {
    MV2FriendlyFire& f = gMV2FriendlyFire;
    int32_t wait = 2000;
    // A meter that filled by itself has no message and waits 2 s; a lost mission waits for the
    // time its message returns. Outside states 0 and 1 the next step is called directly.
    if (f.messageId) wait = int32_t(MV2PlayMissionMessage(f.messageId));
    if (gMV2GameState.current == 1) gMV2GameState.requested = 0;
    if (gMV2GameState.current == 0 || gMV2GameState.current == 1)
        MV2MissionSetTimer(kMV2FriendlyFireRow, kHome, wait);
    else
        MV2CallMissionScript(kMV2FriendlyFireRow, nullptr, kHome, 0, 0);
}

void GoHome() {
    // Runs twice when the current level id has a non-zero top byte: the first pass asks for the
    // level change and waits for event 15, whose handler sends kHome again through a timer of 1.
    if (MV2GetCurrentLevelId() >> 24) {
        MV2ReportMissionOutcome(kMV2OutcomeLevelChange, intptr_t(kMV2WholeLevel));
        MV2RequestLevelChange(kMV2WholeLevel);
        MV2MissionInstallNotify(kMV2FriendlyFireRow, 15);
        return;
    }
    MV2PlayMissionMessage(kHomeMessage);
    MV2ResetLightingZone();
    MV2CancelCameraBlend();
    if (MV2Object* sub = MV2GetPlayerSub()) MV2ParkObject(sub, nullptr, nullptr);
    if (!MV2CutSceneStart(kPunishCutScene, 0)) {
        // Without its flight nothing would end the scene or raise its game-over event: the game
        // ends at once instead of waiting in the cut-scene mode for ever.
        MV2StartGameOver(0);
        return;
    }
    MV2SetLetterbox(1);
    gMV2GameState.requested = 12;
    MV2MissionInstallNotify(kMV2FriendlyFireRow, 16);
    MV2MissionInstallNotify(kMV2FriendlyFireRow, 3);
}

void Timers(const int32_t* delays, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        MV2MissionSetTimer(kMV2FriendlyFireRow, kBayDoor, delays[i]);
}

void OnEvent(MV2Object* object, intptr_t event, intptr_t value) {
    switch (event) {
    case 15:
        MV2MissionRemoveNotify(kMV2FriendlyFireRow, 15);
        MV2MissionSetTimer(kMV2FriendlyFireRow, kHome, 1);
        break;
    case 16: {
        // Events that name an object are passed over. Value 3 sends the bay door message at 1, 301
        // and 601 and starts the fade, 4 sends it four times, and 31 ends the game.
        if (object) break;
        static constexpr int32_t kThree[] = {1, 301, 601};
        static constexpr int32_t kFour[] = {1, 401, 801, 1201};
        if (value == 3) {
            Timers(kThree, 3);
            MV2StartGameOverFade();
        } else if (value == 4) {
            Timers(kFour, 4);
        } else if (value == 31) {
            MV2StartGameOver(0);
        }
        break;
    }
    case 3:
        MV2DestroyLevelRecordObjects(kPunishCutScene);
        gMV2GameState.requested = 0;
        gMV2StateMachine.pendingCutScene = kEndCutScene;
        gMV2StateMachine.pendingCutSceneScript = kEndCutSceneObject;
        gMV2CutSceneSequence.current = 0;
        MV2MissionRemoveNotify(kMV2FriendlyFireRow, 3);
        break;
    default: break;
    }
}

} // namespace

float MV2FriendlyFireWeight(const MV2Object* victim) {
    const int32_t type = int32_t(victim->typeWord & kMV2ObjectTypeMask);
    for (const TypeWeight& w : kTypeWeights) {
        if (w.type == 461) break;
        if (w.type == type) return w.weight;
    }
    const int32_t category = victim->aiCategory;
    if (category < 0 || category >= 12) return 0.0f;
    return kCategoryWeights[category];
}

void MV2FriendlyFireAddDamage(MV2Object* victim, float damage) {
    if (!victim || !HomeLevel()) return;
    MV2FriendlyFire& f = gMV2FriendlyFire;
    const float weight = MV2FriendlyFireWeight(victim);
    const float energy = victim->type ? MV2TypeFloat(victim->type, 1) : 0.0f;
    const float x = energy != 0.0f ? damage / energy * 2.0f : damage * 0.04f;
    // A hit costs at most a quarter of the weight. With weight 0.4, energy 100 and damage 10, x is
    // 0.2 and the increment 0.08; from damage 12.5 on it stays at 0.1.
    const float increment = std::min(weight * x, weight * 0.25f);
    const uint32_t now = MV2GetGameTime();
    // Several hits in one instant count as the largest of them.
    float add = increment;
    if (now == f.lastHitTime && f.lastIncrement > 0.0f) {
        // Just the excess over the largest hit so far is added: 0.05 followed by 0.08 adds 0.03
        // the second time, also when the victims differ.
        add = increment > f.lastIncrement ? increment - f.lastIncrement : 0.0f;
        if (increment > f.lastIncrement) f.lastIncrement = increment;
    } else {
        f.lastHitTime = now;
        f.lastIncrement = increment;
    }
    if (add <= 0.0f) return;
    f.meter += add;
    AfterChange();
}

void MV2FriendlyFireDecaySlow(MV2Object*, float) {
    gMV2FriendlyFire.meter -= 0.01f;
    AfterChange();
}

void MV2FriendlyFireAddKill(MV2Object* victim) {
    if (!victim || !HomeLevel()) return;
    // Kills have no cap, so a weight of 1 or more fills an empty meter at once, while 0.4 takes
    // three kills.
    gMV2FriendlyFire.meter += MV2FriendlyFireWeight(victim);
    AfterChange();
}

void MV2FriendlyFireDecayFast(MV2Object*) {
    gMV2FriendlyFire.meter -= 0.05f;
    AfterChange();
}

void MV2FriendlyFireTrigger(uint32_t messageId) {
    MV2FriendlyFire& f = gMV2FriendlyFire;
    if (f.triggered) return;
    MV2ReportMissionOutcome(kMV2OutcomeMissionFailed, intptr_t(messageId));
    f.triggered = 1;
    // Must be in place before the script call, since AfterReset plays it later in the chain.
    f.messageId = messageId;
    MV2CallMissionScript(kMV2FriendlyFireRow, nullptr, kPunish, 0, 0);
}

float MV2GetFriendlyFireMeter() {
    return gMV2FriendlyFire.meter;
}

int32_t MV2FriendlyFireScript(MV2Object* object, int32_t message, intptr_t a, intptr_t b) {
    MV2FriendlyFire& f = gMV2FriendlyFire;
    switch (message) {
    case kMV2ScriptRestart:
        f = {};
        f.lastChange = MV2GetGameTime() + 5000;
        break;
    case kMV2ScriptEvent: OnEvent(object, a, b); break;
    case kDecayTimer:
        if (f.meter < 1.0f) {
            // This takes 0.002 a second, so a meter of 0.5 needs 250 s to empty. Reaching 0 clears
            // decayArmed, and the next rise arms the timer again.
            f.meter -= 0.002f;
            if (f.meter <= 0.0f) {
                f.meter = 0.0f;
                f.decayArmed = 0;
            } else {
                MV2MissionSetTimer(kMV2FriendlyFireRow, kDecayTimer, 1000);
            }
        }
        break;
    case kPunish: Punish(); break;
    case kAfterReset: AfterReset(); break;
    case kHome: GoHome(); break;
    case kBayDoor:
        if (MV2Object* bay = MV2FindObjectByWorldID(kBayObject)) MV2ObjectSendMessage(bay, 33, 1, 0);
        break;
    default: break;
    }
    return 1;
}
