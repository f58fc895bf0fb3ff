// Header-only: a machine of the game's sessions on 127.0.0.1 that a test drives itself, on the
// Network component: it hosts or joins the game's sessions (found by the game's application id)
// and sends game messages as a peer does.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/core/framework.h"
#include "framework/network/network.h"

namespace session_machine {

// The game's application id, by which its sessions are found.
inline constexpr VkGuid kGame = {0x2A717401, 0xAAD5, 0x11D2, {0xBE, 0x85, 0x00, 0x60, 0x08, 0x51, 0x3E, 0x1D}};

// A Network component on TCP/IP to 127.0.0.1 that hands what it receives to `callBack`, with
// the layer's timeout `timeoutMs` when given; null when it cannot be made or opened.
inline IVkNetwork* Open(VkNetMessageCallBack callBack, uint32_t timeoutMs = 0) {
    void* object = nullptr;
    if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) < 0) return nullptr;
    auto* n = static_cast<IVkNetwork*>(object);
    n->SetMessageCallBack(callBack);
    n->SetApplicationGuid(&kGame);
    if (timeoutMs) n->SetOption(kVkNetOptionTimeout, &timeoutMs);
    if (n->Initialise() != VK_OK || n->SelectService(kVkServiceTcpIp) != VK_OK ||
        n->SetOption(kVkNetOptionTcpAddress, const_cast<char*>("127.0.0.1")) != VK_OK ||
        n->OpenService(kVkServiceTcpIp) != VK_OK) {
        n->Release();
        return nullptr;
    }
    return n;
}

// Sends `payload` from `from` to `to` (0: to all), guaranteed.
inline VkResult Send(IVkNetwork* n, uint32_t from, uint32_t to, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> block(kVkNetHeaderSize + payload.size());
    auto* m = reinterpret_cast<VkNetMessage*>(block.data());
    *m = {kVkNetHeaderWord, from, to, uint32_t(block.size()), nullptr};
    std::memcpy(block.data() + kVkNetHeaderSize, payload.data(), payload.size());
    return to ? n->Send(m, 1) : n->SendToAll(m, 1);
}

} // namespace session_machine
