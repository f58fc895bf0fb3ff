// Two machines of a network game on 127.0.0.1 over the session stand-in: this test executable
// runs itself twice, as the host and as the joiner, each on a generated sample folder, and reads
// what each reports on its standard output.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/core/framework.h"
#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/multiplayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A child run of this executable with one test and a role; its output is collected until it
// ends, and it is always killed and reaped.
class Machine {
public:
    Machine(const char* role, uint16_t port) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            setenv("MAROVANT_NET_ROLE", role, 1);
            setenv("MAROVANT_NET_PORT", std::to_string(port).c_str(), 1);
            execl("/proc/self/exe", "test_game", "--gtest_filter=NetMachine.DISABLED_Play",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        from_ = out[0];
    }
    ~Machine() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) close(from_);
    }
    // Reads until the child closes its output or the deadline passes.
    void Collect(Clock::time_point end) {
        while (from_ >= 0 && Clock::now() < end) {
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
    }
    bool Has(const std::string& line) const { return output.find("NET " + line + "\n") != std::string::npos; }

    std::string output;

private:
    pid_t pid_ = -1;
    int from_ = -1;
};

void Report(const std::string& line) {
    std::printf("NET %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

TEST(NetEndToEnd, TwoMachinesPlayToTheFragLimit) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host("host", port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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

// One machine of the game above: it runs only as a child of that test.
class NetMachine : public PlayerTest {};

TEST_F(NetMachine, DISABLED_Play) {
    const char* role = std::getenv("MAROVANT_NET_ROLE");
    const char* port = std::getenv("MAROVANT_NET_PORT");
    if (!role || !port) GTEST_SKIP() << "a child of NetEndToEnd only";
    const bool hosting = std::string(role) == "host";
    DataFolder folder;
    ASSERT_TRUE(SampleDataWriteMultiplayer(folder.path()));
    ASSERT_GE(VkInitialise(nullptr), 0);
    IVkRegistry* registry = nullptr;
    VkGetRegistries(nullptr, &registry);
    VkRegisterStandardComponents(registry);
    VkRegisterMediaComponents(registry);
    PlatformDplaySetPort(uint16_t(std::atoi(port)));
    PlatformUseManualClock(false);
    MV2World = world_;
    CraftType(0);

    gMV2Net = MV2NetClient{};
    ASSERT_EQ(MV2NetCreateClient(), 1);
    gMV2Net.serviceIndex = 1;
    gMV2NetHost = hosting ? 1 : 0;
    gMV2NetBackFromGame = 0;
    std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "%s",
                  hosting ? "HOST" : "JOINER");
    gMV2Settings.fragLimit = 1;
    const auto end = Clock::now() + std::chrono::seconds(45);
    auto frame = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gMV2FrameTimer.ticks = 1.0f;
        MV2NetUpdate();
    };
    if (hosting) {
        ASSERT_EQ(MV2NetHostSession("00SAMPLE"), 1);
        gMV2LevelToLoad = kSampleNetLevel;
        Report("hosted");
    } else {
        MV2NetSetAddress("127.0.0.1");
        char names[kMV2SessionRecords][kMV2SessionRecordSize];
        int32_t found = 0;
        while (found < 1 && Clock::now() < end)
            found = MV2NetEnumSessions(&names[0][0], kMV2SessionRecords, kMV2SessionRecordSize);
        ASSERT_GE(found, 1);
        ASSERT_EQ(MV2NetJoinSession(0), 1);
        while (!gMV2Net.spawnData && Clock::now() < end)
            frame();
        ASSERT_EQ(gMV2Net.spawnData, 1);
        EXPECT_EQ(gMV2LevelToLoad, kSampleNetLevel);
        Report("joined");
    }
    gMV2GameType = hosting ? 3 : 4;
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    gMV2Net.running = 1;
    if (!hosting) MV2NetAnnounce();

    bool seen = false, moved = false, killed = false;
    TvV3d first{};
    auto startOfKill = Clock::now();
    while (!gMV2NetBackFromGame && Clock::now() < end) {
        if (MV2Object* mine = MV2GetPlayerObject()) {
            mine->matrix->pos.x += hosting ? 0.0f : 0.05f; // the joiner drifts along x
            mine->previousPosition = mine->matrix->pos;
        }
        frame();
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
            // The host's player uses its tool on the joiner's craft, which is hit by it and sunk
            // a while after: the hit's energy goes back to the host, then the joiner's death.
            if (hosting && gMV2Net.sequence % 10 == 0) MV2NetSendToolHit();
            if (!hosting && !killed && Clock::now() - startOfKill > std::chrono::seconds(3)) {
                killed = true;
                if (MV2Object* mine = MV2GetPlayerObject())
                    MV2DamageObject(r.craft, mine, nullptr, 1.0f, 0);
                MV2NetSendKilled(r.craft);
            }
        }
    }
    if (gMV2NetBackFromGame && gMV2GameState.requested == 7) Report("game over, back to the menus");
    // The other machine may still wait for a message: leave a moment for the last sends.
    for (int i = 0; i < 10; ++i)
        frame();
    MV2NetShutdown();
    gMV2Net = MV2NetClient{};
    MV2World = nullptr;
    VkUninitialise();
}
