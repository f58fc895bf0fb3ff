// The silent mum boss, its drain beam and drain weapon, the pulsating egg and the laser hook.
#include "game/creatures/silentmum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/memory.h"
#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/material.h"
#include "game/creatures/animkeys.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/mumspores.h"
#include "game/creatures/puppetboss.h"
#include "game/effects/effectbase.h"
#include "game/effects/effects.h"
#include "game/missions/cutscenes.h"
#include "game/missions/lightobject.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/errors.h"
#include "shell/sounds.h"

namespace {

// The puppet's event callbacks are declared here because the table below needs their addresses,
// while their bodies need the state and helpers that follow it.
void DrainFire(void*);
void DrainStart(void*);
void DrainStop(void*);
void EndFire1(void*);
void EndFire2(void*);
void Fire1(void*);
void Fire2(void*);
template <int N> void TentaclePump(void*);

// Ties the event names used by the puppet to their functions. The drain events drive the suck
// phase, the fire events switch the tip shots on and off, and the pump events make sounds.
const MV2PuppetCallback kMumEvents[] = {
    {"drainfire", DrainFire}, {"drainstart", DrainStart}, {"drainstop", DrainStop},
    {"endfire1", EndFire1},   {"endfire2", EndFire2},     {"fire1", Fire1},
    {"fire2", Fire2},         {"t1pump", TentaclePump<1>}, {"t2pump", TentaclePump<2>},
    {"t3pump", TentaclePump<3>},
};

// The 10 is the number of entries in kMumEvents and has to change with the table.
MV2PuppetBossKind g_kind{"silmum", kMumEvents, 10, 25.0f, {}, 0, 0, {}};
// A single state shared by the handler, the event callbacks and the effect hook, so the code
// supports one boss at a time.
MV2SilentMumState g_mum{};

// The hook is added and removed by this name, so both calls have to use the same string.
constexpr const char* kHook = "silent mum laser";
// The order is a rule of the fight: pod 0 is the middle one, 1-3 are on the left and 4-6 on the
// right. WatchHolders and Swipes pick the sides by these indices.
constexpr const char* kPodNodes[kMV2SilentMumPods] = {
    "Vulva_Mid", "Vulva_Left_1", "Vulva_Left_2", "Vulva_Left_3",
    "Vulva_Right_1", "Vulva_Right_2", "Vulva_Right_3"};
// The order matters here too: losing holder 0 or 1 shuts down the left or right pods, and holder 2
// has to be gone before the suck can start.
constexpr int32_t kHolderIds[3] = {0x06030007, 0x06030002, 0x06030006};
// Seconds of death time after which each ray lights. The three zeros at the end make those rays
// shine from the first dying frame.
constexpr float kRayStarts[kMV2SilentMumRays] = {2.0f, 4.0f, 5.5f, 6.0f, 6.5f, 7.5f, 8.0f, 9.0f,
                                                 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 0.0f, 0.0f, 0.0f};

uint32_t Now() {
    return MV2GameClock();
}

MV2Object* Ref(MV2ObjectRef& r) {
    return MV2GetObjectRef(&r);
}

MV2Object* MakeAt(int32_t type, const TvV3d& at) {
    const MV2Point3 p = MV2Point(at);
    return MV2CreateObject(type, p.v, nullptr);
}

// Copies the placement but keeps the object's own matrix flags, less the identity flag, which no
// longer holds once other values are written.
void Place(MV2Object* o, const TvMatrix& m) {
    if (!o || !o->matrix) return;
    const uint32_t flags = o->matrix->flags;
    *o->matrix = m;
    o->matrix->flags = flags & ~kTvMatrixIdentity;
    MV2SyncObjectFrame(o);
}

void MoveTo(MV2Object* o, const TvV3d& at) {
    if (!o || !o->matrix) return;
    o->matrix->pos = at;
    MV2SyncObjectFrame(o);
}

void Show(MV2Object* o, int32_t on) {
    if (o) MV2ObjectSendMessage(o, 63, on, 0);
}

// The size check keeps the cast away from an object whose type has a smaller private block than a
// light's.
MV2LightObjectData* Light(MV2Object* o) {
    return o && o->privateData && o->type && o->type->privateDataSize >= sizeof(MV2LightObjectData)
               ? static_cast<MV2LightObjectData*>(o->privateData)
               : nullptr;
}

MV2Pod* PodData(int32_t i) {
    MV2Object* pod = Ref(g_mum.pods[i]);
    return pod && pod->privateData ? static_cast<MV2Pod*>(pod->privateData) : nullptr;
}

// A missing pod counts as dead, so a side whose pods could not be made is treated as beaten.
bool PodDead(int32_t i) {
    MV2Pod* d = PodData(i);
    return !d || d->dead;
}

// This is not the opposite of PodDead: a living pod that has been asked to close is neither dead
// nor usable.
bool PodUsable(int32_t i) {
    MV2Pod* d = PodData(i);
    return d && !d->dead && !d->closeRequest;
}

void DestroyRef(MV2ObjectRef& r) {
    if (MV2Object* o = Ref(r)) MV2ObjectSendMessage(o, 4, 0, 0);
    MV2ClearObjectRef(&r);
}

int32_t Sound(const char* name) {
    return MV2CreatureSound(name);
}

// ---- Creation ----

void BuildRayBuffers() {
    // Vertex 0 is the centre shared by the rays, and three vertices for each ray follow it.
    for (int32_t i = 0; i < 1 + 3 * kMV2SilentMumRays; ++i) {
        TvIm3DVertex& v = g_mum.rayVertices[i];
        v = TvIm3DVertex{};
        v.red = v.green = v.blue = v.alpha = 255;
    }
    for (int32_t r = 0; r < kMV2SilentMumRays; ++r) {
        const uint16_t a = uint16_t(1 + 3 * r), b = uint16_t(a + 1), c = uint16_t(a + 2);
        // Two triangles fan out from the centre, each listed in both windings so that it shows
        // from either side. Ray 2 has a = 7, b = 8 and c = 9, and fills indices 24 to 35.
        const uint16_t idx[12] = {0, a, b, 0, b, a, 0, b, c, 0, c, b};
        std::copy(idx, idx + 12, &g_mum.rayIndices[12 * r]);
        // The flash has six rays and uses the same layout, hence its 19 vertices and 72 indices.
        if (r < 6) std::copy(idx, idx + 12, &g_mum.flashIndices[12 * r]);
    }
    for (TvIm3DVertex& v : g_mum.flashVertices)
        v = TvIm3DVertex{};
}

void CreateOrbs(MV2Object* boss) {
    for (int32_t i = 0; i < 3; ++i) {
        MV2Object* orb = MakeAt(69, boss->matrix->pos);
        if (!orb) continue;
        MV2SetObjectRef(&g_mum.orbs[i], orb);
        // The arc belongs to the orb and is kept by number, so that Destroy can end it before the
        // orb goes.
        g_mum.orbArcs[i] = MV2CreateElectricArc(orb, nullptr, 0x31);
        if (MV2LightObjectData* l = Light(orb)) {
            l->glowSize = 1.0f;
            l->blue = 0.5f;
            l->flags |= 4;
            l->green = 0.1f;
            l->red = 0.6f;
            l->radius = 0.0f;
        }
    }
}

void CreatePods(MV2Object* boss) {
    for (int32_t i = 0; i < kMV2SilentMumPods; ++i) {
        MV2PuppetNodeInstance* node = MV2PuppetFindNode(MV2PuppetBossInstance(boss), kPodNodes[i]);
        MV2Object* pod = MakeAt(i == 0 ? 429 : 428, boss->matrix->pos);
        if (!pod) continue;
        MV2SetObjectRef(&g_mum.pods[i], pod);
        if (MV2Pod* d = PodData(i)) MV2SetObjectRef(&d->parent, boss);
        // The pod is given the address of the node's world matrix, not a copy, together with the
        // boss's own matrix. When the node is not found the pod still exists, at the boss's
        // position.
        if (node)
            MV2ObjectSendMessage(pod, 12, reinterpret_cast<intptr_t>(&node->world),
                                 reinterpret_cast<intptr_t>(boss->matrix));
    }
}

void AimRays(MV2Object* boss) {
    for (int32_t i = 0; i < kMV2SilentMumRays; ++i) {
        // Objects with consecutive world IDs mark where the rays point, and they carry the beam
        // sound as well. A ray without one gets a random direction and stays silent.
        MV2Object* o = MV2FindObjectByWorldID(0x0603000A + i);
        if (o && o->matrix) {
            MV2SetObjectRef(&g_mum.rayObjects[i], o);
            g_mum.rayDirections[i] = MV2Unit(TvV3dSub(o->matrix->pos, boss->matrix->pos));
        } else {
            MV2ClearObjectRef(&g_mum.rayObjects[i]);
            MV2RandomDirection(&g_mum.rayDirections[i]);
        }
        // The axis is used late in the death, when the rays begin to turn.
        MV2RandomDirection(&g_mum.rayAxes[i]);
        g_mum.raySounds[i] = 0;
    }
}

intptr_t Create(MV2Object* boss, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(boss, 3, p1, p2) || !boss->matrix) return 0;
    // The puppet has to exist before CreatePods, which looks up its nodes.
    MV2PuppetBossCreate(&g_kind, boss);
    g_mum.arenaEntered = 0;
    // The arena is set up by the first update and not here.
    g_mum.arenaSetUp = 0;
    CreateOrbs(boss);
    CreatePods(boss);
    g_mum.phase = kMV2MumWait;
    // Textures kept by MV2ResetSilentMum are used again; a load happens just for an empty pointer.
    if (!g_mum.sunray) g_mum.sunray = MV2ReadEffectTexture("sunray", nullptr);
    if (!g_mum.explo2a) g_mum.explo2a = MV2ReadEffectTexture("explo2a", nullptr);
    BuildRayBuffers();
    AimRays(boss);
    MV2AddEffectHook(kHook, MV2SilentMumLaserUpdate, nullptr, MV2SilentMumLaserDraw);
    for (int32_t i = 0; i < 8; ++i) {
        if (g_mum.deathTextures[i]) continue;
        char name[16], mask[16];
        std::snprintf(name, sizeof name, "diz%02d", i + 1);
        std::snprintf(mask, sizeof mask, "dizm%02d", i + 1);
        g_mum.deathTextures[i] = MV2ReadEffectTexture(name, mask);
    }
    // A death time of exactly 0 means not dying. The effect hook tests for it and leaves the rays
    // out until Die has added its first frame.
    g_mum.deathTime = 0.0f;
    g_mum.deathTexture = 0;
    MV2SetObjectRef(&g_mum.boss, boss);
    g_mum.ambientChannel = 0;
    g_mum.suckSound = 0;
    MV2ClearObjectRef(&g_mum.suckObject);
    MV2ClearObjectRef(&g_mum.suckBeacon);
    return 1;
}

