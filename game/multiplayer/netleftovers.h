// What a match leaves lying: the wreckage of crafts and the pickups dropped by dying players. Each
// piece goes once it has lain kMV2NetLeftoverLifeMs of game time, and no more than a fixed number
// of each kind lie at once (a new one past it takes the place of the oldest), so that a match's
// frame costs no more however long it runs and however many players come and go. Every machine
// keeps both limits itself: the host's word that a drop went is guaranteed, but a machine that
// missed it (it joined as the word went, or the host left before it came) still lets the drop go
// once its time is up here.
#pragma once

#include <cstdint>

struct MV2Object;

enum MV2NetLeftoverKind : int32_t {
    kMV2NetWreckage = 0,      // debris pieces, on every machine
    kMV2NetDroppedPickup = 1, // pickups made on the host for a dying player: the host removes them
                              // from every machine, and each machine lets them go itself too
    kMV2NetLeftoverKinds = 2,
};

inline constexpr uint32_t kMV2NetLeftoverLifeMs = 20000;
// At most this many of each kind at once: the wreckage of about six crafts, the drops of about
// six deaths.
inline constexpr uint32_t kMV2NetMostLeftovers[kMV2NetLeftoverKinds] = {64, 12};

// Whether a network match is being played here: its leftovers are counted and go.
bool MV2NetInMatch();
// A new leftover of a match (nothing outside one).
void MV2NetNoteLeftover(int32_t kind, MV2Object* object);
// Per frame: leftovers whose time is up go (the host removes a dropped pickup from every machine,
// another machine lets its own copy go; a machine that takes the match over removes them from
// every machine from then on, with the ages it counted).
void MV2NetAgeLeftovers();
// A new session starts with none noted.
void MV2NetClearLeftovers();
