// Pickups, power-ups, the multiplayer weapon values, the teleporter, the drops of a dead player,
// pickup model baking and the light level at an object.
#include "game/player/pickups.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/core/resources.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/intersect.h"
#include "engine/world/light.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "game/creatures/submarines.h"
#include "game/effects/primitives.h"
#include "game/missions/lightobject.h"
#include "game/missions/missionprops.h"
#include "game/multiplayer/multiplayer.h"
#include "game/objects/camera.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "platform/crt/crt.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"

namespace {

// The order of the entries is a contract. Grant turns pickup types 439 to 445 into indexes 0 to 6
// by subtracting 439, so 443 is entry 4. Entry 7 has pickup type 0 and is reached through the
// random pickup 446, whose own entry, the last, supplies its glow colour.
constexpr MV2PowerUp kPowerUps[kMV2PowerUps] = {
    {439, 21, 0, {0.9f, 0.0f, 0.0f}, 0, 0.0f},  {440, 22, 0, {1.0f, 0.2f, 0.0f}, 0, 0.0f},
    {441, 23, 24, {0.5f, 0.5f, 0.0f}, 0, 0.0f}, {442, 25, 26, {0.5f, 0.5f, 0.0f}, 0, 0.0f},
    {443, 27, 28, {0.0f, 0.5f, 0.5f}, 0, 0.0f}, {444, 30, 31, {0.0f, 0.4f, 0.0f}, 0, 0.0f},
    {445, 29, 31, {0.0f, 0.6f, 0.0f}, 0, 0.0f}, {0, 32, 33, {0.0f, 0.0f, 0.0f}, 0, 0.0f},
    {446, 0, 0, {0.5f, 0.5f, 0.5f}, 0, 0.0f},
};
// The working copy of the table. The active flags and remaining times change here, and there is
// one set for the whole module, not one for each craft.
MV2PowerUp g_powerUps[kMV2PowerUps] = {
    kPowerUps[0], kPowerUps[1], kPowerUps[2], kPowerUps[3], kPowerUps[4],
    kPowerUps[5], kPowerUps[6], kPowerUps[7], kPowerUps[8],
};

// The rows' weapon slots and the pickups of each (weapon, ammunition).
constexpr int32_t kRowSlots[kMV2MPWeaponRows] = {0, 5, 9, 10, 27, 21};
// Both lists run parallel to the first five values of kRowSlots, so one index ties a weapon, its
// ammunition and its slot together. Index 3, for example, is pickup 454, ammunition 459 and slot
// 10. A change to the order of one list must be made in all three.
constexpr int32_t kWeaponPickups[5] = {447, 448, 453, 454, 455};
constexpr int32_t kAmmoPickups[5] = {456, 457, 458, 459, 460};
// The machine gun (row 3) has lines of its own after the host's closing line, so that taking it
// or its rounds says so too; the bullet gun (row 5) has no pickup.
MV2MPWeaponRow g_weapons[kMV2MPWeaponRows] = {
    {11, 17, 1.0f, 0, 0, {0, 0, 0, 0}}, {12, 18, 1.0f, 0, 0, {0, 0, 0, 0}},
    {13, 19, 1.0f, 0, 0, {0, 0, 0, 0}}, {35, 36, 1.0f, 0, 0, {0, 0, 0, 0}},
    {14, 20, 1.0f, 0, 0, {0, 0, 0, 0}}, {0, 0, 1.0f, 0, 0, {0, 0, 0, 0}},
};

// The shine cache: the nearest shining pickup of a frame gets its environment mapping redone.
struct ShineSlot {
    // Borrowed, not owned. The pickup's delete message clears a slot that still names its clump.
    TpClump* clump;
    float distance;
};
constexpr int32_t kShineSlots = 7;
constexpr int32_t kShineSlot = 3; // the only slot in use

// Shared by pickups and teleporters: the heads of two doubly linked lists of private data, one
// count of users for the drawing hook, and the shine cache. The shine distances start at FLT_MAX
// so that the first candidate is accepted whatever its distance.
struct PickupModule {
    MV2PickupData* pickups;
    MV2TeleporterData* teleporters;
    int32_t users;
    ShineSlot shine[kShineSlots];
};
PickupModule g_module = {nullptr, nullptr, 0, {{nullptr, FLT_MAX}, {nullptr, FLT_MAX},
                         {nullptr, FLT_MAX}, {nullptr, FLT_MAX}, {nullptr, FLT_MAX},
                         {nullptr, FLT_MAX}, {nullptr, FLT_MAX}}};

TvFrame* AtomicFrame(TpAtomic* atomic) {
    return atomic ? atomic->object.frame : nullptr;
}

bool Multiplayer() {
    return gMV2GameType == 3 || gMV2GameType == 4;
}

// A slot that is not listed falls back to row 0, so the result can index g_weapons without a
// check. Slot 27 gives row 4, and slot 7 gives row 0.
int32_t RowOfSlot(int32_t slot) {
    for (int32_t r = 0; r < kMV2MPWeaponRows; ++r)
        if (kRowSlots[r] == slot) return r;
    return 0;
}

// The test against 0 keeps an object of type 0 from matching entry 7, which has no pickup of its
// own. The answer -1 also serves as the test for "not a power-up".
int32_t PowerUpOfType(int32_t type) {
    for (int32_t i = 0; i < kMV2PowerUps; ++i)
        if (g_powerUps[i].pickupType == type && type != 0) return i;
    return -1;
}

void ShowLine(int32_t line) {
    if (line) MV2NetShowMessage(line);
}

// The size check comes before the cast because objects of other types carry smaller private data,
// which must not be read as craft data. Callers have to expect null.
MV2SubData* CraftData(MV2Object* object) {
    if (!object || !object->type || object->type->privateDataSize < sizeof(MV2SubData))
        return nullptr;
    return static_cast<MV2SubData*>(object->privateData);
}

MV2WeaponRecord* HeldWeapon(MV2Object* collector, int32_t slot) {
    MV2SubData* data = CraftData(collector);
    if (!data) return nullptr;
    for (MV2WeaponRecord* w = data->weapons.first; w; w = w->next)
        if (w->slot == slot) return w;
    return nullptr;
}

// The ammunition limit depends on the collector's craft type: types 67, 1 and 84 have columns of
// their own, and the rest share column 0.
int32_t MaximumFor(const MV2MPWeaponRow& row, MV2Object* collector) {
    switch (MV2ShotTypeOf(collector)) {
    case 67: return row.maximum[1];
    case 1: return row.maximum[2];
    case 84: return row.maximum[3];
    default: return row.maximum[0];
    }
}

// The hook's users: the first pickup or teleporter adds it, the last removes it.
void Glow(TvCamera* camera);
void Shine(TvCamera* camera);
// A single hook draws both lists, so both kinds of object share the count. Each AddUser needs
// exactly one DropUser; otherwise the hook goes while objects still need it, or stays after the
// last one.
void AddUser() {
    if (g_module.users++ == 0) MV2AddEffectHook("pickups", Shine, nullptr, Glow);
}
void DropUser() {
    if (g_module.users > 0 && --g_module.users == 0) MV2RemoveEffectHook("pickups");
}

// New items go in at the head, so the lists run from newest to oldest. A null previous pointer
// marks the head, which Unlink relies on.
template <typename T> void Link(T*& head, T* item) {
    item->previous = nullptr;
    item->next = head;
    if (head) head->previous = item;
    head = item;
}

// An item with no previous pointer moves the head only if it really is the head, so unlinking an
// item that is already out leaves the list as it was. Clearing both pointers at the end is what
// makes this hold.
template <typename T> void Unlink(T*& head, T* item) {
    if (item->previous) item->previous->next = item->next;
    else if (head == item) head = item->next;
    if (item->next) item->next->previous = item->previous;
    item->next = item->previous = nullptr;
}

TvV3d CameraPosition() {
    return gMV2MainCamera && gMV2MainCamera->object.frame
               ? TvFrameGetLTM(gMV2MainCamera->object.frame)->pos
               : TvV3d{};
}

// With no camera given, everything counts as visible, so a missing camera leads to extra drawing
// and not to missing effects.
bool InView(TvCamera* camera, const TvV3d& centre, float radius) {
    const TvSphere sphere{centre, radius};
    return !camera || TvCameraFrustumTestSphere(camera, &sphere) != kTvSphereOutside;
}

void DrawTeleporter(TvCamera* camera, const MV2TeleporterData* t) {
    const TvV3d pos = t->object->matrix->pos;
    TpAtomic* root = t->object->clump ? MV2FindRootAtomic(t->object->clump) : nullptr;
    const TvSphere* bound = root ? TpAtomicGetWorldBoundingSphere(root) : nullptr;
    if (!InView(camera, bound ? bound->center : pos, 2.5f)) return;
    // The size is drawn at random on each call, which makes the central glow flicker.
    MV2DrawCorona(&pos, MV2RandomUnit() * 1.25f, 1.0f, 1.0f, 0.0f);
    for (const MV2TeleporterMote& m : t->motes) {
        // Each mote drifts out along its direction while turning about its axis.
        const TvV3d a = TvV3dScale({m.a[0], m.a[1], m.a[2]}, m.life * 1.25f);
        // Life counts down, so the offset shrinks and the mote closes in on the centre. At life
        // 0.5 it stands 0.625 times its direction away, turned by 30 degrees, and the sine below
        // is near its peak. Close to life 0 the sine is almost 0, so the old mote has faded out
        // before it is replaced.
        const TvV3d axis{m.b[0], m.b[1], m.b[2]};
        TvMatrix turn;
        TvMatrixSetIdentity(&turn);
        TvMatrixRotate(&turn, &axis, m.life * 60.0f, kTvCombineReplace);
        TvV3d point;
        TvV3dTransformVectors(&point, &a, 1, &turn);
        point = TvV3dAdd(point, pos);
        const float s = std::sin(m.life * 3.14f);
        MV2DrawCorona(&point, 0.3125f, 0.8f * s, 0.4f * s, 0.0f);
    }
}

void Glow(TvCamera* camera) {
    for (MV2TeleporterData* t = g_module.teleporters; t; t = t->next)
        if (t->object->matrix) DrawTeleporter(camera, t);
    // Each power-up pickup draws its glowing part, hidden from the world pass, and glows in its
    // entry's colour.
    for (MV2PickupData* p = g_module.pickups; p; p = p->next) {
        // Pickups that are not power-ups, such as weapons and ammunition, give -1 here and get no
        // corona.
        const int32_t entry = PowerUpOfType(MV2ShotTypeOf(p->object));
        if (entry < 0 || !p->object->matrix) continue;
        TpAtomic* glow = p->object->clump ? MV2FindAtomicByTag(p->object->clump, 3) : nullptr;
        const TvSphere* bound = glow ? TpAtomicGetWorldBoundingSphere(glow) : nullptr;
        if (bound && InView(camera, bound->center, bound->radius)) {
            // The part with tag 3 has its flags at 0 outside this call so that the world pass
            // leaves it out. The render flag is set just for this one draw and must be taken off
            // again, or the part would be drawn twice.
            TpAtomicSetFlags(glow, kTpAtomicRender);
            TpAtomicRender(glow);
            TpAtomicSetFlags(glow, 0);
        }
        const float* c = g_powerUps[entry].colour;
        MV2DrawCorona(&p->object->matrix->pos, 2.0f, c[0], c[1], c[2]);
    }
}

void ClearShine(ShineSlot& slot) {
    slot.clump = nullptr;
    slot.distance = FLT_MAX;
}

// Once a frame: the cached pickups' shine follows the camera, and their geometry is instanced
// afresh with the new texture coordinates.
void Shine(TvCamera*) {
    for (ShineSlot& slot : g_module.shine) {
        if (!slot.clump) continue;
        MV2SetEnvMapTexCoords(MV2FindRootAtomic(slot.clump));
        // The instanced data holds the old texture coordinates. Freeing it makes the next render
        // build it again, and the pointer is nulled so that the freed entry is not used or freed a
        // second time.
        if (TpAtomic* first = MV2GetFirstAtomic(slot.clump); first && first->instancedData) {
            TvResourcesFreeResEntry(first->instancedData);
            first->instancedData = nullptr;
        }
        // Emptying the slot starts the search for the nearest pickup afresh. A pickup keeps its
        // place only by entering itself again from Animate.
        ClearShine(slot);
    }
}

// Turns the frame of an atomic about its own up vector by `degrees`, its position kept.
void Spin(TpAtomic* atomic, float degrees) {
    if (!atomic) return;
    TvFrame* frame = AtomicFrame(atomic);
    if (!frame) return;
    TvMatrix* m = TvFrameGetMatrix(frame);
    MV2RotateMatrixInPlace(m, &m->up, degrees, 2);
    TvFrameUpdateObjects(frame);
}

void Animate(MV2Object* pickup) {
    TpClump* clump = pickup->clump;
    if (!clump) return;
    if (TpAtomic* face = MV2FindAtomicByTag(clump, 2)) {
        if (TvFrame* frame = AtomicFrame(face)) {
            // Builds a frame that faces the camera: at points from the pickup to the camera, right
            // is the cross product of the camera's up and at, and up is then recomputed from those
            // two. The recomputed up makes the three axes perpendicular even when the camera's up
            // is tilted against the line of sight.
            TvMatrix* m = TvFrameGetMatrix(frame);
            m->at = MV2ShotUnit(TvV3dSub(CameraPosition(), pickup->matrix->pos));
            m->up = gMV2MainCamera && gMV2MainCamera->object.frame
                        ? TvFrameGetLTM(gMV2MainCamera->object.frame)->up
                        : TvV3d{0.0f, 1.0f, 0.0f};
            m->right = MV2ShotUnit(TvV3dCross(m->up, m->at));
            m->up = TvV3dCross(m->at, m->right);
            TvFrameUpdateObjects(frame);
        }
    }
    const bool powerUp = PowerUpOfType(MV2ShotTypeOf(pickup)) >= 0;
    TpAtomic* spinning = powerUp ? MV2FindAtomicByTag(clump, 3) : MV2FindRootAtomic(clump);
    // Type 452 is the one that shines. Each such pickup offers its distance and replaces a farther
    // one, so after all updates the slot holds the nearest.
    if (MV2ShotTypeOf(pickup) == 452) {
        ShineSlot& slot = g_module.shine[kShineSlot];
        const float distance = MV2ShotLength(TvV3dSub(CameraPosition(), pickup->matrix->pos));
        if (distance <= slot.distance) slot = {clump, distance};
    }
    // 120 degrees a second is a full turn in three seconds, whatever the frame rate. The part with
    // tag 4 turns the opposite way to the main part.
    const float degrees = 120.0f * MV2ShotFrameSeconds();
    Spin(spinning, -degrees);
    Spin(MV2FindAtomicByTag(clump, 4), degrees);
}

// What the collector gets for a pickup of the type; 0 when it is refused.
int32_t Grant(MV2Object* collector, int32_t type) {
    // A nonzero result means the pickup is used up; on 0 it stays in the world. For type 446 the
    // mask picks 0 to 7, so the random pickup cannot choose its own entry 8. If it rolls an energy
    // entry for a craft with full energy it is refused, and the next update in reach rolls again.
    if (type >= 439 && type <= 445) return MV2ApplyPowerUp(collector, type - 439);
    if (type == 446) return MV2ApplyPowerUp(collector, TvRandom() & 7);
    for (int32_t i = 0; i < 5; ++i) {
        if (type == kWeaponPickups[i]) return MV2GiveWeapon(collector, kRowSlots[i]);
        if (type == kAmmoPickups[i]) return MV2GiveAmmo(collector, kRowSlots[i]);
    }
    // The values sent, 9 and 12, are the tool kinds that MV2DropPickups looks for when it turns
    // tools back into pickups 449 and 452.
    if (type == 449 || type == 452) {
        MV2ObjectSendMessage(collector, 48, type == 449 ? 9 : 12, 0);
        ShowLine(type == 449 ? 16 : 15);
        return 1;
    }
    return 0;
}

void CreateGlowLight(MV2Object* pickup, MV2PickupData* d, int32_t entry) {
    float position[3];
    MV2ShotPoint(pickup->matrix->pos, position);
    MV2Object* light = MV2CreateObject(69, position, nullptr);
    if (!light) return;
    if (auto* l = static_cast<MV2LightObjectData*>(light->privateData)) {
        l->red = g_powerUps[entry].colour[0];
        l->green = g_powerUps[entry].colour[1];
        l->blue = g_powerUps[entry].colour[2];
        l->radius = 3.0f;
        l->glowSize = 0.5f;
        l->blinkPeriod = 0;
        l->blinkLeft = 0;
        // Clears bits 1 to 5 and 7 to 10, then sets bits 6 and 11. The other flag bits keep the
        // values they were created with.
        l->flags = (l->flags & ~(0x3Eu | 0x780u)) | 0x40u | 0x800u;
    }
    d->light = light;
    // The handle is stored beside the pointer because the light may go before the pickup does. The
    // delete message checks the handle before it touches the light.
    MV2ObjectSendMessage(light, 17, 0, reinterpret_cast<intptr_t>(&d->lightHandle));
    MV2ObjectSendMessage(light, 11, 1, 0);
}

// A spot near the object that the world line from it reaches freely; false after ten tries.
bool DropSpot(MV2Object* object, TvV3d* out) {
    static const TvV3d kOffsets[6] = {{0, 0, 0.5f},  {0, 0, -0.5f}, {0.5f, 0, 0},
                                      {-0.5f, 0, 0}, {0, 0.5f, 0},  {0, -0.5f, 0}};
    const TvV3d from = object->matrix->pos;
    for (int32_t i = 0; i < 10; ++i) {
        TvV3d v;
        MV2RandomDirection(&v);
        v.x *= MV2RandomUnit();
        v.y *= MV2RandomUnit();
        v.z *= MV2RandomUnit();
        // Each try adds one of six half-unit steps along an axis to a random vector, so the spots
        // scatter around the object. The trace leaves out the object itself, since the line starts
        // inside it. The output is written only on success.
        const TvV3d spot = TvV3dAdd(TvV3dAdd(v, kOffsets[uint32_t(TvRandom()) % 6u]), from);
        TvV3d hit;
        if (!MV2TraceLine(TpWorldGetCurrent(), &from, &spot, &hit, nullptr, nullptr, nullptr,
                          object)) {
            *out = spot;
            return true;
        }
    }
    return false;
}

// If no free spot is found the drop is skipped, so a craft wedged into a tight place may leave
// fewer pickups behind.
void Drop(MV2Object* object, int32_t type) {
    TvV3d spot;
    if (!DropSpot(object, &spot)) return;
    float position[3];
    MV2ShotPoint(spot, position);
    MV2NetRequestObject(type, position);
}

void NewMote(MV2TeleporterMote& m) {
    m.life = MV2RandomUnit();
    TvV3d a, b;
    MV2RandomDirection(&a);
    MV2RandomDirection(&b);
    MV2ShotPoint(a, m.a);
    MV2ShotPoint(b, m.b);
}

MV2TeleporterData* Destination(MV2TeleporterData* from) {
    // A nonzero link leads to the first other teleporter with the same link. If there is none, the
    // loop ends with the tail of the list, which is returned instead.
    if (from->link != 0) {
        MV2TeleporterData* last = from;
        for (MV2TeleporterData* t = g_module.teleporters; t; t = t->next) {
            if (t != from && t->link == from->link) return t;
            last = t;
        }
        return last;
    }
    int32_t count = 0;
    for (MV2TeleporterData* t = g_module.teleporters; t; t = t->next)
        ++count;
    if (count == 0) return from;
    // Without a link the choice is random. If it falls on the starting teleporter, the index is
    // mirrored: with four teleporters, index 1 becomes index 2. A lone teleporter leads back to
    // itself.
    int32_t p = int32_t(uint32_t(TvRandom()) % uint32_t(count));
    auto at = [](int32_t index) {
        MV2TeleporterData* t = g_module.teleporters;
        while (t && index-- > 0) t = t->next;
        return t;
    };
    MV2TeleporterData* t = at(p);
    if (t == from) t = at(count - 1 - p);
    return t ? t : from;
}

void Teleport(MV2Object* player, MV2TeleporterData* to) {
    const TvMatrix* dest = to->object->matrix;
    const float speed = player->body ? MV2ShotLength(player->body->velocity) : 0.0f;
    // The player comes out slightly in front of the destination and moving away from it. The
    // teleporter handler fires only when the velocity does not point away, so this keeps the
    // destination from sending the player on at once. The added 0.1 matters for a craft at rest: a
    // zero velocity would pass that test.
    const TvV3d position = TvV3dAdd(dest->pos, TvV3dScale(dest->at, 0.05f));
    if (player->body) {
        player->body->velocity = TvV3dScale(dest->at, speed + 0.1f);
        player->body->angularVelocity = {};
    }
    player->matrix->right = dest->right;
    player->matrix->up = dest->up;
    player->matrix->at = dest->at;
    float at[3];
    MV2ShotPoint(position, at);
    MV2ObjectSendMessage(player, 83, 0, reinterpret_cast<intptr_t>(at));
    if (Multiplayer()) MV2NetSendObjectMove(player, &position);
    MV2ShotPlayAt(position, 1.0f, "MPTELEPORT", 0);
}

} // namespace

