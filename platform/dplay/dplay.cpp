#include "platform/dplay/dplay.h"

#include "platform/dplay/dplay_admission.h"
#include "platform/dplay/dplay_log.h"
#include "platform/win32/inputlog.h"

#include "platform/dplay/dplay_packet.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

const GUID CLSID_DirectPlay = {
    0xD1EB6D20, 0x8923, 0x11D0, {0x9D, 0x97, 0x00, 0xA0, 0xC9, 0x0A, 0x43, 0xCB}};
const GUID CLSID_DirectPlayLobby = {
    0x2FE8F810, 0xB2A5, 0x11D0, {0xA7, 0x87, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
const GUID IID_IDirectPlay3A = {
    0x133EFE41, 0xCCCB, 0x11D0, {0x9C, 0xC7, 0x00, 0xA0, 0xC9, 0x05, 0x43, 0x3C}};
const GUID IID_IDirectPlay4A = {
    0x0AB1C531, 0x4745, 0x11D1, {0xA7, 0xA1, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
const GUID IID_IDirectPlayLobby2A = {
    0x1BB4AF80, 0xA303, 0x11D0, {0x9C, 0x4F, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID IID_IDirectPlayLobby3A = {
    0x2DB72491, 0x652C, 0x11D1, {0xA7, 0xA8, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
const GUID DPSPGUID_TCPIP = {
    0x36E95EE0, 0x8577, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82}};
const GUID DPSPGUID_IPX = {
    0x685BC400, 0x9D2C, 0x11CF, {0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3}};
const GUID DPSPGUID_MODEM = {
    0x44EAA760, 0xCB68, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID DPSPGUID_SERIAL = {
    0x0F1D6860, 0x88D9, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID DPAID_ServiceProvider = {
    0x07D916C0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID DPAID_INet = {
    0xC4A54DA0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID DPAID_Modem = {
    0xF6DCC200, 0xA2FE, 0x11D0, {0x9C, 0x4F, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID DPAID_Phone = {
    0x78EC89A0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const GUID DPAID_ComPort = {
    0xF2F0CE00, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kDefaultPort = 47624;
constexpr DPID kFirstPlayerId = 100;
// A peer that acknowledges nothing for this long is gone.
constexpr uint32_t kPeerTimeoutMs = 5000;
// Data queued for a peer and not yet acknowledged, and data received from a peer and not yet
// taken by the game: a peer past either is disconnected.
constexpr uint64_t kMaxUnacknowledged = 64ull << 20;
constexpr uint64_t kMaxUntaken = 64ull << 20;
// A machine plays as one player of a session: the host grants a machine's connection one player
// id (another once that one is destroyed), and takes one for itself, so one connection cannot
// speak for many machines and take every place a game has.
constexpr size_t kMaxPlayersPerMachine = 1;
// How long the game thread waits for a session answer, and how long a new host keeps the
// players of machines that have not come back to it.
constexpr uint32_t kEnumWaitMs = 1000;
constexpr uint32_t kReplyWaitMs = kPeerTimeoutMs + 1000;
constexpr uint32_t kRejoinWaitMs = kPeerTimeoutMs + 1000;
// The machines of a session see their host go at slightly different times, so a new host keeps
// the others' players longer than they try to reach it.
constexpr uint32_t kHoldForRejoinMs = kRejoinWaitMs + 3000;
constexpr uint32_t kRejoinRetryMs = 100;
// A machine asking for a connection sends its request again after this long, doubled each time,
// rather than after the half second a fresh connection starts with: a host that makes room under
// a flood of requests may turn one away without a word, and the next has its turn soon.
constexpr uint32_t kConnectRetryMs = 100;
// A joiner's try (its connection and its join) with no answer after this long, times the tries
// so far, is given up for a new one from a new socket: a host making room under a churn of idle
// connections may have let it go without a word (a handshake reset, a request turned away). A
// try the host drops, telling it so, is followed by the next at the same pace: a host that drops
// every join is not asked again and again without a pause. The game's wait for the join bounds
// the tries.
constexpr uint32_t kJoinTryMs = 1000;
static_assert(kDplayRegrantMs == kJoinTryMs);
constexpr uint32_t kQueryTries = 3;
// A machine that leaves lets its peers hear so for at most this long.
constexpr uint32_t kLeaveWaitMs = 500;
// The service thread wakes at least this often for the connection timers.
constexpr int kServiceTickMs = 10;
// While the game thread has read the connection itself this recently, the service thread leaves
// the socket to it: two threads taking turns at one socket would hand every packet over through
// a wake-up, and a game that reads in a loop with short pauses (a frame's other work) would find
// the connection held by the service thread at its next read, and wait for it, the longer the
// busier the machine.
constexpr int kGameReadsMs = kServiceTickMs;
// What the game sends while it reads the connection, or just after a send of its own, is
// gathered and goes out at its next read, or from the service thread (which then looks this
// often) once it has waited this long.
constexpr int kGatherMs = 2;
constexpr size_t kChannels = 2; // 0: reliable ordered; 1: unreliable sequenced

constexpr int kLocal = -1;   // owner of a player of this machine
constexpr int kPending = -2; // owner of a player whose machine has not come back to a new host

uint16_t g_port = 0;
thread_local uint32_t t_source = 0; // network order; 0: any
std::atomic<uint32_t> g_waits{0};
std::atomic<uint64_t> g_datagrams{0};

uint16_t Port() {
    return g_port ? g_port : kDefaultPort;
}

bool StartEnet() {
    static const bool started = enet_initialize() == 0;
    return started;
}

struct Provider {
    const GUID* guid;
    const char* name;
};
const Provider kProviders[] = {
    {&DPSPGUID_IPX, "IPX Connection For DirectPlay"},
    {&DPSPGUID_TCPIP, "Internet TCP/IP Connection For DirectPlay"},
    {&DPSPGUID_MODEM, "Modem Connection For DirectPlay"},
    {&DPSPGUID_SERIAL, "Serial Connection For DirectPlay"},
};

// Compound addresses: a u32 total size, then elements {GUID, u32 size, bytes}.
uint32_t AddressSize(const DPCOMPOUNDADDRESSELEMENT* elements, uint32_t count) {
    uint64_t total = 4;
    for (uint32_t i = 0; i < count; ++i)
        total += sizeof(GUID) + 4 + uint64_t{elements[i].dwDataSize};
    return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

// Finds an element of an address; false when absent or the address is malformed.
bool FindElement(const void* address, const GUID& type, const uint8_t** data, uint32_t* size) {
    auto* p = static_cast<const uint8_t*>(address);
    const uint32_t total = DplayGetU32(p);
    uint32_t at = 4;
    while (total >= at && total - at >= sizeof(GUID) + 4) {
        GUID g;
        std::memcpy(&g, p + at, sizeof g);
        const uint32_t length = DplayGetU32(p + at + sizeof g);
        at += sizeof g + 4;
        if (length > total - at) return false;
        if (g == type) {
            *data = p + at;
            *size = length;
            return true;
        }
        at += length;
    }
    return false;
}

struct Player {
    DPID id;
    int owner; // connection index, kLocal or kPending
    // kPending: the address its machine is expected back from (network order), 0: not known.
    uint32_t where = 0;
};

// A message or system notice waiting for the game. Data lies in the packet after its header.
struct Incoming {
    DPID from;
    DPID to;
    ENetPacket* packet; // null for a system notice
    uint32_t systemType;
    DPID systemId;
    int connection; // whose untaken count it is on, -1 for none
    uint32_t generation;
};

enum CommandKind { kCommandData, kCommandRequest, kCommandCreated, kCommandDestroyed };
struct Command {
    CommandKind kind;
    ENetPacket* packet; // data
    DPID id;            // created or destroyed player
};

// A message for a player whose machine has not yet come back to a new host.
struct Held {
    ENetPacket* packet;
    DPID to;
};

// The lock between the game thread and the service thread. Both hold it for a few microseconds
// at a time, and both take it once or more per message; a plain mutex puts the loser to sleep in
// the kernel at once, and with messages streaming each way the two threads then hand the lock
// over through a sleep and a wake-up per message, each costing a trip through the scheduler
// (far longer than the hold on a loaded machine). This one spins briefly before it sleeps.
class SpinningMutex {
public:
    void lock() {
        for (int i = 0; i < kSpins; ++i) {
            if (mu_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        mu_.lock();
    }
    bool try_lock() { return mu_.try_lock(); }
    void unlock() { mu_.unlock(); }

private:
    static constexpr int kSpins = 2000; // some tens of microseconds at most
    std::mutex mu_;
};
using Lock = std::unique_lock<SpinningMutex>;

void OnPacketFreed(ENetPacket* packet) {
    auto* c = static_cast<DplayConnection*>(packet->userData);
    if (c) c->unacknowledged -= std::min<uint64_t>(c->unacknowledged, packet->dataLength);
}

ENetPacket* MakePacket(uint32_t type, uint32_t a, uint32_t b, const void* body, size_t size,
                       bool reliable) {
    ENetPacket* p = enet_packet_create(nullptr, kDplayPacketHeader + size,
                                       reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) return nullptr;
    DplayWriteHeader(p->data, type, a, b);
    if (size) std::memcpy(p->data + kDplayPacketHeader, body, size);
    return p;
}

ENetPacket* CopyPacket(const ENetPacket* p) {
    return enet_packet_create(p->data, p->dataLength, p->flags & ENET_PACKET_FLAG_RELIABLE);
}

void SetPeerTimeout(ENetPeer* peer) {
    enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs);
}

// A connection being asked for: its request goes again after kConnectRetryMs, doubled each time.
void AskSoon(ENetPeer* peer) {
    peer->roundTripTime = kConnectRetryMs;
    peer->roundTripTimeVariance = 0;
}

ENetHost* MakeHost(const ENetAddress* address, size_t peers) {
    ENetHost* h = enet_host_create(address, peers, kChannels, 0, 0);
    if (h) h->maximumPacketSize = kDplayPacketHeader + kDplayMaxMessage;
    return h;
}

class DirectPlay final : public IDirectPlay {
public:
    DirectPlay() : source_(t_source) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return DplaySessionQueryInterface(this, iid, out);
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ > 0) return refs_;
        Close();
        delete this;
        return 0;
    }

    HRESULT EnumConnections(const GUID*, LPDPENUMCONNECTIONSCALLBACK callback, void* context,
                            uint32_t) override {
        if (!callback) return DPERR_INVALIDPARAMS;
        for (const Provider& p : kProviders) {
            DPCOMPOUNDADDRESSELEMENT e = {DPAID_ServiceProvider, sizeof(GUID), p.guid};
            std::vector<uint8_t> address(AddressSize(&e, 1));
            WriteAddress(&e, 1, address.data());
            DPNAME name = {sizeof(DPNAME), 0, p.name, p.name};
            if (!callback(p.guid, address.data(), static_cast<uint32_t>(address.size()), &name,
                          DPCONNECTION_DIRECTPLAY, context))
                break;
        }
        return DP_OK;
    }

    HRESULT InitializeConnection(const void* connection, uint32_t) override {
        if (!connection) return DPERR_INVALIDPARAMS;
        if (initialised_) return DPERR_ALREADYINITIALIZED;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!FindElement(connection, DPAID_ServiceProvider, &data, &size) || size != sizeof(GUID))
            return DPERR_INVALIDPARAMS;
        GUID provider;
        std::memcpy(&provider, data, sizeof provider);
        // Only the TCP/IP provider exists here; the others find no device.
        if (!(provider == DPSPGUID_TCPIP)) return DPERR_UNAVAILABLE;
        if (!StartEnet()) return DPERR_GENERIC;
        host_ = "127.0.0.1";
        if (FindElement(connection, DPAID_INet, &data, &size) && size > 0)
            host_.assign(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
        if (host_.empty()) host_ = "127.0.0.1";
        initialised_ = true;
        return DP_OK;
    }

    HRESULT Open(const DPSESSIONDESC2* desc, uint32_t flags) override {
        if (!desc) return DPERR_INVALIDPARAMS;
        if (!initialised_) return DPERR_UNINITIALIZED;
        if (thread_.joinable()) return DPERR_ALREADYINITIALIZED;
        if (flags & DPOPEN_CREATE) return Host(*desc);
        if (flags & DPOPEN_JOIN) return Join(*desc);
        return DPERR_INVALIDFLAGS;
    }

    HRESULT Close() override {
        if (thread_.joinable()) {
            {
                std::lock_guard<SpinningMutex> lock(mu_);
                stop_ = true;
            }
            Wake();
            thread_.join();
        }
        if (wake_ >= 0) close(wake_);
        wake_ = -1;
        std::lock_guard<SpinningMutex> lock(mu_);
        for (Incoming& m : inbox_)
            if (m.packet) enet_packet_destroy(m.packet);
        inbox_.clear();
        inboxSize_ = 0;
        for (Command& c : outbox_)
            if (c.packet) enet_packet_destroy(c.packet);
        outbox_.clear();
        players_.clear();
        mode_ = kNone;
        open_ = false;
        stop_ = false;
        return DP_OK;
    }

    HRESULT EnumSessions(const DPSESSIONDESC2* desc, uint32_t, LPDPENUMSESSIONSCALLBACK2 callback,
                         void* context, uint32_t) override {
        if (!desc || !callback) return DPERR_INVALIDPARAMS;
        if (!initialised_) return DPERR_UNINITIALIZED;
        DplaySessionInfo info;
        uint32_t players = 0;
        if (Query(&info, &players) &&
            (desc->guidApplication == GUID{} || info.application == desc->guidApplication)) {
            DPSESSIONDESC2 found = {};
            found.dwSize = sizeof found;
            found.guidInstance = info.instance;
            found.guidApplication = info.application;
            found.lpszSessionNameA = info.name.c_str();
            found.dwCurrentPlayers = players;
            uint32_t timeout = 0;
            callback(&found, &timeout, 0, context);
        }
        uint32_t timeout = 0;
        callback(nullptr, &timeout, DPESC_TIMEDOUT, context);
        return DP_OK;
    }

    HRESULT CreatePlayer(DPID* id, const DPNAME*, void*, const void*, uint32_t,
                         uint32_t flags) override {
        if (!id) return DPERR_INVALIDPARAMS;
        if (flags) return DPERR_INVALIDFLAGS;
        Lock lock(mu_);
        if (mode_ == kHost) {
            if (LocalCount() >= kMaxPlayersPerMachine) return DPERR_CANTADDPLAYER;
            *id = nextId_++;
            players_.push_back({*id, kLocal});
            outbox_.push_back({kCommandCreated, nullptr, *id});
            lock.unlock();
            Wake();
            return DP_OK;
        }
        if (mode_ != kClient && mode_ != kRejoining) return DPERR_NOCONNECTION;
        granted_ = 0;
        awaitingGrant_ = true;
        outbox_.push_back({kCommandRequest, nullptr, 0});
        Wake();
        ++g_waits;
        const bool answered = changed_.wait_for(
            lock, std::chrono::milliseconds(kReplyWaitMs),
            [this] { return !awaitingGrant_ || (mode_ != kClient && mode_ != kRejoining); });
        awaitingGrant_ = false;
        if (!answered || granted_ == 0) return DPERR_CANTADDPLAYER;
        *id = granted_;
        return DP_OK;
    }

    HRESULT DestroyPlayer(DPID id) override {
        Lock lock(mu_);
        if (mode_ == kNone) return DPERR_INVALIDOBJECT;
        auto it = std::find_if(players_.begin(), players_.end(),
                               [id](const Player& p) { return p.id == id && p.owner == kLocal; });
        if (it == players_.end()) return DPERR_INVALIDPLAYER;
        players_.erase(it);
        std::erase_if(inbox_, [this, id](Incoming& m) {
            if (m.to != id) return false;
            Forget(m);
            return true;
        });
        inboxSize_ = inbox_.size();
        outbox_.push_back({kCommandDestroyed, nullptr, id});
        lock.unlock();
        Wake();
        return DP_OK;
    }

    HRESULT Send(DPID from, DPID to, uint32_t flags, const void* data, uint32_t size) override {
        if (size > kDplayMaxMessage) return DPERR_SENDTOOBIG;
        if (size == 0 || !data) return DPERR_INVALIDPARAMS;
        // The packet is made outside the lock, which is then taken once to check and queue it;
        // the service thread sends it.
        ENetPacket* p = MakePacket(kDplayData, from, to, data, size, flags & DPSEND_GUARANTEED);
        if (!p) return DPERR_OUTOFMEMORY;
        HRESULT refused = DP_OK;
        {
            // With the connection free, this thread puts it on the connection at once, after
            // whatever was queued before. While the game reads the connection itself, or has
            // just sent a message out alone, its next read or the service thread's next round
            // (both soon) sends what has gathered, so a burst goes out together rather than a
            // datagram a message; otherwise it goes out now. What has gathered for kGatherMs
            // goes out with this send: a game that sends on through a long read (a reply to
            // each of many messages) keeps its connection, rather than have the service thread
            // take it for the flush and its sends wait for it. With the connection busy, the
            // service thread is woken to send it.
            std::unique_lock<SpinningMutex> net(enetMu_, std::try_to_lock);
            Lock lock(mu_);
            if (mode_ != kHost && mode_ != kClient && mode_ != kRejoining) {
                refused = mode_ == kNone ? DPERR_INVALIDOBJECT : DPERR_NOCONNECTION;
            } else if (!IsLocal(from) || (to != DPID_ALLPLAYERS && !Known(to))) {
                refused = DPERR_INVALIDPLAYER;
            } else {
                outbox_.push_back({kCommandData, p, 0});
                if (net.owns_lock() && enet_ && !replace_ && !stop_) {
                    PerformQueued();
                    lock.unlock();
                    const Clock::time_point now = Clock::now();
                    const Clock::rep gathered = unflushed_.load(std::memory_order_relaxed);
                    if (!GameReads(now) && !Recent(sentAlone_, kGatherMs, now)) {
                        enet_host_flush(enet_);
                        CountSent();
                        sentAlone_.store(now.time_since_epoch().count(),
                                         std::memory_order_relaxed);
                    } else if (gathered == 0) {
                        unflushed_.store(now.time_since_epoch().count(),
                                         std::memory_order_relaxed);
                    } else if (now - Clock::time_point(Clock::duration(gathered)) >=
                               std::chrono::milliseconds(kGatherMs)) {
                        enet_host_flush(enet_);
                        CountSent();
                        unflushed_.store(0, std::memory_order_relaxed);
                    }
                    return DP_OK;
                }
            }
        }
        if (refused != DP_OK) {
            enet_packet_destroy(p);
            return refused;
        }
        Wake();
        return DP_OK;
    }

    HRESULT Receive(DPID* from, DPID* to, uint32_t flags, void* data, uint32_t* size) override {
        if (!from || !to || !size) return DPERR_INVALIDPARAMS;
        // A game that polls an empty queue reads the connection itself when it is free, and
        // does not hold up the service thread otherwise.
        if (inboxSize_.load(std::memory_order_acquire) == 0 && open_.load()) {
            TryService();
            if (inboxSize_.load(std::memory_order_acquire) == 0) return DPERR_NOMESSAGES;
        }
        std::lock_guard<SpinningMutex> lock(mu_);
        if (mode_ == kNone) return DPERR_INVALIDOBJECT;
        if (inbox_.empty()) return DPERR_NOMESSAGES;
        Incoming& m = inbox_.front();
        DPMSG_PLAYER notice = {m.systemType, 0, m.systemId};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&notice);
        uint32_t length = sizeof notice;
        if (m.packet) {
            bytes = m.packet->data + kDplayPacketHeader;
            length = static_cast<uint32_t>(m.packet->dataLength - kDplayPacketHeader);
        }
        if (!data || *size < length) {
            *size = length;
            return DPERR_BUFFERTOOSMALL;
        }
        std::memcpy(data, bytes, length);
        *from = m.from;
        *to = m.to;
        *size = length;
        if (!(flags & DPRECEIVE_PEEK)) {
            Forget(m);
            inbox_.pop_front();
            inboxSize_ = inbox_.size();
        }
        return DP_OK;
    }

    HRESULT GetMessageCount(DPID id, uint32_t* count) override {
        if (!count) return DPERR_INVALIDPARAMS;
        std::lock_guard<SpinningMutex> lock(mu_);
        if (mode_ == kNone) return DPERR_INVALIDOBJECT;
        if (!IsLocal(id)) return DPERR_INVALIDPLAYER;
        *count = static_cast<uint32_t>(std::count_if(
            inbox_.begin(), inbox_.end(), [id](const Incoming& m) { return m.to == id; }));
        return DP_OK;
    }

    static void WriteAddress(const DPCOMPOUNDADDRESSELEMENT* elements, uint32_t count, void* out) {
        auto* p = static_cast<uint8_t*>(out);
        DplayPutU32(p, AddressSize(elements, count));
        p += 4;
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(p, &elements[i].guidDataType, sizeof(GUID));
            DplayPutU32(p + sizeof(GUID), elements[i].dwDataSize);
            p += sizeof(GUID) + 4;
            if (elements[i].dwDataSize) std::memcpy(p, elements[i].lpData, elements[i].dwDataSize);
            p += elements[i].dwDataSize;
        }
    }

private:
    enum Mode { kNone, kHost, kClient, kJoining, kRejoining, kLost };

    // A machine's own ENet host, on the address it goes out from.
    ENetHost* MakeClientHost(size_t peers) const {
        if (!source_) return MakeHost(nullptr, peers);
        ENetAddress own = {};
        own.host = source_;
        own.port = ENET_PORT_ANY;
        return MakeHost(&own, peers);
    }

    // Game thread: asks the session port for the session's description, waiting a bounded time.
    // A host making room under a flood may let a request go without a word: the question is
    // asked again, afresh, every kQueryTries-th of the wait (at once when the host drops it),
    // the last two asked both open, so a late answer to the earlier one still counts.
    bool Query(DplaySessionInfo* info, uint32_t* players) {
        ENetAddress address = {};
        if (enet_address_set_host(&address, host_.c_str()) != 0) return false;
        address.port = Port();
        ENetHost* h = MakeClientHost(2);
        if (!h) return false;
        bool found = false;
        ENetPeer* asked[2] = {};
        size_t next = 0;
        auto ask = [&] {
            if (asked[next]) enet_peer_disconnect_now(asked[next], 0);
            asked[next] = enet_host_connect(h, &address, kChannels, kDplayConnectQuery);
            if (asked[next]) AskSoon(asked[next]);
            if (asked[next] == asked[next ^ 1]) asked[next ^ 1] = nullptr;
            next ^= 1;
        };
        ++g_waits;
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::milliseconds(kEnumWaitMs);
        auto nextTry = start;
        ENetEvent ev;
        while (!found && Clock::now() < deadline) {
            if (Clock::now() >= nextTry) {
                ask();
                nextTry = Clock::now() + std::chrono::milliseconds(kEnumWaitMs / kQueryTries);
            }
            const int r = enet_host_service(h, &ev, kServiceTickMs);
            if (r < 0) break;
            if (r == 0) continue;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) nextTry = Clock::now();
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            DplayPacket p;
            if (DplayDecodePacket(ev.packet->data, ev.packet->dataLength, &p) &&
                DplayReadSessionInfo(p, info)) {
                *players = p.a;
                found = true;
            }
            enet_packet_destroy(ev.packet);
        }
        for (ENetPeer* peer : asked)
            if (peer) enet_peer_disconnect_now(peer, 0);
        enet_host_destroy(h);
        return found;
    }

    HRESULT Host(const DPSESSIONDESC2& desc) {
        ENetAddress address = {};
        address.host = g_port ? htonl(0x7F000001) : ENET_HOST_ANY;
        address.port = Port();
        ENetHost* h = MakeHost(&address, kDplayHostPeers);
        if (!h) {
            // Most often the port is held by another program; the log says which port and why.
            const int error = errno;
            char line[160];
            std::snprintf(line, sizeof line, "Session: cannot host on UDP port %u: %s\n", unsigned(Port()),
                          std::strerror(error));
            OutputDebugStringA(line);
            return DPERR_GENERIC;
        }
        h->intercept = Admit;
        std::random_device random;
        GUID instance = {random(), static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                         {}};
        const uint64_t now = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
        std::memcpy(instance.Data4, &now, sizeof instance.Data4);
        {
            std::lock_guard<SpinningMutex> lock(mu_);
            mode_ = kHost;
            name_ = desc.lpszSessionNameA ? desc.lpszSessionNameA : "";
            name_.resize(std::min(name_.size(), kDplayMaxName));
            application_ = desc.guidApplication;
            instance_ = instance;
            sessionPort_ = Port();
            nextId_ = kFirstPlayerId;
            lastOrder_ = 0;
        }
        if (!StartService(h)) return DPERR_GENERIC;
        return DP_OK;
    }

    HRESULT Join(const DPSESSIONDESC2& desc) {
        ENetAddress address = {};
        if (enet_address_set_host(&address, host_.c_str()) != 0) return DPERR_NOCONNECTION;
        address.port = Port();
        ENetHost* h = MakeClientHost(1);
        if (!h) return DPERR_GENERIC;
        ENetPeer* peer = enet_host_connect(h, &address, kChannels, kDplayConnectJoin);
        if (!peer) {
            enet_host_destroy(h);
            return DPERR_NOCONNECTION;
        }
        Lock lock(mu_);
        mode_ = kJoining;
        instance_ = desc.guidInstance;
        application_ = desc.guidApplication; // described by this machine should it take over
        sessionPort_ = Port();
        serverAddress_ = address.host;
        tryAddress_ = address;
        tries_ = 0;
        Joining(peer);
        lock.unlock();
        if (!StartService(h)) return DPERR_GENERIC;
        lock.lock();
        ++g_waits;
        changed_.wait_for(lock, std::chrono::milliseconds(kReplyWaitMs),
                          [this] { return mode_ != kJoining; });
        if (mode_ == kClient) return DP_OK;
        lock.unlock();
        Close();
        return DPERR_NOSESSIONS;
    }

    bool StartService(ENetHost* h) {
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) {
            enet_host_destroy(h);
            std::lock_guard<SpinningMutex> lock(mu_);
            mode_ = kNone;
            return false;
        }
        enet_ = h;
        open_ = true;
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    // Signals the service thread, once until it has looked at the queue.
    void Wake() {
        const uint64_t one = 1;
        if (wake_ >= 0 && !woken_.exchange(true)) (void)!write(wake_, &one, sizeof one);
    }

    // Whether a moment kept in `when` lies within the last `ms` milliseconds.
    static bool Recent(const std::atomic<Clock::rep>& when, int ms,
                       Clock::time_point now = Clock::now()) {
        const auto since = now - Clock::time_point(Clock::duration(when.load()));
        return since < std::chrono::milliseconds(ms);
    }

    // Whether the game thread has read the connection itself in the last kGameReadsMs.
    bool GameReads(Clock::time_point now = Clock::now()) const {
        return Recent(gameRead_, kGameReadsMs, now);
    }

    // Service thread: whether the connection is the game thread's for now: it has read it
    // lately, or has just sent on it (a read follows soon) while this thread read it in the
    // last kServiceTickMs (a game that only sends still has its connection read here).
    bool GameUses(Clock::time_point lastEvents) const {
        return GameReads() ||
               (Recent(sentAlone_, kGatherMs) &&
                Clock::now() - lastEvents < std::chrono::milliseconds(kServiceTickMs));
    }

    // Game thread, holding the connection: sends what is queued, in order.
    void PerformQueued() {
        direct_.swap(outbox_);
        for (Command& c : direct_)
            Perform(c);
        direct_.clear();
    }

    // Game thread: when the connection is free, handles what has arrived on it.
    void TryService() {
        std::unique_lock<SpinningMutex> net(enetMu_, std::try_to_lock);
        if (!net.owns_lock()) return;
        Lock lock(mu_);
        if (!enet_ || replace_ || stop_) return;
        gameRead_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        PerformQueued();
        ServiceEvents(lock, false);
        lock.unlock();
        if (enet_) enet_host_flush(enet_); // the acknowledgements, and what was gathered
        CountSent();
        unflushed_.store(0, std::memory_order_relaxed);
    }

    // The service thread: waits on the socket and on the game thread's signal, sends what was
    // queued, and handles what arrives. It holds the connection for each round; only it
    // replaces or drops the ENet host.
    void Serve() {
        std::vector<Command> commands;
        std::unique_lock<SpinningMutex> net(enetMu_, std::defer_lock);
        Clock::time_point lastRound, lastEvents;
        for (;;) {
            const bool readBefore = GameUses(lastEvents);
            pollfd fds[2] = {{wake_, POLLIN, 0},
                             {enet_ && !readBefore ? enet_->socket : -1, POLLIN, 0}};
            // What the game gathers goes out within kGatherMs.
            poll(fds, 2, readBefore || Recent(sentAlone_, kGatherMs) ? kGatherMs : kServiceTickMs);
            // The game may have begun using the connection while this thread waited: what woke
            // it is then the game's to read.
            const bool gameReads = GameUses(lastEvents);
            const bool woken = fds[0].revents & POLLIN;
            if (woken) {
                uint64_t count = 0;
                (void)!read(wake_, &count, sizeof count);
            }
            // While the game reads, a round is only for what it queued, what it gathered too
            // long ago, and the timers: the connection stays the game's otherwise.
            const Clock::rep gathered = unflushed_.load(std::memory_order_relaxed);
            const auto now = Clock::now();
            const bool stale =
                gathered != 0 && now - Clock::time_point(Clock::duration(gathered)) >=
                                     std::chrono::milliseconds(kGatherMs);
            if (gameReads && !woken && !stale &&
                now - lastRound < std::chrono::milliseconds(kServiceTickMs))
                continue;
            // The game thread holding the connection reads and sends on it itself: nothing to
            // wait for here, the next round comes soon.
            if (!net.try_lock()) {
                std::this_thread::yield();
                continue;
            }
            lastRound = now;
            Lock lock(mu_);
            if (stop_) break;
            commands.swap(outbox_);
            woken_ = false;
            const bool performed = !commands.empty();
            for (Command& c : commands)
                Perform(c);
            commands.clear();
            // A take-over's replacement is the service thread's even while the game reads.
            if (!gameReads || replace_) {
                ServiceEvents(lock, true);
                lastEvents = now;
            }
            Timers();
            lock.unlock();
            // While the game reads, it sends what it gathered at its next read; what has waited
            // longer goes out here.
            if (enet_ && (!gameReads || performed || stale)) {
                enet_host_flush(enet_);
                unflushed_.store(0, std::memory_order_relaxed);
            }
            CountSent();
            net.unlock();
        }
        // Leaving: the peers are told, and what is queued for them goes out first, briefly.
        Lock lock(mu_);
        for (Command& c : outbox_)
            if (c.kind == kCommandData) Perform(c);
        outbox_.clear();
        if (enet_) {
            std::vector<ENetPeer*> leaving;
            for (size_t i = 0; i < enet_->peerCount; ++i)
                if (enet_->peers[i].state == ENET_PEER_STATE_CONNECTED) {
                    enet_peer_disconnect_later(&enet_->peers[i], 0);
                    leaving.push_back(&enet_->peers[i]);
                }
            auto gone = [&leaving] {
                return std::all_of(leaving.begin(), leaving.end(), [](const ENetPeer* p) {
                    return p->state == ENET_PEER_STATE_DISCONNECTED ||
                           p->state == ENET_PEER_STATE_ZOMBIE;
                });
            };
            const auto deadline = Clock::now() + std::chrono::milliseconds(kLeaveWaitMs);
            ENetEvent ev;
            while (Clock::now() < deadline && !gone()) {
                if (enet_host_service(enet_, &ev, kServiceTickMs) <= 0) continue;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                // A machine looking for the next host finds this one gone.
                if (ev.type == ENET_EVENT_TYPE_CONNECT) enet_peer_disconnect_now(ev.peer, 0);
            }
        }
        DropHost();
        for (Held& h : held_)
            enet_packet_destroy(h.packet);
        held_.clear();
    }

    // Holding the connection: adds the datagrams the ENet host has sent since the last count to
    // the process's count.
    void CountSent() {
        if (!enet_) return;
        const uint32_t sent = enet_->totalSentPackets;
        g_datagrams.fetch_add(sent - countedSent_, std::memory_order_relaxed);
        countedSent_ = sent;
    }

    void DropHost() {
        CountSent();
        if (enet_) enet_host_destroy(enet_); // frees what is queued; the counts follow
        enet_ = nullptr;
        countedSent_ = 0;
        server_ = nullptr;
        for (DplayConnection& c : conns_) {
            const uint32_t generation = c.generation + 1;
            c = DplayConnection{};
            c.generation = generation;
        }
    }

    // Handles what ENet has for this machine (the connection's lock is held). The service thread
    // lets the lock go while ENet reads the socket, so the game's calls go on meanwhile; the game
    // thread keeps it: the service thread cannot start a round meanwhile (it needs the
    // connection first), and letting it go and taking it again would cost two lock operations a
    // message. A take-over's replacement of the host waits for the service thread.
    void ServiceEvents(Lock& lock, bool serviceThread) {
        // A host looks at each request for a connection before ENet gives it a peer.
        struct Admitting {
            Admitting(DirectPlay* self, Lock* unlocked) {
                admitting_ = self;
                self->admitUnlocked_ = unlocked;
            }
            ~Admitting() { admitting_ = nullptr; }
        } admitting(this, serviceThread ? &lock : nullptr);
        ENetEvent ev;
        while (enet_ && !replace_) {
            if (serviceThread) lock.unlock();
            const int r = enet_host_service(enet_, &ev, 0);
            if (serviceThread) lock.lock();
            if (r <= 0) break;
            const int index = static_cast<int>(ev.peer - enet_->peers);
            switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: Connected(ev.peer, index, ev.data); break;
            case ENET_EVENT_TYPE_DISCONNECT: Disconnected(ev.peer, index, ev.data); break;
            case ENET_EVENT_TYPE_RECEIVE: {
                DplayPacket p;
                if (DplayDecodePacket(ev.packet->data, ev.packet->dataLength, &p))
                    Handle(ev.peer, index, p, ev.packet);
                else
                    enet_packet_destroy(ev.packet); // unknown, empty or oversize: dropped
                break;
            }
            default: break;
            }
        }
        if (replace_ && serviceThread) {
            // A take-over: the old connection goes, the new host or connection takes its place.
            ENetHost* next = next_;
            ENetPeer* nextServer = nextServer_;
            replace_ = false;
            next_ = nullptr;
            nextServer_ = nullptr;
            DropHost();
            enet_ = next;
            server_ = nextServer;
        }
    }

    void Timers() {
        if (mode_ == kJoining) JoinAgain();
        if (mode_ == kRejoining) Reconnect();
        if (mode_ == kHost && !enet_) Bind();
        if (mode_ == kHost && enet_) {
            admission_.DropUnjoined();
            GrantInTurn();
        }
        if (mode_ == kHost && waiting_ && Clock::now() > rejoinDeadline_) {
            waiting_ = false;
            for (Held& h : held_)
                enet_packet_destroy(h.packet);
            held_.clear();
            awaited_.clear();
            RemoveOwnedBy(kPending);
        }
    }

    // Host, inside ENet's reading of the socket: room is made for a datagram that asks for a
    // connection before it takes a peer, unless the request is turned away (the datagram then
    // goes no further); every other datagram goes on to ENet.
    static int ENET_CALLBACK Admit(ENetHost* host, ENetEvent*) {
        DirectPlay* self = admitting_;
        enet_uint32 id = 0;
        if (!self || self->enet_ != host ||
            !DplayConnectRequest(host->receivedData, host->receivedDataLength, &id))
            return 0;
        Lock* unlocked = self->admitUnlocked_;
        if (unlocked) unlocked->lock();
        const bool admitted = self->mode_ != kHost || self->admission_.MakeRoom(host->receivedAddress, id);
        if (unlocked) unlocked->unlock();
        return admitted ? 0 : 1;
    }

    // New host: binds the session's port; the old host may not have let it go yet.
    void Bind() {
        ENetAddress address = {};
        address.host = g_port ? htonl(0x7F000001) : ENET_HOST_ANY;
        address.port = sessionPort_;
        enet_ = MakeHost(&address, kDplayHostPeers);
        if (enet_) enet_->intercept = Admit;
        if (!enet_ && Clock::now() > rejoinDeadline_) SessionLost();
    }

    void Perform(Command& c) {
        switch (c.kind) {
        case kCommandData: {
            DplayPacket p;
            ENetPacket* packet = c.packet;
            c.packet = nullptr;
            if (DplayDecodePacket(packet->data, packet->dataLength, &p))
                Route(p.a, p.b, packet, kLocal);
            else
                enet_packet_destroy(packet);
            break;
        }
        case kCommandRequest: SendServer(MakePacket(kDplayPlayerRequest, 0, 0, nullptr, 0, true)); break;
        case kCommandCreated:
            if (mode_ == kHost) {
                Announce(DPSYS_CREATEPLAYERORGROUP, c.id, kLocal);
                TellSuccession();
            }
            break;
        case kCommandDestroyed:
            if (mode_ == kHost) {
                Announce(DPSYS_DESTROYPLAYERORGROUP, c.id, kLocal);
                TellSuccession();
            } else {
                SendServer(MakePacket(kDplayPlayerDestroyed, c.id, 0, nullptr, 0, true));
            }
            break;
        }
    }

    // Sends a packet to one peer, counting it until the peer acknowledges it; a peer past the
    // limit is dropped.
    void SendTo(int index, ENetPacket* packet) {
        if (!packet) return;
        ENetPeer* peer = enet_ ? &enet_->peers[index] : nullptr;
        if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) {
            enet_packet_destroy(packet);
            return;
        }
        DplayConnection& c = conns_[index];
        packet->userData = &c;
        packet->freeCallback = OnPacketFreed;
        c.unacknowledged += packet->dataLength;
        const bool reliable = packet->flags & ENET_PACKET_FLAG_RELIABLE;
        if (enet_peer_send(peer, reliable ? 0 : 1, packet) < 0) enet_packet_destroy(packet);
        if (c.unacknowledged > kMaxUnacknowledged) Drop(index);
    }

    // Client: to the host, or kept until the connection to a new host is up.
    void SendServer(ENetPacket* packet) {
        if (!packet) return;
        if (mode_ == kRejoining) {
            held_.push_back({packet, 0});
            return;
        }
        if (!server_ || mode_ != kClient) {
            enet_packet_destroy(packet);
            return;
        }
        SendTo(static_cast<int>(server_ - enet_->peers), packet);
    }

    void Drop(int index) {
        ENetPeer* peer = &enet_->peers[index];
        if (peer == server_) {
            enet_peer_disconnect_now(peer, 0);
            SessionLost();
            return;
        }
        enet_peer_disconnect_now(peer, kDplayDisconnectDropped);
        Lost(index);
    }

    // Queues a data message for the game, on the count of the connection it came from.
    void Deliver(DPID from, DPID to, ENetPacket* packet, int origin) {
        Incoming m = {from, to, packet, 0, 0, -1, 0};
        if (origin >= 0) {
            m.connection = origin;
            m.generation = conns_[origin].generation;
            conns_[origin].untaken += packet->dataLength;
        }
        inbox_.push_back(m);
        inboxSize_ = inbox_.size();
        if (origin >= 0 && conns_[origin].untaken > kMaxUntaken) Drop(origin);
    }

    // Takes a message off the count of the connection it came from.
    void Forget(Incoming& m) {
        if (m.connection >= 0 && conns_[m.connection].generation == m.generation)
            conns_[m.connection].untaken -=
                std::min<uint64_t>(conns_[m.connection].untaken, m.packet->dataLength);
        if (m.packet) enet_packet_destroy(m.packet);
        m.packet = nullptr;
    }

    // Delivers a data message to its addressees: players of this machine get it in the queue,
    // the others through the host. A message never goes back where it came from. The packet is
    // used for the first addressee and copied for the others.
    void Route(DPID from, DPID to, ENetPacket* packet, int origin) {
        bool used = false;
        auto take = [&]() -> ENetPacket* {
            if (!used) {
                used = true;
                return packet;
            }
            return CopyPacket(packet);
        };
        if (mode_ == kHost) {
            bool machines[kDplayHostPeers] = {};
            for (const Player& p : players_) {
                if (p.id == from || (to != DPID_ALLPLAYERS && to != p.id)) continue;
                if (p.owner == kLocal) {
                    if (ENetPacket* copy = take()) Deliver(from, p.id, copy, origin);
                } else if (p.owner == kPending) {
                    // Addressed to the player alone, so its machine hands it to that one.
                    if (ENetPacket* copy = take()) {
                        DplayPutU32(copy->data + 8, p.id);
                        held_.push_back({copy, p.id});
                    }
                } else if (p.owner != origin) {
                    machines[p.owner] = true;
                }
            }
            for (size_t i = 0; i < kDplayHostPeers; ++i)
                if (machines[i]) SendTo(static_cast<int>(i), take());
        } else if (mode_ == kClient || mode_ == kRejoining) {
            for (const Player& p : players_)
                if (p.id != from && (to == DPID_ALLPLAYERS || to == p.id))
                    if (ENetPacket* copy = take()) Deliver(from, p.id, copy, origin);
            if (origin == kLocal && (to == DPID_ALLPLAYERS || !IsLocal(to))) SendServer(take());
        }
        if (!used) enet_packet_destroy(packet);
    }

    void QueueSystem(uint32_t type, DPID id) {
        inbox_.push_back({DPID_SYSMSG, FirstLocal(), nullptr, type, id, -1, 0});
        inboxSize_ = inbox_.size();
    }

    // Host: tells this machine (unless it made the change) and every joined machine except the
    // one that did.
    void Announce(uint32_t type, DPID id, int origin) {
        if (origin != kLocal) QueueSystem(type, id);
        for (size_t i = 0; i < kDplayHostPeers; ++i)
            if (conns_[i].joined && static_cast<int>(i) != origin)
                SendTo(static_cast<int>(i), MakePacket(kDplaySystem, type, id, nullptr, 0, true));
    }

    // Host: the players of one machine (or those still away) are gone; everyone is told.
    void RemoveOwnedBy(int owner) {
        for (size_t i = 0; i < players_.size();) {
            if (players_[i].owner == owner) {
                const DPID id = players_[i].id;
                players_.erase(players_.begin() + static_cast<long>(i));
                Announce(DPSYS_DESTROYPLAYERORGROUP, id, owner);
            } else {
                ++i;
            }
        }
        TellSuccession();
    }

    // Host: a joined machine has gone.
    void Lost(int index) {
        DplayConnection& c = conns_[index];
        const bool joined = c.joined;
        const uint32_t generation = c.generation + 1;
        const uint64_t unacknowledged = c.unacknowledged;
        c = DplayConnection{};
        c.generation = generation;
        c.unacknowledged = unacknowledged; // packets still held by ENet come off it
        if (joined) RemoveOwnedBy(index);
    }

    // The session cannot go on: the game hears so, and every later call fails.
    void SessionLost() {
        QueueSystem(DPSYS_SESSIONLOST, 0);
        mode_ = kLost;
        players_.clear();
        waiting_ = false;
        awaitingGrant_ = false;
        if (enet_) {
            replace_ = true; // the connection goes once the events in hand are done
            next_ = nullptr;
            nextServer_ = nullptr;
        }
        changed_.notify_all();
    }

    void Connected(ENetPeer* peer, int index, uint32_t data) {
        if (mode_ == kHost) {
            if (data != kDplayConnectQuery && data != kDplayConnectJoin && data != kDplayConnectRejoin) {
                enet_peer_disconnect_now(peer, 0);
                return;
            }
            if (!admission_.Connected(peer, index, data)) return;
            SetPeerTimeout(peer);
            if (data == kDplayConnectQuery) {
                SendTo(index, MakeSessionInfo());
                enet_peer_disconnect_later(peer, 0);
            }
            return;
        }
        if (peer != server_) return;
        if (mode_ == kJoining) {
            SendTo(index, MakePacket(kDplayJoinRequest, 0, 0, &instance_, sizeof instance_, true));
        } else if (mode_ == kRejoining) {
            // Back with this machine's players; then what waited for the new host goes out.
            std::vector<uint8_t> body(kDplayRejoinHead);
            std::memcpy(body.data(), &instance_, sizeof(GUID));
            DplayPutU64(body.data() + sizeof(GUID), token_);
            uint32_t n = 0;
            for (const Player& p : players_) {
                body.resize(body.size() + 4);
                DplayPutU32(body.data() + body.size() - 4, p.id);
                ++n;
            }
            DplayPutU32(body.data() + kDplayRejoinHead - 4, n);
            SendTo(index, MakePacket(kDplayRejoin, order_, 0, body.data(), body.size(), true));
        }
    }

    void Disconnected(ENetPeer* peer, int index, uint32_t data) {
        if (mode_ == kHost) {
            Lost(index);
            return;
        }
        if (peer != server_) return;
        if (mode_ == kRejoining) {
            // The new host is not up yet, or the old one was still on the port: the timers
            // try again.
            server_ = nullptr;
            return;
        }
        if (mode_ == kJoining) {
            // Dropped by a host making room: tried again in its time (the timers).
            if (data == kDplayDisconnectDropped) {
                server_ = nullptr;
                return;
            }
            mode_ = kLost;
            replace_ = true;
            changed_.notify_all();
            return;
        }
        // A host that dropped this machine is still there: nothing to take over.
        if (mode_ == kClient && data == kDplayDisconnectDropped)
            SessionLost();
        else if (mode_ == kClient)
            TakeOver();
    }

    ENetPacket* MakeSessionInfo() {
        std::vector<uint8_t> body(2 * sizeof(GUID) + name_.size());
        std::memcpy(body.data(), &instance_, sizeof(GUID));
        std::memcpy(body.data() + sizeof(GUID), &application_, sizeof(GUID));
        std::memcpy(body.data() + 2 * sizeof(GUID), name_.data(), name_.size());
        return MakePacket(kDplayEnumReply, static_cast<uint32_t>(players_.size()), 0, body.data(),
                          body.size(), true);
    }

    // Client whose host has gone: the machine that joined first takes the session over on the
    // session's port, the others come back to it there. Nobody to go on with: the session is
    // lost.
    void TakeOver() {
        for (const DplayRosterEntry& e : roster_)
            if (e.order == 0) QueueSystem(DPSYS_DESTROYPLAYERORGROUP, e.id);
        const uint32_t successor = successor_;
        successor_ = 0;
        if (successor == 0) {
            SessionLost();
            return;
        }
        if (successor == order_) {
            mode_ = kHost;
            nextId_ = successorNextId_;
            // The others' players wait for their machines, each of which shows the token the
            // old host gave it; newcomers get orders past all of theirs.
            awaited_.clear();
            lastOrder_ = order_;
            // They count against the addresses their machines come back from, as far as the old
            // host told where those are.
            for (const DplayRosterEntry& e : roster_) {
                lastOrder_ = std::max(lastOrder_, e.order);
                if (e.order == 0 || e.order == order_ || e.token == 0) continue;
                uint32_t seen = 0;
                for (const DplayMachineAddress& a : addresses_)
                    if (a.order == e.order) seen = a.address;
                players_.push_back({e.id, kPending, DplayAddressAtSuccessor(seen, serverAddress_)});
                awaited_.push_back(e);
            }
            addresses_.clear();
            waiting_ = std::any_of(players_.begin(), players_.end(),
                                   [](const Player& p) { return p.owner == kPending; });
            rejoinDeadline_ = Clock::now() + std::chrono::milliseconds(kHoldForRejoinMs);
            roster_.clear();
            replace_ = true; // the new host's socket is bound by the timers
            QueueSystem(DPSYS_HOST, 0);
            return;
        }
        roster_.clear();
        addresses_.clear();
        ENetAddress address = {};
        // A successor that the old host saw on its own machine is on that host's address.
        address.host = (ntohl(successorAddress_) >> 24) == 127 ? serverAddress_ : successorAddress_;
        address.port = sessionPort_;
        ENetHost* h = MakeClientHost(1);
        ENetPeer* peer = h ? enet_host_connect(h, &address, kChannels, kDplayConnectRejoin) : nullptr;
        if (!peer) {
            if (h) enet_host_destroy(h);
            SessionLost();
            return;
        }
        mode_ = kRejoining;
        tryAddress_ = address;
        rejoinDeadline_ = Clock::now() + std::chrono::milliseconds(kRejoinWaitMs);
        tries_ = 0;
        serverAddress_ = address.host;
        Rejoining(peer);
        replace_ = true;
        next_ = h;
        nextServer_ = peer;
    }

    // Survivor: a new host that does not answer yet is asked again, afresh, after a wait that
    // grows from kRejoinRetryMs, so it is found soon after it binds its port; past the deadline
    // the session is lost.
    void Reconnect() {
        const auto now = Clock::now();
        if (now > rejoinDeadline_) {
            SessionLost();
            return;
        }
        if (!enet_ || (server_ && server_->state == ENET_PEER_STATE_CONNECTED) ||
            now - tryAt_ < std::chrono::milliseconds(kRejoinRetryMs * tries_))
            return;
        if (server_) enet_peer_reset(server_);
        server_ = nullptr;
        if (ENetPeer* again = enet_host_connect(enet_, &tryAddress_, kChannels, kDplayConnectRejoin))
            Rejoining(again);
    }

    void Rejoining(ENetPeer* peer) {
        tryAt_ = Clock::now();
        tries_ = std::min(tries_ + 1, 8u);
        SetPeerTimeout(peer);
        // The new host may bind its port a little later: try again soon rather than after
        // the half second a fresh connection starts with.
        peer->roundTripTime = kRejoinRetryMs;
        peer->roundTripTimeVariance = 0;
        server_ = peer;
    }

    // Joiner: a try that has had no answer in its time, or that the host dropped, gives way to
    // a new one from a new socket once its time is up (the host may hold the old socket as one
    // it keeps dropping); the old connection is let go with a word, so the host frees its place
    // at once.
    void JoinAgain() {
        if (Clock::now() - tryAt_ < std::chrono::milliseconds(kJoinTryMs * tries_)) return;
        ENetHost* h = MakeClientHost(1);
        ENetPeer* peer = h ? enet_host_connect(h, &tryAddress_, kChannels, kDplayConnectJoin) : nullptr;
        if (!peer) { // tried again at the next round
            if (h) enet_host_destroy(h);
            return;
        }
        if (server_) enet_peer_disconnect_now(server_, 0);
        DropHost();
        enet_ = h;
        Joining(peer);
    }

    void Joining(ENetPeer* peer) {
        tryAt_ = Clock::now();
        tries_ = std::min(tries_ + 1, 8u);
        SetPeerTimeout(peer);
        AskSoon(peer);
        server_ = peer;
    }

    // Host: tells every joined machine who takes over should this one leave, with the roster.
    // A machine's token goes to it and to the successor alone.
    void TellSuccession() {
        // The successor is the first machine to join that asked for a player (a machine that
        // never did only when there is no other).
        int next = -1;
        for (size_t i = 0; i < kDplayHostPeers; ++i) {
            const DplayConnection& c = conns_[i];
            if (!c.joined) continue;
            const bool better = next < 0 || (c.asked && !conns_[next].asked) ||
                                (c.asked == conns_[next].asked && c.order < conns_[next].order);
            if (better) next = static_cast<int>(i);
        }
        std::vector<uint8_t> body(12);
        DplayPutU32(body.data(), next >= 0 ? enet_->peers[next].address.host : 0);
        DplayPutU32(body.data() + 4, nextId_);
        uint32_t n = 0;
        for (const Player& p : players_) {
            if (p.owner == kPending) continue;
            const uint32_t order = p.owner == kLocal ? 0 : conns_[p.owner].order;
            body.resize(body.size() + kDplayRosterEntry);
            uint8_t* e = body.data() + body.size() - kDplayRosterEntry;
            DplayPutU32(e, p.id);
            DplayPutU32(e + 4, order);
            DplayPutU64(e + 8, 0);
            ++n;
        }
        DplayPutU32(body.data() + 8, n);
        body.insert(body.end(), name_.begin(), name_.end());
        for (size_t i = 0; i < kDplayHostPeers; ++i) {
            if (!conns_[i].joined) continue;
            size_t k = 0;
            for (const Player& p : players_) {
                if (p.owner == kPending) continue;
                const bool told = p.owner >= 0 && (p.owner == static_cast<int>(i) ||
                                                   static_cast<int>(i) == next);
                DplayPutU64(body.data() + 12 + kDplayRosterEntry * k + 8,
                            told ? conns_[p.owner].token : 0);
                ++k;
            }
            SendTo(static_cast<int>(i),
                   MakePacket(kDplaySuccession, conns_[i].order, next >= 0 ? conns_[next].order : 0,
                              body.data(), body.size(), true));
        }
        // The successor hears where each machine is, to hold each address to its share of the
        // players it keeps for them should it take over.
        if (next < 0) return;
        body.assign(4, 0);
        n = 0;
        for (size_t i = 0; i < kDplayHostPeers; ++i) {
            if (!conns_[i].joined) continue;
            body.resize(body.size() + kDplayAddressEntry);
            uint8_t* e = body.data() + body.size() - kDplayAddressEntry;
            DplayPutU32(e, conns_[i].order);
            DplayPutU32(e + 4, enet_->peers[i].address.host);
            ++n;
        }
        DplayPutU32(body.data(), n);
        SendTo(next, MakePacket(kDplayAddresses, 0, 0, body.data(), body.size(), true));
    }

    // Host: a token no one can guess, never 0.
    uint64_t NewToken() {
        uint64_t t = 0;
        while (t == 0)
            t = tokens_();
        return t;
    }

    // New host: whether a machine of this order and token is awaited, and every id it brings
    // is one of its players that still wait.
    bool Awaits(uint32_t order, uint64_t token, const std::vector<uint32_t>& ids) const {
        const bool known = order != 0 && token != 0 &&
                           std::any_of(awaited_.begin(), awaited_.end(), [&](const DplayRosterEntry& e) {
                               return e.order == order && e.token == token;
                           });
        if (!known) return false;
        for (DPID id : ids) {
            const bool its = std::any_of(awaited_.begin(), awaited_.end(), [&](const DplayRosterEntry& e) {
                return e.id == id && e.order == order;
            });
            const bool pending = std::any_of(players_.begin(), players_.end(), [id](const Player& each) {
                return each.id == id && each.owner == kPending;
            });
            if (!its || !pending) return false;
        }
        return true;
    }

    bool OwnedBy(DPID id, int index) const {
        return std::any_of(players_.begin(), players_.end(),
                           [id, index](const Player& p) { return p.id == id && p.owner == index; });
    }

    size_t Joined() const { return admission_.Joined(); }

    // One packet from a peer; every id and size in it has been or is checked before use.
    void Handle(ENetPeer* peer, int index, const DplayPacket& p, ENetPacket* packet) {
        if (mode_ == kHost)
            HandleAtHost(peer, index, p, packet);
        else if (peer == server_)
            HandleAtClient(index, p, packet);
        else
            enet_packet_destroy(packet);
    }

    void HandleAtClient(int index, const DplayPacket& p, ENetPacket* packet) {
        switch (p.type) {
        case kDplayJoinReply:
            if (mode_ == kRejoining) {
                // The new host has this machine back; what waited for it goes out.
                if (p.a != 1) {
                    SessionLost();
                    break;
                }
                mode_ = kClient;
                for (Held& h : held_)
                    SendServer(h.packet);
                held_.clear();
            } else if (mode_ == kJoining) {
                mode_ = p.a == 1 ? kClient : kLost;
                if (mode_ == kLost) replace_ = true;
                changed_.notify_all();
            }
            break;
        case kDplaySystem:
            if (mode_ == kClient &&
                (p.a == DPSYS_CREATEPLAYERORGROUP || p.a == DPSYS_DESTROYPLAYERORGROUP))
                QueueSystem(p.a, p.b);
            break;
        case kDplayPlayerGranted:
            if (awaitingGrant_) {
                awaitingGrant_ = false;
                granted_ = p.a;
                if (p.a) players_.push_back({p.a, kLocal});
                changed_.notify_all();
            }
            break;
        case kDplayData:
            if (mode_ == kClient && (IsLocal(p.b) || p.b == DPID_ALLPLAYERS)) {
                Route(p.a, p.b, packet, index);
                return;
            }
            break;
        case kDplaySuccession: ReadSuccession(p); break;
        case kDplayAddresses:
            if (mode_ == kClient) DplayReadAddresses(p, &addresses_);
            break;
        default: break;
        }
        enet_packet_destroy(packet);
    }

    void HandleAtHost(ENetPeer* peer, int index, const DplayPacket& p, ENetPacket* packet) {
        DplayConnection& c = conns_[index];
        switch (p.type) {
        case kDplayJoinRequest: {
            GUID asked = {};
            bool ok = !c.joined && DplayReadInstance(p, &asked) && asked == instance_;
            if (ok) admission_.RoomForMachine(peer, index);
            ok = ok && Joined() < kDplayMaxMachines - 1;
            if (ok) {
                c.joined = true;
                c.order = ++lastOrder_;
                c.token = NewToken();
                c.since = Clock::now(); // its wait for a player begins
            }
            SendTo(index, MakePacket(kDplayJoinReply, ok ? 1 : 0, 0, nullptr, 0, true));
            if (ok)
                TellSuccession();
            else
                enet_peer_disconnect_later(peer, 0);
            break;
        }
        case kDplayRejoin: {
            // A machine of the session whose host has gone, coming back with its players: taken
            // only by a host that took over and still waits, from a machine that shows the token
            // the old host gave it, for players the old host's roster gave that machine.
            GUID asked = {};
            uint64_t token = 0;
            bool ok = !c.joined && waiting_ && DplayReadRejoin(p, &asked, &token, &ids_) &&
                      asked == instance_ && Joined() < kDplayMaxMachines - 1 &&
                      Awaits(p.a, token, ids_);
            // Players kept for it at another address count against the one it comes from, which
            // they must not take past its share; those kept at this address, or at one not known,
            // it always has back.
            const uint32_t from = peer->address.host;
            size_t moved = 0;
            if (ok)
                for (DPID id : ids_)
                    for (const Player& each : players_)
                        if (each.id == id && each.owner == kPending && each.where != 0 &&
                            each.where != from)
                            ++moved;
            ok = ok && (moved == 0 || HeldAt(from) + moved <= kDplayPlayersPerAddress);
            if (!ok) {
                SendTo(index, MakePacket(kDplayJoinReply, 0, 0, nullptr, 0, true));
                enet_peer_disconnect_later(peer, 0);
                break;
            }
            c.joined = true;
            c.order = p.a;
            c.token = NewToken();
            c.asked = !ids_.empty();
            c.since = Clock::now();
            admission_.Forgive(peer->address.host);
            for (DPID id : ids_)
                for (Player& each : players_)
                    if (each.id == id && each.owner == kPending) each.owner = index;
            std::erase_if(awaited_, [&p](const DplayRosterEntry& e) { return e.order == p.a; });
            SendTo(index, MakePacket(kDplayJoinReply, 1, 0, nullptr, 0, true));
            // What was sent to its players meanwhile follows them now.
            for (auto it = held_.begin(); it != held_.end();) {
                if (OwnedBy(it->to, index)) {
                    SendTo(index, it->packet);
                    it = held_.erase(it);
                } else {
                    ++it;
                }
            }
            if (std::none_of(players_.begin(), players_.end(),
                             [](const Player& each) { return each.owner == kPending; }))
                waiting_ = false;
            TellSuccession();
            break;
        }
        case kDplayPlayerRequest:
            if (c.joined && c.granted != Clock::time_point{} &&
                Clock::now() - c.granted < std::chrono::milliseconds(kDplayRegrantMs))
                c.grantWaits = true; // answered in its turn (the timers)
            else
                Grant(index);
            break;
        case kDplayPlayerDestroyed:
            if (c.joined && OwnedBy(p.a, index)) {
                std::erase_if(players_, [&p](const Player& each) { return each.id == p.a; });
                Announce(DPSYS_DESTROYPLAYERORGROUP, p.a, index);
                TellSuccession();
            }
            break;
        case kDplayData:
            if (c.joined && OwnedBy(p.a, index) && (p.b == DPID_ALLPLAYERS || Known(p.b))) {
                Route(p.a, p.b, packet, index);
                return;
            }
            break;
        default: break;
        }
        enet_packet_destroy(packet);
    }

    // Host: the players an address holds: those of its machines (counting those that went
    // without a word and are not yet timed out, so that a churn of connections holds no more),
    // and after a take-over those kept for machines expected back from it.
    size_t HeldAt(uint32_t host) const {
        return static_cast<size_t>(
            std::count_if(players_.begin(), players_.end(), [&](const Player& each) {
                return each.owner >= 0 ? enet_->peers[each.owner].address.host == host
                                       : each.owner == kPending && each.where == host;
            }));
    }

    // Host: a joined machine asks for a player: it gets one unless it has its one, or its
    // address has its share; else it is refused.
    void Grant(int index) {
        DplayConnection& c = conns_[index];
        ENetPeer* peer = &enet_->peers[index];
        c.grantWaits = false;
        const size_t owned = static_cast<size_t>(
            std::count_if(players_.begin(), players_.end(),
                          [index](const Player& each) { return each.owner == index; }));
        if (!c.joined || owned >= kMaxPlayersPerMachine ||
            HeldAt(peer->address.host) >= kDplayPlayersPerAddress) {
            SendTo(index, MakePacket(kDplayPlayerGranted, 0, 0, nullptr, 0, true));
            return;
        }
        const DPID id = nextId_++;
        // Players already in the session are made known to the newcomer first.
        for (const Player& each : players_)
            if (each.owner != index)
                SendTo(index, MakePacket(kDplaySystem, DPSYS_CREATEPLAYERORGROUP, each.id,
                                         nullptr, 0, true));
        players_.push_back({id, index});
        c.asked = true;
        c.granted = Clock::now();
        admission_.Forgive(peer->address.host); // a machine that joins with a player is forgiven
        SendTo(index, MakePacket(kDplayPlayerGranted, id, 0, nullptr, 0, true));
        Announce(DPSYS_CREATEPLAYERORGROUP, id, index);
        TellSuccession();
    }

    // Host: requests for a next player whose turn has come.
    void GrantInTurn() {
        const auto now = Clock::now();
        for (size_t i = 0; i < kDplayHostPeers; ++i)
            if (conns_[i].grantWaits &&
                now - conns_[i].granted >= std::chrono::milliseconds(kDplayRegrantMs))
                Grant(static_cast<int>(i));
    }

    // Client: what the host said about succession.
    void ReadSuccession(const DplayPacket& p) {
        DplaySuccession s;
        if (!DplayReadSuccession(p, &s)) return;
        order_ = p.a;
        successor_ = p.b;
        successorAddress_ = s.address;
        successorNextId_ = s.nextId;
        for (const DplayRosterEntry& e : s.roster)
            if (e.order == order_ && e.token != 0) token_ = e.token;
        roster_ = std::move(s.roster);
        name_ = std::move(s.name);
    }

    bool IsLocal(DPID id) const {
        return std::any_of(players_.begin(), players_.end(),
                           [id](const Player& p) { return p.id == id && p.owner == kLocal; });
    }
    bool Known(DPID id) const {
        return mode_ != kHost || std::any_of(players_.begin(), players_.end(),
                                             [id](const Player& p) { return p.id == id; });
    }
    DPID FirstLocal() const {
        for (const Player& p : players_)
            if (p.owner == kLocal) return p.id;
        return 0;
    }
    size_t LocalCount() const {
        return static_cast<size_t>(std::count_if(
            players_.begin(), players_.end(), [](const Player& p) { return p.owner == kLocal; }));
    }

    uint32_t refs_ = 1;
    uint32_t source_ = 0; // the address a machine goes out from (network order), 0: any
    bool initialised_ = false;
    std::string host_; // where sessions are looked for

    // The connection's lock: whoever holds it uses the ENet host (taken before `mu_`). The
    // service thread takes it for each round; the game thread only tries it.
    SpinningMutex enetMu_;
    std::vector<Command> direct_; // scratch of the game thread's sends
    std::atomic<Clock::rep> gameRead_{0}; // when the game thread last read the connection
    std::atomic<Clock::rep> unflushed_{0}; // when the oldest send not yet flushed was queued
    std::atomic<Clock::rep> sentAlone_{0}; // when the game thread last sent and flushed at once
    // The lock guards everything below that both threads touch.
    SpinningMutex mu_;
    std::condition_variable_any changed_;
    Mode mode_ = kNone;
    bool stop_ = false;
    std::vector<Player> players_;
    std::deque<Incoming> inbox_;
    std::atomic<size_t> inboxSize_{0};
    std::atomic<bool> open_{false}; // a session is open (or lost, with its notice queued)
    std::atomic<bool> woken_{false};
    std::vector<Command> outbox_;
    bool awaitingGrant_ = false;
    DPID granted_ = 0;
    DPID nextId_ = kFirstPlayerId;
    std::string name_;
    GUID application_ = {};
    GUID instance_ = {};
    uint16_t sessionPort_ = 0;
    DplayConnections conns_;
    // Host: whom it takes and whom it lets go (it lets go through Lost).
    DplayAdmission admission_{&enet_, &conns_,
                              [](void* self, int index) { static_cast<DirectPlay*>(self)->Lost(index); },
                              this};

    // The service thread's own.
    std::thread thread_;
    int wake_ = -1;
    ENetHost* enet_ = nullptr;
    ENetPeer* server_ = nullptr; // client: the connection to the host
    uint32_t serverAddress_ = 0;
    ENetAddress tryAddress_ = {}; // client: where the host it joins, or the next host, is
    bool replace_ = false;       // the ENet host is replaced once the events in hand are done
    ENetHost* next_ = nullptr;
    ENetPeer* nextServer_ = nullptr;
    std::vector<Held> held_; // host: for players still away; client: for a new host
    uint32_t order_ = 0;     // client: its place in the order of joining
    uint64_t token_ = 0;     // client: what it shows a new host to have its players back
    std::vector<DplayRosterEntry> awaited_; // new host: players whose machines may come back
    std::mt19937_64 tokens_{std::random_device{}()};
    uint32_t successor_ = 0; // client: order of the machine that takes over, 0 = none
    uint32_t successorAddress_ = 0;
    uint32_t successorNextId_ = 0;
    std::vector<DplayRosterEntry> roster_;
    std::vector<DplayMachineAddress> addresses_; // client: where the host sees each machine
    uint32_t lastOrder_ = 0; // host: order given to the last machine that joined
    bool waiting_ = false;   // host after a take-over: players are still away
    Clock::time_point rejoinDeadline_;
    Clock::time_point tryAt_;
    uint32_t tries_ = 0;
    std::vector<DPID> ids_; // scratch
    uint32_t countedSent_ = 0; // datagrams of the ENet host already counted
    // Host: the session whose ENet host this thread is reading, and the lock it let go meanwhile
    // (null when it holds it).
    static inline thread_local DirectPlay* admitting_ = nullptr;
    Lock* admitUnlocked_ = nullptr;
};

class Lobby final : public IDirectPlayLobby {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return DPERR_INVALIDPARAMS;
        if (!(iid == IID_IDirectPlayLobby3A) && !(iid == IID_IDirectPlayLobby2A)) {
            *out = nullptr;
            return static_cast<HRESULT>(0x80004002u);
        }
        AddRef();
        *out = this;
        return DP_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (--refs_ > 0) return refs_;
        delete this;
        return 0;
    }
    HRESULT CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, uint32_t count,
                                  void* address, uint32_t* size) override {
        if (!elements || count == 0 || !size) return DPERR_INVALIDPARAMS;
        for (uint32_t i = 0; i < count; ++i)
            if (elements[i].dwDataSize && !elements[i].lpData) return DPERR_INVALIDPARAMS;
        const uint32_t needed = AddressSize(elements, count);
        if (needed == 0) return DPERR_INVALIDPARAMS;
        if (!address || *size < needed) {
            *size = needed;
            return DPERR_BUFFERTOOSMALL;
        }
        DirectPlay::WriteAddress(elements, count, address);
        *size = needed;
        return DP_OK;
    }

private:
    uint32_t refs_ = 1;
};

} // namespace

HRESULT DplaySessionQueryInterface(IDirectPlay* session, REFIID iid, void** out) {
    if (!out) return DPERR_INVALIDPARAMS;
    if (!(iid == IID_IDirectPlay4A) && !(iid == IID_IDirectPlay3A)) {
        *out = nullptr;
        return static_cast<HRESULT>(0x80004002u);
    }
    session->AddRef();
    *out = session;
    return DP_OK;
}

HRESULT DirectPlayCoCreateInstance(REFCLSID clsid, void* outer, uint32_t, REFIID iid, void** out) {
    if (!out) return DPERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return static_cast<HRESULT>(0x80040110u); // no aggregation
    if (clsid == CLSID_DirectPlay) {
        inputlog::StartFromEnvironmentOnce();
        // Tests running the program side by side give it a port of their own (loopback only).
        if (const char* port = std::getenv("MAROVANT_SESSION_PORT"); port && !g_port)
            g_port = uint16_t(std::strtoul(port, nullptr, 10));
        IDirectPlay* dp = new DirectPlay;
        if (inputlog::Recording() || inputlog::Replaying()) dp = DplayLogWrap(dp);
        HRESULT res = dp->QueryInterface(iid, out);
        dp->Release();
        return res;
    }
    if (clsid == CLSID_DirectPlayLobby) {
        auto* lobby = new Lobby;
        HRESULT res = lobby->QueryInterface(iid, out);
        lobby->Release();
        return res;
    }
    return static_cast<HRESULT>(0x80040154u); // class not registered
}

void PlatformDplaySetSourceAddress(const char* address) {
    ENetAddress a = {};
    t_source = address && enet_address_set_host_ip(&a, address) == 0 ? a.host : 0;
}

void PlatformDplaySetPort(uint16_t port) {
    g_port = port;
}

uint64_t PlatformDplayDatagramsSent() {
    return g_datagrams.load();
}

uint32_t PlatformDplayWaitCount() {
    return g_waits.load();
}

uint16_t PlatformDplayFreePort() {
    // Free now, and below the range the system hands out to sockets bound to no port in
    // particular (every client's socket on the machine, the test's own peers among them), so that
    // none of those takes it before the session is hosted on it.
    uint32_t lowest = 0;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        unsigned from = 0, to = 0;
        if (std::fscanf(range, "%u %u", &from, &to) == 2 && from <= 65535) lowest = from;
        std::fclose(range);
    }
    constexpr uint32_t kFirst = 10000;
    const auto freeNow = [](uint16_t port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return uint16_t(0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        socklen_t n = sizeof a;
        uint16_t got = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            got = ntohs(a.sin_port);
        close(fd);
        return got;
    };
    if (lowest > kFirst + 1000) {
        // From a random place in the range, so that tests picking at once pick apart.
        const uint32_t span = lowest - kFirst;
        std::random_device random;
        const uint32_t start = random() % span;
        for (uint32_t i = 0; i < span; ++i)
            if (uint16_t port = freeNow(uint16_t(kFirst + (start + i) % span))) return port;
    }
    return freeNow(0);
}
