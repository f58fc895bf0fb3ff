#include "framework/network/network.h"
#include "platform/dplay/dplay.h"
#include "platform/dplay/dplay_packet.h"
#include "platform/win32/inputlog.h"
#include "platform/winmm/winmm.h"
#include "tests/framework/framework_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Two transports in one process, meeting over loopback on a port that was free a moment ago.
class DpTransport : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        PlatformDplaySetPort(PlatformDplayFreePort());
        host = Create<IVkTransport>(CLSID_VkDx6Transport, IID_IVkTransport);
        guest = Create<IVkTransport>(CLSID_VkDx5Transport, IID_IVkTransport);
        ASSERT_TRUE(host && guest);
        ASSERT_EQ(host->Start(), VK_OK);
        ASSERT_EQ(guest->Start(), VK_OK);
    }
    void TearDown() override {
        EXPECT_EQ(guest->Release(), 0u);
        EXPECT_EQ(host->Release(), 0u);
        PlatformDplaySetPort(0);
        FrameworkTest::TearDown();
    }
    // Host session "reef" with one player on each side.
    void Meet() {
        ASSERT_EQ(host->OpenService(kVkServiceTcpIp), VK_OK);
        ASSERT_EQ(host->CreateSession("reef"), VK_OK);
        ASSERT_EQ(host->CreatePlayer(&h), VK_OK);
        ASSERT_EQ(guest->SetOption(1, const_cast<char*>("127.0.0.1")), VK_OK);
        ASSERT_EQ(guest->OpenService(kVkServiceTcpIp), VK_OK);
        uint32_t count = 0;
        ASSERT_EQ(guest->EnumSessions(&count), VK_OK);
        ASSERT_EQ(count, 1u);
        void* desc = nullptr;
        ASSERT_EQ(guest->GetSessionDesc(0, &desc), VK_OK);
        EXPECT_STREQ(static_cast<char*>(desc), "reef");
        EXPECT_EQ(guest->GetSessionDesc(1, &desc), VK_E_FAIL);
        ASSERT_EQ(guest->JoinSession("reef"), VK_OK);
        ASSERT_EQ(guest->CreatePlayer(&g), VK_OK);
        EXPECT_NE(g, h);
    }
    // A host side that is only a transport (so no host ever names itself), and the guest's
    // Network component with the session's entry found and the join's time limit set.
    void SilentHost(uint32_t timeout, IVkNetwork** out, void** entry) {
        ASSERT_EQ(host->OpenService(kVkServiceTcpIp), VK_OK);
        ASSERT_EQ(host->CreateSession("reef"), VK_OK);
        ASSERT_EQ(host->CreatePlayer(&h), VK_OK);
        IVkNetwork* net = Create<IVkNetwork>(CLSID_VkNetwork, IID_IVkNetwork);
        ASSERT_NE(net, nullptr);
        *out = net;
        guest->AddRef(); // the network takes the first reference as its own
        ASSERT_EQ(net->SetOption(kVkNetOptionTransport, guest), VK_OK);
        ASSERT_EQ(net->SetOption(kVkNetOptionTcpAddress, const_cast<char*>("127.0.0.1")), VK_OK);
        ASSERT_EQ(net->OpenService(kVkServiceTcpIp), VK_OK);
        uint32_t count = 0;
        ASSERT_EQ(net->EnumSessions(&count), VK_OK);
        ASSERT_EQ(net->GetSessionDesc(0, entry), VK_OK);
        ASSERT_EQ(net->SetOption(kVkNetOptionTimeout, &timeout), VK_OK);
    }
    // Receives with retries for up to a few seconds: the message may still be on its way.
    VkResult Take(IVkTransport* t, VkTransportRecord* r) {
        VkResult res = VK_E_TRANSPORT_NOMESSAGE;
        for (int i = 0; i < 3000 && res == VK_E_TRANSPORT_NOMESSAGE; ++i) {
            res = t->Receive(r, 0);
            if (res == VK_E_TRANSPORT_NOMESSAGE) usleep(1000);
        }
        return res;
    }
    // Takes what has arrived and what follows within a short while.
    void Drain(IVkTransport* t) {
        VkTransportRecord r;
        for (int idle = 0; idle < 100; ++idle)
            if (t->Receive(&r, 0) == VK_OK)
                idle = 0;
            else
                usleep(1000);
    }
    VkResult SendBytes(IVkTransport* t, uint32_t from, uint32_t to, std::vector<uint8_t> bytes) {
        VkNetMessage m = {kVkNetHeaderWord, from, to, static_cast<uint32_t>(bytes.size()),
                          bytes.data()};
        return to ? t->Send(&m, 1) : t->SendToAll(&m, 1);
    }
    IVkTransport* host = nullptr;
    IVkTransport* guest = nullptr;
    uint32_t h = 0, g = 0;
};