// ---- Update ----

void Ambient(MV2Object* boss) {
    // The channel has three kinds of value: 0 for not tried yet, -1 for failed, and above 0 for
    // playing. The -1 stops the code from trying again in each frame.
    if (!g_mum.ambientChannel) {
        // The boss's ambient sample is whatever the sound list names for it; none, no sound.
        const int32_t sound = Sound("SILMUMAMBIENT");
        g_mum.ambientSlot = sound == kMV2NoSound ? 0 : MV2GetSoundSlot(sound);
        g_mum.ambientChannel = g_mum.ambientSlot > 0 ? MV2PlaySound(g_mum.ambientSlot, 0, 1) : 0;
        if (g_mum.ambientChannel <= 0) {
            g_mum.ambientChannel = -1;
            return;
        }
        MV2SetSoundLowPass(g_mum.ambientSlot, g_mum.ambientChannel, 1);
        // The sound source follows the boss through a pointer to its position, so just the
        // listener has to be refreshed in later frames.
        MV2AttachSoundSource(g_mum.ambientSlot, g_mum.ambientChannel, &boss->matrix->pos);
        return;
    }
    TvV3d camera;
    if (g_mum.ambientChannel > 0 && MV2BossCameraPosition(&camera))
        MV2PlaceSound3D(g_mum.ambientSlot, g_mum.ambientChannel, &camera, nullptr, 0, 0.0f);
}

void SetUpArena(MV2Object* boss) {
    // Set first, so that the set-up runs once even when objects are absent or the missing tip node
    // ends it early.
    g_mum.arenaSetUp = 1;
    for (int32_t i = 0; i < 3; ++i) {
        MV2Object* h = MV2FindObjectByWorldID(kHolderIds[i]);
        if (!h || !h->matrix) continue;
        MV2SetObjectRef(&g_mum.holders[i], h);
        g_mum.holderPositions[i] = h->matrix->pos;
    }
    if (MV2Object* h0 = Ref(g_mum.holders[0])) MV2ObjectSendMessage(h0, 63, 0, 0);
    MV2Object* arena = MV2FindObjectByWorldID(0x06030005);
    if (arena && arena->matrix) {
        MV2SetObjectRef(&g_mum.arenaFrame, arena);
        // Dropping y makes the arena frame stand upright, with at pointing away from the boss.
        // Confine and OrbitLights measure along these axes.
        TvV3d at = TvV3dSub(arena->matrix->pos, boss->matrix->pos);
        at.y = 0.0f;
        TvMatrix m = *arena->matrix;
        m.at = MV2Unit(at);
        m.up = {0.0f, 1.0f, 0.0f};
        m.right = TvV3dCross(m.up, m.at);
        Place(arena, m);
    }
    g_mum.swingOffset = 0.0f;
    g_mum.swingRate = -1.0f;
    MV2Object* swing = MV2FindObjectByWorldID(0x06030004);
    if (swing && swing->matrix) {
        MV2SetObjectRef(&g_mum.swingFrame, swing);
        if (arena && arena->matrix) {
            // The swing frame takes the arena's axes but keeps its own position, so that moving
            // along its local x runs parallel to the arena's right. This needs the arena to have
            // been turned already.
            TvMatrix m = *arena->matrix;
            m.pos = swing->matrix->pos;
            Place(swing, m);
        }
        if (MV2Object* c = MakeAt(42, swing->matrix->pos)) MV2SetObjectRef(&g_mum.centreBeacon, c);
    }
    TvMatrix tip;
    // Without the tip node the light, the beacons and the rings are not made. Later code looks
    // them up through their refs and skips those it cannot find.
    if (!MV2PuppetBossNodeMatrix(boss, "t3 - tip null", &tip)) return;
    if (MV2Object* light = MakeAt(69, tip.pos)) {
        MV2SetObjectRef(&g_mum.tipLight, light);
        if (MV2LightObjectData* l = Light(light)) {
            l->red = 0.1f;
            l->green = 0.4f;
            l->blue = 0.3f;
            l->radius = 0.0f;
        }
        Place(light, tip);
    }
    g_mum.suckStrength = g_mum.suckRate = 0.0f;
    // The beacons start 19 units out from the tip along its at. StartSuck later moves the target
    // beacon to the player.
    const TvV3d point = TvV3dAdd(tip.pos, TvV3dScale(MV2Unit(tip.at), 19.0f));
    if (MV2Object* b = MakeAt(42, point)) MV2SetObjectRef(&g_mum.suckTargetBeacon, b);
    if (MV2Object* b = MakeAt(242, point)) {
        // Hidden until the drainstart event shows it.
        MV2SetObjectRef(&g_mum.suckBeacon, b);
        Show(b, 0);
    }
    for (MV2ObjectRef& ring : g_mum.streamRings)
        if (MV2Object* r = MakeAt(432, tip.pos)) {
            MV2SetObjectRef(&ring, r);
            Show(r, 0);
        }
}

void WatchHolders(MV2Object* boss) {
    static const char* kKills[3] = {"t1kill", "t2kill", "t3kill"};
    for (int32_t i = 0; i < 3; ++i) {
        // A pointer that is set with a dead handle means the holder existed and has been
        // destroyed. A holder that was not found has no pointer and triggers nothing. Clearing the
        // ref makes the kill animation start once.
        if (!g_mum.holders[i].object || MV2ObjectHandleAlive(g_mum.holders[i].handle)) continue;
        MV2PuppetBossPlay(boss, kKills[i], 1);
        MV2ClearObjectRef(&g_mum.holders[i]);
        // Holder 0 covers pods 1-3 and holder 1 covers pods 4-6; the third holder has no pods of
        // its own.
        if (i < 2)
            for (int32_t p = 1 + 3 * i; p <= 3 + 3 * i; ++p)
                if (MV2Object* pod = Ref(g_mum.pods[p])) MV2ObjectSendMessage(pod, 63, 0, 0);
    }
}

// One turn is 2048 steps and the mask wraps higher indices, so 512 gives 1 and 2048 gives 0 again.
float SineTable(uint32_t index) {
    return std::sin(float(index & 0x7FF) * (6.2831853f / 2048.0f));
}

// The skin breathes: the vertices the puppet poses move along their normals.
void Breathe(MV2Object* boss) {
    MV2PuppetInstance* in = MV2PuppetBossInstance(boss);
    if (!in || !in->vertices || !in->normals || !in->puppet->vertexNodeCounts) return;
    const MV2Puppet* p = in->puppet;
    const uint32_t t = Now();
    TpGeometryLock(in->geometry, kTpLockVertices);
    for (int32_t i = 0; i < p->vertexCount; ++i) {
        // Vertices that no puppet node moves are left where they are.
        if (p->vertexNodeCounts[i] == 0) continue;
        const uint32_t k = uint32_t(23 * i);
        // Each vertex moves by up to 0.25 with a period of 8192 ms, and the wrap of t shifts the
        // index by a whole turn, so there is no jump. The index also sets the phase: vertex 1 has
        // k = 23, 23 % 17 = 6, and 6 * 481 / 4 = 721 steps of lead, about 127 degrees.
        const float d = 0.25f * SineTable(((t & 0x1FFF) + (k % 17) * 481) / 4);
        in->vertices[i] = TvV3dAdd(in->vertices[i], TvV3dScale(in->normals[i], d));
    }
    // Duplicates stand after the real vertices. They copy the moved originals, otherwise the skin
    // would open along its seams.
    for (int32_t i = 0; i < p->duplicateCount; ++i)
        in->vertices[p->vertexCount + i] = in->vertices[p->duplicates[i]];
    TpGeometryUnlock(in->geometry);
}

