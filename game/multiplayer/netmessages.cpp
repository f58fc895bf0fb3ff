#include "game/multiplayer/netmessages.h"

#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/clump.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "framework/network/network.h"
#include "game/creatures/submarines.h"
#include "game/frontend/screens.h"
#include "game/multiplayer/netclient.h"
#include "game/multiplayer/netleftovers.h"
#include "game/multiplayer/nethud.h"
#include "game/multiplayer/remoteplayers.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/objectsounds.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/errors.h"
#include "shell/settings.h"
#include "shell/sounds.h"

const uint8_t kMV2NetPayloadSize[kMV2NetMessageTypes] = {36, 36, 26, 24, 24, 8, 40, 8, 8,  12, 40,
                                                         20, 44, 8,  8,  40, 8, 12, 8, 12, 8};
const int32_t MV2NetRemoteCraftTypes[4] = {0, 67, 1, 84};

namespace {

// Multiplayer pickups and the other types a peer may have made or removed.
constexpr int32_t kFirstNetObjectType = 439;
constexpr int32_t kLastNetObjectType = 460;
constexpr size_t kNameField = 35; // 34 characters and the terminator
constexpr float kShotRange = 30.0f; // a tool's shot
// How far (units) beyond its radius a craft may lie from a shot's line and still be struck by the
// shot's copy on its own machine: a craft's copy here trails the craft there by the state interval
// and the smoothing, a unit or two at speed.
constexpr float kShotLeeway = 4.0f;
// The cosine of the widest angle off a shot's line at which a craft ahead may still be struck by
// it: 25 degrees.
constexpr float kShotCone = 0.9063078f;
// A shot's word also tells its line (byte 5 says so; words without it aim at the point alone): its
// direction in bytes 21-23 as the orientation's axes go, and in the u16 at 6, in sixteenths of a
// unit, how far along it from the shot's start lies the point the word gives. Byte 5 says too
// whether the line passed the craft (that point lies out along it), or ran away from a craft behind
// or beside the shooter (the point is then at most a unit from the start).
constexpr uint8_t kLineTold = 1, kLinePassed = 2;
constexpr float kAlongStep = 16.0f;
// The cosine of the widest angle off the told line at which a copy of the shooter's craft fires
// from where it is toward the point beside this machine's craft: 10 degrees. Further off, the
// copy's lag would bend the line toward or away from the craft, and the shot leaves where the
// shooter's machine had it.
constexpr float kCopyCone = 0.9848078f;
// How far (units) from the copy of its craft a shot may leave, where its shooter's machine had it:
// over three seconds of a craft's swimming. A word that puts it further is played from the copy
// when its line passed this machine's craft, and not at all when it ran away from it.
constexpr float kShotLag = 20.0f;
// The pickups one life of a craft may drop: every power-up, the current weapon and two tools,
// with room to spare.
constexpr uint8_t kCreatesPerLife = 16;
// A craft takes a pickup within this many units of it. The host grants a joining machine's word
// that its player took one while its copy of that craft, or the place the craft's last state
// gave, lies within this and the leeway: the last state may be up to a second old (the slowest
// state interval) when the word comes, and a craft swims about 6 units a second.
constexpr float kPickupReach = 1.0f;
constexpr float kPickupLeeway = 8.0f;
// A pickup the host did not grant is sent back to the machine that took it, so that it lies there
// again as it lies on the host: to one machine no more often than this (ms), a few at once.
constexpr int32_t kClaimAnswerMs = 100;

struct Buffer {
    alignas(VkNetMessage) uint8_t bytes[kVkNetHeaderSize + kMV2NetMaxPayload];
    VkNetMessage* Message() { return reinterpret_cast<VkNetMessage*>(bytes); }
    uint8_t* Payload() { return bytes + kVkNetHeaderSize; }
};
Buffer g_buffers[kMV2NetMessageTypes];

// Little-endian fields at unaligned payload offsets.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t GetU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    VkNetPutU32(p, bits);
}
float GetF32(const uint8_t* p) {
    const uint32_t bits = VkNetGetU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void PutV3(uint8_t* p, const TvV3d& v) {
    PutF32(p, v.x);
    PutF32(p + 4, v.y);
    PutF32(p + 8, v.z);
}
TvV3d GetV3(const uint8_t* p) {
    return {GetF32(p), GetF32(p + 4), GetF32(p + 8)};
}
// A unit axis in three signed bytes (127 for 1), and back.
void PutAxis(uint8_t* p, const TvV3d& v) {
    const float c[3] = {v.x, v.y, v.z};
    for (int32_t j = 0; j < 3; ++j) {
        float s = c[j] * 127.0f;
        s = std::isfinite(s) ? (s > 127.0f ? 127.0f : s < -127.0f ? -127.0f : s) : 0.0f;
        p[j] = uint8_t(int8_t(s));
    }
}
TvV3d GetAxis(const uint8_t* p) {
    constexpr float kScale = 0.007874016f;
    return {float(int8_t(p[0])) * kScale, float(int8_t(p[1])) * kScale,
            float(int8_t(p[2])) * kScale};
}
bool Finite(const TvV3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The send flag that has the layer deliver a message whatever datagrams are lost. The pickups'
// words go so (made, asked for, removed), as the join and leave traffic does: a machine that missed
// one would hold a pickup no other machine has, or lack one they have.
constexpr uint32_t kGuaranteed = 1;

// Writes the header fields a send needs and sends `size` payload bytes (the type's own size when
// 0); nothing goes out without a session.
void Send(uint8_t type, uint32_t to, uint32_t flags, uint32_t size = 0) {
    IVkNetwork* n = gMV2Net.network;
    if (!n || !gMV2Net.inSession || type >= kMV2NetMessageTypes) return;
    if (size == 0 || size > kMV2NetMaxPayload) size = kMV2NetPayloadSize[type];
    Buffer& b = g_buffers[type];
    VkNetMessage* m = b.Message();
    m->header = kVkNetHeaderWord;
    m->sender = gMV2Net.localId;
    m->receiver = to;
    m->length = uint32_t(kVkNetHeaderSize) + size;
    m->payload = b.Payload();
    // Stamped at every send too, so a reset that stopped early never sends a kindless buffer.
    VkNetPutU32(b.Payload(), kMV2NetGameKind);
    b.Payload()[4] = type;
    if (to == 0) n->SendToAll(m, flags);
    else n->Send(m, flags);
}

uint8_t* Out(uint8_t type) {
    return g_buffers[type].Payload();
}

bool Alive(const MV2NetRemotePlayer* r) {
    return r && r->craft && MV2ObjectHandleAlive(r->handle);
}

// What only the host sends is taken on a joining machine, and only from the machine the session
// names as its host: a message's own sender says nothing about who hosts.
bool FromHost(const VkNetMessage* m) {
    return !gMV2NetHost && m->sender != 0 && m->sender == MV2NetHostId();
}

// Whether a machine has a player in the session: only such a machine has a craft here.
bool HasPlayer(uint32_t machine) {
    IVkNetwork* n = gMV2Net.network;
    uint32_t count = 0;
    if (!n || machine == 0 || n->GetNumPlayers(&count) < 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, owner = 0;
        if (n->GetPlayerByIndex(i, &id) >= 0 && n->GetPlayerOwner(id, &owner) >= 0 &&
            owner == machine)
            return true;
    }
    return false;
}

// Host: one admission slot per machine, its player's; the count is the slots held.
bool TakeSlot(uint32_t machine) {
    // A machine whose player is still in the session needs no second one.
    if (HasPlayer(machine)) return false;
    uint32_t* free = nullptr;
    for (uint32_t& owner : gMV2Net.slotOwner) {
        if (owner == machine) return false;
        if (!owner && !free) free = &owner;
    }
    if (!free || machine == 0) return false;
    *free = machine;
    ++gMV2Net.playerCount;
    return true;
}

void FreeSlot(uint32_t machine) {
    for (uint32_t& owner : gMV2Net.slotOwner)
        if (owner == machine && machine != 0) {
            owner = 0;
            if (gMV2Net.playerCount > 0) --gMV2Net.playerCount;
        }
}

// A joining machine tells the host of its player's shots sent to a craft at most this often (ms):
// a tool may be used every frame.
constexpr uint32_t kHitToldEvery = 100;

// How far life count `a` lies after `b` (negative: before), across the count's wrap.
int32_t LifeAfter(uint16_t a, uint16_t b) {
    return int16_t(uint16_t(a - b));
}

// A remote craft came (back) into play: what a life may ask for is granted afresh, and a player
// whose machine counts no lives starts the next life of this machine's count.
void NewLife(MV2NetRemotePlayer* r) {
    r->hitTold = 0;
    r->createsLeft = kCreatesPerLife;
    if (!r->countsLives && ++r->life == 0) r->life = 1;
}

// The life count a player's state gives (0: none) is its life from then on; the host keeps the
// newest life the player's machine told. A count far before the newest began anew: the lives kept
// go with the old count.
void TakeLife(MV2NetRemotePlayer* r, uint16_t life) {
    if (life != 0) {
        r->countsLives = 1;
        r->life = life;
        if (r->lives.newest != 0 && LifeAfter(life, r->lives.newest) < -kMV2NetLifeReach)
            r->lives = MV2NetLives{};
    }
    if (r->life != 0 && (r->lives.newest == 0 || LifeAfter(r->life, r->lives.newest) > 0))
        r->lives.newest = r->life;
}

// Whether `id` holds a player of the match: this machine's, or a remote player's with a record
// here whose machine has a player in the session. Only such a player's hits are noted.
bool PlayerOfMatch(uint32_t id) {
    if (id == 0) return false;
    return id == gMV2Net.localId || (MV2NetFindRemotePlayer(id) && HasPlayer(id));
}

// Notes `shooter` as the newest of a life's shooters (a list oldest first): one noted before moves
// to the end, ids that no longer hold a player of the match go, and only when the list is still
// full does its oldest go. A match has no more players than the list has room for, so no
// player's hits push another's out.
void NoteShooter(uint32_t (&list)[kMV2NetShooters], uint32_t shooter) {
    uint32_t kept[kMV2NetShooters] = {};
    size_t n = 0;
    for (uint32_t id : list)
        if (id && id != shooter && PlayerOfMatch(id)) kept[n++] = id;
    const size_t from = n == kMV2NetShooters ? 1 : 0;
    size_t at = 0;
    for (size_t i = from; i < n; ++i)
        list[at++] = kept[i];
    list[at++] = shooter;
    while (at < kMV2NetShooters)
        list[at++] = 0;
}

bool Listed(const uint32_t (&list)[kMV2NetShooters], uint32_t id) {
    for (uint32_t noted : list)
        if (noted == id && id != 0) return true;
    return false;
}

// Host: the kept life of a remote player's craft with count `life`, made when it is new; none for a
// life out of reach of the newest its machine told. A new life takes an unused place, else the
// place of the oldest life kept.
MV2NetLife* LifeOf(MV2NetRemotePlayer* r, uint16_t life) {
    MV2NetLives& lives = r->lives;
    const int32_t off = LifeAfter(life, lives.newest);
    if (life == 0 || lives.newest == 0 || off > kMV2NetLifeReach || off < -kMV2NetLifeReach)
        return nullptr;
    MV2NetLife* place = nullptr;
    for (MV2NetLife& l : lives.kept) {
        if (l.life == life) return &l;
        if (!place || (place->life != 0 &&
                       (l.life == 0 || LifeAfter(l.life, lives.newest) < LifeAfter(place->life, lives.newest))))
            place = &l;
    }
    *place = MV2NetLife{};
    place->life = life;
    return place;
}

// Whether `craft` lies near enough the line of a shot from `start` to `end` that the shot's copy
// on the craft's own machine may strike it there: within its radius and the leeway of the line,
// or ahead within kShotCone of it (a missile that turns to its target).
bool NearShotLine(const TvV3d& start, const TvV3d& end, const MV2Object* craft) {
    if (!craft || !craft->matrix) return false;
    const TvV3d line = TvV3dSub(end, start), to = TvV3dSub(craft->matrix->pos, start);
    const float length2 = TvV3dDot(line, line), along = TvV3dDot(to, line);
    if (along > 0.0f && along * along >= kShotCone * kShotCone * length2 * TvV3dDot(to, to))
        return true;
    // Wholly behind the shot's start: its copy there leaves from that same start (see the line a
    // shot's word tells), and no shot runs back.
    const float radius = std::fmax(craft->radius, 0.0f);
    if (along < 0.0f && along * along > radius * radius * length2) return false;
    float t = length2 > 1e-12f ? along / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const TvV3d off = TvV3dSub(to, TvV3dScale(line, t));
    const float reach = radius + kShotLeeway;
    return TvV3dDot(off, off) <= reach * reach;
}

bool LocalInPlay() {
    return MV2GetPlayerObject() && !(MV2GetPlayerControlState() & 0x80);
}

MV2Object* SenderCraft(uint32_t sender) {
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(sender);
    return Alive(r) ? r->craft : nullptr;
}

MV2SubData* SubData(MV2Object* object) {
    if (!object || !object->type || !object->privateData ||
        object->type->privateDataSize < sizeof(MV2SubData))
        return nullptr;
    return static_cast<MV2SubData*>(object->privateData);
}

int32_t TypeOf(const MV2Object* object) {
    return int32_t(object->typeWord & kMV2ObjectTypeMask);
}

float InitialEnergy(const MV2Object* object) {
    return object && object->type ? MV2TypeFloat(object->type, 1) : 0.0f;
}

uint8_t EnergyByte(float energy, float initial) {
    if (!(initial > 0.0f) || !std::isfinite(energy)) return 0;
    const float v = energy / initial * 255.0f;
    return v <= 0.0f ? 0 : v >= 255.0f ? 255 : uint8_t(v);
}

void PlaySound(const TvV3d& at, const char* name) {
    TvV3d p = at;
    MV2PlaySoundAt(&p, 1.0f, MV2FindSoundByName(name), 0, 1, 0);
}

void SpawnSound(int32_t type, const TvV3d& at) {
    if (type >= 439 && type <= 446) PlaySound(at, "MPSPAWNPLAYER");
    else if ((type >= 447 && type <= 449) || (type >= 452 && type <= 455)) PlaySound(at, "MPSPAWNWEAPON");
    else if (type >= 456 && type <= 460) PlaySound(at, "MPSPAWNAMMO");
}

void SyncFrame(MV2Object* object) {
    if (object->clump && object->clump->frame) TvFrameUpdateObjects(object->clump->frame);
}

void FaceAlong(TvMatrix* m, const TvV3d& direction) {
    TvV3d at;
    if (TvV3dNormalize(&at, &direction) <= 1e-6f) return;
    TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, at);
    // Straight up or down: any right axis across it.
    if (TvV3dDot(right, right) < 1e-12f) right = {1.0f, 0.0f, 0.0f};
    TvV3dNormalize(&right, &right);
    TvV3d up = TvV3dCross(at, right);
    TvV3dNormalize(&up, &up);
    m->at = at;
    m->right = right;
    m->up = up;
}

// The local player enters the first free record for the end-of-game table.
void EnterLocalPlayer(MV2Object* craft) {
    MV2NetRemotePlayer* r = MV2NetFirstFreeRecord();
    if (!r) return;
    *r = MV2NetRemotePlayer{};
    r->inUse = 1;
    r->networkId = gMV2Net.localId;
    r->frags = gMV2Net.frags;
    std::snprintf(r->name, sizeof r->name, "%s", gMV2Settings.playerName);
    if (craft) {
        r->craft = craft;
        r->handle = craft->handle;
    }
}

void ShowFormatted(int32_t line, const char* a, const char* b) {
    if (line < 0 || line >= kMV2NetTextLines) return;
    char text[kMV2NetTextSize];
    MV2NetFormatTickerLine(text, sizeof text, gMV2Net.texts[line], a, b);
    MV2NetTickerPush(text);
}

void ShowKill(const char* killer, const char* victim) {
    ShowFormatted(int32_t(uint32_t(TvRandom()) % 9u), killer, victim);
}

// A player lost to its own doing (its own blast, the level): the texts have no line for it.
void ShowOwnDeath(const char* victim) {
    char text[kMV2NetTextSize];
    MV2NetFormatTickerLine(text, sizeof text, "%s was lost", victim, nullptr);
    MV2NetTickerPush(text);
}

// A text of `max` bytes at most from the payload's end, cut to the record's size.
void ReadName(char* out, size_t size, const uint8_t* p, size_t available) {
    size_t n = 0;
    const size_t limit = available < kNameField - 1 ? available : kNameField - 1;
    while (n < limit && p[n])
        ++n;
    if (n > size - 1) n = size - 1;
    std::memcpy(out, p, n);
    out[n] = '\0';
}

// The end of this game, acted on once: later copies change nothing. When this machine's player
// won (`craftGoes`), its craft goes with the game.
void GameOver(bool craftGoes = false) {
    if (gMV2Net.gameEnded) return;
    gMV2Net.gameEnded = 1;
    gMV2Net.gameOver = 1;
    gMV2Net.gameOverAt = timeGetTime();
    MV2LoadMPWeapons();
    MV2Object* craft = MV2GetPlayerObject();
    if (craftGoes && craft) craft->energy = -1.0f;
    EnterLocalPlayer(craftGoes ? nullptr : craft);
}

// The game ends here for a reason its line `text` of mplay.txt tells, in the ticker over the
// end-of-game table.
void EndTold(int32_t text) {
    if (gMV2Net.texts[text][0]) MV2NetTickerPush(gMV2Net.texts[text]);
    GameOver();
}

// Host: the frag table (this machine's player first, then each remote player's record in use)
// to `to` (0: everyone), in order with the game's end that may follow it.
void SendScores(uint32_t to) {
    uint8_t* out = Out(kMV2NetScores);
    uint32_t rows = 0;
    auto row = [&](uint32_t id, int32_t frags) {
        if (rows >= uint32_t(kMV2NetScoreRows)) return;
        VkNetPutU32(out + 8 + 8 * rows, id);
        VkNetPutU32(out + 12 + 8 * rows, uint32_t(frags));
        ++rows;
    };
    row(gMV2Net.localId, gMV2Net.frags);
    for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
        if (r.inUse && r.networkId != gMV2Net.localId && r.networkId != uint32_t(-1))
            row(r.networkId, r.frags);
    out[5] = uint8_t(rows);
    out[6] = out[7] = 0;
    Send(kMV2NetScores, to, 1, 8 + 8 * rows);
}

// Host: a frag of `killer` (this machine's player or a remote one), counted here: everyone is
// told the table, and the frag that reaches the limit ends the game for everyone.
void CountFrag(uint32_t killer) {
    if (gMV2Net.gameEnded) return;
    int32_t frags = 0;
    if (killer == gMV2Net.localId) {
        frags = ++gMV2Net.frags;
    } else if (MV2NetRemotePlayer* k = MV2NetFindRemotePlayer(killer)) {
        frags = ++k->frags;
    } else {
        return;
    }
    SendScores(0);
    if (gMV2Net.fragLimit <= 0 || frags < gMV2Net.fragLimit) return;
    MV2NetSendSimple(kMV2NetGameOver, 0);
    GameOver(killer == gMV2Net.localId);
}

// Host: the death of this machine's player's craft, naming `killer`: a frag only for a player whose
// own machine's shot struck the craft in that life. The life's list is done with.
void LocalDeathTold(uint32_t killer) {
    const bool counts = Listed(gMV2Net.shotBy, killer);
    for (uint32_t& id : gMV2Net.shotBy)
        id = 0;
    if (counts) CountFrag(killer);
}

// Host: the machine of `shooter` sent its player's shot to `victim`'s machine, whose copy of the
// shot may strike the craft there, in the victim's life `life` (0: the life this machine shows it
// in). The same word stands for every pair of players: a joining machine tells the host of each
// shot it sends to another joining machine, this machine's player's are noted as they are sent,
// and a shot sent to this machine's craft is its own word, for its life now. Only a player of the
// match is noted. A death of that life told before, naming the shooter, counts as its frag now:
// the killer's word and the victim's come from two machines and may arrive in either order.
void NoteHit(uint32_t shooter, uint32_t victim, uint16_t life) {
    if (!gMV2NetHost || shooter == victim || !PlayerOfMatch(shooter)) return;
    if (victim == gMV2Net.localId) {
        if (LocalInPlay()) NoteShooter(gMV2Net.shotBy, shooter);
        return;
    }
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(victim);
    MV2NetLife* l = r ? LifeOf(r, life ? life : r->life) : nullptr;
    if (!l) return;
    if (!l->dead) {
        NoteShooter(l->shotBy, shooter);
    } else if (l->killer == shooter && !l->counted) {
        l->counted = 1;
        CountFrag(shooter);
    }
}

// Host: a remote player's machine told of its craft's death in its life `life` (0: the life this
// machine shows it in), naming `killer`: once a life, in the order the lives came, as the
// killer's frag where the killer's machine told a hit on the craft in that life (now or later),
// as a frag less for the victim where it names nobody.
void RemoteDeathTold(MV2NetRemotePlayer* victim, uint16_t life, uint32_t killer) {
    MV2NetLives& lives = victim->lives;
    if (life == 0) life = victim->life;
    if (lives.lastDeath != 0 && LifeAfter(life, lives.lastDeath) <= 0) return;
    MV2NetLife* l = LifeOf(victim, life);
    if (!l || l->dead) return;
    l->dead = 1;
    l->killer = killer;
    lives.lastDeath = life;
    if (LifeAfter(life, lives.newest) > 0) lives.newest = life;
    if (killer == 0) {
        --victim->frags;
        SendScores(0);
    } else if (Listed(l->shotBy, killer)) {
        l->counted = 1;
        CountFrag(killer);
    }
}

// Joining machine: the host's frag table. Each row's player takes its frags, this machine's
// player's included; the rows are kept for records made later.
void ReceiveScores(const uint8_t* p, uint32_t size) {
    const uint32_t rows = p[5];
    if (rows > uint32_t(kMV2NetScoreRows) || 8 + 8 * rows > size || gMV2Net.gameEnded) return;
    for (uint32_t i = 0; i < uint32_t(kMV2NetScoreRows); ++i) {
        const bool given = i < rows;
        const uint32_t id = given ? VkNetGetU32(p + 8 + 8 * i) : 0;
        const int32_t frags = given ? int32_t(VkNetGetU32(p + 12 + 8 * i)) : 0;
        gMV2Net.toldIds[i] = id;
        gMV2Net.toldFrags[i] = frags;
        if (id == 0) continue;
        if (id == gMV2Net.localId) gMV2Net.frags = frags;
        else if (MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(id)) r->frags = frags;
    }
}

// The frags the host last told for a player, else `otherwise`.
int32_t ToldFrags(uint32_t id, int32_t otherwise) {
    for (int32_t i = 0; i < kMV2NetScoreRows; ++i)
        if (gMV2Net.toldIds[i] == id && id != 0) return gMV2Net.toldFrags[i];
    return otherwise;
}

void ReceiveSpawn(const VkNetMessage* m, const uint8_t* p) {
    if (gMV2Net.spawnData || !FromHost(m)) return;
    const uint32_t level = VkNetGetU32(p + 32);
    bool known = false;
    for (const MV2NetLevel& l : kMV2NetLevelTable)
        known = known || l.levelId == level;
    const TvV3d position = GetV3(p + 8);
    TvV3d direction = GetV3(p + 20);
    if (!known || !Finite(position)) return;
    if (!Finite(direction) || TvV3dDot(direction, direction) < 1e-12f) direction = {0.0f, 0.0f, 1.0f};
    gMV2LevelToLoad = level;
    gMV2Net.spawnPosition = position;
    gMV2Net.spawnDirection = direction;
    gMV2Level.startPosition = position;
    gMV2Net.spawnData = 1;
}

void ShowCraft(MV2NetRemotePlayer* r, uint8_t state) {
    MV2Object* craft = r->craft;
    if (!(r->powerUps & 0x40)) {
        if (craft->clump) {
            MV2SetAllAtomicFlags(craft->clump, 4);
            if (TpAtomic* root = MV2FindRootAtomic(craft->clump)) TpAtomicSetFlags(root, 5);
        }
        MV2SetTag69PartVisible(craft, 0);
        const uint32_t wanted = (state >> 6) & 1u;
        if (wanted != r->toggle) {
            r->toggle = wanted;
            MV2ObjectSendMessage(craft, 11, intptr_t(r->toggle), 0);
        }
    } else {
        if (craft->clump) {
            MV2SetAllAtomicFlags(craft->clump, 0);
            if (TpAtomic* root = MV2FindRootAtomic(craft->clump)) TpAtomicSetFlags(root, 1);
        }
        if (r->toggle) {
            r->toggle = 0;
            MV2ObjectSendMessage(craft, 11, 0, 0);
        }
    }
}

// How soon (ms) after the last state taken from a player a state whose sequence byte lies behind
// it is one that came out of order. The byte counts the sender's frames and wraps; a state that
// comes later than this is taken whatever its byte (at a high frame rate a whole interval of
// frames reads as behind).
constexpr uint32_t kStateReorderMs = 100;

// Whether a state of a craft shown here is to be taken: one of a newer life (the sender's byte
// begins anew with each craft it makes) or of a count begun anew, or one whose byte lies after
// the last taken, across the wrap, or that came a while after it. A state of an older life, or
// one just behind or the same as the last taken that came with it, came out of order.
bool StateInOrder(const MV2NetRemotePlayer* r, uint8_t state, uint8_t sequence, uint16_t life) {
    if (life != 0 && r->countsLives && life != r->life) {
        const int32_t after = LifeAfter(life, r->life);
        return after > 0 || after < -kMV2NetLifeReach;
    }
    // A machine that counts no lives: in play again after a death is a new craft.
    if (life == 0 && (r->flags & 0x80) && !(state & 0x80)) return true;
    return int8_t(uint8_t(sequence - r->sequence)) > 0 ||
           timeGetTime() - r->sequenceAt >= kStateReorderMs;
}

void ReceiveState(const VkNetMessage* m, const uint8_t* p) {
    // The local player's own score-table record is no remote craft.
    if (m->sender == gMV2Net.localId) return;
    const uint8_t state = p[5];
    const TvV3d position = GetV3(p + 8);
    const uint8_t craftByte = p[29];
    if ((craftByte & 15) > 3 || !Finite(position)) return;
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender);
    const uint16_t life = GetU16(p + 33);
    if (Alive(r)) {
        if (!StateInOrder(r, state, p[32], life)) return;
        r->sequence = p[32];
        r->sequenceAt = timeGetTime();
        // In play again after a death, or a newer life its machine counted: a new life.
        if (((r->flags & 0x80) && !(state & 0x80)) ||
            (life != 0 && r->countsLives && LifeAfter(life, r->life) > 0))
            NewLife(r);
        TakeLife(r, life);
        r->flags = state;
        if (!(state & 0x80)) {
            // Its frag count (byte 30) is its own word: the frags shown here are the host's
            // count.
            r->targetPosition = position;
            r->energy = p[31];
            MV2NetUnpackOrientation(p + 20, &r->targetMatrix);
        }
    } else {
        // A record and a craft stand only for a machine with a player in the session, so the
        // layer's notice that the player went frees them whatever the machine sent.
        if ((state & 0x80) || !HasPlayer(m->sender)) return;
        if (!r) r = MV2NetFirstFreeRecord();
        if (!r) return;
        const float at[3] = {position.x, position.y, position.z};
        MV2Object* craft = MV2CreateObject(MV2NetRemoteCraftTypes[craftByte & 15], at, nullptr);
        if (!craft) return;
        if (!craft->matrix) {
            MV2ObjectSendMessage(craft, 4, 0, 0);
            return;
        }
        PlaySound(position, "MPSPAWNPLAYER");
        const bool same = r->inUse && r->networkId == m->sender;
        const bool named = same && r->named;
        char name[sizeof r->name];
        std::memcpy(name, r->name, sizeof name);
        const int32_t frags = r->frags;
        const MV2NetRemotePlayer before = *r;
        *r = MV2NetRemotePlayer{};
        if (named) {
            // A known player's craft comes back: its name and interval stay.
            std::memcpy(r->name, name, sizeof name);
        }
        if (same) {
            // And its lives go on.
            r->life = before.life;
            r->countsLives = before.countsLives;
            r->lives = before.lives;
        }
        r->frags = gMV2NetHost ? frags : ToldFrags(m->sender, frags);
        r->sequence = p[32];
        r->sequenceAt = timeGetTime();
        NewLife(r);
        TakeLife(r, life);
        r->networkId = m->sender;
        craft->netData = r;
        r->nameRequestTime = timeGetTime();
        r->interval = 1000;
        r->nextSend = 0;
        Send(kMV2NetNameRequest, m->sender, 0);
        MV2ObjectSendMessage(craft, 0, 1, 0);
        MV2ObjectSendMessage(craft, 21, 21, 0);
        MV2ObjectSendMessage(craft, 21, 0, 0);
        craft->flags |= 2;
        r->inUse = 1;
        r->craft = craft;
        r->handle = craft->handle;
        craft->matrix->pos = position;
        craft->previousPosition = position;
        MV2NetUnpackOrientation(p + 20, craft->matrix);
        SyncFrame(craft);
        r->targetMatrix = *craft->matrix;
        r->targetPosition = position;
        r->flags = state;
    }
    if (state & 0x80) return;
    r->powerUps = craftByte;
    ShowCraft(r, state);
}

