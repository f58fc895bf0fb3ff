// A session host's admission: which connections it takes, and which it lets go when room is
// needed. A host keeps a peer for each connection; connections that only connect, or connect and
// join and never ask for a player, must not keep the places that machines joining in earnest
// need, so each connection that waits is timed, a socket and an address hold only a few of them,
// and sockets and addresses whose waiting connections were dropped lately take their turn behind
// the others. Used by the session object's service thread (or the game thread holding the
// connection), under the session's lock.
#pragma once

#include <enet/enet.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

constexpr size_t kDplayMaxMachines = 32; // the host included
constexpr size_t kDplaySparePeers = 8;   // queries and machines being turned away
constexpr size_t kDplayHostPeers = kDplayMaxMachines - 1 + kDplaySparePeers;
// Why a host disconnects a machine, in the disconnect data.
constexpr enet_uint32 kDplayDisconnectDropped = 0x44524F50;
// What a connection asks for, in its connect data.
constexpr enet_uint32 kDplayConnectQuery = 0x51555259;
constexpr enet_uint32 kDplayConnectJoin = 0x4A4F494E;
constexpr enet_uint32 kDplayConnectRejoin = 0x524A4E53;

// Per connection of a session host (indexed like the ENet peers) or of a client (index 0: its
// host). Used only by the service thread, except the untaken count, which the lock guards.
struct DplayConnection {
    bool joined = false;
    bool connected = false; // host: a peer is connected here, since `since`
    std::chrono::steady_clock::time_point since;
    uint32_t joinWaitMs = 0; // host: how long it may stay without joining
    bool query = false;      // host: it asked only for the session's description
    bool asked = false;      // host: joined, it asked for a player (or came back with players)
    bool again = false;      // host: its socket had a waiting connection dropped lately
    uint64_t token = 0;      // host: what the machine shows a successor to have its players back
    uint32_t order = 0;      // place in the order of joining, from 1
    uint64_t unacknowledged = 0;
    uint64_t untaken = 0;    // bytes of this peer's messages waiting for the game
    uint32_t generation = 0; // changes when the peer goes, so stale counts are not taken off
    // Host: when the connection request this peer answers came (its handshake's start).
    std::chrono::steady_clock::time_point requested{};
    // Host: when it was last granted a player, and whether its request for the next one waits
    // for its turn.
    std::chrono::steady_clock::time_point granted{};
    bool grantWaits = false;
};

using DplayConnections = std::array<DplayConnection, kDplayHostPeers>;

// Whether a datagram asks for a new connection (ENet's connect command, to no peer yet); its
// connection id.
bool DplayConnectRequest(const uint8_t* data, size_t size, enet_uint32* connectId);

// The address a successor counts a machine's players against when it takes a session over, from
// where the old host saw the machine (`seen`, network order) and where the successor sees the old
// host (`oldHost`): a machine the old host saw on its loopback network runs beside it, and comes
// back from the old host's address, unless the successor reached the old host over the loopback
// network too, when both see the machines alike. 0 (not known) stays 0.
uint32_t DplayAddressAtSuccessor(uint32_t seen, uint32_t oldHost);

class DplayAdmission {
public:
    // `Lost` is told of each connection let go here, once its peer is reset or told; the host's
    // ENet host is read through `enet` (it changes when a new host binds the port).
    using LostFn = void (*)(void* context, int index);
    DplayAdmission(ENetHost* const* enet, DplayConnections* conns, LostFn lost, void* context)
        : enet_(enet), conns_(conns), lost_(lost), context_(context) {}

    // Inside ENet's reading of the socket, before a request for a new connection from `from`
    // takes a peer: makes room for it; false when it is turned away instead.
    bool MakeRoom(const ENetAddress& from, enet_uint32 id);
    // A connection's handshake is complete at `index`, asking for `data` (a query, a join or a
    // rejoin): room is made past its address's share and the reserve, and its wait begins;
    // false when it is turned away (told so).
    bool Connected(ENetPeer* peer, int index, enet_uint32 data);
    // A machine asks to join with every machine's place taken: one that has not asked for a
    // player makes room for it, unless its socket had a waiting connection dropped lately.
    void RoomForMachine(const ENetPeer* peer, int index);
    // The timers: connections whose wait is up go.
    void DropUnjoined();
    // A machine that joined with a player (or came back with its players): its address's drops
    // are forgiven.
    void Forgive(uint32_t host);
    // Joined machines.
    size_t Joined() const;

private:
    void Free(int i);
    ENetHost* Enet() const { return *enet_; }
    bool Handshaking(size_t i) const;
    bool Waiting(size_t i) const;
    std::chrono::steady_clock::time_point Age(int i) const;
    int Victim(uint32_t host, int except, bool machines) const;

    // Host: an address whose connections were dropped for not joining.
    struct AddressRecord {
        uint32_t host = 0; // 0: a free record
        uint32_t drops = 0;
        std::chrono::steady_clock::time_point last;
    };
    // Host: a socket whose waiting connection was dropped.
    struct SocketRecord {
        uint32_t host = 0; // 0: a free record
        uint16_t port = 0;
        std::chrono::steady_clock::time_point last;
    };
    static constexpr size_t kAddressRecords = 32;
    static constexpr size_t kSocketRecords = 256;

    AddressRecord* AddressOf(uint32_t host, bool make);
    void NoteDropped(uint32_t host);
    uint32_t JoinWaitFor(uint32_t host);
    void NoteSocketDropped(const ENetAddress& from);
    bool SocketDropped(const ENetAddress& from) const;
    size_t UnjoinedFrom(uint32_t host, int except) const;
    size_t FreePeers() const;

    ENetHost* const* enet_;
    DplayConnections* conns_;
    LostFn lost_;
    void* context_;
    std::array<AddressRecord, kAddressRecords> addresses_{};
    std::array<SocketRecord, kSocketRecords> sockets_{};
};
