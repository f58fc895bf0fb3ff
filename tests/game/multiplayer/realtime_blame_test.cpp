// A player who blames another for its deaths, in a match of three real programs in real time on
// 127.0.0.1, each on a screen of its own with a person at it: the host and an honest player start
// it from their menus, and the player of a machine of our own, admitted to the session, dies once
// a life naming the honest player (who never fires) as its killer, as many lives as the frag
// limit. The match goes on: the host and the honest player stay in play, and a new joiner finds
// the session from its menus and plays.
#include <gtest/gtest.h>

#include "framework/core/framework.h"
#include "framework/network/network.h"
#include "game/multiplayer/netmessages.h"
#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/game/multiplayer/realtime_machine.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace realtime_blame_test {

namespace {
using namespace realtime;

// The game's sessions are found by its application's id.
constexpr VkGuid kGame = {0x2A717401, 0xAAD5, 0x11D2, {0xBE, 0x85, 0x00, 0x60, 0x08, 0x51, 0x3E, 0x1D}};

// What the blaming machine heard: the frag limit the host gave it, and the machine whose states
// came that is neither it nor the host (the honest player's).
std::atomic<int> g_fragLimit{0};
std::atomic<uint32_t> g_hostId{0}, g_localId{0}, g_honestId{0};

int32_t Hears(VkNetMessage* m) {
    if (!m || !m->payload || m->length < 6 || VkNetGetU32(m->payload) != kMV2NetGameKind) return 0;
    const uint8_t type = m->payload[4];
    if (type == kMV2NetFragLimit && m->sender == g_hostId) g_fragLimit = m->payload[5];
    if (type == kMV2NetPlayerState && m->sender != g_hostId && m->sender != g_localId &&
        !(m->payload[5] & 0x80))
        g_honestId = m->sender;
    return 0;
}

// The blaming machine: a player of the session on the Network component, as the game's.
class Blamer {
public:
    ~Blamer() {
        if (net_) {
            net_->CloseSession();
            net_->Release();
        }
        if (framework_) VkUninitialise();
    }

    bool Join(uint16_t port, std::string* why) {
        if (VkInitialise(nullptr) < 0) return *why = "no framework", false;
        framework_ = true;
        IVkRegistry* registry = nullptr;
        VkGetRegistries(nullptr, &registry);
        VkRegisterStandardComponents(registry);
        VkRegisterMediaComponents(registry);
        PlatformDplaySetPort(port);
        void* object = nullptr;
        if (VkCreateInstance(CLSID_VkNetwork, nullptr, 0, IID_IVkNetwork, &object) < 0)
            return *why = "no network component", false;
        net_ = static_cast<IVkNetwork*>(object);
        net_->SetMessageCallBack(Hears);
        net_->SetApplicationGuid(&kGame);
        uint32_t timeout = 8000, count = 0, player = 0, local = 0, host = 0;
        void* entry = nullptr;
        net_->SetOption(kVkNetOptionTimeout, &timeout);
        if (net_->Initialise() != VK_OK || net_->SelectService(kVkServiceTcpIp) != VK_OK ||
            net_->SetOption(kVkNetOptionTcpAddress, const_cast<char*>("127.0.0.1")) != VK_OK ||
            net_->OpenService(kVkServiceTcpIp) != VK_OK)
            return *why = "the service did not open", false;
        if (net_->EnumSessions(&count) != VK_OK || count == 0 ||
            net_->GetSessionDesc(0, &entry) != VK_OK ||
            net_->JoinSession(static_cast<char*>(entry), &local) != VK_OK ||
            net_->GetHostId(&host) != VK_OK)
            return *why = "the session was not joined", false;
        g_localId = local_ = local;
        g_hostId = host;
        if (net_->CreatePlayer(local, &player, 0) != VK_OK) return *why = "no player", false;
        return true;
    }

    // Its craft's state to everyone (in play unless `dead`), then a frame's wait.
    void State(bool dead) {
        std::vector<uint8_t> b = Game(kMV2NetPlayerState, kMV2NetPayloadSize[kMV2NetPlayerState]);
        b[5] = dead ? 0x80 : 0;
        const uint8_t identity[9] = {127, 0, 0, 0, 127, 0, 0, 0, 127};
        std::memcpy(&b[20], identity, sizeof identity);
        b[31] = 255;
        b[32] = sequence_++;
        Send(0, b);
        Poll(50);
    }

    // "Killed, by" the named player to everyone, as a dying craft's machine sends it, and the
    // "frag" word to it that machines once sent as well.
    void Blame(uint32_t killer) {
        std::vector<uint8_t> killed = Game(kMV2NetKilled, kMV2NetPayloadSize[kMV2NetKilled]);
        VkNetPutU32(killed.data() + 8, killer);
        Send(0, killed);
        Send(killer, Game(kMV2NetFrag, kMV2NetPayloadSize[kMV2NetFrag]));
    }

