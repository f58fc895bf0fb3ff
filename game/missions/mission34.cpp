// Mission rows 34 and 15. Row 34: the fight against the level-11 scarab that makes hatchers
// which release attackers; the boss recovers after pauses that grow as it weakens, and the
// object it finally drops sends the player back to level 2. Row 15: the player is sent to a
// site and wins when one mission object (type 369) is destroyed.
#include "game/missions/mission34.h"

#include <initializer_list>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/anim.h"
#include "engine/world/random.h"
#include "game/creatures/scarab.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/amphibious.h"
#include "game/missions/missions.h"
#include "game/missions/rowkit.h"
#include "game/missions/scriptkit.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"
#include "shell/cdaudio.h"
#include "shell/gamestate.h"

MV2Mission34State gMV2Mission34;
MV2Mission15State gMV2Mission15;

namespace {

constexpr int32_t kRow34 = 34, kRow15 = 15;
constexpr uint32_t kBossId = 0x0B000009;
constexpr int32_t kAttackerType = 375, kHatcherType = 386, kReleaseType = 389;
// The fight told as it goes: the ring once it begins, and how to aim in it (the mouse), the stone
// balls at the first of each round, the flies at the first to hatch and the nose's keys for those
// above the craft, the laser as it burns, and the prize.
constexpr uint32_t kRingLine = 1441, kAimLine = 2300, kBallsLine = 1442, kFliesLine = 1443,
                   kNoseLine = 2301, kLaserLine = 1444, kDownLine = 1445;
// The words beside the marker's distance, naming what it marks: the scarab, a fly, the prize.
constexpr uint32_t kScarabLabel = 1446, kFlyLabel = 1447, kPrizeLabel = 1448;
// The timer that looks, every kReadyLookMs, for the player to be ready: the fight waits until
// the player has been ready for kReadyQuietMs (longer than the quiet after which the row's note
// says what the row asks, so that the task is said before the fight is told).
constexpr int32_t kReadyTimer = 259;
constexpr uint32_t kReadyLookMs = 500, kReadyQuietMs = 2000;
// The dangers and the lines that tell them (the last of them, for the flies' two). A danger is held
// back until its line has stood drawn whole for kReadPauseMs (a person reads it, then looks up to act); the timer kPaceTimer looks every
// kPaceLookMs while one waits, and holds the flies' bolts for kFlyHoldMs at each look.
enum Danger : int32_t { kBalls = 0, kFlyBolts = 1, kLaser = 2, kDangers = 3 };
constexpr uint32_t kDangerLine[kDangers] = {kBallsLine, kNoseLine, kLaserLine};
constexpr int32_t kPaceTimer = 260;
constexpr uint32_t kPaceLookMs = 250, kReadPauseMs = 3000, kFlyHoldMs = 1000;

const uint32_t kTable34[kMV2Mission34Objects] = {0x0B000001, 0x0B000006, 0x0B000007, 0x0B000008,
                                                 0x0B000002, 0x0B000003, 0x0B000004, 0x0B000005,
                                                 0x0B00000B, 0x0B00000C, 0x0B000009, 0x0000000B,
                                                 0x0B000000};

MV2RowTable Table34() {
    return {kTable34, kMV2Mission34Objects, gMV2Mission34.objects, gMV2Mission34.handles};
}

// The HUD marks `object`, named by `label`.
void Mark(MV2Object* object, uint32_t label) {
    MV2HudSetObjective(object);
    if (object) MV2HudSetObjectiveLabel(label);
}

MV2Object* Boss() {
    return MV2RowTableObject(Table34(), kBossId);
}

MV2ScarabData* BossData() {
    MV2Object* boss = Boss();
    return boss && boss->privateData ? MV2LevelData<MV2ScarabData>(boss) : nullptr;
}

int32_t BossState() {
    MV2ScarabData* d = BossData();
    return d ? d->state : -1;
}

void CreateAt(int32_t type, const TvV3d& position, MV2Object** out) {
    *out = MV2CreateObject(type, &position.x, nullptr);
    MV2RowGiveCallback(*out, &MV2Mission34SwitchHit);
}

// The boss ready again: no hatchers or attackers counted, state 2, laser off, its root
// atomic back at key 11.
void Recover() {
    if (BossState() == kMV2ScarabDying) return;
    gMV2Mission34.hatchersMade = 0;
    gMV2Mission34.attackerCount = 0;
    gMV2Mission34.ballsLoose = 0;
    MV2Object* boss = Boss();
    if (!boss) return;
    MV2SetScarabState(boss, kMV2ScarabTurnBack);
    MV2SetScarabLaserEnabled(boss, 0);
    if (TpAtomic* root = MV2FindRootAtomic(boss->clump)) {
        TpAnimSequenceAtomicSetCurrentKey(root, 11);
        TpAnimSequenceAtomicSetPosition(root, 0.0f);
    }
}

// The flies that live hold their bolts a while.
void HoldFlyBolts() {
    for (const MV2ObjectRef& ref : gMV2Mission34.attackers)
        if (MV2Object* fly = MV2ScriptLive(ref)) MV2HoldArenaFlyFire(fly, kFlyHoldMs);
}

void LookAtToldLines() {
    MV2Mission34State& s = gMV2Mission34;
    if (!s.pacing) {
        s.pacing = 1;
        MV2MissionSetTimer(kRow34, kPaceTimer, int32_t(kPaceLookMs));
    }
}

// A danger's line played; the danger waits for it to be read.
void Tell(Danger danger) {
    MV2Mission34State& s = gMV2Mission34;
    switch (danger) {
    case kBalls: MV2PlayMissionMessage(kBallsLine); break;
    case kFlyBolts:
        MV2PlayMissionMessage(kFliesLine);
        MV2PlayMissionMessage(kNoseLine);
        break;
    case kLaser: MV2PlayMissionMessage(kLaserLine); break;
    default: return;
    }
    s.dangerTold[danger] = 1;
    s.dangerReadMs[danger] = 0;
    if (danger == kFlyBolts) HoldFlyBolts();
    LookAtToldLines();
}

void StartRecovery(MV2Object* boss) {
    const float initial = boss->type ? MV2TypeFloat(boss->type, 1) : 0.0f;
    const float r = initial != 0.0f ? MV2GetScarabHitPoints(boss) / initial : 0.0f;
    MV2MissionSetTimer(kRow34, MV2Mission34RecoveryTimer(r), 12000);
}

// A danger's line has been read: the danger begins.
void Release(Danger danger) {
    MV2Object* boss = Boss();
    if (!boss || BossState() == kMV2ScarabDying) return;
    switch (danger) {
    case kBalls:
        gMV2Mission34.ballsLoose = 1;
        MV2SetScarabState(boss, kMV2ScarabTurnBack);
        break;
    case kFlyBolts: break; // the bolts' hold lapses
    case kLaser:
        MV2SetScarabState(boss, kMV2ScarabTurnAway);
        MV2SetScarabLaserEnabled(boss, 1);
        StartRecovery(boss);
        break;
    default: break;
    }
}

// Every kPaceLookMs while a danger waits: the time its line has stood drawn whole, counted on the
// game's clock from the first look that finds nothing of it unread.
void Pace() {
    MV2Mission34State& s = gMV2Mission34;
    s.pacing = 0;
    if (!s.battleActive) return;
    bool waiting = false;
    for (int32_t i = 0; i < kDangers; ++i) {
        if (!s.dangerTold[i]) continue;
        // 1 at the first look that finds the line read, then the look's period at each look
        // after it: never less than the time it has stood whole.
        if (!MV2HudMessageUnread(kDangerLine[i])) s.dangerReadMs[i] += s.dangerReadMs[i] ? kPaceLookMs : 1;
        if (s.dangerReadMs[i] > kReadPauseMs) {
            s.dangerTold[i] = 0;
            Release(Danger(i));
        } else {
            waiting = true;
        }
    }
    if (s.dangerTold[kFlyBolts]) HoldFlyBolts();
    if (waiting) LookAtToldLines();
}

MV2Object* OtherAttacker(MV2Object* reporter) {
    for (const MV2ObjectRef& ref : gMV2Mission34.attackers)
        if (MV2Object* a = MV2ScriptLive(ref))
            if (a != reporter) return a;
    return nullptr;
}

// The HUD marks a live fly while one flies.
bool FlyMarked() {
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    return objective && MV2RowType(objective) == kAttackerType && objective->energy > 0.0f;
}

void AttackerReport(MV2Object* attacker) {
    if (MV2Object* other = OtherAttacker(attacker)) {
        Mark(other, kFlyLabel);
        return;
    }
    MV2Object* boss = Boss();
    MV2ScarabData* d = BossData();
    if (!boss || !d) return;
    // The scarab stands guard, marked, while its laser's line is read; then it turns and burns.
    if (BossState() != kMV2ScarabDying) MV2SetScarabState(boss, kMV2ScarabGuard);
    Mark(boss, kScarabLabel);
    Tell(kLaser);
}

void HatcherReport(MV2Object* hatcher) {
    static const uint32_t kGoals[3] = {0x0B000006, 0x0B000007, 0x0B000008};
    MV2Object* attacker = nullptr;
    CreateAt(kAttackerType, hatcher->matrix->pos, &attacker);
    if (!attacker) return;
    MV2Mission34State& s = gMV2Mission34;
    if (MV2Object* goal = MV2RowFind(kGoals[s.attackerCount % 3])) {
        TvV3d position = goal->matrix->pos;
        MV2ObjectSendMessage(attacker, 24, 0, reinterpret_cast<intptr_t>(&position));
    }
    const bool first = s.attackerCount == 0;
    ++s.attackerCount;
    for (MV2ObjectRef& ref : s.attackers)
        if (!MV2ScriptLive(ref)) {
            MV2ScriptKeep(ref, attacker);
            if (!FlyMarked()) Mark(attacker, kFlyLabel);
            if (first) Tell(kFlyBolts);
            else if (s.dangerTold[kFlyBolts]) MV2HoldArenaFlyFire(attacker, kFlyHoldMs);
            return;
        }
    MV2ObjectSendMessage(attacker, 4, 0, 0);
}

void BossReport(MV2Object* boss, int32_t value) {
    MV2Object* player = MV2RowPlayer();
    if (!player) return;
    MV2Mission34State& s = gMV2Mission34;
    if (value == 0) {
        if (s.hatchersMade >= 3) {
            MV2SetScarabState(boss, kMV2ScarabGuard);
            return;
        }
        // The round's first stamp tells of the balls: the scarab stands guard until that is read.
        if (!s.ballsLoose) {
            MV2SetScarabState(boss, kMV2ScarabGuard);
            if (!s.dangerTold[kBalls]) Tell(kBalls);
            return;
        }
        MV2Object* nearest = nullptr;
        float best = 10000.0f;
        for (uint32_t id : {0x0B000003u, 0x0B000004u, 0x0B000005u}) {
            MV2Object* site = MV2RowFind(id);
            const float d = site ? MV2RowDistanceSquared(player, site) : -1.0f;
            if (site && d < best) best = d, nearest = site;
        }
        if (!nearest) return;
        MV2Object* hatcher = nullptr;
        CreateAt(kHatcherType, nearest->matrix->pos, &hatcher);
        if (!hatcher) return;
        ++s.hatchersMade;
        return;
    }
    TvV3d at = boss->matrix->pos;
    if (TvFrame* frame = MV2FindFrameByTag(boss->clump, 300)) at = TvFrameGetLTM(frame)->pos;
    MV2Object* released = nullptr;
    CreateAt(kReleaseType, at, &released);
    if (released) {
        const TvV3d up{0.0f, 1.0f, 0.0f};
        MV2AddForce(released, &up);
        MV2ObjectSendMessage(released, 11, 0, 0);
        Mark(released, kPrizeLabel);
        MV2PlayMissionMessage(kDownLine);
    }
    MV2SetAltThrustControl(0, 0, 1);
    MV2StopMusicTrack();
    MV2AddMusicTrack(21, 0);
    MV2StartMusic();
}

void Reset34() {
    MV2Mission34State& s = gMV2Mission34;
    MV2RowCutScene(0x0B01FFFF, 0x0B010002);
    MV2MissionBegin(kRow34, 1);
    MV2RowTable table = Table34();
    MV2RowBindTable(table, &MV2Mission34SwitchHit);
    MV2RowClumpInWorld(MV2RowFind(0x0B000001), 0);
    MV2MissionInstallNotify(kRow34, 3);
    for (MV2ObjectRef& ref : s.attackers)
        ref = {};
    if (MV2Object* site = MV2RowFind(0x0B000003))
        if (site->type) site->type->words[7] &= ~0x40u;
    MV2ScriptKeep(s.hiddenObject, MV2RowFind(0x0B00000A));
    MV2RowClumpInWorld(MV2ScriptLive(s.hiddenObject), 0);
    s.fightBegun = 0;
    s.readyMs = 0;
    for (int32_t i = 0; i < kDangers; ++i)
        s.dangerTold[i] = s.dangerReadMs[i] = 0;
    s.ballsLoose = 0;
    s.pacing = 0;
    MV2MissionKillTimer(kRow34, kPaceTimer);
    s.battleActive = 1;
}

// The player is ready for the fight: in play with the craft answering, every word said, and the
// craft off its wheels (a craft on them sits on the seabed, where it cannot fight).
bool PlayerReady() {
    MV2Object* player = MV2RowPlayer();
    return player && gMV2GameState.current == 0 && gMV2GameState.requested == 0 &&
           MV2HudMessagesFinished() && !MV2AmphibiousCraftOnWheels(MV2GetPlayerSub());
}

// The fight begins: the scarab turns back to its rest and stamps out its stone balls.
void BeginFight() {
    MV2Mission34State& s = gMV2Mission34;
    s.fightBegun = 1;
    if (MV2Object* boss = Boss()) MV2SetScarabState(boss, kMV2ScarabTurnBack);
    MV2PlayMissionMessage(kRingLine);
    MV2PlayMissionMessage(kAimLine);
}

void Reset15() {
    MV2SpawnLevelRecord(0x0000FFFF, kRow15);
    if (MV2Object* object = MV2FindObjectByWorldID(7)) MV2MissionAttachObject(kRow15, object);
    gMV2Mission15 = {};
    MV2MissionSetTimer(kRow15, 256, 1);
    MV2MissionInstallNotify(kRow15, 13);
    MV2PendingMission = 22;
}

MV2Object* Site15(int32_t i) {
    return MV2ScriptLive(gMV2Mission15.sites[i]);
}

} // namespace