void OrbitLights(MV2Object* boss) {
    MV2Object* arena = Ref(g_mum.arenaFrame);
    if (!arena || !arena->matrix) return;
    static const uint32_t kOffsets[3] = {0, 4000, 2000};
    static const float kAlong[3] = {-1.0f, 0.0f, 4.0f};
    TpAtomic* root = MV2FindRootAtomic(boss->clump);
    for (int32_t i = 0; i < 3; ++i) {
        MV2Object* orb = Ref(g_mum.orbs[i]);
        if (!orb) continue;
        TvMatrix m = *arena->matrix;
        const TvV3d ownRight{1.0f, 0.0f, 0.0f};
        // The angle runs through a full turn in 16384 ms. Offsets of 4000 and 2000 ms set the
        // second and third orb about 88 and 44 degrees ahead of the first.
        TvMatrixRotate(&m, &ownRight, float((kOffsets[i] + Now()) & 0x3FFF) * 0.021973997f, 1);
        // The turn is about right, which therefore stays put, and the orbs circle side by side at
        // -1, 0 and 4 units along it.
        const TvV3d base = TvV3dAdd(boss->matrix->pos, TvV3dScale(m.right, kAlong[i]));
        const TvV3d outer = TvV3dAdd(base, TvV3dScale(m.up, 20.0f));
        int32_t triangle = 0;
        float fraction = 0.0f;
        const bool hit = root && MV2IntersectAtomicLine(root, &outer, &base, &triangle, &fraction);
        // The line is cast inwards from 20 units out, so the orb skims the skin half a unit above
        // it. A hit at fraction 0.7 gives 0.3 * 20 + 0.5 = 6.5 units; a miss puts it at 10.
        const float d = hit ? (1.0f - fraction) * 20.0f + 0.5f : 10.0f;
        m.pos = TvV3dAdd(base, TvV3dScale(m.up, d));
        Place(orb, m);
    }
}

void Swing() {
    g_mum.swingOffset += MV2FrameSeconds() * g_mum.swingRate;
    // The rate is 1 or -1, so the product is the distance travelled towards the side it is heading
    // for. At rate -1 and offset -10.2 the product is 10.2; the offset is set to -10 and the rate
    // to 1. The product is then -10, so it does not turn back again at once.
    if (g_mum.swingRate * g_mum.swingOffset > 10.0f) {
        g_mum.swingOffset = 10.0f * g_mum.swingRate;
        g_mum.swingRate = -g_mum.swingRate;
    }
    MV2Object* swing = Ref(g_mum.swingFrame);
    MV2Object* centre = Ref(g_mum.centreBeacon);
    if (!swing || !centre || !swing->matrix) return;
    const TvV3d local{g_mum.swingOffset, 0.0f, 0.0f};
    TvV3d at;
    TvV3dTransformPoints(&at, &local, 1, swing->matrix);
    MoveTo(centre, at);
}

void Confine(MV2Object* player) {
    MV2Object* arena = Ref(g_mum.arenaFrame);
    // Nothing is confined until the player has come near enough to start the fight.
    if (!g_mum.arenaEntered || !player || !player->matrix || !arena || !arena->matrix) return;
    const TvMatrix& a = *arena->matrix;
    const TvV3d rel = TvV3dSub(player->matrix->pos, a.pos);
    const TvV3d right = MV2Unit(a.right), up = MV2Unit(a.up), at = MV2Unit(a.at);
    const float x = std::clamp(TvV3dDot(rel, right), -32.0f, 32.0f);
    const float y = std::clamp(TvV3dDot(rel, up), -33.0f, 31.0f);
    // The part along at is dropped, which keeps the player in the plane of the arena frame, at
    // most 32 units to either side, 33 down and 31 up. A player 40 to the right and 3 off the
    // plane is put at 32 and on it.
    MoveTo(player, TvV3dAdd(a.pos, TvV3dAdd(TvV3dScale(right, x), TvV3dScale(up, y))));
    (void)at;
}

void OpenFirstPod(int32_t from, int32_t to, int32_t spores) {
    const int32_t step = from < to ? 1 : -1;
    // Both ends are included and the search may run either way: from 6 to 1 it tries 6, 5, 4, 3,
    // 2, 1. It stops at the first usable pod, and with none usable nothing is asked for.
    for (int32_t i = from; i != to + step; i += step) {
        if (!PodUsable(i)) continue;
        MV2Pod* d = PodData(i);
        // These are requests left in the pod's own data; nothing is opened here.
        d->openRequest = 1;
        d->sporesToRelease = spores;
        return;
    }
}

void SporePhase() {
    MV2Object* centre = Ref(g_mum.centreBeacon);
    MV2Object* player = MV2GetPlayerObject();
    int32_t spores = 0;
    MV2Object* nearest = nullptr;
    if (centre && centre->matrix) {
        for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o)) {
            const int32_t type = MV2TypeOf(o);
            // Both types keep the phase waiting, but just type 353 is given orders below.
            if ((type != 353 && type != 354) || !o->matrix) continue;
            const double d2 = MV2ObjectDistanceSquared(o, centre);
            // Distances are squared: 2500 is 50 units from the centre beacon, and the 400 below is
            // 20 units.
            if (d2 >= 2500.0) continue;
            ++spores;
            if (type != 353) continue;
            MV2ObjectSendMessage(o, 33, 0, reinterpret_cast<intptr_t>(centre));
            // Keeps the first type 353 object the walk meets within 20 units, which depends on the
            // order of the active list.
            if (!nearest && d2 < 400.0) nearest = o;
        }
    }
    // None left near the centre, or no centre beacon to measure from: the pod shots begin on the
    // next update, since the timer is 0.
    if (spores == 0) {
        g_mum.phase = kMV2MumPodShots;
        g_mum.phaseTimer = 0.0f;
        g_mum.podOrderIndex = 0;
        return;
    }
    // Sent after the loop, so that this one's order to go to the centre is replaced by the player
    // as its goal. The others stay with the beacon, and the count is made again in five seconds.
    if (nearest && player) MV2ObjectSendMessage(nearest, 33, 0, reinterpret_cast<intptr_t>(player));
    g_mum.phaseTimer = 5.0f;
}

void PodShots() {
    // The index is kept between calls. Each call skips unusable pods, sets off one and returns, so
    // the pods fire one after another at five-second intervals until the order is used up.
    while (g_mum.podOrderIndex < kMV2SilentMumPods) {
        const int32_t i = kMV2SilentMumPodOrder[g_mum.podOrderIndex++];
        if (!PodUsable(i)) continue;
        MV2Pod* d = PodData(i);
        d->closeCountdown = 5.0f;
        d->openRequest = 1;
        d->flashRequest = 1;
        g_mum.phaseTimer = 5.0f;
        return;
    }
    g_mum.phase = kMV2MumSwipes;
    g_mum.phaseTimer = 5.0f;
    g_mum.step = 0;
    // A value of 100 or more means the tip is not firing. The fire events bring it down to 0 and
    // the end events put it back.
    g_mum.tipTimers[0] = g_mum.tipTimers[1] = 100.0f;
    g_mum.blowMode = 0;
}

void TipShot(MV2Object* boss, int32_t tip) {
    TvV3d at;
    if (!MV2PuppetBossNodePosition(boss, tip == 0 ? "t1 - tip null" : "t2 - tip null", &at))
        return;
    MV2Object* shot = MakeAt(355, at);
    if (!shot) return;
    MV2BossSoundAt(at, 40.0f, "SPOREWEAPONSHOT");
    // Message 15 hands over the owner and may end the shot, so its handle is checked before its
    // matrix is touched.
    const MV2ObjectHandle handle = shot->handle;
    MV2ObjectSendMessage(shot, 15, 0, reinterpret_cast<intptr_t>(boss));
    MV2Object* player = MV2GetPlayerObject();
    if (!player || !player->matrix || !MV2ObjectHandleAlive(handle) || !shot->matrix) return;
    TvV3d direction = MV2Unit(TvV3dSub(player->matrix->pos, at));
    MV2AimMatrix(shot->matrix, direction);
    MV2SyncObjectFrame(shot);
    MV2ObjectSendMessage(shot, 12, 0, reinterpret_cast<intptr_t>(&direction));
}

// Begins the suck with a strength and rate of 0. The strength first grows when the animation
// raises drainstart.
void StartSuck(MV2Object* boss, MV2Object* player) {
    g_mum.phaseTimer = 10.0f;
    g_mum.suckStrength = g_mum.suckRate = 0.0f;
    MV2PuppetBossPlay(boss, "suck", 1);
    // The beacon takes the player's position at this moment and is not moved again by the suck, so
    // the stream keeps its line and the player can step out of it.
    MoveTo(Ref(g_mum.suckTargetBeacon), player->matrix->pos);
    for (MV2ObjectRef& ring : g_mum.streamRings)
        Show(Ref(ring), 1);
    g_mum.streamPhase = 0.0f;
    // Ring 5 carries the sound. The start and stop calls choose the sample by blowMode, so that
    // flag must not change while the sound runs.
    if (MV2Object* ring = Ref(g_mum.streamRings[5]))
        MV2StartObjectSound(ring, Sound(g_mum.blowMode ? "SILMUMSUCK" : "SILMUMBLOW"),
                            &g_mum.suckSound, 0, 0);
    g_mum.phase = kMV2MumSuck;
}

