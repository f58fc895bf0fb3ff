// Mission row 19: the expedition into level 1. A friendly craft waits there; a guarded target
// must be reached and destroyed, after which the friendly craft is lost, a wreck takes its
// place, the passage home closes for a while and the player must find the beacon and return
// home, which ends the mission and starts row 20. Reminders run on the game clock.
#include "engine/core/camera.h"
#include "game/creatures/subai.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/missions/scriptkit.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/water.h"
#include "game/player/boltgun.h"
#include "game/player/player.h"
#include "shell/cdaudio.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

namespace {

// Drives the expedition through the timer polls 256 to 259, each setting itself again until its
// condition holds and the next takes over. OnEvent starts the chain on event 8 and handles level
// changes on event 15, while message 15 starts the cut-scene that Timer256 waits for. Timer257
// then watches the target, Timer258 the beacon, and 259 repeats a reminder until the row is done.
// They share g_m19, whose single stamp is reset by steps and reminders alike.
constexpr int32_t kRow = 19;

struct Mission19 {
    uint32_t stamp; // game ms of the last reminder or step
    int32_t friendlyNear, cutSceneStarted, targetReached, beaconSeen, targetDestroyed, done;
    // Water height at the player's craft on arrival in level 1. Event 8 presets it to 1000000, so
    // that without a measurement any ordinary height passes the test in 260.
    float referenceHeight;
    MV2ObjectRef target;
};
Mission19 g_m19;

uint32_t Now() {
    return MV2GetGameTime();
}

// The unsigned difference stays right when the clock wraps: a stamp of 0xFFFFFF00 and a time of
// 0x100 give 512 ms.
bool Since(uint32_t ms) {
    return Now() - g_m19.stamp >= ms;
}

// The friendly craft is lost: sunk, electrified and destroyed, and the wreck replaces the
// level's craft mark.
void LoseFriendlyCraft(MV2Object* craft) {
    // Without a craft only the wreck and the mark are handled. Destruction comes last because the
    // two calls before it still use the craft.
    if (craft) {
        MV2SubAIOrderSink(craft);
        MV2BreakIntoDebris(craft, 0);
        MV2ScriptDestroy(craft);
    }
    if (MV2Object* wreck = MV2ScriptCreateAt(430, MV2FindObjectByScriptID(0x1050005)))
        MV2ScriptTakeFrame(wreck, MV2FindObjectByScriptID(0x1050005));
    MV2ScriptDestroy(MV2FindObjectByScriptID(0x1050000));
}

// Runs on each entry into level 1. Before the target is reached, the craft is put at 0x1050001 and
// stays as mission object B; on a later entry it is made at 0x1050002 and lost at once, which puts
// the wreck in place again.
void ArriveInLevel1() {
    Mission19& m = g_m19;
    MV2SetLevelGates(0xFFFFFF, 0);
    MV2SpawnLevelRecord(0x105FFFF, kRow);
    if (MV2Object* sub = MV2GetPlayerSub()) m.referenceHeight = MV2GetWaterHeight(&sub->matrix->pos);
    MV2Object* mark = MV2FindObjectByScriptID(m.targetReached ? 0x1050002 : 0x1050001);
    MV2Object* craft = MV2ScriptCreateAt(67, mark);
    if (craft) {
        MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2SubAIBrain));
        MV2SetMissionObjectB(craft);
        MV2SetMissionObjectBState(2);
        MV2SubAIOrderLevelOff(craft);
        MV2ScriptTakeFrame(craft, mark);
    }
    if (m.targetReached)
        LoseFriendlyCraft(craft);
    else
        MV2HudSetObjective(MV2FindObjectByScriptID(0x1050000));
    MV2AddMusicTrack(7, 1);
    MV2StartMusic();
}

