// A network game's host on 127.0.0.1 against hostile peers: connections that never join, machines
// that send craft states without a player, a machine that asks for more than its player needs and
// leaves, one connection that asks for many ids and a place with each, frags, goodbyes and create
// requests that are not theirs to send. Honest joiners then join and play, and the host never
// shows a box. And the game joining a host that drops every join.
#include <enet/enet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "framework/core/framework.h"
#include "game/effects/explosions.h"
#include "platform/dplay/dplay.h"
#include "platform/dplay/dplay_packet.h"
#include "platform/win32/win32.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/game/multiplayer/session_machine.h"
#include "tests/game/objects/world_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/multiplayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr enet_uint32 kAskToJoin = 0x4A4F494E; // what a joining machine's connection says
constexpr enet_uint32 kDroppedWord = 0x44524F50; // what a host says as it drops a connection
using session_machine::kGame;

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
    return session_machine::Open(callBack, 8000);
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

// Joins the session and creates one player on it; false when either step fails.
bool JoinWithPlayer(IVkNetwork* n, uint32_t& local, uint32_t& player) {
    local = n ? JoinFirstSession(n) : 0;
    player = 0;
    return local && n->CreatePlayer(local, &player, 0) == VK_OK;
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
    return session_machine::Send(n, from, to, payload);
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
    // The framework with its components, sessions on a free loopback port, the craft types.
    void Framework(DataFolder& folder) {
        ASSERT_TRUE(SampleDataWriteMultiplayer(folder.path()));
        ASSERT_GE(VkInitialise(nullptr), 0);
        framework_ = true;
        IVkRegistry* registry = nullptr;
        VkGetRegistries(nullptr, &registry);
        VkRegisterStandardComponents(registry);
        VkRegisterMediaComponents(registry);
        port_ = PlatformDplayFreePort();
        ASSERT_NE(port_, 0);
        PlatformDplaySetPort(port_);
        PlatformUseManualClock(false);
        MV2World = world_;
        for (int32_t t : {0, 67, 1, 84})
            CraftType(t);
    }
    // The real game hosts the sample's session, with its craft in play.
    void Host(DataFolder& folder, int32_t fragLimit) {
        ASSERT_NO_FATAL_FAILURE(Framework(folder));
        gMV2Net = MV2NetClient{};
        ASSERT_EQ(MV2NetCreateClient(), 1);
        gMV2Net.serviceIndex = 1;
        gMV2NetHost = 1;
        gMV2NetBackFromGame = 0;
        std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "HOST");
        gMV2Settings.fragLimit = fragLimit;
        ASSERT_EQ(MV2NetHostSession("00SAMPLE"), 1);
        gMV2LevelToLoad = kSampleNetLevel;
        gMV2GameType = 3;
        ASSERT_NE(SpawnPlayer(), nullptr);
        gMV2Net.running = 1;
        EXPECT_EQ(gMV2Net.playerCount, 1);
        PlatformClearMessageBoxes();
    }
    bool framework_ = false;
    uint16_t port_ = 0;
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
    ASSERT_NO_FATAL_FAILURE(Host(folder, 3));
    const uint16_t port = port_;

    // Forty connections from one socket that ask to join and never do: a newer request from the
    // socket takes the place of an older one that has not joined (one still in its handshake
    // let go without a word, one past it told), so few of them get in, and every one that got in
    // goes within a few seconds. This side hears a connection answered as soon as the host's
    // network answers its request; when the requests come apart (a busy machine's sends), every
    // one is answered before the next takes its place, and the ones let go without a word end
    // here by the connection's timeout. What shows how many got in is how many the host told
    // it dropped: only a connection past its handshake is told. The forty go out at once, then
    // a millisecond apart.
    for (const int apartMs : {0, 1}) {
        SCOPED_TRACE(apartMs ? "requests apart" : "requests at once");
        ENetAddress address = {};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        ENetHost* raw = enet_host_create(nullptr, 40, 2, 0, 0);
        ASSERT_NE(raw, nullptr);
        for (int i = 0; i < 40; ++i) {
            if (ENetPeer* peer = enet_host_connect(raw, &address, 2, kAskToJoin))
                enet_peer_timeout(peer, 0, 3000, 3000);
            if (apartMs) {
                enet_host_flush(raw);
                std::this_thread::sleep_for(std::chrono::milliseconds(apartMs));
            }
        }
        int connected = 0, dropped = 0, told = 0;
        const auto end = Clock::now() + std::chrono::seconds(12);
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
                    if (ev.data == kDroppedWord) ++told;
                }
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            }
            Frame();
        }
        EXPECT_GE(connected, 1) << "none was answered";
        EXPECT_LT(told, 40) << "one socket's requests all got in";
        EXPECT_EQ(dropped, connected) << "connections that never joined are still held";
        enet_host_destroy(raw);
    }

    // Eight machines that send craft states without a player of the game, and one of them sends
    // frags, goodbyes and create requests that are not its to send; each on an address of its own.
    std::vector<Ghost> ghosts(8);
    for (size_t i = 0; i < ghosts.size(); ++i) {
        PlatformDplaySetSourceAddress(("127.0.0." + std::to_string(10 + i)).c_str());
        ASSERT_TRUE(ghosts[i].Join()) << i;
    }
    PlatformDplaySetSourceAddress(nullptr);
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
        uint32_t local = 0, player = 0, hostId = 0;
        if (JoinWithPlayer(n, local, player) && n->GetHostId(&hostId) == VK_OK) {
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

// A socket's connections that completed their handshake and wait to join: its third request
// takes the place of the oldest, and that connection's end is told to the socket at once, so the
// machine behind it can look for the session again without waiting for its own time-out.
TEST_F(NetHostile, AConnectionReplacedByItsSocketsNextIsToldAtOnce) {
    DataFolder folder;
    ASSERT_NO_FATAL_FAILURE(Host(folder, 3));
    ENetAddress address = {};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port_;
    ENetHost* raw = enet_host_create(nullptr, 3, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    // Serves the socket and the host until `done`, for at most `ms`; whether it came.
    auto until = [&](const std::function<bool(const ENetEvent&)>& done, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            ENetEvent ev;
            while (enet_host_service(raw, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                if (done(ev)) return true;
            }
            Frame();
        }
        return false;
    };
    ENetPeer* first = enet_host_connect(raw, &address, 2, kAskToJoin);
    ENetPeer* second = enet_host_connect(raw, &address, 2, kAskToJoin);
    ASSERT_TRUE(first && second);
    int connected = 0;
    auto bothIn = [&](const ENetEvent& ev) {
        return ev.type == ENET_EVENT_TYPE_CONNECT && ++connected == 2;
    };
    ASSERT_TRUE(until(bothIn, 2000));
    ASSERT_NE(enet_host_connect(raw, &address, 2, kAskToJoin), nullptr);
    auto firstTold = [&](const ENetEvent& ev) {
        return ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer == first;
    };
    EXPECT_TRUE(until(firstTold, 1000)) << "the replaced connection was not told within a second";
    enet_host_destroy(raw);
}

// A player of the session that earned nothing claims frags in its states (byte 30) and the game
// over, and tells deaths of its own craft by the host's player that the host never shot: dead,
// alive again, "frag" and "killed" naming the host, five lives over. The host counts no frag for
// anyone and plays on.
TEST_F(NetHostile, ForgedFragsAndClaimsEndNoMatch) {
    DataFolder folder;
    ASSERT_NO_FATAL_FAILURE(Host(folder, 3));
    const uint32_t host = gMV2Net.localId;
    std::atomic<bool> done{false}, joined{false};
    std::atomic<uint32_t> liar{0};
    std::thread hostile([&] {
        IVkNetwork* n = OpenNetwork(nullptr);
        uint32_t local = 0, player = 0;
        joined = JoinWithPlayer(n, local, player);
        liar = local;
        uint8_t seq = 1;
        auto state = [&](uint8_t flags, int8_t frags) {
            n->Poll();
            SendPayload(n, local, 0, StateMessage({3.0f, 0.0f, 0.0f}, seq++, flags, 0, frags));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
        for (int i = 0; joined && i < 20; ++i)
            state(0, 2); // two frags of three, as it says
        if (joined) SendPayload(n, local, 0, Game(kMV2NetGameOver, 8));
        for (int life = 0; joined && life < 5; ++life) {
            std::vector<uint8_t> killed = Game(kMV2NetKilled, 12);
            Put32(killed, 8, host);
            SendPayload(n, local, 0, killed);
            SendPayload(n, local, host, Game(kMV2NetFrag, 8));
            state(0x80, 2);
            state(0, 2);
        }
        for (int i = 0; joined && i < 10; ++i)
            state(0, 3);
        if (joined) SendPayload(n, local, 0, Game(kMV2NetGameOver, 8));
        for (int i = 0; joined && i < 10; ++i)
            state(0, 3);
        if (n) {
            n->CloseSession();
            n->Release();
        }
        done = true;
    });
    int32_t shown = 0, mostFrags = 0;
    while (!done) {
        Frame();
        for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (r.inUse && r.networkId == liar && r.craft)
                shown = 1, mostFrags = std::max(mostFrags, r.frags);
    }
    hostile.join();
    for (int i = 0; i < 20; ++i)
        Frame();
    ASSERT_TRUE(joined.load());
    EXPECT_EQ(shown, 1) << "the lying player was never in play on the host";
    EXPECT_EQ(mostFrags, 0) << "the host showed the frags a player claimed";
    EXPECT_EQ(gMV2Net.frags, 0) << "frags for deaths the host's player never caused";
    EXPECT_EQ(gMV2Net.gameOver, 0) << "a claim ended the host's match";
    EXPECT_EQ(gMV2Net.gameEnded, 0);
    EXPECT_EQ(gMV2NetBackFromGame, 0);
}

// A player of the session puts an explosion of the greatest size and damage on the host's craft,
// where the host's states show it, every 0.1 s for 12 s: no program of the game sends one, and
// the host takes none. The host's craft, playing its frames, loses no energy and stays in play,
// and no frag changes.
TEST_F(NetHostile, ExplosionsAPeerPlacesHurtNoCraft) {
    DataFolder folder;
    ASSERT_NO_FATAL_FAILURE(Host(folder, 3));
    // The explosions, as the game's start makes them (their pictures stand-ins).
    RecordedTextures textures;
    gRecordedTextures = &textures;
    const auto savedRead = TvTextureGetReadCallBack();
    TvTextureSetReadCallBack(RecordedTextureRead);
    struct Restore {
        decltype(savedRead) read;
        ~Restore() {
            MV2ShutdownExplosions();
            TvTextureSetReadCallBack(read);
            gRecordedTextures = nullptr;
        }
    } restore{savedRead};
    ASSERT_EQ(MV2InitialiseExplosions(), 1);
    MV2Object* craft = MV2GetPlayerObject();
    ASSERT_NE(craft, nullptr);
    const MV2ObjectHandle handle = craft->handle;
    const float energy = craft->energy;
    // Where the host's states put its craft (the bits of x, y and z).
    static std::atomic<uint32_t> s_at[3];
    static std::atomic<uint32_t> s_hostStates;
    s_hostStates = 0;
    std::atomic<bool> done{false}, joined{false};
    std::atomic<int32_t> sent{0};
    std::thread hostile([&] {
        IVkNetwork* n = OpenNetwork([](VkNetMessage* m) -> int32_t {
            if (m->length >= kMV2NetPayloadSize[kMV2NetPlayerState] &&
                VkNetGetU32(m->payload) == kMV2NetGameKind && m->payload[4] == kMV2NetPlayerState &&
                !(m->payload[5] & 0x80)) {
                for (int i = 0; i < 3; ++i)
                    s_at[i] = VkNetGetU32(m->payload + 8 + 4 * i);
                ++s_hostStates;
            }
            return 0;
        });
        uint32_t local = 0, player = 0;
        joined = JoinWithPlayer(n, local, player);
        uint8_t seq = 1;
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        Clock::time_point end = Clock::time_point::max();
        while (joined && Clock::now() < end && Clock::now() < giveUp) {
            n->Poll();
            SendPayload(n, local, 0, State(seq++, 20.0f));
            if (s_hostStates > 0) {
                if (end == Clock::time_point::max()) end = Clock::now() + std::chrono::seconds(12);
                std::vector<uint8_t> boom = Game(kMV2NetExplosion, kMV2NetPayloadSize[kMV2NetExplosion]);
                for (int i = 0; i < 3; ++i)
                    Put32(boom, 8 + 4 * i, s_at[i]);
                boom[24] = boom[25] = 255; // damage and size 10.2
                if (SendPayload(n, local, 0, boom) == VK_OK) ++sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (n) {
            n->CloseSession();
            n->Release();
        }
        done = true;
    });
    float least = energy;
    bool stayed = true;
    while (!done) {
        Frame();
        stayed = stayed && MV2ObjectHandleAlive(handle) && MV2GetPlayerObject() == craft &&
                 !(MV2GetPlayerControlState() & 0x80);
        if (!stayed) break;
        PlayerTest::Frame(craft);
        least = std::min(least, craft->energy);
    }
    hostile.join();
    ASSERT_TRUE(joined.load());
    EXPECT_GE(sent.load(), 100) << "the explosions never went";
    EXPECT_TRUE(stayed) << "the host's craft died";
    EXPECT_FLOAT_EQ(least, energy) << "the host's craft took damage";
    EXPECT_EQ(gMV2Net.frags, 0);
    for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
        EXPECT_EQ(r.frags, 0);
}

// The game joins a session first, a second machine after it; the session's host goes. The game,
// which the session makes its host, hosts the game from then on: a newcomer gets its spawn and
// the frag limit from it, and a player's create request is made.
TEST_F(NetHostile, TheMachineThatTakesOverHostsTheGame) {
    DataFolder folder;
    ASSERT_NO_FATAL_FAILURE(Framework(folder));
    ModelType(447, 0.5f);

    // The first host: a session and a player, answering while it runs.
    std::atomic<bool> hostUp{false}, hostGo{false};
    std::thread first([&] {
        IVkNetwork* n = OpenNetwork(nullptr);
        uint32_t local = 0, player = 0;
        if (n && n->HostSession("00SAMPLE", &local) == VK_OK && n->CreatePlayer(local, &player, 0) == VK_OK)
            hostUp = true;
        while (hostUp && !hostGo) {
            n->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (n) n->Release(); // gone without a word
        hostUp = false;
    });
    const auto upBy = Clock::now() + std::chrono::seconds(10);
    while (!hostUp && Clock::now() < upBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(hostUp.load());

    gMV2Net = MV2NetClient{};
    ASSERT_EQ(MV2NetCreateClient(), 1);
    gMV2Net.serviceIndex = 1;
    gMV2NetHost = 0;
    gMV2NetBackFromGame = 0;
    std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "HEIR");
    MV2NetSetAddress("127.0.0.1");
    char names[kMV2SessionRecords][kMV2SessionRecordSize];
    ASSERT_GE(MV2NetEnumSessions(&names[0][0], kMV2SessionRecords, kMV2SessionRecordSize), 1);
    ASSERT_EQ(MV2NetJoinSession(0), 1);
    gMV2Net.fragLimit = 5;
    gMV2LevelToLoad = kSampleNetLevel;
    gMV2GameType = 4;
    ASSERT_NE(SpawnPlayer(), nullptr);
    gMV2Net.running = 1;
    PlatformClearMessageBoxes();

    // A second machine with a player in play, which asks for a pickup once the game hosts.
    std::atomic<bool> secondIn{false}, stop{false};
    std::atomic<uint32_t> heir{0};
    std::thread second([&] {
        IVkNetwork* n = OpenNetwork(nullptr);
        uint32_t local = 0, player = 0;
        secondIn = JoinWithPlayer(n, local, player);
        bool asked = false;
        for (uint8_t seq = 1; secondIn && !stop; ++seq) {
            n->Poll();
            SendPayload(n, local, 0, State(seq, 3.0f));
            uint32_t hostId = 0;
            if (!asked && heir != 0 && n->GetHostId(&hostId) == VK_OK && hostId == heir) {
                std::vector<uint8_t> request = Game(kMV2NetCreateRequest, 20);
                request[6] = uint8_t(447 & 0xFF);
                request[7] = uint8_t(447 >> 8);
                PutV(request, 8, {60, 40, 60});
                asked = SendPayload(n, local, hostId, request) == VK_OK;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (n) {
            n->CloseSession();
            n->Release();
        }
    });
    auto wait = [&](auto done, int seconds) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (!done() && Clock::now() < end)
            Frame();
        return done();
    };
    EXPECT_TRUE(wait([&] { return RecordsInUse() == 1; }, 15)) << "the second machine is not in play";

    hostGo = true;
    first.join();
    EXPECT_TRUE(wait([] { return gMV2NetHost == 1; }, 30)) << "the session's new host does not host the game";
    heir = gMV2Net.localId;
    EXPECT_EQ(MV2NetHostId(), gMV2Net.localId);
    EXPECT_TRUE(wait([] { return ObjectsOfType(447) == 1; }, 10)) << "the create request was not taken";

    // A newcomer gets its spawn and the frag limit from the game's new host.
    std::atomic<bool> spawned{false}, limit{false};
    static std::atomic<bool>* s_spawned;
    static std::atomic<bool>* s_limit;
    s_spawned = &spawned;
    s_limit = &limit;
    std::thread newcomer([&] {
        IVkNetwork* n = OpenNetwork([](VkNetMessage* m) -> int32_t {
            if (m->length >= 5 && VkNetGetU32(m->payload) == kMV2NetGameKind) {
                if (m->payload[4] == kMV2NetSpawn) *s_spawned = true;
                if (m->payload[4] == kMV2NetFragLimit && m->length >= 6 && m->payload[5] == 5) *s_limit = true;
            }
            return 0;
        });
        uint32_t local = 0, player = 0;
        if (JoinWithPlayer(n, local, player)) {
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (!(spawned && limit) && Clock::now() < end) {
                n->Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (n) {
            n->CloseSession();
            n->Release();
        }
    });
    EXPECT_TRUE(wait([&] { return spawned && limit; }, 15)) << "the newcomer got no spawn from the new host";
    newcomer.join();
    stop = true;
    second.join();
    for (const PlatformMessageBoxRecord& box : PlatformMessageBoxes())
        ADD_FAILURE() << "box on the new host: " << box.text;
}

// One address opens ten connections to the session, one of them asking for sixteen ids, and each
// asks for a place in the match with each of its ids every frame, while four honest machines from
// other addresses join one after another: each honest machine gets its place (the host's own, the
// address's three and the four fill the match's eight), and the address never holds more than its
// three.
TEST_F(NetHostile, OneAddressHoldsAFewPlacesWhateverItsConnectionsAsk) {
    DataFolder folder;
    ASSERT_NO_FATAL_FAILURE(Host(folder, 3));
    const uint32_t host = gMV2Net.localId;
    std::vector<Ghost> greedy(10);
    std::vector<uint32_t> ids;
    std::vector<Ghost*> joined;
    for (Ghost& g : greedy)
        if (g.Join()) ids.push_back(g.id), joined.push_back(&g);
    ASSERT_FALSE(ids.empty());
    std::vector<uint32_t> asking = ids;
    for (int i = 1; i < 16; ++i) {
        uint32_t id = 0;
        if (joined[0]->transport->CreatePlayer(&id) == VK_OK) asking.push_back(id);
    }
    auto held = [&] {
        int n = 0;
        for (uint32_t owner : gMV2Net.slotOwner)
            n += owner && std::find(asking.begin(), asking.end(), owner) != asking.end() ? 1 : 0;
        return n;
    };
    int mostHeld = 0;
    auto round = [&] {
        for (size_t i = 0; i < asking.size(); ++i)
            SendPayload((i < joined.size() ? joined[i] : joined[0])->transport, asking[i], host,
                        {2, 0, 0, 0, 0, 0, 0, 0});
        Frame(&greedy);
        mostHeld = std::max(mostHeld, held());
    };
    for (int i = 0; i < 20; ++i)
        round();

    constexpr int kHonest = 4;
    std::array<std::atomic<int>, kHonest> outcome{}; // 0 joining, 1 placed, 2 refused
    std::atomic<bool> stop{false};
    std::vector<std::thread> honest;
    for (int i = 0; i < kHonest; ++i) {
        honest.emplace_back([&, i] {
            PlatformDplaySetSourceAddress(("127.0.0." + std::to_string(2 + i)).c_str());
            IVkNetwork* n = OpenNetwork(nullptr);
            uint32_t local = 0, player = 0;
            outcome[i] = JoinWithPlayer(n, local, player) ? 1 : 2;
            while (outcome[i] == 1 && !stop) {
                n->Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (n) {
                n->CloseSession();
                n->Release();
            }
        });
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (outcome[i] == 0 && Clock::now() < end)
            round();
        EXPECT_EQ(outcome[i].load(), 1) << "honest machine " << i << " got no place";
    }
    for (int i = 0; i < 20; ++i)
        round();
    stop = true;
    for (std::thread& t : honest)
        t.join();
    int placed = 0;
    for (const std::atomic<int>& o : outcome)
        placed += o == 1 ? 1 : 0;
    std::printf("honest machines placed: %d of %d; the address's connections with a player: %zu "
                "of %zu, places it held at most: %d\n",
                placed, kHonest, ids.size(), greedy.size(), mostHeld);
    EXPECT_LE(ids.size(), kDplayPlayersPerAddress);
    EXPECT_LE(mostHeld, int(kDplayPlayersPerAddress)) << "one address held " << mostHeld << " places";
    for (const PlatformMessageBoxRecord& box : PlatformMessageBoxes())
        ADD_FAILURE() << "box on the host: " << box.text;
}

// The game joins a host that drops every join it is asked for (it answers searches): the join is
// asked again at the pace of a try that had no answer, so it opens a handful of connections, and
// fails as a join fails, leaving the game out of the session and able to search again.
TEST_F(NetHostile, AJoinThatTheHostDropsIsPacedAndFails) {
    DataFolder folder;
    ASSERT_NO_FATAL_FAILURE(Framework(folder));
    ENetAddress address = {};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port_;
    ENetHost* dropper = enet_host_create(&address, 16, 2, 0, 0);
    ASSERT_NE(dropper, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> joins{0};
    std::thread hosting([&] {
        std::vector<uint8_t> info(kDplayPacketHeader + 2 * sizeof(VkGuid) + 8);
        DplayWriteHeader(info.data(), kDplayEnumReply, 1, 0);
        std::memcpy(info.data() + kDplayPacketHeader + sizeof(VkGuid), &kGame, sizeof kGame);
        std::memcpy(info.data() + kDplayPacketHeader + 2 * sizeof(VkGuid), "00SAMPLE", 8);
        while (!stop) {
            ENetEvent ev;
            if (enet_host_service(dropper, &ev, 5) <= 0) continue;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (ev.type != ENET_EVENT_TYPE_CONNECT) continue;
            if (ev.data == kAskToJoin) {
                ++joins;
                enet_peer_disconnect_now(ev.peer, kDroppedWord);
            } else {
                enet_peer_send(ev.peer, 0,
                               enet_packet_create(info.data(), info.size(), ENET_PACKET_FLAG_RELIABLE));
                enet_peer_disconnect_later(ev.peer, 0);
            }
        }
    });

    gMV2Net = MV2NetClient{};
    ASSERT_EQ(MV2NetCreateClient(), 1);
    gMV2Net.serviceIndex = 1;
    gMV2NetHost = 0;
    MV2NetSetAddress("127.0.0.1");
    char names[kMV2SessionRecords][kMV2SessionRecordSize];
    const int32_t found = MV2NetEnumSessions(&names[0][0], kMV2SessionRecords, kMV2SessionRecordSize);
    const int32_t joined = found >= 1 ? MV2NetJoinSession(0) : -1;
    const int opened = joins.load();
    const int32_t again = MV2NetEnumSessions(&names[0][0], kMV2SessionRecords, kMV2SessionRecordSize);
    stop = true;
    hosting.join();
    enet_host_destroy(dropper);
    std::printf("join connections opened against a host that drops them: %d\n", opened);
    ASSERT_EQ(found, 1) << "the session was not found";
    EXPECT_STREQ(names[0], "00SAMPLE");
    EXPECT_EQ(joined, 0) << "the join did not fail";
    EXPECT_GE(opened, 1);
    EXPECT_LE(opened, 5) << "the join was asked again without a pause";
    EXPECT_EQ(gMV2Net.inSession, 0);
    EXPECT_EQ(again, 1) << "the game cannot search again";
}

namespace {

// What one scripted machine heard from the host: the frags its tables gave the watched player, in
// the order they changed, and the game's end.
struct FloodHeard {
    uint32_t host = 0, watched = 0;
    std::vector<int32_t> frags;
    bool gameOver = false;
};
thread_local FloodHeard* t_heard = nullptr;

int32_t FloodHear(VkNetMessage* m) {
    FloodHeard* h = t_heard;
    if (!h || !m || !m->payload || m->length < 8 || VkNetGetU32(m->payload) != kMV2NetGameKind ||
        m->sender != h->host)
        return 0;
    const uint8_t type = m->payload[4];
    if (type == kMV2NetGameOver) h->gameOver = true;
    if (type != kMV2NetScores) return 0;
    for (uint32_t row = 0; row < m->payload[5] && 16 + 8 * row <= m->length; ++row) {
        if (VkNetGetU32(m->payload + 8 + 8 * row) != h->watched) continue;
        const int32_t frags = int32_t(VkNetGetU32(m->payload + 12 + 8 * row));
        if (h->frags.empty() || h->frags.back() != frags) h->frags.push_back(frags);
    }
    return 0;
}

// A scripted machine of the session on the Network component, as the game's: joined (in a thread
// of its own while the host plays), then driven a step at a time between the host's frames.
struct FloodPeer {
    IVkNetwork* n = nullptr;
    uint32_t local = 0, player = 0;
    std::vector<uint32_t> ids; // the session ids it speaks with
    FloodHeard heard;
    uint8_t seq = 1;
    ~FloodPeer() {
        if (n) {
            n->CloseSession();
            n->Release();
        }
    }
    // Joins with a game player, or (`extraIds` > 0) without one, asking the session for that many
    // ids more on its one connection.
    bool Join(int extraIds = 0) {
        n = OpenNetwork(FloodHear);
        if (!n) return false;
        if (extraIds == 0) {
            if (!JoinWithPlayer(n, local, player)) return false;
        } else if ((local = JoinFirstSession(n)) == 0) {
            return false;
        }
        ids.push_back(local);
        for (int i = 0; i < extraIds; ++i) {
            uint32_t id = 0;
            if (n->CreateTransportPlayer(&id) == VK_OK && id) ids.push_back(id);
        }
        return n->GetHostId(&heard.host) == VK_OK;
    }
    void Poll() {
        t_heard = &heard;
        n->Poll();
        t_heard = nullptr;
    }
    void Send(uint32_t to, const std::vector<uint8_t>& payload, uint32_t from = 0) {
        SendPayload(n, from ? from : local, to, payload);
    }
    void State(TvV3d at, uint16_t life, bool dead = false) {
        Send(0, StateMessage(at, seq++, dead ? 0x80 : 0, 0, 0, 200, life));
    }
};

// A word naming a player and a life: a joining machine's hit on `id`'s craft (type 19), or a
// machine's death naming its killer `id` (type 17), in the life `life`.
std::vector<uint8_t> LifeWord(uint8_t type, uint32_t id, uint16_t life) {
    std::vector<uint8_t> b = Game(type, kMV2NetPayloadSize[type]);
    b[6] = uint8_t(life);
    b[7] = uint8_t(life >> 8);
    Put32(b, 8, id);
    return b;
}

class NetHitFlood : public NetHostile {
protected:
    // The real game hosts with a frag limit of 3; the honest killer, a watching player (`watcher`)
    // and the flooding machine join, each in a thread of its own while the host plays.
    void Start(bool watcher) {
        ASSERT_NO_FATAL_FAILURE(Host(folder_, 3));
        std::atomic<int> ready{0}, failed{0};
        std::vector<std::thread> joins;
        auto join = [&](FloodPeer& p, int extra) {
            joins.emplace_back([&, extra] { (p.Join(extra) ? ready : failed)++; });
        };
        join(killer_, 0);
        if (watcher) join(watcher_, 0);
        join(flooder_, 8);
        const int wanted = int(joins.size());
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (ready + failed < wanted && Clock::now() < end)
            Frame();
        for (std::thread& t : joins)
            t.join();
        ASSERT_EQ(ready.load(), wanted) << "a machine did not join";
        const uint32_t watched = killer_.local;
        for (FloodPeer* p : {&killer_, &watcher_, &flooder_})
            p->heard.watched = watched;
        // The killer's and the watcher's craft come into play on the host.
        auto shown = [&] {
            return MV2NetFindRemotePlayer(killer_.local) &&
                   (!watcher || MV2NetFindRemotePlayer(watcher_.local));
        };
        for (const auto until = Clock::now() + std::chrono::seconds(15); !shown() && Clock::now() < until;)
            Step(watcher, 1);
        ASSERT_TRUE(shown()) << "the honest players' craft are not in play on the host";
    }
    // One frame of the host, the honest machines' states and every machine's receipts; every
    // fifth frame the flooding machine's words from each of its ids: hits on the victim in every
    // life near `life` and shots at the host's craft.
    void Step(bool watcher, uint16_t life, bool watcherDead = false) {
        Frame();
        killer_.State({3.0f, 0.0f, 0.0f}, 1);
        if (watcher) watcher_.State({5.0f, 0.0f, 0.0f}, life, watcherDead);
        if (++frame_ % 5 == 0) {
            const uint32_t victim = watcher ? watcher_.local : gMV2Net.localId;
            for (uint32_t id : flooder_.ids) {
                for (uint16_t l : {uint16_t(0), uint16_t(life - 1), life, uint16_t(life + 1)})
                    flooder_.Send(heardHost(), LifeWord(kMV2NetHitOn, victim, l), id);
                flooder_.Send(heardHost(), ShotMessage(), id);
            }
        }
        for (FloodPeer* p : {&killer_, &watcher_, &flooder_})
            if (p->n) p->Poll();
    }
    uint32_t heardHost() const { return flooder_.heard.host; }
    // The host's count of the killer's frags.
    int32_t HostFrags() const {
        const MV2NetRemotePlayer* r = MV2NetFindRemotePlayer(killer_.local);
        return r ? r->frags : -1;
    }
    // Steps until the host counted `frags` for the killer, for at most a few seconds.
    void AwaitFrags(bool watcher, uint16_t life, int32_t frags) {
        for (const auto end = Clock::now() + std::chrono::seconds(5);
             HostFrags() < frags && !gMV2Net.gameOver && Clock::now() < end;)
            Step(watcher, life);
        hostSeen_.push_back(HostFrags());
    }
    // The end: every machine heard the killer's frags go 1, 2, 3 and the game over.
    void ExpectEveryMachineSawThreeFrags(bool watcher) {
        for (const auto end = Clock::now() + std::chrono::seconds(10);
             !(killer_.heard.gameOver && (!watcher || watcher_.heard.gameOver)) && Clock::now() < end;)
            Step(watcher, 9);
        const std::vector<int32_t> counted = {1, 2, 3};
        EXPECT_GE(flooder_.ids.size(), 1u);
        EXPECT_EQ(hostSeen_, counted) << "the host's count after each kill";
        EXPECT_EQ(gMV2Net.gameOver, 1) << "the host's match did not end";
        std::vector<int32_t> told = killer_.heard.frags;
        std::erase(told, 0);
        EXPECT_EQ(told, counted) << "the killer's tables";
        EXPECT_TRUE(killer_.heard.gameOver) << "the killer heard no game over";
        if (watcher) {
            told = watcher_.heard.frags;
            std::erase(told, 0);
            EXPECT_EQ(told, counted) << "the victim's tables";
            EXPECT_TRUE(watcher_.heard.gameOver) << "the victim heard no game over";
        }
    }

    DataFolder folder_;
    FloodPeer killer_, watcher_, flooder_;
    int frame_ = 0;
    std::vector<int32_t> hostSeen_;
};

} // namespace

// One connection with nine session ids tells hits on a player's craft in every life near its
// own, and fires at the host's craft, every 0.05 s, while an honest player kills that player three
// times (its machine telling the host of each shot sent, the victim's naming it): the hits of ids
// that hold no player of the match push nobody's out, and each kill counts on every machine.
TEST_F(NetHitFlood, HitsFromIdsWithoutAPlayerDenyNoFrag) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    for (uint16_t life = 1; life <= 3; ++life) {
        killer_.Send(heardHost(), LifeWord(kMV2NetHitOn, watcher_.local, life));
        for (int i = 0; i < 15; ++i)
            Step(true, life);
        watcher_.Send(0, LifeWord(kMV2NetKilled, killer_.local, life));
        for (int i = 0; i < 5; ++i)
            Step(true, life, true);
        AwaitFrags(true, life + 1, life);
    }
    ExpectEveryMachineSawThreeFrags(true);
}

// The same flood against kills of the host's own craft: the honest player's shot reaches the host,
// whose craft it strikes and sinks, three lives over.
TEST_F(NetHitFlood, HitsFromIdsWithoutAPlayerDenyNoFragOfTheHostsCraft) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    for (int kill = 1; kill <= 3; ++kill) {
        MV2Object* craft = MV2GetPlayerObject();
        ASSERT_NE(craft, nullptr);
        PlayerTest::Frame(craft); // in play
        // Its shots come no faster than its gun reloads, as a player's do: for a second and a half.
        const auto end = Clock::now() + std::chrono::milliseconds(1500);
        for (int i = 0; Clock::now() < end; ++i) {
            if (i % 5 == 0) killer_.Send(heardHost(), ShotMessage());
            Step(false, 1);
        }
        // The shot strikes: the craft's hull fails, and its death names the killer.
        MV2NetRemotePlayer* k = MV2NetFindRemotePlayer(killer_.local);
        ASSERT_TRUE(k && k->craft);
        MV2SetDamageSource(k->craft);
        MV2DamageObject(k->craft, craft, nullptr, 1.0f, 0);
        MV2SetDamageSource(nullptr);
        craft->energy = -1.0f;
        PlayerTest::Frame(craft);
        AwaitFrags(false, 1, kill);
        // The dead second passes, the wreck goes, and the next frame makes a new craft.
        const MV2ObjectHandle wreck = craft->handle;
        for (int i = 0; i < 60 && MV2ObjectHandleAlive(wreck); ++i)
            PlayerTest::Frame(craft);
        ASSERT_FALSE(MV2ObjectHandleAlive(wreck)) << "the wreck stayed";
        if (gMV2Net.gameOver) break;
        Step(false, 1);
    }
    ExpectEveryMachineSawThreeFrags(false);
}
