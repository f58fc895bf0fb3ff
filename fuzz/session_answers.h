// Shared by the session fuzz targets: the input is a series of answers of the session service,
// each a length byte and that many bytes (a call byte, a result, the call's fields, as the input
// log stores session calls); they are given to the platform's session object as a replay gives
// recorded answers. The game's callback is a stand-in that reads every byte it is given.
#pragma once

#include "framework/core/framework.h"
#include "framework/network/network.h"
#include "framework/network/transport.h"
#include "fuzz/framework_start.h"
#include "platform/win32/inputlog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace session_answers {

inline volatile uint8_t g_last;

// Reads every byte the message says it has, last to first.
inline int32_t ReadAll(VkNetMessage* m) {
    for (uint32_t i = m->length; i > 0; --i)
        g_last = m->payload[i - 1];
    return 0;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// An input recording holding the answers as session-call events.
inline std::vector<uint8_t> Recording(const uint8_t* data, size_t size) {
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

// Starts replaying the input's answers, then makes a Network component over the session
// transport, waiting for nothing, with its TCP/IP service open, and runs `use` on it; everything
// is released and the replay stopped afterwards.
template <typename F> void WithSession(const uint8_t* data, size_t size, F&& use) {
    if (!FuzzStartMediaFramework()) return;
    const std::vector<uint8_t> recording = Recording(data, size);
    if (!PlatformStartInputReplayFromMemory(recording.data(), recording.size())) return;
    void* object = nullptr;
    if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) >= 0) {
        auto* net = static_cast<IVkNetwork*>(object);
        if (VkCreateInstance(CLSID_VkDx6Transport, nullptr, 0, IID_IVkTransport, &object) >= 0) {
            auto* transport = static_cast<IVkTransport*>(object);
            transport->AddRef(); // the component takes over one reference
            uint32_t timeout = 0;
            net->SetOption(kVkNetOptionTimeout, &timeout);
            if (net->SetOption(kVkNetOptionTransport, transport) == VK_OK &&
                net->OpenService(kVkServiceTcpIp) == VK_OK)
                use(net);
            transport->Release();
        }
        net->Release();
    }
    PlatformStopInputLog();
}

// Polls while answers are left, at most `times` times.
inline void PollAnswers(IVkNetwork* net, int times) {
    for (int i = 0; i < times && PlatformInputReplayEventsLeft() > 0; ++i)
        net->Poll();
}

} // namespace session_answers
