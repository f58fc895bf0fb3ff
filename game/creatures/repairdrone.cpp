// The repair drone brain over the SubAI brain, and its status panel.
#include "game/creatures/repairdrone.h"

#include <algorithm>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/subai.h"
#include "game/creatures/subaisteer.h"
#include "game/effects/effects.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/frontend/missionmap.h"
#include "game/missions/missions.h"
#include "game/objects/dynamics.h"
#include "game/objects/utilities.h"

// Read by both the HUD list and the map labels. Showing and hiding only switch a flag, so the
// entries survive while the panel is hidden.
MV2RepairDronePanel gMV2RepairDronePanel;

namespace {

// Passed by address when a drone's record is allocated, so the list can be created then.
TvFreeList* g_repairDrones = nullptr;
const uint8_t g_panelColour[3] = {97, 189, 255};
// The limits are indexed like the arms array: arms 0 and 2 swing to one side only, 1 and 3 to
// both.
constexpr float kArmMin[4] = {-45.0f, -45.0f, -45.0f, -45.0f};
constexpr float kArmMax[4] = {0.0f, 45.0f, 0.0f, 45.0f};
const TvV3d kAxisX{1.0f, 0.0f, 0.0f};

// Packs the colour as opaque ARGB, here 0xFF61BDFF.
uint32_t PanelColour() {
    return 0xFF000000u | uint32_t(g_panelColour[0]) << 16 | uint32_t(g_panelColour[1]) << 8 |
           g_panelColour[2];
}

// A drone travels a city route, out of the city or home, while the route is on its command
// stack: the go-to the route pushes toward the city door is a step of it, not a job.
bool OnCityRoute(MV2Object* drone) {
    return MV2SubAIFindCommand(drone, kMV2SubAICityRoute) != 0;
}

// The job is over. A drone with supply left claims the next damaged part of the nearest mining
// site and goes to it; without one, or without supply, it heads home.
void Finish(MV2Object* drone, MV2RepairDroneData* d, bool claim) {
    if (claim) {
        const int32_t site = MV2MiningFindNearestSite(&drone->matrix->pos, nullptr);
        if (MV2Object* part = MV2MiningClaimDamagedPart(site, drone)) {
            // Cleared so that the drone first travels to the new part; left set, it would stop and
            // repair from where it is.
            d->repairing = 0;
            MV2SubAIOrderGoTo(drone, part, 2.0f);
            return;
        }
    }
    // Comes back to this brain as message 82, which orders the city route.
    MV2ObjectSendMessage(drone, 82, 0, 0);
}

// Energy restored per second, by the target's initial energy: 99 gives 1.5, 100 gives 3 and 500
// gives 6, so that bigger targets don't take far longer.
float RepairRate(float initialEnergy) {
    return initialEnergy < 100.0f ? 1.5f : initialEnergy < 500.0f ? 3.0f : 6.0f;
}

void MoveArms(MV2RepairDroneData* d) {
    for (int32_t i = 0; i < 4; ++i) {
        // The random value is made signed before 3 is taken off, so a step can go either way. The
        // angle moves on even if the arm's frame is absent.
        d->armAngles[i] = std::clamp(d->armAngles[i] + float(int32_t(MV2RandomBits(7)) - 3),
                                     kArmMin[i], kArmMax[i]);
        if (!d->arms[i]) continue;
        TvMatrix* m = TvFrameGetMatrix(d->arms[i]);
        // Replacing the matrix with a pure rotation loses the joint's position, so it is put back
        // afterwards. The angle is absolute, so nothing builds up in the matrix.
        const TvV3d keep = m->pos;
        TvMatrixRotate(m, &kAxisX, d->armAngles[i], kTvCombineReplace);
        m->pos = keep;
        TvFrameUpdateObjects(d->arms[i]);
    }
}

void Repair(MV2RepairDroneData* d, MV2Object* target) {
    const float initial = MV2InitialEnergy(target);
    // The price of a repairing update, on top of the elapsed time that Update takes off the
    // supply.
    d->supply -= 1000;
    const bool dies = target->type && (target->type->words[7] & (1u << 20));
    // Negative energy is lifted to 0 first, so the repair shows at once: from -50 the target
    // starts at 0. Types with bit 20 set keep their negative value.
    if (target->energy < 0.0f && !dies) target->energy = 0.0f;
    // May end slightly above the initial energy; Update ends the job on its next pass.
    target->energy += MV2FrameSeconds() * RepairRate(initial);
    if (MV2RandomBits(15) == 15 && d->arms[3]) {
        const TvMatrix* arm = TvFrameGetLTM(d->arms[3]);
        const MV2Point3 at = MV2Point(TvV3dAdd(arm->pos, TvV3dScale(arm->at, 0.07f)));
        MV2CreateExplosion(at.v, 0.0f, 0.0f, nullptr, 3, 16);
    }
    MoveArms(d);
}

intptr_t Update(MV2Object* drone, MV2RepairDroneData* d, MV2SubAIData* ai) {
    // On the route the drone neither works nor uses supply.
    if (OnCityRoute(drone)) return 1;
    MV2SubAICommand* frame = MV2SubAIGetCommand(drone);
    // The job is simply the target of the current go-to command. Another command, or a target that
    // is gone, counts as no job.
    MV2Object* target = frame && frame->code == kMV2SubAIGoTo ? MV2SubAICommandGetTarget(frame)
                                                              : nullptr;
    if (!target) {
        Finish(drone, d, true);
        return 1;
    }
    const bool dummy = MV2TypeOf(target) == 42;
    if (d->repairing) {
        // Dropping the route and the velocity holds the drone in place while it works.
        if (ai) MV2RouteClear(&ai->route);
        if (drone->body) drone->body->velocity = {};
        if (target->energy >= MV2InitialEnergy(target)) {
            Finish(drone, d, true);
            return 1;
        }
        Repair(d, target);
    } else {
        // A path is asked for only when there is none left, so one under way isn't replaced on
        // each update. Targets of type 42 get no path from here.
        if ((!ai || MV2RouteIsEmpty(&ai->route)) && !dummy)
            MV2SubAIApproachPoint(drone, nullptr, target, &target->matrix->pos);
        // Coming within one unit starts the repair. A target of type 15 is left out here, so for
        // it only message 19 does.
        if (MV2TypeOf(target) != 15 &&
            MV2Length(TvV3dSub(target->matrix->pos, drone->matrix->pos)) < 1.0f)
            d->repairing = 1;
    }
    const int32_t elapsed = int32_t(MV2FrameSeconds() * 1000.0f);
    // Repair can take the supply below zero, and this test catches that too. A drone on a type 42
    // target isn't sent home when it runs out.
    if (d->supply < elapsed) {
        d->supply = 0;
        if (!dummy) Finish(drone, d, false);
    } else {
        d->supply -= elapsed;
        // The factor is one over the full supply of 5,000,000, so 2,500,000 left gives 0.5.
        d->supplyFraction = float(d->supply) * 2e-7f;
    }
    return 1;
}

intptr_t Allocate(MV2Object* drone) {
    auto* d = static_cast<MV2RepairDroneData*>(
        MV2AllocLayeredData(drone, &g_repairDrones, sizeof(MV2RepairDroneData), 10,
                            "Cannot create freelist for repairdrone"));
    if (!d) return 0;
    d->supplyFraction = 1.0f;
    d->supply = 5000000;
    // In the order of the arms array and of its angle limits.
    static constexpr uint32_t kArmTags[4] = {5, 6, 2, 3};
    // Without a clump the arms stay null, and MoveArms and Repair step over them.
    if (drone->clump) {
        for (int32_t i = 0; i < 4; ++i)
            d->arms[i] = MV2FindFrameByTag(drone->clump, kArmTags[i]);
        d->tag8 = MV2FindAtomicByTag(drone->clump, 8);
    }
    MV2ObjectSendMessage(drone, 0, 1, 0);
    if (TpAtomic* root = drone->clump ? MV2FindRootAtomic(drone->clump) : nullptr) {
        if (TpGeometry* geometry = TpAtomicGetGeometry(root)) {
            const TvSphere sphere{{0.0f, 0.0f, 0.0f}, 0.3f};
            if (TpMorphTarget* target = TpGeometryGetMorphTarget(geometry, 0))
                TpMorphTargetSetBoundingSphere(target, &sphere);
        }
        TpAtomicSetFlags(root, uint8_t(root->object.object.flags | 2u));
    }
    return 1;
}

int32_t SpriteOf(int32_t status) {
    switch (status) {
    case 1: return 309;
    case 2: return 310;
    case 4: return 311;
    default: return 312;
    }
}

} // namespace

