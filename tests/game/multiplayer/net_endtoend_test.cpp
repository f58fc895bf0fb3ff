// Machines of a network game on 127.0.0.1 over the session stand-in: this test executable runs
// itself once per machine (the host, the joiners), each on a generated sample folder, and reads
// what each reports on its standard output.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/framework.h"
#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "game/player/pickups.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "tests/support/data_folder.h"
#include "tests/support/orphan_guard.h"
#include "tests/support/mesh_clump.h"
#include "tools/sampledata/multiplayer.h"
#include "tools/sampledata/player.h"

namespace net_endtoend_test {

namespace {

using Clock = std::chrono::steady_clock;

// A child run of this executable with one test and a role; its output is collected until it
// ends, and it is always killed and reaped, also when this test's process ends without doing so.
class Machine {
public:
    Machine(const char* role, uint16_t port, const char* test = "NetMachine.DISABLED_Play") {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            setenv("MAROVANT_NET_ROLE", role, 1);
            setenv("MAROVANT_NET_PORT", std::to_string(port).c_str(), 1);
            const std::string filter = std::string("--gtest_filter=") + test;
            execl("/proc/self/exe", "test_game", filter.c_str(), "--gtest_also_run_disabled_tests",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        from_ = out[0];
        if (pid_ > 0) guard_.Watch(pid_, SIGKILL);
    }
    ~Machine() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        guard_.Release();
        if (from_ >= 0) close(from_);
    }
    // Reads until the child closes its output or the deadline passes.
    void Collect(Clock::time_point end) { CollectUntil(std::string(), end); }
    // Reads until the child has reported `line` too (its own word that it is there, whatever its
    // speed); true once it has.
    bool CollectUntil(const std::string& line, Clock::time_point end) {
        while (from_ >= 0 && Clock::now() < end && (line.empty() || !Has(line))) {
            pollfd p = {from_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) {
                close(from_);
                from_ = -1;
                break;
            }
            output.append(chunk, size_t(n));
        }
        return !line.empty() && Has(line);
    }
    bool Has(const std::string& line) const { return output.find("NET " + line + "\n") != std::string::npos; }
    // The frag tables the machine showed, by the frags counted in all: "<id>:<frags> ...".
    std::map<int, std::string> Tables() const {
        std::map<int, std::string> out;
        for (size_t at = output.find("NET table "); at != std::string::npos;
             at = output.find("NET table ", at + 1)) {
            const size_t end = output.find('\n', at);
            const std::string line = output.substr(at + 10, end - at - 10);
            const size_t space = line.find(' ');
            out[std::atoi(line.substr(0, space).c_str())] = line.substr(space + 1);
        }
        return out;
    }