// The point the shot of a remote craft is aimed at: the local craft (else the sender's own)
// less the offset.
bool AimPoint(MV2Object* craft, const uint8_t* p, TvV3d* aim) {
    const TvV3d offset = GetV3(p + 8);
    if (!Finite(offset)) return false;
    MV2Object* target = MV2GetPlayerObject();
    if (!target || !target->matrix) target = craft;
    *aim = TvV3dSub(target->matrix->pos, offset);
    return Finite(*aim);
}

// Where a craft's shot leaves, on the shooter's machine and on every copy of its craft: its
// middle, the middle of its player's view; the wheeled craft's weapons leave the muzzle they use.
TvV3d ShotStart(MV2Object* craft, bool weapon) {
    if (weapon && TypeOf(craft) == 84 && craft->clump)
        if (TvFrame* f = MV2FindFrameByTag(craft->clump, 500)) return TvFrameGetLTM(f)->pos;
    return craft->matrix->pos;
}

TvV3d Direction(const TvV3d& from, const TvV3d& to, const MV2Object* craft) {
    TvV3d d = TvV3dSub(to, from), unit;
    if (TvV3dNormalize(&unit, &d) <= 1e-6f || !Finite(unit)) unit = craft->matrix->at;
    return unit;
}

// The weapons a match's pickups give (the multiplayer weapon rows' slots): a remote craft fires
// these or the ones its type carries, nothing else.
constexpr int32_t kMatchWeapons[] = {0, 5, 9, 10, 21, 27};