intptr_t MV2RepairDroneBrain(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Handled before the record is fetched, as there is none yet.
    if (message == 32) return Allocate(object);
    auto* d = static_cast<MV2RepairDroneData*>(MV2GetLayeredData(object));
    MV2SubAIData* ai = MV2GetSubAIData(object);
    switch (message) {
    case 2:
        // The result isn't used: the SubAI brain below still gets the message and moves the drone.
        if (d) Update(object, d, ai);
        break;
    case 4:
        // Passed on, so the craft and its SubAI record go too.
        MV2FreeLayeredData(object, g_repairDrones, d);
        break;
    case 12:
        if (d && p2) d->supplyFraction = *reinterpret_cast<const float*>(p2);
        return 1;
    case 13:
        if (d && p2) *reinterpret_cast<float*>(p2) = d->supplyFraction;
        return 1;
    // Starts the repair only if the object passed is the target of the current go-to, so another
    // object doesn't stop the drone on its way.
    case 19: {
        MV2SubAICommand* frame = MV2SubAIGetCommand(object);
        if (d && frame && frame->code == kMV2SubAIGoTo && p2 &&
            MV2SubAICommandGetTarget(frame) == reinterpret_cast<MV2Object*>(p2))
            d->repairing = 1;
        break;
    }
    case 33:
        // A repair under way ends here, and the SubAI brain then gets the message as well.
        if (d) d->repairing = 0;
        break;
    // Answered here and not passed on. Clearing the repair keeps the drone from being held in
    // place by an old job.
    case 82:
        MV2SubAIOrderCityRoute(object, 3);
        if (d) {
            d->repairing = 0;
            if (d->tag8) TpAtomicSetFlags(d->tag8, 0);
        }
        return 1;
    default: break;
    }
    return MV2SubAIBrain(object, message, p1, p2) ? 1 : 0;
}