    std::string output;

private:
    pid_t pid_ = -1;
    OrphanGuard guard_;
    int from_ = -1;
};

void Report(const std::string& line) {
    std::printf("NET %s\n", line.c_str());
    std::fflush(stdout);
}

// A link between the machines that look for a session at `front` and the host on the loopback
// address, both on `port`, that loses datagrams the host sends: one in `every` on average, drawn
// from a seeded generator. Each machine's socket (the address and port it sends from) gets a socket
// of its own towards the host, so the host sees each as a machine apart.
class LossyLink {
public:
    LossyLink(const char* front, uint16_t port, uint32_t every) : port_(port), every_(every) {
        front_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = Address(front, port);
        bound_ = front_ >= 0 && bind(front_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        if (bound_) thread_ = std::thread([this] { Run(); });
    }
    ~LossyLink() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Side& s : sides_)
            close(s.fd);
        if (front_ >= 0) close(front_);
    }
    bool Bound() const { return bound_; }
    uint64_t lost() const { return lost_; }
    uint64_t passed() const { return passed_; }

private:
    struct Side {
        sockaddr_in machine;
        int fd;
    };
    static sockaddr_in Address(const char* host, uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, host, &a.sin_addr);
        return a;
    }
    void Run() {
        std::mt19937 draw(20261218);
        const sockaddr_in host = Address("127.0.0.1", port_);
        std::vector<pollfd> fds;
        uint8_t datagram[65536];
        while (!stop_) {
            fds.assign(1, pollfd{front_, POLLIN, 0});
            for (const Side& s : sides_)
                fds.push_back(pollfd{s.fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t n = recvfrom(front_, datagram, sizeof datagram, 0,
                                           reinterpret_cast<sockaddr*>(&from), &size);
                if (n >= 0) {
                    Side* side = nullptr;
                    for (Side& s : sides_)
                        if (s.machine.sin_addr.s_addr == from.sin_addr.s_addr && s.machine.sin_port == from.sin_port)
                            side = &s;
                    if (!side) {
                        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                        if (fd >= 0) sides_.push_back({from, fd});
                        side = fd >= 0 ? &sides_.back() : nullptr;
                    }
                    if (side)
                        sendto(side->fd, datagram, size_t(n), 0, reinterpret_cast<const sockaddr*>(&host),
                               sizeof host);
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                const Side& side = sides_[i - 1];
                const ssize_t n = recv(side.fd, datagram, sizeof datagram, 0);
                if (n < 0) continue;
                if (draw() % every_ == 0) {
                    ++lost_;
                    continue;
                }
                ++passed_;
                sendto(front_, datagram, size_t(n), 0, reinterpret_cast<const sockaddr*>(&side.machine),
                       sizeof side.machine);
            }
        }
    }

    uint16_t port_;
    uint32_t every_;
    int front_ = -1;
    bool bound_ = false;
    std::vector<Side> sides_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> lost_{0}, passed_{0};
    std::thread thread_;
};

} // namespace

TEST(NetEndToEnd, TwoMachinesPlayToTheFragLimit) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host("host", port);
    // The joiner starts once the host has opened its session.
    ASSERT_TRUE(host.CollectUntil("hosted", Clock::now() + std::chrono::seconds(60))) << host.output;
    Machine joiner("joiner", port);
    const auto end = Clock::now() + std::chrono::seconds(60);
    std::thread reader([&] { joiner.Collect(end); });
    host.Collect(end);
    reader.join();
    EXPECT_TRUE(host.Has("hosted")) << host.output;
    EXPECT_TRUE(joiner.Has("joined")) << joiner.output;
    EXPECT_TRUE(host.Has("sees JOINER")) << host.output;
    EXPECT_TRUE(host.Has("moves arrive")) << host.output;
    EXPECT_TRUE(joiner.Has("sees HOST")) << joiner.output;
    EXPECT_TRUE(host.Has("game over, back to the menus")) << host.output;
    EXPECT_TRUE(joiner.Has("game over, back to the menus")) << joiner.output;
    for (const Machine* m : {&host, &joiner})
        EXPECT_NE(m->output.find("[  PASSED  ] 1 test"), std::string::npos) << m->output;
}

// Runs the machines of one match to their end (at most `seconds`), reading each.
void RunMatch(std::vector<std::unique_ptr<Machine>>& machines, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> readers;
    for (auto& m : machines)
        readers.emplace_back([&m, end] { m->Collect(end); });
    for (std::thread& t : readers)
        t.join();
}

// Two players fight more than 40 units from the host (beyond the 30 units their shots are sent
// over), each killing the other in turn with shots that strike, until one reaches the frag limit
// of 3: after each kill the host and both players show the same frag table (the host counts it:
// the killer's machine tells it of each shot that struck, wherever it is), and the limit ends the
// match for all.
TEST(NetEndToEnd, PlayersFightingFarFromTheHostShowTheSameScoresEverywhere) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<Machine>> machines;
    machines.push_back(std::make_unique<Machine>("host", port, "NetMachine.DISABLED_Fight"));
    // The players start once the host has opened its session.
    ASSERT_TRUE(machines[0]->CollectUntil("hosted", Clock::now() + std::chrono::seconds(60))) << machines[0]->output;
    machines.push_back(std::make_unique<Machine>("first", port, "NetMachine.DISABLED_Fight"));
    machines.push_back(std::make_unique<Machine>("second", port, "NetMachine.DISABLED_Fight"));
    RunMatch(machines, 90);
    const Machine& host = *machines[0];
    // Five kills, the first player's first: 1-0, 1-1, 2-1, 2-2, 3-2.
    const std::map<int, std::string> hostTables = host.Tables();
    for (int kills = 1; kills <= 5; ++kills)
        EXPECT_EQ(hostTables.count(kills), 1u) << "kill " << kills << " never counted on the host\n"
                                               << host.output;
    for (const auto& m : machines) {
        const std::map<int, std::string> tables = m->Tables();
        for (const auto& [kills, table] : hostTables)
            EXPECT_EQ(tables.count(kills) ? tables.at(kills) : "none", table)
                << "after kill " << kills << "\n" << m->output;
        EXPECT_TRUE(m->Has("game over, back to the menus")) << m->output;
        EXPECT_NE(m->output.find("[  PASSED  ] 1 test"), std::string::npos) << m->output;
    }
}

