// Sessions on the loopback network, each machine going out from an address of its own.
#include "platform/dplay/dplay.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "platform/dplay/dplay_admission.h"
#include "platform/dplay/dplay_packet.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace dplay_test {

using Clock = std::chrono::steady_clock;

IDirectPlay* NewSession(const char* source) {
    PlatformDplaySetSourceAddress(source);
    void* out = nullptr;
    const HRESULT made =
        DirectPlayCoCreateInstance(CLSID_DirectPlay, nullptr, 1, IID_IDirectPlay4A, &out);
    PlatformDplaySetSourceAddress(nullptr);
    if (made != DP_OK) return nullptr;
    auto* dp = static_cast<IDirectPlay*>(out);
    DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), &DPSPGUID_TCPIP},
                                     {DPAID_INet, 10, "127.0.0.1"}};
    std::vector<uint8_t> connection(128);
    uint32_t size = uint32_t(connection.size());
    void* lobby = nullptr;
    if (DirectPlayCoCreateInstance(CLSID_DirectPlayLobby, nullptr, 1, IID_IDirectPlayLobby3A,
                                   &lobby) != DP_OK ||
        static_cast<IDirectPlayLobby*>(lobby)->CreateCompoundAddress(e, 2, connection.data(),
                                                                     &size) != DP_OK ||
        dp->InitializeConnection(connection.data(), 0) != DP_OK) {
        if (lobby) static_cast<IDirectPlayLobby*>(lobby)->Release();
        dp->Release();
        return nullptr;
    }
    static_cast<IDirectPlayLobby*>(lobby)->Release();
    return dp;
}

int KeepInstance(const DPSESSIONDESC2* desc, uint32_t*, uint32_t, void* context) {
    if (desc) *static_cast<GUID*>(context) = desc->guidInstance;
    return 1;
}

// A machine from `source` looks for the session (the few times a new host may take to bind its
// port), joins it and asks for a player: the answer to that, or the failure before it.
struct Joiner {
    IDirectPlay* dp = nullptr;
    DPID id = 0;
    GUID instance = {};
    HRESULT Join(const char* source) {
        dp = NewSession(source);
        if (!dp) return DPERR_GENERIC;
        DPSESSIONDESC2 desc = {};
        desc.dwSize = sizeof desc;
        for (int look = 0; look < 5 && desc.guidInstance == GUID{}; ++look)
            dp->EnumSessions(&desc, 0, KeepInstance, &desc.guidInstance, 0);
        instance = desc.guidInstance;
        if (instance == GUID{}) return DPERR_NOSESSIONS;
        if (const HRESULT opened = dp->Open(&desc, DPOPEN_JOIN); opened != DP_OK) return opened;
        return dp->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0);
    }
    void Leave() {
        if (dp) dp->Release();
        dp = nullptr;
    }
    ~Joiner() { Leave(); }
};

