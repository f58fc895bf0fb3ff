// The weapon table, weapon lists, firing, the default weapon answers, the damage rule and the
// mine launcher, disc bomb and lock-only launcher.
#include "game/player/weapons.h"

#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "engine/world/clump.h"
#include "game/creatures/pirates.h"
#include "game/creatures/subai.h"
#include "game/creatures/submarines.h"
#include "game/frontend/hud.h"
#include "game/missions/missions.h"
#include "game/multiplayer/multiplayer.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/bulletgun.h"
#include "game/player/homing.h"
#include "game/player/lasergun.h"
#include "game/player/loadout.h"
#include "game/player/machinegun.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "game/player/shotgun.h"
#include "platform/crt/crt.h"
#include "shell/errors.h"
#include "shell/gameinit.h"
#include "shell/sounds.h"

namespace {

// Packs 97, 189 and 255 from the high byte down, giving 0x61BDFF, the same 24-bit form as the
// 0xff0000 that the standard handler answers.
constexpr uint32_t kHudStandard = (97u << 16) | (189u << 8) | 255u;

// The constant half of a weapon row. The sound is a name here because its id has to be looked up
// at run time, and the icon stays here because MV2WeaponSlot has no field for it.
struct RowSpec {
    int32_t shotType;
    int32_t reload;
    MV2WeaponHandler handler;
    const char* sound;
    int32_t usesAmmunition;
    int32_t flash;
    int32_t icon;
};

// The rows whose handlers live in this folder name them; the others are registered.
const RowSpec kRows[kMV2WeaponRows] = {
    {9, 1200, nullptr, "MISSILE", 1, 0, 12},
    {2, 200, MV2BoltGunHandler, "TBLAST1", 0, 0, 2},
    {94, 500, nullptr, "STUNDART", 1, 0, 47},
    {74, 500, nullptr, "MISSILE", 1, 0, 21},
    {461, 500, MV2LaserGunHandler, "LASER", 0, 0, 14},
    {332, 500, MV2MineLauncherHandler, "BABYMINELAUNCH", 1, 0, 46},
    {2, 500, MV2StandardWeaponHandler, "BOLTFIRING", 0, 0, 2},
    {333, 500, nullptr, "BABYMINELAUNCH", 1, 0, 28},
    {334, 500, MV2DiscBombHandler, "DISCBOMB", 1, 0, 29},
    {461, 500, MV2ShotgunHandler, "SHOTGUNSHOT", 1, 1, 18},
    {461, 100, MV2MachineGunHandler, nullptr, 1, 1, 30},
    {461, 500, MV2LaserGunHandler, "LASER", 0, 0, 31},
    {292, 2000, nullptr, "PINGUNFIRING", 1, 1, 32},
    {2, 500, MV2StandardWeaponHandler, "BOLTFIRING", 0, 0, 34},
    {338, 500, nullptr, "BOLTFIRING", 0, 0, 35},
    {2, 500, MV2StandardWeaponHandler, "BOLTFIRING", 0, 0, 2},
    {74, 500, nullptr, "MISSILE", 1, 0, 36},
    {292, 500, nullptr, "RAPIDPINGUNFIRING", 1, 1, 33},
    {339, 500, nullptr, "SPOREWEAPONSHOT", 0, 0, 2},
    {353, 500, nullptr, "SPOREWEAPONSHOT", 0, 0, 2},
    {353, 500, nullptr, "SPOREWEAPONSHOT", 0, 0, 2},
    {145, 200, MV2BulletGunHandler, "BOLTFIRING", 0, 0, 16},
    {2, 500, MV2StandardWeaponHandler, "BABYMINELAUNCH", 0, 0, 62},
    {291, 1000, nullptr, "BABYMINELAUNCH", 1, 0, 78},
    {355, 500, nullptr, "SPOREWEAPONSHOT", 1, 0, 2},
    {241, 1, MV2LockOnlyLauncherHandler, "BOLTFIRING", 0, 0, 179},
    {394, 1500, MV2HomingLauncherHandler, "MISSILE", 1, 0, 60},
    {292, 180, nullptr, "RAPIDPINGUNFIRING", 1, 1, 298},
};

// Every weapon record points into this array, so a handler set later through
// MV2SetWeaponRowHandler also reaches records that already exist.
MV2WeaponSlot g_rows[kMV2WeaponRows];
bool g_rowsReady = false;
TvFreeList* g_records = nullptr;
int32_t g_slotQuery = 0;
MV2ObjectRef g_damageSource{};

// Sound ids come from the sound list's names, which are only known once the program runs.
void EnsureRows() {
    // Runs once. A second pass would be wasted work, and each entry point that hands out or
    // changes a row calls this first.
    if (g_rowsReady) return;
    for (int32_t i = 0; i < kMV2WeaponRows; ++i) {
        const RowSpec& r = kRows[i];
        // A row without a handler in kRows keeps whatever g_rows already holds, so filling the
        // table does not wipe a registered handler.
        g_rows[i] = {r.shotType, r.reload,
                     r.handler ? r.handler : g_rows[i].handler,
                     r.sound ? MV2ShotSound(r.sound) : kMV2NoSound, r.usesAmmunition, r.flash};
    }
    g_rowsReady = true;
}

bool IsController(const MV2Object* object) {
    return object && object == MV2GetPlayerObject();
}

MV2SubData* SubDataOf(const MV2WeaponRecord* w) {
    return static_cast<MV2SubData*>(w->ownerData);
}

// The frame a record's shot leaves from, or null.
TvFrame* MountFrame(const MV2WeaponRecord* w, MV2Object* shooter) {
    // Mounts outside 0 to 3 would index past the mount arrays. For the controlled craft in camera
    // mode 1, a row with a muzzle flash uses the second mount if the craft has one there;
    // otherwise the ordinary mount is used.
    MV2SubData* data = SubDataOf(w);
    if (!data || w->mount < 0 || w->mount > 3) return nullptr;
    if (w->row && w->row->muzzleFlash && IsController(shooter) && MV2GetCameraMode() == 1 &&
        data->secondMounts[w->mount])
        return data->secondMounts[w->mount];
    return data->mounts[w->mount];
}

float Speed(const MV2Object* object) {
    return object->body ? MV2ShotLength(object->body->velocity) : 0.0f;
}

// The flash at the muzzle, on a copy of the spawn matrix.
void MuzzleFlash(MV2Object* shooter, const TvMatrix& spawn, const MV2CreationRecord& record) {
    // The random part runs from 0 to 1023 * 0.00024437928 = 0.25, so the flash is scaled between
    // 0.875 and 1.125. A shooter of type 15 gets 2.25 times that, about 1.97 to 2.53.
    float s = float(PlatformRand() & 0x3ff) * 0.00024437928f + 0.875f;
    if (MV2ShotTypeOf(shooter) == 15) s *= 2.25f;
    TvMatrix m = spawn;
    // The turn is made about the at axis while that axis still has its original length; the
    // scaling follows.
    MV2ShotTurn(&m, m.at, float(PlatformRand() & 255));
    m.right = TvV3dScale(m.right, s);
    m.up = TvV3dScale(m.up, s);
    m.at = TvV3dScale(m.at, s);
    MV2CreationRecord flash = record;
    flash.matrix = &m;
    float position[3];
    MV2ShotPoint(m.pos, position);
    MV2CreateObject(331, position, &flash);
}

// Out of ammunition on the player's craft: the bullet gun takes over after a second.
void SwitchToBullets(MV2WeaponList* list, MV2Object* shooter) {
    // The old slot is kept in a local because the second loop changes currentWeaponSlot. The old
    // weapon's records get message 64, as on a trigger release, before the selection moves away
    // from them.
    const int32_t current = list->currentWeaponSlot;
    for (MV2WeaponRecord* w = list->first; w; w = w->next)
        if (w->slot == current) MV2WeaponSendMessage(w, 64, 0, 0);
    // If the list has no record of slot 21 the selection stays where it is, and only the sound is
    // played.
    for (MV2WeaponRecord* w = list->first; w; w = w->next)
        if (w->slot == 21) {
            list->currentWeaponSlot = 21;
            w->reloadCountdown = 1000;
        }
    MV2ShotPlayAt(shooter->matrix->pos, 1.0f, "NOAMMO", 0);
}

bool AboveWater(MV2Object* object) {
    return object->matrix->pos.y > MV2GetWaterHeight(&object->matrix->pos);
}

// One record's shot: 1 when it went off (a projectile or a handler shot), else 0.
void FireRecord(MV2WeaponRecord* w, MV2Object* shooter, const MV2CreationRecord* given,
                MV2Object** projectile) {
    // Reload and ammunition are charged before the handler runs. A handler that fires nothing, or
    // counts its own shots, must therefore give the unit back, as the mine launcher and the
    // lock-only launcher do. Unlimited ammunition (-1) is never counted down.
    w->reloadCountdown = w->row->reload;
    if (w->ammunition != -1) --w->ammunition;

    // The spawn matrix is built in layers: the caller's matrix or the shooter's, then the mount's
    // world matrix in its place if there is a mount. Without a mount the position is the
    // shooter's, even when the caller's matrix carries another one.
    TvMatrix spawn = given->matrix ? *given->matrix : *shooter->matrix;
    TvV3d at = shooter->matrix->pos;
    if (TvFrame* mount = MountFrame(w, shooter)) {
        spawn = *TvFrameGetLTM(mount);
        at = spawn.pos;
    }
    spawn.pos = at;
    // An aim replaces the orientation and leaves the position. It is used as the at axis
    // unchanged, and later multiplied by a speed, so it is expected to have unit length.
    if (given->aim) {
        const TvV3d aim{given->aim[0], given->aim[1], given->aim[2]};
        TvV3d right = MV2ShotUnit(TvV3dCross(TvV3d{0.0f, 1.0f, 0.0f}, aim));
        spawn.at = aim;
        spawn.right = right;
        spawn.up = TvV3dCross(aim, right);
    }
    // The copy leaves the caller's record untouched. Its matrix points at the local spawn, so a
    // handler may use that pointer only during the call.
    MV2CreationRecord record = *given;
    record.matrix = &spawn;
    record.owner = shooter;

    // Message 10 with p1 0 asks the handler to make the shot itself. A nonzero answer ends the
    // work here, so *projectile, the row's sound and message 23 belong to the generic path below;
    // a zero answer falls through to it.
    if (w->row->handler &&
        w->row->handler(w, 10, 0, reinterpret_cast<intptr_t>(&record))) {
        if (w->row->muzzleFlash) MuzzleFlash(shooter, spawn, record);
        return;
    }
    const int32_t type = w->row->shotType;
    if (type == kMV2NoShotType) return;
    float position[3];
    MV2ShotPoint(at, position);
    MV2Object* shot = MV2CreateObject(type, position, &record);
    if (!shot) return;
    if (type != 353) shot->aiCategory = 10;
    // Message 10 with p1 1 is a question, not a shot: does this weapon turn its shot toward the
    // lock-on target? Only the controlled craft is asked, and only a yes makes the lock count.
    MV2Object* locked = IsController(shooter) && MV2WeaponSendMessage(w, 10, 1, 0)
                            ? MV2GetLockedTarget()
                            : nullptr;
    // The handle is taken before any message is sent, because a message may destroy the shot. Each
    // later use of the shot is made only if the handle is still alive.
    const MV2ObjectHandle shotHandle = shot->handle;
    if (locked) {
        TvMatrix* m = shot->matrix;
        MV2ShotFaceAlong(m, MV2ShotUnit(TvV3dSub(locked->matrix->pos, shooter->matrix->pos)));
        MV2ShotSyncFrame(shot);
        // The shot inherits the shooter's speed but not its direction: it is laid along the shot's
        // new heading, so a shooter drifting sideways does not push the shot off the target.
        TvV3d velocity = TvV3dScale(m->at, Speed(shooter));
        MV2ObjectSendMessage(shot, 12, 0, reinterpret_cast<intptr_t>(&velocity));
        if (MV2ObjectHandleAlive(shotHandle))
            MV2ObjectSendMessage(shot, 15, 1, reinterpret_cast<intptr_t>(shooter));
    } else {
        // Without a lock the shot takes the shooter's velocity as it is. With an aim it takes only
        // the speed, laid along the aim.
        TvV3d velocity = shooter->body ? shooter->body->velocity : TvV3d{};
        if (given->aim)
            velocity = TvV3dScale(TvV3d{given->aim[0], given->aim[1], given->aim[2]},
                                  Speed(shooter));
        MV2ObjectSendMessage(shot, 12, 0, reinterpret_cast<intptr_t>(&velocity));
        if (MV2ObjectHandleAlive(shotHandle))
            MV2ObjectSendMessage(shot, 15, 0, reinterpret_cast<intptr_t>(shooter));
    }
    if (w->row->sound != kMV2NoSound)
        MV2ShotPlayIdAt(shooter->matrix->pos, 1.0f, w->row->sound, -200);
    MV2ObjectSendMessage(shooter, 23, 0, 0);
    if (MV2ObjectHandleAlive(shotHandle)) *projectile = shot;
    if (w->row->muzzleFlash) MuzzleFlash(shooter, spawn, record);
}

bool IsPuppet(const MV2Object* object) {
    return object->type && (object->type->words[7] & kMV2TypePuppet);
}

bool CannotDie(MV2Object* target) {
    // Only objects run by one of these two brains are asked for sub AI data; anything else can
    // die.
    if (target->overrideHandler != MV2SubAIBrain && target->overrideHandler != MV2PirateBrain)
        return false;
    const MV2SubAIData* data = MV2GetSubAIData(target);
    return data && data->cannotDie;
}

// These types count as survivors in MV2DamageObject even below zero energy, so a hit on them sends
// the hit messages and never the kill notices.
bool SurvivorType(int32_t type) {
    switch (type) {
    case 4: case 13: case 14: case 16: case 39: case 363: return true;
    default: return false;
    }
}

// The struck puppet part: the node nearest the hit point in the model's frame (0 without one).
int32_t PuppetPart(MV2Object* target, const float* hitPoint) {
    if (!hitPoint) return 0;
    const TvV3d world{hitPoint[0], hitPoint[1], hitPoint[2]};
    const TvMatrix* m = target->matrix;
    const TvV3d rel = TvV3dSub(world, m->pos);
    // Dotting the offset with the three axes turns a world point into model coordinates. A hit 2
    // units along a unit at axis becomes (0, 0, 2).
    const TvV3d local{TvV3dDot(rel, m->right), TvV3dDot(rel, m->up), TvV3dDot(rel, m->at)};
    MV2TriangleHit hit;
    uint32_t part = 0;
    TvV3d velocity;
    return MV2ObjectPuppetPartTriangles(target, &local, 0.25f, 1, &hit, &part, &velocity) > 0
               ? int32_t(part)
               : 0;
}

} // namespace

