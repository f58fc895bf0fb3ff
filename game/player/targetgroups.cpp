// Target groups, their sockets and indicator, and the targeted and selected objects.
#include "game/player/targetgroups.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/random.h"
#include "game/effects/effects.h"
#include "game/frontend/hud.h"
#include "game/objects/dynamics.h"
#include "game/missions/missions.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "platform/crt/crt.h"
#include "shell/gamemain.h"
#include "shell/sounds.h"

namespace {

// Runs target groups, objects with up to six sockets on their surface that burst once all live
// sockets are triggered together. On its first update a group spawns its level record, and sockets
// created during that call attach themselves through the shared settingUp pointer. Craft messages
// 90 to 92 go to the group, which passes them to its sockets; the sockets keep their state, and
// the group counts those states on each update. Updates also compete for the single shared
// indicator, which the draw call turns into arrows around the sockets. The targeted and selected
// objects are kept here as plain references.
struct GroupRow {
    int32_t scriptId;
    uint32_t recordId;
    int32_t levelSwitch;
};
// Keyed by script id. A group without a row spawns no record, is left disabled by its first update
// and clears no level switch when it bursts.
constexpr GroupRow kGroups[] = {
    {0x40263, 0x31ffff, 5},  {0x40049, 0x32ffff, 7},  {0x40066, 0x36ffff, 11},
    {0x40067, 0x37ffff, 12}, {0x40068, 0x35ffff, 13}, {0x4021f, 0x42ffff, 15},
    {0x40054, 0x40ffff, 14},
};

// Indexed by socket state, as alpha, red, green, blue from the top byte: 0 blue, 1 green, 2 cyan.
constexpr uint32_t kStateColours[3] = {0xff0000ffu, 0xff00ff00u, 0xff00ffffu};
constexpr uint32_t kBlink = 0xffffffffu;

// One indicator serves all groups. closeness is the indicated group's score from its last update,
// and lockChannel above 0 means the lock sound is playing. settingUp is set only while a group
// spawns its record.
struct Indicator {
    MV2ObjectRef group;
    float closeness;
    int32_t countdownEnd;
    int32_t lockChannel;
    int32_t lockSlot;
    TvIm3DVertex vertices[kMV2IndicatorVertices];
    uint16_t indices[kMV2IndicatorVertices];
    int32_t vertexCount;
    MV2Object* settingUp;
};
Indicator g_indicator;

MV2ObjectRef g_targeted{};
MV2ObjectRef g_selected{};

int32_t Now() {
    return int32_t(MV2ShotClock());
}

MV2TargetGroup* Group(MV2Object* o) {
    return static_cast<MV2TargetGroup*>(o->privateData);
}

MV2TargetSocket* Socket(MV2Object* o) {
    return static_cast<MV2TargetSocket*>(o->privateData);
}

// Zeroes the channel after stopping it, so calling this again with no sound playing does nothing.
void StopLock() {
    if (g_indicator.lockChannel > 0) MV2StopSound(g_indicator.lockSlot, g_indicator.lockChannel);
    g_indicator.lockChannel = 0;
}

// Clears the indicator only if it shows this group; another group's indication stays.
void DropIndication(MV2Object* group) {
    if (MV2GetObjectRef(&g_indicator.group) == group) MV2ClearObjectRef(&g_indicator.group);
}

// The limit is a squared distance: 0.16 is 0.4 units. A null other object counts as not near.
bool Near(MV2Object* a, intptr_t p2) {
    auto* other = reinterpret_cast<MV2Object*>(p2);
    return other && MV2ShotDistanceSquared(a->matrix->pos, other->matrix->pos) < 0.16f;
}

// Only a sphere wholly outside the frustum fails, so a group partly on screen still counts as in
// view. Without a main camera nothing is in view.
bool InView(MV2Object* group) {
    if (!gMV2MainCamera) return false;
    TvSphere sphere{group->matrix->pos, group->radius};
    return TvCameraFrustumTestSphere(gMV2MainCamera, &sphere) != kTvSphereOutside;
}

void Burst(MV2Object* group, const GroupRow* row) {
    const TvV3d centre = group->matrix->pos;
    // Takes 0 to 127 to about -0.249 to 0.249 on each axis, for example 127 gives 63.5 *
    // 0.003921569 = 0.249.
    auto spread = []() { return (float(PlatformRand() & 0x7f) - 63.5f) * 0.003921569f; };
    for (int32_t i = 0; i < 8; ++i) {
        TvV3d offset;
        MV2RandomDirection(&offset);
        offset = TvV3dScale(offset, group->radius * 0.5f * MV2RandomUnit());
        float position[3];
        MV2ShotPoint(TvV3dAdd(centre, offset), position);
        // Pieces 0, 3 and 6 are type 6 and the other five type 7. Creation can fail or give an
        // object without a body, so both are checked before the velocities are set.
        MV2Object* piece = MV2CreateObject(i % 3 == 0 ? 6 : 7, position, nullptr);
        if (piece && piece->body) {
            piece->body->velocity = {spread(), spread(), spread()};
            piece->body->angularVelocity = {spread(), spread(), spread()};
        }
    }
    float position[3];
    MV2ShotPoint(centre, position);
    MV2CreateExplosion(position, group->radius, 0.0f, nullptr, 4, 0x1e);
    // The row's level switch is cleared before message 4 ends the group; the group's own handler
    // then passes message 4 on to its sockets.
    if (row) MV2SetLevelSwitch(row->levelSwitch, 0);
    MV2ObjectSendMessage(group, 4, 1, 0);
}

// Null for a group whose script id is not in the table; callers must allow for that.
const GroupRow* RowOf(const MV2Object* group) {
    for (const GroupRow& row : kGroups)
        if (row.scriptId == group->scriptId) return &row;
    return nullptr;
}

// Called from each group's update, so the groups bid in turn for the one indicator. With any
// weapon but slot 23 current, or no craft, the indication is dropped.
void Indicate(MV2Object* group, MV2TargetGroup* g) {
    MV2Object* craft = MV2GetPlayerObject();
    MV2WeaponRecord* w = craft ? MV2GetCurrentWeapon(craft) : nullptr;
    if (!w || w->slot != 23) {
        MV2ClearObjectRef(&g_indicator.group);
        return;
    }
    if (!g->enabled) return;
    const float d2 = MV2ShotDistanceSquared(group->matrix->pos, craft->matrix->pos);
    // The score falls with distance and is -1 when the group is out of range or view. The range is
    // 12 units (144 squared); at 3 units the score is 1 / (9 + 1) = 0.1.
    const float closeness = d2 < 144.0f && InView(group) ? 1.0f / (d2 + 1.0f) : -1.0f;
    MV2Object* indicated = MV2GetObjectRef(&g_indicator.group);
    // The indicated group refreshes its own score, so rivals are compared with a recent value, and
    // gives up the indicator once it no longer qualifies. Its countdown is not restarted here.
    if (indicated == group) {
        g_indicator.closeness = closeness;
        if (closeness < 0.0f) MV2ClearObjectRef(&g_indicator.group);
        return;
    }
    // A rival must be strictly closer, so a tie leaves the indicator where it is. Each change of
    // group starts a new one-second countdown.
    if ((!indicated && closeness > 0.0f) || (indicated && closeness > g_indicator.closeness)) {
        MV2SetObjectRef(&g_indicator.group, group);
        g_indicator.closeness = closeness;
        g_indicator.countdownEnd = Now() + 1000;
    }
}

intptr_t GroupUpdate(MV2Object* group, MV2TargetGroup* g, intptr_t p1, intptr_t p2) {
    const GroupRow* row = RowOf(group);
    // Set-up waits for the first update, not message 3. The flag is cleared first so that it runs
    // once.
    if (g->firstUpdate) {
        g->firstUpdate = 0;
        MV2ObjectSendMessage(group, 1, 1, 0);
        g->enabled = 0;
        if (row) {
            // Sockets created inside the spawn call read settingUp in their message 3 to find
            // their group. It must be null again afterwards, or sockets created later would join
            // this group.
            g_indicator.settingUp = group;
            MV2SpawnLevelRecord(row->recordId, group->missionRow);
            g_indicator.settingUp = nullptr;
            // Groups with a row start enabled, except 0x40049, which needs level switch 6 to be
            // set.
            g->enabled = row->scriptId != 0x40049 || MV2TestLevelSwitch(6);
        }
    }
    if (MV2HudGetMode() != 0) StopLock();
    // Counts only references that still lead to an object, so a socket that has gone does not hold
    // the group back.
    int32_t live = 0, triggered = 0, occupied = 0;
    for (MV2ObjectRef& ref : g->sockets)
        if (MV2Object* s = MV2GetObjectRef(&ref)) {
            ++live;
            triggered += Socket(s)->state == 2;
            occupied += Socket(s)->state == 1;
        }
    // Every live socket must be in state 2 at the same update: with four live, three triggered and
    // one occupied does nothing. Burst sends the group message 4, so the update ends here without
    // the default handler.
    if (live > 0 && triggered == live) {
        Burst(group, row);
        return 1;
    }
    // allOccupied latches, so message 980 is not considered again on each update; a socket that
    // becomes free clears it. A triggered socket does not count as occupied.
    if (!g->allOccupied && live > 0 && occupied == live) {
        g->allOccupied = 1;
        if (MV2MissionMessagesDone()) MV2PlayMissionMessage(980);
    }
    Indicate(group, g);
    return MV2ObjectDefaultHandler(group, 2, p1, p2);
}

// The socket on the group's surface along the line from outside towards the group's centre.
void PlaceSocket(MV2Object* socket, MV2Object* group) {
    if (!group->clump) return;
    const TvV3d centre = group->matrix->pos;
    const TvV3d out = MV2ShotUnit(TvV3dSub(socket->matrix->pos, centre));
    // Starts one unit beyond the bounding sphere, so that the line enters the model from outside.
    const TvV3d start = TvV3dAdd(centre, TvV3dScale(out, group->radius + 1.0f));
    // Crossings lie between 0 and 1 along the line, so a starting fraction of 2 lets any hit
    // replace it.
    MV2SocketHit hit{2.0f, -1, nullptr};
    for (TpAtomic* a = MV2GetFirstAtomic(group->clump); a; a = MV2GetNextAtomic(group->clump, a))
        MV2SocketHitCallback(a, &start, &centre, &hit);
    // With no crossing the socket keeps the position and facing it had.
    if (!hit.atomic) return;
    TvMatrix* m = socket->matrix;
    // With radius 4 the line is 5 units long, so a fraction of 0.2 puts the socket 1 unit in, 4
    // from the centre.
    m->pos = TvV3dAdd(start, TvV3dScale(TvV3dSub(centre, start), hit.fraction));
    TpGeometry* geometry = TpAtomicGetGeometry(hit.atomic);
    TpMorphTarget* target = geometry ? TpGeometryGetMorphTarget(geometry, 0) : nullptr;
    const TvV3d* v = target ? TpMorphTargetGetVertices(target) : nullptr;
    const TpTriangle* tris = geometry ? TpGeometryGetTriangles(geometry) : nullptr;
    // The outward direction stands in when the triangle or its vertices cannot be read.
    TvV3d normal = out;
    if (v && tris && hit.triangle >= 0 && hit.triangle < TpGeometryGetNumTriangles(geometry)) {
        const TpTriangle& t = tris[hit.triangle];
        const int32_t n = TpGeometryGetNumVertices(geometry);
        if (t.vertex[0] < n && t.vertex[1] < n && t.vertex[2] < n) {
            const TvV3d local = TvV3dCross(TvV3dSub(v[t.vertex[1]], v[t.vertex[0]]),
                                           TvV3dSub(v[t.vertex[2]], v[t.vertex[0]]));
            // The cross product of two triangle edges is in the atomic's own space, so it is
            // turned by the atomic's world matrix, then brought back to unit length.
            TvV3dTransformVectors(&normal, &local, 1, TvFrameGetLTM(hit.atomic->object.frame));
            normal = MV2ShotUnit(normal);
        }
    }
    MV2ShotFaceAlong(m, normal);
    MV2ShotSyncFrame(socket);
}

// Adds one triangle whose tip is s from the socket along dir and whose base lies 0.15 further out,
// 0.08 wide, so the arrow points inwards at the socket.
void Arrow(const TvV3d& position, const TvV3d& dir, const TvV3d& side, float s, uint32_t colour) {
    // The buffer holds exactly six sockets of four arrows of three vertices, 72 in all; anything
    // beyond that is dropped whole.
    if (g_indicator.vertexCount + 3 > kMV2IndicatorVertices) return;
    const TvV3d tip = TvV3dAdd(position, TvV3dScale(dir, s));
    const TvV3d base = TvV3dAdd(tip, TvV3dScale(dir, 0.15f));
    const TvV3d corners[3] = {tip, TvV3dAdd(base, TvV3dScale(side, 0.04f)),
                              TvV3dSub(base, TvV3dScale(side, 0.04f))};
    for (const TvV3d& c : corners) {
        TvIm3DVertex& v = g_indicator.vertices[g_indicator.vertexCount++];
        v.objVertex = c;
        v.u = v.v = 0.0f;
        v.alpha = uint8_t(colour >> 24);
        v.red = uint8_t(colour >> 16);
        v.green = uint8_t(colour >> 8);
        v.blue = uint8_t(colour);
    }
}

} // namespace

