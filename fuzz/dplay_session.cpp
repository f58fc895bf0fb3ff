// The session service as a peer machine reaches it: a session is hosted once per process on a
// loopback port, and each input is what one connection sends it. The first byte says what the
// connection asks for when it comes (a query, to join, to rejoin) and whether it first joins
// properly; the rest is a series of packets, each a two-byte length (the top bit: unreliable)
// and that many bytes, sent as they stand. The host takes every message it is given meanwhile.
// Whatever arrives, nothing reads or writes out of bounds and the host goes on.
#include "platform/dplay/dplay.h"
#include "platform/dplay/dplay_packet.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What a connection asks for, in its connect data.
constexpr enet_uint32 kAsks[4] = {0x51555259, 0x4A4F494E, 0x524A4E53, 0};

struct Session {
    IDirectPlay* dp = nullptr;
    ENetAddress address = {};
    GUID instance = {};
    std::vector<uint8_t> taken;
    bool up = false;
};

int TakeTcp(const GUID* provider, void* connection, uint32_t size, const DPNAME*, uint32_t, void* out) {
    if (!(*provider == DPSPGUID_TCPIP)) return 1;
    auto* bytes = static_cast<const uint8_t*>(connection);
    static_cast<std::vector<uint8_t>*>(out)->assign(bytes, bytes + size);
    return 0;
}

int TakeInstance(const DPSESSIONDESC2* desc, uint32_t*, uint32_t, void* out) {
    if (desc) *static_cast<GUID*>(out) = desc->guidInstance;
    return 0;
}

IDirectPlay* Open(const std::vector<uint8_t>& connection) {
    void* object = nullptr;
    if (DirectPlayCoCreateInstance(CLSID_DirectPlay, nullptr, 1, IID_IDirectPlay4A, &object) != DP_OK)
        return nullptr;
    auto* dp = static_cast<IDirectPlay*>(object);
    if (dp->InitializeConnection(connection.data(), 0) != DP_OK) {
        dp->Release();
        return nullptr;
    }
    return dp;
}

Session& Hosted() {
    static Session s;
    static bool tried = false;
    if (tried) return s;
    tried = true;
    if (enet_initialize() != 0) return s;
    const uint16_t port = PlatformDplayFreePort();
    if (port == 0) return s;
    PlatformDplaySetPort(port);
    void* object = nullptr;
    if (DirectPlayCoCreateInstance(CLSID_DirectPlay, nullptr, 1, IID_IDirectPlay4A, &object) != DP_OK)
        return s;
    std::vector<uint8_t> connection;
    static_cast<IDirectPlay*>(object)->EnumConnections(nullptr, TakeTcp, &connection, 0);
    static_cast<IDirectPlay*>(object)->Release();
    if (connection.empty()) return s;
    s.dp = Open(connection);
    DPSESSIONDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.lpszSessionNameA = "reef";
    DPID player = 0;
    if (!s.dp || s.dp->Open(&desc, DPOPEN_CREATE) != DP_OK ||
        s.dp->CreatePlayer(&player, nullptr, nullptr, nullptr, 0, 0) != DP_OK)
        return s;
    // The session's instance, as a machine looking for it finds it.
    if (IDirectPlay* finder = Open(connection)) {
        DPSESSIONDESC2 any = {};
        any.dwSize = sizeof any;
        finder->EnumSessions(&any, 0, TakeInstance, &s.instance, 0);
        finder->Release();
    }
    enet_address_set_host(&s.address, "127.0.0.1");
    s.address.port = port;
    s.taken.resize(kDplayMaxMessage);
    s.up = true;
    return s;
}

// The host takes every message waiting for it.
void Take(Session& s) {
    for (int i = 0; i < 4096; ++i) {
        DPID from = 0, to = 0;
        uint32_t size = static_cast<uint32_t>(s.taken.size());
        if (s.dp->Receive(&from, &to, DPRECEIVE_ALL, s.taken.data(), &size) != DP_OK) break;
    }
}

// Services the connection for `ms` milliseconds, letting the host take what it was given.
void Run(Session& s, ENetHost* client, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    ENetEvent ev;
    while (Clock::now() < end) {
        while (enet_host_service(client, &ev, 1) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        Take(s);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = Hosted();
    if (!s.up || size == 0) return 0;
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!client) return 0;
    ENetPeer* peer = enet_host_connect(client, &s.address, 2, kAsks[data[0] & 3]);
    const auto end = Clock::now() + std::chrono::milliseconds(500);
    while (peer && peer->state != ENET_PEER_STATE_CONNECTED && Clock::now() < end)
        Run(s, client, 1);
    if (peer && peer->state == ENET_PEER_STATE_CONNECTED) {
        if (data[0] & 4) {
            uint8_t join[kDplayPacketHeader + sizeof(GUID)];
            DplayWriteHeader(join, kDplayJoinRequest, 0, 0);
            std::memcpy(join + kDplayPacketHeader, &s.instance, sizeof(GUID));
            enet_peer_send(peer, 0, enet_packet_create(join, sizeof join, ENET_PACKET_FLAG_RELIABLE));
            if (data[0] & 8) {
                uint8_t ask[kDplayPacketHeader];
                DplayWriteHeader(ask, kDplayPlayerRequest, 0, 0);
                enet_peer_send(peer, 0, enet_packet_create(ask, sizeof ask, ENET_PACKET_FLAG_RELIABLE));
            }
        }
        for (size_t at = 1; at + 2 <= size;) {
            const uint16_t word = uint16_t(data[at] | data[at + 1] << 8);
            at += 2;
            const size_t length = std::min<size_t>(word & 0x7FFF, size - at);
            const bool reliable = !(word & 0x8000);
            if (length > 0)
                enet_peer_send(peer, reliable ? 0 : 1,
                               enet_packet_create(data + at, length,
                                                  reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
            at += length;
        }
        enet_host_flush(client);
        Run(s, client, 20);
    }
    if (peer) enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    Take(s);
    return 0;
}