void OnEvent(int32_t event) {
    Mission19& m = g_m19;
    if (event == 8) {
        MV2MissionRemoveNotify(kRow, 8);
        // The state is cleared on this event, not on the start message, and stamp and
        // referenceHeight must be set after the clear.
        m = {};
        m.stamp = Now();
        m.referenceHeight = 1000000.0f;
        const int32_t d = int32_t(MV2PlayMissionMessage(1118));
        MV2MissionQueueMessage(kRow, 1119, d);
        MV2MissionSetTimer(kRow, 256, 1000);
        MV2MissionSetPeriodicMessage(1137, 420); // seven minutes
        MV2MissionInstallNotify(kRow, 15);
        MV2HudSetObjective(MV2FindObjectByScriptID(0x40222));
    } else if (event == 15) {
        // The top byte of the level id must be 1, as in 0x01000000; any other level is treated as
        // having left the expedition.
        if ((MV2GetCurrentLevelId() >> 24) == 1) {
            ArriveInLevel1();
            return;
        }
        MV2ResetMusic();
        // Leaving with the target still alive only resets the music, and notify 15 stays installed
        // so the player can go back in.
        if (m.targetDestroyed) {
            MV2MissionRemoveNotify(kRow, 15);
            m.done = 1;
            MV2MissionRestart(20);
        }
    }
}

// The target appears once the cut-scene has run and the player reaches its site.
void Timer256() {
    Mission19& m = g_m19;
    MV2Object* sub = MV2GetPlayerSub();
    // Said once, when the player comes within 30 units of the craft (900 is the square).
    if (!m.friendlyNear && MV2ScriptDistanceSquared(MV2GetMissionObjectB(), sub) < 900.0f) {
        m.friendlyNear = 1;
        MV2PlayMissionMessage(1136);
    }
    // While another sequence runs, the site's cut-scene could not start: the site waits for it.
    if (!m.cutSceneStarted || !MV2PlayerWithinScriptObject(0x10D0005, 64.0f) ||
        MV2CutSceneSequenceBusy()) {
        MV2MissionSetTimer(kRow, 256, 1000);
        return;
    }
    m.stamp = Now();
    MV2Object* mark = MV2FindObjectByScriptID(0x10D0000);
    if (MV2Object* target = MV2ScriptCreateAt(243, mark)) {
        MV2ObjectCopyFrame(target, mark);
        // Timer257 takes the target as destroyed when this reference no longer resolves, so it
        // must be kept before that timer is set.
        MV2ScriptKeep(m.target, target);
        MV2MissionAttachObject(kRow, target);
        MV2ScriptMoveTo(target, mark->matrix->pos);
        MV2ObjectSendMessage(target, 12, reinterpret_cast<intptr_t>(MV2FindObjectByScriptID(0x10D0003)),
                             reinterpret_cast<intptr_t>(MV2FindObjectByScriptID(0x10D0001)));
        MV2ObjectSendMessage(target, 33, reinterpret_cast<intptr_t>(MV2FindObjectByScriptID(0x10D0002)),
                             reinterpret_cast<intptr_t>(MV2FindObjectByScriptID(0x10D0004)));
    }
    MV2PlayCutScene(0x117FFFF, 0x10D0002);
    MV2MissionSetTimer(kRow, 257, 1);
}

// targetReached stays set once the player has been within 1000 units of the site. Until then a
// reminder comes every 15 minutes.
void Timer257() {
    Mission19& m = g_m19;
    if (!m.targetReached) {
        if (MV2PlayerWithinScriptObject(0x10D0001, 1000.0f)) {
            m.targetReached = 1;
        } else if (Since(900000)) {
            MV2PlayMissionMessage(1121);
            m.stamp = Now();
        }
    }
    // Both conditions are needed to go on: the site reached and the target gone. Until then the
    // poll repeats each second.
    if (!m.targetReached || MV2ScriptLive(m.target)) {
        MV2MissionSetTimer(kRow, 257, 1000);
        return;
    }
    m.stamp = Now();
    MV2SetLevelGates(0xFFFFFF, 1);
    MV2MissionSetTimer(kRow, 260, 5000);
    MV2Object* craft = MV2GetMissionObjectB();
    // Moved to 0x1050002 before it is lost, the mark ArriveInLevel1 also uses in this state and
    // the one Timer258 treats as the beacon.
    if (craft) MV2ScriptTakeFrame(craft, MV2FindObjectByScriptID(0x1050002));
    LoseFriendlyCraft(craft);
    int32_t d = int32_t(MV2PlayMissionMessage(1122));
    // Each queued message takes the delay returned for the one before, so the three follow one
    // another.
    d = MV2MissionQueueMessage(kRow, 1123, d);
    MV2MissionQueueMessage(kRow, 1124, d);
    MV2MissionSetTimer(kRow, 258, 1);
    m.targetDestroyed = 1;
}