const MV2WeaponSlot* MV2GetWeaponRow(int32_t slot) {
    if (slot < 0 || slot >= kMV2WeaponRows) return nullptr;
    EnsureRows();
    return &g_rows[slot];
}

int32_t MV2GetWeaponIcon(int32_t slot) {
    // Reads the constant table directly, so it works before the rows are filled.
    return slot >= 0 && slot < kMV2WeaponRows ? kRows[slot].icon : -1;
}

void MV2SetWeaponRowHandler(int32_t slot, MV2WeaponHandler handler) {
    if (slot < 0 || slot >= kMV2WeaponRows) return;
    // The table must be filled before the write. Otherwise the later fill would put the built-in
    // handler back on a row that has one.
    EnsureRows();
    g_rows[slot].handler = handler;
}

void MV2InitWeaponList(MV2WeaponList* list) {
    list->first = list->last = nullptr;
    list->currentWeaponSlot = 0;
}

MV2WeaponRecord* MV2AddWeapon(MV2WeaponList* list, void* ownerData,
                              const MV2SubDefinition* definition, int32_t slot, int32_t mount,
                              MV2Object* owner) {
    // Slots and mounts arrive from save games, missions and the network.
    if (!list || slot < 0 || slot >= kMV2WeaponRows) return nullptr;
    if (mount < 0 || mount > (definition ? 3 : 0)) return nullptr;
    // One free list serves the records of all weapon lists and is created with the first weapon
    // added. Unlink returns records to it.
    if (!g_records) {
        g_records = TvFreeListCreate(sizeof(MV2WeaponRecord), 20);
        if (!g_records) {
            MV2ErrorBox("Could not allocate weapons free list");
            return nullptr;
        }
    }
    auto* w = static_cast<MV2WeaponRecord*>(TvFreeListAlloc(g_records));
    if (!w) return nullptr;
    EnsureRows();
    *w = MV2WeaponRecord{};
    w->slot = slot;
    w->row = &g_rows[slot];
    // Without a definition the weapon has unlimited ammunition. With one it starts full, at the
    // amount given for its slot.
    w->ammunition = w->maximum = definition ? definition->ammunition[slot] : -1;
    // A new weapon starts with a full reload to wait out; MV2WeaponsBroadcast counts it down on
    // message 2.
    w->reloadCountdown = w->row->reload;
    w->mount = mount;
    w->owner = owner;
    w->ownerData = ownerData;
    // Keeps the list in ascending slot order. The walk stops at the first slot that is not
    // smaller, so a second record of the same slot goes before the first: adding 9 to 2, 9, 21
    // puts it right after 2. With no such slot the record is appended.
    MV2WeaponRecord* at = list->first;
    while (at && at->slot < slot) at = at->next;
    w->next = at;
    w->prev = at ? at->prev : list->last;
    if (w->prev) w->prev->next = w;
    else list->first = w;
    if (at) at->prev = w;
    else list->last = w;
    // The weapon added last becomes the selected one. The handler gets message 3 only now, when
    // the record is filled in and linked, so it can rely on both.
    list->currentWeaponSlot = slot;
    MV2WeaponSendMessage(w, 3, 0, reinterpret_cast<intptr_t>(owner));
    return w;
}