// A player claims a place 10 units beside an honest player whose shots strike the host (well
// within the 30 units the honest player's shots are sent over), and dies five times naming the
// honest player as its killer: no frag counts on any machine and the match goes on until the
// blamer leaves.
TEST(NetEndToEnd, DeathsBlamedOnAPlayerFiringElsewhereCountNothing) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<Machine>> machines;
    machines.push_back(std::make_unique<Machine>("host", port, "NetMachine.DISABLED_Blame"));
    // The players start once the host has opened its session.
    ASSERT_TRUE(machines[0]->CollectUntil("hosted", Clock::now() + std::chrono::seconds(60))) << machines[0]->output;
    machines.push_back(std::make_unique<Machine>("honest", port, "NetMachine.DISABLED_Blame"));
    machines.push_back(std::make_unique<Machine>("blamer", port, "NetMachine.DISABLED_Blame"));
    RunMatch(machines, 90);
    EXPECT_TRUE(machines[2]->Has("blamed 5")) << machines[2]->output;
    for (const auto& m : machines) {
        EXPECT_TRUE(m->Tables().empty()) << "a frag was counted\n" << m->output;
        EXPECT_FALSE(m->Has("game over, back to the menus")) << m->output;
        EXPECT_NE(m->output.find("[  PASSED  ] 1 test"), std::string::npos) << m->output;
    }
    EXPECT_TRUE(machines[0]->Has("played on")) << machines[0]->output;
    EXPECT_TRUE(machines[1]->Has("played on")) << machines[1]->output;
}

// The words of dropped pickups on a network that loses a fifth of what the host sends: the host
// and a joiner behind a lossy link each die again and again, each death dropping five pickups,
// for 8 s of play; with more than 12 dropped, the host lets the oldest go as each new one comes.
// After the flood (before any drop has lain its 20 s), the joiner holds exactly the drops the
// host holds, none the host let go, and it never held more than 12 at once.
TEST(NetEndToEnd, AJoinerOnALossyNetworkHoldsOnlyTheDropsTheHostHolds) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    LossyLink link("127.0.0.2", port, 5);
    ASSERT_TRUE(link.Bound()) << "no socket on 127.0.0.2:" << port;
    std::vector<std::unique_ptr<Machine>> machines;
    machines.push_back(std::make_unique<Machine>("host", port, "NetMachine.DISABLED_Drops"));
    ASSERT_TRUE(machines[0]->CollectUntil("hosted", Clock::now() + std::chrono::seconds(60))) << machines[0]->output;
    machines.push_back(std::make_unique<Machine>("joiner", port, "NetMachine.DISABLED_Drops"));
    RunMatch(machines, 90);
    const Machine &host = *machines[0], &joiner = *machines[1];
    std::printf("the link lost %llu of the host's datagrams and passed %llu\n",
                static_cast<unsigned long long>(link.lost()), static_cast<unsigned long long>(link.passed()));
    EXPECT_GT(link.lost(), 0u);
    // "drops <id> ..." (sorted), "made <n>" and "most <n>" of each machine.
    const auto line = [](const Machine& m, const std::string& what) {
        const size_t at = m.output.find("NET " + what + " ");
        if (at == std::string::npos) return std::string("none");
        const size_t from = at + 5 + what.size();
        return m.output.substr(from, m.output.find('\n', from) - from);
    };
    std::printf("the host made %s drops in %s lives of its own and the joiner's %s; it holds %s, the joiner %s "
                "(at most %s at once)\n",
                line(host, "made").c_str(), line(host, "lives").c_str(), line(joiner, "lives").c_str(),
                line(host, "drops").c_str(), line(joiner, "drops").c_str(), line(joiner, "most").c_str());
    ASSERT_NE(line(host, "drops"), "none") << host.output;
    EXPECT_GT(std::atoi(line(host, "made").c_str()), 2 * int(kMV2NetMostLeftovers[kMV2NetDroppedPickup]))
        << "too few drops for the limit to act\n" << host.output;
    EXPECT_EQ(line(joiner, "drops"), line(host, "drops")) << joiner.output << host.output;
    EXPECT_LE(std::atoi(line(joiner, "most").c_str()), int(kMV2NetMostLeftovers[kMV2NetDroppedPickup]))
        << joiner.output;
    EXPECT_NE(line(joiner, "most"), "none") << joiner.output;
    for (const auto& m : machines)
        EXPECT_NE(m->output.find("[  PASSED  ] 1 test"), std::string::npos) << m->output;
}