bool MatchWeapon(int32_t id) {
    for (int32_t slot : kMatchWeapons)
        if (slot == id) return true;
    return false;
}

// What a peer's shot has this machine make: an object it cannot make is a line for the debugger,
// never a box (a peer must not be able to put one on this machine's screen).
struct QuietCreation {
    QuietCreation() { MV2HoldCreationBoxes(true); }
    ~QuietCreation() { MV2HoldCreationBoxes(false); }
};

// A remote player's weapon or tool works here no faster than its reload lets it work there:
// shots that a delay on the way bunched are played, up to this many at once, and no more.
constexpr uint32_t kShotsAtOnce = 3;

bool TakeShot(MV2NetPace& pace, int32_t reload) {
    const uint32_t cost = reload > 0 ? uint32_t(reload) : 1u;
    const uint32_t most = cost * kShotsAtOnce;
    const uint32_t now = timeGetTime();
    const uint32_t since = now - pace.at;
    pace.at = now;
    pace.credit = since >= most || pace.credit >= most - since ? most : pace.credit + since;
    if (pace.credit < cost) return false;
    pace.credit -= cost;
    return true;
}

// Host: a remote player's shot played here, from its craft toward `aim`: a shooter of this
// machine's craft's life when it passes near it, as a shot told of by a joining machine is.
void NoteShotAtLocal(uint32_t sender, const TvV3d& from, const TvV3d& aim) {
    if (gMV2NetHost && NearShotLine(from, aim, MV2GetPlayerObject()))
        NoteHit(sender, gMV2Net.localId, 0);
}

