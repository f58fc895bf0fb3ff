// Death sites and the eaters that scavenge them.
#include "shell/gamemain.h"
#include "game/objects/camera.h"
#include "game/creatures/deathsites.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/ambient.h"
#include "game/creatures/pathnodes.h"
#include "game/objects/camera.h"
#include "game/objects/world.h"
#include "shell/gameinit.h"

namespace {

// Keeps a fixed set of recent death positions, answers which one lies nearest to a point, and
// places eaters when a new one is posted. Posting takes a free record or reuses the active one
// that expires first; a throttled sweep gives expired records back. Both pools are linked lists
// inside static storage, so the sites' entry points test for a null link, which means that no
// initialisation has run yet.
constexpr int32_t kEaterType = 68;

// Circular lists with heads; a record is on exactly one of its pool's two lists.
template <typename T, int32_t N>
struct Pool {
    T records[N];
    // The two heads carry no data: only their links are used, and a list is empty when its head
    // points at itself.
    T active;
    T free;
};

Pool<MV2DeathSite, kMV2DeathSites> g_sites;
Pool<MV2EaterSlot, kMV2EaterSlots> g_eaters;
int32_t g_nextSweep = 0;
int32_t g_nextEater = 0;

// Leaves the links of r itself stale, so LinkLast must follow before the record is used again.
template <typename T>
void Unlink(T* r) {
    r->prev->next = r->next;
    r->next->prev = r->prev;
}

template <typename T>
void LinkLast(T* head, T* r) {
    r->prev = head->prev;
    r->next = head;
    head->prev->next = r;
    head->prev = r;
}

// Ignores the lists' former state, so it may run at any time; fields other than the links keep
// their values.
template <typename T, int32_t N>
void Reset(Pool<T, N>& pool) {
    pool.active.next = pool.active.prev = &pool.active;
    pool.free.next = pool.free.prev = &pool.free;
    for (T& r : pool.records)
        LinkLast(&pool.free, &r);
}

int32_t Now() {
    return int32_t(MV2GameClock());
}

float SquaredDistance(const TvV3d& a, const TvV3d& b) {
    const TvV3d d = TvV3dSub(a, b);
    return TvV3dDot(d, d);
}

// A reused active site keeps its place in the list, and the caller overwrites its expiry and
// position. With expiries 4000, 3000 and 3000 the first 3000 is taken.
MV2DeathSite* TakeSite() {
    if (g_sites.free.next != &g_sites.free) {
        MV2DeathSite* site = g_sites.free.next;
        Unlink(site);
        LinkLast(&g_sites.active, site);
        return site;
    }
    // The active site that expires first (the first of equal ones).
    MV2DeathSite* soonest = nullptr;
    for (MV2DeathSite* s = g_sites.active.next; s != &g_sites.active; s = s->next)
        if (!soonest || s->expiry < soonest->expiry) soonest = s;
    return soonest;
}

// An eater without a matrix counts as in view, so it is not moved.
bool BeyondFarClip(MV2Object* eater) {
    return eater->matrix && MV2BeyondFarClip(eater->matrix->pos);
}

// The slot of the eater to place: a free or dead one (to spawn into) or one out of view (to
// move); null when every eater lives within the far clip.
MV2EaterSlot* ChooseEater(bool* spawn) {
    if (g_eaters.free.next != &g_eaters.free) {
        MV2EaterSlot* slot = g_eaters.free.next;
        // The slot becomes active before the spawn is known to succeed. If that fails, its empty
        // ref makes the loop below offer it again; only Reset returns eater slots to the free
        // list.
        Unlink(slot);
        LinkLast(&g_eaters.active, slot);
        *spawn = true;
        return slot;
    }
    for (MV2EaterSlot* s = g_eaters.active.next; s != &g_eaters.active; s = s->next) {
        MV2Object* eater = MV2GetObjectRef(&s->eater);
        if (!eater) {
            *spawn = true;
            return s;
        }
        if (BeyondFarClip(eater)) {
            *spawn = false;
            return s;
        }
    }
    return nullptr;
}

void ManageEaters(const TvV3d& position) {
    const int32_t now = Now();
    bool spawn = false;
    MV2EaterSlot* slot = ChooseEater(&spawn);
    if (!slot) {
        g_nextEater = now + 5000;
        return;
    }
    // Works on a copy, since the snap rewrites the point and the site must keep its own.
    TvV3d at = position;
    MV2SnapToHiddenPathNode(&at);
    MV2Object* eater = nullptr;
    if (spawn) {
        const float p[3] = {at.x, at.y, at.z};
        eater = MV2CreateObject(kEaterType, p, nullptr);
        if (eater) {
            MV2ObjectSendMessage(eater, 0, 1, 0);
            MV2ObjectHandle handle = 0;
            MV2ObjectSendMessage(eater, 17, 0, reinterpret_cast<intptr_t>(&handle));
            // Pointer and handle are stored together, so that a later MV2GetObjectRef can tell
            // when the eater is gone.
            slot->eater = {eater, handle};
        } else {
            MV2ClearObjectRef(&slot->eater);
        }
    } else {
        eater = MV2GetObjectRef(&slot->eater);
        if (eater) MV2ObjectSendMessage(eater, 83, 0, reinterpret_cast<intptr_t>(&at));
    }
    if (!eater) {
        g_nextEater = now + 5000;
    } else if (eater->matrix && !MV2IsOutsideAmbientArea(&eater->matrix->pos)) {
        g_nextEater = now + 20000;
    } else {
        // An eater that ended up outside the ambient area is dismissed; its slot stays active with
        // an empty ref and can be filled after 5 s.
        MV2ObjectSendMessage(eater, 4, 1, 0);
        MV2ClearObjectRef(&slot->eater);
        g_nextEater = now + 5000;
    }
}

} // namespace

