// A session hosted once per fuzzing process on a loopback port, as a peer machine reaches it,
// and the host's taking of every message it is given.
#pragma once

#include "platform/dplay/dplay.h"
#include "platform/dplay/dplay_packet.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <vector>


namespace dplayfuzz {

using FuzzClock = std::chrono::steady_clock;

// Sets up a DirectPlay host on first use and keeps it for later inputs. Hosted finds the TCP/IP
// connection data, opens the session with one player and records the address that clients send to;
// up becomes true only after those steps succeed, so callers test it first. Take then empties the
// host's queue, and Run alternates it with servicing an ENet client.
struct Session {
    IDirectPlay* dp = nullptr;
    ENetAddress address = {};
    GUID instance = {};
    std::vector<uint8_t> taken;
    bool up = false;
};

// Returning 1 moves the enumeration on past other providers and 0 ends it at TCP/IP, so the output
// vector stays empty when that provider is not offered.
inline int TakeTcp(const GUID* provider, void* connection, uint32_t size, const DPNAME*, uint32_t, void* out) {
    if (!(*provider == DPSPGUID_TCPIP)) return 1;
    auto* bytes = static_cast<const uint8_t*>(connection);
    static_cast<std::vector<uint8_t>*>(out)->assign(bytes, bytes + size);
    return 0;
}

// A null desc reports a timed-out search and leaves the GUID as it was. Either way 0 ends the
// search, so the first session found is the one kept.
inline int TakeInstance(const DPSESSIONDESC2* desc, uint32_t*, uint32_t, void* out) {
    if (desc) *static_cast<GUID*>(out) = desc->guidInstance;
    return 0;
}

inline IDirectPlay* Open(const std::vector<uint8_t>& connection) {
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

inline Session& Hosted() {
    static Session s;
    static bool tried = false;
    if (tried) return s;
    // Set before the work starts, so a failed setup is not repeated for every input; later calls
    // get the same session with up still false.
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
        // If nothing is found, instance stays all zero and the session still comes up.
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
inline void Take(Session& s) {
    for (int i = 0; i < 4096; ++i) {
        DPID from = 0, to = 0;
        // Receive overwrites size with the message's length, so the full capacity is restored on
        // each pass.
        uint32_t size = static_cast<uint32_t>(s.taken.size());
        if (s.dp->Receive(&from, &to, DPRECEIVE_ALL, s.taken.data(), &size) != DP_OK) break;
    }
}

// Services the connection for `ms` milliseconds, letting the host take what it was given.
inline void Run(Session& s, ENetHost* client, int ms) {
    const auto end = FuzzClock::now() + std::chrono::milliseconds(ms);
    ENetEvent ev;
    while (FuzzClock::now() < end) {
        // Waits up to 1 ms for an event and goes on while events keep coming. The deadline is
        // tested only between such bursts, so a call can outlast ms. Received packets belong to
        // the caller and would leak if not destroyed.
        while (enet_host_service(client, &ev, 1) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        Take(s);
    }
}

} // namespace dplayfuzz
