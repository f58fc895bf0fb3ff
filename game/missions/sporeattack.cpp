// The spore-attack mission of row 27: the player approaches a site, a cut-scene shows the
// eruption, then a city craft escorts to a goal while spores pour out of a hive; the mission is
// won when no spore is left near the hive, the player and the city craft.
#include <initializer_list>

#include "engine/world/clump.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/subai.h"
#include "game/effects/fireballs.h"
#include "game/frontend/hud.h"
#include "game/missions/levelobjects.h"
#include "game/missions/lightobject.h"
#include "game/missions/missions.h"
#include "game/missions/rowsteps.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/sky.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "platform/win32/win32.h"
#include "shell/cdaudio.h"
#include "shell/frametimer.h"
#include "shell/gamestate.h"

namespace {

constexpr int32_t kRow = 27;
// SpawnSpore counts attempts against this, and the tenth one ends the spawning.
constexpr int32_t kSpawnLimit = 10;
constexpr int32_t kHiveId = 0x2A0000, kGoalId = 0x40224, kSiteId = 0x40246;
constexpr int32_t kEruptionId = 0x490001, kEscortId = 0x490002, kBlastId = 0x40247;
constexpr uint32_t kRecord = 0x4AFFFF, kCutScene = 0x49FFFF;
// The flak run walks these ids in steps of 1 to 4 and wraps by subtracting 16, so the table's
// length and the 15 and 16 in kFlakRun must change together.
constexpr int32_t kFlakTable[16] = {0x4A0017, 0x4A000C, 0x4A000D, 0x4A000E, 0x4A000F, 0x4A0010,
                                    0x4A0011, 0x4A0012, 0x4A0013, 0x4A0014, 0x4A0015, 0x4A0008,
                                    0x4A0009, 0x4A000A, 0x4A000B, 0x4A0016};

// Each value comes back as the message of the mission script when its timer runs out. They start
// at 256, clear of messages 8, 9 and 10 in the same switch. kBlast0 to kBlast2 must stay
// consecutive, because the script indexes its blast tables with message - kBlast0.
enum Timer : int32_t {
    kBegin = 256,
    kApproach = 257,
    kEruption = 258,
    kRumble = 259,
    kFlakRun = 260,
    kFlakA = 261,
    kFlakB = 262,
    kEruptionFlak = 263,
    kBlast0 = 264,
    kBlast1 = 265,
    kBlast2 = 266,
    kEscort = 267,
    kLaunch = 268,
    kToGoal = 269,
    kGoalCheck = 270,
    kArrived = 271,
    kSpawn = 272,
    kHealth = 273,
    kCleanUp = 274,
    kWon = 275,
    kBanner = 276,
};

// Start and restart replace the whole struct with a value-initialised one, so a new field begins
// at zero unless the script sets it straight after.
struct SporeAttack {
    int32_t spawning;
    // Set by Retreat and cleared by Launch, so it always speaks of the present craft A.
    int32_t retreated;
    // Stays set when craft A is replaced: the new craft then skips the trip to the goal and goes
    // straight for the nearest spore.
    int32_t reached;
    int32_t over;
    // Raised by event 18 and lowered by message 10; the refill rule in the script relies on the
    // two staying paired.
    int32_t large, small; // live spores of types 353 and 354
    int32_t spawned;
    MV2ObjectRef hive;
    MV2ObjectRef goal;
    // While nonzero, kRumble keeps rearming itself; path event 7 clears it and the shaking timer
    // dies out.
    int32_t rumble;
    MV2ObjectRef light;
    int32_t flak; // -1 off
    // Set when Escort finds the hive, cleared by the first hit on a spore or a type 235 object, so
    // that the hive mark is dropped just once.
    int32_t objectiveLock;
    // Game clock time before which craft A keeps a living target.
    uint32_t nextRetarget;
    MV2ObjectHandle target;
    int32_t music;
    int32_t relaunching; // a new craft A is on its way
    MV2RowStep step;     // what the row asks now
};
SporeAttack g_s;

// The lines of the row's steps: the escort, the fight, home.
constexpr uint32_t kEscortLine = 257, kFightLine = 1285, kHomeLine = 1292;

uint32_t Now() {
    return gMV2DayClock.gameClock;
}

MV2Object* Find(int32_t id) {
    return MV2FindObjectByScriptID(id);
}

// A null object gives -1 and so false, which lets callers pass objects they have not checked.
bool IsSpore(MV2Object* object) {
    const int32_t t = object ? MV2TypeOf(object) : -1;
    return t == 353 || t == 354;
}

// The world walk over the objects: the game objects among the current world's clumps.
MV2Object* ObjectFrom(TpWorld* world, TpClump* clump) {
    // The walk tests the given clump first, so a caller that wants the next object must pass the
    // clump after the current one. The callback comparison comes before MV2GetClumpObject, so
    // clumps that are not game objects are stepped over.
    for (; clump; clump = MV2GetNextWorldClump(world, clump))
        if (TpClumpGetCallBack(clump) == MV2UpdateClumpObject)
            if (MV2Object* o = MV2GetClumpObject(clump)) return o;
    return nullptr;
}

MV2Object* FirstObject() {
    TpWorld* world = TpWorldGetCurrent();
    return world ? ObjectFrom(world, MV2GetFirstWorldClump(world)) : nullptr;
}

// Steps from the object's own clump, so a loop body must leave that clump in the world until the
// step is done. An object without a clump ends the walk.
MV2Object* NextObject(MV2Object* object) {
    TpWorld* world = TpWorldGetCurrent();
    return world && object->clump ? ObjectFrom(world, MV2GetNextWorldClump(world, object->clump)) : nullptr;
}

// Compare the result with squared limits: 100 stands for 10 units and 10000 for 100 units. Both
// objects need a matrix.
float DistanceSquared(MV2Object* a, MV2Object* b) {
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    return TvV3dDot(d, d);
}

void Music() {
    MV2AddMusicTrack(14, 1);
    MV2StartMusic();
}

float Random8() {
    return float(MV2RandomBits(0xFF));
}

// The null test lets callers pass the result of Find directly.
void FlakAt(MV2Object* object, float size, uint32_t ms, uint32_t flags) {
    if (object) MV2CreateFlak(object, size, ms, flags);
}

void FlakAtPoint(TvV3d at, float size, uint32_t ms) {
    MV2CreateFlak(&at, size, ms, 2);
}

// Plays the messages one after the other; the milliseconds until the last ends.
int32_t PlayInRow(std::initializer_list<uint32_t> ids) {
    // -1 marks that nothing has played yet. The first message starts at once; each later one is
    // queued at the running time, and the answer becomes the time for the next. An empty list
    // would answer -1.
    int32_t ms = -1;
    for (uint32_t id : ids)
        ms = ms < 0 ? int32_t(MV2PlayMissionMessage(id)) : MV2MissionQueueMessage(kRow, id, ms);
    return ms;
}

// Craft A turns on spore `s` when the rule allows it.
void Retarget(MV2Object* s) {
    MV2Object* a = MV2GetMissionObjectA();
    if (!a || !s) return;
    // The signed difference keeps the time test right when the 32-bit clock wraps. A pick at 50000
    // blocks others until 62000, but the loss of the target lifts the block at once: at 55000 a
    // new spore is taken only if the old target is dead.
    const bool allowed = (!g_s.retreated && int32_t(Now() - g_s.nextRetarget) >= 0) ||
                         !MV2ObjectHandleAlive(g_s.target);
    if (!allowed) return;
    // Type 235 is not attacked itself: message 16 asks for its owner, and that becomes the target.
    // With no owner, craft A keeps its present orders.
    if (MV2TypeOf(s) == 235) {
        MV2Object* owner = nullptr;
        MV2ObjectSendMessage(s, 16, 0, reinterpret_cast<intptr_t>(&owner));
        if (!owner) return;
        s = owner;
    }
    // The guard order comes first, then attack and go-to are pushed on top of it. Each Set call
    // fills the command just pushed, so a refused push must skip its setter.
    MV2SubAIOrderGuard(a, s, 1, 7, 461, 12.0f);
    if (MV2SubAIPushCommand(a)) MV2SubAISetAttack(a, s, 1);
    if (MV2SubAIPushCommand(a)) MV2SubAISetGoTo(a, s, 12.0f);
    // Recorded only once the orders are given, so the early returns above leave the old target and
    // its time untouched.
    g_s.target = s->handle;
    g_s.nextRetarget = Now() + 12000;
}

// The spore nearest craft A; spores without a target are given the nearer of the player's sub
// and craft A.
MV2Object* FindNearest() {
    // Does two jobs in one walk, so calling it has an effect even when the answer is ignored: idle
    // spores receive a target through message 33.
    MV2Object* a = MV2GetMissionObjectA();
    MV2Object* sub = MV2GetPlayerSub();
    MV2Object* nearest = nullptr;
    float best = 0.0f;
    for (MV2Object* o = FirstObject(); o; o = NextObject(o)) {
        if (!IsSpore(o) || !o->matrix) continue;
        // A spore answers message 34 with its live target.
        MV2Object* target = reinterpret_cast<MV2Object*>(MV2ObjectSendMessage(o, 34, 0, 0));
        if (a) {
            const float d = DistanceSquared(o, a);
            // best means nothing until nearest is set, hence the null test first. Without craft A
            // nothing is measured and the answer is null, though targets are still handed out.
            if (!nearest || d < best) nearest = o, best = d;
        }
        if (target) continue;
        MV2Object* give = sub;
        // Craft A wins only when strictly nearer, or when there is no sub. At 30 units from craft
        // A and 40 from the sub, 900 < 1600 gives craft A.
        if (a && (!sub || DistanceSquared(o, a) < DistanceSquared(o, sub))) give = a;
        if (give) MV2ObjectSendMessage(o, 33, 0, reinterpret_cast<intptr_t>(give));
    }
    return nearest;
}

void RetargetNearest() {
    if (MV2Object* s = FindNearest()) Retarget(s);
}

// Event 6 is asked for only here; when it arrives for craft A, Relaunch sends for the replacement
// and removes the notification again.
void Retreat(MV2Object* a) {
    MV2SubAIOrderCityRoute(a, 3);
    g_s.retreated = 1;
    MV2PlayMissionMessage(941);
    MV2MissionInstallNotify(kRow, 6);
}

// Below a tenth of the starting energy: with 200 at the start, 19 is badly hurt and 20 is not. No
// craft counts as unhurt.
bool BadlyHurt(MV2Object* a) {
    return a && a->energy < MV2InitialEnergy(a) * 0.1f;
}

// No more spores come: the clean-up check decides the end.
void EndSpawning() {
    MV2PlayMissionMessage(1291);
    g_s.spawning = 0;
    // CleanUp runs from a timer message and keeps rearming itself until the area is empty.
    MV2MissionSetTimer(kRow, kCleanUp, 1);
}

void SpawnSpore() {
    // Spawn timers and spore losses can still arrive after the limit is reached; this turns them
    // away and keeps EndSpawning from running twice.
    if (!g_s.spawning) return;
    // The hive reference may have lapsed since Escort, so the id is looked up once more before the
    // hive is given up.
    MV2Object* hive = MV2GetObjectRef(&g_s.hive);
    if (!hive) {
        hive = Find(kHiveId);
        if (!hive) {
            // The hive is gone: nothing can spawn any more.
            EndSpawning();
            return;
        }
        MV2SetObjectRef(&g_s.hive, hive);
    }
    const MV2Point3 p = MV2Point(hive->matrix->pos);
    if (MV2Object* spore = MV2CreateObject(353, p.v, nullptr)) {
        MV2Object* a = MV2GetMissionObjectA();
        // Even counts go for the player's sub, odd ones for craft A: spores 0, 2 and 4 get the
        // sub, 1 and 3 the craft. Without craft A all of them get the sub.
        MV2Object* target = (g_s.spawned % 2 == 0 || !a) ? MV2GetPlayerSub() : a;
        if (target) MV2ObjectSendMessage(spore, 33, 0, reinterpret_cast<intptr_t>(target));
    }
    // Counts the attempt even when no object was created, so failed creations cannot keep the
    // spawning open.
    if (++g_s.spawned >= kSpawnLimit) EndSpawning();
}

bool SporesNear(MV2Object* centre, float radius) {
    if (!centre) return false;
    // This fills the tallies that the next line reads, so no other count may come between them. A
    // null centre has already answered false.
    MV2CountObjectsNear(centre, radius);
    return MV2GetNearbyObjectCount(353) || MV2GetNearbyObjectCount(354);
}

void CleanUp() {
    // Only spores close to one of these three hold up the win. Strays further out do not, and are
    // dealt with below.
    if (SporesNear(MV2GetObjectRef(&g_s.hive), 20.0f) || SporesNear(MV2GetPlayerObject(), 30.0f) ||
        SporesNear(MV2GetMissionObjectA(), 20.0f)) {
        MV2MissionSetTimer(kRow, kCleanUp, 5000);
        return;
    }
    g_s.over = 1;
    MV2RowStepTo(g_s.step, 0, nullptr);
    // The length of the message is the delay, so Won starts as it ends.
    MV2MissionSetTimer(kRow, kWon, int32_t(MV2PlayMissionMessage(1289)));
    // Takes care of the spores that were out of range. Their energy is only set negative, not the
    // objects destroyed, so the walk can still step on from each one.
    for (MV2Object* o = FirstObject(); o; o = NextObject(o))
        if (IsSpore(o)) o->energy = -1.0f;
}

void Won() {
    MV2FadeMusic(0.0f, 3.0f);
    // Event 8 restarts the music only while this is set; cleared here, it cannot undo the fade.
    g_s.music = 0;
    // The way home is the step named with the banner.
    MV2MissionSetTimer(kRow, kBanner, PlayInRow({1290, 1293}));
    // Ends the reports of events 8, 6 and 18 before craft A is sent home, so its departure brings
    // no relaunch and newcomers are no longer counted.
    for (int32_t event : {8, 6, 18})
        MV2MissionRemoveNotify(kRow, event);
    if (MV2Object* a = MV2GetMissionObjectA()) {
        MV2MissionDetachObject(a);
        MV2SubAIOrderCityRoute(a, 3);
    }
    MV2MissionDetachObject(MV2GetPlayerSub());
}

// Craft A is gone, home after its retreat or killed on its way: a new one follows in 8 s, once.
void Relaunch() {
    // Both event 6 and message 10 lead here for the same craft; the flag keeps the second from
    // arming another launch timer.
    if (g_s.over || g_s.relaunching) return;
    g_s.relaunching = 1;
    MV2MissionSetTimer(kRow, kLaunch, 8000);
    MV2MissionRemoveNotify(kRow, 6);
}

void Launch() {
    MV2Object* a = MV2CityLaunchCraft(1, 4, Find(0x2001C));
    if (!a) {
        // A failed launch leaves relaunching set, so after a loss this retry remains the one
        // pending launch.
        MV2MissionSetTimer(kRow, kLaunch, 5000);
        OutputDebugStringA("Spore attack: launch failed, trying again\n");
        return;
    }
    g_s.relaunching = 0;
    MV2SetMissionObjectA(a);
    MV2ObjectSendMessage(a, 21, 21, 0);
    MV2MissionAttachObject(kRow, a);
    g_s.retreated = 0;
    MV2MissionSetTimer(kRow, kToGoal, 5000);
    // Falls just short of the 5000 ms timer above. Launched at 10000, the craft may retarget from
    // 14999, so ToGoal at about 15000 is not turned away by the time test. The cleared retreat
    // flag is needed for that too.
    g_s.nextRetarget = Now() + 4999;
}

void ToGoal() {
    MV2Object* a = MV2GetMissionObjectA();
    MV2Object* goal = MV2GetObjectRef(&g_s.goal);
    if (!a || !goal) return;
    // A replacement craft lands here once the goal was reached before, and joins the fight instead
    // of travelling to the goal.
    if (g_s.reached) {
        RetargetNearest();
        return;
    }
    MV2SubAIOrderGuard(a, goal, 1, 7, 461, 20.0f);
    if (MV2SubAIPushCommand(a)) MV2SubAISetGoTo(a, goal, 10.0f);
    MV2MissionSetTimer(kRow, kGoalCheck, 2000);
}

void GoalCheck() {
    if (g_s.over || g_s.reached) return;
    MV2Object* a = MV2GetMissionObjectA();
    MV2Object* goal = MV2GetObjectRef(&g_s.goal);
    // The poll stops when craft A is gone; the ToGoal that follows a new launch starts it again.
    if (!a || !goal) return;
    // 100 is 10 units squared, the same distance ToGoal gives the craft to approach to. Setting
    // reached stops further polls, so kArrived is armed once.
    if (DistanceSquared(a, goal) < 100.0f) {
        g_s.reached = 1;
        MV2MissionSetTimer(kRow, kArrived, 1);
        return;
    }
    MV2MissionSetTimer(kRow, kGoalCheck, 2000);
}

void EruptionLight() {
    MV2Object* at = Find(kEruptionId);
    if (!at) return;
    const MV2Point3 p = MV2Point(at->matrix->pos);
    MV2Object* light = MV2CreateObject(69, p.v, nullptr);
    if (!light) return;
    if (auto* d = MV2LevelData<MV2LightObjectData>(light)) {
        d->red = 1.0f;
        d->green = 0.9f;
        d->blue = 0.7f;
        d->radius = 8.0f;
    }
    MV2SetLightParent(light, at, at->clump ? at->clump->frame : nullptr);
    // Kept so that CutSceneDone can remove the light when the film ends.
    MV2SetObjectRef(&g_s.light, light);
    MV2ObjectSendMessage(light, 11, 1, 0);
}

// Follows the marks along the cut-scene path. The value picks the effect, and values other than 6,
// 7 and 9 do nothing.
void PathEvent(intptr_t value) {
    if (value == 6) {
        // The pending kFlakRun sees the negative index and does not rearm, which ends the barrage.
        g_s.flak = -1;
        FlakAt(Find(kEruptionId), 4.0f, 1200, 1);
        EruptionLight();
        MV2MissionSetTimer(kRow, kFlakA, 2400);
        MV2MissionSetTimer(kRow, kFlakB, 1400);
        MV2MissionSetTimer(kRow, kEruptionFlak, 5);
    } else if (value == 7) {
        MV2Object* blast = Find(kBlastId);
        if (MV2Object* o = Find(0x40037); o && blast) {
            TvV3d at = blast->matrix->pos;
            MV2ObjectSendMessage(o, 12, 0, reinterpret_cast<intptr_t>(&at));
        }
        g_s.rumble = 0;
        // Three blasts 600 ms apart, each with its own entry in the blast tables.
        MV2MissionSetTimer(kRow, kBlast0, 600);
        MV2MissionSetTimer(kRow, kBlast1, 1200);
        MV2MissionSetTimer(kRow, kBlast2, 1800);
    } else if (value == 9) {
        FlakAt(Find(kEruptionId), 4.0f, 1200, 1);
    }
}

void CutSceneDone() {
    if (MV2Object* light = MV2GetObjectRef(&g_s.light)) MV2ObjectSendMessage(light, 4, 0, 0);
    MV2ClearObjectRef(&g_s.light);
    MV2MissionRemoveNotify(kRow, 16);
    MV2MissionRemoveNotify(kRow, 17);
    MV2StartCameraShake(0, 0.0f);
    // Takes away what kEruption spawned under the same record, before the escort craft is brought
    // in.
    MV2DestroyLevelRecordObjects(kRecord);
    if (MV2Object* craft = MV2RespawnScriptObject(kEscortId)) {
        MV2MissionAttachObject(kRow, craft);
        MV2ObjectSendMessage(craft, 29, 0, MV2FunctionWord(MV2SubAIBrain));
        MV2SubAIOrderCityRoute(craft, 2);
    }
    MV2SetLevelSwitch(10, 1);
    // The city has been switched off since the player came near the site.
    MV2SetCityActive(1);
    MV2MissionSetTimer(kRow, kEscort, 1);
}

void Escort() {
    // Cleared first, so a failed lookup leaves an empty reference rather than an old one.
    MV2ClearObjectRef(&g_s.goal);
    if (MV2Object* goal = Find(kGoalId)) MV2SetObjectRef(&g_s.goal, goal);
    MV2ClearObjectRef(&g_s.hive);
    MV2Object* hive = Find(kHiveId);
    if (hive) {
        MV2SetObjectRef(&g_s.hive, hive);
        g_s.objectiveLock = 1;
    }
    MV2RowStepTo(g_s.step, kEscortLine, hive);
    MV2MissionAttachObject(kRow, MV2GetPlayerSub());
    MV2MissionInstallNotify(kRow, 8);
    MV2MissionInstallNotify(kRow, 18);
    // A craft A that already exists is sent at once; otherwise Launch makes one and arms the same
    // timer itself.
    if (MV2GetMissionObjectA())
        MV2MissionSetTimer(kRow, kToGoal, 1);
    else
        Launch();
}

void Event(MV2Object* object, intptr_t event, intptr_t value) {
    switch (event) {
    case 6:
        // Event 6 can concern other objects; only the loss of craft A calls for a replacement.
        if (object && object == MV2GetMissionObjectA()) Relaunch();
        break;
    case 7:
        // The notification is installed with the result banner, so this comes after the win;
        // removing it first makes the restart happen once.
        MV2MissionRemoveNotify(kRow, 7);
        MV2MissionRestart(28);
        break;
    case 8:
        RetargetNearest();
        if (g_s.music) Music();
        break;
    case 16: PathEvent(value); break;
    case 17:
        // Event 17 for any other value is ignored, so only this mission's film opens the escort.
        if (uint32_t(value) == kCutScene) CutSceneDone();
        break;
    case 18:
        if (!object) break;
        MV2MissionAttachObject(kRow, object);
        if (MV2TypeOf(object) == 353) {
            g_s.large++;
            if (MV2Object* sub = MV2GetPlayerSub())
                MV2ObjectSendMessage(object, 33, 0, reinterpret_cast<intptr_t>(sub));
        } else if (MV2TypeOf(object) == 354) {
            g_s.small++;
            Retarget(object);
        }
        break;
    default: break;
    }
}

void Damaged(MV2Object* object, MV2Object* attacker) {
    // A retreating craft is left to its route: damage reports neither retarget it nor send it home
    // again.
    if (g_s.retreated) return;
    MV2Object* a = MV2GetMissionObjectA();
    // Craft A's energy is tested on every damage report, whoever was hit.
    if (BadlyHurt(a)) {
        Retreat(a);
        return;
    }
    const bool spore = object && (IsSpore(object) || MV2TypeOf(object) == 235);
    // Craft A is already hitting a spore, so its choice is held for another 12 s. A spore hit by
    // someone else, or one that did the damage, is instead offered as a new target.
    if (spore && attacker && attacker == a) {
        g_s.nextRetarget = Now() + 12000;
    } else if (spore) {
        Retarget(object);
    } else if (attacker && (IsSpore(attacker) || MV2TypeOf(attacker) == 235)) {
        Retarget(attacker);
    }
}

} // namespace

