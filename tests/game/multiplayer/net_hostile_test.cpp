// A network game's host on 127.0.0.1 against hostile peers: connections that never join, machines
// that send craft states without a player, a machine that asks for more than its player needs and
// leaves, frags, goodbyes and create requests that are not theirs to send. An honest joiner then
// joins and plays, and the host never shows a box.
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/core/framework.h"
#include "platform/dplay/dplay.h"
#include "platform/win32/win32.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/multiplayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr enet_uint32 kAskToJoin = 0x4A4F494E; // what a joining machine's connection says
// The game's sessions are found by its application's id.
constexpr VkGuid kGame = {0x2A717401, 0xAAD5, 0x11D2, {0xBE, 0x85, 0x00, 0x60, 0x08, 0x51, 0x3E, 0x1D}};

void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// What the honest joiner heard: the host's craft states, and the host it was told of.
std::atomic<uint32_t> g_hostStates{0};
std::atomic<uint32_t> g_joinerHost{0};
IVkNetwork* g_joinerNet = nullptr;

int32_t JoinerHears(VkNetMessage* m) {
    if (m->length < 5 || VkNetGetU32(m->payload) != kMV2NetGameKind) return 0;
    const uint8_t type = m->payload[4];
    if (type == kMV2NetPlayerState && m->sender == g_joinerHost.load()) ++g_hostStates;
    if (type == kMV2NetNameRequest && g_joinerNet) {
        std::vector<uint8_t> block(kVkNetHeaderSize + 40, 0);
        auto* answer = reinterpret_cast<VkNetMessage*>(block.data());
        *answer = {kVkNetHeaderWord, m->receiver, m->sender, uint32_t(block.size()), nullptr};
        PutWord(block, kVkNetHeaderSize, kMV2NetGameKind);
        block[kVkNetHeaderSize + 4] = kMV2NetNameAnswer;
        std::memcpy(&block[kVkNetHeaderSize + 5], "HONEST", 6);
        g_joinerNet->Send(answer, 1);
    }
    return 0;
}

IVkNetwork* OpenNetwork(VkNetMessageCallBack callBack) {
    void* object = nullptr;
    if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) < 0) return nullptr;
    auto* n = static_cast<IVkNetwork*>(object);
    n->SetMessageCallBack(callBack);
    n->SetApplicationGuid(&kGame);
    uint32_t timeout = 8000;
    n->SetOption(kVkNetOptionTimeout, &timeout);
    if (n->Initialise() != VK_OK || n->SelectService(kVkServiceTcpIp) != VK_OK ||
        n->SetOption(kVkNetOptionTcpAddress, const_cast<char*>("127.0.0.1")) != VK_OK ||
        n->OpenService(kVkServiceTcpIp) != VK_OK) {
        n->Release();
        return nullptr;
    }
    return n;
}

// Joins the session on the Network component; the local id, 0 on failure.
uint32_t JoinFirstSession(IVkNetwork* n) {
    uint32_t count = 0, local = 0;
    void* entry = nullptr;
    if (n->EnumSessions(&count) != VK_OK || count == 0 || n->GetSessionDesc(0, &entry) != VK_OK ||
        n->JoinSession(static_cast<char*>(entry), &local) != VK_OK)
        return 0;
    return local;
}

// A player state payload as a game sends it (identity orientation, craft choice 0).
std::vector<uint8_t> State(uint8_t sequence, float x) {
    std::vector<uint8_t> b = StateMessage({x, 0.0f, 0.0f}, sequence);
    return b;
}

VkResult SendPayload(IVkTransport* t, uint32_t from, uint32_t to, std::vector<uint8_t> payload) {
    VkNetMessage m = {kVkNetHeaderWord, from, to, uint32_t(payload.size()), payload.data()};
    return to ? t->Send(&m, 1) : t->SendToAll(&m, 1);
}

VkResult SendPayload(IVkNetwork* n, uint32_t from, uint32_t to, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> block(kVkNetHeaderSize + payload.size());
    auto* m = reinterpret_cast<VkNetMessage*>(block.data());
    *m = {kVkNetHeaderWord, from, to, uint32_t(block.size()), nullptr};
    std::memcpy(block.data() + kVkNetHeaderSize, payload.data(), payload.size());
    return to ? n->Send(m, 1) : n->SendToAll(m, 1);
}

