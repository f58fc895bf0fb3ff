// A machine of a network session for the multi-process tests, driven line by line on its
// standard input; every command is answered with one line on its standard output. It uses the
// Network component over the category's transport, as the game does, or (as "hostile") a bare
// transport that sends forged layer messages. It ends by itself on "quit", when its input
// closes, or after kLifetimeMs.
#include "framework/core/framework.h"
#include "framework/network/network.h"
#include "platform/dplay/dplay.h"
#include "platform/dplay/dplay_packet.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLifetimeMs = 60000;
constexpr uint32_t kBurstType = 20;
constexpr uint32_t kPingType = 21;

IVkNetwork* g_net = nullptr;
IVkTransport* g_bare = nullptr; // hostile mode
uint32_t g_local = 0;
bool g_polling = true;
bool g_lost = false;

// What arrived of bursts: count, whether in order and intact, and repeats.
uint32_t g_got = 0, g_next = 0, g_bad = 0, g_pings = 0;

uint8_t Pattern(uint32_t seq, uint32_t i) {
    return static_cast<uint8_t>(seq * 31 + i * 7 + (i >> 8));
}

int32_t OnMessage(VkNetMessage* m) {
    if (m->length < 8) return 0;
    const uint32_t type = VkNetGetU32(m->payload);
    if (type == kPingType) ++g_pings;
    if (type != kBurstType) return 0;
    const uint32_t seq = VkNetGetU32(m->payload + 4);
    if (seq != g_next) ++g_bad;
    g_next = seq + 1;
    for (uint32_t i = 8; i < m->length; ++i)
        if (m->payload[i] != Pattern(seq, i)) {
            ++g_bad;
            break;
        }
    ++g_got;
    return 0;
}

bool OpenNetwork() {
    void* object = nullptr;
    if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) < 0) return false;
    g_net = static_cast<IVkNetwork*>(object);
    g_net->SetMessageCallBack(OnMessage);
    uint32_t timeout = 8000;
    g_net->SetOption(kVkNetOptionTimeout, &timeout);
    return g_net->Initialise() == VK_OK && g_net->SelectService(kVkServiceTcpIp) == VK_OK &&
           g_net->SetOption(kVkNetOptionTcpAddress, const_cast<char*>("127.0.0.1")) == VK_OK &&
           g_net->OpenService(kVkServiceTcpIp) == VK_OK;
}

std::string Host(uint16_t port) {
    if (port == 0) port = PlatformDplayFreePort();
    PlatformDplaySetPort(port);
    uint32_t player = 0;
    if (!OpenNetwork() || g_net->HostSession("reef", &g_local) != VK_OK ||
        g_net->CreatePlayer(g_local, &player, 0) != VK_OK)
        return "fail";
    return "ok " + std::to_string(g_local) + " " + std::to_string(player) + " " +
           std::to_string(port);
}

std::string Join(uint16_t port) {
    PlatformDplaySetPort(port);
    uint32_t player = 0, count = 0;
    void* entry = nullptr;
    if (!OpenNetwork()) return "fail to open";
    if (g_net->EnumSessions(&count) != VK_OK || count == 0 ||
        g_net->GetSessionDesc(0, &entry) != VK_OK)
        return "fail to find";
    if (g_net->JoinSession(static_cast<char*>(entry), &g_local) != VK_OK) return "fail to join";
    if (g_net->CreatePlayer(g_local, &player, 0) != VK_OK) return "fail to get a player";
    return "ok " + std::to_string(g_local) + " " + std::to_string(player);
}

// A bare transport in the session, with a transport player of its own and no layer above it.
std::string Hostile(uint16_t port) {
    PlatformDplaySetPort(port);
    void* object = nullptr;
    if (VkCreateInstance(CLSID_VkDx6Transport, nullptr, 0, IID_IVkTransport, &object) < 0)
        return "fail";
    g_bare = static_cast<IVkTransport*>(object);
    uint32_t count = 0;
    if (g_bare->Start() != VK_OK || g_bare->SetOption(1, const_cast<char*>("127.0.0.1")) != VK_OK ||
        g_bare->OpenService(kVkServiceTcpIp) != VK_OK || g_bare->EnumSessions(&count) != VK_OK ||
        g_bare->JoinSession("reef") != VK_OK || g_bare->CreatePlayer(&g_local) != VK_OK)
        return "fail";
    return "ok " + std::to_string(g_local);
}