int32_t MV2InitialiseDeathSites() {
    Reset(g_sites);
    Reset(g_eaters);
    for (MV2EaterSlot& slot : g_eaters.records)
        slot.eater = {};
    g_nextSweep = 0;
    g_nextEater = 0;
    return 1;
}

void MV2PostDeathSite(const TvV3d* position) {
    if (g_sites.active.next == nullptr) MV2InitialiseDeathSites();
    MV2DeathSite* site = TakeSite();
    if (!site) return;
    site->expiry = Now() + 10000;
    site->position = *position;
    // World 0 is a top byte of 0 in the level id: 0x00FFFFFF still counts, 0x01000000 does not.
    const bool worldZero = MV2GetCurrentLevelId() < 0x1000000u;
    if (worldZero && !MV2IsOutsideAmbientArea(position) && Now() - g_nextEater >= 0)
        ManageEaters(*position);
}

// The answer points into the pool, where a later post may overwrite it, so callers that keep it
// must copy it. The limit is exclusive, and a site past its expiry is still found until a sweep
// removes it.
const TvV3d* MV2FindNearestDeathSite(const TvV3d* position, float maxSquaredDistance) {
    if (g_sites.active.next == nullptr) return nullptr;
    const MV2DeathSite* best = nullptr;
    float bestDistance = 9999999.0f;
    for (const MV2DeathSite* s = g_sites.active.next; s != &g_sites.active; s = s->next) {
        const float d = SquaredDistance(s->position, *position);
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best && bestDistance < maxSquaredDistance ? &best->position : nullptr;
}

void MV2ExpireDeathSites() {
    if (g_sites.active.next == nullptr) return;
    const int32_t now = Now();
    if (now - g_nextSweep < 0) return;
    g_nextSweep = now + 2000;
    for (MV2DeathSite* s = g_sites.active.next; s != &g_sites.active;) {
        // Saved first, because LinkLast redirects s->next to the free list's head.
        MV2DeathSite* next = s->next;
        if (s->expiry - now < 0) {
            Unlink(s);
            LinkLast(&g_sites.free, s);
        }
        s = next;
    }
}

// The timed markers of the game start are the death sites: they start empty.
int32_t MV2InitialiseTimedTags() {
    return MV2InitialiseDeathSites();
}
