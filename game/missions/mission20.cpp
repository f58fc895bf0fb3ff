// Mission row 20: the player takes over a craft placed in the level and defends five guarded
// objects and mining site 2 for a fixed time while creatures rain down at five drop zones and
// up to three pirates hunt the player. The site's efficiency at the end decides; losing the
// borrowed craft loses at once.
#include "game/missions/mission20.h"

#include "engine/core/frame.h"
#include "engine/world/random.h"
#include "game/creatures/subai.h"
#include "game/effects/primitives.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/missions/routepoint.h"
#include "game/missions/scriptkit.h"
#include "game/objects/camera.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objecttypes.h"
#include "game/objects/water.h"
#include "game/player/commands.h"
#include "game/player/player.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

namespace {

constexpr int32_t kRow = 20;
constexpr int32_t kGuarded = 5, kZones = 5, kPursuers = 3;
constexpr int32_t kBorrowedCraft = 0x4C0008;

// The state moves from kRunning to kTimeUp on timer 260 and to kWon or kLost on timer 261. Losing
// the borrowed craft leads to kLost directly. Drops and pursuers need kRunning, so any change of
// state ends them.
enum Mission20State : int32_t { kRunning = 0, kTimeUp = 1, kLost = 2, kWon = 3 };

struct Mission20Guarded {
    MV2ObjectRef object;
    uint32_t flashEnd; // game ms
    float lastEnergy;
};

// Stays are in milliseconds, and longestStay is exclusive: 6000 and 14000 give 6000 to 13999. It
// must be greater than shortestStay, because DropCreature takes a remainder by their difference.
struct Mission20Zone {
    TvV3d centre;
    float spread;
    uint32_t shortestStay, longestStay;
};

struct Mission20 {
    int32_t statusShown;
    int32_t state;
    int32_t borrowed; // the player drives the borrowed craft
    Mission20Guarded guarded[kGuarded];
    Mission20Zone zones[kZones];
    int32_t zone;
    uint32_t nextZoneChange;
    MV2ObjectRef pursuers[kPursuers];
};
Mission20 g_m20;

// kLabelIds follows this order, while kZoneIds lists the same five objects in another one, which
// kZoneSpread follows. A guarded index is therefore not a zone index.
constexpr int32_t kGuardedIds[kGuarded] = {0x20036, 0x20033, 0x20032, 0x20037, 0x2001B};
// The status display's labels: the guarded parts' names in their order, then the site's.
constexpr uint32_t kLabelIds[kGuarded + 1] = {2200, 2201, 2202, 2203, 2204, 2205};
MV2TextDescriptor g_labels[kGuarded + 1];
// What the time-up timer waits after the last opening line: the clock counts it down.
constexpr int32_t kHoldMs = 180000;
constexpr int32_t kZoneIds[kZones] = {0x20032, 0x20033, 0x20036, 0x20037, 0x2001B};
constexpr float kZoneSpread[kZones] = {4.0f, 4.0f, 3.5f, 0.5f, 0.5f};

uint32_t Random() {
    return uint32_t(TvRandom());
}

void Begin() {
    Mission20& m = g_m20;
    const uint32_t now = MV2GetGameTime();
    m = {};
    MV2SpawnLevelRecord(0x9FFFF, kRow);
    for (int32_t i = 0; i < kGuarded; ++i) {
        MV2Object* o = MV2FindObjectByScriptID(kGuardedIds[i]);
        MV2ScriptKeep(m.guarded[i].object, o);
        m.guarded[i].lastEnergy = o ? o->energy : 0.0f;
        // An end one second in the past keeps the rows from flashing when the panel first comes
        // up.
        m.guarded[i].flashEnd = now - 1000;
    }
    for (int32_t i = 0; i < kZones; ++i) {
        Mission20Zone& z = m.zones[i];
        const TvV3d* p = MV2ScriptPosition(MV2FindObjectByScriptID(kZoneIds[i]));
        z.centre = p ? *p : TvV3d{0, 0, 0};
        z.centre.y = MV2GetWaterHeight(&z.centre) + 2.0f;
        z.spread = kZoneSpread[i];
        z.shortestStay = i < 3 ? 6000 : 1;
        z.longestStay = i < 3 ? 14000 : 2000;
    }
    m.zone = int32_t(Random() & 2);
    // Each call returns when its line ends, and that time is the delay of the next line, which
    // plays the opening in sequence. The first drop comes as 1244 ends, the camera shake half a
    // second before 1186 ends, and control of the borrowed craft 3.5 s after 1187 ends.
    const int32_t d = int32_t(MV2PlayMissionMessage(1244));
    MV2MissionSetTimer(kRow, 257, d);
    m.nextZoneChange = now + uint32_t(d) + 2000;
    const int32_t end1186 = MV2MissionQueueMessage(kRow, 1186, d);
    MV2MissionSetTimer(kRow, 264, end1186 - 500);
    const int32_t end1187 = MV2MissionQueueMessage(kRow, 1187, end1186);
    MV2MissionSetTimer(kRow, 256, end1187 + 3500);
    const int32_t end1247 = MV2MissionQueueMessage(kRow, 1247, end1187);
    // Times count from the end of the last opening line. Timers 258 and 259 send a pursuer from
    // one of two places and 260 is the time limit. Seven pursuer waves share three slots, so a
    // wave that finds all three pursuers alive adds none.
    static const struct {
        int32_t timer, at;
    } kWaves[] = {{258, 32000},  {259, 48000},  {259, 98000},  {258, 100000},
                  {259, 130000}, {258, 132000}, {259, 140000}, {260, kHoldMs}};
    for (const auto& w : kWaves)
        MV2MissionSetTimer(kRow, w.timer, end1247 + w.at);
    // "Hold out until the time is up.": the HUD's clock shows the time left until then.
    MV2MissionSetCountdown(kRow, end1247 + kHoldMs);
    for (int32_t i = 0; i <= kGuarded; ++i) {
        g_labels[i] = {};
        g_labels[i].id = kLabelIds[i];
        MV2GetText(&g_labels[i]);
    }
}

// A status row's label, right-aligned before its icon.
void DrawLabel(int32_t i, float sx, float top, uint32_t colour) {
    MV2Set2DColourARGB(colour);
    MV2DrawText({540.0f * sx - 12.0f - 80.0f, top + 10.0f}, {160.0f, 20.0f}, &g_labels[i], 2, 8);
}

void DropCreature() {
    Mission20& m = g_m20;
    const Mission20Zone& z = m.zones[m.zone];
    // Maps a 12-bit random number to plus or minus the spread. With a spread of 4, the value 4095
    // gives 2047.5 * 8 / 4095 = 4 and the value 0 gives -4. Both axes are drawn separately, so the
    // drop area is a square.
    const float scale = z.spread * 2.0f / 4095.0f;
    TvV3d at = z.centre;
    at.x += (float(Random() & 4095) - 2047.5f) * scale;
    at.z += (float(Random() & 4095) - 2047.5f) * scale;
    // The repeated entry makes type 366 twice as likely as either of the others.
    static const int32_t kTypes[4] = {365, 366, 366, 367};
    if (MV2Object* creature = MV2ScriptCreateAtPoint(kTypes[Random() & 3], at))
        MV2ObjectSendMessage(creature, 0, 1, 0);
    const uint32_t now = MV2GetGameTime();
    // The signed difference stays right when the millisecond clock wraps. The test comes after the
    // drop, so the creature that finds the stay expired still falls in the old zone.
    if (int32_t(now - m.nextZoneChange) > 0) {
        // Steps 1 to 4 zones on, which never lands on the same one: from zone 3 a random 2 gives 6
        // % 5 = 1.
        m.zone = (m.zone + 1 + int32_t(Random() & 3)) % kZones;
        const Mission20Zone& next = m.zones[m.zone];
        m.nextZoneChange = now + next.shortestStay + Random() % (next.longestStay - next.shortestStay);
    }
}

// Fills the first slot whose pirate is gone, so a destroyed pursuer can be replaced by a later
// wave. If the goal, the route point or the pirate can't be had, this wave is dropped and not
// tried again.
void SendPursuer(int32_t towardsId) {
    Mission20& m = g_m20;
    MV2Object* sub = MV2GetPlayerObject();
    for (MV2ObjectRef& slot : m.pursuers) {
        if (MV2ScriptLive(slot)) continue;
        const TvV3d* goal = MV2ScriptPosition(MV2FindObjectByScriptID(towardsId));
        const float reach = 55.0f;
        TvV3d point;
        if (!sub || !goal || !MV2FindRoutePointAtDistance(goal, &reach, &point)) return;
        MV2Object* pirate = MV2ScriptCreateAtPoint(397, point);
        if (!pirate) return;
        MV2ObjectSendMessage(pirate, 21, 17, 0);
        MV2SubAIOrderAttack(pirate, sub, 5);
        MV2ScriptKeep(slot, pirate);
        return;
    }
}

// The common ending of a win and a loss. It gives back control, removes the pursuers and waits for
// event 7, on which the script goes on to row 21 whatever the result was.
void End() {
    Mission20& m = g_m20;
    MV2MissionSetCountdown(0, 0);
    MV2MissionDetachObject(MV2FindObjectByScriptID(kBorrowedCraft));
    MV2ScriptClearRequestedMode();
    m.statusShown = 0;
    MV2SetLetterbox(0);
    m.borrowed = 0;
    if (MV2Object* sub = MV2GetPlayerSub()) MV2TakeControlOfCraft(sub);
    for (MV2ObjectRef& slot : m.pursuers)
        MV2ScriptDestroy(MV2ScriptLive(slot));
    MV2LockNearestTarget();
    MV2PlayMissionMessage(797);
    MV2MissionInstallNotify(kRow, 7);
}

// The borrowed craft is lost: control goes home and the camera looks straight down on the spot.
void CraftLost(MV2Object* craft) {
    Mission20& m = g_m20;
    MV2MissionSetCountdown(0, 0);
    if (MV2Object* sub = MV2GetPlayerSub()) MV2TakeControlOfCraft(sub);
    MV2HudShowResultBanner(0);
    m.state = kLost;
    // Puts the camera 8 above the craft, facing down the y axis with z as its up direction.
    // Without a camera or a craft matrix the placement is skipped, but the mode change and timer
    // 263 below still run, so the mission always reaches End.
    TvMatrix* camera = MV2ScriptCameraMatrix();
    if (camera && craft->matrix) {
        camera->right = {1, 0, 0};
        camera->up = {0, 0, 1};
        camera->at = {0, -1, 0};
        camera->pos = TvV3dAdd(craft->matrix->pos, TvV3d{0, 8.0f, 0});
        MV2ScriptCameraMoved();
    }
    MV2SetCameraMode(5);
    MV2SetLetterbox(1);
    MV2MissionSetTimer(kRow, 263, 2000);
}

void OnTimer(int32_t timer) {
    Mission20& m = g_m20;
    switch (timer) {
    case 256:
        if (MV2Object* craft = MV2FindObjectByScriptID(kBorrowedCraft)) {
            MV2ScriptClearRequestedMode();
            m.statusShown = 1;
            MV2TakeControlOfCraft(craft);
            m.borrowed = 1;
            MV2MissionAttachObject(kRow, craft);
        }
        break;
    case 257:
        if (m.state != kRunning) break;
        DropCreature();
        // The next drop follows after 1200 to 3247 ms. Leaving the case early in any other state
        // breaks the chain and stops the rain.
        MV2MissionSetTimer(kRow, 257, 1200 + int32_t(Random() & 2047));
        break;
    case 258:
    case 259:
        if (m.state == kRunning) SendPursuer(timer == 258 ? 0x40291 : 0x40292);
        break;
    case 260:
        if (m.state != kRunning) break;
        m.state = kTimeUp;
        MV2MissionSetTimer(kRow, 261, 13000);
        break;
    case 261:
        if (m.state == kTimeUp) {
            // Zero is the losing value, so a status call that wrote nothing would count as a loss.
            // At 0.5 exactly the player wins; the banner then waits for message 1248 to finish,
            // against 2 s after a loss.
            float efficiency = 0.0f, production = 0.0f, fill = 0.0f;
            uint32_t word = 0;
            MV2MiningGetSiteStatus(2, &efficiency, &production, &fill, &word);
            if (efficiency < 0.5f) {
                m.state = kLost;
                MV2MissionSetTimer(kRow, 262, 2000);
            } else {
                m.state = kWon;
                MV2MissionSetTimer(kRow, 262, int32_t(MV2PlayMissionMessage(1248)));
            }
            break;
        }
        [[fallthrough]];
    case 262:
        MV2HudShowResultBanner(m.state == kWon);
        End();
        break;
    case 263: End(); break;
    case 264: MV2StartCameraShake(1, 0.6f); break;
    default: break;
    }
}

} // namespace

