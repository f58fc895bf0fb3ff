// The shared pattern of the puppet bosses.
#include "game/creatures/puppetboss.h"

#include <cstdio>
#include <cstring>

#include "game/creatures/creaturemath.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "game/objects/objectsounds.h"
#include "game/player/weapons.h"
#include "shell/gamemain.h"
#include "shell/pack.h"

namespace {

// The kinds whose animation set is read, so that the sets kept can be freed; a kind that finds
// no room frees its set with its last instance. A kind leaves the list as its set is freed.
constexpr int32_t kKindRoom = 8;
// A null slot is free. The table holds pointers, not copies, so a kind must outlive its entry
// here.
MV2PuppetBossKind* g_kinds[kKindRoom] = {};

// Callers pass a non-null kind; null would match a free slot and read as listed.
bool Listed(const MV2PuppetBossKind* kind) {
    for (const MV2PuppetBossKind* k : g_kinds)
        if (k == kind) return true;
    return false;
}

// When all the slots are taken the kind stays unlisted, and MV2PuppetBossDestroy then frees its
// set with the last instance instead of keeping it.
void List(MV2PuppetBossKind* kind) {
    if (Listed(kind)) return;
    for (MV2PuppetBossKind*& k : g_kinds)
        if (!k) {
            k = kind;
            return;
        }
}

// The identities of the files a kind's set is read from (see MV2LoadAnimSet).
std::string SetFiles(const MV2PuppetBossKind* kind) {
    std::string files;
    // The set's folder buffer has room for ".\clump\", the folder, a backslash and the terminator,
    // so when the folder fits there, 16 more bytes hold the longest file name, ten characters.
    char path[sizeof kind->set.folder + 16];
    for (const char* name : {"puppet.pup", "anims.bin", "anim.txt"}) {
        std::snprintf(path, sizeof path, ".\\clump\\%s\\%s", kind->folder, name);
        files += MV2FileIdentity(path);
        files += '\n';
    }
    return files;
}

// The zero serial makes the next MV2PuppetBossCreate load anew, since a set with no instances is
// taken back only when its serial is not 0.
void FreeSet(MV2PuppetBossKind* kind) {
    for (MV2PuppetBossKind*& k : g_kinds)
        if (k == kind) k = nullptr;
    MV2DestroyAnimSet(&kind->set);
    kind->set.clump = nullptr;
    kind->modelSerial = 0;
    kind->files.clear();
}

} // namespace

MV2PuppetInstance* MV2PuppetBossCreate(MV2PuppetBossKind* kind, MV2Object* object) {
    if (!kind || !object || !object->type) return nullptr;
    MV2ObjectType* type = object->type;
    // A set kept with no instance is checked against what it was read from.
    std::string files;
    // While instances live, the model pointer alone decides. With none, the serial and the file
    // identities must match too, because a reloaded model could sit at the same address as the old
    // one.
    bool keep = kind->set.puppet && kind->set.clump == type->model;
    if (keep && kind->instances <= 0) {
        files = SetFiles(kind);
        const uint64_t serial = MV2ObjectTypeModelSerial(type);
        keep = serial != 0 && serial == kind->modelSerial && files == kind->files;
    }
    // With two live instances and the same model, this block is skipped. With none and a matching
    // kept set, only the type's flags and radius are put back. Without a match the set is loaded
    // as well.
    if (!keep || kind->instances <= 0) {
        if (!keep) {
            std::snprintf(kind->set.folder, sizeof kind->set.folder, ".\\clump\\%s\\",
                          kind->folder);
            kind->set.clump = type->model;
            MV2LoadAnimSet(&kind->set, kind->events, kind->eventCount);
            kind->modelSerial = MV2ObjectTypeModelSerial(type);
            // The identities are already at hand only if the check of a kept set ran; on a first
            // load or after a change of model pointer they are read here.
            kind->files = files.empty() ? SetFiles(kind) : std::move(files);
            List(kind);
        }
        type->words[7] |= kMV2TypeCollidesObjects | kMV2TypeCollisionTree | kMV2TypePuppet;
        MV2SetTypeFloat(type, 10, kind->radius);
    }
    // The count rises even if no puppet instance comes back below, so a call that gets this far
    // needs its own MV2PuppetBossDestroy.
    ++kind->instances;
    object->radius = MV2TypeFloat(type, 10);
    if (object->clump) MV2SetAllAtomicFlags(object->clump, 5);
    auto* instance = MV2CreateAnimInstance(kind->set.puppet, object->clump, object);
    object->privateData = instance;
    return instance;
}

// Clearing privateData makes the other helpers find no instance and do nothing if they are called
// for this object later.
void MV2PuppetBossDestroy(MV2PuppetBossKind* kind, MV2Object* object) {
    if (!kind || !object) return;
    MV2PuppetFreeAnims(MV2PuppetBossInstance(object));
    object->privateData = nullptr;
    if (--kind->instances > 0) return;
    // An extra destroy would leave the count below zero, and a later create would then miscount.
    kind->instances = 0;
    // A set is kept only if it is listed, so that MV2FreeKeptPuppetBossSets can find it, and has a
    // model serial, without which create would never take it back.
    if (!Listed(kind) || !kind->modelSerial) FreeSet(kind);
}