// Where a remote craft's weapon shot leaves on this machine and which way it runs, toward `aim`:
// from the copy's muzzle toward it when the word tells no line, or tells one that passed this
// machine's craft and the copy's way to the point keeps near it; otherwise along the told line from
// where the shooter's machine had the shot leave, so that it runs by this machine's craft as it
// ran there, whatever the copy's lag: never back at a craft it ran away from.
struct PlayedShot {
    TvV3d start, direction;
    bool fromCopy, play = true;
};
PlayedShot PlayShot(MV2Object* craft, const uint8_t* p, const TvV3d& aim) {
    const TvV3d muzzle = ShotStart(craft, true);
    const PlayedShot copy{muzzle, Direction(muzzle, aim, craft), true};
    if (!(p[5] & kLineTold)) return copy;
    const TvV3d told = GetAxis(p + 21);
    TvV3d direction;
    if (TvV3dNormalize(&direction, &told) < 0.5f || !Finite(direction)) return copy;
    const TvV3d way = TvV3dSub(aim, muzzle);
    const float far = TvV3dDot(way, direction);
    if ((p[5] & kLinePassed) && far > 0.0f &&
        far * far >= kCopyCone * kCopyCone * TvV3dDot(way, way))
        return copy;
    const float along = float(GetU16(p + 6)) / kAlongStep;
    const TvV3d start = TvV3dSub(aim, TvV3dScale(direction, along));
    const TvV3d lag = TvV3dSub(start, muzzle);
    if (TvV3dDot(lag, lag) > kShotLag * kShotLag)
        return {muzzle, copy.direction, true, (p[5] & kLinePassed) != 0};
    return {start, direction, false};
}

void ReceiveWeaponHit(const VkNetMessage* m, const uint8_t* p) {
    const QuietCreation quiet;
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender);
    MV2Object* craft = SenderCraft(m->sender);
    MV2SubData* sub = SubData(craft);
    const int32_t id = p[20];
    TvV3d aim;
    if (!sub || id >= kMV2WeaponRows || !AimPoint(craft, p, &aim)) return;
    if (!MV2SelectWeapon(&sub->weapons, id)) {
        // A weapon no craft of a match holds: its shot may be nothing this machine can make,
        // and a peer must not be able to put a box on this machine's screen.
        if (!MatchWeapon(id)) {
            OutputDebugStringA("Remote shot refused: no weapon of the match\n");
            return;
        }
        MV2ObjectSendMessage(craft, 21, id, 0);
        MV2SelectWeapon(&sub->weapons, id);
    }
    MV2WeaponRecord* w = MV2GetCurrentWeapon(craft);
    if (!w || !r || !TakeShot(r->gunPace, w->row ? w->row->reload : 0)) return;
    const PlayedShot played = PlayShot(craft, p, aim);
    if (!played.play) return;
    NoteShotAtLocal(m->sender, played.start, aim);
    if (w->row && w->row->usesAmmunition && w->ammunition >= 0 && w->ammunition < 5)
        w->ammunition += 5;
    w->reloadCountdown = 0;
    TvV3d direction = played.direction;
    if (id == 9) MV2WeaponSendMessage(w, 12, 0, reinterpret_cast<intptr_t>(&direction));
    // The copy of the shooter's craft fires facing along the shot's line for that moment, so that
    // every gun's line, pellets and projectiles leave its mounts along the aim the shooter's
    // machine told, from where the shot leaves; then it goes back to where its states put it.
    TvMatrix* facing = craft->matrix;
    const TvV3d right = facing->right, up = facing->up, at = facing->at, pos = facing->pos;
    const MV2ObjectHandle handle = craft->handle;
    FaceAlong(facing, direction);
    SyncFrame(craft);
    if (!played.fromCopy) {
        facing->pos = TvV3dAdd(pos, TvV3dSub(played.start, ShotStart(craft, true)));
        SyncFrame(craft);
    }
    intptr_t shot = 0;
    MV2ObjectSendMessage(craft, 10, 0, reinterpret_cast<intptr_t>(&shot));
    if (MV2ObjectHandleAlive(handle)) {
        facing->right = right, facing->up = up, facing->at = at, facing->pos = pos;
        SyncFrame(craft);
    }
    auto* projectile = reinterpret_cast<MV2Object*>(shot);
    if (!projectile || !projectile->matrix) return;
    if (id == 21) {
        TvV3d zero{};
        MV2ObjectSendMessage(projectile, 87, 0, reinterpret_cast<intptr_t>(&direction));
        MV2ObjectSendMessage(projectile, 12, 0, reinterpret_cast<intptr_t>(&zero));
    } else if (id == 27 && projectile->body) {
        projectile->body->velocity = TvV3dScale(direction, 2.0f);
    }
    FaceAlong(projectile->matrix, direction);
    SyncFrame(projectile);
}