TEST_F(DpTransport, OnlyUsableConnectionsAreServices) {
    EXPECT_EQ(host->GetNumServices(), 1u); // TCP/IP; IPX, modem and serial have no device
    char* name = nullptr;
    ASSERT_EQ(host->GetServiceName(0, &name), VK_OK);
    EXPECT_NE(std::strstr(name, "TCP/IP"), nullptr);
    EXPECT_EQ(host->GetServiceName(1, &name), VK_E_FAIL);
    EXPECT_EQ(name, nullptr);

    struct Case {
        uint32_t service;
        VkResult result;
    } cases[] = {{kVkServiceIpx, VK_E_TRANSPORT_NOSERVICE},
                 {kVkServiceSerial, VK_E_TRANSPORT_NOSERVICE},
                 {9, VK_E_TRANSPORT_NOSERVICE},
                 {kVkServiceTcpIp, VK_OK}};
    for (const Case& c : cases)
        EXPECT_EQ(host->SelectService(c.service), c.result) << c.service;
    EXPECT_EQ(host->SetOption(2, const_cast<char*>("modem")), VK_E_FAIL); // no modem connection
    // An address text is at most 255 characters, sent whole with its terminating zero.
    std::string address(255, 'a');
    EXPECT_EQ(host->SetOption(1, address.data()), VK_OK);
    address += 'a';
    EXPECT_EQ(host->SetOption(1, address.data()), VK_E_FAIL);
    EXPECT_EQ(host->Disconnect(), VK_E_TRANSPORT_NOSERVICE);
    EXPECT_EQ(host->OpenService(kVkServiceTcpIp), VK_OK);
    EXPECT_EQ(host->OpenService(kVkServiceTcpIp), VK_E_FAIL);
    EXPECT_EQ(host->Disconnect(), VK_OK);

    char foreign[sizeof(void*) * 16] = "Internet TCP/IP";
    EXPECT_EQ(host->Connect(foreign), VK_E_FAIL); // not an entry of this transport
    ASSERT_EQ(host->GetServiceName(0, &name), VK_OK);
    EXPECT_EQ(host->Connect(name), VK_OK);
    EXPECT_EQ(host->Connect(name), VK_E_FAIL);
    EXPECT_EQ(host->Disconnect(), VK_OK);
    uint32_t count = 5;
    EXPECT_EQ(host->EnumSessions(&count), VK_E_FAIL); // no service open
    EXPECT_EQ(count, 0u);
}