// A bare transport in the session with a transport player and no player of the game.
struct Ghost {
    IVkTransport* transport = nullptr;
    uint32_t id = 0;
    bool Join() {
        void* object = nullptr;
        if (VkCreateInstance(CLSID_VkDx6Transport, nullptr, 0, IID_IVkTransport, &object) < 0)
            return false;
        transport = static_cast<IVkTransport*>(object);
        uint32_t count = 0;
        void* entry = nullptr;
        return transport->Start() == VK_OK && transport->SetApplicationGuid(&kGame) == VK_OK &&
               transport->SetOption(1, const_cast<char*>("127.0.0.1")) == VK_OK &&
               transport->OpenService(kVkServiceTcpIp) == VK_OK &&
               transport->EnumSessions(&count) == VK_OK && count > 0 &&
               transport->GetSessionDesc(0, &entry) == VK_OK &&
               transport->JoinSession(static_cast<const char*>(entry)) == VK_OK &&
               transport->CreatePlayer(&id) == VK_OK;
    }
    void Drain() {
        VkTransportRecord r;
        while (transport && transport->Receive(&r, 0) == VK_OK) {
        }
    }
    ~Ghost() {
        if (transport) transport->Release();
    }
};

class NetHostile : public PlayerTest {
protected:
    void TearDown() override {
        MV2NetShutdown();
        gMV2Net = MV2NetClient{};
        gMV2NetHost = 0;
        MV2NetClearRecords();
        MV2World = nullptr;
        if (framework_) VkUninitialise();
        PlatformDplaySetPort(0);
        PlayerTest::TearDown();
    }
    // One frame of the host's game.
    void Frame(std::vector<Ghost>* ghosts = nullptr) {
        gMV2FrameTimer.ticks = 1.0f;
        MV2NetUpdate();
        if (ghosts)
            for (Ghost& g : *ghosts)
                g.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool framework_ = false;
    static int32_t RecordsInUse() {
        int32_t n = 0;
        for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
            n += r.inUse ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(NetHostile, HostKeepsRoomAndQuietForAnHonestJoiner) {
    DataFolder folder;
    ASSERT_TRUE(SampleDataWriteMultiplayer(folder.path()));
    ASSERT_GE(VkInitialise(nullptr), 0);
    framework_ = true;
    IVkRegistry* registry = nullptr;
    VkGetRegistries(nullptr, &registry);
    VkRegisterStandardComponents(registry);
    VkRegisterMediaComponents(registry);
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    PlatformDplaySetPort(port);
    PlatformUseManualClock(false);
    MV2World = world_;
    for (int32_t t : {0, 67, 1, 84})
        CraftType(t);

    gMV2Net = MV2NetClient{};
    ASSERT_EQ(MV2NetCreateClient(), 1);
    gMV2Net.serviceIndex = 1;
    gMV2NetHost = 1;
    std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "HOST");
    gMV2Settings.fragLimit = 3;
    ASSERT_EQ(MV2NetHostSession("00SAMPLE"), 1);
    gMV2LevelToLoad = kSampleNetLevel;
    gMV2GameType = 3;
    ASSERT_NE(SpawnPlayer(), nullptr);
    gMV2Net.running = 1;
    EXPECT_EQ(gMV2Net.playerCount, 1);
    PlatformClearMessageBoxes();

    // Forty connections that ask to join and never do: every one goes within a few seconds.
    {
        ENetAddress address = {};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        ENetHost* raw = enet_host_create(nullptr, 40, 2, 0, 0);
        ASSERT_NE(raw, nullptr);
        for (int i = 0; i < 40; ++i)
            enet_host_connect(raw, &address, 2, kAskToJoin);
        int connected = 0, dropped = 0;
        const auto end = Clock::now() + std::chrono::seconds(8);
        while (Clock::now() < end && (connected == 0 || dropped < connected)) {
            ENetEvent ev;
            while (enet_host_service(raw, &ev, 0) > 0) {
                static int kConnected, kDropped;
                if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                    ev.peer->data = &kConnected;
                    ++connected;
                }
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer->data == &kConnected) {
                    ev.peer->data = &kDropped;
                    ++dropped;
                }
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            }
            Frame();
        }
        EXPECT_GE(connected, 30);
        EXPECT_EQ(dropped, connected) << "connections that never joined are still held";
        enet_host_destroy(raw);
    }