void Swipes(MV2Object* boss) {
    for (int32_t t = 0; t < 2; ++t) {
        // The tips fire before the phase timer is tested, so shots go on during the waits between
        // the steps. From 0 a frame of 0.02 s gives -0.02, one shot, and then 0.08: about ten
        // shots a second, with no more than one per tip in a frame.
        if (g_mum.tipTimers[t] >= 100.0f) continue;
        g_mum.tipTimers[t] -= MV2FrameSeconds();
        if (g_mum.tipTimers[t] >= 0.0f) continue;
        TipShot(boss, t);
        g_mum.tipTimers[t] += 0.1f;
    }
    if (g_mum.phaseTimer > 0.0f) return;
    switch (g_mum.step) {
    case 0:
        g_mum.phaseTimer = 0.5f;
        if (PodDead(1) && PodDead(2) && PodDead(3)) {
            MV2PuppetBossPlay(boss, "t1swipe", 1);
            // Set here when the left pods are dead and taken back in the next step unless the
            // right ones are too. After both steps it is 1 just when the two sides are beaten.
            g_mum.blowMode = 1;
        }
        break;
    case 1:
        g_mum.phaseTimer = 0.5f;
        if (PodDead(4) && PodDead(5) && PodDead(6)) {
            MV2PuppetBossPlay(boss, "t2swipe", 1);
            // A longer wait lets the second swipe play before the last step decides what follows.
            g_mum.phaseTimer = 3.0f;
        } else {
            g_mum.blowMode = 0;
        }
        break;
    default: {
        MV2Object* player = MV2GetPlayerObject();
        // The suck needs holder 2 to be gone. Otherwise the round starts again with the left pods,
        // without a pause.
        if (!Ref(g_mum.holders[2]) && player && player->matrix) {
            StartSuck(boss, player);
        } else {
            g_mum.phase = kMV2MumOpenLeft;
            g_mum.phaseTimer = 0.0f;
        }
        break;
    }
    }
    g_mum.step++;
}

void StopSuckSound() {
    if (MV2Object* ring = Ref(g_mum.streamRings[5]))
        MV2StopObjectSound(ring, Sound(g_mum.blowMode ? "SILMUMSUCK" : "SILMUMBLOW"),
                           &g_mum.suckSound);
}

// The end of the fight: destroys the swallowed object, hides the rings, starts the cut scene and
// switches to dying. The boss's position is stored because Die shakes it round that point.
void Swallowed(MV2Object* boss, MV2Object* object) {
    MV2ObjectSendMessage(object, 4, 0, 0);
    MV2ClearObjectRef(&g_mum.suckObject);
    for (MV2ObjectRef& ring : g_mum.streamRings)
        Show(Ref(ring), 0);
    MV2PuppetBossPlay(boss, "suckend", 1);
    MV2PlayCutSceneThen(0x0606FFFF, 0x06060001, 0xFFFFFF, 0x44FFFF, 0x440001);
    MV2SetScreenFade(0);
    StopSuckSound();
    g_mum.phase = kMV2MumDying;
    g_mum.deathTime = 0.0f;
    g_mum.deathPosition = boss->matrix->pos;
}

void Suck(MV2Object* boss) {
    const float seconds = MV2FrameSeconds();
    TvMatrix tip;
    if (!MV2PuppetBossNodeMatrix(boss, "t3 - tip null", &tip)) tip = *boss->matrix;
    Place(Ref(g_mum.tipLight), tip);
    Place(Ref(g_mum.suckBeacon), tip);
    // The events set the rate to 2, 0 and -2, so the strength rises, holds and falls. The floor of
    // 0 gives the end test below an exact value to reach.
    g_mum.suckStrength = std::max(g_mum.suckStrength + seconds * g_mum.suckRate, 0.0f);
    if (MV2LightObjectData* l = Light(Ref(g_mum.tipLight))) l->glowSize = g_mum.suckStrength;
    // The phase wraps between 0 and 1 while the rings stand 2 units apart. At the wrap each ring
    // takes over its neighbour's place, which looks like an endless stream at 10 units a second,
    // inwards in blowMode and outwards otherwise.
    g_mum.streamPhase += (g_mum.blowMode ? -5.0f : 5.0f) * seconds;
    g_mum.streamPhase -= std::floor(g_mum.streamPhase);
    MV2Object* beacon = Ref(g_mum.suckTargetBeacon);
    const TvV3d d = beacon && beacon->matrix ? MV2Unit(TvV3dSub(beacon->matrix->pos, tip.pos))
                                             : MV2Unit(tip.at);
    for (int32_t i = 0; i < kMV2SilentMumRings; ++i) {
        MV2Object* ring = Ref(g_mum.streamRings[i]);
        if (!ring) continue;
        TvMatrix m = tip;
        m.pos = TvV3dAdd(tip.pos, TvV3dScale(d, 2.0f * (g_mum.streamPhase + float(i))));
        Place(ring, m);
        // The ring's first value grows with its distance: ring 4 at phase 0.5 is 9 units out and
        // gets 4.5 * 0.5 + 2 = 4.25. The size check covers types with no room for it.
        if (ring->privateData && ring->type && ring->type->privateDataSize >= sizeof(float))
            *static_cast<float*>(ring->privateData) = (float(i) + g_mum.streamPhase) * 0.5f + 2.0f;
    }
    MV2Object* player = MV2GetPlayerObject();
    if (player && player->matrix) {
        const float cosine = TvV3dDot(d, MV2Unit(TvV3dSub(player->matrix->pos, tip.pos)));
        // A cosine above 0.9 means within about 26 degrees of the stream. Scaled by the frame
        // time, the damage comes to about 1 a second, however far away the player is.
        if (cosine > 0.9f) MV2DamageObject(boss, player, nullptr, cosine * seconds, 1);
    }
    MV2Object* object = Ref(g_mum.suckObject);
    // The object is the one handed over by message 33. It is drawn in just while the drain has
    // strength, and is swallowed within 2 units of the tip.
    if (g_mum.suckStrength > 0.0f && object && object->matrix) {
        const TvV3d to = TvV3dSub(tip.pos, object->matrix->pos);
        if (TvV3dDot(to, to) < 4.0f) {
            Swallowed(boss, object);
            return;
        }
        const TvV3d pull = TvV3dScale(MV2Unit(to), 0.2f);
        MV2AddForce(object, &pull);
        // Holding the timer at 10 keeps the suck from ending while the object is still on its way.
        g_mum.phaseTimer = 10.0f;
    }
    if (g_mum.phaseTimer >= 0.0f) {
        if (MV2Object* ring = Ref(g_mum.streamRings[5]))
            MV2StartObjectSound(ring, Sound(g_mum.blowMode ? "SILMUMSUCK" : "SILMUMBLOW"),
                                &g_mum.suckSound, 0, 0);
    } else {
        MV2PuppetBossPlay(boss, "suckend", 1);
        Show(Ref(g_mum.suckBeacon), 0);
        for (MV2ObjectRef& ring : g_mum.streamRings)
            Show(Ref(ring), 0);
        // The phase lasts until the strength has run down, so the timer is set again to keep this
        // ending from starting anew in the next frame.
        g_mum.phaseTimer = 10.0f;
        StopSuckSound();
    }
    // A falling rate is required as well, because the strength is also 0 at the start, before
    // drainstart. The next round begins after two seconds.
    if (g_mum.suckRate < 0.0f && g_mum.suckStrength <= 0.0f) {
        g_mum.phase = kMV2MumOpenLeft;
        g_mum.phaseTimer = 2.0f;
    }
}

void Die(MV2Object* boss) {
    g_mum.deathTime += MV2FrameSeconds();
    const int32_t index = MV2SilentMumDeathTextureAt(g_mum.deathTime);
    // The textures are stepped through one at a time, so a long frame that passes several
    // thresholds still goes through index 4 and plays the sound there once.
    while (g_mum.deathTexture < index) {
        ++g_mum.deathTexture;
        TpAtomic* atomic = MV2GetFirstAtomic(boss->clump);
        TpGeometry* g = atomic ? TpAtomicGetGeometry(atomic) : nullptr;
        if (TpMaterial* m = g ? TpGeometryGetMaterial(g, 0) : nullptr)
            if (g_mum.deathTextures[g_mum.deathTexture])
                TpMaterialSetTexture(m, g_mum.deathTextures[g_mum.deathTexture]);
        if (g_mum.deathTexture == 4) MV2BossSoundAt(boss->matrix->pos, 40.0f, "SILMUMDIE");
    }
    TvMatrix* m = boss->matrix;
    // The scale stays at 1 until about 8.83 seconds and then grows by 1.2 a second, which makes
    // 2.4 at ten seconds.
    const float scale = std::max(1.0f, (g_mum.deathTime - 8.0f) * 1.2f);
    // The axes are cut to unit length before scaling, otherwise the scale would multiply up from
    // frame to frame.
    m->right = TvV3dScale(MV2Unit(m->right), scale);
    m->up = TvV3dScale(MV2Unit(m->up), scale);
    m->at = TvV3dScale(MV2Unit(m->at), scale);
    TvV3d r;
    MV2RandomDirection(&r);
    // The shake is added to the stored position and not to the current one, so the boss does not
    // drift. It grows to 0.25 units over the first second.
    m->pos = TvV3dAdd(g_mum.deathPosition, TvV3dScale(r, std::min(g_mum.deathTime, 1.0f) * 0.25f));
    // The scaled axes are no longer orthonormal, and code that trusts these flags would invert or
    // combine the matrix wrongly.
    m->flags &= ~(kTvMatrixIdentity | kTvMatrixOrthoNormal);
    MV2SyncObjectFrame(boss);
}