namespace {
void Unlink(MV2WeaponList* list, MV2WeaponRecord* w) {
    // A missing neighbour means the record was at that end of the list, so the list's own pointer
    // moves instead. The record is dead after this call, and currentWeaponSlot is left as it was.
    if (w->prev) w->prev->next = w->next;
    else list->first = w->next;
    if (w->next) w->next->prev = w->prev;
    else list->last = w->prev;
    TvFreeListFree(g_records, w);
}
} // namespace

// Removes the first record of the slot only; a weapon on several mounts needs one call for each.
// Message 4 goes out while the record is still linked and valid, and the return is immediate
// because w has been freed.
int32_t MV2RemoveWeapon(MV2WeaponList* list, int32_t slot) {
    for (MV2WeaponRecord* w = list->first; w; w = w->next)
        if (w->slot == slot) {
            MV2WeaponSendMessage(w, 4, 0, 0);
            Unlink(list, w);
            return 1;
        }
    return 0;
}

void MV2RemoveAllWeapons(MV2WeaponList* list) {
    // Starts again from the head each time, since Unlink frees the record and moves list->first
    // on.
    while (MV2WeaponRecord* w = list->first) {
        MV2WeaponSendMessage(w, 4, 0, 0);
        Unlink(list, w);
    }
}

int32_t MV2SelectWeapon(MV2WeaponList* list, int32_t slot) {
    if (!MV2HasWeapon(list, slot)) return 0;
    list->currentWeaponSlot = slot;
    return 1;
}