// The beacon counts as found only when it is in the camera's view and the player is within 25
// units. Otherwise a reminder comes every 5 minutes, and the poll pauses for its length plus half
// a second.
void Timer258() {
    Mission19& m = g_m19;
    if (m.done) return;
    MV2Object* beacon = MV2FindObjectByScriptID(0x1050002);
    // The sphere is built before the beacon is tested, so a missing beacon needs a stand-by
    // position here; the condition below then fails before using it.
    const TvSphere sphere{beacon && beacon->matrix ? beacon->matrix->pos : TvV3d{}, 0.5f};
    if (beacon && gMV2MainCamera && TvCameraFrustumTestSphere(gMV2MainCamera, &sphere) &&
        MV2PlayerWithin(beacon, 25.0f)) {
        m.beaconSeen = 1;
        m.stamp = Now();
        const int32_t d = int32_t(MV2PlayMissionMessage(1125));
        const int32_t end = MV2MissionQueueMessage(kRow, 917, d + 500);
        MV2MissionSetTimer(kRow, 259, end);
    } else if (Since(300000)) {
        const int32_t d = int32_t(MV2PlayMissionMessage(1126));
        m.stamp = Now();
        MV2MissionSetTimer(kRow, 258, d + 500);
    } else {
        MV2MissionSetTimer(kRow, 258, 1000);
    }
}

} // namespace

// Message 15 is not the event 15 of OnEvent: event numbers arrive in a, under kMV2ScriptEvent.
int32_t MV2Mission19Script(MV2Object*, int32_t message, intptr_t a, intptr_t) {
    Mission19& m = g_m19;
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart:
        MV2MissionInstallNotify(kRow, 8);
        MV2EmptyHook();
        MV2MissionBegin(kRow, 1);
        MV2SetLevelGates(0x1FFFFFF, 1);
        break;
    case kMV2ScriptEvent: OnEvent(int32_t(a)); break;
    case 15:
        MV2SpawnLevelRecord(0x10DFFFF, kRow);
        MV2SpawnLevelRecord(0x10EFFFF, kRow);
        MV2PlayCutScene(0x108FFFF, 0x1080001);
        m.cutSceneStarted = 1;
        // Ends the periodic message 1137 set on event 8, since the player has now got this far.
        MV2MissionSetPeriodicMessage(-1, 0);
        break;
    case 256: Timer256(); break;
    case 257: Timer257(); break;
    case 258: Timer258(); break;
    case 259:
        if (m.done) break;
        if (Since(120000)) {
            const int32_t d = int32_t(MV2PlayMissionMessage(1128));
            m.stamp = Now();
            MV2MissionSetTimer(kRow, 259, d + 500);
        } else {
            MV2MissionSetTimer(kRow, 259, 1000);
        }
        break;
    case 260: {
        if (m.done) break;
        MV2Object* sub = MV2GetPlayerSub();
        // Checked every 2 seconds until the craft is at or below the reference height; the two
        // records are then removed and the timer is not set again. A missing craft counts as not
        // yet there.
        if (sub && sub->matrix && sub->matrix->pos.y <= m.referenceHeight) {
            MV2DestroyLevelRecordObjects(0x11AFFFF);
            MV2DestroyLevelRecordObjects(0x10EFFFF);
        } else {
            MV2MissionSetTimer(kRow, 260, 2000);
        }
        break;
    }
    default: break;
    }
    return 1;
}