int32_t MV2Mission20Script(MV2Object* object, int32_t message, intptr_t a, intptr_t) {
    switch (message) {
    case kMV2ScriptStart:
        MV2QueueCutScene(0x3BFFFF, 0x3B0001);
        // A restart skips the cut-scene but shares the rest. The level objects and timers are set
        // up later, when kMV2ScriptBegin arrives.
        [[fallthrough]];
    case kMV2ScriptRestart:
        MV2MissionBegin(kRow, 1);
        MV2SelectWallSet(8);
        break;
    case kMV2ScriptBegin: Begin(); break;
    case 10:
        // The state test keeps a second report about the same craft from running the loss sequence
        // again.
        if (object && object->scriptId == kBorrowedCraft && g_m20.state != kLost) CraftLost(object);
        break;
    case kMV2ScriptEvent:
        if (a == 7) {
            MV2MissionRemoveNotify(kRow, 7);
            MV2DestroyLevelRecordObjects(0x9FFFF);
            MV2MissionRestart(21);
        }
        break;
    default:
        if (message >= kMV2ScriptFirstTimer) OnTimer(message);
        break;
    }
    return 1;
}

uint32_t MV2Mission20StatusColour(uint32_t flashEnd, uint32_t now, float fraction) {
    // Bit 7 changes every 128 ms. For a flash of 1000 ms the row is red from 1000 down to 896 ms
    // left, plain from 895 to 768, then red again. The signed difference makes an expired flash
    // negative, which shows no red.
    const int32_t left = int32_t(flashEnd - now);
    if (left > 0 && (uint32_t(left) & 0x80u)) return 0xFFFF0000u;
    return fraction >= 0.5f ? kMV2HudColour : 0xFFFFFF00u;
}

