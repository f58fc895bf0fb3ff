// The remote players of a network game: their records, the per-frame update that moves their
// craft, replays their controls and sends them the local state, the local craft's respawn and
// the end of a game, the message ticker and the spawn points.
#pragma once

#include <cstdint>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "game/multiplayer/netclient.h"
#include "game/objects/objects.h"

// Host: one life of a remote player's craft, by the count its own machine gives it. A death
// counts as a frag for the player it names once that player's machine told a hit on the craft in
// the same life, in whichever order the two words come.
struct MV2NetLife {
    uint16_t life; // 0: unused
    uint8_t dead;  // its death was told
    uint8_t counted; // and counted as its killer's frag
    uint32_t killer; // the player the death named (0: its own doing)
    // The players whose machines told a hit on the craft in this life, oldest first.
    uint32_t shotBy[kMV2NetShooters];
};
// The lives kept: more than those within reach of the newest, so no word of a life in reach
// pushes out another in reach.
inline constexpr int32_t kMV2NetLivesKept = 8;
// A life further than this before or after the newest life a player's own machine told is not
// taken.
inline constexpr int32_t kMV2NetLifeReach = 3;
struct MV2NetLives {
    uint16_t newest;    // the newest life its machine told, in a state or a death
    uint16_t lastDeath; // the newest life whose death it told (0: none): deaths come in order
    MV2NetLife kept[kMV2NetLivesKept];
};

// When (ms) a remote player's last shot (or tool) was played here, and the reload time (ms) it has
// had since, which each shot spends.
struct MV2NetPace {
    uint32_t at;
    uint32_t credit;
};

struct MV2NetRemotePlayer {
    uint32_t inUse;
    uint32_t networkId; // -1 after the player left
    MV2ObjectHandle handle;
    MV2Object* craft; // its netData points back at this record
    uint32_t toggle;  // the last value of object message 11
    char name[32];
    int32_t frags;
    uint32_t energy; // 0-255, the name tag's bar
    uint8_t sequence;    // the sequence byte of the last state taken
    uint32_t sequenceAt; // ms, when that state came
    uint8_t flags;    // the last state byte
    uint8_t powerUps; // the last craft and power-up byte
    TvV3d targetPosition;
    TvMatrix targetMatrix;
    uint32_t nameRequestTime; // ms, when the name was last asked for
    uint32_t interval;        // ms between state sends: 1000 until the name answer sets it
    uint32_t named;
    uint32_t nextSend; // ms
    // What one life of the player's craft may ask of this machine: a few pickups dropped.
    // Renewed when the craft comes back.
    uint8_t createsLeft;
    // The life of the player's craft: the count its own machine puts in its states, or, from a
    // machine that counts none, the lives this machine saw begin.
    uint16_t life;
    uint8_t countsLives; // its states carry the count
    // Host: the hits told on the craft and the deaths its machine told, by its lives.
    MV2NetLives lives;
    // This machine's player's shots that struck the craft: whether one was told to the host, for
    // which life, and when (ms) the last was.
    uint8_t hitTold;
    uint16_t hitToldLife;
    uint32_t hitToldAt;
    // The player's shots and tools played here, each no faster than its reload lets it.
    MV2NetPace gunPace;
    MV2NetPace toolPace;
    // Host: the pickups its player's machine said it took that this machine did not grant, each
    // sent back to that machine no faster than this lets.
    MV2NetPace claimPace;
};
extern MV2NetRemotePlayer gMV2NetPlayers[8];

// Ticker lines: 2 is the newest.
struct MV2NetTickerLine {
    char text[256];
    uint32_t expiry; // ms
    int32_t width;   // pixels in the small HUD font
};
extern MV2NetTickerLine gMV2NetTicker[3];

MV2NetRemotePlayer* MV2NetFindRemotePlayer(uint32_t id); // in use, by id
MV2NetRemotePlayer* MV2NetFindRecordAny(uint32_t id);    // in use or not, by id
MV2NetRemotePlayer* MV2NetFirstFreeRecord();
MV2NetRemotePlayer* MV2NetFindRecordOfCraft(const MV2Object* craft);
void MV2NetClearRecords();

void MV2NetClearTicker();
// Pushes a text into the ticker for 5000 ms; its width.
int32_t MV2NetTickerPush(const char* text);
int32_t MV2NetShowMessage(int32_t line);

void MV2NetUpdate();
// Turns and moves a record's craft toward its target for a frame step (1 at 30 frames a second).
void MV2NetSmoothCraft(MV2NetRemotePlayer* record, float step);

// Calls `f` for each object of the world's clumps, in world order, until it answers false.
void MV2NetForEachWorldObject(bool (*f)(MV2Object* object, void* data), void* data);

// The host's next spawn point (else the level start; then the direction is not written), or on
// a joining machine the spawn the host sent. 1 when a direction was written.
int32_t MV2NetGetSpawnPoint(TvV3d* position, TvV3d* direction);
void MV2NetGetRandomSpawnPoint(TvV3d* position, TvV3d* direction);
// Where the local player comes back: the spawn point whose nearest other craft in play lies
// farthest (at random among all when no other craft is in play), moved clear of a craft that lies
// on it, at least kMV2NetRespawnClearance beyond that craft's radius.
inline constexpr float kMV2NetRespawnClearance = 3.0f;
void MV2NetGetRespawnPoint(TvV3d* position, TvV3d* direction);
// The spawn points of the loaded level are numbered 0.. in world order; their count. The level's
// own pickups are counted too (gMV2Net.levelPickups).
int32_t MV2NetNumberSpawnPoints();