    // Eight machines that send craft states without a player of the game, and one of them sends
    // frags, goodbyes and create requests that are not its to send.
    std::vector<Ghost> ghosts(8);
    for (Ghost& g : ghosts)
        ASSERT_TRUE(g.Join());
    for (uint8_t seq = 1; seq < 20; ++seq) {
        for (Ghost& g : ghosts)
            SendPayload(g.transport, g.id, 0, State(seq, float(seq)));
        Frame(&ghosts);
    }
    Ghost& bad = ghosts[0];
    const uint32_t host = gMV2Net.localId;
    for (int i = 0; i < 3; ++i) {
        SendPayload(bad.transport, bad.id, host, Game(kMV2NetFrag, 8));
        SendPayload(bad.transport, bad.id, 0, Game(kMV2NetPlayerLeft, 8));
    }
    for (int i = 0; i < 1000; ++i) {
        std::vector<uint8_t> request = Game(kMV2NetCreateRequest, 20);
        request[6] = uint8_t(i % 2 ? 0xFF : 447 & 0xFF);
        request[7] = uint8_t(i % 2 ? 0xFF : 447 >> 8);
        PutV(request, 8, {1, 2, 3});
        SendPayload(bad.transport, bad.id, host, request);
        if (i % 100 == 0) Frame(&ghosts);
    }
    for (int i = 0; i < 50; ++i)
        Frame(&ghosts);
    EXPECT_EQ(RecordsInUse(), 0) << "a machine without a player has a craft here";
    EXPECT_EQ(gMV2Net.frags, 0);
    EXPECT_EQ(gMV2Net.gameOver, 0);
    EXPECT_EQ(gMV2Net.playerCount, 1);

    // A machine that asks for six players, plays and leaves: one slot, freed when it goes.
    {
        std::atomic<int> granted{0};
        std::atomic<bool> done{false};
        std::thread greedy([&] {
            IVkNetwork* n = OpenNetwork(nullptr);
            const uint32_t local = n ? JoinFirstSession(n) : 0;
            for (int i = 0; local && i < 6; ++i) {
                uint32_t player = 0;
                if (n->CreatePlayer(local, &player, 0) == VK_OK) ++granted;
            }
            for (uint8_t seq = 1; local && seq < 30; ++seq) {
                n->Poll();
                SendPayload(n, local, 0, State(seq, 5.0f));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (n) {
                n->CloseSession();
                n->Disconnect();
                n->Release();
            }
            done = true;
        });
        int32_t mostRecords = 0;
        while (!done)
            Frame(&ghosts), mostRecords = std::max(mostRecords, RecordsInUse());
        greedy.join();
        const auto end = Clock::now() + std::chrono::seconds(8);
        while (Clock::now() < end && (gMV2Net.playerCount != 1 || RecordsInUse() != 0))
            Frame(&ghosts);
        EXPECT_EQ(granted.load(), 1);
        EXPECT_EQ(mostRecords, 1) << "the greedy machine's craft was never shown";
        EXPECT_EQ(gMV2Net.playerCount, 1) << "the machine that left still holds slots";
        EXPECT_EQ(RecordsInUse(), 0);
    }

    // The honest joiner: admitted, shown on the host, and the host is shown to it.
    std::atomic<bool> stop{false}, joined{false};
    std::thread honest([&] {
        IVkNetwork* n = OpenNetwork(JoinerHears);
        const uint32_t local = n ? JoinFirstSession(n) : 0;
        uint32_t player = 0, hostId = 0;
        if (local && n->CreatePlayer(local, &player, 0) == VK_OK && n->GetHostId(&hostId) == VK_OK) {
            g_joinerHost = hostId;
            g_joinerNet = n;
            joined = true;
        }
        for (uint8_t seq = 1; joined && !stop; ++seq) {
            n->Poll();
            SendPayload(n, local, 0, State(seq, 3.0f));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        g_joinerNet = nullptr;
        if (n) {
            n->CloseSession();
            n->Release();
        }
    });
    const auto end = Clock::now() + std::chrono::seconds(15);
    MV2NetRemotePlayer* shown = nullptr;
    while (Clock::now() < end && !(shown && shown->name[0] && g_hostStates > 0)) {
        Frame(&ghosts);
        shown = nullptr;
        for (MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (r.inUse && r.craft && MV2ObjectHandleAlive(r.handle)) shown = &r;
    }
    stop = true;
    honest.join();
    EXPECT_TRUE(joined.load());
    ASSERT_NE(shown, nullptr) << "the honest joiner is not shown on the host";
    EXPECT_STREQ(shown->name, "HONEST");
    EXPECT_GT(g_hostStates.load(), 0u) << "the host is not shown on the honest joiner";
    EXPECT_EQ(gMV2Net.playerCount, 2);
    for (const PlatformMessageBoxRecord& box : PlatformMessageBoxes())
        ADD_FAILURE() << "box on the host: " << box.text;

}
