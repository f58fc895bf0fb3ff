#include "platform/dplay/dplay_admission.h"

#include <algorithm>
#include <cstring>

namespace {

using AdmissionClock = std::chrono::steady_clock;

// A connection that waits this long is dropped: one that has not joined the session (or
// rejoined it) since it came, or a machine that joined and has not asked for a player since:
// a machine that only connects, or only joins, must not keep a place a joiner needs.
constexpr uint32_t kJoinWaitMs = 3000;
// One address holds at most this many connections that wait (queries left out: a query is
// answered at once and let go): a new one from an address that holds them all takes the place
// of one of them, so a joiner on an attacker's address still gets its turn. Each time one of its
// connections is dropped for waiting too long, the next ones from the address get half the wait
// (down to an eighth); a player granted to a machine from it, or a quiet minute, forgives it.
constexpr size_t kMaxUnjoinedPerAddress = 4;
// Peers that waiting connections never take: a new connection that leaves fewer free drops one
// that waits (Victim chooses), so the next query or joiner always finds a peer.
constexpr size_t kReservedPeers = 2;
// A machine opens one connection at a time from a socket of its own (to look, to join, to come
// back, where a try that went unanswered is given up for the next): a socket holds at most this
// many connections that wait, its newest request taking the place of its oldest, so a socket
// that opens many at once, each opened again as soon as it goes, takes no more peers than this.
constexpr size_t kMaxUnjoinedPerSocket = 2;
// A connection request that ENet has answered and whose sender has not yet acknowledged the
// answer (its handshake): a machine answers within a round trip, so such a peer goes after this
// long, and is freed before any connection that waits within its grace when room is needed
// (Victim); it counts toward its address's share. A request needs no answer from its sender, so
// a flood of them from forged sources holds nothing longer than this.
constexpr uint32_t kHandshakeWaitMs = 2000;
constexpr uint32_t kMaxWaitHalvings = 3;
constexpr uint32_t kForgiveAfterMs = 60000;
// A machine that joins goes from its handshake to its join and from its join to its request
// for a player within a round trip each: a connection that has waited this long at either step
// is taken first, after those of sockets whose waiting connection was dropped within
// kForgiveAfterMs (the newest of them kept), when room is needed.
constexpr uint32_t kIdleGraceMs = 1000;

} // namespace

uint32_t DplayAddressAtSuccessor(uint32_t seen, uint32_t oldHost) {
    const auto loopback = [](uint32_t address) {
        return reinterpret_cast<const uint8_t*>(&address)[0] == 127; // network order
    };
    return seen != 0 && loopback(seen) && !loopback(oldHost) ? oldHost : seen;
}