void MV2SocketHitCallback(TpAtomic* atomic, const TvV3d* start, const TvV3d* end,
                          MV2SocketHit* hit) {
    int32_t triangle = -1;
    float fraction = 0.0f;
    // Meant to be called for each atomic with the same record: a strictly smaller fraction
    // replaces it, so the nearest hit is left at the end.
    if (MV2IntersectAtomicLine(atomic, start, end, &triangle, &fraction) && fraction < hit->fraction)
        *hit = {fraction, triangle, atomic};
}

intptr_t MV2TargetGroupHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The size question needs no private data, so it is answered before the check for it.
    if (message == 96) return MV2ShotAnswerSize(p2, sizeof(MV2TargetGroup));
    MV2TargetGroup* g = Group(object);
    if (!g) return MV2ObjectDefaultHandler(object, message, p1, p2);
    switch (message) {
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *g = MV2TargetGroup{};
        // Set after the default handler and the reset of the data, which would otherwise wipe both
        // flags.
        g->enabled = 1;
        g->firstUpdate = 1;
        MV2ObjectSendMessage(object, 0, 1, 0);
        return result;
    }
    case 2: return GroupUpdate(object, g, p1, p2);
    case 4:
        // The sockets end with their group.
        for (MV2ObjectRef& ref : g->sockets)
            if (MV2Object* s = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(s, 4, 1, 0);
        DropIndication(object);
        return MV2ObjectDefaultHandler(object, 4, p1, p2);
    case 12:
        // Either way the indication is dropped, so a group switched on must win the indicator
        // again, with a new countdown.
        g->enabled = p1 != 0;
        DropIndication(object);
        return 1;
    case 33: {
        auto* socket = reinterpret_cast<MV2Object*>(p2);
        if (!socket) return 1;
        MV2ObjectRef* free = nullptr;
        // The whole array is walked before a slot is filled, because the socket may already be
        // listed behind an empty slot. When all six are taken the socket is not recorded.
        for (MV2ObjectRef& ref : g->sockets) {
            MV2Object* s = MV2GetObjectRef(&ref);
            if (s == socket) return 1;
            if (!s && !free) free = &ref;
        }
        if (free) MV2SetObjectRef(free, socket);
        return 1;
    }
    case 83: {
        if (!p2) return 1;
        const auto* at = reinterpret_cast<const float*>(p2);
        // Taken before the default handler sees the message, while the matrix still holds the old
        // position; the sockets are then shifted by the same offset.
        const TvV3d offset = TvV3dSub(TvV3d{at[0], at[1], at[2]}, object->matrix->pos);
        const intptr_t result = MV2ObjectDefaultHandler(object, 83, p1, p2);
        for (MV2ObjectRef& ref : g->sockets)
            if (MV2Object* s = MV2GetObjectRef(&ref)) {
                float moved[3];
                MV2ShotPoint(TvV3dAdd(s->matrix->pos, offset), moved);
                MV2ObjectSendMessage(s, 83, 0, reinterpret_cast<intptr_t>(moved));
            }
        return result;
    }
    case 90:
    case 91:
    case 92:
        // Every socket gets the message and decides by distance whether it is meant. The group
        // answers 1 whatever they reply.
        for (MV2ObjectRef& ref : g->sockets)
            if (MV2Object* s = MV2GetObjectRef(&ref)) MV2ObjectSendMessage(s, message, p1, p2);
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

intptr_t MV2TargetSocketHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) return MV2ShotAnswerSize(p2, sizeof(MV2TargetSocket));
    MV2TargetSocket* s = Socket(object);
    if (!s) return MV2ObjectDefaultHandler(object, message, p1, p2);
    MV2Object* group = MV2GetObjectRef(&s->group);
    MV2TargetGroup* g = group ? Group(group) : nullptr;
    switch (message) {
    case 3: {
        const intptr_t result = MV2ObjectDefaultHandler(object, 3, p1, p2);
        *s = MV2TargetSocket{};
        // Runs after the data is reset, so the group reference set by message 15 survives. The
        // socket learns its group first, then the group lists the socket.
        if (MV2Object* owner = g_indicator.settingUp) {
            MV2ObjectSendMessage(object, 15, 0, reinterpret_cast<intptr_t>(owner));
            MV2ObjectSendMessage(owner, 33, 0, reinterpret_cast<intptr_t>(object));
        }
        MV2ShotShowModel(object, 0);
        return result;
    }
    case 15:
        if (auto* owner = reinterpret_cast<MV2Object*>(p2)) {
            MV2SetObjectRef(&s->group, owner);
            PlaceSocket(object, owner);
        }
        return 1;
    case 90:
        if (!Near(object, p2)) return 0;
        // Each arrival is counted, but only the one that turns a free socket into an occupied one
        // is answered with 1.
        ++s->occupants;
        if (s->state == 0) {
            s->state = 1;
            return 1;
        }
        return 0;
    case 91:
        if (!Near(object, p2)) return 0;
        s->state = 2;
        // The timer is shared by the group, so each trigger gives all triggered sockets another
        // second. With triggers at 0, 800 and 1600 ms all three still stand at 1600, as the timer
        // then ends at 2600.
        if (g) g->socketTimer = Now() + 1000;
        return 1;
    case 92:
        if (!Near(object, p2)) return 0;
        // The count is held at 0 or above. A triggered socket keeps its state when the last
        // occupant leaves, until the shared timer runs out.
        if (--s->occupants <= 0) {
            s->occupants = 0;
            if (s->state == 1) {
                s->state = 0;
                if (g) g->allOccupied = 0;
            }
        }
        return 1;
    case 2:
        // When the timer runs out, the socket falls back to free or occupied by its count; a free
        // one also lets the group announce full occupancy again.
        if (s->state == 2 && g && Now() - g->socketTimer > 0) {
            if (s->occupants == 0) {
                s->state = 0;
                g->allOccupied = 0;
            } else {
                s->state = 1;
            }
        }
        MV2ShotTurn(object->matrix, object->matrix->at, MV2ShotFrameStep() * 2.5f);
        MV2ShotSyncFrame(object);
        return MV2ObjectDefaultHandler(object, 2, p1, p2);
    case 16:
        // Writes null when the socket has no living group.
        if (p2) *reinterpret_cast<MV2Object**>(p2) = group;
        return 1;
    default: return MV2ObjectDefaultHandler(object, message, p1, p2);
    }
}