    void Poll(int ms) {
        net_->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    void Send(uint32_t to, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> block(kVkNetHeaderSize + payload.size());
        auto* m = reinterpret_cast<VkNetMessage*>(block.data());
        *m = {kVkNetHeaderWord, local_, to, uint32_t(block.size()), nullptr};
        std::memcpy(block.data() + kVkNetHeaderSize, payload.data(), payload.size());
        if (to) net_->Send(m, 1);
        else net_->SendToAll(m, 1);
    }

    bool framework_ = false;
    IVkNetwork* net_ = nullptr;
    uint32_t local_ = 0;
    uint8_t sequence_ = 1;
};

// Whether a program left play since the person's clock reached `sinceMs`.
bool LeftPlaySince(const fs::path& log, uint32_t sinceMs) {
    for (const State& s : ReadStates(log))
        if (s.ms >= sinceMs && !InPlay(s)) return true;
    return false;
}

uint32_t LastMs(const fs::path& log) {
    const std::vector<State> states = ReadStates(log);
    return states.empty() ? 0 : states.back().ms;
}

TEST(RealTime, ThreeBlamedFragsLeaveTheMatchGoingForANewJoiner) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, honest;
    std::string why;
    if (!host.Start(port, &why)) FAIL() << "host: " << why;
    if (!honest.Start(port, &why)) FAIL() << "honest player: " << why;
    bool hostPlays = false;
    std::thread hostSide([&] { hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(); });
    const bool honestReady = honest.ToConnectionMenu(false);
    hostSide.join();
    ASSERT_TRUE(hostPlays) << "the host never played: " << ReadFile(host.run.err);
    ASSERT_TRUE(honestReady) << "the honest player never reached its connection menu";
    ASSERT_TRUE(honest.JoinFromConnectionMenu(3)) << "the honest player never played: " << ReadFile(honest.run.err);

    // The blaming machine joins, plays until it knows the frag limit and the honest player, then
    // dies once a life blaming the honest player, as many lives as the limit, and plays on.
    Blamer blamer;
    ASSERT_TRUE(blamer.Join(port, &why)) << why;
    const uint32_t hostFrom = LastMs(host.run.states), honestFrom = LastMs(honest.run.states);
    for (Person::Since joined(*host.run.person); joined.Seconds() < 30.0 && (g_fragLimit == 0 || g_honestId == 0);)
        blamer.State(false);
    ASSERT_GT(g_fragLimit.load(), 0) << "the host gave the blaming machine no frag limit";
    ASSERT_NE(g_honestId.load(), 0u) << "the honest player's craft never reached the blaming machine";
    for (int life = 0; life < g_fragLimit; ++life) {
        for (int i = 0; i < 10; ++i)
            blamer.State(false);
        blamer.Blame(g_honestId);
        for (int i = 0; i < 10; ++i)
            blamer.State(true);
    }
    // 3 s in play, and 3 s more of the host's game's clock: the host has acted on all of it.
    for (int i = 0; i < 60; ++i)
        blamer.State(false);
    // (A host that left play, which the check below tells, or whose game has stopped, ends the
    // wait; a slow one is waited for.)
    for (const GameWindow acted(*host.run.person, 3.0); acted.Open() && !LeftPlaySince(host.run.states, hostFrom);)
        blamer.State(false);
    EXPECT_FALSE(LeftPlaySince(host.run.states, hostFrom)) << "the blamed frags ended the host's match";
    EXPECT_FALSE(LeftPlaySince(honest.run.states, honestFrom)) << "the blamed frags ended the honest player's match";

    // A new joiner finds the match from its menus and plays (a look that a loaded machine
    // answered late is made again).
    Machine newcomer;
    if (!newcomer.Start(port, &why)) FAIL() << "new joiner: " << why;
    ASSERT_TRUE(newcomer.ToConnectionMenu(false)) << "the new joiner never reached its connection menu";
    bool found = false;
    const bool newcomerPlays = newcomer.JoinFromConnectionMenu(3, &found);
    EXPECT_TRUE(found) << "the new joiner found no match";
    EXPECT_TRUE(newcomerPlays) << "the new joiner never played: " << ReadFile(newcomer.run.err);
    EXPECT_FALSE(LeftPlaySince(host.run.states, hostFrom));
    for (Machine* m : {&newcomer, &honest, &host})
        EXPECT_EQ(m->End(), 0);
}

} // namespace

} // namespace realtime_blame_test