// Drawing also detects damage, by comparing energy with the value of the last drawn frame. Damage
// taken before the panel comes up is thus seen on the first draw, against the energy stored by
// Begin.
void MV2Mission20DrawStatus() {
    Mission20& m = g_m20;
    if (!m.statusShown) return;
    float sx = 1.0f, sy = 1.0f;
    MV2GetScreenScale(&sx, &sy);
    const uint32_t now = MV2GetGameTime();
    for (int32_t i = 0; i < kGuarded; ++i) {
        Mission20Guarded& g = m.guarded[i];
        MV2Object* o = MV2ScriptLive(g.object);
        // Rows are placed by index, so a destroyed object leaves a gap and the others keep their
        // places.
        if (!o) continue;
        const float initial = MV2InitialEnergy(o);
        // An initial energy of zero or less gives 0 here instead of a division by it, and negative
        // energy is shown as 0.
        const float fraction = o->energy < 0.0f || initial <= 0.0f ? 0.0f : o->energy / initial;
        if (o->energy < g.lastEnergy) g.flashEnd = now + 1000;
        g.lastEnergy = o->energy;
        const uint32_t colour = MV2Mission20StatusColour(g.flashEnd, now, fraction);
        MV2SpriteDraw q{};
        q.x = int32_t(540.0f * sx);
        q.y = int32_t(float(20 * i) + 64.0f * sy - 7.0f);
        q.sprite = o->type ? int32_t(o->type->words[33] & 0xFFFu) : 0;
        q.colour0 = q.colour1 = colour;
        q.scaleX = q.scaleY = 1.0f;
        MV2Draw2DSprite(&q);
        MV2HudDrawNumber(int32_t(fraction * 100.0f), int32_t(54.0f + 540.0f * sx),
                         int32_t(float(20 * i) + 64.0f * sy), colour, 2);
        DrawLabel(i, sx, float(20 * i) + 64.0f * sy, colour);
    }
    // The site's row sits at 100, straight after the five rows of 20. It has a dark box where the
    // others have a sprite, and it turns yellow below the same 0.5 that decides the mission.
    MV2Set2DColourARGB(0xA0000000u);
    MV2Draw2DRect(int32_t(7.0f + 540.0f * sx), int32_t(100.0f + 64.0f * sy),
                  int32_t(55.0f + 540.0f * sx), int32_t(118.0f + 64.0f * sy), 0);
    float efficiency = 0.0f, production = 0.0f, fill = 0.0f;
    uint32_t word = 0;
    MV2MiningGetSiteStatus(2, &efficiency, &production, &fill, &word);
    const uint32_t siteColour = efficiency >= 0.5f ? kMV2HudColour : 0xFFFFFF00u;
    MV2HudDrawNumber(int32_t(efficiency * 100.0f), int32_t(54.0f + 540.0f * sx),
                     int32_t(100.0f + 64.0f * sy), siteColour, 2);
    DrawLabel(kGuarded, sx, 100.0f + 64.0f * sy, siteColour);
}

void MV2Mission20HideStatus() {
    g_m20.statusShown = 0;
}

int32_t MV2Mission20StatusShown() {
    return g_m20.statusShown;
}