// One round runs from the left pods to the right pods, the wait for the spores, the pod shots, the
// swipes and perhaps the suck, then back to the left pods. Dying is entered from Swallowed and has
// no way out here.
void Phases(MV2Object* boss) {
    MV2Object* player = MV2GetPlayerObject();
    // The timer is shared by the phases. Each one sets it for the next, so a phase must leave a
    // value behind that its follower expects.
    if (g_mum.phase != kMV2MumWait && g_mum.phase != kMV2MumDying)
        g_mum.phaseTimer -= MV2FrameSeconds();
    switch (g_mum.phase) {
    case kMV2MumWait:
        if (player && player->matrix && !g_mum.arenaEntered &&
            MV2ObjectDistanceSquared(player, boss) < 1600.0) {
            g_mum.arenaEntered = 1;
            if (MV2Object* arena = Ref(g_mum.arenaFrame); arena && arena->matrix) {
                TvV3d at = arena->matrix->pos;
                MV2ObjectSendMessage(player, 83, 0, reinterpret_cast<intptr_t>(&at.x));
            }
            g_mum.phase = kMV2MumOpenLeft;
            g_mum.phaseTimer = 10.0f;
        }
        break;
    case kMV2MumOpenLeft:
        if (g_mum.phaseTimer > 0.0f) break;
        // The left side is tried first and releases one spore; the next phase searches from the
        // other end and asks for two. When a single pod is left, both phases come to it.
        OpenFirstPod(1, 6, 1);
        g_mum.phase = kMV2MumOpenRight;
        g_mum.phaseTimer = 4.0f;
        break;
    case kMV2MumOpenRight:
        if (g_mum.phaseTimer > 0.0f) break;
        OpenFirstPod(6, 1, 2);
        g_mum.phase = kMV2MumSpores;
        g_mum.phaseTimer = 5.0f;
        break;
    case kMV2MumSpores:
        if (g_mum.phaseTimer <= 0.0f) SporePhase();
        break;
    case kMV2MumPodShots:
        if (g_mum.phaseTimer <= 0.0f) PodShots();
        break;
    case kMV2MumSwipes: Swipes(boss); break;
    case kMV2MumSuck: Suck(boss); break;
    case kMV2MumDying: Die(boss); break;
    default: break;
    }
}

intptr_t Update(MV2Object* boss) {
    Ambient(boss);
    if (!g_mum.arenaSetUp) SetUpArena(boss);
    else WatchHolders(boss);
    // The puppet is posed first, because Breathe shifts the posed vertices and OrbitLights then
    // casts its lines at the finished skin.
    MV2PuppetBossUpdate(boss, MV2FrameSeconds());
    Breathe(boss);
    OrbitLights(boss);
    Swing();
    // The player is put back into the arena before the phases read the position for aiming and
    // distances.
    Confine(MV2GetPlayerObject());
    Phases(boss);
    return 1;
}

void Destroy(MV2Object* boss) {
    for (int32_t i = 0; i < 3; ++i) {
        // The arc goes before the orb it is attached to.
        if (g_mum.orbArcs[i]) MV2DestroyElectricArc(g_mum.orbArcs[i]);
        g_mum.orbArcs[i] = 0;
        DestroyRef(g_mum.orbs[i]);
    }
    MV2PuppetBossDestroy(&g_kind, boss);
    // The hook draws with these textures, so it is taken out before they are released.
    MV2RemoveEffectHook(kHook);
    MV2DestroyEffectTexture(g_mum.sunray);
    MV2DestroyEffectTexture(g_mum.explo2a);
    for (TvTexture*& t : g_mum.deathTextures)
        MV2DestroyEffectTexture(t);
    if (g_mum.ambientChannel > 0) MV2StopSound(g_mum.ambientSlot, g_mum.ambientChannel);
    g_mum.ambientChannel = 0;
    StopSuckSound();
    for (int32_t i = 0; i < kMV2SilentMumRays; ++i)
        if (MV2Object* o = Ref(g_mum.rayObjects[i]))
            MV2StopObjectSound(o, Sound("SILMUMBEAM"), &g_mum.raySounds[i]);
    MV2ClearObjectRef(&g_mum.boss);
}

MV2Object* BossOf(void* user) {
    return static_cast<MV2Object*>(user);
}

// Called from the suck animation: the strength starts to rise by 2 a second and the beacon shows.
void DrainStart(void*) {
    g_mum.suckRate = 2.0f;
    Show(Ref(g_mum.suckBeacon), 1);
}

void DrainFire(void*) {
    // The strength stops rising and holds its level while the beam is out.
    g_mum.suckRate = 0.0f;
    MV2Object* light = Ref(g_mum.tipLight);
    if (!light || !light->matrix) return;
    MV2Object* beam = MakeAt(339, light->matrix->pos);
    if (!beam) return;
    MV2SetObjectRef(&g_mum.drainBeam, beam);
    const MV2ObjectHandle handle = beam->handle;
    // The target is sent before the owner, because receiving the owner lines up the beam and that
    // needs both. The handle check between them covers a beam that ended on the first message.
    MV2ObjectSendMessage(beam, 33, 0, reinterpret_cast<intptr_t>(Ref(g_mum.suckTargetBeacon)));
    if (MV2ObjectHandleAlive(handle))
        MV2ObjectSendMessage(beam, 15, 0, reinterpret_cast<intptr_t>(light));
}

// Ends the beam and lets the strength fall, which Suck waits for before it leaves the phase.
void DrainStop(void*) {
    DestroyRef(g_mum.drainBeam);
    g_mum.suckRate = -2.0f;
}

void Fire1(void*) {
    // Anything below 100 counts as firing, so 0 makes the next Swipes call send a shot.
    g_mum.tipTimers[0] = 0.0f;
}
void Fire2(void*) {
    g_mum.tipTimers[1] = 0.0f;
}
void EndFire1(void*) {
    g_mum.tipTimers[0] = 100.0f;
}
void EndFire2(void*) {
    g_mum.tipTimers[1] = 100.0f;
}

template <int N> void TentaclePump(void* user) {
    char name[32];
    // The template number picks the node: for 1 the name is "tent 1 base null".
    std::snprintf(name, sizeof name, "tent %d base null", N);
    TvV3d at;
    if (MV2Object* boss = BossOf(user); boss && MV2PuppetBossNodePosition(boss, name, &at))
        MV2BossSoundAt(at, 40.0f, "SILMUMTENTACLE");
}

// ---- Drain beam ----

MV2DrainBeam* BeamOf(MV2Object* o) {
    return o && o->privateData ? static_cast<MV2DrainBeam*>(o->privateData) : nullptr;
}

bool CanBeDrained(const MV2Object* o) {
    return o && o->type && (o->type->words[7] & kMV2TypeCanDie);
}

void AlignBeam(MV2Object* beam, MV2DrainBeam* d) {
    MV2Object* owner = MV2GetObjectRef(&d->owner);
    MV2Object* target = MV2GetObjectRef(&d->target);
    // Until both ends are known the beam stays as it is; whichever of messages 15 and 33 comes
    // first has no effect on its direction.
    if (!owner || !target || !owner->matrix || !target->matrix || !beam->matrix) return;
    if (TpAtomic* root = MV2FindRootAtomic(beam->clump)) {
        TpAnimSequenceAtomicSetCurrentKey(root, 0);
        TpAnimSequenceAtomicSetPosition(root, 0.0f);
    }
    beam->matrix->pos = owner->matrix->pos;
    MV2AimMatrix(beam->matrix, MV2Unit(TvV3dSub(target->matrix->pos, owner->matrix->pos)));
    MV2SyncObjectFrame(beam);
}

intptr_t BeamCreate(MV2Object* beam, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(beam, 3, p1, p2)) return 0;
    MV2DrainBeam* d = BeamOf(beam);
    if (!d || !beam->matrix) return 0;
    *d = MV2DrainBeam{};
    d->length = 0.1f;
    d->lastDrain = int32_t(Now());
    const TvV3d at = MV2Unit(beam->matrix->at);
    // The first target is whatever lies on the beam's own at within 20 units, the same reach that
    // BeamUpdate allows later.
    MV2Object* hit = MV2FindObjectOnRay(&beam->matrix->pos, 20.0f, &at, nullptr, nullptr, 0);
    MV2ObjectSendMessage(beam, 0, 1, 0);
    if (hit && hit != beam && CanBeDrained(hit)) {
        MV2SetObjectRef(&d->target, hit);
    } else if (beam->clump) {
        // Without a target the atomics' flags are cleared; message 33 sets them again when a
        // target is given.
        MV2SetAllAtomicFlags(beam->clump, 0);
    }
    return 1;
}