MV2PowerUp* MV2GetPowerUp(int32_t index) {
    return index >= 0 && index < kMV2PowerUps ? &g_powerUps[index] : nullptr;
}

MV2MPWeaponRow* MV2GetMPWeaponRow(int32_t row) {
    return row >= 0 && row < kMV2MPWeaponRows ? &g_weapons[row] : nullptr;
}

// The first line is a heading and is skipped; each further line fills one row in table order. The
// name column is read past, not compared. "x,2.5,100,50,200,300,400,500" gives damage 2.5, 100
// rounds at first, 50 for each pickup and the four maxima. Values that are missing or cannot be
// read keep what the row held before.
void MV2ParseMPWeapons(const char* text, size_t size) {
    // Lines as a bounded line read gives them: at most 255 characters, the newline kept.
    size_t at = 0;
    auto nextLine = [&](char* line) {
        if (at >= size) return false;
        size_t n = 0;
        // At most 255 characters leave room for the closing zero in the caller's 256. The rest of
        // a longer line comes back as the next line and would be taken for the next row.
        while (at < size && n < 255) {
            const char c = text[at++];
            line[n++] = c;
            if (c == '\n') break;
        }
        line[n] = 0;
        return true;
    };
    char line[256];
    if (!nextLine(line)) return;
    for (MV2MPWeaponRow& row : g_weapons) {
        if (!nextLine(line)) return;
        std::sscanf(line, "%*[^,],%f,%d,%d,%d,%d,%d,%d\n", &row.damage, &row.initialAmmunition,
                    &row.ammunitionPerPickup, &row.maximum[0], &row.maximum[1], &row.maximum[2],
                    &row.maximum[3]);
    }
}