int32_t MV2Mission34RecoveryTimer(float ratio) {
    return ratio > 0.66f ? 256 : ratio > 0.33f ? 257 : 258;
}

void MV2Mission34SwitchHit(MV2Object* object, int32_t value) {
    if (!gMV2Mission34.battleActive || !object) return;
    switch (MV2RowType(object)) {
    case kAttackerType: AttackerReport(object); return;
    case kHatcherType: HatcherReport(object); return;
    case kReleaseType:
        // The object reports on every touch: once the way out's sequence runs, the touches after
        // the first change nothing.
        if (!MV2RowPlayer() || MV2CutSceneSequenceBusy()) return;
        MV2Level2ReturnFlag = 1;
        MV2MissionInstallNotify(29, 16);
        MV2PlayCutSceneThen(0x0B03FFFF, 0x0B030001, 0x02FFFFFF, 0x0212FFFF, 0x02120001);
        return;
    default: break;
    }
    if (uint32_t(object->scriptId) == kBossId) BossReport(object, value);
}

int32_t MV2Mission34Script(MV2Object*, int32_t message, intptr_t a, intptr_t) {
    MV2Mission34State& s = gMV2Mission34;
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart: Reset34(); break;
    case kMV2ScriptShutdown: s.battleActive = 0; break;
    case kMV2ScriptBegin: MV2PlayMusicTrack((TvRandom() & 1) ? 17 : 16); break;
    case kMV2ScriptEvent:
        if (a != 3) break;
        MV2MissionRemoveNotify(kRow34, 3);
        MV2RowClumpInWorld(MV2RowFind(0x0B000001), 1);
        // The scarab the row's words name is marked from the start: the craft arrives turned
        // along its circle, away from it. It stands guard until the player is ready.
        if (MV2Object* boss = Boss()) Mark(boss, kScarabLabel);
        s.hatchersMade = 0;
        s.attackerCount = 0;
        MV2SetAltThrustControl(1, 0, 1);
        s.readyMs = 0;
        MV2MissionSetTimer(kRow34, kReadyTimer, kReadyLookMs);
        break;
    case kReadyTimer:
        if (s.fightBegun || BossState() == kMV2ScarabDying) break;
        s.readyMs = PlayerReady() ? s.readyMs + kReadyLookMs : 0;
        if (s.readyMs >= kReadyQuietMs)
            BeginFight();
        else
            MV2MissionSetTimer(kRow34, kReadyTimer, kReadyLookMs);
        break;
    case 258:
        if (BossState() != kMV2ScarabDying) MV2MissionSetTimer(kRow34, 257, 12000);
        break;
    case 257:
        if (BossState() != kMV2ScarabDying) MV2MissionSetTimer(kRow34, 256, 12000);
        break;
    case 256: Recover(); break;
    case kPaceTimer: Pace(); break;
    default: break;
    }
    return 1;
}

