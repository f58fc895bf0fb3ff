// A joining machine takes what the network says: here every answer of the session service (the
// sessions found, the players made, the message counts, the messages received with their sizes)
// comes from the input, given to the platform's session object as a replay gives recorded
// answers, while a Network component over the session transport looks for sessions, joins the
// first, makes its player and polls as the game does. The input is a series of answers, each a
// length byte and that many bytes (a call byte, a result, the call's fields). Whatever the
// answers, nothing reads or writes out of bounds, and the game's callback gets only messages
// whose every byte it may read.
#include "framework/core/framework.h"
#include "framework/network/network.h"
#include "framework/network/transport.h"
#include "fuzz/framework_start.h"
#include "platform/win32/inputlog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

volatile uint8_t g_last;

// Reads every byte the message says it has, last to first.
int32_t ReadAll(VkNetMessage* m) {
    for (uint32_t i = m->length; i > 0; --i)
        g_last = m->payload[i - 1];
    return 0;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// An input recording holding the answers as session-call events.
std::vector<uint8_t> Recording(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out = {'M', 'V', 'I', 'R', 1, 0, 1, 0};
    Put32(out, 100000);
    for (size_t at = 0; at < size;) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        out.push_back(7);
        Put32(out, uint32_t(take));
        out.insert(out.end(), data + at, data + at + take);
        at += take;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzStartMediaFramework()) return 0;
    const std::vector<uint8_t> recording = Recording(data, size);
    if (!PlatformStartInputReplayFromMemory(recording.data(), recording.size())) return 0;
    void* object = nullptr;
    if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) < 0) {
        PlatformStopInputLog();
        return 0;
    }
    auto* net = static_cast<IVkNetwork*>(object);
    if (VkCreateInstance(CLSID_VkDx6Transport, nullptr, 0, IID_IVkTransport, &object) >= 0) {
        auto* transport = static_cast<IVkTransport*>(object);
        transport->AddRef(); // the component takes over one reference
        uint32_t timeout = 0;
        net->SetOption(kVkNetOptionTimeout, &timeout);
        uint32_t sessions = 0, local = 0, player = 0;
        if (net->SetOption(kVkNetOptionTransport, transport) == VK_OK &&
            net->OpenService(kVkServiceTcpIp) == VK_OK && net->EnumSessions(&sessions) == VK_OK &&
            sessions > 0) {
            void* desc = nullptr;
            net->GetSessionDesc(0, &desc);
            if (desc && net->JoinSession(static_cast<const char*>(desc), &local) == VK_OK) {
                net->SetMessageCallBack(ReadAll);
                net->CreatePlayer(local, &player, 8);
                for (int i = 0; i < 16 && PlatformInputReplayEventsLeft() > 0; ++i)
                    net->Poll();
                net->CloseSession();
            }
        }
        net->Release();
        transport->Release();
    } else {
        net->Release();
    }
    PlatformStopInputLog();
    return 0;
}
