// The session service as a peer machine reaches it: a session is hosted once per process on a
// loopback port, and each input is what one connection sends it. The first byte says what the
// connection asks for when it comes (a query, to join, to rejoin) and whether it first joins
// properly; the rest is a series of packets, each a two-byte length (the top bit: unreliable)
// and that many bytes, sent as they stand. The host takes every message it is given meanwhile.
// Whatever arrives, nothing reads or writes out of bounds and the host goes on.
#include "fuzz/dplay_host.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace dplayfuzz;

namespace {

// What a connection asks for, in its connect data.
constexpr enet_uint32 kAsks[4] = {0x51555259, 0x4A4F494E, 0x524A4E53, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = Hosted();
    if (!s.up || size == 0) return 0;
    ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!client) return 0;
    ENetPeer* peer = enet_host_connect(client, &s.address, 2, kAsks[data[0] & 3]);
    const auto end = FuzzClock::now() + std::chrono::milliseconds(500);
    while (peer && peer->state != ENET_PEER_STATE_CONNECTED && FuzzClock::now() < end)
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