// One machine of the games above: it runs only as a child of those tests.
class NetMachine : public PlayerTest {
protected:
    // Hosts or joins on the port the parent gave, with the given name and frag limit, and spawns
    // the player's craft in play.
    void Enter(bool hosting, const char* name, int32_t fragLimit, const char* address = "127.0.0.1") {
        ASSERT_TRUE(SampleDataWriteMultiplayer(folder_.path()));
        ASSERT_GE(VkInitialise(nullptr), 0);
        IVkRegistry* registry = nullptr;
        VkGetRegistries(nullptr, &registry);
        VkRegisterStandardComponents(registry);
        VkRegisterMediaComponents(registry);
        PlatformDplaySetPort(uint16_t(std::atoi(port_.c_str())));
        PlatformUseManualClock(false);
        MV2World = world_;
        CraftType(0);
        gMV2Net = MV2NetClient{};
        ASSERT_EQ(MV2NetCreateClient(), 1);
        gMV2Net.serviceIndex = 1;
        gMV2NetHost = hosting ? 1 : 0;
        gMV2NetBackFromGame = 0;
        std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "%s", name);
        gMV2Settings.fragLimit = fragLimit;
        // Every craft gets a hull a shot can strike: the other players' craft are made whenever
        // their first state arrives, while this machine joins too.
        MV2ObjectType* hull = MV2GetObjectType(0);
        TpClumpDestroy(hull->model);
        hull->model = MakeMeshClump({BoxMesh(1.0f)});
        MV2SetAllAtomicFlags(hull->model, kTpAtomicCollisionTest | kTpAtomicRender);
        const auto end = Clock::now() + std::chrono::seconds(30);
        if (hosting) {
            ASSERT_EQ(MV2NetHostSession("00SAMPLE"), 1);
            gMV2LevelToLoad = kSampleNetLevel;
            Report("hosted");
        } else {
            MV2NetSetAddress(address);
            char names[kMV2SessionRecords][kMV2SessionRecordSize];
            int32_t found = 0;
            while (found < 1 && Clock::now() < end)
                found = MV2NetEnumSessions(&names[0][0], kMV2SessionRecords, kMV2SessionRecordSize);
            ASSERT_GE(found, 1);
            ASSERT_EQ(MV2NetJoinSession(0), 1);
            while (!gMV2Net.spawnData && Clock::now() < end)
                Frame();
            ASSERT_EQ(gMV2Net.spawnData, 1);
            EXPECT_EQ(gMV2LevelToLoad, kSampleNetLevel);
            Report("joined");
        }
        gMV2GameType = hosting ? 3 : 4;
        gMV2MainLoop.frontEnd = 0; // the game's own loop plays the match
        // The player's craft with no load-out, as SpawnPlayer makes it but on the hull's type:
        // SpawnPlayer makes type 0 anew.
        ASSERT_TRUE(MV2SpawnPlayer());
        MV2Object* craft = MV2GetPlayerObject();
        ASSERT_NE(craft, nullptr);
        MV2RemoveAllWeapons(&Sub(craft)->weapons);
        MV2RemoveAllTools(&Sub(craft)->tools);
        gMV2Net.running = 1;
        if (!hosting) MV2NetAnnounce();
    }
    // Tells whether the game's end sent this machine back to the menus: the main loop handed to
    // the front end, whose passes go on from the loading picture (sequence 5) to the title's
    // cut-scene and then the menus, as at the program's start, the session left; then, as the
    // other machines may still wait for a message, a moment for the last sends, and out.
    void Leave() {
        if (gMV2NetBackFromGame && gMV2MainLoop.frontEnd == 1 && gMV2GameState.requested == 8 &&
            gMV2GameStateCompanion.requestedSequence == 5 && !gMV2Net.inSession && !gMV2Net.gamePlayer)
            Report("game over, back to the menus");
        for (int i = 0; i < 10; ++i)
            Frame();
        MV2NetShutdown();
        gMV2Net = MV2NetClient{};
        MV2World = nullptr;
        VkUninitialise();
    }
    static void Frame() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gMV2FrameTimer.ticks = 1.0f;
        MV2NetUpdate();
    }
    // The record of the named remote player, when it is in play here.
    static MV2NetRemotePlayer* Named(const char* name) {
        for (MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (r.inUse && r.craft && r.networkId != gMV2Net.localId &&
                std::strcmp(r.name, name) == 0)
                return &r;
        return nullptr;
    }
    // The player turns its craft toward the remote player's and plays a frame of it with the fire
    // key held: the machine gun's shot, once its reload allows, strikes that craft when nothing
    // stands between, as the game's frame fires it. Whether a shot struck it. (The flashes its
    // hits leave stay, as nothing here runs their frames: six of them in the line of fire stop
    // the shots that come after.)
    bool FireAt(const MV2NetRemotePlayer* r) {
        MV2Object* mine = MV2GetPlayerObject();
        if (!mine || !r || !r->craft || !MV2ObjectHandleAlive(r->handle)) return false;
        MV2SubData* sub = Sub(mine);
        if (!MV2HasWeapon(&sub->weapons, 10)) MV2AddWeapon(&sub->weapons, sub, nullptr, 10, 0, mine);
        TvV3d at;
        const TvV3d towards = TvV3dSub(r->craft->matrix->pos, mine->matrix->pos);
        if (TvV3dNormalize(&at, &towards) < 1e-3f) return false;
        TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, at);
        if (TvV3dNormalize(&right, &right) < 1e-3f) return false;
        mine->matrix->at = at;
        mine->matrix->right = right;
        mine->matrix->up = TvV3dCross(at, right);
        if (mine->clump && mine->clump->frame) TvFrameUpdateObjects(mine->clump->frame);
        TvFrameSyncDirty();
        const float before = r->craft->energy;
        Press(0);
        PlayerTest::Frame(mine);
        Release(0);
        return r->craft->energy < before;
    }
    // Puts this machine's craft at `offset` from the named player's craft.
    static void StandBy(const char* name, TvV3d offset) {
        const MV2NetRemotePlayer* r = Named(name);
        MV2Object* mine = MV2GetPlayerObject();
        if (!r || !mine) return;
        mine->matrix->pos = TvV3dAdd(r->targetPosition, offset);
        mine->previousPosition = mine->matrix->pos;
    }
    // The flashes of a gun this machine shows within a unit and a half of `at` (nothing here runs
    // their frames, so each shot's stays).
    static int32_t FlashesAt(const TvV3d& at) {
        std::vector<const MV2Object*> seen;
        MV2ForAllAtomicsInSphere(
            TpWorldGetCurrent(), &at, 1.5f,
            [](TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) -> int32_t {
                auto* list = static_cast<std::vector<const MV2Object*>*>(data);
                const TpClump* clump = TpAtomicGetClump(atomic);
                const MV2Object* o = clump ? MV2GetClumpObject(clump) : nullptr;
                if (o && int32_t(o->typeWord & kMV2ObjectTypeMask) == int32_t(kSampleMuzzleFlashType) &&
                    std::find(list->begin(), list->end(), o) == list->end())
                    list->push_back(o);
                return 1;
            },
            &seen);
        return int32_t(seen.size());
    }
    // Reports the frag table this machine shows whenever the frags counted in all change, up to
    // the frame the game ends in (the end's own table follows from the same records):
    // "table <all> <id>:<frags>...", by player id.
    void ReportTable() {
        if (endSeen_) return;
        endSeen_ = gMV2Net.gameEnded != 0;
        std::map<uint32_t, int32_t> rows{{gMV2Net.localId, gMV2Net.frags}};
        for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (r.inUse && r.networkId != gMV2Net.localId && r.networkId != uint32_t(-1))
                rows[r.networkId] = r.frags;
        int32_t all = 0;
        std::string line;
        for (const auto& [id, frags] : rows) {
            all += frags;
            line += " " + std::to_string(id) + ":" + std::to_string(frags);
        }
        if (all == reportedAll_) return;
        reportedAll_ = all;
        Report("table " + std::to_string(all) + line);
    }
    // The role and port the parent test gave (empty when the test runs otherwise).
    static std::string Given(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }
    const std::string role_ = Given("MAROVANT_NET_ROLE"), port_ = Given("MAROVANT_NET_PORT");
    int32_t reportedAll_ = 0;
    bool endSeen_ = false;
    DataFolder folder_;
};