// Steps to the next different slot and wraps round to the first. Records of one slot on several
// mounts count as one weapon: with 2, 9, 9, 21, slot 9 leads to 21, and 21 leads to 2. Nothing
// changes if no record has the current slot.
void MV2SelectNextWeapon(MV2WeaponList* list) {
    MV2WeaponRecord* w = list->first;
    while (w && w->slot != list->currentWeaponSlot) w = w->next;
    if (!w) return;
    MV2WeaponSendMessage(w, 64, 0, 0);
    MV2WeaponRecord* n = w->next;
    while (n && n->slot == w->slot) n = n->next;
    list->currentWeaponSlot = n ? n->slot : list->first->slot;
}

int32_t MV2HasWeapon(const MV2WeaponList* list, int32_t slot) {
    for (const MV2WeaponRecord* w = list->first; w; w = w->next)
        if (w->slot == slot) return 1;
    return 0;
}

int32_t* MV2QueryWeaponSlot(const MV2WeaponList* list, int32_t slot) {
    // The result lives in one shared variable, so the next call overwrites what an earlier pointer
    // shows.
    g_slotQuery = MV2HasWeapon(list, slot);
    return &g_slotQuery;
}

int32_t MV2CountWeapons(const MV2WeaponList* list) {
    int32_t n = 0;
    for (const MV2WeaponRecord* w = list->first; w; w = w->next)
        ++n;
    return n;
}