intptr_t BeamUpdate(MV2Object* beam, MV2DrainBeam* d) {
    MV2Object* owner = MV2GetObjectRef(&d->owner);
    MV2Object* target = MV2GetObjectRef(&d->target);
    // A ref that holds an object but no longer resolves means that end has died, and the beam ends
    // with it. A ref that was not filled yet leaves the beam waiting.
    if ((d->owner.object && !owner) || (d->target.object && !target)) {
        MV2ObjectSendMessage(beam, 4, 0, 0);
        return 1;
    }
    if (!owner || !target || !owner->matrix || !target->matrix)
        return MV2ObjectDefaultHandler(beam, 2, 0, 0);
    const TvV3d at = MV2Unit(beam->matrix->at);
    MV2Object* hit = MV2FindObjectOnRay(&beam->matrix->pos, d->length, &at, nullptr, nullptr, 0);
    // Something has come between the two ends. If it can be drained it becomes the new target,
    // otherwise it cuts the beam.
    if (hit && hit != beam && hit != owner && hit != target) {
        if (!CanBeDrained(hit)) {
            MV2ObjectSendMessage(beam, 4, 0, 0);
            return 1;
        }
        MV2SetObjectRef(&d->target, hit);
        target = hit;
    }
    const float distance = MV2Length(TvV3dSub(target->matrix->pos, owner->matrix->pos));
    if (distance > 20.0f) {
        MV2ObjectSendMessage(beam, 4, 0, 0);
        return 1;
    }
    if (!d->grown) {
        // The beam grows by 10 units a second and drains nothing before it arrives: from 0.1 it
        // needs about half a second to reach a target 5 units away.
        d->length += 10.0f * MV2FrameSeconds();
        if (d->length >= distance) {
            d->length = distance;
            d->grown = 1;
        }
    } else {
        d->length = distance;
        if (int32_t(Now()) - d->lastDrain > 500) {
            if (MV2Object* spark = MakeAt(340, beam->matrix->pos)) {
                const MV2ObjectHandle h = spark->handle;
                MV2ObjectSendMessage(spark, 15, 0, reinterpret_cast<intptr_t>(beam));
                if (MV2ObjectHandleAlive(h))
                    MV2ObjectSendMessage(spark, 12, 0, reinterpret_cast<intptr_t>(d));
            }
            const MV2Point3 start = MV2Point(target->matrix->pos);
            MV2DamageObject(owner, target, start.v, 5.0f, 0);
            // The damage may have destroyed the owner too, so the ref is resolved again before the
            // 5 energy is added.
            if (MV2GetObjectRef(&d->owner)) owner->energy = std::min(owner->energy + 5.0f, 100.0f);
            // The stamp is set back by 128 or 127 ms at random. The first drain comes more than
            // 500 ms after creation at the earliest, the later ones a little over 372 or 373 ms
            // apart.
            d->lastDrain = int32_t(Now()) - 128 + ((TvRandom() & 255) >= 128 ? 1 : 0);
        }
    }
    // AlignBeam resolves both refs again, so a target killed just above is not read.
    AlignBeam(beam, d);
    return MV2ObjectDefaultHandler(beam, 2, 0, 0);
}

// ---- Drain weapon ----

TvFreeList* g_drainSlots = nullptr;

// Kept for each weapon between messages, so that the next trigger message finds the beam this
// weapon has out.
struct DrainSlot {
    MV2ObjectRef beam;
};

// ---- Egg ----

MV2PulsatingEgg* EggOf(MV2Object* o) {
    return o && o->privateData ? static_cast<MV2PulsatingEgg*>(o->privateData) : nullptr;
}

void SetEggKey(MV2Object* egg, int32_t key) {
    if (TpAtomic* root = MV2FindRootAtomic(egg->clump)) {
        TpAnimSequenceAtomicSetCurrentKey(root, key);
        TpAnimSequenceAtomicSetPosition(root, 0.0f);
    }
}

// From rest, opening starts at key 0 and closing at key 4. An egg already moving just changes its
// state: told to open while closing, it finishes keys 4-7 and the key rule then sends it to key 0.
void EggOpenClose(MV2Object* egg, MV2PulsatingEgg* d, intptr_t open) {
    if (open) {
        if (d->state == 0) return;
        if (d->state == 2) SetEggKey(egg, 0);
        d->state = 1;
    } else {
        if (d->state == 2) return;
        if (d->state == 0) SetEggKey(egg, 4);
        d->state = 3;
    }
}

intptr_t EggCreate(MV2Object* egg, intptr_t p1, intptr_t p2) {
    if (!MV2ObjectDefaultHandler(egg, 3, p1, p2)) return 0;
    MV2PulsatingEgg* d = EggOf(egg);
    if (!d || !egg->matrix) return 0;
    *d = MV2PulsatingEgg{};
    if (TpAtomic* root = MV2FindRootAtomic(egg->clump)) {
        TpGeometry* g = TpAtomicGetGeometry(root);
        // The geometry's own callback shows whether the keys were set up before, so an egg that
        // shares the geometry does not build them again.
        if (g && TpAnimSequenceGeometryGetCallBack(g) != MV2PulsatingEggKeyCallback) {
            // Each pair joins neighbouring morph targets. Keys 0-3 are the opening, and keys 4-7
            // are the same pairs in reverse for the closing.
            static const uint16_t kKeys[8][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4},
                                                 {4, 3}, {3, 2}, {2, 1}, {1, 0}};
            if (TpAnimSequenceGeometryCreateKeys(g, 8))
                for (int32_t k = 0; k < 8; ++k)
                    TpAnimSequenceGeometrySetKey(g, k, kKeys[k][1], kKeys[k][0], 1.0f);
            TpAnimSequenceGeometrySetCallBack(g, MV2PulsatingEggKeyCallback);
            if (egg->type) {
                egg->type->words[7] |= kMV2TypeAnimKeys;
            }
        }
        TpAnimSequenceAtomicSetCurrentKey(root, 0);
    }
    // The object's own animation is switched off because EggUpdate moves the keys itself, and does
    // so just while the egg is opening or closing.
    egg->flags &= ~kMV2ObjectAnimate;
    if (MV2Object* light = MakeAt(69, egg->matrix->pos)) {
        if (MV2LightObjectData* l = Light(light)) {
            l->red = l->green = l->blue = 0.0f;
            l->radius = 8.0f;
            l->glowSize = 0.0f;
            l->flags = (l->flags & 0xFFFFF833u) | 0x830u;
        }
        MV2ObjectSendMessage(light, 11, 1, 0);
        MV2SetObjectRef(&d->light, light);
    }
    // A rate from 15 to 30 and a random offset keep eggs from pulsing in step.
    d->pulseRate = int32_t(TvRandom() & 15) + 15;
    d->pulseOffset = uint32_t(TvRandom());
    d->state = 2;
    d->nextRelease = int32_t(Now());
    // Worked out once, 2.25 units along up, so spores appear at this point for as long as the egg
    // lives.
    d->releasePosition = TvV3dAdd(egg->matrix->pos, TvV3dScale(egg->matrix->up, 2.25f));
    return 1;
}

intptr_t EggUpdate(MV2Object* egg, MV2PulsatingEgg* d) {
    if (d->state == 1 || d->state == 3) {
        if (TpAtomic* root = MV2FindRootAtomic(egg->clump))
            TpAnimSequenceAtomicAddTime(root, 0.05f * MV2FrameStep());
    }
    // A closed egg that is owed spores opens itself, so message 10 alone is enough to start a
    // release.
    if (d->state == 2 && d->sporesLeft > 0) MV2ObjectSendMessage(egg, 12, 1, 0);
    // Spores leave just from a fully open egg. The signed difference keeps the test right across a
    // wrap of the clock.
    if (d->state == 0 && d->sporesLeft > 0 && int32_t(Now()) - d->nextRelease >= 0) {
        MV2Object* target = MV2GetObjectRef(&d->target);
        if (!target) target = MV2GetPlayerObject();
        if (target) {
            if (MV2Object* spore = MakeAt(354, d->releasePosition)) {
                const TvV3d push = TvV3dScale(egg->matrix->up, 1.75f);
                MV2AddForce(spore, &push);
                MV2ObjectSendMessage(spore, 33, 0, reinterpret_cast<intptr_t>(target));
            }
            // The last spore makes the egg close. Without a target this is not reached and the
            // count is kept; otherwise the spores come 600 ms apart.
            if (--d->sporesLeft <= 0) MV2ObjectSendMessage(egg, 12, 0, 0);
            d->nextRelease = int32_t(Now()) + 600;
        }
    }
    if (MV2LightObjectData* l = Light(MV2GetObjectRef(&d->light))) {
        float x = MV2EggPulse(d->pulseOffset, d->pulseRate, Now());
        // The colour swings with the pulse: x = 0 gives full red and no green, x = 1 no red and
        // full green.
        l->red = 1.0f - x * x;
        l->green = x;
        l->blue = 0.5f;
    }
    MV2StartObjectSound(egg, Sound("PULSATINGEGG"), &d->sound, 0, 1000);
    return MV2ObjectDefaultHandler(egg, 2, 0, 0);
}

// ---- Laser hook ----

float Lerp(const float (&table)[12], float phase) {
    // The limit of 10 keeps k + 1 inside the 12 entries. A phase of 4.5 gives the mean of entries
    // 4 and 5.
    const int32_t k = std::clamp(int32_t(std::floor(phase)), 0, 10);
    const float f = phase - float(k);
    return f * table[k + 1] + (1.0f - f) * table[k];
}

