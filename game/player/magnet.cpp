// The magnet tool, its head (type 52) and cable links (type 53).
#include "game/player/magnet.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/world/clump.h"
#include "engine/world/world.h"
#include "game/creatures/submarines.h"
#include "game/frontend/hud.h"
#include "game/frontend/radar.h"
#include "game/missions/missionflow.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/playercraft.h"
#include "game/player/shots.h"
#include "game/player/tools.h"
#include "shell/gamemain.h"

namespace {

// Simulates a magnet on a cable: the tool holds a reference to a head object, and the head's
// private data holds the state, the links, the load and the owner. Using the tool launches a
// stowed head; a contact that the struck object accepts attaches it; using it again lets go and
// reels in, and the cable step stows it once the cable has run out. A stowed head and its links
// are kept and only taken out of the world. The head has to be created before it is given its
// owner, because that step places the links made at creation.
constexpr float kSegment = 0.18f;
// Where the cable ties to a head that holds nothing: this far along the up axis of its frame.
constexpr float kEndOffset = 0.2f;

TvFreeList* g_refs = nullptr;

// The cast checks no type, so only an object of the head type may be passed.
MV2MagnetHead* Head(MV2Object* head) {
    return head ? static_cast<MV2MagnetHead*>(head->privateData) : nullptr;
}

// The tool's word points to a reference, not to the head itself, so a head that was destroyed on
// its own comes back as null here instead of as a stale pointer.
MV2Object* HeadOf(MV2Tool* tool) {
    auto* ref = tool ? reinterpret_cast<MV2MagnetRef*>(tool->word) : nullptr;
    return ref ? MV2GetObjectRef(&ref->head) : nullptr;
}

float Mass(const MV2Object* o) {
    return o && o->type ? MV2TypeFloat(o->type, 2) : 0.0f;
}

// Takes a direction from the matrix's own axes to the world; the position is left out, so callers
// add it for a point. For example (0, 0, 1) gives the at axis.
TvV3d Turn(const TvMatrix* m, const TvV3d& v) {
    return TvV3dAdd(TvV3dAdd(TvV3dScale(m->right, v.x), TvV3dScale(m->up, v.y)), TvV3dScale(m->at, v.z));
}

// The reverse of Turn, by projecting on each axis. It undoes Turn exactly only while the axes are
// perpendicular and of unit length.
TvV3d Local(const TvMatrix* m, const TvV3d& v) {
    return {TvV3dDot(v, m->right), TvV3dDot(v, m->up), TvV3dDot(v, m->at)};
}

void Place(MV2Object* o, const TvV3d& at) {
    if (!o || !o->matrix) return;
    o->matrix->pos = at;
    MV2ShotSyncFrame(o);
}

// Puts a stowed head or link out at `at`. The landscape step sweeps an object from its previous
// position, which for a stowed part is wherever the craft was when it was last reeled in: that is
// moved along, so that the sweep does not run across the level and stop the part on the seabed
// in between.
void PutOut(MV2Object* o, const TvV3d& at) {
    Place(o, at);
    if (o) o->previousPosition = at;
}

// Shows the model with the atomic flags and puts it in the world, or takes it out.
void Show(MV2Object* o, uint8_t flags, bool inWorld) {
    if (!o || !o->clump) return;
    MV2SetAllAtomicFlags(o->clump, flags);
    TpWorld* in = TpClumpGetWorld(o->clump);
    // Adding only when in no world and removing only when in one makes repeated calls harmless,
    // which Stow relies on for parts that are already out.
    if (inWorld && !in) {
        if (TpWorld* world = TpWorldGetCurrent()) TpWorldAddClump(world, o->clump);
    } else if (!inWorld && in) {
        TpWorldRemoveClump(in, o->clump);
    }
}

// The flag lives in the type record, not in the object, so a change reaches every object that
// shares the record.
void SetCollides(MV2Object* o, bool on) {
    if (!o || !o->type) return;
    if (on) o->type->words[7] |= kMV2TypeCollidesObjects;
    else o->type->words[7] &= ~kMV2TypeCollidesObjects;
}

// The point where the cable leaves the craft. It is the mount, except that a type 84 craft
// carrying a load of type 230 or 231 holds it from 0.5 below its centre, along its own up axis.
// The owner and its matrix must exist, as they are used unchecked.
TvV3d Anchor(MV2Object* owner, const MV2MagnetHead* h) {
    TvV3d offset = h->mountOffset;
    if (MV2ShotTypeOf(owner) == 84)
        if (MV2Object* load = MV2GetObjectRef(const_cast<MV2ObjectRef*>(&h->attached))) {
            const int32_t type = MV2ShotTypeOf(load);
            if (type == 230 || type == 231) offset = {0.0f, -0.5f, 0.0f};
        }
    return TvV3dAdd(owner->matrix->pos, Turn(owner->matrix, offset));
}

// The craft definition's vector is in the craft's axes and turns with it; without a definition the
// head leaves along the nose.
TvV3d LaunchDirection(const MV2MagnetHead* h, const TvMatrix* owner) {
    const TvV3d v = h->sub ? h->sub->vector : TvV3d{0.0f, 0.0f, 1.0f};
    return Turn(owner, v);
}

// Works at once from any state. The segment length is left as it is, so whatever puts the head out
// again has to set it.
void Stow(MV2Object* head, MV2MagnetHead* h) {
    for (MV2ObjectRef& link : h->links)
        Show(MV2GetObjectRef(&link), 0, false);
    Show(head, 0, false);
    SetCollides(head, false);
    h->state = kMV2MagnetStowed;
}

// One command serves as launch and release: a stowed head goes out, a launched or attached one
// lets go and starts reeling. A head already reeling ignores it, so pressing again cannot disturb
// the return.
void Use(MV2Object* head) {
    MV2MagnetHead* h = Head(head);
    MV2Object* owner = h ? MV2GetObjectRef(&h->owner) : nullptr;
    if (!h || !head->matrix || h->state == kMV2MagnetReeling) return;
    // The head turns back to no rotation where it is.
    const TvV3d pos = head->matrix->pos;
    TvMatrixSetIdentity(head->matrix);
    head->matrix->pos = pos;
    if (h->state == kMV2MagnetStowed) {
        if (!owner || !owner->matrix) return;
        // Read in CableStep, and only for the player's craft: 5000 clock units after launch a head
        // that holds nothing returns by itself.
        h->autoReel = MV2ShotClock() + 5000;
        MV2ShotPlayAt(owner->matrix->pos, 1.0f, "MGHRELEASE", 0);
        h->state = kMV2MagnetLaunched;
        // The last reeling ran the segment down to zero or below, so the full length has to be
        // restored.
        h->segment = kSegment;
        const TvV3d launch = TvV3dAdd(owner->matrix->pos, Turn(owner->matrix, h->mountOffset));
        PutOut(head, launch);
        h->lastPosition = launch;
        // The target comes from the last Aim. If it has died since, the reference gives null and
        // the head flies along the launch direction instead.
        MV2Object* target = MV2GetObjectRef(&h->target);
        const TvV3d direction = target && target->matrix
                                    ? MV2ShotUnit(TvV3dSub(target->matrix->pos, launch))
                                    : MV2ShotUnit(LaunchDirection(h, owner->matrix));
        if (head->body) head->body->velocity = TvV3dScale(direction, 0.1f);
        Show(head, kTpAtomicCollisionTest | kTpAtomicRender, true);
        SetCollides(head, true);
        for (MV2ObjectRef& ref : h->links) {
            MV2Object* link = MV2GetObjectRef(&ref);
            if (!link) continue;
            Show(link, kTpAtomicRender, true);
            // All links start on the launch point with no speed left from the last outing. They
            // spread as the head draws the last one along.
            if (link->body) link->body->velocity = {};
            PutOut(link, launch);
        }
        return;
    }
    if (MV2Object* load = MV2GetObjectRef(&h->attached); load && owner && owner->matrix) {
        MV2ShotPlayAt(owner->matrix->pos, 1.0f, "MGHRELEASE", 0);
        // Message 43 and script event 12 tell the load it is let go, answering the 44 and 11 sent
        // in Attach. They go out before the reference is cleared, while the load can still be
        // reached.
        MV2ObjectSendMessage(load, 43, 0, reinterpret_cast<intptr_t>(owner));
        MV2NotifyObjectScript(load, kMV2ScriptEvent, 12, reinterpret_cast<intptr_t>(owner));
    }
    MV2ClearObjectRef(&h->attached);
    h->state = kMV2MagnetReeling;
    MV2ShotSyncFrame(head);
    // The head stays visible while it returns but drops the collision test flag, so that it does
    // not catch on things on the way in.
    if (head->clump) MV2SetAllAtomicFlags(head->clump, kTpAtomicRender);
    SetCollides(head, false);
}

// One step of the cable: shorten it when reeling, find its two ends, pull the far end back when
// the cable is too long, then lay the links between them.
void CableStep(MV2Object* head, MV2MagnetHead* h) {
    if (h->state == kMV2MagnetStowed) return;
    if (h->state == kMV2MagnetReeling) {
        // Reeling shortens every segment together: from 0.18 at 0.01 per unit of frame step, the
        // cable is gone after about 18 units. This comes before the owner is checked, so a head
        // whose craft has died still gets stowed.
        h->segment -= MV2ShotFrameStep() * 0.01f;
        if (h->segment <= 0.0f) {
            Stow(head, h);
            return;
        }
    }
    MV2Object* owner = MV2GetObjectRef(&h->owner);
    if (!owner || !owner->matrix || !head->matrix) return;
    MV2Object* links[kMV2MagnetLinks];
    for (int32_t i = 0; i < kMV2MagnetLinks; ++i) {
        links[i] = MV2GetObjectRef(&h->links[i]);
        // The code below uses each link unchecked, so one missing link skips the rest of the step.
        if (!links[i] || !links[i]->matrix) return;
    }
    const TvV3d anchor = Anchor(owner, h);
    MV2Object* end = head;
    TvV3d endPoint;
    float endDistance;
    MV2Object* load = MV2GetObjectRef(&h->attached);
    if (load && h->attachedFrame) {
        const TvMatrix* f = TvFrameGetLTM(h->attachedFrame);
        // The attach point is kept in the load's frame, so the cable end follows the load as it
        // moves and turns. From here on forces go to the load instead of the head.
        endPoint = TvV3dAdd(f->pos, Turn(f, h->attachPoint));
        endDistance = h->attachDistance;
        end = load;
    } else {
        MV2ClearObjectRef(&h->attached);
        const TvMatrix* f = head->matrix;
        if (TpAtomic* first = head->clump ? MV2GetFirstAtomic(head->clump) : nullptr)
            if (first->object.frame) f = TvFrameGetLTM(first->object.frame);
        endPoint = TvV3dAdd(f->pos, Turn(f, {0.0f, kEndOffset, 0.0f}));
        endDistance = kEndOffset;
        // The player's head reels itself in once its time is up: a launch that met nothing, and
        // a head whose load has gone (destroyed or taken in while held), which would otherwise
        // stay out holding nothing and keep the craft from docking.
        if (owner == MV2GetPlayerObject() && int32_t(MV2ShotClock() - h->autoReel) > 0) Use(head);
    }
    // A held head does not move by itself; it is carried to the cable's end on the load.
    if (load) Place(head, endPoint);
    const TvV3d span = TvV3dSub(endPoint, anchor);
    // The full cable is 0.18 * 6 = 1.08 long. With the end 1.28 from the anchor the stretch is 0.2
    // and the pull below is 0.02 towards the anchor. A slack cable gives a negative number and no
    // force. While reeling, the shrinking segment raises the stretch, and that is what draws the
    // head in.
    const float stretch = MV2ShotLength(span) - h->segment * 6.0f;
    if (stretch > 0.0f) {
        const TvV3d u = MV2ShotUnit(span);
        const TvV3d pull = TvV3dScale(u, -stretch * 0.1f);
        MV2AddForce(end, &pull);
        // The same pull acts at the cable's end rather than the centre, so a load held off centre
        // swings round under it.
        MV2AddTorque(end, &pull, &endPoint);
        const float rest = TvV3dDot(TvV3dSub(endPoint, owner->matrix->pos), u) + endDistance + h->segment * 6.0f;
        MV2MagnetSpring(h->state, rest, u, owner, end);
    }
    MV2Object* last = links[kMV2MagnetLinks - 1];
    // Half the gap to the head is added to the last link's velocity, so the chain trails the head
    // without being fixed to it.
    if (last->body)
        last->body->velocity = TvV3dAdd(last->body->velocity,
                                        TvV3dScale(TvV3dSub(head->matrix->pos, last->matrix->pos), 0.5f));
    // The chain is laid outwards from the anchor, since each link is set from the settled place of
    // the one before it.
    Place(links[0], anchor);
    for (int32_t i = 1; i < kMV2MagnetLinks; ++i)
        MV2MagnetConstrain(h, links[i - 1], links[i]);
    // Velocities are evened out from the head's end back to the craft, which passes the last
    // link's motion up the chain.
    for (int32_t i = kMV2MagnetLinks - 1; i >= 1; --i)
        MV2MagnetLinkImpulse(links[i], links[i - 1]);
    Place(links[0], anchor);
    // Turning the links comes last because their axes are taken from the final positions.
    for (int32_t i = 1; i < kMV2MagnetLinks; ++i)
        MV2MagnetOrientLink(links[i], links[i - 1]);
    MV2MagnetOrientLink(head, last);
    h->lastPosition = head->matrix->pos;
}

// The old target is dropped first, so every early return leaves none. Once the head is out there
// is therefore no target and no indicator.
void Aim(MV2Object* owner, MV2MagnetHead* h) {
    MV2ClearObjectRef(&h->target);
    h->targetFrame = nullptr;
    if (h->state != kMV2MagnetStowed || !owner || !owner->matrix) return;
    const TvV3d origin = TvV3dAdd(owner->matrix->pos, Turn(owner->matrix, h->mountOffset));
    const TvV3d direction = MV2ShotUnit(LaunchDirection(h, owner->matrix));
    int32_t triangle = 0;
    float distance = 0.0f;
    // The ray reaches 1.08 * 1.62, about 1.75: the cable's full length of six segments and some
    // way beyond.
    MV2Object* hit = MV2FindObjectOnRay(&origin, 1.08f * 1.62f, &direction, &triangle, &distance, 0);
    if (!hit || hit == owner || !hit->clump) return;
    TvFrame* frame = MV2GetRootFrame(hit->clump);
    // Message 45 asks whether the object can be held; zero refuses. The frame is passed by
    // address, so the object may name another part to be marked, and the root frame serves if it
    // leaves null.
    if (!MV2ObjectSendMessage(hit, 45, 0, reinterpret_cast<intptr_t>(&frame))) return;
    MV2SetObjectRef(&h->target, hit);
    h->targetFrame = frame ? frame : MV2GetRootFrame(hit->clump);
}

void DrawIndicator(MV2MagnetHead* h) {
    // The frame belongs to the target's model, so it is touched only while the target reference
    // still resolves.
    if (!MV2GetObjectRef(&h->target) || !h->targetFrame) return;
    MV2DrawScreenIndicator(&TvFrameGetLTM(h->targetFrame)->pos, gMV2MainCamera, 2, 0xFF00FF00u);
}

// Fixes the load and the contact point, stops the head, then tells the load and its script. It
// does not ask whether the object agrees; Contact has done so by then.
void Attach(MV2Object* head, MV2MagnetHead* h, MV2Object* other) {
    MV2Object* owner = MV2GetObjectRef(&h->owner);
    if (!other->clump || !head->matrix) return;
    MV2SetObjectRef(&h->attached, other);
    TpAtomic* atomic = MV2GetFirstAtomic(other->clump);
    h->attachedFrame = atomic && atomic->object.frame ? atomic->object.frame : MV2GetRootFrame(other->clump);
    const TvMatrix* f = TvFrameGetLTM(h->attachedFrame);
    const bool noTree = other->type && (other->type->words[7] & kMV2TypeCollisionTree) == 0;
    h->contactKind = noTree ? 3 : 0;
    // Held at the contact point in the struck atomic's frame (its centre without a tree).
    h->attachPoint = noTree ? TvV3d{} : Local(f, TvV3dSub(head->matrix->pos, f->pos));
    h->attachDistance = MV2ShotLength(h->attachPoint);
    h->contact[0] = f->right;
    h->contact[1] = f->up;
    h->contact[2] = f->at;
    h->state = kMV2MagnetAttached;
    if (head->clump) MV2SetAllAtomicFlags(head->clump, kTpAtomicRender);
    if (head->body) head->body->velocity = head->body->angularVelocity = {};
    if (owner && owner->matrix) MV2ShotPlayAt(owner->matrix->pos, 1.0f, "MGHATTACH", 0);
    MV2ObjectSendMessage(other, 44, 0, reinterpret_cast<intptr_t>(owner));
    MV2NotifyObjectScript(other, kMV2ScriptEvent, 11, reinterpret_cast<intptr_t>(owner));
}

// True for an object whose type has the collision tree flag, the opposite sense of noTree in
// Attach. False without an object or a type.
bool NoCollision(const MV2Object* o) {
    return o && o->type && (o->type->words[7] & kMV2TypeCollisionTree);
}

intptr_t Contact(MV2Object* head, MV2MagnetHead* h, MV2Object* other, int32_t message, intptr_t p1) {
    if (!other) return 0;
    MV2Object* owner = MV2GetObjectRef(&h->owner);
    // Message 14 counts only when neither side has a collision tree; message 19 is taken for
    // either kind.
    if (message == 14 && (NoCollision(head) || NoCollision(other))) return 0;
    // Touching its own craft must do nothing, or the head would catch on it as it leaves the
    // mount.
    if (head == MV2GetPlayerObject() || other == owner) return 0;
    MV2ObjectDefaultHandler(head, message, p1, reinterpret_cast<intptr_t>(other));
    // Only a launched, armed head takes hold, so one that already has a load cannot swap it and
    // one on its way in cannot pick anything up. The ordinary collision response above has run in
    // either case.
    if ((h->state == kMV2MagnetLaunched && h->armed) && MV2ObjectSendMessage(other, 45, 0, 0))
        Attach(head, h, other);
    return 0;
}

// Attaches without a flight by placing the head at the object and sending it a contact. The object
// can still refuse, or the head be unarmed; then the head is out but holds nothing.
void AttachDirectly(MV2Object* head, MV2MagnetHead* h, MV2Object* other) {
    MV2Object* owner = MV2GetObjectRef(&h->owner);
    if (!other || !other->matrix || !owner || !owner->matrix || !head->matrix) return;
    // Contact accepts only a launched head, so the state must be set before the message below.
    h->state = kMV2MagnetLaunched;
    h->segment = kSegment;
    Show(head, kTpAtomicCollisionTest | kTpAtomicRender, true);
    for (MV2ObjectRef& ref : h->links) {
        MV2Object* link = MV2GetObjectRef(&ref);
        Show(link, kTpAtomicRender, true);
        PutOut(link, owner->matrix->pos);
    }
    const TvV3d towards = MV2ShotUnit(TvV3dSub(owner->matrix->pos, other->matrix->pos));
    // An object with a collision tree is met at its radius on the side facing the craft; one
    // without is met at its centre, which is also where Attach will hold it.
    const float radius = NoCollision(other) ? other->radius : 0.0f;
    PutOut(head, TvV3dAdd(other->matrix->pos, TvV3dScale(towards, radius)));
    if (head->body && NoCollision(other)) head->body->velocity = TvV3dScale(towards, -0.1f);
    MV2ObjectSendMessage(head, 19, 0, reinterpret_cast<intptr_t>(other));
}

// Ties the head to a craft and hangs the stowed parts below it. Without a live owner the mount
// offset stays zero and nothing is moved.
void SetOwner(MV2Object* head, MV2MagnetHead* h, MV2Object* owner) {
    MV2SetObjectRef(&h->owner, owner);
    h->sub = MV2GetSubDefinition(owner);
    h->mountOffset = {};
    if (!owner || !owner->matrix) return;
    // The size of the private data is what tells a craft from other objects here, and it has to be
    // tested before the cast.
    if (owner->type && owner->type->privateDataSize >= sizeof(MV2SubData)) {
        const auto* data = static_cast<const MV2SubData*>(owner->privateData);
        // The first mount's offset is stored in the craft's own axes, so that it stays right when
        // the craft turns.
        if (data->mounts[0])
            h->mountOffset = Local(owner->matrix, TvV3dSub(TvFrameGetLTM(data->mounts[0])->pos, owner->matrix->pos));
    }
    h->mountDistance = MV2ShotLength(h->mountOffset);
    TvV3d at = Anchor(owner, h);
    for (MV2ObjectRef& ref : h->links) {
        Place(MV2GetObjectRef(&ref), at);
        // Each part hangs one segment, 0.18, below the one before; the head ends up one segment
        // below the last link.
        at.y -= h->segment;
    }
    Place(head, at);
}

intptr_t CreateHead(MV2Object* head, MV2MagnetHead* h) {
    *h = MV2MagnetHead{};
    h->state = kMV2MagnetStowed;
    h->armed = 1;
    h->segment = kSegment;
    const TvV3d at = head->matrix ? head->matrix->pos : TvV3d{};
    for (MV2ObjectRef& ref : h->links) {
        MV2Object* link = MV2CreateObject(kMV2MagnetLinkType, &at.x, nullptr);
        // A link that could not be made leaves its reference empty. Creation still succeeds, but
        // CableStep then leaves the cable alone.
        if (!link) continue;
        MV2SetObjectRef(&ref, link);
        Show(link, 0, false);
    }
    Show(head, 0, false);
    SetCollides(head, false);
    return 1;
}

} // namespace