VkResult SendWords(uint32_t to, std::vector<uint32_t> words, size_t bytes) {
    std::vector<uint8_t> payload(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        VkNetPutU32(payload.data() + 4 * i, words[i]);
    payload.resize(bytes);
    VkNetMessage m = {kVkNetHeaderWord, g_local, to, static_cast<uint32_t>(payload.size()),
                      payload.data()};
    return to ? g_bare->Send(&m, 1) : g_bare->SendToAll(&m, 1);
}

// Layer messages no honest peer sends, to everyone and to the host: a host announcement, the
// removal of another's player, a player added, player lists (one of 6 bytes), a newcomer.
std::string Forge(uint32_t host, uint32_t victim) {
    for (uint32_t to : {0u, host}) {
        SendWords(to, {kVkNetHostAnnounce, 999}, 8);
        SendWords(to, {kVkNetPlayerRemoved, victim}, 8);
        SendWords(to, {kVkNetPlayerAdded, 77, g_local}, 12);
        SendWords(to, {kVkNetPlayerList, 0}, 6);
        SendWords(to, {kVkNetPlayerList, 77, g_local}, 12);
        SendWords(to, {kVkNetNewcomer, 0}, 8);
    }
    // Last, a game message: once it is seen, everything before it has been handled.
    SendWords(0, {kPingType, 0}, 8);
    return "forged";
}

// Sends n guaranteed messages of the given size to everyone; reports failures and how often
// the game thread waited meanwhile.
std::string Burst(uint32_t n, uint32_t size, uint32_t to) {
    const uint32_t waits = PlatformDplayWaitCount();
    std::vector<uint8_t> block(kVkNetHeaderSize + size_t{size});
    uint32_t failures = 0;
    for (uint32_t seq = 0; seq < n; ++seq) {
        auto* m = reinterpret_cast<VkNetMessage*>(block.data());
        uint8_t* payload = block.data() + kVkNetHeaderSize;
        VkNetPutU32(payload, kBurstType);
        VkNetPutU32(payload + 4, seq);
        for (uint32_t i = 8; i < size; ++i)
            payload[i] = Pattern(seq, i);
        *m = {kVkNetHeaderWord, g_local, to, static_cast<uint32_t>(block.size()), nullptr};
        if ((to ? g_net->Send(m, kVkSendGuaranteed) : g_net->SendToAll(m, kVkSendGuaranteed)) !=
            VK_OK)
            ++failures;
    }
    return "sent " + std::to_string(failures) + " " +
           std::to_string(PlatformDplayWaitCount() - waits);
}

// The attacks' connections opened again after the session dropped them, and their requests sent
// again: what a test waits for to know the attack has gone past its first round.
std::atomic<uint32_t> g_reopened{0};

// Connections from `from` to the session port that ask to join and never do, each opened again
// as soon as it goes, until the program ends.
std::atomic<bool> g_stopHalfOpen{false};
std::thread g_halfOpen;

std::atomic<bool> g_rejoined{false};
std::atomic<int> g_refused{0}; // rejoin tries answered with a refusal
ENetHost* g_rejoinHost = nullptr; // the accepted intruder's connection, kept till the end
std::thread g_rejoin;

std::string HalfOpen(uint16_t port, uint32_t count, const std::string& from) {
    if (g_halfOpen.joinable() || count == 0 || count > 64 || enet_initialize() != 0) return "fail";
    ENetAddress local = {}, session = {};
    if (enet_address_set_host(&local, from.c_str()) != 0 ||
        enet_address_set_host(&session, "127.0.0.1") != 0)
        return "fail";
    session.port = port;
    ENetHost* h = enet_host_create(&local, count, 2, 0, 0);
    if (!h) return "fail";
    for (uint32_t i = 0; i < count; ++i)
        enet_host_connect(h, &session, 2, 0x4A4F494E);
    g_halfOpen = std::thread([h, session] {
        ENetEvent ev;
        while (!g_stopHalfOpen) {
            if (enet_host_service(h, &ev, 5) <= 0) continue;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                enet_host_connect(h, &session, 2, 0x4A4F494E);
                ++g_reopened;
            }
        }
        enet_host_destroy(h);
    });
    return "holding";
}