void ReceiveToolHit(const VkNetMessage* m, const uint8_t* p) {
    const QuietCreation quiet;
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender);
    MV2Object* craft = SenderCraft(m->sender);
    MV2SubData* sub = SubData(craft);
    const int32_t id = p[20];
    TvV3d aim;
    if (!sub || id >= kMV2ToolKinds || !AimPoint(craft, p, &aim)) return;
    if (!MV2FindTool(&sub->tools, id)) MV2ObjectSendMessage(craft, 48, id, 0);
    MV2Tool* tool = MV2FindTool(&sub->tools, id);
    if (!tool || !r || !TakeShot(r->toolPace, tool->row ? tool->row->cooldown : 0)) return;
    NoteShotAtLocal(m->sender, craft->matrix->pos, aim);
    sub->tools.currentKind = id;
    // The sender used it when its own cooldown allowed; the copy here follows, even when just
    // added (a new tool starts with its cooldown running) or its cooldown here runs late.
    tool->cooldown = 0;
    TvV3d direction = Direction(craft->matrix->pos, aim, craft);
    intptr_t made = 0;
    MV2ObjectSendMessage(craft, 53, 0, reinterpret_cast<intptr_t>(&made));
    auto* object = reinterpret_cast<MV2Object*>(made);
    if (!object) return;
    // Its handle is checked between the two: the first message may end it.
    const MV2ObjectHandle handle = object->handle;
    TvV3d zero{};
    MV2ObjectSendMessage(object, 87, 0, reinterpret_cast<intptr_t>(&direction));
    if (MV2ObjectHandleAlive(handle))
        MV2ObjectSendMessage(object, 12, 0, reinterpret_cast<intptr_t>(&zero));
}

void ReceiveNameAnswer(const VkNetMessage* m, const uint8_t* p, uint32_t size) {
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender);
    if (!r) return;
    ReadName(r->name, sizeof r->name, p + 5, size - 5);
    const uint32_t now = timeGetTime();
    uint32_t interval = (now - r->nameRequestTime) / 2;
    interval = interval < 100 ? 100 : interval > 1000 ? 1000 : interval;
    r->interval = interval;
    r->named = 1;
    r->nextSend = now + interval;
}

// The first object in the world that answers network object id `id`; none for id 0.
MV2Object* ObjectWithId(uint32_t id) {
    struct Look {
        uint32_t id;
        MV2Object* found;
    } look{id, nullptr};
    if (id == 0) return nullptr;
    MV2NetForEachWorldObject(
        [](MV2Object* o, void* data) {
            Look& l = *static_cast<Look*>(data);
            if (uint32_t(MV2ObjectSendMessage(o, 99, 0, 0)) != l.id) return true;
            l.found = o;
            return false;
        },
        &look);
    return look.found;
}

void ReceiveObjectRemoved(const uint8_t* p) {
    if (MV2Object* o = ObjectWithId(VkNetGetU32(p + 8))) MV2ObjectSendMessage(o, 4, 0, 0);
}

// Host: an object with a network id, as the host's word that it lies here, to one machine.
void SendObjectTo(MV2Object* o, uint32_t id, uint32_t to) {
    uint8_t* out = Out(kMV2NetObjectSpawned);
    VkNetPutU32(out + 8, id);
    PutU16(out + 12, uint16_t(TypeOf(o)));
    PutV3(out + 16, o->matrix->pos);
    MV2NetPackOrientation(o->matrix, out + 28);
    Send(kMV2NetObjectSpawned, to, kGuaranteed);
}

// Whether a remote player's craft, as this machine has it, may have taken a pickup at `at`: in
// play, and its copy here or the place its last state gave near enough.
bool NearPickup(const MV2NetRemotePlayer* r, const TvV3d& at) {
    if (!Alive(r) || (r->flags & 0x80) || !r->craft->matrix) return false;
    constexpr float reach = kPickupReach + kPickupLeeway;
    const TvV3d a = TvV3dSub(r->craft->matrix->pos, at), b = TvV3dSub(r->targetPosition, at);
    return std::fmin(TvV3dDot(a, a), TvV3dDot(b, b)) <= reach * reach;
}

// Host: a joining machine's word that its player took the pickup with network id `id` there. That
// machine gave its player the goods and let its copy go; the pickup goes from every machine only
// when it still lies here and this machine's copy of the player's craft is near it. A word for a
// pickup that lies here and was not granted sends it back to that machine, which then holds it as
// every other machine does; for one that lies nowhere here (another took it first, or the id was
// guessed) nothing is said.
void ReceivePickupClaim(const VkNetMessage* m, const uint8_t* p) {
    const uint32_t id = VkNetGetU32(p + 8);
    MV2Object* o = ObjectWithId(id);
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender);
    if (!o || !o->matrix || !r) return;
    if (NearPickup(r, o->matrix->pos)) {
        MV2NetRemoveObject(o);
        MV2ObjectSendMessage(o, 4, 0, 0);
        return;
    }
    OutputDebugStringA("Pickup not granted\n");
    if (TakeShot(r->claimPace, kClaimAnswerMs)) SendObjectTo(o, id, m->sender);
}

// Multiplayer types whose model this machine could not load this session: not tried again.
std::bitset<kLastNetObjectType - kFirstNetObjectType + 1> g_unloadable;

// A multiplayer type this machine can make: one with a model. The model of a type the level
// did not load is loaded here, as the object's making would; a type whose model cannot be had is
// tried once a session.
bool Creatable(int32_t type) {
    if (type < kFirstNetObjectType || type > kLastNetObjectType) return false;
    MV2ObjectType* t = MV2GetObjectType(type);
    if (!t) return false;
    const size_t bit = size_t(type - kFirstNetObjectType);
    if (!(t->words[7] & kMV2TypeModelLoaded) && !g_unloadable.test(bit) &&
        !MV2LoadObjectTypeModel(t))
        g_unloadable.set(bit);
    return (t->words[7] & kMV2TypeModelLoaded) && t->model;
}

// Types this machine was asked to make and could not, each reported once a session.
std::bitset<65536> g_refusedTypes;

// A host's object this machine cannot make: each type's first refusal of a session goes to the
// debugger, naming the type, and the first of all is shown as well; the rest pass unreported.
void RefuseSpawn(int32_t type) {
    if (g_refusedTypes.test(size_t(type))) return;
    g_refusedTypes.set(size_t(type));
    char line[64];
    std::snprintf(line, sizeof line, "Nothing to create: type %d\n", int(type));
    OutputDebugStringA(line);
    if (gMV2Net.spawnRefusalShown) return;
    gMV2Net.spawnRefusalShown = 1;
    MV2ErrorBox("Nothing to create");
}

// Takes one from what the host may still have this machine make; false when a second's or the
// session's share is spent.
bool TakeSpawn() {
    const uint32_t now = timeGetTime();
    if (now - gMV2Net.spawnWindowStart >= 1000) {
        gMV2Net.spawnWindowStart = now;
        gMV2Net.spawnsInWindow = 0;
    }
    if (gMV2Net.spawnsInWindow >= kMV2NetSpawnsPerSecond ||
        gMV2Net.spawnsMade >= kMV2NetSpawnsPerSession)
        return false;
    ++gMV2Net.spawnsInWindow;
    ++gMV2Net.spawnsMade;
    return true;
}

void ReceiveObjectSpawned(const uint8_t* p) {
    const uint32_t id = VkNetGetU32(p + 8);
    const int32_t type = GetU16(p + 12);
    const TvV3d position = GetV3(p + 16);
    if (!Finite(position) || !MV2NetInLevel(position)) return;
    // Both machines made the level's pickups with the level and numbered them alike: the host's
    // word of one this machine holds under its id already makes no second.
    if (ObjectWithId(id)) return;
    if (!Creatable(type)) {
        RefuseSpawn(type);
        return;
    }
    if (!TakeSpawn()) return;
    const float at[3] = {position.x, position.y, position.z};
    MV2Object* object = MV2CreateObject(type, at, nullptr);
    if (!object) return;
    if (object->matrix) {
        MV2NetUnpackOrientation(p + 28, object->matrix);
        SyncFrame(object);
    }
    MV2ObjectSendMessage(object, 100, intptr_t(id), 0);
    // A pickup the host dropped, which this machine lets go itself once its time is up here, and
    // goes on counting if it takes the match over. One of the level's own (sent back when the host
    // did not grant this machine's word that its player took it) stays as the level's do.
    if (id == 0 || id > gMV2Net.levelPickups) MV2NetNoteLeftover(kMV2NetDroppedPickup, object);
    SpawnSound(type, position);
}