void MV2WeaponsTriggerReleased(MV2WeaponList* list) {
    for (MV2WeaponRecord* w = list->first; w; w = w->next)
        if (w->slot == list->currentWeaponSlot) MV2WeaponSendMessage(w, 64, 0, 0);
}

void MV2WeaponsBroadcast(MV2WeaponList* list, int32_t message, intptr_t p1, intptr_t p2) {
    // Message 2 is the frame tick and also runs the reload clocks. A countdown of 500 after a 30
    // ms frame becomes 470, and the last step stops at exactly 0, the value MV2FireWeapon waits
    // for.
    const int32_t ms = message == 2 ? MV2ShotFrameMilliseconds() : 0;
    for (MV2WeaponRecord* w = list->first; w;) {
        // The next record is read first because the handler may remove its own. Unlike
        // MV2WeaponSendMessage, rows without a handler are passed over here, not given to the
        // standard handler.
        MV2WeaponRecord* next = w->next;
        if (message == 2) w->reloadCountdown = w->reloadCountdown > ms ? w->reloadCountdown - ms : 0;
        if (w->row && w->row->handler) w->row->handler(w, message, p1, p2);
        w = next;
    }
}

// Fires every ready record of the current slot, so a weapon on two mounts sends off two shots in
// one call. The result is null when nothing was fired, and also when a row handler made the shot
// itself.
intptr_t MV2FireWeapon(MV2WeaponList* list, MV2Object* shooter, const MV2CreationRecord* record,
                       MV2Object** projectile) {
    MV2Object* made = nullptr;
    if (projectile) *projectile = nullptr;
    if (!list || !shooter || !record) return 0;
    const int32_t current = list->currentWeaponSlot;
    for (MV2WeaponRecord* w = list->first; w; w = w->next) {
        if (w->slot != current) continue;
        // Empty is tested before the reload, so the switch to bullets does not wait for the
        // countdown. The loop must stop after it: another empty record of the old slot would
        // switch a second time and send message 64 to the bullet gun.
        if (w->ammunition == 0) {
            if (IsController(shooter)) {
                SwitchToBullets(list, shooter);
                break;
            }
            continue;
        }
        if (w->reloadCountdown != 0) continue;
        // In game types 3 and 4, slots 0 and 5 do not fire above the water. Leaving before
        // FireRecord means neither ammunition nor reload is spent.
        if ((gMV2GameType == 3 || gMV2GameType == 4) && (current == 0 || current == 5) &&
            AboveWater(shooter))
            break;
        FireRecord(w, shooter, record, &made);
    }
    if (projectile) *projectile = made;
    return reinterpret_cast<intptr_t>(made);
}