void MV2LoadMPWeapons() {
    // The power-ups are switched off before the file is looked for, so this happens even when the
    // file is missing and the weapon table keeps its present values.
    for (MV2PowerUp& p : g_powerUps)
        p.active = 0;
    TvFileInterface* files = TvEngineGetFileInterface();
    if (!files || !files->open || !files->readLine) return;
    void* f = files->open("data/mpweapon.csv", "r");
    if (!f) return;
    // The file is read line by line into one bounded text, then parsed in the C locale.
    char text[7 * 256];
    size_t size = 0;
    char line[256];
    for (int32_t i = 0; i < 7 && files->readLine(line, 256, f); ++i) {
        const size_t n = std::strlen(line);
        std::memcpy(text + size, line, n);
        size += n;
        // A last line without a newline gets one, so that the parser sees separate lines. The test
        // for zero length comes first because line[n - 1] would otherwise read before the buffer.
        if (n == 0 || line[n - 1] != '\n') text[size++] = '\n';
    }
    files->close(f);
    MV2ParseMPWeapons(text, size);
}

float MV2GetMPWeaponDamage(MV2Object* object) {
    MV2SubData* data = CraftData(object);
    // An object without craft data is treated as holding slot 0, and slots outside the table also
    // use the damage of row 0.
    return g_weapons[RowOfSlot(data ? data->weapons.currentWeaponSlot : 0)].damage;
}

