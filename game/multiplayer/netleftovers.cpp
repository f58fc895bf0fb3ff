#include "game/multiplayer/netleftovers.h"

#include "game/creatures/creaturemath.h"
#include "game/multiplayer/netclient.h"
#include "game/multiplayer/netmessages.h"
#include "game/objects/objects.h"
#include "shell/gameinit.h"

namespace {

constexpr uint32_t kMostOfAny = 64;

struct Leftover {
    MV2ObjectRef ref;
    uint32_t laid; // game ms
};

// Per kind, oldest first: a ring of the leftovers noted, which lie in the order they were laid.
struct Leftovers {
    Leftover ring[kMostOfAny];
    uint32_t first = 0;
    uint32_t count = 0;
};

Leftovers g_kinds[kMV2NetLeftoverKinds];

bool KnownKind(int32_t kind) {
    return kind >= 0 && kind < kMV2NetLeftoverKinds;
}

// Takes the oldest leftover of a kind off the table; its object while it is still there.
MV2Object* Forget(int32_t kind) {
    Leftovers& l = g_kinds[kind];
    if (l.count == 0) return nullptr;
    Leftover& oldest = l.ring[l.first];
    l.first = (l.first + 1) % kMostOfAny;
    --l.count;
    MV2Object* object = MV2GetObjectRef(&oldest.ref);
    oldest = Leftover{};
    return object;
}

// Takes the oldest leftover of a kind away, and the object with it while it is still there: the
// host's word takes a dropped pickup off every other machine too; any other machine lets only its
// own copy go.
void TakeOldest(int32_t kind) {
    MV2Object* object = Forget(kind);
    if (!object) return;
    if (kind == kMV2NetDroppedPickup && gMV2NetHost) MV2NetRemoveObject(object);
    MV2ObjectSendMessage(object, 4, 0, 0);
}

// Drops the entries whose objects went some other way (collected, removed by the host's word),
// keeping the rest in the order they were laid.
void ForgetGone(int32_t kind) {
    Leftovers& l = g_kinds[kind];
    uint32_t kept = 0;
    for (uint32_t i = 0; i < l.count; ++i) {
        Leftover& entry = l.ring[(l.first + i) % kMostOfAny];
        if (!MV2GetObjectRef(&entry.ref)) continue;
        if (kept != i) l.ring[(l.first + kept) % kMostOfAny] = entry;
        ++kept;
    }
    for (uint32_t i = kept; i < l.count; ++i)
        l.ring[(l.first + i) % kMostOfAny] = Leftover{};
    l.count = kept;
}

} // namespace

static_assert(kMV2NetMostLeftovers[kMV2NetWreckage] <= kMostOfAny &&
              kMV2NetMostLeftovers[kMV2NetDroppedPickup] <= kMostOfAny);

bool MV2NetInMatch() {
    return gMV2Net.running && (gMV2GameType == 3 || gMV2GameType == 4);
}

void MV2NetNoteLeftover(int32_t kind, MV2Object* object) {
    if (!object || !KnownKind(kind) || !MV2NetInMatch()) return;
    Leftovers& l = g_kinds[kind];
    if (l.count >= kMV2NetMostLeftovers[kind]) ForgetGone(kind);
    while (l.count >= kMV2NetMostLeftovers[kind])
        TakeOldest(kind);
    Leftover& next = l.ring[(l.first + l.count) % kMostOfAny];
    MV2SetObjectRef(&next.ref, object);
    next.laid = MV2GameClock();
    ++l.count;
}

void MV2NetAgeLeftovers() {
    const uint32_t now = MV2GameClock();
    for (int32_t kind = 0; kind < kMV2NetLeftoverKinds; ++kind) {
        Leftovers& l = g_kinds[kind];
        while (l.count > 0) {
            Leftover& oldest = l.ring[l.first];
            if (MV2GetObjectRef(&oldest.ref) && now - oldest.laid < kMV2NetLeftoverLifeMs) break;
            TakeOldest(kind);
        }
    }
}

void MV2NetClearLeftovers() {
    for (Leftovers& l : g_kinds)
        l = Leftovers{};
}
