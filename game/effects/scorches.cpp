/*
 * Keeps a fixed pool of scorch marks, each laid on nearby world triangles for up to ten seconds. A
 * record sits on either the free or the active list, and a carrier object holds the matrix from
 * which the mark is projected. Adding a scorch takes a free record, or the oldest active one, and
 * aims its carrier at the surface; the carrier's update handler retires the record when its time
 * is up or it is out of view. Retired records keep their carriers for reuse. Initialisation must
 * succeed before scorches can be added or drawn.
 */
#include "game/effects/scorches.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/effects/effectbase.h"
#include "game/effects/projection.h"
#include "game/missions/missions.h"
#include "game/objects/camera.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objectupdate.h"
#include "game/objects/utilities.h"
#include "shell/gamemain.h"

namespace {

struct ScorchTexture {
    const char* name;
    const char* mask;
};
// Plain 1-3, then red and green.
constexpr ScorchTexture kTextures[5] = {{"CLEAR1", "SCORCH1"}, {"CLEAR2", "SCORCH2"},
                                        {"CLEAR3", "SCORCH3"}, {"CLEARR", "SCORCH1"},
                                        {"CLEARG", "SCORCH2"}};
// Four random values over three plain textures: the third turns up half the time, the others a
// quarter each.
constexpr int32_t kPlainTable[4] = {0, 1, 2, 2};

// Both lists are circular with a head record that carries no scorch, so an empty list is a head
// linked to itself. Until linked is set the heads hold null pointers and must not be walked.
struct State {
    MV2ScorchRecord records[kMV2Scorches];
    MV2ScorchRecord freeHead;
    MV2ScorchRecord activeHead;
    TvTexture* textures[5];
    bool linked;
};
State g = {};

void LinkAll() {
    g.freeHead.next = g.freeHead.previous = &g.freeHead;
    g.activeHead.next = g.activeHead.previous = &g.activeHead;
    for (MV2ScorchRecord& r : g.records) {
        r.active = 0;
        MV2EffectLinkAfter(&g.freeHead, &r);
    }
    g.linked = true;
}

// The stored pointer may outlive its object; only a live handle makes it usable, so carriers are
// fetched through here.
MV2Object* LiveCarrier(MV2ScorchRecord* r) {
    return r->object && MV2ObjectHandleAlive(r->handle) ? r->object : nullptr;
}

void TakeOutOfWorld(MV2Object* object) {
    if (!object || !object->clump) return;
    if (TpWorld* world = TpClumpGetWorld(object->clump)) TpWorldRemoveClump(world, object->clump);
}

// Every record back to the free list; the carriers are destroyed.
void DestroyAll() {
    if (!g.linked) return;
    for (MV2ScorchRecord& r : g.records) {
        if (MV2Object* carrier = LiveCarrier(&r)) MV2ObjectSendMessage(carrier, 4, 0, 0);
        r.object = nullptr;
        r.handle = 0;
    }
    // Relinking from scratch is enough, since no record has a carrier any more.
    LinkAll();
}

} // namespace

int32_t MV2InitialiseScorches() {
    for (int32_t i = 0; i < 5; i++) {
        // Textures already loaded are kept, so a call after a partial failure goes on with those
        // still lacking.
        if (!g.textures[i]) g.textures[i] = MV2ReadEffectTexture(kTextures[i].name, kTextures[i].mask);
        if (!g.textures[i]) return 0;
    }
    // Forgets carriers without destroying them, so any left from earlier use must be destroyed
    // first.
    for (MV2ScorchRecord& r : g.records)
        r = MV2ScorchRecord{};
    LinkAll();
    return 1;
}

void MV2ShutdownScorches() {
    if (g.linked)
        for (MV2ScorchRecord& r : g.records)
            TakeOutOfWorld(LiveCarrier(&r));
    DestroyAll();
    for (TvTexture*& t : g.textures)
        MV2DestroyEffectTexture(t);
}

void MV2ResetScorches() {
    DestroyAll();
}