// A fighter: the first player kills in the even rounds (the frags counted in all so far), the
// second in the odd ones, the two 6 units apart and more than 40 from the host, both 12 units on
// in each round: past what their shots left, which stays (nothing here runs the frames of a
// shot's flashes, and six of them in a line of fire stop the shots that come after). The round's
// killer fires its machine gun at the other whenever this machine shows the other's craft at
// rest in its place for the round, in play. The victim sees the killer's gun: once its machine,
// playing the killer's shots, shows two flashes at the killer's craft at rest in its place for the
// round, it dies naming the killer (the killer's flashes pile at its muzzle here and stop the
// shots this machine plays before they reach the victim's craft), and comes back 0.4 s later with
// the energy a new craft has. Nothing waits on a clock: each machine sees a round begin when the host's table
// reaches it, and the other's new place when the other's next state arrives.
TEST_F(NetMachine, DISABLED_Fight) {
    if (role_.empty() || port_.empty()) GTEST_SKIP() << "a child of NetEndToEnd only";
    const std::string& me = role_;
    const bool hosting = me == "host";
    ASSERT_NO_FATAL_FAILURE(Enter(hosting, me.c_str(), 3));
    const char* other = me == "first" ? "second" : "first";
    // A fighter's place in a round, from the host's craft.
    const auto place = [](const std::string& who, int32_t round) {
        return TvV3d{40.0f, 0.0f, (who == "first" ? 40.0f : 34.0f) - 12.0f * float(round)};
    };
    int32_t deadFrames = 0, diedInRound = -1;
    const auto end = Clock::now() + std::chrono::seconds(75);
    while (!gMV2NetBackFromGame && Clock::now() < end) {
        Frame();
        ReportTable();
        if (hosting) continue;
        const int32_t round = reportedAll_;
        StandBy("host", place(me, round));
        MV2NetRemotePlayer* foe = Named(other);
        const MV2NetRemotePlayer* host = Named("host");
        if (!foe || !host) continue;
        if (deadFrames > 0) {
            if (--deadFrames == 0) { // in play again
                MV2SetPlayerControlState(0);
                if (MV2Object* mine = MV2GetPlayerObject())
                    mine->energy = MV2TypeFloat(mine->type, 1) * 0.5f;
            }
            continue;
        }
        // Whether this machine shows the other's craft at rest in its place for the round.
        const TvV3d off =
            TvV3dSub(foe->craft->matrix->pos, TvV3dAdd(host->targetPosition, place(other, round)));
        const bool foeInPlace = TvV3dDot(off, off) < 0.01f;
        if ((round % 2 == 0) == (me == "first")) { // the killer
            if (foeInPlace && !(foe->flags & 0x80)) FireAt(foe);
        } else if (diedInRound != round && foeInPlace && FlashesAt(foe->craft->matrix->pos) >= 2) {
            MV2SetPlayerControlState(0x80);
            MV2NetSendKilled(foe->craft);
            diedInRound = round;
            deadFrames = 20;
        }
    }
    Leave();
}