void MV2UpdatePowerUps() {
    for (MV2PowerUp& p : g_powerUps) {
        if (!p.active) continue;
        p.timeLeft -= MV2ShotFrameSeconds();
        if (p.timeLeft < 0.0f) {
            p.active = 0;
            ShowLine(p.expiryLine);
        }
    }
}

int32_t MV2IsPowerUpActive(int32_t index) {
    return index >= 0 && index < kMV2PowerUps ? g_powerUps[index].active : 0;
}

int32_t MV2GetMPPickupMask() {
    int32_t mask = 0;
    // Bit i stands for entry i, so entries 2 and 5 active together give 4 + 32 = 36.
    for (int32_t i = 0; i < kMV2PowerUps; ++i)
        if (g_powerUps[i].active) mask |= 1 << i;
    return mask;
}

int32_t MV2ApplyPowerUp(MV2Object* collector, int32_t index) {
    if (!collector || index < 0 || index >= kMV2PowerUps) return 0;
    MV2PowerUp& p = g_powerUps[index];
    if (index <= 1) {
        const float initial = collector->type ? MV2TypeFloat(collector->type, 1) : 0.0f;
        // Energy is compared after rounding to the nearest whole number, so a craft that is full
        // to the nearest unit does not waste the pickup. With a full value of 100, 99.5 is
        // refused, while 99.4 is accepted and capped at 100. Entry 0 restores a sixth of the full
        // value and entry 1 a half.
        if (std::trunc(collector->energy + 0.5f) >= initial) return 0;
        collector->energy += initial * (index == 0 ? 0.16666667f : 0.5f);
        if (collector->energy > initial) collector->energy = initial;
    } else {
        // Collecting an entry that is already running sets its time back to the full 20 seconds,
        // or 5 for entry 7; the times do not add up.
        p.active = 1;
        p.timeLeft = index == 7 ? 5.0f : 20.0f;
    }
    ShowLine(p.collectLine);
    return 1;
}