// Host: a player's machine asks for the pickups its dying craft drops. Anything else is refused
// with a line for the debugger, never a box: a peer must not be able to stop the host's game.
void ReceiveCreateRequest(const VkNetMessage* m, const uint8_t* p) {
    const int32_t type = GetU16(p + 6);
    const TvV3d position = GetV3(p + 8);
    MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender);
    if (!r || r->createsLeft == 0 || !Creatable(type) || !Finite(position) ||
        !MV2NetInLevel(position)) {
        OutputDebugStringA("Create request refused\n");
        return;
    }
    --r->createsLeft;
    const float at[3] = {position.x, position.y, position.z};
    MV2NetNoteLeftover(kMV2NetDroppedPickup, MV2CreateObject(type, at, nullptr));
}

void ReceiveTeleport(const VkNetMessage* m, const uint8_t* p) {
    MV2Object* craft = SenderCraft(m->sender);
    const TvV3d position = GetV3(p + 8);
    const TvV3d second = GetV3(p + 20);
    if (!craft || !Finite(position) || !Finite(second)) return;
    craft->previousPosition = position;
    craft->matrix->pos = position;
    MV2NetUnpackOrientation(p + 32, craft->matrix);
    SyncFrame(craft);
    if (MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender)) r->targetPosition = position;
    PlaySound(second, "MPTELEPORT");
    PlaySound(position, "MPTELEPORT");
}

void ReceiveHello(const VkNetMessage* m, const uint8_t* p, uint32_t size) {
    char name[kNameField];
    ReadName(name, sizeof name, p + 5, size - 5);
    if (gMV2NetHost) {
        uint32_t to = m->sender;
        MV2NetForEachWorldObject(
            [](MV2Object* o, void* data) {
                const uint32_t id = uint32_t(MV2ObjectSendMessage(o, 99, 0, 0));
                if (id && o->matrix) SendObjectTo(o, id, *static_cast<uint32_t*>(data));
                return true;
            },
            &to);
        // The newcomer made every pickup of the level with it: those taken before it came go.
        for (uint32_t id = 1; id <= gMV2Net.levelPickups; ++id) {
            if (ObjectWithId(id)) continue;
            VkNetPutU32(Out(kMV2NetObjectRemoved) + 8, id);
            Send(kMV2NetObjectRemoved, to, kGuaranteed);
        }
    }
    ShowFormatted(9, name, nullptr);
}

// The host's row as it stood when the host left, until the host closes the game: the table then
// shows every player the game ended with.
MV2NetRemotePlayer g_lastLeft{};

void RestoreLeaver(uint32_t id) {
    const MV2NetRemotePlayer kept = g_lastLeft;
    g_lastLeft = MV2NetRemotePlayer{};
    if (!kept.inUse || kept.networkId != id || MV2NetFindRemotePlayer(id)) return;
    if (MV2NetRemotePlayer* r = MV2NetFirstFreeRecord()) *r = kept;
}

// A player left (its own message) or its machine went (the layer's removal). Once the game is
// over, its row stays for the end-of-game table: every machine closes its session as that table
// comes up, and the others' leaving must not empty it while the players read it.
void PlayerLeft(uint32_t id) {
    MV2NetRemotePlayer* r = MV2NetFindRecordAny(id);
    // Nobody leaves a game that is over: no line either.
    if (!r || gMV2Net.gameEnded) return;
    if (r->inUse) {
        // The host says goodbye just before it closes the game: its row is kept for that table.
        g_lastLeft = *r;
        g_lastLeft.craft = nullptr;
        g_lastLeft.handle = {};
    }
    ShowFormatted(10, r->name, nullptr);
    r->networkId = uint32_t(-1);
    r->inUse = 0;
    if (Alive(r)) r->craft->energy = -1.0f;
}

// A player's machine tells of its craft's death, naming its killer (0: its own doing). On the
// host the death counts once a life of the victim's: as the killer's frag where the killer's own
// machine told a hit on the craft in that life, as a frag less for the victim where it names
// nobody; the victim's word alone counts for nobody else. Every machine shows a named kill, and
// a death of the player's own doing, which costs it a frag.
void ReceiveKilled(const VkNetMessage* m, const uint8_t* p) {
    MV2NetRemotePlayer* victim = MV2NetFindRemotePlayer(m->sender);
    if (!victim) return;
    const uint32_t killerId = VkNetGetU32(p + 8);
    if (gMV2NetHost && killerId != m->sender) RemoteDeathTold(victim, GetU16(p + 6), killerId);
    if (killerId == 0) {
        ShowOwnDeath(victim->name);
        return;
    }
    const char* killer = nullptr;
    if (MV2NetRemotePlayer* k = MV2NetFindRemotePlayer(killerId)) killer = k->name;
    else if (killerId == gMV2Net.localId) killer = gMV2Settings.playerName;
    if (killer) ShowKill(killer, victim->name);
}

void SendSpawnTo(uint32_t player) {
    uint8_t* out = Out(kMV2NetSpawn);
    TvV3d position = gMV2Level.startPosition;
    TvV3d direction = {0.0f, 0.0f, 1.0f};
    MV2NetGetSpawnPoint(&position, &direction);
    PutV3(out + 8, position);
    PutV3(out + 20, direction);
    VkNetPutU32(out + 32, gMV2LevelToLoad);
    Send(kMV2NetSpawn, player, 1);
    Out(kMV2NetFragLimit)[5] = uint8_t(gMV2Net.fragLimit);
    Send(kMV2NetFragLimit, player, 1);
    SendScores(player);
}

} // namespace

void MV2NetResetSpawnBudget() {
    g_lastLeft = MV2NetRemotePlayer{}; // a new session keeps no row of the last one
    gMV2Net.spawnWindowStart = timeGetTime();
    gMV2Net.spawnsInWindow = 0;
    gMV2Net.spawnsMade = 0;
    gMV2Net.spawnRefusalShown = 0;
    g_refusedTypes.reset();
    g_unloadable.reset();
}

bool MV2NetInLevel(const TvV3d& v) {
    if (!Finite(v)) return false;
    const TvBBox* box = MV2World ? TpWorldGetBBox(MV2World) : nullptr;
    if (!box) return false;
    // A craft may rise out of the water and sink into a wall a little: a margin of the level's
    // own size around it.
    const TvV3d size = TvV3dSub(box->sup, box->inf);
    const float margin = std::fmax(std::fmax(size.x, size.y), std::fmax(size.z, 10.0f));
    return v.x >= box->inf.x - margin && v.x <= box->sup.x + margin && v.y >= box->inf.y - margin &&
           v.y <= box->sup.y + margin && v.z >= box->inf.z - margin && v.z <= box->sup.z + margin;
}

void MV2NetNoteHostGone() {
    if (gMV2NetHost || !gMV2Net.running || gMV2Net.gameEnded || gMV2Net.hostAwaited) return;
    gMV2Net.hostAwaited = 1;
    gMV2Net.goneHost = MV2NetHostId();
    gMV2Net.hostGoneAt = timeGetTime();
}

void MV2NetEndUnhostedGame() {
    if (!gMV2Net.hostAwaited) return;
    // This machine took the game over, or it ended otherwise.
    if (gMV2NetHost || !gMV2Net.running || gMV2Net.gameEnded) {
        gMV2Net.hostAwaited = 0;
        return;
    }
    if (timeGetTime() - gMV2Net.hostGoneAt < kMV2NetTakeOverWait) return;
    gMV2Net.hostAwaited = 0;
    gMV2Net.unhosted = 1;
    EndTold(kMV2NetUnhostedText);
}

namespace {
// A machine that took a match over tells everyone its frag table once a second for this long
// (ms): the others reach the session's new host one by one, and each waits for a host's word from
// the time its session tells it the old host went, which for a host that vanished without a word
// may come some 10 s after the new host took over.
constexpr uint32_t kHostToldFor = 30000;
constexpr uint32_t kHostToldEvery = 1000;

void TellHosting() {
    const uint32_t now = timeGetTime();
    if (!gMV2NetHost || !gMV2Net.running || gMV2Net.gameEnded ||
        now - gMV2Net.tookOverAt >= kHostToldFor) {
        gMV2Net.tellingHost = 0;
        return;
    }
    if (now - gMV2Net.hostToldAt < kHostToldEvery) return;
    gMV2Net.hostToldAt = now;
    SendScores(0);
}
} // namespace