// The session's instance, learnt by a query to its port; false when no answer came within a
// second.
bool QueryInstance(ENetHost* h, const ENetAddress& session, GUID* instance) {
    ENetPeer* peer = enet_host_connect(h, &session, 2, 0x51555259);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    bool known = false;
    ENetEvent ev;
    while (peer && !known && std::chrono::steady_clock::now() < deadline) {
        if (enet_host_service(h, &ev, 5) <= 0) continue;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) break;
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        DplayPacket p;
        DplaySessionInfo info;
        if (DplayDecodePacket(ev.packet->data, ev.packet->dataLength, &p) &&
            DplayReadSessionInfo(p, &info)) {
            *instance = info.instance;
            known = true;
        }
        enet_packet_destroy(ev.packet);
    }
    if (peer) enet_peer_disconnect_now(peer, 0);
    return known;
}

// A churn of idle connections: from each of 127.0.0.1 to 127.0.0.<addresses>, `sockets` sockets
// each holding `each` connections to the session port that ask to join and never ask for a
// player, each opened again from its socket as soon as it goes, aside until the program ends.
// "connect" connections never send the join request, "join" ones send it and are joined, "mixed"
// joins from the odd addresses only. `g_churned` counts the sockets that have had a connection
// dropped.
std::atomic<bool> g_stopChurn{false};
std::atomic<uint32_t> g_churned{0};
std::thread g_churn;