int32_t MV2GiveWeapon(MV2Object* collector, int32_t slot) {
    // A weapon already held counts as ammunition, so it can be refused when that weapon is full.
    if (HeldWeapon(collector, slot)) return MV2GiveAmmo(collector, slot);
    MV2ObjectSendMessage(collector, 21, slot, 0);
    // The record is looked up again because message 21 is what asks the collector to add the
    // weapon. Ammunition and limit can be set only once the record exists.
    if (MV2WeaponRecord* w = HeldWeapon(collector, slot)) {
        const MV2MPWeaponRow& row = g_weapons[RowOfSlot(slot)];
        w->ammunition = row.initialAmmunition;
        w->maximum = MaximumFor(row, collector);
        ShowLine(row.weaponLine);
    }
    return 1;
}

int32_t MV2GiveAmmo(MV2Object* collector, int32_t slot) {
    MV2WeaponRecord* w = HeldWeapon(collector, slot);
    // A full weapon refuses the rounds and the pickup stays. Below the limit the surplus is lost:
    // with 180 rounds, a limit of 200 and 50 in the pickup, the weapon ends at 200.
    if (!w || w->ammunition >= w->maximum) return 0;
    const MV2MPWeaponRow& row = g_weapons[RowOfSlot(slot)];
    w->ammunition += row.ammunitionPerPickup;
    if (w->ammunition > w->maximum) w->ammunition = w->maximum;
    ShowLine(row.ammunitionLine);
    return 1;
}