void MV2NetTakeOverAsHost() {
    if (gMV2Net.tellingHost) TellHosting();
    if (gMV2NetHost || !gMV2Net.inSession || gMV2Net.localId == 0 ||
        MV2NetHostId() != gMV2Net.localId)
        return;
    gMV2NetHost = 1;
    // The slots are those of the machines with a player now, this one's among them.
    for (uint32_t& owner : gMV2Net.slotOwner)
        owner = 0;
    gMV2Net.playerCount = 0;
    IVkNetwork* n = gMV2Net.network;
    uint32_t count = 0;
    if (n && n->GetNumPlayers(&count) >= 0) {
        for (uint32_t i = 0; i < count && gMV2Net.playerCount < kMV2NetMaxPlayers; ++i) {
            uint32_t id = 0, owner = 0;
            if (n->GetPlayerByIndex(i, &id) < 0 || n->GetPlayerOwner(id, &owner) < 0 || !owner)
                continue;
            bool held = false;
            for (int32_t s = 0; s < gMV2Net.playerCount; ++s)
                held = held || gMV2Net.slotOwner[s] == owner;
            if (!held) gMV2Net.slotOwner[gMV2Net.playerCount++] = owner;
        }
    }
    // The objects this host makes from now on carry its own player id in the high half of their
    // network id. The first host numbers the level's pickups and its drops up from 1, each host
    // that takes a match over has an id of its own, so no id it gives is one another host gave:
    // a slower machine that still shows an old drop this one no longer holds makes the new one
    // all the same, and a removal takes only the one it names. (The low half counts further than
    // the drops a machine is ever asked to make in a session.)
    uint32_t range = (gMV2Net.localId & 0xFFFFu) << 16;
    if (range == 0) range = 0xFFFF0000u;
    uint32_t last = range;
    MV2NetForEachWorldObject(
        [](MV2Object* o, void* data) {
            uint32_t& most = *static_cast<uint32_t*>(data);
            const uint32_t id = uint32_t(MV2ObjectSendMessage(o, 99, 0, 0));
            if (id >> 16 == most >> 16 && id > most) most = id;
            return true;
        },
        &last);
    gMV2Net.nextObjectId = last + 1;
    if (!gMV2Net.running || gMV2Net.gameEnded) return;
    // The others learn that this machine hosts the match (a new host's frag table is its word), and
    // this machine's player reads it.
    gMV2Net.tellingHost = 1;
    gMV2Net.tookOverAt = timeGetTime();
    gMV2Net.hostToldAt = gMV2Net.tookOverAt - kHostToldEvery;
    TellHosting();
    MV2NetShowMessage(kMV2NetTakenOverText);
}

void MV2NetPackOrientation(const TvMatrix* matrix, uint8_t* out) {
    const TvV3d rows[3] = {matrix->right, matrix->up, matrix->at};
    for (int32_t i = 0; i < 3; ++i)
        PutAxis(out + 3 * i, rows[i]);
}

int32_t MV2NetUnpackOrientation(const uint8_t* bytes, TvMatrix* matrix) {
    TvV3d v[3];
    for (int32_t i = 0; i < 3; ++i)
        v[i] = GetAxis(bytes + 3 * i);
    TvV3d at, right, up;
    if (TvV3dNormalize(&at, &v[2]) < 0.05f) return 0;
    const TvV3d across = TvV3dCross(v[1], at);
    if (TvV3dNormalize(&right, &across) < 0.05f) return 0;
    const TvV3d upward = TvV3dCross(at, right);
    if (TvV3dNormalize(&up, &upward) < 0.05f) return 0;
    matrix->right = right;
    matrix->up = up;
    matrix->at = at;
    return 1;
}

int32_t MV2NetLocalCraftChoice() {
    const int32_t c = gMV2Screens.gameType;
    return c >= 0 && c <= 3 ? c : 0;
}

int32_t MV2NetChosenCraftType() {
    return MV2NetRemoteCraftTypes[MV2NetLocalCraftChoice()];
}

void MV2NetStampBuffers() {
    for (uint8_t t = 0; t < kMV2NetMessageTypes; ++t) {
        g_buffers[t].Message()->sender = gMV2Net.localId;
        VkNetPutU32(g_buffers[t].Payload(), kMV2NetGameKind);
        g_buffers[t].Payload()[4] = t;
    }
}

void MV2NetSendSimple(uint8_t type, uint32_t to) {
    const bool joinTraffic = type == kMV2NetSessionClosed || type == kMV2NetGameOver ||
                             type == kMV2NetPlayerLeft;
    Send(type, to, joinTraffic ? 1 : 0);
}

int32_t MV2NetMessageCallBack(VkNetMessage* m) {
    if (!m || !m->payload || m->length < 4) return 0;
    const uint8_t* p = m->payload;
    // On arrival the length is the payload size; the host's own player notice carries its block
    // size, which is no less.
    const uint32_t size = m->length;
    switch (VkNetGetU32(p)) {
    case kVkNetPlayerRequest:
        return TakeSlot(m->sender) ? 0 : kMV2NetRefusePlayer;
    case kVkNetPlayerAdded:
        if (size >= 12 && gMV2NetHost && VkNetGetU32(p + 8) != gMV2Net.localId)
            SendSpawnTo(VkNetGetU32(p + 8));
        return 0;
    case kVkNetPlayerRemoved: {
        // A player whose machine left, crashed or was dropped: as if it had said goodbye.
        uint32_t owner = 0;
        if (size >= 8 && gMV2Net.network &&
            gMV2Net.network->GetPlayerOwner(VkNetGetU32(p + 4), &owner) >= 0 && owner != 0 &&
            owner != gMV2Net.localId) {
            if (owner == MV2NetHostId()) MV2NetNoteHostGone();
            PlayerLeft(owner);
            FreeSlot(owner);
        }
        return 0;
    }
    case kMV2NetGameKind: break;
    default: return 0;
    }
    if (size < 5) return 0;
    const uint8_t type = p[4];
    // A name may end with the message.
    const uint32_t needed =
        type == kMV2NetNameAnswer || type == kMV2NetHello ? 5u
        : type < kMV2NetMessageTypes                       ? kMV2NetPayloadSize[type]
                                                           : 0u;
    if (type >= kMV2NetMessageTypes || size < needed) return 0;
    // A word that only a match's host gives (its frag table, a spawn, the frag limit), from the
    // session's new host: it plays the match on. Any other word, a player's state among them, says
    // only that the machine is there: one that runs no match may be the session's successor.
    const bool hostsMatch =
        type == kMV2NetScores || type == kMV2NetSpawn || type == kMV2NetFragLimit;
    if (gMV2Net.hostAwaited && hostsMatch && m->sender != gMV2Net.goneHost && FromHost(m))
        gMV2Net.hostAwaited = 0;
    switch (type) {
    case kMV2NetSpawn: ReceiveSpawn(m, p); break;
    case kMV2NetPlayerState: ReceiveState(m, p); break;
    case kMV2NetExplosion: break; // no program sends it: see the type
    case kMV2NetWeaponHit: ReceiveWeaponHit(m, p); break;
    case kMV2NetToolHit: ReceiveToolHit(m, p); break;
    case kMV2NetNameRequest: {
        uint8_t* out = Out(kMV2NetNameAnswer);
        std::memset(out + 5, 0, kNameField);
        std::snprintf(reinterpret_cast<char*>(out + 5), kNameField, "%s", gMV2Settings.playerName);
        Send(kMV2NetNameAnswer, m->sender, 1);
        break;
    }
    case kMV2NetNameAnswer: ReceiveNameAnswer(m, p, size); break;
    case kMV2NetFrag: break; // no longer sent: the frags are the host's count
    case kMV2NetSessionClosed:
        if (!FromHost(m) || gMV2Net.gameEnded) break;
        gMV2Net.closedByHost = 1;
        RestoreLeaver(m->sender);
        EndTold(kMV2NetClosedText);
        break;
    case kMV2NetObjectRemoved:
        // Only the host's word takes a pickup off a machine; to the host it is a player's word
        // that it took one, which the host judges.
        if (gMV2NetHost) ReceivePickupClaim(m, p);
        else if (FromHost(m)) ReceiveObjectRemoved(p);
        break;
    case kMV2NetObjectSpawned:
        if (FromHost(m)) ReceiveObjectSpawned(p);
        break;
    case kMV2NetCreateRequest:
        if (gMV2NetHost) ReceiveCreateRequest(m, p);
        break;
    case kMV2NetTeleport: ReceiveTeleport(m, p); break;
    case kMV2NetFragLimit:
        if (FromHost(m)) gMV2Net.fragLimit = p[5];
        break;
    case kMV2NetGameOver:
        // The host's word: it counts the frags.
        if (FromHost(m)) GameOver();
        break;
    case kMV2NetHello: ReceiveHello(m, p, size); break;
    case kMV2NetPlayerLeft:
        PlayerLeft(m->sender);
        FreeSlot(m->sender);
        break;
    case kMV2NetKilled: ReceiveKilled(m, p); break;
    case kMV2NetEnergy:
        if (MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(m->sender); Alive(r)) r->energy = p[5];
        break;
    case kMV2NetHitOn: NoteHit(m->sender, VkNetGetU32(p + 8), GetU16(p + 6)); break;
    case kMV2NetScores:
        if (FromHost(m)) ReceiveScores(p, size);
        break;
    default: break;
    }
    return 0;
}

void MV2NetFillPlayerState() {
    uint8_t* out = Out(kMV2NetPlayerState);
    std::memset(out + 5, 0, kMV2NetPayloadSize[kMV2NetPlayerState] - 5);
    MV2Object* craft = MV2GetPlayerObject();
    const bool hasCraft = craft && craft->matrix;
    const uint8_t state = hasCraft ? MV2GetPlayerControlState() : 0x80;
    // The craft comes (back) into play: a new life, which every state and death of it names.
    const bool inPlay = !(state & 0x80);
    if (inPlay && !gMV2Net.lifeInPlay && ++gMV2Net.life == 0) gMV2Net.life = 1;
    gMV2Net.lifeInPlay = inPlay;
    PutU16(out + 33, gMV2Net.life);
    out[5] = state;
    // Not in play without a craft: the receivers ignore the rest.
    if (!hasCraft) return;
    PutV3(out + 8, craft->matrix->pos);
    MV2NetPackOrientation(craft->matrix, out + 20);
    uint8_t powerUps = 0;
    if (MV2IsPowerUpActive(2)) powerUps |= 0x10;
    if (MV2IsPowerUpActive(3)) powerUps |= 0x20;
    if (MV2IsPowerUpActive(4)) powerUps |= 0x40;
    out[29] = uint8_t(MV2NetLocalCraftChoice() | powerUps);
    out[30] = uint8_t(gMV2Net.frags);
    out[31] = EnergyByte(craft->energy, InitialEnergy(craft));
    out[32] = gMV2Net.sequence++;
}