// Fills the index list with 0, 1, 2 and so on, which the drawing relies on: vertices are already
// stored triangle by triangle.
void MV2ResetTargetIndicator() {
    for (int32_t i = 0; i < kMV2IndicatorVertices; ++i)
        g_indicator.indices[i] = uint16_t(i);
    MV2ClearObjectRef(&g_indicator.group);
    g_indicator.vertexCount = 0;
}

void MV2DrawTargetIndicator() {
    g_indicator.vertexCount = 0;
    MV2Object* group = MV2GetObjectRef(&g_indicator.group);
    if (!group) return;
    MV2TargetGroup* g = Group(group);
    const int32_t now = Now();
    float s = 0.1f;
    if (now - g_indicator.countdownEnd < 0) {
        // The arrows close in during the countdown: 5.025 units out with 1000 ms left, 2.525 with
        // 500, 0.025 at the end. Afterwards they rest at 0.1.
        s = float(g_indicator.countdownEnd - now) * 0.005f + 0.025f;
        const int32_t slot = MV2GetSoundSlot(MV2ShotSound("LOCK2"));
        if (g_indicator.lockChannel <= 0) {
            g_indicator.lockSlot = slot;
            g_indicator.lockChannel = MV2PlaySound(slot, 0, 1);
        }
        // Placed at the camera on each draw, so the sound stays with the listener.
        if (g_indicator.lockChannel > 0 && gMV2MainCamera && gMV2MainCamera->object.frame)
            MV2PlaceSound3D(g_indicator.lockSlot, g_indicator.lockChannel,
                            &TvFrameGetLTM(gMV2MainCamera->object.frame)->pos, nullptr, 0, 0.0f);
    } else {
        StopLock();
    }
    // While all sockets are occupied the arrows turn white for the first 64 ms of every 128.
    const bool blink = g->allOccupied && (uint32_t(now) & 0x7f) <= 0x3f;
    for (MV2ObjectRef& ref : g->sockets) {
        MV2Object* socket = MV2GetObjectRef(&ref);
        if (!socket) continue;
        const int32_t state = Socket(socket)->state;
        const uint32_t colour = blink ? kBlink : kStateColours[state >= 0 && state < 3 ? state : 0];
        const TvMatrix* m = socket->matrix;
        // Each arrow's side is the next direction turned back a quarter (right for up, up for
        // -right, ...), which winds its triangle to face out of the group, where the player is.
        const TvV3d dirs[4] = {m->up, TvV3dScale(m->right, -1.0f), TvV3dScale(m->up, -1.0f),
                               m->right};
        for (int32_t i = 0; i < 4; ++i)
            Arrow(m->pos, dirs[i], TvV3dScale(dirs[(i + 1) % 4], -1.0f), s, colour);
    }
    // Leaves before any render state is touched, so nothing needs restoring.
    if (g_indicator.vertexCount == 0) return;
    int32_t zWrite = 0, vertexAlpha = 0, source = 0, destination = 0;
    // The arrows are flat colour: no texture of an earlier draw may tint them.
    intptr_t raster = 0;
    TvRenderStateGet(kTvRenderStateTextureRaster, &raster);
    TvRenderStateSet(kTvRenderStateTextureRaster, 0);
    TvRenderStateGet(kTvRenderStateZWriteEnable, &zWrite);
    TvRenderStateGet(kTvRenderStateVertexAlphaEnable, &vertexAlpha);
    TvRenderStateGet(kTvRenderStateSrcBlend, &source);
    TvRenderStateGet(kTvRenderStateDestBlend, &destination);
    TvRenderStateSet(kTvRenderStateZWriteEnable, 0);
    TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
    TvRenderStateSet(kTvRenderStateSrcBlend, 5);
    TvRenderStateSet(kTvRenderStateDestBlend, 6);
    if (TvIm3DTransform(g_indicator.vertices, g_indicator.vertexCount, nullptr, 0)) {
        TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, g_indicator.indices,
                                     g_indicator.vertexCount);
        TvIm3DEnd();
    }
    // The saved states are put back whether or not the transform succeeded, so later drawing is
    // unaffected.
    TvRenderStateSet(kTvRenderStateZWriteEnable, zWrite);
    TvRenderStateSet(kTvRenderStateVertexAlphaEnable, vertexAlpha);
    TvRenderStateSet(kTvRenderStateSrcBlend, source);
    TvRenderStateSet(kTvRenderStateDestBlend, destination);
    TvRenderStateSet(kTvRenderStateTextureRaster, raster);
}

// A type 40 object whose private data begins with a pointer to the player's type 15 craft cannot
// be targeted; trying to do so clears the target, as null does.
void MV2SetTargetedObject(MV2Object* object) {
    MV2Object* craft = MV2GetPlayerObject();
    if (object && MV2ShotTypeOf(object) == 40 && craft && MV2ShotTypeOf(craft) == 15 &&
        object->privateData && *static_cast<MV2Object* const*>(object->privateData) == craft)
        object = nullptr;
    if (object) MV2SetObjectRef(&g_targeted, object);
    else MV2ClearObjectRef(&g_targeted);
}

MV2Object* MV2GetTargetedObject() {
    return MV2GetObjectRef(&g_targeted);
}

// Unlike the targeted object, any object is accepted; null clears the selection.
void MV2SetSelectedObject(MV2Object* object) {
    if (object) MV2SetObjectRef(&g_selected, object);
    else MV2ClearObjectRef(&g_selected);
}

MV2Object* MV2GetSelectedObject() {
    return MV2GetObjectRef(&g_selected);
}