// Takes what a session has for its game until `done` says so or the wait ends.
template <class Done> bool ReceiveUntil(IDirectPlay* dp, Done done, int seconds = 10) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<uint8_t> buffer(256);
    while (Clock::now() < end) {
        DPID from = 0, to = 0;
        uint32_t size = uint32_t(buffer.size());
        if (dp->Receive(&from, &to, DPRECEIVE_ALL, buffer.data(), &size) == DP_OK) {
            if (done(from, buffer.data(), size)) return true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return false;
}

// A machine that speaks the session's packets itself, so that the test says when it comes back
// to a session's new host, and from where.
struct RawMachine {
    uint16_t port = 0;
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    uint32_t order = 0;
    uint64_t token = 0;
    DPID player = 0;

    ~RawMachine() { Drop(); }
    void Drop() {
        if (host) enet_host_destroy(host);
        host = nullptr;
        peer = nullptr;
    }

    // Connects from `source` to the session's port, asking for `what`.
    bool Connect(const char* source, enet_uint32 what) {
        Drop();
        ENetAddress own = {}, to = {};
        enet_address_set_host_ip(&own, source);
        own.port = ENET_PORT_ANY;
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        host = enet_host_create(&own, 1, 2, 0, 0);
        peer = host ? enet_host_connect(host, &to, 2, what) : nullptr;
        return peer && Await(ENET_EVENT_TYPE_CONNECT, 0, nullptr);
    }
    void Send(uint32_t type, uint32_t a, const std::vector<uint8_t>& body = {}) {
        std::vector<uint8_t> bytes(kDplayPacketHeader + body.size());
        DplayWriteHeader(bytes.data(), type, a, 0);
        if (!body.empty()) std::memcpy(bytes.data() + kDplayPacketHeader, body.data(), body.size());
        enet_peer_send(peer, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    // Services the connection until an event of `type` (a packet of `packetType`, whose `a` is
    // kept) comes, reading what the host says about succession on the way.
    bool Await(ENetEventType type, uint32_t packetType, uint32_t* a, int ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        ENetEvent ev;
        while (host && Clock::now() < end) {
            if (enet_host_service(host, &ev, 5) <= 0) continue;
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) {
                if (ev.type == type) return true;
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) return false;
                continue;
            }
            DplayPacket p;
            bool match = false;
            if (DplayDecodePacket(ev.packet->data, ev.packet->dataLength, &p)) {
                DplaySuccession s;
                if (DplayReadSuccession(p, &s)) {
                    order = p.a;
                    for (const DplayRosterEntry& e : s.roster)
                        if (e.order == order && e.token) token = e.token;
                }
                match = type == ENET_EVENT_TYPE_RECEIVE && p.type == packetType;
                if (match && a) *a = p.a;
            }
            enet_packet_destroy(ev.packet);
            if (match) return true;
        }
        return false;
    }
    void Pump() { Await(ENET_EVENT_TYPE_NONE, 0, nullptr, 1); }

    // Joins from `source` and is granted a player.
    bool JoinWithPlayer(const char* source, const GUID& instance) {
        uint32_t accepted = 0;
        if (!Connect(source, kDplayConnectJoin)) return false;
        Send(kDplayJoinRequest, 0,
             std::vector<uint8_t>((const uint8_t*)&instance, (const uint8_t*)&instance + 16));
        if (!Await(ENET_EVENT_TYPE_RECEIVE, kDplayJoinReply, &accepted) || accepted != 1)
            return false;
        Send(kDplayPlayerRequest, 0);
        if (!Await(ENET_EVENT_TYPE_RECEIVE, kDplayPlayerGranted, &player) || player == 0)
            return false;
        // The roster that names its player carries its token.
        while (!token)
            if (!Await(ENET_EVENT_TYPE_RECEIVE, kDplaySuccession, nullptr)) return false;
        return true;
    }
    // Comes back from `source` to the host that took over, with its token and its player:
    // whether the host takes it.
    bool Rejoin(const char* source, const GUID& instance) {
        uint32_t accepted = 0;
        if (!Connect(source, kDplayConnectRejoin)) return false;
        std::vector<uint8_t> body(kDplayRejoinHead + 4);
        std::memcpy(body.data(), &instance, sizeof instance);
        DplayPutU64(body.data() + 16, token);
        DplayPutU32(body.data() + 24, 1);
        DplayPutU32(body.data() + 28, player);
        Send(kDplayRejoin, order, body);
        return Await(ENET_EVENT_TYPE_RECEIVE, kDplayJoinReply, &accepted) && accepted == 1;
    }
};

// One address's three machines hold its share of a session; its host leaves, and the machine that
// takes over keeps their players for them. Meanwhile the address opens more connections, and a
// second address fills its own share and has one of the first address's machines come back from
// it. The first address holds no more than its three all along, the second no more than its
// own, the three come back from their address, and honest machines from other addresses keep or
// get their places, during the wait for the others and after it.
TEST(DplaySession, OneAddressHoldsItsShareAfterTheHostLeaves) {
    ASSERT_EQ(kDplayPlayersPerAddress, 3u);
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    PlatformDplaySetPort(port);
    constexpr const char* kHostile = "127.0.0.9";
    constexpr const char* kSecond = "127.0.0.10";

    IDirectPlay* first = NewSession("127.0.0.1");
    ASSERT_NE(first, nullptr);
    DPSESSIONDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.lpszSessionNameA = "reef";
    ASSERT_EQ(first->Open(&desc, DPOPEN_CREATE), DP_OK);
    DPID firstPlayer = 0;
    ASSERT_EQ(first->CreatePlayer(&firstPlayer, nullptr, nullptr, nullptr, 0, 0), DP_OK);

    // The successor (first to join), an honest machine, and the hostile address's three.
    Joiner heir, honest;
    ASSERT_EQ(heir.Join("127.0.0.2"), DP_OK);
    ASSERT_EQ(honest.Join("127.0.0.3"), DP_OK);
    RawMachine hostile[3];
    for (RawMachine& m : hostile) {
        m.port = port;
        ASSERT_TRUE(m.JoinWithPlayer(kHostile, heir.instance));
    }
    Joiner fourth;
    EXPECT_EQ(fourth.Join(kHostile), DPERR_CANTADDPLAYER) << "the address has its share";
    fourth.Leave();

    // The successor has heard all the host said about the others once a word the host sends
    // after the last of them reaches it.
    int created = 0;
    ASSERT_TRUE(ReceiveUntil(first, [&](DPID from, const uint8_t* data, uint32_t) {
        uint32_t type = 0;
        std::memcpy(&type, data, 4);
        return from == DPID_SYSMSG && type == DPSYS_CREATEPLAYERORGROUP && ++created == 5;
    }));
    ASSERT_EQ(first->Send(firstPlayer, heir.id, DPSEND_GUARANTEED, "last", 4), DP_OK);
    ASSERT_TRUE(ReceiveUntil(heir.dp, [](DPID, const uint8_t* data, uint32_t size) {
        return size == 4 && std::memcmp(data, "last", 4) == 0;
    }));

    first->Release(); // the host leaves
    ASSERT_TRUE(ReceiveUntil(heir.dp, [](DPID from, const uint8_t* data, uint32_t) {
        uint32_t type = 0;
        std::memcpy(&type, data, 4);
        return from == DPID_SYSMSG && type == DPSYS_HOST;
    })) << "the successor does not take over";

    // Newcomers from `source`; those refused leave at once. The machines back with the new
    // host answer it meanwhile.
    std::vector<Joiner> newcomers(9);
    size_t next = 0;
    int backFromHostile = 0;
    auto join = [&](const char* source) {
        for (int i = 0; i < backFromHostile; ++i)
            hostile[i].Pump();
        Joiner& j = newcomers.at(next++);
        const HRESULT r = j.Join(source);
        EXPECT_NE(r, DPERR_NOSESSIONS) << "the new host is not found";
        if (r != DP_OK) j.Leave();
        return r == DP_OK ? 1 : 0;
    };

    // While the hostile machines are awaited: the address gets no more places; an honest
    // newcomer does, and the second address its share.
    int hostileHeld = 0, secondHeld = 0;
    for (int i = 0; i < 3; ++i)
        hostileHeld += join(kHostile);
    EXPECT_EQ(join("127.0.0.4"), 1) << "an honest newcomer gets no place";
    for (int i = 0; i < 3; ++i)
        secondHeld += join(kSecond);
    EXPECT_EQ(secondHeld, 3);

    // A hostile machine coming back from the second address would take it past its share; from
    // its own, each has its place back.
    if (hostile[0].Rejoin(kSecond, heir.instance)) {
        ++secondHeld;
        ADD_FAILURE() << "a reclaim took an address past its share";
    }
    for (RawMachine& m : hostile) {
        const bool back = m.Rejoin(kHostile, heir.instance);
        EXPECT_TRUE(back) << "a machine that held a place lost it";
        backFromHostile += back ? 1 : 0;
        hostileHeld += back ? 1 : 0;
    }

    // The honest machine came back too: its word reaches the new host.
    ASSERT_EQ(honest.dp->Send(honest.id, heir.id, DPSEND_GUARANTEED, "back", 4), DP_OK);
    EXPECT_TRUE(ReceiveUntil(heir.dp, [&](DPID from, const uint8_t* data, uint32_t size) {
        return from == honest.id && size == 4 && std::memcmp(data, "back", 4) == 0;
    })) << "the honest machine lost its place";

    // With everyone back: still nothing more for the address, a place for an honest newcomer.
    hostileHeld += join(kHostile);
    EXPECT_EQ(join("127.0.0.5"), 1) << "an honest newcomer gets no place";
    std::printf("places held by the hostile address: %d, by the second address: %d\n", hostileHeld,
                secondHeld);
    EXPECT_LE(hostileHeld, 3);
    EXPECT_LE(secondHeld, 3);

    for (Joiner& j : newcomers)
        j.Leave();
    for (RawMachine& m : hostile)
        m.Drop();
    honest.Leave();
    heir.Leave();
    PlatformDplaySetPort(0);
}

} // namespace dplay_test