void FlashUpdate() {
    // At 3.33 a second the phase reaches 10 after about three seconds, which ends the flash.
    g_mum.flashPhase += 3.33f * MV2FrameSeconds();
    if (g_mum.flashPhase >= 10.0f) {
        g_mum.flash = 0;
        return;
    }
    static const float kA[12] = {1, 1, 1, 1, 0.9f, 0.8f, 0.5f, 0.2f, 0, 0, 0, 0};
    static const float kW[12] = {0, 0.5f, 0.9f, 1, 1, 1, 1, 0.8f, 0.6f, 0.3f, 0, 0};
    const float phase = g_mum.flashPhase;
    const float a = 90.0f * Lerp(kA, phase);
    const float b = 180.0f * phase;
    const float w = 10.0f * Lerp(kW, phase);
    // The brightness follows the width: at the table's peak w is 10 and v is 255, which gives a
    // red of 25, a green of 178 and a blue of 255.
    const float v = 25.5f * w;
    const uint8_t red = MV2WrapByte(0.1f * v), green = MV2WrapByte(0.7f * v), blue = MV2WrapByte(v);
    TvIm3DVertex& centre = g_mum.flashVertices[0];
    centre.objVertex = g_mum.flashCentre;
    centre.red = red, centre.green = green, centre.blue = blue, centre.alpha = 127;
    static const TvV3d kPoints[3] = {{0, 0.95f, 0.05f}, {0, 1, 0}, {0, 0.95f, -0.05f}};
    static const uint8_t kAlpha[3] = {0, 56, 0};
    const TvV3d at = MV2Unit(g_mum.flashMatrix.at), up = MV2Unit(g_mum.flashMatrix.up);
    for (int32_t r = 0; r < 6; ++r) {
        TvMatrix m = g_mum.flashMatrix;
        // The first turn opens the spikes out from up by as much as 90 degrees and closes them
        // again as the flash ages; the second spins them round up, each from its own random angle.
        TvMatrixRotate(&m, &at, a, 2);
        TvMatrixRotate(&m, &up, b + g_mum.rayAngles[r], 2);
        // The turns are applied after the matrix and swing its position as well, so the position
        // is put back.
        m.pos = g_mum.flashMatrix.pos;
        const float scale = w * g_mum.rayScales[r];
        m.right = TvV3dScale(m.right, scale);
        m.up = TvV3dScale(m.up, scale);
        m.at = TvV3dScale(m.at, scale);
        // Scaled axes are neither identity nor orthonormal, so the flags are cleared before the
        // points are transformed.
        m.flags = 0;
        for (int32_t c = 0; c < 3; ++c) {
            TvIm3DVertex& vx = g_mum.flashVertices[1 + 3 * r + c];
            TvV3dTransformPoints(&vx.objVertex, &kPoints[c], 1, &m);
            vx.red = red, vx.green = green, vx.blue = blue, vx.alpha = kAlpha[c];
        }
    }
}

void RayUpdate(TvCamera* camera) {
    const float t = g_mum.deathTime;
    TvIm3DVertex& centre = g_mum.rayVertices[0];
    centre.objVertex = g_mum.deathPosition;
    centre.red = centre.green = centre.blue = centre.alpha = 255;
    g_mum.litRays = 0;
    const TvV3d eye = MV2CameraMatrix(camera)->pos;
    for (int32_t i = 0; i < kMV2SilentMumRays; ++i) {
        if (t <= kRayStarts[i]) continue;
        // Lit rays are packed from slot 0 up without gaps, because the draw takes the first
        // litRays groups of vertices and indices.
        const int32_t slot = g_mum.litRays++;
        if (MV2Object* o = Ref(g_mum.rayObjects[i]))
            MV2StartObjectSound(o, Sound("SILMUMBEAM"), &g_mum.raySounds[i], 0, 0);
        // A ray shoots out at 300 units a second and reaches its full 15 units in 0.05 s.
        const float length = std::min((t - kRayStarts[i]) * 300.0f, 15.0f);
        TvV3d direction = g_mum.rayDirections[i];
        if (t > 8.5f) {
            TvMatrix turn{};
            TvMatrixSetIdentity(&turn);
            // The turn starts from the stored direction in each frame, so no error builds up. At
            // ten seconds it is 1.5 * 8 = 12 degrees.
            TvMatrixRotate(&turn, &g_mum.rayAxes[i], (t - 8.5f) * 8.0f, 0);
            TvV3dTransformVectors(&direction, &g_mum.rayDirections[i], 1, &turn);
        }
        const TvV3d start = g_mum.deathPosition;
        const TvV3d end = TvV3dAdd(start, TvV3dScale(direction, length));
        // The side vector is square to both the ray and the line from the eye, so the flat ray
        // turns its broad side to the camera. It is one unit wide at the end.
        const TvV3d s = TvV3dScale(MV2Unit(TvV3dCross(direction, TvV3dSub(end, eye))), 0.5f);
        TvIm3DVertex* v = &g_mum.rayVertices[1 + 3 * slot];
        v[0].objVertex = TvV3dSub(end, s);
        // The middle vertex lies 5 percent beyond the end, which gives the ray a pointed tip:
        // 15.75 units for a ray of 15.
        v[1].objVertex = TvV3dAdd(start, TvV3dScale(TvV3dSub(end, start), 1.05f));
        v[2].objVertex = TvV3dAdd(end, s);
        for (int32_t c = 0; c < 3; ++c)
            v[c].red = v[c].green = v[c].blue = 255;
        v[0].alpha = v[2].alpha = 0;
        v[1].alpha = 127;
    }
}

void DrawIndexed(TvIm3DVertex* vertices, int32_t count, uint16_t* indices, int32_t indexCount) {
    if (count <= 0 || indexCount <= 0) return;
    // The end call belongs to a transform that worked, so a failure returns before it.
    if (!TvIm3DTransform(vertices, count, nullptr, 0)) return;
    TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, indices, indexCount);
    TvIm3DEnd();
}

} // namespace

MV2SilentMumState* MV2GetSilentMumState() {
    return &g_mum;
}

void MV2ResetSilentMum() {
    // The texture pointers are carried over the clearing, since losing them would leak the
    // textures; Create finds them set and does not load again.
    TvTexture* sunray = g_mum.sunray;
    TvTexture* explo = g_mum.explo2a;
    TvTexture* death[8];
    std::copy(std::begin(g_mum.deathTextures), std::end(g_mum.deathTextures), death);
    g_mum = MV2SilentMumState{};
    g_mum.sunray = sunray;
    g_mum.explo2a = explo;
    std::copy(death, death + 8, g_mum.deathTextures);
}

int32_t MV2SilentMumDeathTextureAt(float deathTime) {
    // Counts the thresholds passed, so the result rises one by one with time and a time equal to a
    // threshold does not count yet.
    int32_t index = 0;
    for (float threshold : kMV2SilentMumDeathThresholds)
        if (deathTime > threshold) ++index;
    return index;
}