void MV2NetSendPlayerState(uint32_t to) {
    Send(kMV2NetPlayerState, to, 0);
}

namespace {
// This machine's player's shot went to `r`'s machine, where its copy may strike the craft: the
// host notes it for the craft's life now; a joining machine tells the host, at most every
// kHitToldEvery ms a life, unless the craft is the host's (the shot sent there is its word).
void TellShotSent(MV2NetRemotePlayer* r) {
    if (gMV2NetHost) {
        NoteHit(gMV2Net.localId, r->networkId, r->life);
        return;
    }
    const uint32_t host = MV2NetHostId();
    if (!host || host == r->networkId) return;
    // The victim's life as its own machine counts it (0: it counts none, and the host takes the
    // life it shows).
    const uint16_t life = r->countsLives ? r->life : 0;
    const uint32_t now = timeGetTime();
    if (r->hitTold && r->hitToldLife == life && now - r->hitToldAt < kHitToldEvery) return;
    r->hitTold = 1;
    r->hitToldLife = life;
    r->hitToldAt = now;
    uint8_t* out = Out(kMV2NetHitOn);
    PutU16(out + 6, life);
    VkNetPutU32(out + 8, r->networkId);
    Send(kMV2NetHitOn, host, 1);
}

void SendHits(uint8_t type, int32_t id, bool fromTag) {
    MV2Object* craft = MV2GetPlayerObject();
    if (!craft || !craft->matrix || !gMV2Net.inSession) return;
    const TvV3d start = ShotStart(craft, fromTag), at = craft->matrix->at;
    // The shot goes to every craft it may strike: within the weapon's reach (a tool's shot, 30
    // units), every craft for a shot without a bound, its line then as long as the farthest needs.
    const float reach = type == kMV2NetWeaponHit ? MV2WeaponReach(id) : kShotRange;
    const auto target = [](const MV2NetRemotePlayer& r) {
        return r.inUse && Alive(&r) && r.networkId != gMV2Net.localId;
    };
    float length = reach;
    if (!std::isfinite(length)) {
        length = 1.0f;
        for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (target(r)) {
                const TvV3d to = TvV3dSub(r.craft->matrix->pos, start);
                length = std::fmax(length, std::sqrt(TvV3dDot(to, to)) + std::fmax(r.craft->radius, 0.0f));
            }
    }
    TvV3d end = TvV3dAdd(start, TvV3dScale(at, length));
    float fraction = 1.0f;
    if (MV2World && MV2IntersectWorldLine(MV2World, &start, &end, nullptr, &fraction) &&
        fraction >= 0.0f && fraction <= 1.0f) {
        end = TvV3dAdd(start, TvV3dScale(TvV3dSub(end, start), fraction));
        length *= fraction;
    }
    for (int32_t i = 0; i < kMV2NetMaxPlayers; ++i) {
        MV2NetRemotePlayer* r = &gMV2NetPlayers[i];
        if (!target(*r)) continue;
        const TvV3d d = TvV3dSub(r->craft->matrix->pos, start);
        const float within = reach + std::fmax(r->craft->radius, 0.0f);
        if (TvV3dDot(d, d) >= within * within) continue;
        // The shot's point nearest the craft: on the craft's own machine the shot runs through the
        // same place beside it as here, however far that machine's copy of this craft trails.
        const float nearest = TvV3dDot(d, at), least = std::fmin(1.0f, length);
        const float along = std::fmin(std::fmax(nearest, least), length);
        uint8_t* out = Out(type);
        PutV3(out + 8, TvV3dSub(r->craft->matrix->pos, TvV3dAdd(start, TvV3dScale(at, along))));
        out[20] = uint8_t(id);
        // The line itself, so that the craft's machine plays the shot along it.
        out[5] = uint8_t(kLineTold | (nearest >= least ? kLinePassed : 0));
        PutU16(out + 6, uint16_t(std::fmin(along * kAlongStep, 65535.0f)));
        PutAxis(out + 21, at);
        Send(type, r->networkId, 0);
        if (NearShotLine(start, end, r->craft)) TellShotSent(r);
    }
}
} // namespace

void MV2NetSendWeaponHit() {
    MV2WeaponRecord* w = MV2GetCurrentWeapon(MV2GetPlayerObject());
    if (w) SendHits(kMV2NetWeaponHit, w->slot, true);
}

void MV2NetSendToolHit() {
    MV2SubData* sub = SubData(MV2GetPlayerObject());
    if (sub) SendHits(kMV2NetToolHit, sub->tools.currentKind, false);
}

void MV2NetSendKilled(MV2Object* killer) {
    MV2NetRemotePlayer* r = killer ? static_cast<MV2NetRemotePlayer*>(killer->netData) : nullptr;
    if (!r || !r->inUse || r->craft != killer) r = MV2NetFindRecordOfCraft(killer);
    // The life ends here, whether or not a state shows it.
    gMV2Net.lifeInPlay = 0;
    if (!r) {
        // Killed by no player: the life's hits are done with all the same.
        if (gMV2NetHost) LocalDeathTold(0);
        return;
    }
    uint8_t* out = Out(kMV2NetKilled);
    PutU16(out + 6, gMV2Net.life);
    VkNetPutU32(out + 8, r->networkId);
    Send(kMV2NetKilled, 0, 1);
    if (gMV2NetHost) LocalDeathTold(r->networkId);
    ShowKill(r->name, gMV2Settings.playerName);
}

void MV2NetSendOwnDeath() {
    if (!gMV2Net.inSession) return;
    gMV2Net.lifeInPlay = 0;
    // Every machine is told, for its line; the host counts it.
    ShowOwnDeath(gMV2Settings.playerName);
    uint8_t* out = Out(kMV2NetKilled);
    PutU16(out + 6, gMV2Net.life);
    VkNetPutU32(out + 8, 0);
    Send(kMV2NetKilled, 0, 1);
    if (gMV2NetHost) {
        for (uint32_t& id : gMV2Net.shotBy)
            id = 0;
        SendScores(0);
    }
}

uint32_t MV2NetSpawnObject(int32_t type, MV2Object* object) {
    if (!object || !object->matrix) return 0;
    uint8_t* out = Out(kMV2NetObjectSpawned);
    const uint32_t id = gMV2Net.nextObjectId++;
    VkNetPutU32(out + 8, id);
    PutU16(out + 12, uint16_t(type));
    PutV3(out + 16, object->matrix->pos);
    MV2NetPackOrientation(object->matrix, out + 28);
    Send(kMV2NetObjectSpawned, 0, kGuaranteed);
    SpawnSound(type, object->matrix->pos);
    return id;
}

void MV2NetRemoveObject(MV2Object* object) {
    if (!object) return;
    VkNetPutU32(Out(kMV2NetObjectRemoved) + 8, uint32_t(MV2ObjectSendMessage(object, 99, 0, 0)));
    if (gMV2NetHost) {
        Send(kMV2NetObjectRemoved, 0, kGuaranteed);
        return;
    }
    // A joining machine's player took it: the host judges the word and tells everyone.
    if (const uint32_t host = MV2NetHostId()) Send(kMV2NetObjectRemoved, host, kGuaranteed);
}

void MV2NetRequestObject(int32_t type, const float* position) {
    if (!position) return;
    if (gMV2NetHost || !gMV2Net.inSession) {
        MV2NetNoteLeftover(kMV2NetDroppedPickup, MV2CreateObject(type, position, nullptr));
        return;
    }
    uint8_t* out = Out(kMV2NetCreateRequest);
    PutU16(out + 6, uint16_t(type));
    PutV3(out + 8, {position[0], position[1], position[2]});
    const uint32_t host = MV2NetHostId();
    if (host) Send(kMV2NetCreateRequest, host, kGuaranteed);
}

void MV2NetSendObjectMove(MV2Object* object, const TvV3d* point) {
    if (!object || !object->matrix || !point) return;
    uint8_t* out = Out(kMV2NetTeleport);
    PutV3(out + 8, object->matrix->pos);
    PutV3(out + 20, *point);
    MV2NetPackOrientation(object->matrix, out + 32);
    Send(kMV2NetTeleport, 0, 0);
}

void MV2NetAnnounce() {
    uint8_t* out = Out(kMV2NetHello);
    std::memset(out + 5, 0, kNameField);
    std::snprintf(reinterpret_cast<char*>(out + 5), kNameField, "%s", gMV2Settings.playerName);
    Send(kMV2NetHello, 0, 1);
    MV2SetPlayerControlState(0);
    MV2NetFillPlayerState();
    Send(kMV2NetPlayerState, 0, 1);
}

void MV2NetSendEnergy(MV2NetRemotePlayer* record, MV2Object* hit, float newEnergy) {
    if (!record || !hit) return;
    Out(kMV2NetEnergy)[5] = EnergyByte(newEnergy, InitialEnergy(hit));
    Send(kMV2NetEnergy, record->networkId, 0);
}