// The honest player stays 10 units from the host and fires its machine gun at it; the blamer
// claims a place 10 units beside the honest player, out of its line of fire, out of play until it
// is there and for a moment once the others have seen it there, then dies five times, a second
// into each life, naming the honest player, and leaves. The host and the honest player play on until the blamer has gone.
TEST_F(NetMachine, DISABLED_Blame) {
    if (role_.empty() || port_.empty()) GTEST_SKIP() << "a child of NetEndToEnd only";
    const std::string& me = role_;
    const bool hosting = me == "host";
    ASSERT_NO_FATAL_FAILURE(Enter(hosting, me.c_str(), 3));
    int32_t frame = 0, lifeFrames = 0, deadFrames = 0, blamed = 0, placedFrames = 0;
    uint32_t blamerId = 0;
    const auto end = Clock::now() + std::chrono::seconds(75);
    while (!gMV2NetBackFromGame && Clock::now() < end) {
        Frame();
        ReportTable();
        ++frame;
        if (me == "honest") {
            StandBy("host", {10.0f, 0.0f, 0.0f});
            if (frame % 3 == 0) FireAt(Named("host"));
        }
        if (me != "blamer") {
            if (const MV2NetRemotePlayer* b = Named("blamer")) blamerId = b->networkId;
            if (blamerId && !MV2NetFindRemotePlayer(blamerId)) break; // it left
            continue;
        }
        MV2NetRemotePlayer* honest = Named("honest");
        if (!honest || !Named("host")) {
            MV2SetPlayerControlState(0x80); // out of play until in its place
            continue;
        }
        StandBy("honest", {0.0f, 0.0f, 10.0f});
        // In its place, it comes into play there, and starts a life anew once the others' view
        // of it has caught up: a blamed life is one spent in that place from its start.
        if (++placedFrames == 1) MV2SetPlayerControlState(0);
        if (placedFrames < 100) continue;
        if (placedFrames == 100) {
            MV2SetPlayerControlState(0x80);
            deadFrames = 20;
            continue;
        }
        if (deadFrames > 0) {
            if (--deadFrames == 0) MV2SetPlayerControlState(0);
            continue;
        }
        if (blamed == 5) break;
        if (++lifeFrames > 50) {
            MV2SetPlayerControlState(0x80);
            MV2NetSendKilled(honest->craft);
            ++blamed;
            deadFrames = 20;
            lifeFrames = 0;
        }
    }
    if (me == "blamer") {
        Report("blamed " + std::to_string(blamed));
        MV2NetLeaveGame();
    } else if (!gMV2NetBackFromGame && blamerId && !MV2NetFindRemotePlayer(blamerId)) {
        Report("played on");
    }
    Leave();
}