// Shares out the speed of two neighbours along the line between them by mass and leaves the
// sideways part alone. With equal masses and speeds of 2 and 0 along the line, both end at 1; with
// masses 1 and 3 and a sum of 4, they get 1 and 3.
void MV2MagnetLinkImpulse(MV2Object* a, MV2Object* b) {
    if (!a || !b || !a->body || !b->body || !a->matrix || !b->matrix) return;
    const float ma = Mass(a), mb = Mass(b);
    // Guards the division below against two massless objects; objects at the same point are
    // skipped too, as they give no direction.
    if (ma + mb <= 0.0f) return;
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    if (MV2ShotLength(d) <= 0.0f) return;
    const TvV3d u = MV2ShotUnit(d);
    const float va = TvV3dDot(a->body->velocity, u), vb = TvV3dDot(b->body->velocity, u);
    const float sum = va + vb;
    a->body->velocity = TvV3dAdd(a->body->velocity, TvV3dScale(u, sum * ma / (ma + mb) - va));
    b->body->velocity = TvV3dAdd(b->body->velocity, TvV3dScale(u, sum * mb / (ma + mb) - vb));
}

// Pulls two objects together once their centres are further apart than rest, in proportion to the
// relative stretch: with rest 2 and distance 3 that is 0.5, so 0.15 along the direction at equal
// velocities. When slack it does nothing.
void MV2MagnetSpring(int32_t mode, float rest, const TvV3d& direction, MV2Object* a, MV2Object* b) {
    if (!a || !b || !a->matrix || !b->matrix || !(rest > 0.0f)) return;
    const float s = (MV2ShotLength(TvV3dSub(b->matrix->pos, a->matrix->pos)) - rest) / rest;
    if (s <= 0.0f) return;
    const TvV3d va = a->body ? a->body->velocity : TvV3d{};
    const TvV3d vb = b->body ? b->body->velocity : TvV3d{};
    const TvV3d force = TvV3dAdd(TvV3dScale(direction, s * 0.3f),
                                 TvV3dScale(direction, 0.02f * TvV3dDot(TvV3dSub(va, vb), direction)));
    // While reeling, only the far end feels the force, so bringing in the head does not tug the
    // craft.
    if (mode != kMV2MagnetReeling) MV2AddForce(a, &force);
    const TvV3d back = TvV3dScale(force, -1.0f);
    MV2AddForce(b, &back);
}

