// The game's network messages: one buffer per type, the senders, and the callback that the
// Network component calls for every message it hands on. Only the payload travels: a field's
// payload offset is its offset in the game's message layout less the 20 bytes of the old header.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "game/multiplayer/netclient.h"

struct MV2Object;
struct MV2NetRemotePlayer;
struct VkNetMessage;

enum MV2NetMessageType : uint8_t {
    kMV2NetSpawn = 0,
    // u8 control state at 5 (0x80: not in play), position at 8, orientation at 20, craft and
    // power-ups at 29, frags at 30, energy at 31, sequence at 32, and the sender's life count
    // (u16) at 33: 0 from a machine that counts no lives.
    kMV2NetPlayerState = 1,
    // No program sends it, and it is refused: an explosion a peer places would hurt craft that no
    // shot struck.
    kMV2NetExplosion = 2,
    // A player's shot, to each craft's machine within the weapon's reach: the craft's position less
    // the shot's point nearest it (f32[3] at 8), the weapon (u8 at 20); and the shot's line: byte 5
    // bit 0 set when it is told, bit 1 when it passed the craft (the point lies out along it), the
    // point's distance along it from the shot's start (u16 at 6, in sixteenths of a unit) and its
    // direction (three signed bytes at 21, 127 for 1). The tool's shot (type 4) is laid out alike.
    kMV2NetWeaponHit = 3,
    kMV2NetToolHit = 4,
    kMV2NetNameRequest = 5,
    kMV2NetNameAnswer = 6,
    kMV2NetFrag = 7,
    kMV2NetSessionClosed = 8,
    kMV2NetObjectRemoved = 9,
    kMV2NetObjectSpawned = 10,
    kMV2NetCreateRequest = 11,
    kMV2NetTeleport = 12,
    kMV2NetFragLimit = 13,
    kMV2NetGameOver = 14,
    kMV2NetHello = 15,
    kMV2NetPlayerLeft = 16,
    // The sender's craft died: u32 killer at 8 (0: its own doing), u16 life count at 6.
    kMV2NetKilled = 17,
    kMV2NetEnergy = 18,
    // A joining machine's word to the host that it sent its player's shot to a victim's machine
    // (u32 victim id at 8), in the victim's life whose count (u16 at 6) its last state gave there
    // (0: it gave none).
    kMV2NetHitOn = 19,
    // The host's frag table, to everyone after each change and to a new player: u8 rows at 5,
    // then per row u32 player id and i32 frags (8 + 8 x rows bytes).
    kMV2NetScores = 20,
    kMV2NetMessageTypes = 21,
};

// The kind word that marks a game message, and the answer that refuses a ninth player.
inline constexpr uint32_t kMV2NetGameKind = 32;
inline constexpr int32_t kMV2NetRefusePlayer = int32_t(0x80030000u);
// The largest payload of a game message (the frag table of every player).
inline constexpr uint32_t kMV2NetMaxPayload = 8 + 8 * kMV2NetScoreRows;
// The payload size of each type as its sender makes it (the explosion has no sender; the frag
// table's is its size with no row). A life count of 0 in a message is "not counted": the host
// then takes the life it shows the player in, as machines that count no lives had it.
extern const uint8_t kMV2NetPayloadSize[kMV2NetMessageTypes];

// Craft object types by the craft choice 0-3.
extern const int32_t MV2NetRemoteCraftTypes[4];

int32_t MV2NetMessageCallBack(VkNetMessage* message);

// What a host may have a joining machine make: at most this many objects a second and in a
// session; a session starts with the whole budget and nothing refused yet.
inline constexpr uint32_t kMV2NetSpawnsPerSecond = 64;
inline constexpr uint32_t kMV2NetSpawnsPerSession = 4096;
void MV2NetResetSpawnBudget();
// Whether a position lies in the current level's world (with a margin around it).
bool MV2NetInLevel(const TvV3d& position);

// A joining machine that the session made its host after the host went hosts the game from
// then on: it admits, spawns and makes what is asked. Nothing on any other machine.
void MV2NetTakeOverAsHost();
// Joining machine: the host went while the game ran (its machine left the session, or the
// session was lost). Unless a host plays the game on within kMV2NetTakeOverWait ms (a word of the
// game from the session's new host, or this machine taking it over), MV2NetEndUnhostedGame, run
// each frame, ends the game here with the line that says so.
void MV2NetNoteHostGone();
void MV2NetEndUnhostedGame();

// Stamps each buffer with the local player id, the game kind and its type.
void MV2NetStampBuffers();
// Sends a type that has no payload of its own to one player (0: to all).
void MV2NetSendSimple(uint8_t type, uint32_t to);

void MV2NetFillPlayerState();
void MV2NetSendPlayerState(uint32_t to);
// The player's shot (tool) goes to each remote player's craft within its range; the host hears
// of each for that craft's life (its own it notes at once), for the frags.
void MV2NetSendWeaponHit();
void MV2NetSendToolHit();
void MV2NetSendKilled(MV2Object* killer);
// This machine's player lost a frag by its own death: the host tells everyone its table, a
// joining machine tells the host, which counts it there.
void MV2NetSendOwnDeath();
uint32_t MV2NetSpawnObject(int32_t type, MV2Object* object);
void MV2NetRemoveObject(MV2Object* object);
void MV2NetRequestObject(int32_t type, const float* position);
void MV2NetSendObjectMove(MV2Object* object, const TvV3d* point);
void MV2NetAnnounce();
void MV2NetSendEnergy(MV2NetRemotePlayer* record, MV2Object* hit, float newEnergy);

// The nine orientation bytes of a matrix's right, up and at rows, and back: the rows are made
// orthonormal again; 0 (the matrix untouched) when the bytes give no usable axes.
struct TvMatrix;
void MV2NetPackOrientation(const TvMatrix* matrix, uint8_t* out);
int32_t MV2NetUnpackOrientation(const uint8_t* bytes, TvMatrix* matrix);

// The craft choice of this machine (0-3) and the object type it gives.
int32_t MV2NetLocalCraftChoice();
int32_t MV2NetChosenCraftType();