bool DplayConnectRequest(const uint8_t* data, size_t size, enet_uint32* connectId) {
    if (!data || size < sizeof(enet_uint16)) return false;
    const uint16_t word = static_cast<uint16_t>(data[0] << 8 | data[1]); // network order
    if ((word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) ||
        (word & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    const size_t head = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
                            ? sizeof(ENetProtocolHeader)
                            : offsetof(ENetProtocolHeader, sentTime);
    if (size < head + sizeof(ENetProtocolConnect)) return false;
    const uint8_t* command = data + head;
    if ((command[0] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return false;
    std::memcpy(connectId, command + offsetof(ENetProtocolConnect, connectID), sizeof *connectId);
    return true;
}

// Makes room for a request for a new connection from `from`, before ENet gives it a peer: the
// socket's oldest connections that wait (one still in its handshake first) go while it holds its
// share, then the address's while it holds its share, then others past the reserve (Victim
// chooses which). A socket whose waiting connection was dropped lately takes only a free peer
// past the reserve, within its address's share, and pushes out nobody else's: a machine that
// keeps reopening idle connections takes its turn behind every new one, and a churn of them
// cannot push out a search or a join in its turn. A request repeated changes nothing (ENet knows
// it). False when the request is turned away; the peer ENet takes for it otherwise (the first
// free one) is stamped with its start.
bool DplayAdmission::MakeRoom(const ENetAddress& from, enet_uint32 id) {
    ENetHost* enet = Enet();
    DplayConnections& conns = *conns_;
    for (;;) {
        size_t waiting = 0;
        int oldest = -1;
        for (size_t i = 0; i < enet->peerCount && i < kDplayHostPeers; ++i) {
            const ENetPeer& p = enet->peers[i];
            if (p.state == ENET_PEER_STATE_DISCONNECTED || p.state == ENET_PEER_STATE_ZOMBIE ||
                p.address.host != from.host || p.address.port != from.port)
                continue;
            if (p.connectID == id) return true;
            if (conns[i].joined && conns[i].asked) continue;
            ++waiting;
            if (oldest < 0 || Age(static_cast<int>(i)) < Age(oldest)) oldest = static_cast<int>(i);
        }
        if (waiting < kMaxUnjoinedPerSocket) break;
        Free(oldest);
    }
    const bool dropped = SocketDropped(from);
    while (UnjoinedFrom(from.host, -1) >= kMaxUnjoinedPerAddress) {
        const int victim = dropped ? -1 : Victim(from.host, -1, false);
        if (victim < 0) return false;
        Free(victim);
    }
    if (dropped && FreePeers() <= kReservedPeers) return false;
    while (FreePeers() < kReservedPeers + 1) {
        const int victim = Victim(0, -1, false);
        if (victim < 0) break;
        Free(victim);
    }
    for (size_t i = 0; i < enet->peerCount && i < kDplayHostPeers; ++i)
        if (enet->peers[i].state == ENET_PEER_STATE_DISCONNECTED) {
            conns[i].requested = AdmissionClock::now();
            break;
        }
    return true;
}

// The newest connection keeps its place: one of its address that waits, and past the reserve one
// of any, make room for it (Victim chooses). One from a socket whose waiting connection was
// dropped lately pushes out nobody: past its address's share it goes itself.
bool DplayAdmission::Connected(ENetPeer* peer, int index, enet_uint32 data) {
    const bool dropped = SocketDropped(peer->address);
    while (data != kDplayConnectQuery &&
           UnjoinedFrom(peer->address.host, index) >= kMaxUnjoinedPerAddress) {
        const int victim = dropped ? -1 : Victim(peer->address.host, index, false);
        if (victim < 0) {
            enet_peer_disconnect_now(peer, kDplayDisconnectDropped);
            return false;
        }
        Free(victim);
    }
    while (FreePeers() < kReservedPeers) {
        const int victim = Victim(0, index, false);
        if (victim < 0) break;
        Free(victim);
    }
    DplayConnection& c = (*conns_)[index];
    c.connected = true;
    c.since = AdmissionClock::now();
    c.joinWaitMs = JoinWaitFor(peer->address.host);
    c.query = data == kDplayConnectQuery;
    c.again = dropped;
    return true;
}

void DplayAdmission::RoomForMachine(const ENetPeer* peer, int index) {
    if (Joined() < kDplayMaxMachines - 1 || SocketDropped(peer->address)) return;
    const int victim = Victim(0, index, true);
    if (victim >= 0) Free(victim);
}

size_t DplayAdmission::Joined() const {
    return static_cast<size_t>(std::count_if(conns_->begin(), conns_->end(),
                                             [](const DplayConnection& c) { return c.joined; }));
}

// Whether the peer at `i` answered a connection request whose sender has not acknowledged the
// answer yet.
bool DplayAdmission::Handshaking(size_t i) const {
    return Enet()->peers[i].state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
}

// Whether the connection at `i` completed its handshake and waits: to join, or, joined, to ask
// for a player (a query is answered at once and let go).
bool DplayAdmission::Waiting(size_t i) const {
    const DplayConnection& c = (*conns_)[i];
    return c.connected && !c.query && !(c.joined && c.asked);
}

// When a connection that waits began, for choosing the oldest: its handshake's start while in it
// (a stamp missed counts as oldest), else its connection's or its join's.
AdmissionClock::time_point DplayAdmission::Age(int i) const {
    const DplayConnection& c = (*conns_)[static_cast<size_t>(i)];
    if (Handshaking(static_cast<size_t>(i)) || !c.connected) return c.requested;
    return c.since;
}

// Lets the peer at `i` go: told when its handshake was complete (and its socket noted as one
// whose waiting connection was dropped), silently otherwise. A joined machine told so knows its
// session is lost, and takes nothing over.
void DplayAdmission::Free(int i) {
    ENetPeer* peer = &Enet()->peers[i];
    if (Handshaking(static_cast<size_t>(i)) || !(*conns_)[static_cast<size_t>(i)].connected) {
        enet_peer_reset(peer);
    } else {
        NoteSocketDropped(peer->address);
        enet_peer_disconnect_now(peer, kDplayDisconnectDropped);
    }
    lost_(context_, i);
}

// The connection to let go when room is needed, among those of `host` alone unless it is 0 (the
// one at `except` left out, and only joined ones with `machines`); -1 for none. First one that
// waits from a socket whose waiting connection was dropped lately, then one that has waited past
// kIdleGraceMs, then the oldest handshake (a flood of requests that are never completed), then
// any that waits: among those that wait, one of the address that holds the most, the oldest
// first. A machine that is joining goes through its steps well within the grace, so it is not
// taken while idle connections are there to take.
int DplayAdmission::Victim(uint32_t host, int except, bool machines) const {
    const ENetHost* enet = Enet();
    const DplayConnections& conns = *conns_;
    const auto now = AdmissionClock::now();
    int best = -1, bestRank = 4;
    size_t bestCount = 0;
    for (size_t i = 0; i < enet->peerCount && i < kDplayHostPeers; ++i) {
        const ENetPeer& p = enet->peers[i];
        if (static_cast<int>(i) == except || (host != 0 && p.address.host != host)) continue;
        int rank;
        if (Handshaking(i) && !machines)
            rank = 2;
        else if (!Waiting(i) || (machines && !conns[i].joined))
            continue;
        else if (conns[i].again)
            rank = 0;
        else
            rank = now - conns[i].since >= std::chrono::milliseconds(kIdleGraceMs) ? 1 : 3;
        if (rank > bestRank) continue;
        const size_t count = rank == 2 ? 0 : UnjoinedFrom(p.address.host, except);
        const int at = static_cast<int>(i);
        if (rank < bestRank || count > bestCount || (count == bestCount && Age(at) < Age(best))) {
            best = at;
            bestRank = rank;
            bestCount = count;
        }
    }
    return best;
}

// Connections that came and never joined, and machines that joined and never asked for a player,
// go once their time is up, and handshakes that were never completed sooner. A handshake whose
// start was missed is stamped now.
void DplayAdmission::DropUnjoined() {
    ENetHost* enet = Enet();
    const auto now = AdmissionClock::now();
    for (size_t i = 0; i < enet->peerCount && i < kDplayHostPeers; ++i) {
        DplayConnection& c = (*conns_)[i];
        if (Handshaking(i)) {
            if (c.requested == AdmissionClock::time_point{}) c.requested = now;
            if (now - c.requested >= std::chrono::milliseconds(kHandshakeWaitMs)) {
                enet_peer_reset(&enet->peers[i]);
                lost_(context_, static_cast<int>(i));
            }
            continue;
        }
        // A machine's request for its player comes from its game, which a busy machine may be
        // slow to run: that wait is not shortened.
        const uint32_t wait = c.joined ? kJoinWaitMs : c.joinWaitMs;
        if (!Waiting(i) || now - c.since < std::chrono::milliseconds(wait)) continue;
        NoteDropped(enet->peers[i].address.host);
        Free(static_cast<int>(i));
    }
}

// The record of an address, or null; with `make`, a free or the stalest record is taken for it.
DplayAdmission::AddressRecord* DplayAdmission::AddressOf(uint32_t host, bool make) {
    AddressRecord* stalest = &addresses_[0];
    for (AddressRecord& a : addresses_) {
        if (a.host == host) return &a;
        if (a.host == 0 || (stalest->host != 0 && a.last < stalest->last)) stalest = &a;
    }
    if (!make) return nullptr;
    *stalest = AddressRecord{host, 0, AdmissionClock::now()};
    return stalest;
}

void DplayAdmission::NoteDropped(uint32_t host) {
    AddressRecord* a = AddressOf(host, true);
    if (AdmissionClock::now() - a->last > std::chrono::milliseconds(kForgiveAfterMs)) a->drops = 0;
    a->drops = std::min(a->drops + 1, kMaxWaitHalvings);
    a->last = AdmissionClock::now();
}

void DplayAdmission::Forgive(uint32_t host) {
    if (AddressRecord* a = AddressOf(host, false)) *a = AddressRecord{};
}

uint32_t DplayAdmission::JoinWaitFor(uint32_t host) {
    AddressRecord* a = AddressOf(host, false);
    if (!a || AdmissionClock::now() - a->last > std::chrono::milliseconds(kForgiveAfterMs))
        return kJoinWaitMs;
    return kJoinWaitMs >> a->drops;
}

// Notes that a waiting connection from a socket was dropped (a free record, or the stalest, is
// taken for it).
void DplayAdmission::NoteSocketDropped(const ENetAddress& from) {
    SocketRecord* stalest = &sockets_[0];
    for (SocketRecord& s : sockets_) {
        if (s.host == from.host && s.port == from.port) {
            stalest = &s;
            break;
        }
        if (s.host == 0 || (stalest->host != 0 && s.last < stalest->last)) stalest = &s;
    }
    *stalest = SocketRecord{from.host, from.port, AdmissionClock::now()};
}

// Whether a waiting connection from this socket was dropped within kForgiveAfterMs.
bool DplayAdmission::SocketDropped(const ENetAddress& from) const {
    const auto now = AdmissionClock::now();
    return std::any_of(sockets_.begin(), sockets_.end(), [&](const SocketRecord& s) {
        return s.host == from.host && s.port == from.port &&
               now - s.last < std::chrono::milliseconds(kForgiveAfterMs);
    });
}

// Connections from an address that wait (handshakes among them), the one at `except` left out.
size_t DplayAdmission::UnjoinedFrom(uint32_t host, int except) const {
    const ENetHost* enet = Enet();
    size_t n = 0;
    for (size_t i = 0; i < enet->peerCount && i < kDplayHostPeers; ++i)
        if (static_cast<int>(i) != except && enet->peers[i].address.host == host &&
            (Handshaking(i) || Waiting(i)))
            ++n;
    return n;
}

// The ENet peers no connection holds (nor one being made).
size_t DplayAdmission::FreePeers() const {
    const ENetHost* enet = Enet();
    size_t n = 0;
    for (size_t i = 0; i < enet->peerCount; ++i)
        if (enet->peers[i].state == ENET_PEER_STATE_DISCONNECTED) ++n;
    return n;
}