// Moves b alone, keeping its direction from a: at distance 0.36 with segment 0.18 the offset is
// halved, and a link that is too close is pushed out. Velocities are not touched. Two links at one
// point give no direction and stay as they are.
void MV2MagnetConstrain(const MV2MagnetHead* head, MV2Object* a, MV2Object* b) {
    if (!head || !a || !b || !a->matrix || !b->matrix) return;
    const TvV3d d = TvV3dSub(b->matrix->pos, a->matrix->pos);
    const float distance = MV2ShotLength(d);
    if (distance <= 0.0f) return;
    Place(b, TvV3dAdd(a->matrix->pos, TvV3dScale(d, head->segment / distance)));
}

// Turns a so that its up axis points away from b, and builds the other two axes round it. The
// position does not change.
void MV2MagnetOrientLink(MV2Object* a, MV2Object* b) {
    if (!a || !b || !a->matrix || !b->matrix) return;
    const TvV3d d = TvV3dSub(b->matrix->pos, a->matrix->pos);
    if (MV2ShotLength(d) <= 0.0f) return;
    TvMatrix* m = a->matrix;
    m->up = TvV3dScale(MV2ShotUnit(d), -1.0f);
    TvV3d at{0.0f, 1.0f, 0.0f};
    TvV3d right = TvV3dCross(m->up, at);
    // A vertical cable is parallel to the first helper axis and the cross product vanishes, so the
    // world z axis takes its place.
    if (MV2ShotLength(right) <= 1e-6f) right = TvV3dCross(m->up, TvV3d{0.0f, 0.0f, 1.0f});
    m->right = MV2ShotUnit(right);
    m->at = TvV3dCross(m->right, m->up);
    MV2ShotSyncFrame(a);
}