// A machine of the lossy match: the host, or the joiner behind the lossy link. Once it sees the
// other's craft, its player dies again and again for 8 s of play, in a fresh place each time, away
// from where it comes back: each life it takes the machine gun and four power-ups and its craft is
// sunk at once, so that it drops five pickups as its craft goes (a joiner's are asked of the host,
// which makes them). The game's own frames run the deaths, the drops and the comings back. 6 s
// after its flood, once the host's craft has stayed in play for 3 s, the joiner reports the drops
// it holds, by network id, and the most it ever held at once, and leaves; the host reports the
// drops it holds as it sees the joiner go.
TEST_F(NetMachine, DISABLED_Drops) {
    if (role_.empty() || port_.empty()) GTEST_SKIP() << "a child of NetEndToEnd only";
    const bool hosting = role_ == "host";
    ASSERT_NO_FATAL_FAILURE(Enter(hosting, role_.c_str(), 99, hosting ? "127.0.0.1" : "127.0.0.2"));
    constexpr int32_t kDropTypes[] = {441, 442, 443, 444, 445, 454};
    for (int32_t type : kDropTypes)
        BodyType(type, sizeof(MV2PickupData), 0.3f);
    const char* other = hosting ? "joiner" : "host";
    // The drops this machine holds, by network id.
    const auto held = [] {
        std::set<uint32_t> ids;
        MV2NetForEachWorldObject(
            [](MV2Object* o, void* data) {
                const int32_t type = int32_t(o->typeWord & kMV2ObjectTypeMask);
                if (type >= 441 && type <= 454)
                    if (const uint32_t id = uint32_t(MV2ObjectSendMessage(o, 99, 0, 0)))
                        static_cast<std::set<uint32_t>*>(data)->insert(id);
                return true;
            },
            &ids);
        return ids;
    };
    // The game's frame, and its clock 20 ms on.
    const auto frame = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gMV2FrameTimer.ticks = 0.6f;
        MV2UpdateGameFrame();
        gMV2FrameTimer.frameClock += 20;
    };
    std::set<uint32_t> made;
    size_t most = 0;
    uint32_t floodStart = 0, lives = 0, joinerId = 0, otherInPlaySince = 0;
    MV2ObjectHandle sinking = 0;
    const auto end = Clock::now() + std::chrono::seconds(70);
    while (!gMV2NetBackFromGame && Clock::now() < end) {
        frame();
        const std::set<uint32_t> now = held();
        made.insert(now.begin(), now.end());
        most = std::max(most, now.size());
        if (!floodStart) {
            if (const MV2NetRemotePlayer* r = Named(other)) {
                floodStart = gMV2FrameTimer.frameClock;
                joinerId = r->networkId;
            }
            continue;
        }
        // The host plays on until the joiner has gone; the joiner leaves 6 s after its flood, once
        // the host's craft has stayed in play for 3 s (its flood is over, whatever its pace).
        const MV2NetRemotePlayer* them = Named(other);
        if (!them || (them->flags & 0x80)) otherInPlaySince = 0;
        else if (!otherInPlaySince) otherInPlaySince = gMV2FrameTimer.frameClock;
        if (hosting ? !MV2NetFindRemotePlayer(joinerId)
                    : gMV2FrameTimer.frameClock - floodStart >= 14000 && otherInPlaySince &&
                          gMV2FrameTimer.frameClock - otherInPlaySince >= 3000)
            break;
        MV2Object* mine = MV2GetPlayerObject();
        if (gMV2FrameTimer.frameClock - floodStart < 8000 && mine && mine->handle != sinking) {
            // A fresh life: a place of its own, the gun and the power-ups, and at once sunk.
            sinking = mine->handle;
            ++lives;
            // On the active list, as every craft the match brings back is: its brain runs the
            // death to its end (Enter's first craft is not).
            MV2ObjectSendMessage(mine, 0, 1, 0);
            mine->matrix->pos = {hosting ? 20.0f : 70.0f, 40.0f, 10.0f + 6.0f * float(lives % 14)};
            mine->previousPosition = mine->matrix->pos;
            MV2GiveWeapon(mine, 10);
            MV2SelectWeapon(&Sub(mine)->weapons, 10);
            for (int32_t entry : {2, 4, 5, 6})
                MV2ApplyPowerUp(mine, entry);
            MV2DamageObject(nullptr, mine, nullptr, 100000.0f, 0);
        }
    }
    if (hosting) Report("made " + std::to_string(made.size()));
    std::ostringstream ids;
    for (uint32_t id : held())
        ids << (ids.tellp() ? " " : "") << id;
    Report("drops " + ids.str());
    Report("most " + std::to_string(most));
    Report("lives " + std::to_string(lives));
    if (!hosting) MV2NetLeaveGame();
    Leave();
}

