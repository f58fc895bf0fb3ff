// The network client: the game's side of a network game over the Network component. It makes
// the component, lists the transport services, finds, hosts, joins and leaves sessions, and keeps
// the per-session state the messages and the per-frame update share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/vector.h"

class IVkNetwork;
struct TvTexture;

// The settings file's lines: the 35 of the game's texts (the host's closing text on 34), then the
// machine gun's two, the line of a match nobody took over after its host went (37), and the line
// that tells a player its machine hosts the match from now on (38).
inline constexpr int32_t kMV2NetTextLines = 39;
inline constexpr int32_t kMV2NetClosedText = 34;
inline constexpr int32_t kMV2NetUnhostedText = 37;
inline constexpr int32_t kMV2NetTakenOverText = 38;
inline constexpr int32_t kMV2NetTextSize = 256;
inline constexpr int32_t kMV2NetAddressSize = 256;
inline constexpr int32_t kMV2NetMaxPlayers = 8;
// The players whose hits on one craft are kept for its life: room for every other player of a
// match, whose places are no more than this.
inline constexpr int32_t kMV2NetShooters = kMV2NetMaxPlayers;
// The host's frag table: this machine's player and each remote player's record.
inline constexpr int32_t kMV2NetScoreRows = kMV2NetMaxPlayers + 1;
// How long (ms) the end-of-game score table stays on the screen before the title comes back.
inline constexpr uint32_t kMV2NetScoreTableHold = 8000;
// How long (ms) a joining machine whose host went waits for a host that plays the match on (the
// session's successor, once this machine has reached it) before the match ends here. The wait
// begins when the session tells the host went: at once when its program leaves, after the
// session's own time-outs when its machine falls silent.
inline constexpr uint32_t kMV2NetTakeOverWait = 6000;

struct MV2NetClient {
    IVkNetwork* network; // null when no component exists
    int32_t created;
    int32_t inSession;
    int32_t serviceIndex; // the transport's service code: 1 TCP/IP, 2 IPX
    int32_t ipxAvailable;
    int32_t tcpAvailable;
    char address[kMV2NetAddressSize];
    uint32_t localId;      // this machine's transport id, the sender of every message
    uint32_t gamePlayerId; // the player made with CreatePlayer
    int32_t gamePlayer;
    int32_t spawnData;   // the host's spawn message arrived
    int32_t playerCount; // players the host admitted: the slots held
    uint32_t slotOwner[kMV2NetMaxPlayers]; // host: the machine holding each slot, 0 when free
    uint32_t nextObjectId;
    // The level's own pickups: every machine numbers them 1.. alike as the level starts.
    uint32_t levelPickups;
    int32_t gameOver;
    uint32_t gameOverAt; // ms, when this game's end came: its score table stays up a while
    int32_t gameEnded; // this game's end was acted on: later copies change nothing
    int32_t closedByHost; // the host closed this game: its end-of-game table says so
    // Joining machine: the host went while the game ran (its machine, or the session lost) at
    // `hostGoneAt` (ms), and no host has played the game since; `unhosted`: the game ended so,
    // which its end-of-game table says.
    int32_t hostAwaited;
    uint32_t goneHost;
    uint32_t hostGoneAt;
    int32_t unhosted;
    // A machine that took a match over tells the others so for a while (`tellingHost`), from
    // `tookOverAt` (ms), the last time at `hostToldAt`: they reach it one by one.
    int32_t tellingHost;
    uint32_t tookOverAt;
    uint32_t hostToldAt;
    int32_t frags;
    // This machine's player's lives in the session, counted as each begins (0: none yet), and
    // whether its craft was in play at the last state filled.
    uint16_t life;
    int32_t lifeInPlay;
    // Host: the players whose machines told a hit on this machine's craft in its current life,
    // oldest first (0: none).
    uint32_t shotBy[kMV2NetShooters];
    // Joining machine: the frags the host last told, by player, for records made later.
    uint32_t toldIds[kMV2NetScoreRows];
    int32_t toldFrags[kMV2NetScoreRows];
    uint8_t sequence;
    int32_t fragLimit;
    int32_t spawnCursor; // the host's next spawn point
    int32_t running;     // a network level runs
    // What the host's spawn message gave a joining machine.
    TvV3d spawnPosition;
    TvV3d spawnDirection;
    // Joining machine: what the host had it make, in the last second and in the whole session,
    // and whether a refusal has already been shown.
    uint32_t spawnWindowStart;
    uint32_t spawnsInWindow;
    uint32_t spawnsMade;
    int32_t spawnRefusalShown;
    TvTexture* icons;
    int32_t textsLoaded;
    char texts[kMV2NetTextLines][kMV2NetTextSize];
};
extern MV2NetClient gMV2Net;
// 1 when this machine hosts, 0 when it joins (set by the front end).
extern int32_t gMV2NetHost;
// Sends the menus back to the network screens when a network game ends.
extern int32_t gMV2NetBackFromGame;

int32_t MV2NetCreateClient();
void MV2NetListServices();
// Fills up to `maxCount` names, `stride` bytes apart; the number of sessions visited.
int32_t MV2NetEnumSessions(char* names, int32_t maxCount, int32_t stride);
int32_t MV2NetDisconnect();
int32_t MV2NetHostSession(const char* description);
int32_t MV2NetJoinSession(int32_t index);
void MV2NetCloseSession();
void MV2NetLeaveGame();
void MV2NetDestroyClient();
void MV2NetShutdown();
int32_t MV2NetLoadIcons();
void MV2NetSetAddress(const char* text);
const char* MV2NetGetAddress();
void MV2NetReset();
// The session's host as the Network component knows it (0 when none); the only sender whose
// host-only messages are taken.
uint32_t MV2NetHostId();

// The settings file's text table: lines after the first, up to the table's size, each read as the
// engine's line read of 256 bytes gives it. The number of lines kept.
int32_t MV2NetReadTexts(void* file, char (*lines)[kMV2NetTextSize], int32_t maxLines);
// Formats a text line: each "%s" takes the next of `args` (missing ones are empty), "%%" is "%",
// every other conversion is copied as it stands; the result is cut to `size` - 1 characters.
void MV2NetFormatText(char* out, size_t size, const char* text, const char* const* args,
                      int32_t count);