MV2WeaponRecord* MV2GetCurrentWeapon(MV2Object* object) {
    auto* data = object ? static_cast<MV2SubData*>(object->privateData) : nullptr;
    // The private data is read as submarine data only if the type's block is large enough to hold
    // it; other objects have no weapon list.
    if (!data || !object->type || object->type->privateDataSize < sizeof(MV2SubData))
        return nullptr;
    for (MV2WeaponRecord* w = data->weapons.first; w; w = w->next)
        if (w->slot == data->weapons.currentWeaponSlot) return w;
    return nullptr;
}

intptr_t MV2WeaponSendMessage(MV2WeaponRecord* weapon, int32_t message, intptr_t p1, intptr_t p2) {
    if (!weapon) return 0;
    if (weapon->row && weapon->row->handler) return weapon->row->handler(weapon, message, p1, p2);
    return MV2StandardWeaponHandler(weapon, message, p1, p2);
}

// The fallback for rows without a handler and for messages a handler does not treat itself.
// Answers are written through p2, which may be null. Message 10 gets 0, so such a weapon fires by
// the generic path and does not turn its shot to the lock.
intptr_t MV2StandardWeaponHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t, intptr_t p2) {
    if (!weapon) return 0;
    switch (message) {
    case 13:
        // The count goes out through p2, while the return value tells whether the weapon uses
        // ammunition at all.
        if (p2) *reinterpret_cast<int32_t*>(p2) = weapon->ammunition;
        return weapon->row ? weapon->row->usesAmmunition : 0;
    case 57:
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {MV2GetWeaponIcon(weapon->slot), 0xff0000u};
        return 1;
    case 60:
        if (p2) {
            // Unlimited ammunition reads full; a maximum of 0 or less reads empty.
            float f = 1.0f;
            if (weapon->maximum != -1 || weapon->ammunition != -1)
                f = weapon->maximum > 0 ? float(weapon->ammunition) / float(weapon->maximum)
                                        : 0.0f;
            *reinterpret_cast<float*>(p2) = f;
        }
        return 1;
    case 61:
        if (auto* lock = reinterpret_cast<MV2LockOnState*>(p2)) {
            // Clears both lock bits, so a weapon without its own answer has neither reticle nor
            // automatic lock.
            lock->flags &= ~3u;
            lock->range = 100000.0f;
        }
        return 1;
    default: return 0;
    }
}

int32_t MV2GetCurrentWeaponAmmo(MV2Object* object, int32_t* ammo) {
    MV2WeaponRecord* w = MV2GetCurrentWeapon(object);
    // With no weapon, *ammo is left untouched. A 0 result can also mean a weapon that does not use
    // ammunition.
    if (!w) return 0;
    return int32_t(MV2WeaponSendMessage(w, 13, 0, reinterpret_cast<intptr_t>(ammo)));
}

float MV2GetCurrentWeaponAmmoFraction(MV2Object* object) {
    MV2WeaponRecord* w = MV2GetCurrentWeapon(object);
    float f = 0.0f;
    if (w) MV2WeaponSendMessage(w, 60, 0, reinterpret_cast<intptr_t>(&f));
    return f;
}

float MV2WeaponReach(int32_t slot) {
    switch (slot) {
    // The longest line runs to a corner: full reach ahead and the full spread on both cross axes,
    // hence spread squared twice under the root.
    case 9: return std::sqrt(kMV2ShotgunReach * kMV2ShotgunReach + 2.0f * kMV2ShotgunSpread * kMV2ShotgunSpread);
    case 10: return kMV2MachineGunReach;
    case 21: return kMV2BulletSpeed * kMV2BulletLife;
    case 4:
    case 11: return kMV2LaserReach;
    case 26: return kMV2HomingReach;
    default: return HUGE_VALF;
    }
}

int32_t MV2GetWeaponMuzzlePosition(MV2Object* object, float* position) {
    MV2WeaponRecord* w = MV2GetCurrentWeapon(object);
    if (!w) return 0;
    TvFrame* frame = MountFrame(w, object);
    // Uses the same frame a shot would leave from, or the object's own position when the mount has
    // none.
    MV2ShotPoint(frame ? TvFrameGetLTM(frame)->pos : object->matrix->pos, position);
    return 1;
}

void MV2DrawPlayerWeapon() {
    if (MV2WeaponRecord* w = MV2GetCurrentWeapon(MV2GetPlayerObject()))
        MV2WeaponSendMessage(w, 20, 0, 0);
}

void MV2SetDamageSource(MV2Object* source) {
    if (source) MV2SetObjectRef(&g_damageSource, source);
    else MV2ClearObjectRef(&g_damageSource);
}

MV2Object* MV2GetDamageSource() {
    return MV2GetObjectRef(&g_damageSource);
}

namespace {
// `object` when it is a player's craft in the match: this machine's controlled craft or a remote
// player's; else null.
MV2Object* MatchPlayerOf(MV2Object* object, MV2Object* controlled) {
    if (!object) return nullptr;
    return object == controlled || MV2NetFindRecordOfCraft(object) ? object : nullptr;
}
} // namespace