void MV2DropPickups(MV2Object* object) {
    if (!object || !object->matrix) return;
    for (MV2PowerUp& p : g_powerUps)
        if (p.pickupType && p.active) Drop(object, p.pickupType);
    // Runs after the drops, since they depend on the active flags. The entries end without their
    // expiry lines, and entry 7, which has no pickup type, is cleared without leaving anything.
    for (MV2PowerUp& p : g_powerUps)
        p.active = 0;
    MV2SubData* data = CraftData(object);
    if (!data) return;
    TvV3d spot;
    if (DropSpot(object, &spot)) {
        for (int32_t i = 0; i < 5; ++i)
            if (data->weapons.currentWeaponSlot == kRowSlots[i]) {
                float position[3];
                MV2ShotPoint(spot, position);
                MV2NetRequestObject(kWeaponPickups[i], position);
            }
    }
    for (MV2Tool* t = data->tools.first; t; t = t->next) {
        if (t->kind == 9) Drop(object, 449);
        else if (t->kind == 12) Drop(object, 452);
    }
}

intptr_t MV2PickupHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    auto* d = static_cast<MV2PickupData*>(object->privateData);
    switch (message) {
    case 96: return MV2ShotAnswerSize(p2, sizeof(MV2PickupData));
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        if (!d) return result;
        *d = MV2PickupData{};
        // In multiplayer the host alone asks for a network id. It comes back through message 100,
        // which stores it in this private data, so the reset above has to come first or it would
        // wipe the id.
        if (Multiplayer() && gMV2NetHost)
            MV2ObjectSendMessage(object, 100, intptr_t(MV2NetSpawnObject(MV2ShotTypeOf(object), object)), 0);
        d->object = object;
        Link(g_module.pickups, d);
        AddUser();
        const int32_t entry = PowerUpOfType(MV2ShotTypeOf(object));
        if (entry >= 0 && object->matrix) CreateGlowLight(object, d, entry);
        if (object->clump) {
            // A pickup stops no shot. A remote player's shot is played here from its craft as this
            // machine shows it, a state's interval and the smoothing behind where it fired, so the
            // pickups that pile where players fight lie in the way of a shot on one machine and
            // not on the other. It is drawn, and collected by its distance alone.
            MV2SetAllAtomicFlags(object->clump, kTpAtomicRender);
            if (object->clump->frame) TvFrameUpdateObjects(object->clump->frame);
            // Must follow the call that makes all parts visible. Part 3 is drawn by Glow instead.
            if (TpAtomic* a = MV2FindAtomicByTag(object->clump, 5)) TpAtomicSetFlags(a, 0);
            if (TpAtomic* a = MV2FindAtomicByTag(object->clump, 3)) TpAtomicSetFlags(a, 0);
        }
        return result;
    }
    case 4:
        // The owner check, with the pointer cleared at the end, lets the clean-up run once. A
        // second pass would lower the shared user count again and could remove the hook too early.
        if (d && d->object == object) {
            // A cached shine must not outlive its clump.
            for (ShineSlot& slot : g_module.shine)
                if (object->clump && slot.clump == object->clump) ClearShine(slot);
            Unlink(g_module.pickups, d);
            DropUser();
            if (d->light && MV2ObjectHandleAlive(d->lightHandle)) MV2ObjectSendMessage(d->light, 4, 0, 0);
            d->object = nullptr;
        }
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 99: return d ? intptr_t(d->netId) : 0;
    case 100:
        if (d) d->netId = uint32_t(p1);
        return 1;
    case 2: {
        MV2Object* player = MV2GetPlayerObject();
        // Grant has to stay last in this condition because it changes the player; the distance is
        // tested before anything is given. After success the network removal goes out while the
        // object still exists, and the handler returns without the default update because the
        // object has been told to delete itself.
        if (player && player->matrix && object->matrix &&
            MV2ShotLength(TvV3dSub(player->matrix->pos, object->matrix->pos)) < 1.0f &&
            Grant(player, MV2ShotTypeOf(object))) {
            MV2ShotPlayAt(player->matrix->pos, 1.0f, "MPPICKUP", 0);
            if (Multiplayer()) MV2NetRemoveObject(object);
            MV2ObjectSendMessage(object, 4, 0, 0);
            return 1;
        }
        if (object->matrix) Animate(object);
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    }
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2TeleporterHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    auto* d = static_cast<MV2TeleporterData*>(object->privateData);
    switch (message) {
    case 96: return MV2ShotAnswerSize(p2, sizeof(MV2TeleporterData));
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        if (!d) return result;
        *d = MV2TeleporterData{};
        d->object = object;
        Link(g_module.teleporters, d);
        AddUser();
        // The link id is the level data's value word; it is used up here.
        float value;
        // The word holds the bits of a float, so it is copied and not converted. The range check
        // keeps the cast within 32 bits: 3.0 gives link 3, while an infinite or huge value gives
        // 0, which means a random destination.
        std::memcpy(&value, &object->typeWord68, sizeof value);
        d->link = std::isfinite(value) && std::fabs(value) < 2e9f ? int32_t(value) : 0;
        object->typeWord68 = 0;
        // The model itself is not rendered; what shows are the coronas from DrawTeleporter, which
        // still uses the root part for its bounding sphere.
        if (object->clump) MV2SetAllAtomicFlags(object->clump, 0);
        for (MV2TeleporterMote& m : d->motes)
            NewMote(m);
        return result;
    }
    case 4:
        if (d && d->object == object) {
            Unlink(g_module.teleporters, d);
            DropUser();
            MV2StopObjectSound(object, MV2ShotSound("PLUTORODHUM"), &d->sound);
            d->object = nullptr;
        }
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 2: {
        if (!d || !object->matrix) return MV2ObjectDefaultHandler(object, 2, p1, p2);
        MV2Object* player = MV2GetPlayerObject();
        if (player && player->matrix) {
            // The dot product with the vector towards the teleporter is negative when the player
            // is leaving, so a craft that has just arrived can fly out of the 1.25 radius
            // undisturbed.
            const TvV3d toTeleporter = TvV3dSub(object->matrix->pos, player->matrix->pos);
            const TvV3d velocity = player->body ? player->body->velocity : TvV3d{};
            if (MV2ShotLength(toTeleporter) < 1.25f && TvV3dDot(velocity, toTeleporter) >= 0.0f)
                Teleport(player, Destination(d));
        }
        for (MV2TeleporterMote& m : d->motes) {
            m.life -= MV2ShotFrameSeconds();
            if (m.life < 0.0f) NewMote(m);
        }
        MV2StartObjectSound(object, MV2ShotSound("PLUTORODHUM"), &d->sound, 0, 0);
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    }
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