std::string Churn(uint16_t port, uint32_t addresses, uint32_t sockets, uint32_t each,
                  const std::string& mode) {
    if (g_churn.joinable() || addresses == 0 || addresses > 250 || sockets == 0 || sockets > 16 ||
        each == 0 || each > 8 || (mode != "connect" && mode != "join" && mode != "mixed") ||
        enet_initialize() != 0)
        return "fail";
    ENetAddress session = {};
    enet_address_set_host(&session, "127.0.0.1");
    session.port = port;
    GUID instance = {};
    if (mode != "connect") {
        ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
        const bool known = h && QueryInstance(h, session, &instance);
        if (h) enet_host_destroy(h);
        if (!known) return "fail to find";
    }
    struct Socket {
        ENetHost* host;
        bool joins;
    };
    std::vector<Socket> all;
    for (uint32_t a = 1; a <= addresses; ++a)
        for (uint32_t i = 0; i < sockets; ++i) {
            ENetAddress local = {};
            const std::string from = "127.0.0." + std::to_string(a);
            ENetHost* h = enet_address_set_host(&local, from.c_str()) == 0
                              ? enet_host_create(&local, each, 2, 0, 0)
                              : nullptr;
            if (!h) {
                for (Socket& s : all)
                    enet_host_destroy(s.host);
                return "fail";
            }
            for (uint32_t c = 0; c < each; ++c)
                enet_host_connect(h, &session, 2, 0x4A4F494E);
            all.push_back({h, mode == "join" || (mode == "mixed" && a % 2 == 1)});
        }
    g_churn = std::thread([all, session, instance] {
        std::vector<bool> dropped(all.size(), false);
        std::vector<uint8_t> request(kDplayPacketHeader + sizeof instance);
        DplayWriteHeader(request.data(), kDplayJoinRequest, 0, 0);
        std::memcpy(request.data() + kDplayPacketHeader, &instance, sizeof instance);
        while (!g_stopChurn) {
            for (size_t i = 0; i < all.size(); ++i) {
                const Socket& s = all[i];
                ENetEvent ev;
                while (enet_host_service(s.host, &ev, 0) > 0) {
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                    if (ev.type == ENET_EVENT_TYPE_CONNECT && s.joins)
                        enet_peer_send(ev.peer, 0,
                                       enet_packet_create(request.data(), request.size(),
                                                          ENET_PACKET_FLAG_RELIABLE));
                    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                        if (!dropped[i]) dropped[i] = true, ++g_churned;
                        enet_host_connect(s.host, &session, 2, 0x4A4F494E);
                        ++g_reopened;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (const Socket& s : all)
            enet_host_destroy(s.host);
    });
    return "churning";
}

// Connection requests from `sockets` sockets spread over 127.0.0.1 to 127.0.0.<addresses>, each
// a bare ENet connect command whose answer is never read nor acknowledged, sent again (as a new
// request) every `renewMs` for `forMs`, aside.
std::atomic<bool> g_stopRequests{false};
std::thread g_requests;

std::string RawRequests(uint16_t port, uint32_t sockets, uint32_t addresses, uint32_t renewMs,
                        uint32_t forMs) {
    if (g_requests.joinable() || sockets == 0 || sockets > 64 || addresses == 0 ||
        addresses > 250 || renewMs == 0 || enet_initialize() != 0)
        return "fail";
    ENetAddress session = {};
    enet_address_set_host(&session, "127.0.0.1");
    session.port = port;
    std::vector<ENetHost*> hosts;
    for (uint32_t i = 0; i < sockets; ++i) {
        ENetAddress local = {};
        const std::string from = "127.0.0." + std::to_string(1 + i % addresses);
        ENetHost* h = enet_address_set_host(&local, from.c_str()) == 0
                          ? enet_host_create(&local, 1, 2, 0, 0)
                          : nullptr;
        if (!h) {
            for (ENetHost* made : hosts)
                enet_host_destroy(made);
            return "fail";
        }
        hosts.push_back(h);
    }
    g_requests = std::thread([hosts, session, renewMs, forMs] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
        for (bool again = false; !g_stopRequests && std::chrono::steady_clock::now() < end; again = true) {
            for (ENetHost* h : hosts) {
                enet_peer_reset(&h->peers[0]);
                enet_host_connect(h, &session, 2, 0x4A4F494E);
                enet_host_flush(h); // the request goes out; nothing here ever reads the answer
                if (again) ++g_reopened;
            }
            for (uint32_t waited = 0; waited < renewMs && !g_stopRequests; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (ENetHost* h : hosts)
            enet_host_destroy(h);
    });
    return "requesting";
}

// A machine that never joined the session asks its port to take it back as a machine of the
// session, with the given order and player id: it learns the session's instance by a query, then
// connects as a machine coming back to a new host. Tries until `forMs` has passed (once when 0);
// true when a try was accepted. It is a machine of its own, on an address of its own (127.0.0.2):
// what the host holds against an address whose connections it had to drop (a busy machine's
// stranger may be slow to ask) must not fall on the session's machines, which all come from
// 127.0.0.1 here.
bool AskToRejoin(uint16_t port, uint32_t order, uint32_t id, uint32_t forMs) {
    ENetAddress session = {};
    enet_address_set_host(&session, "127.0.0.1");
    session.port = port;
    ENetAddress own = {};
    if (enet_address_set_host(&own, "127.0.0.2") != 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(forMs);
    do {
        ENetHost* h = enet_host_create(&own, 1, 2, 0, 0);
        if (!h) return false;
        GUID instance = {};
        bool accepted = false;
        ENetPeer* peer = QueryInstance(h, session, &instance)
                             ? enet_host_connect(h, &session, 2, 0x524A4E53)
                             : nullptr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        bool done = false;
        ENetEvent ev;
        while (peer && !done && std::chrono::steady_clock::now() < deadline) {
            if (enet_host_service(h, &ev, 5) <= 0) continue;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) done = true;
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                std::vector<uint8_t> body(kDplayRejoinHead + 4);
                std::memcpy(body.data(), &instance, sizeof instance);
                DplayPutU64(body.data() + sizeof instance, 0x5EC7E7ull); // a guess
                DplayPutU32(body.data() + kDplayRejoinHead - 4, 1);
                DplayPutU32(body.data() + kDplayRejoinHead, id);
                std::vector<uint8_t> packet(kDplayPacketHeader + body.size());
                DplayWriteHeader(packet.data(), kDplayRejoin, order, 0);
                std::memcpy(packet.data() + kDplayPacketHeader, body.data(), body.size());
                enet_peer_send(peer, 0, enet_packet_create(packet.data(), packet.size(),
                                                           ENET_PACKET_FLAG_RELIABLE));
            }
            if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
            DplayPacket p;
            if (DplayDecodePacket(ev.packet->data, ev.packet->dataLength, &p) &&
                p.type == kDplayJoinReply) {
                accepted = p.a == 1;
                if (!accepted) ++g_refused;
                done = true;
            }
            enet_packet_destroy(ev.packet);
        }
        if (peer && !accepted) enet_peer_disconnect_now(peer, 0);
        if (accepted) {
            // Held as the session's machine for a while, as a machine that came back would be.
            g_rejoined.store(true);
            g_rejoinHost = h;
            return true;
        }
        enet_host_destroy(h);
        // A try a tenth of a second: often enough to be at the port as soon as a new host
        // answers there, without taking the machine's time from the session's own machines.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!g_stopRequests && std::chrono::steady_clock::now() < end);
    return false;
}

std::string Players() {
    uint32_t hostId = 0, n = 0;
    g_net->GetHostId(&hostId);
    g_net->GetNumPlayers(&n);
    std::map<uint32_t, uint32_t> owners;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = 0, owner = 0;
        if (g_net->GetPlayerByIndex(i, &id) == VK_OK && g_net->GetPlayerOwner(id, &owner) == VK_OK)
            owners[id] = owner;
    }
    std::string out = "players ";
    out += std::to_string(hostId);
    out += " ";
    out += std::to_string(n);
    for (auto [id, owner] : owners)
        out.append(" ").append(std::to_string(id)).append(":").append(std::to_string(owner));
    return out;
}

// After the session is lost: what the operations that touch the session answer.
std::string TryOperations() {
    std::vector<uint8_t> block(kVkNetHeaderSize + 8);
    auto* m = reinterpret_cast<VkNetMessage*>(block.data());
    *m = {kVkNetHeaderWord, g_local, 0, static_cast<uint32_t>(block.size()), nullptr};
    VkNetPutU32(block.data() + kVkNetHeaderSize, kPingType);
    const VkResult sent = g_net->SendToAll(m, kVkSendGuaranteed);
    uint32_t timeout = 200, id = 0, player = 0;
    g_net->SetOption(kVkNetOptionTimeout, &timeout);
    const VkResult created = g_net->CreatePlayer(g_local, &id, 0);
    const VkResult transportPlayer = g_net->CreateTransportPlayer(&player);
    const VkResult destroyed = g_net->DestroyTransportPlayer(g_local);
    const VkResult polled = g_net->Poll();
    auto hex = [](VkResult r) { return std::to_string(static_cast<uint32_t>(r)); };
    return "ops " + hex(sent) + " " + hex(created) + " " + hex(transportPlayer) + " " +
           hex(destroyed) + " " + hex(polled);
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    uint32_t a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    if (command == "host") return Host(static_cast<uint16_t>(a));
    if (command == "join") return Join(static_cast<uint16_t>(a));
    if (command == "hostile") return Hostile(static_cast<uint16_t>(a));
    if (command == "halfopen") { // halfopen <port> <count> <from address>
        std::istringstream words(line);
        std::string name, from;
        uint32_t port = 0, count = 0;
        words >> name >> port >> count >> from;
        return HalfOpen(static_cast<uint16_t>(port), count, from);
    }
    if (command == "rawrequests") { // rawrequests <port> <sockets> <addresses> <renew ms> <for ms>
        std::istringstream words(line);
        std::string name;
        uint32_t port = 0, sockets = 0, addresses = 0, renewMs = 0, forMs = 0;
        words >> name >> port >> sockets >> addresses >> renewMs >> forMs;
        return RawRequests(static_cast<uint16_t>(port), sockets, addresses, renewMs, forMs);
    }
    if (command == "churn") { // churn <port> <addresses> <sockets each> <connections each> <mode>
        std::istringstream words(line);
        std::string name, mode;
        uint32_t port = 0, addresses = 0, sockets = 0, each = 0;
        words >> name >> port >> addresses >> sockets >> each >> mode;
        return Churn(static_cast<uint16_t>(port), addresses, sockets, each, mode);
    }
    if (command == "churned") return "churned " + std::to_string(g_churned.load());
    if (command == "forge") return Forge(a, b);
    if (command == "rejoin") { // rejoin <port> <order> <id>: one try
        if (enet_initialize() != 0) return "fail";
        return AskToRejoin(static_cast<uint16_t>(a), b, c, 0) ? "accepted" : "refused";
    }
    if (command == "keeprejoining") { // keeprejoining <port> <order> <id>: for 30 s, aside
        if (g_rejoin.joinable() || enet_initialize() != 0) return "fail";
        g_rejoin = std::thread([a, b, c] { AskToRejoin(static_cast<uint16_t>(a), b, c, 30000); });
        return "trying";
    }
    if (command == "rejoined") return g_rejoined ? "rejoined 1" : "rejoined 0";
    if (command == "refused") return "refused " + std::to_string(g_refused.load());
    if (command == "reopened") return "reopened " + std::to_string(g_reopened.load());
    if (command == "burst") return Burst(a, b, c);
    if (command == "pause") {
        std::this_thread::sleep_for(std::chrono::milliseconds(a));
        return "resumed";
    }
    if (command == "hold") {
        g_polling = false;
        return "holding";
    }
    if (command == "poll") {
        g_polling = true;
        return "polling";
    }
    if (command == "count")
        return "got " + std::to_string(g_got) + " " + std::to_string(g_bad);
    if (command == "ping") {
        std::vector<uint8_t> block(kVkNetHeaderSize + 8);
        auto* m = reinterpret_cast<VkNetMessage*>(block.data());
        *m = {kVkNetHeaderWord, g_local, 0, static_cast<uint32_t>(block.size()), nullptr};
        VkNetPutU32(block.data() + kVkNetHeaderSize, kPingType);
        return g_net->SendToAll(m, kVkSendGuaranteed) == VK_OK ? "pinged" : "fail";
    }
    if (command == "pings") return "pings " + std::to_string(g_pings);
    if (command == "players") return Players();
    if (command == "lost") return g_lost ? "lost 1" : "lost 0";
    if (command == "ops") return TryOperations();
    return "unknown";
}

} // namespace

int main() {
    if (VkInitialise(nullptr) < 0) return 1;
    IVkRegistry* registry = nullptr;
    VkGetRegistries(nullptr, &registry);
    VkRegisterStandardComponents(registry);
    VkRegisterMediaComponents(registry);
    setvbuf(stdout, nullptr, _IOLBF, 0);

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLifetimeMs);
    std::string pending;
    bool quit = false;
    while (!quit && std::chrono::steady_clock::now() < end) {
        if (g_net && g_polling && g_net->Poll() != VK_OK) g_lost = true;
        if (g_bare) {
            VkTransportRecord r;
            while (g_bare->Receive(&r, 0) == VK_OK) {
            }
        }
        pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 2) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n <= 0) break; // the test has gone
        pending.append(chunk, static_cast<size_t>(n));
        size_t at;
        while (!quit && (at = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            if (line == "quit") {
                quit = true;
                break;
            }
            std::printf("%s\n", Run(line).c_str());
        }
    }
    if (g_net) {
        g_net->CloseSession();
        g_net->Release();
    }
    if (g_bare) g_bare->Release();
    g_stopHalfOpen = true;
    if (g_halfOpen.joinable()) g_halfOpen.join();
    g_stopChurn = true;
    if (g_churn.joinable()) g_churn.join();
    g_stopRequests = true;
    if (g_requests.joinable()) g_requests.join();
    if (g_rejoin.joinable()) g_rejoin.join();
    if (g_rejoinHost) enet_host_destroy(g_rejoinHost);
    VkUninitialise();
    return 0;
}