// Either output may be null. Statuses other than 1 and 2 give 0 and the plain panel colour.
void MV2GetRepairDroneEntryState(const MV2RepairDroneEntry* entry, int32_t* number,
                                 uint32_t* colour) {
    const uint32_t panel = PanelColour();
    int32_t n = 0;
    uint32_t c = panel;
    if (entry->status == 1 || entry->status == 2) {
        const int32_t now = int32_t(MV2GameClock());
        // A time already past counts as 0 rather than running negative. With 90,000 ms left and a
        // divisor of 1000 the number is 90.
        const int32_t remaining = std::max(entry->endTime - now, 0);
        // A divisor of 0 or less shows 0.
        n = entry->divisor > 0 ? remaining / entry->divisor : 0;
        const int32_t sinceAlarm = now - entry->alarmTime;
        // For one second after the alarm the entry is red in the first half of each 256 ms: at 100
        // ms red, at 200 not, at 300 red again. In the other half the countdown colour below may
        // show.
        if (sinceAlarm >= 0 && sinceAlarm < 1000 && (uint32_t(sinceAlarm) & 255u) < 128u) {
            c = 0xFFFF0000u;
        } else if (remaining < 30001) {
            // In the last 30 seconds the colour fades from white to the panel colour and jumps
            // back every 1024 ms, as the remaining time falls. With 512 ms left f is about 0.5, so
            // a channel of 97 becomes 176.
            const float f = float(remaining & 1023) / 1023.0f;
            c = 0xFF000000u;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                const float channel = float((panel >> shift) & 255u);
                c |= uint32_t(int32_t(channel * (1.0f - f) + 255.0f * f)) << shift;
            }
        }
    }
    if (number) *number = n;
    if (colour) *colour = c;
}