int32_t MV2Mission15Script(MV2Object* object, int32_t message, intptr_t a, intptr_t) {
    MV2Mission15State& s = gMV2Mission15;
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart: Reset15(); break;
    case kMV2ScriptEvent:
        if (a == 13) {
            MV2SelectSub(67);
            MV2MissionRemoveNotify(kRow15, 13);
            MV2MissionInstallNotify(kRow15, 8);
        } else if (a == 8) {
            MV2PendingMission = 0;
            MV2MissionRemoveNotify(kRow15, 8);
            MV2MissionInstallNotify(kRow15, 17);
            MV2SetLevelSwitch(8, 1);
            MV2ScriptKeep(s.sites[0], MV2RowFind(35));
            MV2ScriptKeep(s.sites[1], MV2RowFind(36));
            MV2HudSetObjective(Site15(0));
            MV2MissionSetTimer(kRow15, 257, 1000);
            MV2MissionSetTimer(kRow15, 258, 300000);
            MV2MissionBegin(kRow15, 1);
            MV2PlayMissionMessage(1374);
            if (MV2Object* object = MV2FindObjectByWorldID(7)) MV2ObjectSendMessage(object, 12, 0, 0);
        } else if (a == 17) {
            if (MV2Object* place = MV2FindObjectByWorldID(0x000D0002)) {
                const TvV3d at = place->matrix->pos;
                MV2CreateObject(100, &at.x, nullptr);
            }
            MV2MissionRemoveNotify(kRow15, 17);
        }
        break;
    case kMV2ScriptObjectKilled:
        if (MV2RowType(object) != 369) break;
        MV2HudSetObjective(nullptr);
        MV2MissionSetTimer(kRow15, 259, 1000);
        MV2PlayMissionMessage(1378);
        MV2HudShowResultBanner(1);
        MV2ResetMusic();
        break;
    case 257:
        if (MV2ObjectDistance(nullptr, Site15(0)) < 10.0f) {
            s.siteReached = 1;
            static const int32_t kTracks[3] = {1, 3, 4};
            MV2RowMusic(1, kTracks, 3);
        } else {
            MV2MissionSetTimer(kRow15, 257, 1000);
        }
        break;
    case 258:
        if (!s.siteReached) MV2PlayMissionMessage(1375);
        break;
    case 259:
        if (MV2ObjectDistance(nullptr, Site15(0)) < 10.0f ||
            MV2ObjectDistance(nullptr, Site15(1)) < 20.0f)
            MV2MissionRestart(16);
        else
            MV2MissionSetTimer(kRow15, 259, 1000);
        break;
    default: break;
    }
    return 1;
}