namespace {

// Bakes the frame's world rotation into the vertices and normals and then resets the frame, so the
// model looks the same with an identity frame. The translation is removed first, so points are
// only turned. Geometry with three vertices or fewer is left alone. Returning the atomic keeps the
// iteration going; null would end it.
TpAtomic* Flatten(TpAtomic* atomic, void*) {
    TpGeometry* g = TpAtomicGetGeometry(atomic);
    TvFrame* frame = AtomicFrame(atomic);
    if (!g || !frame || g->numVertices <= 3) return atomic;
    if (!TpGeometryLock(g, kTpLockVertices | kTpLockNormals)) return atomic;
    TvMatrix turn = *TvFrameGetLTM(frame);
    turn.pos = {};
    if (TpMorphTarget* m = TpGeometryGetMorphTarget(g, 0)) {
        TvV3dTransformVectors(m->vertices, m->vertices, g->numVertices, &turn);
        if (m->normals) TvV3dTransformVectors(m->normals, m->normals, g->numVertices, &turn);
    }
    TpGeometryUnlock(g);
    TvMatrixSetIdentity(TvFrameGetMatrix(frame));
    TvFrameUpdateObjects(frame);
    return atomic;
}

} // namespace

void MV2BakePickupModel(TpClump* clump, int32_t type) {
    if (!clump) return;
    TpAtomic* root = MV2FindRootAtomic(clump);
    if (TvFrame* frame = root ? AtomicFrame(root) : nullptr) {
        TvMatrix* m = TvFrameGetMatrix(frame);
        // The upright turn depends on the type: 90 degrees below 447, none for 452 and -90 for the
        // others, so 448 gets -90. It is applied before Flatten so that it ends up in the
        // vertices.
        const float degrees = type < 447 ? 90.0f : type == 452 ? 0.0f : -90.0f;
        if (degrees != 0.0f) MV2RotateMatrixInPlace(m, &m->right, degrees, 2);
        TvFrameUpdateObjects(frame);
    }
    TpClumpForAllAtomics(clump, Flatten, nullptr);
    // The root's rotation went into the vertices through the world matrices, so it is reset here;
    // left in place it would be applied a second time. Only the position is kept.
    if (TvFrame* frame = MV2GetRootFrame(clump)) {
        TvMatrix* m = TvFrameGetMatrix(frame);
        const TvV3d pos = m->pos;
        TvMatrixSetIdentity(m);
        m->pos = pos;
        TvFrameUpdateObjects(frame);
    }
}