void MV2DrawRepairDroneHud() {
    if (!gMV2RepairDronePanel.shown) return;
    float sx = 1.0f, sy = 1.0f;
    MV2GetScreenScale(&sx, &sy);
    for (int32_t i = 0; i < kMV2RepairDroneEntries; ++i) {
        MV2RepairDroneEntry& e = gMV2RepairDronePanel.entries[i];
        int32_t number = 0;
        uint32_t colour = 0;
        MV2GetRepairDroneEntryState(&e, &number, &colour);
        MV2Set2DColourARGB(colour);
        // Only the list's corner follows the screen scale; the rows stay 20 pixels apart at any
        // size.
        MV2DrawText({540.0f * sx - 8.0f, 64.0f * sy + float(20 * i) + 10.0f}, {0.0f, 20.0f},
                    &e.label, 2, 8);
        MV2SpriteDraw q{};
        q.x = int32_t(540.0f * sx);
        q.y = int32_t(float(20 * i) + 64.0f * sy + 2.0f);
        q.sprite = SpriteOf(e.status);
        q.colour0 = q.colour1 = colour;
        q.scaleX = q.scaleY = 1.0f;
        MV2Draw2DSprite(&q);
        // Other statuses have no countdown, so no number is drawn for them.
        if (e.status == 1 || e.status == 2)
            MV2HudDrawNumber(number, int32_t(64.0f + 540.0f * sx), int32_t(64.0f * sy) + 20 * i,
                             colour, 2);
    }
}

void MV2DrawRepairDroneMapLabels() {
    if (!gMV2RepairDronePanel.shown) return;
    float sx = 1.0f, sy = 1.0f;
    MV2GetScreenScale(&sx, &sy);
    for (MV2RepairDroneEntry& e : gMV2RepairDronePanel.entries) {
        MV2Object* object = MV2GetObjectRef(&e.object);
        float x = 0.0f, y = 0.0f;
        // An entry whose object is gone or has no place on the map gets no label.
        if (!object || !MV2MapObjectToGrid(object, &x, &y)) continue;
        if (gMV2RepairDronePanel.mapMode) y += 16.0f;
        // Tested after the shift for the map mode, so y 120 is left out in the plain mode but
        // drawn at 136 in the other.
        if (y <= 132.0f) continue;
        int32_t number = 0;
        uint32_t colour = 0;
        MV2GetRepairDroneEntryState(&e, &number, &colour);
        MV2Set2DColourARGB(colour);
        MV2DrawText({x * sx, y * sy + 10.0f}, {0.0f, 20.0f}, &e.label, 0, 8);
        MV2HudDrawNumber(number, int32_t(x * sx), int32_t(y * sy + 20.0f), colour, 0);
    }
}

void MV2DisableRepairDroneHud() {
    gMV2RepairDronePanel.shown = 0;
}

void MV2SetRepairDroneEntry(int32_t index, const MV2RepairDroneEntry* entry) {
    // A bad index or a null entry changes nothing; otherwise the whole entry is copied, so the
    // caller's need not live on.
    if (index < 0 || index >= kMV2RepairDroneEntries || !entry) return;
    gMV2RepairDronePanel.entries[index] = *entry;
}

void MV2EnableRepairDroneHud() {
    gMV2RepairDronePanel.shown = 1;
}

// The drones' records come from this list, so they must be gone first. The null lets a later
// allocation create a new list.
void MV2ShutdownRepairDrones() {
    if (g_repairDrones) TvFreeListDestroy(g_repairDrones);
    g_repairDrones = nullptr;
}