void MV2DamageObject(MV2Object* source, MV2Object* target, const float* hitPoint, float damage,
                     int32_t playSound) {
    if (!target) return;
    const int32_t targetType = MV2ShotTypeOf(target);
    if (source && MV2ShotTypeOf(source) == 186 && targetType == 186) return;
    MV2Object* controlled = MV2GetPlayerObject();
    if ((gMV2GameType == 3 || gMV2GameType == 4) && target == controlled) {
        // In a match a hit on the controlled craft counts double. Of the two reducing power-ups, 6
        // wins over 5: damage 10 becomes 20, then 10 with power-up 6 or about 13.3 with power-up
        // 5.
        damage *= 2.0f;
        if (MV2IsPowerUpActive(6)) damage *= 0.5f;
        else if (MV2IsPowerUpActive(5)) damage *= 0.6666667f;
        // The hit names its player as the craft's last attacker: the owner of the exploding shot
        // when one is set, else the source itself. A hit that names no player (the level, a
        // creature) leaves the player named before, whose hit counts for the kill only while it
        // is recent (MV2GetLastAttacker).
        if (MV2Object* by = MatchPlayerOf(MV2GetDamageSource(), controlled)) MV2SetLastAttacker(by);
        else if (MV2Object* from = MatchPlayerOf(source, controlled)) MV2SetLastAttacker(from);
        if (MV2NetRemotePlayer* remote = MV2NetFindRecordOfCraft(source)) {
            // A remote player's shot: its weapon's factor, its quad damage, and the new energy
            // goes back to it for its name tag.
            damage *= MV2GetMPWeaponDamage(source);
            // Multiplies on top of the steps above: 10 doubled to 20, with a weapon factor of 1,
            // makes 80.
            if (remote->powerUps & 0x10) damage *= 4.0f;
            // The energy is worked out here ahead of time, since the subtraction comes further
            // down. It has to follow all the factors, or the shooter would be told a wrong value.
            MV2NetSendEnergy(remote, target, target->energy - damage);
        } else if (source && source == controlled) {
            damage *= MV2GetMPWeaponDamage(source);
            if (MV2IsPowerUpActive(2)) damage *= 4.0f;
        }
    }
    if (playSound) {
        const uint32_t material = MV2ShotMaterialClass(target);
        static const char* const kNames[3] = {"WEAPONHITMETAL", "WEAPONHITMINERAL",
                                              "WEAPONHITBIOLOGICAL"};
        if (material < 3) MV2ShotPlayAt(target->matrix->pos, 1.0f, kNames[material], 1000);
    }
    if (IsPuppet(target)) {
        // Puppets get the damage in thousandths as a whole number, 2.5 as 2500, with the struck
        // part in p2. This differs from message 76 further down, which carries pointers. Their
        // energy is not changed here, and the kill steps below are skipped.
        const intptr_t scaled = intptr_t(damage * 1000.0f);
        MV2ObjectSendMessage(target, 76, scaled, PuppetPart(target, hitPoint));
        return;
    }
    // The energy before the hit makes a kill count once. With 5 energy, a hit of 8 leaves -3 and
    // runs the kill steps; the next hit finds -3 and returns. Damage without a source lowers the
    // energy but sends no message.
    const float before = target->energy;
    if (target->type && (target->type->words[7] & kMV2TypeCanDie)) target->energy -= damage;
    if (before < 0.0f || !source) return;
    // Exactly 0 energy still survives; only a value below it is a kill.
    const bool survives = target->energy >= 0.0f || CannotDie(target) || SurvivorType(targetType);
    const bool byController = source == controlled;
    const bool asSub = byController && controlled == MV2GetPlayerSub();
    if (survives) {
        if (byController) {
            // The hit point and the damage are passed as pointers to the caller's data and to a
            // local, so the receiver may read them only during the call.
            MV2ObjectSendMessage(target, 65, reinterpret_cast<intptr_t>(hitPoint),
                                 reinterpret_cast<intptr_t>(&damage));
            // Friendly-fire accounting applies only while the player controls the submarine
            // itself, and never to hits on that craft. Flag 8 is tested first, so a target with
            // both flags counts as 8.
            if (asSub && target != controlled) {
                if (target->flags & 8u) MV2FriendlyFireAddDamage(target, damage);
                else if (target->flags & 16u) MV2FriendlyFireDecaySlow(target, damage);
            }
        } else {
            MV2ObjectSendMessage(target, 76, reinterpret_cast<intptr_t>(&damage),
                                 reinterpret_cast<intptr_t>(source));
        }
        return;
    }
    MV2NotifyObjectScript(target, 13, 0, reinterpret_cast<intptr_t>(source));
    MV2NotifyScripts(source, 2, targetType);
    if (byController && target != controlled) {
        if (asSub) {
            if (target->flags & 8u) MV2FriendlyFireAddKill(target);
            else if (target->flags & 16u) MV2FriendlyFireDecayFast(target);
        }
        if (targetType == 56 || targetType == 70 || targetType == 397) MV2AddAwardCounter(0, 0, 1);
    }
}