TEST_F(DpTransport, MachinesMeetAndExchangeMessagesOverLoopback) {
    Meet();
    VkTransportRecord r;
    ASSERT_EQ(Take(host, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerCreated);
    EXPECT_EQ(r.from, g);
    ASSERT_EQ(Take(guest, &r), VK_OK); // the host's player, made known to the newcomer
    EXPECT_EQ(r.kind, kVkTransportPlayerCreated);
    EXPECT_EQ(r.from, h);

    // A message larger than the receive buffer grows it and arrives whole.
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(SendBytes(guest, g, h, big), VK_OK);
    ASSERT_EQ(Take(host, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportData);
    EXPECT_EQ(r.from, g);
    EXPECT_EQ(r.to, h);
    ASSERT_EQ(r.length, big.size());
    EXPECT_EQ(std::memcmp(r.data, big.data(), big.size()), 0);
    uint32_t size = 0;
    ASSERT_EQ(host->GetOption(4, &size), VK_OK);
    EXPECT_GE(size, 5000u);

    ASSERT_EQ(SendBytes(host, h, 0, {1, 2, 3}), VK_OK);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    EXPECT_EQ(r.from, h);
    EXPECT_EQ(r.to, g);
    EXPECT_EQ(r.length, 3u);
    EXPECT_EQ(SendBytes(host, 999, g, {1}), VK_E_TRANSPORT_INVALIDPLAYER);

    // A message is at most 1 MiB and always arrives as one.
    std::vector<uint8_t> largest(1u << 20);
    for (size_t i = 0; i < largest.size(); ++i)
        largest[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
    EXPECT_EQ(SendBytes(host, h, g, std::vector<uint8_t>(largest.size() + 1)),
              VK_E_TRANSPORT_TOOBIG);
    ASSERT_EQ(SendBytes(host, h, g, largest), VK_OK);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    ASSERT_EQ(r.length, largest.size());
    EXPECT_EQ(std::memcmp(r.data, largest.data(), largest.size()), 0);

    // A player that goes is reported; when the host goes, the one machine left takes over.
    ASSERT_EQ(guest->DestroyPlayer(g), VK_OK);
    ASSERT_EQ(Take(host, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerDestroyed);
    EXPECT_EQ(r.from, g);
    ASSERT_EQ(host->CloseSession(), VK_OK);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerDestroyed);
    EXPECT_EQ(r.from, h);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportBecameHost);
}

TEST_F(DpTransport, HostThatLeavesIsReplacedByTheFirstMachineToHaveJoined) {
    Meet();
    IVkTransport* third = Create<IVkTransport>(CLSID_VkDx5Transport, IID_IVkTransport);
    ASSERT_EQ(third->Start(), VK_OK);
    ASSERT_EQ(third->SetOption(1, const_cast<char*>("127.0.0.1")), VK_OK);
    ASSERT_EQ(third->OpenService(kVkServiceTcpIp), VK_OK);
    uint32_t count = 0, t = 0;
    ASSERT_EQ(third->EnumSessions(&count), VK_OK);
    ASSERT_EQ(third->JoinSession("reef"), VK_OK);
    ASSERT_EQ(third->CreatePlayer(&t), VK_OK);
    VkTransportRecord r;
    for (IVkTransport* each : {host, guest, third})
        Drain(each);

    ASSERT_EQ(host->CloseSession(), VK_OK);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerDestroyed);
    EXPECT_EQ(r.from, h);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportBecameHost);
    EXPECT_EQ(r.to, g);
    ASSERT_EQ(Take(third, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerDestroyed);
    EXPECT_EQ(r.from, h);

    // The two machines left reach each other through the new host, both ways.
    ASSERT_EQ(SendBytes(guest, g, 0, {7}), VK_OK); // held until the third is back, then sent
    ASSERT_EQ(SendBytes(third, t, g, {8}), VK_OK);
    ASSERT_EQ(Take(guest, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportData);
    EXPECT_EQ(r.from, t);
    ASSERT_EQ(r.length, 1u);
    EXPECT_EQ(r.data[0], 8);
    ASSERT_EQ(Take(third, &r), VK_OK);
    EXPECT_EQ(r.from, g);
    EXPECT_EQ(r.to, t);
    ASSERT_EQ(r.length, 1u);
    EXPECT_EQ(r.data[0], 7);
    EXPECT_EQ(third->Release(), 0u);
}

TEST_F(DpTransport, HostNetworkAnswersAPlayerRequestFromAnotherMachine) {
    IVkNetwork* net = Create<IVkNetwork>(CLSID_VkNetwork, IID_IVkNetwork);
    ASSERT_EQ(net->Initialise(), VK_OK); // the category's first transport: this one
    ASSERT_EQ(net->SelectService(kVkServiceTcpIp), VK_OK);
    ASSERT_EQ(net->OpenService(kVkServiceTcpIp), VK_OK);
    ASSERT_EQ(net->HostSession("reef", &h), VK_OK);
    uint32_t first = 0;
    ASSERT_EQ(net->CreatePlayer(h, &first, 0), VK_OK);
    EXPECT_EQ(first, 2u);

    ASSERT_EQ(guest->SetOption(1, const_cast<char*>("127.0.0.1")), VK_OK);
    ASSERT_EQ(guest->OpenService(kVkServiceTcpIp), VK_OK);
    uint32_t count = 0;
    ASSERT_EQ(guest->EnumSessions(&count), VK_OK);
    ASSERT_EQ(guest->JoinSession("reef"), VK_OK);
    ASSERT_EQ(guest->CreatePlayer(&g), VK_OK);
    ASSERT_EQ(SendBytes(guest, g, h, {2, 0, 0, 0, 0, 0, 0, 0}), VK_OK);

    // The guest hears the host's name, the player list, the list's data and its new player.
    std::vector<uint32_t> types;
    VkTransportRecord r;
    for (int i = 0; i < 200 && (types.empty() || types.back() != kVkNetPlayerAdded); ++i) {
        net->Poll();
        if (guest->Receive(&r, 0) != VK_OK) {
            usleep(1000);
            continue;
        }
        if (r.kind == kVkTransportData && r.length >= 4) types.push_back(VkNetGetU32(r.data));
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), kVkNetHostAnnounce);
    EXPECT_EQ(types.back(), kVkNetPlayerAdded);
    EXPECT_EQ(VkNetGetU32(r.data + 4), 3u);
    EXPECT_EQ(VkNetGetU32(r.data + 8), g);
    uint32_t players = 0;
    net->GetNumPlayers(&players);
    EXPECT_EQ(players, 2u);

    // When the guest's machine goes, its player goes with it on the host.
    ASSERT_EQ(guest->Disconnect(), VK_OK);
    for (int i = 0; i < 200 && players == 2; ++i) {
        net->Poll();
        net->GetNumPlayers(&players);
        usleep(1000);
    }
    EXPECT_EQ(players, 1u);
    EXPECT_EQ(net->Release(), 0u);
}

TEST_F(DpTransport, JoiningGivesUpWhenNoHostAnnouncesItself) {
    void* entry = nullptr;
    IVkNetwork* net = nullptr;
    ASSERT_NO_FATAL_FAILURE(SilentHost(20, &net, &entry));
    // The host's side is only a transport here, so no announcement ever comes.
    EXPECT_EQ(net->JoinSession(static_cast<char*>(entry), &g), VK_E_FAIL);
    VkTransportRecord r;
    ASSERT_EQ(Take(host, &r), VK_OK); // the join itself went through, by the entry's name
    EXPECT_EQ(r.kind, kVkTransportPlayerCreated);
    EXPECT_EQ(r.from, g);
    EXPECT_EQ(net->Release(), 0u);
}

// While input is recorded the clock moves only between frames, so a wait inside one call sees
// it stand still; a host that is connected but never names itself must still end the join.
TEST_F(DpTransport, JoiningWhileRecordingGivesUpOnASilentHost) {
    void* entry = nullptr;
    IVkNetwork* net = nullptr;
    ASSERT_NO_FATAL_FAILURE(SilentHost(200, &net, &entry));

    const std::string path =
        ::testing::TempDir() + "silent_host_" + std::to_string(getpid()) + ".rec";
    ASSERT_TRUE(PlatformStartInputRecording(path.c_str()));
    std::atomic<bool> done{false};
    VkResult joined = VK_OK;
    std::thread joiner([&] {
        joined = net->JoinSession(static_cast<char*>(entry), &g);
        done = true;
    });
    const uint32_t began = PlatformRealTime();
    while (!done && PlatformRealTime() - began < 10000)
        usleep(1000);
    const bool endedAlone = done;
    // A join still waiting is let go by closing the host's side, so that the test can end.
    if (!endedAlone) host->CloseSession();
    joiner.join();
    PlatformStopInputLog();
    std::remove(path.c_str());
    EXPECT_TRUE(endedAlone) << "the join still waited after 10 s on a silent host";
    EXPECT_EQ(joined, VK_E_FAIL);
    EXPECT_EQ(net->Release(), 0u);
}

// A machine is one player of the session, the host as much as a machine that joined.
TEST_F(DpTransport, MachineGetsOnePlayer) {
    Meet();
    uint32_t id = 0;
    EXPECT_EQ(guest->CreatePlayer(&id), VK_E_TRANSPORT_CANTADDPLAYER);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(host->CreatePlayer(&id), VK_E_TRANSPORT_CANTADDPLAYER);
    ASSERT_EQ(guest->DestroyPlayer(g), VK_OK); // a player destroyed is given again
    EXPECT_EQ(guest->CreatePlayer(&id), VK_OK);
    EXPECT_NE(id, 0u);
}

// A machine that destroys its player and asks again at once gets the next one in its turn, a
// join's try apart, however fast it asks.
TEST_F(DpTransport, APlayerAfterADestroyedOneIsPaced) {
    Meet();
    const auto start = std::chrono::steady_clock::now();
    uint32_t id = g;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(guest->DestroyPlayer(id), VK_OK);
        ASSERT_EQ(guest->CreatePlayer(&id), VK_OK) << i;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    std::printf("three players after destroyed ones: %lld ms\n", static_cast<long long>(took));
    EXPECT_GE(took, 2 * int64_t(kDplayRegrantMs)); // the first may come a little after the start
}

TEST_F(DpTransport, HostTakesAtMostThirtyTwoMachines) {
    Meet(); // the host and the guest: two machines
    std::vector<IVkTransport*> more;
    for (int i = 0; i < 31; ++i) {
        IVkTransport* t = Create<IVkTransport>(CLSID_VkDx6Transport, IID_IVkTransport);
        ASSERT_TRUE(t);
        more.push_back(t);
        uint32_t count = 0;
        ASSERT_EQ(t->Start(), VK_OK);
        ASSERT_EQ(t->SetOption(1, const_cast<char*>("127.0.0.1")), VK_OK);
        // Each a machine of its own address: an address has only a few players.
        PlatformDplaySetSourceAddress(("127.0.0." + std::to_string(2 + i)).c_str());
        ASSERT_EQ(t->OpenService(kVkServiceTcpIp), VK_OK);
        PlatformDplaySetSourceAddress(nullptr);
        ASSERT_EQ(t->EnumSessions(&count), VK_OK);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(t->JoinSession("reef"), i < 30 ? VK_OK : VK_E_FAIL) << i;
        // A machine with a player holds its place (one that never asks for a player would give
        // it up to the next).
        uint32_t id = 0;
        if (i < 30) {
            EXPECT_EQ(t->CreatePlayer(&id), VK_OK) << i;
        }
    }
    for (IVkTransport* t : more)
        EXPECT_EQ(t->Release(), 0u);
}

TEST_F(DpTransport, LastWordsOfALeavingMachineArrive) {
    Meet();
    VkTransportRecord r;
    ASSERT_EQ(Take(host, &r), VK_OK); // the guest's player
    ASSERT_EQ(SendBytes(guest, g, h, {42}), VK_OK);
    ASSERT_EQ(guest->Disconnect(), VK_OK);
    ASSERT_EQ(Take(host, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportData);
    EXPECT_EQ(r.length, 1u);
    ASSERT_EQ(Take(host, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerDestroyed);
    EXPECT_EQ(r.from, g);

    // The host takes the next machine in the freed place.
    ASSERT_EQ(guest->OpenService(kVkServiceTcpIp), VK_OK);
    uint32_t count = 0;
    ASSERT_EQ(guest->EnumSessions(&count), VK_OK);
    ASSERT_EQ(guest->JoinSession("reef"), VK_OK);
    ASSERT_EQ(guest->CreatePlayer(&g), VK_OK);
    ASSERT_EQ(Take(host, &r), VK_OK);
    EXPECT_EQ(r.kind, kVkTransportPlayerCreated);
    EXPECT_EQ(r.from, g);
}

// A recording of session answers: each a receive {result, from, to, size, the bytes when the
// result is 0}, written as the input log stores session calls.
std::vector<uint8_t> ReceiveAnswers(const std::vector<std::pair<HRESULT, std::vector<uint8_t>>>& answers,
                                    const std::vector<uint32_t>& claims) {
    std::vector<uint8_t> out = {'M', 'V', 'I', 'R', 1, 0, 1, 0, 0, 0, 0, 0};
    auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    for (size_t i = 0; i < answers.size(); ++i) {
        std::vector<uint8_t> call = {7}; // receive
        u32(call, uint32_t(answers[i].first));
        u32(call, 1), u32(call, 2), u32(call, claims[i]);
        call.insert(call.end(), answers[i].second.begin(), answers[i].second.end());
        out.push_back(7); // a session call
        u32(out, uint32_t(call.size()));
        out.insert(out.end(), call.begin(), call.end());
    }
    return out;
}

// A burst of messages sent by a game that has not read the connection for a while leaves in a
// few datagrams, not in one a message, and every message arrives in order.
TEST_F(DpTransport, BurstFromAGameThatDoesNotReadLeavesInFewDatagrams) {
    Meet();
    Drain(host);
    Drain(guest);
    constexpr int kBurst = 64;
    usleep(20000); // the host's game has not read lately
    const uint64_t before = PlatformDplayDatagramsSent();
    for (int i = 0; i < kBurst; ++i) {
        std::vector<uint8_t> bytes(64, static_cast<uint8_t>(i));
        ASSERT_EQ(SendBytes(host, h, g, bytes), VK_OK);
    }
    VkTransportRecord r;
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_EQ(Take(guest, &r), VK_OK) << i;
        ASSERT_EQ(r.kind, kVkTransportData);
        ASSERT_EQ(r.length, 64u);
        EXPECT_EQ(r.data[0], static_cast<uint8_t>(i));
    }
    // The burst, and the acknowledgements both ways.
    EXPECT_LT(PlatformDplayDatagramsSent() - before, uint64_t{kBurst / 2});
}

// The receive buffer grows to the size the service says a waiting message has, but never past
// the largest message the service carries: a bigger claim, from a corrupt recording, is refused
// without allocating it, and a message of a real size is still received whole afterwards.
TEST_F(DpTransport, ReceiveBufferGrowsOnlyToAMessageSize) {
    struct StopLog {
        ~StopLog() { PlatformStopInputLog(); }
    };
    const std::vector<uint8_t> big(3000, 0x5A);
    for (uint32_t claim : {kDplayMaxMessage + 1, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(claim);
        const std::vector<uint8_t> recording =
            ReceiveAnswers({{DPERR_BUFFERTOOSMALL, {}}, {DPERR_BUFFERTOOSMALL, {}}, {DP_OK, big}},
                           {claim, uint32_t(big.size()), uint32_t(big.size())});
        IVkTransport* t = Create<IVkTransport>(CLSID_VkDx6Transport, IID_IVkTransport);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->Start(), VK_OK);
        ASSERT_TRUE(PlatformStartInputReplayFromMemory(recording.data(), recording.size()));
        StopLog stop;
        ASSERT_EQ(t->OpenService(kVkServiceTcpIp), VK_OK); // its session answers replayed
        uint32_t before = 0, after = 0;
        ASSERT_EQ(t->GetOption(4, &before), VK_OK);
        VkTransportRecord r = {};
        EXPECT_EQ(t->ReceiveFor(0, &r, kVkTransportAnyReceiver), VK_E_FAIL);
        ASSERT_EQ(t->GetOption(4, &after), VK_OK);
        EXPECT_EQ(after, before);
        EXPECT_EQ(t->ReceiveFor(0, &r, kVkTransportAnyReceiver), VK_OK);
        EXPECT_EQ(r.kind, kVkTransportData);
        EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.length), big);
        EXPECT_EQ(PlatformInputReplayEventsLeft(), 0u);
        EXPECT_EQ(t->Release(), 0u);
    }
}

} // namespace