// Tool number 0 is the magnet. The result is null for an object that is no craft, for a craft
// without the tool and when the head is gone.
MV2Object* MV2GetMagnetHead(MV2Object* craft) {
    if (!craft || !craft->type || craft->type->privateDataSize < sizeof(MV2SubData)) return nullptr;
    return HeadOf(MV2FindTool(&static_cast<MV2SubData*>(craft->privateData)->tools, 0));
}

int32_t MV2MagnetToolHandler(MV2Tool* tool, int32_t command, intptr_t p1, intptr_t p2) {
    MV2Object* head = HeadOf(tool);
    MV2MagnetHead* h = Head(head);
    auto out = [p2](intptr_t value) {
        if (p2) *reinterpret_cast<intptr_t*>(p2) = value;
    };
    switch (command) {
    case 3: {
        auto* ref = static_cast<MV2MagnetRef*>(
            MV2ShotGunDataAlloc(&g_refs, sizeof(MV2MagnetRef), "Could not create free list for magnet", nullptr));
        if (!ref || !tool) return 0;
        *ref = MV2MagnetRef{};
        auto* owner = reinterpret_cast<MV2Object*>(p2);
        const TvV3d at = owner && owner->matrix ? owner->matrix->pos : TvV3d{};
        MV2Object* made = MV2CreateObject(kMV2MagnetHeadType, &at.x, nullptr);
        // A head without private data is as useless as none. It is destroyed and the reference
        // given back, so a failed creation leaves nothing behind.
        if (!made || !Head(made)) {
            if (made) MV2ObjectSendMessage(made, 4, 0, 0);
            TvFreeListFree(g_refs, ref);
            return 0;
        }
        // Passes the craft on to SetOwner; the links must exist by now, and message 3 has made
        // them.
        MV2ObjectSendMessage(made, 15, 0, p2);
        MV2SetObjectRef(&ref->head, made);
        tool->word = reinterpret_cast<uintptr_t>(ref);
        return 1;
    }
    case 4:
        // The head goes first, taking its links along, because it can only be reached through the
        // reference freed next.
        if (head) MV2ObjectSendMessage(head, 4, 0, 0);
        if (tool && tool->word) TvFreeListFree(g_refs, reinterpret_cast<void*>(tool->word));
        if (tool) tool->word = 0;
        return 1;
    case 2:
        if (h) CableStep(head, h);
        return 1;
    case 12:
        if (h) h->armed = int32_t(p1);
        return 1;
    case 13: out(h ? h->armed : 0); return 1;
    case 20:
        if (h) DrawIndicator(h);
        return 1;
    case 33:
        if (head) MV2ObjectSendMessage(head, 33, p1, p2);
        return 1;
    case 34:
        // A load is reported only in the attached state.
        out(h && h->state == kMV2MagnetAttached ? reinterpret_cast<intptr_t>(MV2GetObjectRef(&h->attached)) : 0);
        return 1;
    // Reeling still counts as out; the answer is 0 only once the head is stowed.
    case 37: out(h && h->state != kMV2MagnetStowed ? 1 : 0); return 1;
    case 49:
        // Skips the reeling and puts everything away at once.
        if (h) Stow(head, h);
        return 1;
    case 53:
        if (head) Use(head);
        return 1;
    case 57: {
        auto* icon = reinterpret_cast<MV2ToolIcon*>(p2);
        if (!icon) return 1;
        const int32_t state = h ? h->state : kMV2MagnetStowed;
        const bool held = h && MV2GetObjectRef(&h->attached);
        // Sprite 7 means a load is held, 13 a head that is out with nothing on it, which includes
        // an attached one whose load has gone, and 5 a stowed or reeling head. The colour is the
        // plain HUD one only when stowed with no target in reach.
        icon->sprite = state == kMV2MagnetAttached ? (held ? 7 : 13) : state == kMV2MagnetLaunched ? 13 : 5;
        icon->colour = state == kMV2MagnetStowed && !(h && MV2GetObjectRef(&h->target))
                           ? kMV2HudColour & 0xFFFFFFu
                           : 0xFFFF00u;
        return 1;
    }
    case 59:
        if (auto* g = reinterpret_cast<MV2ToolGauge*>(p2)) {
            g->on = h && h->state != kMV2MagnetStowed ? 1 : 0;
            MV2Object* load = h ? MV2GetObjectRef(&h->attached) : nullptr;
            const float mass = load ? std::min(Mass(load), 100.0f) : 0.0f;
            // Mass is capped at 100, so the scaled value fits in the low byte: 50 gives 127, and
            // 383 with bit 8, which is set even without a load.
            g->level = (int32_t(2.55f * std::max(mass, 0.0f)) & 255) | 256;
        }
        return 0;
    case 68:
        if (h) {
            // Aiming comes first, so that the mark drawn is for this call's target and not the
            // previous one.
            Aim(MV2GetObjectRef(&h->owner), h);
            DrawIndicator(h);
        }
        return 1;
    default: return MV2DefaultToolHandler(tool, command, p1, p2);
    }
}

intptr_t MV2MagnetHeadHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The size is answered before the private data is looked up, so it also works for an object
    // that has none yet.
    if (message == 96) return MV2ShotAnswerSize(p2, sizeof(MV2MagnetHead));
    MV2MagnetHead* h = Head(object);
    if (!h) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3:
        // The head sets up its own part only after the default creation has succeeded.
        if (!MV2ObjectDefaultHandler(object, 3, p1, p2)) return 0;
        return CreateHead(object, h);
    case 15: SetOwner(object, h, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 14:
    case 19: return Contact(object, h, reinterpret_cast<MV2Object*>(p2), message, p1);
    case 33: AttachDirectly(object, h, reinterpret_cast<MV2Object*>(p2)); return 1;
    case 4:
        // The links are destroyed while the head's data, which holds the only references to them
        // here, is still in place.
        for (MV2ObjectRef& ref : h->links)
            if (MV2Object* link = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(link, 4, 0, 0);
        return MV2ObjectDefaultHandler(object, message, p1, p2);
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2MagnetLinkHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Links have no private data; whatever the cable needs to know is kept in the head.
    if (message == 96) return MV2ShotAnswerSize(p2, 0);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}
