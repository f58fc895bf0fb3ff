// Raw datagrams at a hosted session's port, as any machine on the network can send them: the
// host looks at each before its connection layer gives it a slot (to keep half-open connections
// from crowding joiners out). Each input is a series of datagrams, each a two-byte length and
// that many bytes, sent from one socket as they stand. Whatever arrives, nothing reads or writes
// out of bounds and the host goes on.
#include "fuzz/dplay_host.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

using namespace dplayfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = Hosted();
    if (!s.up) return 0;
    static ENetSocket sender = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sender == ENET_SOCKET_NULL) return 0;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
        at += 2;
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(data + at);
        buffer.dataLength = length;
        enet_socket_send(sender, &s.address, &buffer, 1);
        at += length;
    }
    // The host reads what came, on its game thread's reads and its service thread.
    const auto end = FuzzClock::now() + std::chrono::milliseconds(3);
    while (FuzzClock::now() < end) Take(s);
    return 0;
}