int32_t MV2AddScorch(const float* position, float size, uint32_t flags) {
    if (!position || !g.linked) return 0;
    const TvV3d at = MV2V3d(position);
    const TvV3d eye = MV2CameraMatrix(gMV2MainCamera)->pos;
    const TvV3d d = TvV3dSub(at, eye);
    const float far = MV2EffectFar();
    // Beyond the far distance nothing is laid, yet the call counts as handled. A result of 1
    // therefore does not prove that a scorch exists.
    if (TvV3dDot(d, d) > far * far) return 1;
    MV2TriangleHit hits[4];
    const int32_t found = MV2World ? MV2GetTrianglesInSphere(MV2World, &at, size, 4, hits) : 0;
    if (found <= 0) return 0;
    TvV3d sum = {0, 0, 0};
    // The count found is checked against the four slots of hits as well.
    for (int32_t i = 0; i < found && i < 4; i++)
        sum = TvV3dAdd(sum, hits[i].normal);
    TvV3d n = MV2EffectUnit(sum);
    // A straight up or down normal would be parallel to the world up axis used in the cross
    // product below and give a zero right row. With n = (0, 1, 0) the nudge makes right come out
    // as (0, 0, -1).
    if (n.x == 0.0f && n.z == 0.0f) n.x = 0.01f;

    MV2ScorchRecord* r = g.freeHead.next;
    if (r != &g.freeHead) {
        MV2EffectUnlink(r);
        MV2EffectLinkAfter(&g.activeHead, r);
        r->active = 1;
        // A retired record's carrier was taken out of the world by the handler and has to be put
        // back.
        if (MV2Object* carrier = LiveCarrier(r))
            if (carrier->clump && !TpClumpGetWorld(carrier->clump) && MV2World)
                TpWorldAddClump(MV2World, carrier->clump);
    } else {
        // With no free record, the active one that started earliest is overwritten; it is already
        // linked and marked active.
        r = nullptr;
        for (MV2ScorchRecord* a = g.activeHead.next; a != &g.activeHead; a = a->next)
            if (!r || a->startTime < r->startTime) r = a;
        if (!r) return 0;
    }
    MV2Object* carrier = LiveCarrier(r);
    if (!carrier) {
        const float place[3] = {0.0f, 1.0f, 0.0f};
        carrier = MV2CreateObject(kMV2CarrierType, place, nullptr);
        if (!carrier) {
            // No carrier: the record goes back; nothing can carry the scorch.
            r->active = 0;
            MV2EffectUnlink(r);
            MV2EffectLinkAfter(&g.freeHead, r);
            r->object = nullptr;
            return 1;
        }
        // The links run both ways: the record keeps the carrier's pointer and handle, and the
        // carrier keeps the record, which the handler reads back with message 27.
        r->object = carrier;
        intptr_t handle = 0;
        MV2ObjectSendMessage(carrier, 17, 0, intptr_t(&handle));
        r->handle = uint32_t(handle);
        carrier->typeHandler = MV2ScorchObjectHandler;
        MV2ObjectSendMessage(carrier, 28, 0, intptr_t(r)); // the carrier's link
        // This changes the type entry, so it holds for all objects of the carrier type, not just
        // this one.
        if (MV2ObjectType* type = MV2GetObjectType(kMV2CarrierType)) type->words[7] &= ~(1u << 6);
    }
    MV2ObjectSendMessage(carrier, 0, 1, 0);
    r->size = size;
    r->startTime = MV2EffectClock();
    r->endTime = r->startTime + 10000;
    r->flags = flags;
    if (flags & kMV2ScorchRed)
        r->texture = g.textures[3];
    else if (flags & kMV2ScorchGreen)
        r->texture = g.textures[4];
    else
        r->texture = g.textures[kPlainTable[MV2EffectRandom() & 3]];

    if (carrier->matrix) {
        TvMatrix& m = *carrier->matrix;
        // The at row points into the surface, which is the direction of projection.
        m.at = TvV3dScale(n, -1.0f);
        m.right = MV2EffectUnit(TvV3dCross(m.at, {0.0f, 1.0f, 0.0f}));
        m.up = MV2EffectUnit(TvV3dCross(m.at, m.right));
        m.pos = {0, 0, 0};
        m.flags = 0;
        const TvV3d z = {0.0f, 0.0f, 1.0f};
        // A random turn about the projection axis makes repeated textures look less alike.
        MV2RotateMatrixInPlace(&m, &z, float(MV2EffectRandom() % 360), kTvCombinePreConcat);
        // Set back from the surface by one size, so the mark's depth, which starts at the carrier,
        // takes in ground on both sides of the point.
        m.pos = TvV3dAdd(at, TvV3dScale(n, size));
        if (carrier->clump && carrier->clump->frame) TvFrameUpdateObjects(carrier->clump->frame);
    }
    return 1;
}

intptr_t MV2ScorchObjectHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message != 2) return MV2DummyObjectHandler(object, message, p1, p2);
    intptr_t word = 0;
    MV2ObjectSendMessage(object, 27, 0, intptr_t(&word));
    auto* r = reinterpret_cast<MV2ScorchRecord*>(word);
    // A scorch laid in this frame's walk of the objects in view meets the walk of the active
    // list before any camera could see it: it is judged from the next frame on.
    const uint32_t now = MV2EffectClock();
    // The signed difference stays right when the clock wraps. A scorch not seen in the in-view
    // walk falls through and is retired early, even with time left.
    if (r && int32_t(r->endTime - now) > 0 && (MV2InViewUpdateFlag || r->startTime == now))
        return MV2DummyObjectHandler(object, message, p1, p2);
    if (r && r->active) {
        r->active = 0;
        MV2EffectUnlink(r);
        MV2EffectLinkAfter(&g.freeHead, r);
    }
    // The carrier leaves the world but is not destroyed, and the record still points to it, so the
    // next scorch to take this record can use it again.
    TakeOutOfWorld(object);
    MV2ObjectSendMessage(object, 1, 1, 0);
    return 1;
}

// Full size until 5000 ms remain, then an even shrink to nothing: a size of 4 with 2500 ms left
// gives 2. Past the end the result is negative, so callers must test for it.
float MV2ScorchDrawnSize(const MV2ScorchRecord* r, uint32_t clock) {
    const int32_t t = int32_t(r->endTime - clock);
    return t < 5000 ? r->size * float(t) * 0.0002f : r->size;
}

void MV2DrawScorches() {
    if (!g.linked) return;
    for (MV2ScorchRecord* r = g.activeHead.next; r != &g.activeHead; r = r->next) {
        // Shrinking also fades the mark, because the depth shrinks while the carrier stays put. A
        // point one full size away has alpha 191 at first and 0 once s is down to a quarter, with
        // 1250 ms left.
        const float s = MV2ScorchDrawnSize(r, MV2EffectClock());
        MV2Object* carrier = LiveCarrier(r);
        if (s > 0.0f && carrier && carrier->matrix)
            MV2CollectProjectedPolygons(carrier->matrix, r->texture, s, s * 8.0f, 0.0f);
    }
}

// The newest record first, or null when there is none. The list is circular, so following next
// leads to the head record and not to null.
MV2ScorchRecord* MV2FirstScorch() {
    return g.linked && g.activeHead.next != &g.activeHead ? g.activeHead.next : nullptr;
}