void MV2FreeKeptPuppetBossSets() {
    // FreeSet nulls the slot being visited and moves no other, so the walk can go on. Kinds with
    // live instances are passed over.
    for (MV2PuppetBossKind* kind : g_kinds)
        if (kind && kind->instances <= 0) FreeSet(kind);
}

MV2PuppetInstance* MV2PuppetBossInstance(MV2Object* object) {
    return object ? static_cast<MV2PuppetInstance*>(object->privateData) : nullptr;
}

void MV2PuppetBossUpdate(MV2Object* object, float seconds) {
    MV2PuppetInstance* instance = MV2PuppetBossInstance(object);
    if (!instance || !object->matrix) return;
    // The pose must be worked out before the clump is bound to it, or the skin would lag one
    // update behind.
    MV2PuppetUpdate(instance, object->matrix, seconds);
    MV2PuppetBindClump(instance);
}

void MV2PuppetBossPlay(MV2Object* object, const char* name, int32_t on) {
    MV2PuppetSetStateFlag(MV2PuppetBossInstance(object), name, on);
}

void MV2PuppetBossAnim(MV2Object* object, const char* name, int32_t play) {
    MV2PuppetInstance* instance = MV2PuppetBossInstance(object);
    const MV2PuppetAnim* anim = instance ? MV2PuppetFindAnim(instance->puppet, name) : nullptr;
    if (!anim) return;
    if (play)
        MV2PuppetPlayAnim(instance, anim->index);
    else
        MV2PuppetStopAnim(instance, anim->index);
}

int32_t MV2PuppetBossFired(MV2Object* object, const char* name) {
    const MV2PuppetInstance* instance = MV2PuppetBossInstance(object);
    if (!instance || !name) return 0;
    // The first flag whose name matches decides, and any non-zero value reads as 1.
    for (const MV2PuppetStateFlag* f = instance->flags.first; f; f = f->next)
        if (std::strncmp(f->name, name, kMV2PuppetNameSize) == 0) return f->value != 0;
    return 0;
}

int32_t MV2PuppetBossNodeMatrix(MV2Object* object, const char* name, TvMatrix* out) {
    MV2PuppetNodeInstance* node = MV2PuppetFindNode(MV2PuppetBossInstance(object), name);
    if (!node || !object->matrix || !out) return 0;
    // Worked out in full: the node's matrix flags do not always say what it holds.
    const TvMatrix& o = *object->matrix;
    // Turns a vector from puppet space into world space along the object's axes, without its
    // position. With unit axes and the object at (10, 0, 0), a node at (0, 0, 2) ends at (10, 0,
    // 2).
    auto vector = [&o](const TvV3d& v) {
        return TvV3dAdd(TvV3dAdd(TvV3dScale(o.right, v.x), TvV3dScale(o.up, v.y)),
                        TvV3dScale(o.at, v.z));
    };
    out->right = vector(node->world.right);
    out->up = vector(node->world.up);
    out->at = vector(node->world.at);
    out->pos = TvV3dAdd(o.pos, vector(node->world.pos));
    out->flags = 0;
    return 1;
}

int32_t MV2PuppetBossNodePosition(MV2Object* object, const char* name, TvV3d* out) {
    TvMatrix m;
    if (!MV2PuppetBossNodeMatrix(object, name, &m)) return 0;
    *out = m.pos;
    return 1;
}

void MV2PuppetBossPartHit(MV2Object* boss, intptr_t hit) {
    const auto* part = reinterpret_cast<const MV2PuppetPartHit*>(hit);
    // Once "dodie" is set the boss's parts no longer hurt. Before that, a part moving at 0.5 does
    // 15 damage.
    if (!boss || !part || !part->striker || MV2PuppetBossFired(boss, "dodie")) return;
    MV2DamageObject(boss, part->striker, nullptr, part->speed * 30.0f, 1);
}

int32_t MV2BossCameraPosition(TvV3d* out) {
    if (!gMV2MainCamera || !gMV2MainCamera->object.frame || !out) return 0;
    *out = TvFrameGetLTM(gMV2MainCamera->object.frame)->pos;
    return 1;
}

void MV2BossSoundAt(const TvV3d& at, float radius, const char* name, int32_t b) {
    MV2PlaySoundAt(&at, radius, MV2CreatureSound(name), 0, 1, b);
}

// The position is left as it was. For direction (0, 0, 1), right comes out as (1, 0, 0) and up as
// (0, 1, 0).
void MV2AimMatrix(TvMatrix* m, const TvV3d& direction) {
    m->at = direction;
    TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, direction);
    // For direction (0, 1, 0) the first cross product is zero and gives no axis; crossing with
    // world x instead gives right (0, 0, 1) and up (1, 0, 0).
    if (MV2Normalise(&right) < 1e-6f) right = MV2Unit(TvV3dCross({1.0f, 0.0f, 0.0f}, direction));
    m->right = right;
    m->up = TvV3dCross(direction, right);
    // With the identity flag left set, matrix code could skip the axes just written.
    m->flags &= ~kTvMatrixIdentity;
}