int32_t MV2SporeAtkMissionScript(MV2Object* object, int32_t message, intptr_t a, intptr_t b) {
    // Lives until the function returns, so the object walks below, which read the current world,
    // run within its scope.
    MV2CurrentLevelWorld world;
    switch (message) {
    case kMV2ScriptStart:
    case kMV2ScriptRestart:
        g_s = SporeAttack{};
        g_s.spawning = 1;
        // Makes the first Retarget pass the time test without a wait.
        g_s.nextRetarget = Now();
        MV2SetLevelWorldSetting(41);
        MV2MissionSetTimer(kRow, kBegin, 1000);
        break;
    case kBegin:
        MV2MissionBegin(kRow, 1);
        // The site lies within the approach's reach of the city's door: the row's first step is
        // the escort, once the eruption has shown what comes.
        MV2HudSetObjective(Find(kSiteId));
        MV2MissionSetTimer(kRow, kApproach, 12000);
        break;
    case kApproach: {
        MV2Object* site = Find(kSiteId);
        MV2Object* sub = MV2GetPlayerSub();
        // Within 100 units: 80 away gives 6400 and starts the eruption, 120 gives 14400 and tries
        // again in 4 s.
        if (site && sub && DistanceSquared(site, sub) < 10000.0f) {
            MV2HudSetObjective(nullptr);
            MV2SetCityActive(0);
            // The eruption waits until the last of the three messages has ended.
            MV2MissionSetTimer(kRow, kEruption, PlayInRow({249, 250, 255}));
        } else {
            MV2MissionSetTimer(kRow, kApproach, 4000);
        }
        break;
    }
    case kEruption: {
        MV2SpawnLevelRecord(kRecord, kRow);
        MV2PlayCutScene(kCutScene, 0);
        MV2MissionInstallNotify(kRow, 16);
        MV2MissionInstallNotify(kRow, 17);
        // Must be set before the fall into kRumble, which would otherwise neither shake nor arm
        // its timer.
        g_s.rumble = 1;
        MV2Object* shaker = Find(0x4025A);
        if (MV2Object* to = Find(0x40268); shaker && to) {
            TvV3d at = to->matrix->pos;
            MV2ObjectSendMessage(shaker, 12, 0, reinterpret_cast<intptr_t>(&at));
        }
        g_s.flak = 0;
        MV2MissionSetTimer(kRow, kFlakRun, 100);
        [[fallthrough]];
    }
    case kRumble:
        if (g_s.rumble) {
            MV2StartCameraShake(1, Random8() / 900.0f);
            // Rearms after 900 to 1411 ms, so the shakes come unevenly.
            MV2MissionSetTimer(kRow, kRumble, 900 + int32_t(MV2RandomBits(0x1FF)));
        }
        break;
    case kFlakRun:
        if (g_s.flak < 0) break;
        FlakAt(Find(kFlakTable[g_s.flak]), (Random8() + 255.0f) * 0.0125f, MV2RandomBits(0x7FF) + 1024, 0);
        // From 14 a step of 4 gives 18, wrapped to 2. One subtraction is enough because the step
        // never exceeds 4.
        g_s.flak += 1 + int32_t(MV2RandomBits(3));
        if (g_s.flak > 15) g_s.flak -= 16;
        MV2MissionSetTimer(kRow, kFlakRun, 100);
        break;
    case kFlakA: FlakAt(Find(0x4A0018), 6.0f, 2600, 0); break;
    case kFlakB: FlakAt(Find(0x4A0019), 8.0f, 2200, 0); break;
    case kEruptionFlak:
        if (MV2Object* at = Find(kEruptionId)) {
            TvV3d p = at->matrix->pos;
            // The offset lies between about -2.56 and 2.56 on each axis, centred on the object.
            // The timer is rearmed only while the object is found, so its removal ends the bursts.
            p.x += (float(MV2RandomBits(0x3FF)) - 511.5f) * 0.005f;
            p.y += (float(MV2RandomBits(0x3FF)) - 511.5f) * 0.005f;
            p.z += (float(MV2RandomBits(0x3FF)) - 511.5f) * 0.005f;
            const float size = float(MV2RandomBits(15) + 8) / 9.0f;
            FlakAtPoint(p, size, MV2RandomBits(0x3FF) + 1000);
            MV2MissionSetTimer(kRow, kEruptionFlak, 100);
        }
        break;
    case kBlast0:
    case kBlast1:
    case kBlast2:
        if (MV2Object* at = Find(kBlastId)) {
            static const float kDrop[3] = {0.0f, 1.0f, 3.0f}, kSize[3] = {7.0f, 5.0f, 8.0f};
            static const uint32_t kMs[3] = {2200, 3200, 6600};
            const int32_t i = message - kBlast0;
            TvV3d p = at->matrix->pos;
            // Each blast has its own drop in z: message 265 gives index 1, so 1 unit lower, size 5
            // and 3200 ms.
            p.z -= kDrop[i];
            FlakAtPoint(p, kSize[i], kMs[i]);
        }
        break;
    case kEscort: Escort(); break;
    case kLaunch: Launch(); break;
    case kToGoal: ToGoal(); break;
    case kGoalCheck: GoalCheck(); break;
    case kArrived:
        Music();
        g_s.music = 1;
        // The hive stays marked until the first spore is hit, as it was for the escort.
        MV2RowStepTo(g_s.step, kFightLine, g_s.objectiveLock ? MV2GetObjectRef(&g_s.hive) : nullptr);
        // Four timers with the same id wait side by side and bring the first four spores; later
        // ones come from message 10.
        for (int32_t ms : {0, 800, 1600, 2400})
            MV2MissionSetTimer(kRow, kSpawn, ms);
        MV2MissionSetTimer(kRow, kHealth, 5000);
        break;
    case kSpawn: SpawnSpore(); break;
    case kHealth:
        // Once the mission is over the poll is not rearmed. Until then it goes on through retreats
        // and relaunches, since a new craft needs it too.
        if (g_s.over) break;
        if (MV2Object* craft = MV2GetMissionObjectA(); craft && !g_s.retreated && BadlyHurt(craft))
            Retreat(craft);
        MV2MissionSetTimer(kRow, kHealth, 2000);
        break;
    case kCleanUp: CleanUp(); break;
    case kWon: Won(); break;
    case kBanner:
        MV2HudShowResultBanner(1);
        MV2MissionInstallNotify(kRow, 7);
        MV2LockNearestTarget();
        {
            // The home step takes the object that the HUD holds as objective after
            // MV2LockNearestTarget, so the lock must come first.
            MV2Object* door = nullptr;
            MV2HudGetObjective(&door, nullptr);
            MV2RowStepTo(g_s.step, kHomeLine, door);
        }
        break;
    case kMV2ScriptEvent: Event(object, a, b); break;
    case 8:
        // Only the first hit passes, since the lock is cleared at once. It drops the hive mark and
        // sends craft A after what was hit.
        if ((IsSpore(object) || (object && MV2TypeOf(object) == 235)) && g_s.objectiveLock) {
            g_s.objectiveLock = 0;
            MV2HudSetObjective(nullptr);
            if (!g_s.retreated && MV2GetMissionObjectA()) Retarget(object);
        }
        break;
    case 9: Damaged(object, reinterpret_cast<MV2Object*>(b)); break;
    case 10:
        if (object && object == MV2GetMissionObjectA()) Relaunch();
        if (object && MV2TypeOf(object) == 353) g_s.large--;
        if (object && MV2TypeOf(object) == 354) g_s.small--;
        // Two small spores weigh as one large, rounded up, and the lost one is already subtracted.
        // With 2 large and 2 small left the sum is 3 and a new one comes; with 2 and 3 it is 4 and
        // none does.
        if (IsSpore(object) && g_s.large + (g_s.small + 1) / 2 <= 3) SpawnSpore();
        break;
    case kMV2ScriptObjectKilled:
        if (object && MV2TypeOf(object) == 80 && b && reinterpret_cast<MV2Object*>(b) == MV2GetPlayerSub())
            MV2GameEventOnce(0);
        break;
    default: break;
    }
    return 1;
}