TEST_F(NetMachine, DISABLED_Play) {
    if (role_.empty() || port_.empty()) GTEST_SKIP() << "a child of NetEndToEnd only";
    const bool hosting = role_ == "host";
    ASSERT_NO_FATAL_FAILURE(Enter(hosting, hosting ? "HOST" : "JOINER", 1));
    const auto end = Clock::now() + std::chrono::seconds(45);
    bool seen = false, moved = false, killed = false, struck = false;
    TvV3d first{};
    auto startOfKill = Clock::now();
    while (!gMV2NetBackFromGame && Clock::now() < end) {
        if (MV2Object* mine = MV2GetPlayerObject()) {
            mine->matrix->pos.x += hosting ? 0.0f : 0.05f; // the joiner drifts along x
            mine->previousPosition = mine->matrix->pos;
        }
        Frame();
        for (const MV2NetRemotePlayer& r : gMV2NetPlayers) {
            if (!r.inUse || !r.craft || r.networkId == gMV2Net.localId || !r.name[0]) continue;
            if (!seen) {
                seen = true;
                first = r.craft->matrix->pos;
                startOfKill = Clock::now();
                Report(std::string("sees ") + r.name);
            }
            if (!moved && r.craft->matrix->pos.x > first.x + 1.0f) {
                moved = true;
                Report("moves arrive");
            }
            // The host's player fires at the joiner's craft until a shot strikes it (once the
            // joiner has drifted off the host's), and the craft sinks a while after: the hit's
            // energy goes back to the host, then the joiner's death.
            if (hosting && !struck) struck = FireAt(&r);
            if (!hosting && !killed && Clock::now() - startOfKill > std::chrono::seconds(3)) {
                killed = true;
                if (MV2Object* mine = MV2GetPlayerObject())
                    MV2DamageObject(r.craft, mine, nullptr, 1.0f, 0);
                MV2NetSendKilled(r.craft);
            }
        }
    }
    Leave();
}

} // namespace net_endtoend_test