intptr_t MV2SilentMumHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    switch (message) {
    // The answer is 0 because the boss keeps its data in g_mum and not in a private block.
    case 96: return MV2AnswerSize(p2, 0);
    case 3: return Create(object, p1, p2);
    case 2: return MV2PuppetBossInstance(object) ? Update(object) : 1;
    case 4:
        // The clean-up reads the boss and its puppet, so it runs before the default handler
        // destroys the object.
        Destroy(object);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 14: {
        auto* other = reinterpret_cast<MV2Object*>(p2);
        const int32_t type = other ? MV2TypeOf(other) : -1;
        // Contacts with these types are answered here and do not reach the default collision
        // handling.
        if (type == 353 || type == 354 || type == 241) return 0;
        return MV2ObjectDefaultHandler(object, 14, p1, p2);
    }
    case 33:
        // Names the object that the suck draws in; swallowing it is what ends the fight.
        if (auto* o = reinterpret_cast<MV2Object*>(p2)) MV2SetObjectRef(&g_mum.suckObject, o);
        return 1;
    case 63: MV2PuppetBossPartHit(object, p2); return 1;
    case 76: return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2DrainBeamHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2DrainBeam));
    if (message == 3) return BeamCreate(object, p1, p2);
    MV2DrainBeam* d = BeamOf(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return BeamUpdate(object, d);
    case 15:
        if (auto* owner = reinterpret_cast<MV2Object*>(p2)) {
            // Either end can be replaced while the beam lives. A null object is ignored and the
            // old end stays.
            MV2SetObjectRef(&d->owner, owner);
            AlignBeam(object, d);
        }
        return 1;
    case 33:
        if (auto* target = reinterpret_cast<MV2Object*>(p2)) {
            MV2SetObjectRef(&d->target, target);
            if (object->clump) MV2SetAllAtomicFlags(object->clump, 4);
        }
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2DrainWeaponHandler(MV2WeaponRecord* weapon, int32_t message, intptr_t p1,
                               intptr_t p2) {
    auto* slot = weapon ? static_cast<DrainSlot*>(weapon->handlerData) : nullptr;
    switch (message) {
    case 3: {
        // The list is made by the first drain weapon and shared by those that follow.
        if (!g_drainSlots) g_drainSlots = TvFreeListCreate(sizeof(DrainSlot), 5);
        if (!g_drainSlots) {
            MV2ErrorBox("Could not create free list for drain");
            return 0;
        }
        auto* s = static_cast<DrainSlot*>(TvFreeListAlloc(g_drainSlots));
        if (!s || !weapon) return 0;
        *s = DrainSlot{};
        weapon->handlerData = s;
        return MV2StandardWeaponHandler(weapon, message, p1, p2);
    }
    case 4:
        // The slot goes back to the list and the pointer is cleared before the standard handler
        // runs, so nothing later can reach the freed slot through the weapon.
        if (slot && g_drainSlots) TvFreeListFree(g_drainSlots, slot);
        if (weapon) weapon->handlerData = nullptr;
        return MV2StandardWeaponHandler(weapon, message, p1, p2);
    case 10: {
        if (!slot) return 1;
        // The trigger works as a switch: with a beam out it ends that beam, otherwise it makes a
        // new one. A beam that ended by itself no longer resolves, so the next trigger makes
        // another.
        if (MV2Object* beam = MV2GetObjectRef(&slot->beam)) {
            MV2ObjectSendMessage(beam, 4, 0, 0);
            MV2ClearObjectRef(&slot->beam);
            return 1;
        }
        const auto* record = reinterpret_cast<const MV2CreationRecord*>(p2);
        if (!record || !record->matrix) return 1;
        const MV2Point3 at = MV2Point(record->matrix->pos);
        MV2Object* beam = MV2CreateObject(weapon->row ? weapon->row->shotType : 339, at.v, record);
        if (!beam) return 1;
        MV2SetObjectRef(&slot->beam, beam);
        // Creation has already looked for a target along the ray, so handing over the owner now
        // can line up the beam at once.
        MV2ObjectSendMessage(beam, 15, 1, reinterpret_cast<intptr_t>(record->owner));
        return 1;
    }
    case 57: {
        const bool live = slot && MV2GetObjectRef(&slot->beam);
        if (p2) *reinterpret_cast<MV2WeaponIcon*>(p2) = {live ? 0x51 : 0, live ? 0xFFFF00u : kMV2BossHudColour};
        return 1;
    }
    default: return MV2StandardWeaponHandler(weapon, message, p1, p2);
    }
}

intptr_t MV2PulsatingEggHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2AnswerSize(p2, sizeof(MV2PulsatingEgg));
    if (message == 3) return EggCreate(object, p1, p2);
    MV2PulsatingEgg* d = EggOf(object);
    if (!d) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 2: return EggUpdate(object, d);
    case 4:
        // The light was made by the egg and is not tied to it otherwise, so it has to be destroyed
        // here.
        if (MV2Object* light = MV2GetObjectRef(&d->light)) MV2ObjectSendMessage(light, 4, 0, 0);
        MV2StopObjectSound(object, Sound("PULSATINGEGG"), &d->sound);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    // The count adds up over several messages; message 64 sets it back to 0.
    case 10: d->sporesLeft += int32_t(p1); return 1;
    case 12: EggOpenClose(object, d, p1); return 1;
    // Just a fully open egg answers yes; one still opening does not.
    case 13: return d->state == 0;
    case 33:
        if (auto* t = reinterpret_cast<MV2Object*>(p2)) MV2SetObjectRef(&d->target, t);
        else MV2ClearObjectRef(&d->target);
        return 1;
    case 64: d->sporesLeft = 0; return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

int32_t MV2EggNextKey(int32_t finished, int32_t* state) {
    switch (finished) {
    case 3:
        // The end of the opening run. An egg asked to close meanwhile, state 3, goes straight on
        // to key 4; otherwise it becomes open, state 0, and holds.
        if (*state == 3) return 4;
        *state = 0;
        return -1;
    case 7:
        // The end of the closing run: state 1 starts the opening again at key 0, otherwise the egg
        // is closed, state 2, and holds.
        if (*state == 1) return 0;
        *state = 2;
        return -1;
    default: return finished + 1;
    }
}

float MV2PulsatingEggKeyCallback(TpAtomic* atomic, float position) {
    MV2PulsatingEgg* d = EggOf(MV2AtomicObject(atomic));
    // An atomic without an egg is treated as closed, so its keys stop at the end of a run and do
    // not loop.
    int32_t state = d ? d->state : 2;
    const int32_t next = MV2EggNextKey(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic), &state);
    if (d) d->state = state;
    // A held key stays current, a second short of its end.
    return next < 0 ? position - 1.0f : MV2StepAnimKey(atomic, position, next);
}

float MV2EggPulse(uint32_t offset, int32_t rate, uint32_t t) {
    // A triangle wave with a period of 65536 / rate ms, 4096 ms at rate 16. Just the low 16 bits
    // count, so an overflow of the product does no harm. A value of 49152 gives 1.5, which folds
    // back to 0.5.
    float x = float(((offset + t) * uint32_t(rate)) & 0xFFFFu) / 32768.0f;
    if (x > 1.0f) x = 2.0f - x;
    return x;
}

// The pod's matrix is copied, so the flash stays where it began even if the pod moves on.
void MV2SilentMumStartFlash(const TvMatrix& podMatrix) {
    for (int32_t r = 0; r < 6; ++r) {
        g_mum.rayAngles[r] = MV2RandomUnit() * 360.0f;
        // With a random value from 0 to 1 the scales lie between 0.33 and 0.99.
        g_mum.rayScales[r] = (MV2RandomUnit() + 0.5f) * 0.66f;
    }
    g_mum.flashPhase = 0.0f;
    g_mum.flashMatrix = podMatrix;
    g_mum.flash = 1;
    for (int32_t i = 0; i < 30; ++i) {
        // The first number sets where a sprite starts on its way inwards, the second where it
        // starts on its way round.
        g_mum.random1[i] = MV2RandomUnit();
        g_mum.random2[i] = MV2RandomUnit();
    }
    g_mum.flashCentre = podMatrix.pos;
}

void MV2SilentMumLaserUpdate(TvCamera* camera) {
    if (g_mum.flash) FlashUpdate();
    if (g_mum.deathTime != 0.0f) RayUpdate(camera);
}

void MV2SilentMumLaserDraw(TvCamera*) {
    TvRenderStateSet(kTvRenderStateShadeMode, 2);
    TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
    TvRenderStateSet(kTvRenderStateZWriteEnable, 0);
    TvRenderStateSet(kTvRenderStateZTestEnable, 0);
    TvRenderStateSet(kTvRenderStateSrcBlend, 5);
    TvRenderStateSet(kTvRenderStateDestBlend, 2);
    if (g_mum.flash) {
        const float phase = g_mum.flashPhase;
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(MV2EffectRaster(g_mum.sunray)));
        DrawIndexed(g_mum.flashVertices, 19, g_mum.flashIndices, 72);
        for (int32_t i = 0; i < 30; ++i) {
            const float p = phase * 0.33f + g_mum.random1[i];
            // As g runs from 0 to 1 the sprite moves from the outside to the centre. Its
            // brightness is 0 at g = 0, so the jump back outwards is not seen, and the other sine
            // fades the sprites in and out over the flash.
            const float g = p - std::floor(p);
            const float brightness = std::sin(phase * 0.314f) * std::sin(g * 1.57f);
            TvMatrix m = g_mum.flashMatrix;
            const float turn = phase * 0.1f + g_mum.random2[i];
            const TvV3d up{0.0f, 1.0f, 0.0f};
            TvMatrixRotate(&m, &up, -(turn - std::floor(turn)) * 360.0f, 1);
            m.pos = g_mum.flashMatrix.pos;
            const TvV3d local = TvV3dScale(TvV3d{0.3f, 0.9f, 0.0f}, (1.0f - g) * 10.0f);
            TvV3d at;
            TvV3dTransformPoints(&at, &local, 1, &m);
            MV2DrawSpriteShaded(g_mum.explo2a, &at, 0.5f, brightness);
        }
        const float glow = std::sin(phase * 0.157f);
        MV2DrawSpriteShaded(gMV2Silcor2Texture, &g_mum.flashCentre, 5.0f * glow, glow);
    }
    for (int32_t i = 0; i < kMV2SilentMumPods; ++i) {
        MV2Pod* d = PodData(i);
        MV2Object* pod = Ref(g_mum.pods[i]);
        if (d && d->beam && pod && pod->matrix)
            MV2DrawSpriteShaded(gMV2Silcor2Texture, &pod->matrix->pos, 5.0f, 1.0f);
    }
    if (g_mum.deathTime != 0.0f) {
        const float t = g_mum.deathTime;
        // Each ray start makes a short burst: 0.1 * 500 = 50 in size, shrinking to 0 within 0.1 s.
        // The largest burst counts, and the steady glow takes over where it is bigger.
        float b = 0.0f;
        for (float start : kRayStarts)
            if (t >= start && t - start < 0.1f) b = std::max(b, (0.1f - (t - start)) * 500.0f);
        MV2DrawSpriteShaded(gMV2Silcor2Texture, &g_mum.deathPosition,
                            std::max(b, std::max(t - 3.0f, 0.0f) * 3.0f), 1.0f);
        // The size is squared: it stays at 1 until 9.05 seconds, then reaches 100 at 9.5 and 400
        // at ten.
        const float second = std::max(t - 9.0f, 0.05f) * 20.0f;
        MV2DrawSpriteShaded(gMV2Silcor2Texture, &g_mum.deathPosition, second * second, 1.0f);
        TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(MV2EffectRaster(g_mum.sunray)));
        // The rays are depth tested, so the scene can cover them, unlike the glows drawn before
        // with the test off.
        TvRenderStateSet(kTvRenderStateZTestEnable, 1);
        DrawIndexed(g_mum.rayVertices, 1 + 3 * g_mum.litRays, g_mum.rayIndices,
                    12 * g_mum.litRays);
    }
    // Puts depth test, depth writes and destination blend back for whatever is drawn next.
    TvRenderStateSet(kTvRenderStateZTestEnable, 1);
    TvRenderStateSet(kTvRenderStateZWriteEnable, 1);
    TvRenderStateSet(kTvRenderStateDestBlend, 6);
}

void MV2RegisterSilentMumHandlers() {
    MV2SetObjectTypeHandler(236, MV2SilentMumHandler);
    MV2SetObjectTypeHandler(339, MV2DrainBeamHandler);
    MV2SetObjectTypeHandler(393, MV2PulsatingEggHandler);
    MV2SetWeaponRowHandler(18, MV2DrainWeaponHandler);
}