namespace {

struct Brightness {
    TvV3d at;
    float rgb[3];
    TpWorldSector* sector;
};

// Returning null stops the search at the first sector that contains the point.
TpWorldSector* FirstSector(TpIntersection*, TpWorldSector* sector, void* data) {
    static_cast<Brightness*>(data)->sector = sector;
    return nullptr;
}

TpLight* AddLight(TpLight* light, void* data) {
    auto* b = static_cast<Brightness*>(data);
    if (!(light->object.object.flags & (kTpLightAtomics | kTpLightWorld))) return light;
    float weight = 1.0f;
    if (TpLightGetType(light) >= kTpLightFirstLocal) {
        const TvV3d pos = light->object.frame ? TvFrameGetLTM(light->object.frame)->pos : TvV3d{};
        const float d = MV2ShotLength(TvV3dSub(b->at, pos));
        // Local lights fade in a straight line to nothing at their radius: with radius 10 and
        // distance 4 the weight is 0.6. Other lights count in full, and a local light without a
        // positive radius adds nothing.
        weight = light->radius > 0.0f ? (light->radius - d) / light->radius : 0.0f;
        if (weight < 0.0f) weight = 0.0f;
    }
    b->rgb[0] += light->red * weight;
    b->rgb[1] += light->green * weight;
    b->rgb[2] += light->blue * weight;
    return light;
}

} // namespace

float MV2GetObjectBrightness(MV2Object* object) {
    if (!object || !object->clump || !MV2FindRootAtomic(object->clump) || !object->matrix) return 0.0f;
    TpWorld* world = TpWorldGetCurrent();
    if (!world) return 0.0f;
    Brightness b{object->matrix->pos, {0.0f, 0.0f, 0.0f}, nullptr};
    TpIntersection q{};
    q.type = kTpIntersectPoint;
    q.t.point = b.at;
    TpWorldForAllSectorIntersections(world, &q, FirstSector, &b);
    if (b.sector) TpWorldSectorForAllLights(b.sector, AddLight, &b);
    // Each channel is limited to 0 to 1 before weighting, so one strong colour cannot make up for
    // the others. As the weights add up to 1, the result stays in that range too: a sum of (1.4,
    // 0.5, 0) gives 0.3 + 0.25 = 0.55.
    for (float& c : b.rgb)
        c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
    return 0.3f * b.rgb[0] + 0.5f * b.rgb[1] + 0.2f * b.rgb[2];
}

void MV2RegisterPickupHandlers() {
    // Type 451 is the teleporter and gets its own handler below; type 450 lies within the range
    // but is given no handler here.
    for (int32_t type = 439; type <= 460; ++type)
        if (type != 450 && type != 451) MV2SetObjectTypeHandler(type, MV2PickupHandler);
    MV2SetObjectTypeHandler(451, MV2TeleporterHandler);
}