intptr_t MV2MineLauncherHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1,
                                intptr_t p2) {
    if (message == 57) {
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {46, kHudStandard};
        return 1;
    }
    if (message != 10) return MV2StandardWeaponHandler(weapon, message, p1, p2);
    if (p1 == 1) return 1;
    const auto* record = reinterpret_cast<const MV2CreationRecord*>(p2);
    if (!weapon || !record || !record->matrix) return 1;
    MV2Object* shooter = record->owner;
    // FireRecord has already taken one unit, but each mine is counted below. With 3 left the count
    // goes to 2, back to 3, and three mines leave before the loop stops at 0.
    if (weapon->ammunition != -1) ++weapon->ammunition; // the generic path's unit comes back
    const TvMatrix& m = *record->matrix;
    // One random value serves the whole volley: offsets of 0.25 to 0.30 and an added speed of 0.2
    // to 0.4 on top of the shooter's velocity.
    const float r = float(PlatformRand() & 0x3ff) / 1023.0f;
    const float k = r * 0.05f + 0.25f;
    const TvV3d offsets[5] = {
        TvV3dScale(m.right, -k), {}, TvV3dScale(m.right, k), TvV3dScale(m.up, -k),
        TvV3dScale(m.up, k)};
    const TvV3d base = shooter && shooter->body ? shooter->body->velocity : TvV3d{};
    for (int32_t i = 0; i < 5; ++i) {
        if (weapon->ammunition == 0) break;
        // Subtracting the at axis sends the mines backwards along it, each leaning outwards by its
        // own offset; the second goes straight back.
        const TvV3d direction = MV2ShotUnit(TvV3dSub(offsets[i], m.at));
        TvV3d velocity = TvV3dAdd(TvV3dScale(direction, (r + 1.0f) * 0.2f), base);
        float position[3];
        MV2ShotPoint(TvV3dAdd(m.pos, offsets[i]), position);
        MV2Object* mine = MV2CreateObject(weapon->row ? weapon->row->shotType : 332, position, record);
        // A mine that could not be created costs no ammunition, and the loop tries the next one.
        if (!mine) continue;
        mine->aiCategory = 10;
        const MV2ObjectHandle handle = mine->handle;
        MV2ObjectSendMessage(mine, 12, 0, reinterpret_cast<intptr_t>(&velocity));
        if (MV2ObjectHandleAlive(handle))
            MV2ObjectSendMessage(mine, 15, 1, reinterpret_cast<intptr_t>(shooter));
        if (i == 0) MV2ShotPlayAt(m.pos, 1.0f, "BABYMINELAUNCH", 2000);
        if (weapon->ammunition != -1) --weapon->ammunition;
    }
    return 1;
}

intptr_t MV2DiscBombHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1, intptr_t p2) {
    // Answers no to the lock question, so the bomb keeps the shooter's velocity. The shot itself
    // falls to the standard handler, whose 0 lets FireRecord create it.
    if (message == 10 && p1 == 1) return 0;
    if (message == 57) {
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {29, kHudStandard};
        return 1;
    }
    return MV2StandardWeaponHandler(weapon, message, p1, p2);
}

intptr_t MV2LockOnlyLauncherHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1,
                                    intptr_t p2) {
    const bool mission39 = MV2GetCurrentMission() == 39;
    switch (message) {
    case 10:
        if (p1 == 1) return 0;
        // With a completed lock the 0 lets FireRecord create the projectile. Without one, the unit
        // already taken is given back and the 1 stops the generic path, so nothing leaves the
        // craft.
        if (MV2GetLockedTarget()) return 0;
        if (weapon && weapon->ammunition != -1) ++weapon->ammunition;
        return 1;
    case 57:
        if (p2)
            *reinterpret_cast<MV2WeaponIcon*>(p2) = {179, mission39 ? kHudStandard : 0xff0000u};
        return 1;
    case 61:
        if (auto* lock = reinterpret_cast<MV2LockOnState*>(p2)) {
            // The reticle lock is switched on in mission 39 only. Progress is read from the state,
            // not set: from 1.0 on, the capture size grows from 50 to 150.
            lock->flags = mission39 ? 1u : 0u;
            lock->captureSize = lock->progress >= 1.0f ? 150 : 50;
            lock->range = 250.0f;
        }
        return 1;
    default: return MV2StandardWeaponHandler(weapon, message, p1, p2);
    }
}
