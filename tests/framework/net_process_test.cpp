// Sessions of several processes on 127.0.0.1: each machine is a helper program that the test
// starts, drives line by line and always kills and reaps, whatever happens (also when the test's
// process ends without doing so).
#include <gtest/gtest.h>

#include "tests/support/orphan_guard.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace net_process_test {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

class Peer {
public:
    Peer() {
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl(MAROVANT_NET_PEER, MAROVANT_NET_PEER, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        if (pid_ > 0) guard_.Watch(pid_, SIGKILL);
    }
    ~Peer() { Kill(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Write(const std::string& line) {
        const std::string text = line + "\n";
        if (to_ >= 0) (void)!write(to_, text.data(), text.size());
    }
    // One line of answer, or "" when none comes in time.
    std::string Read(int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t at = buffer_.find('\n');
            if (at != std::string::npos) {
                std::string line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || from_ < 0) return "";
            pollfd p = {from_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    std::string Ask(const std::string& line, int timeoutMs = 20000) {
        Write(line);
        return Read(timeoutMs);
    }
    // Asks again until the answer satisfies the test, or the time is up; the last answer.
    std::string AskUntil(const std::string& line, const std::function<bool(const std::string&)>& ok,
                         int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string answer;
        do {
            answer = Ask(line);
            if (ok(answer)) break;
            usleep(50000);
        } while (Clock::now() < end);
        return answer;
    }
    void Signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // Asks the machine to leave and waits for it; its exit status (ASan failures show here).
    int Quit() {
        Write("quit");
        int status = -1;
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(50000);
        }
        Kill();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        guard_.Release();
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
        to_ = from_ = -1;
    }

private:
    pid_t pid_ = -1;
    OrphanGuard guard_;
    int to_ = -1, from_ = -1;
    std::string buffer_;
};

// "players <host id> <count> <id>:<owner>..."
struct Table {
    std::string host;
    size_t count = 0;
    std::string line;
};
Table Players(Peer& p) {
    Table t;
    t.line = p.Ask("players");
    const auto words = Split(t.line);
    if (words.size() >= 3) {
        t.host = words[1];
        t.count = std::stoul(words[2]);
    }
    return t;
}
bool HasCount(const std::string& line, size_t n) {
    const auto words = Split(line);
    return words.size() >= 3 && words[0] == "players" && std::stoul(words[2]) == n;
}

// Whether an attacking machine has opened again at least `n` of its connections the session
// dropped (or sent its requests again): its own word that its attack is past its first round,
// whatever the machine's speed.
bool Reopened(Peer& attacker, uint32_t n) {
    const auto enough = [n](const std::string& l) {
        const auto words = Split(l);
        return words.size() == 2 && words[0] == "reopened" && std::stoul(words[1]) >= n;
    };
    return enough(attacker.AskUntil("reopened", enough, 60000));
}

class NetProcess : public ::testing::Test {
protected:
    void SetUp() override { signal(SIGPIPE, SIG_IGN); }
    // Hosts a session on a free port and joins the given machines to it.
    void Meet(Peer& host, std::vector<Peer*> joiners) {
        const auto h = Split(host.Ask("host 0"));
        ASSERT_EQ(h.size(), 4u);
        ASSERT_EQ(h[0], "ok");
        hostLocal = h[1];
        port = h[3];
        for (Peer* j : joiners) {
            const auto a = Split(j->Ask("join " + port));
            ASSERT_EQ(a.size(), 3u);
            ASSERT_EQ(a[0], "ok");
            locals.push_back(a[1]);
        }
        const size_t all = joiners.size() + 1;
        auto hasAll = [all](const std::string& l) { return HasCount(l, all); };
        ASSERT_TRUE(hasAll(host.AskUntil("players", hasAll)));
        for (Peer* j : joiners)
            ASSERT_TRUE(hasAll(j->AskUntil("players", hasAll)));
    }
    // After the host has gone: the first joiner hosts, the second follows it, and a machine
    // that comes later joins on the same port.
    void ExpectSuccession(Peer& first, Peer& second) {
        const std::string successor = locals[0];
        auto hostedByFirst = [&](const std::string& l) {
            return HasCount(l, 2) && Split(l)[1] == successor;
        };
        EXPECT_TRUE(hostedByFirst(first.AskUntil("players", hostedByFirst))) << Players(first).line;
        EXPECT_TRUE(hostedByFirst(second.AskUntil("players", hostedByFirst)))
            << Players(second).line;
        Peer later;
        const std::string joined = later.Ask("join " + port);
        const auto a = Split(joined);
        ASSERT_EQ(a.size(), 3u) << joined;
        ASSERT_EQ(a[0], "ok") << joined;
        auto three = [&](const std::string& l) { return HasCount(l, 3) && Split(l)[1] == successor; };
        EXPECT_TRUE(three(later.AskUntil("players", three)));
        EXPECT_TRUE(three(first.AskUntil("players", three)));
        EXPECT_TRUE(three(second.AskUntil("players", three)));
    }
    // Hosts a session on a free port with nobody in it.
    void HostAlone(Peer& host) {
        const auto h = Split(host.Ask("host 0"));
        ASSERT_EQ(h.size(), 4u);
        ASSERT_EQ(h[0], "ok");
        port = h[3];
    }
    // A new machine (`who`) joins, the host counts it, it leaves and the host is alone again; how
    // long the join took, from the machine's first search to its answer, in ms.
    int64_t JoinAndLeave(Peer& host, const std::string& who) {
        Peer honest;
        EXPECT_EQ(honest.Ask("count"), "got 0 0"); // started and answering
        const auto start = Clock::now();
        const std::string joined = honest.Ask("join " + port, 30000);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(Split(joined).size() > 0 ? Split(joined)[0] : "", "ok") << who << ": " << joined;
        auto two = [](const std::string& l) { return HasCount(l, 2); };
        EXPECT_TRUE(two(host.AskUntil("players", two))) << who;
        EXPECT_EQ(honest.Quit(), 0);
        auto one = [](const std::string& l) { return HasCount(l, 1); };
        EXPECT_TRUE(one(host.AskUntil("players", one))) << who;
        return tookMs;
    }
    std::string hostLocal, port;
    std::vector<std::string> locals;
};

TEST_F(NetProcess, BurstReachesAReceiverThatDoesNotPollForSeconds) {
    Peer host, receiver;
    Meet(host, {&receiver});
    // The receiver's game thread sleeps past the connection time-out; its peers keep it.
    receiver.Write("pause 6000");
    usleep(100000);
    EXPECT_EQ(host.Ask("burst 400 60000", 30000), "sent 0 0"); // no failure, no wait
    EXPECT_EQ(receiver.Read(20000), "resumed");
    auto all = [](const std::string& l) { return l == "got 400 0"; };
    EXPECT_EQ(receiver.AskUntil("count", all, 30000), "got 400 0"); // once, in order, intact
    EXPECT_TRUE(HasCount(Players(host).line, 2));
    EXPECT_EQ(receiver.Quit(), 0);
    EXPECT_EQ(host.Quit(), 0);
}

TEST_F(NetProcess, HostThatLeavesIsSucceededOnTheSamePort) {
    Peer host, first, second;
    Meet(host, {&first, &second});
    EXPECT_EQ(host.Quit(), 0);
    ExpectSuccession(first, second);
}

TEST_F(NetProcess, KilledHostIsSucceededOnTheSamePort) {
    Peer host, first, second;
    Meet(host, {&first, &second});
    host.Kill();
    ExpectSuccession(first, second);
}

TEST_F(NetProcess, SurvivorOfHostAndSuccessorReportsTheLostSession) {
    Peer host, first, survivor;
    Meet(host, {&first, &survivor});
    host.Kill();
    first.Kill();
    auto lost = [](const std::string& l) { return l == "lost 1"; };
    EXPECT_EQ(survivor.AskUntil("lost", lost, 30000), "lost 1");
    // Every later operation fails cleanly: send, player request, transport player, its removal.
    const auto ops = Split(survivor.Ask("ops"));
    ASSERT_EQ(ops.size(), 6u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NE(ops[i], "0") << i;
    EXPECT_EQ(survivor.Quit(), 0); // no touch of freed state under the sanitizers
}

TEST_F(NetProcess, PeerSendingPastTheCapToAHoldingReceiverIsDropped) {
    Peer host, honest, flooder;
    Meet(host, {&honest, &flooder});
    EXPECT_EQ(host.Ask("hold"), "holding"); // takes no message meanwhile
    // 80 messages of 1,000,000 bytes: past the 64 MiB the host keeps for one machine.
    EXPECT_EQ(Split(flooder.Ask("burst 80 1000000 " + hostLocal, 60000))[0], "sent");
    auto two = [](const std::string& l) { return HasCount(l, 2); };
    EXPECT_TRUE(two(honest.AskUntil("players", two, 30000)));
    auto lost = [](const std::string& l) { return l == "lost 1"; };
    EXPECT_EQ(flooder.AskUntil("lost", lost), "lost 1");
    EXPECT_EQ(host.Ask("poll"), "polling");
    EXPECT_TRUE(two(host.AskUntil("players", two)));
    // The others play on.
    EXPECT_EQ(honest.Ask("ping"), "pinged");
    EXPECT_EQ(host.Ask("ping"), "pinged");
    auto one = [](const std::string& l) { return l == "pings 1"; };
    EXPECT_EQ(host.AskUntil("pings", one), "pings 1");
    EXPECT_EQ(honest.AskUntil("pings", one), "pings 1");
    EXPECT_EQ(honest.Quit(), 0);
    EXPECT_EQ(host.Quit(), 0);
}

TEST_F(NetProcess, StoppedMachineIsDroppedAfterTheTimeOut) {
    Peer host, other, stopped;
    Meet(host, {&other, &stopped});
    stopped.Signal(SIGSTOP);
    auto two = [](const std::string& l) { return HasCount(l, 2); };
    EXPECT_TRUE(two(host.AskUntil("players", two, 20000)));
    EXPECT_TRUE(two(other.AskUntil("players", two, 20000)));
    stopped.Kill();
}

TEST_F(NetProcess, ForgedLayerMessagesChangeNoTable) {
    Peer host, honest, hostile;
    Meet(host, {&honest});
    const auto x = Split(hostile.Ask("hostile " + port));
    ASSERT_EQ(x.size(), 2u);
    ASSERT_EQ(x[0], "ok");
    const Table hostBefore = Players(host), honestBefore = Players(honest);
    const std::string victim = Split(hostBefore.line)[3].substr(0, Split(hostBefore.line)[3].find(':'));
    EXPECT_EQ(hostile.Ask("forge " + hostLocal + " " + victim), "forged");
    auto one = [](const std::string& l) { return l == "pings 1"; };
    EXPECT_EQ(host.AskUntil("pings", one), "pings 1");
    EXPECT_EQ(honest.AskUntil("pings", one), "pings 1");
    EXPECT_EQ(Players(host).line, hostBefore.line);
    EXPECT_EQ(Players(honest).line, honestBefore.line);
    EXPECT_EQ(hostBefore.host, hostLocal);
    EXPECT_EQ(honest.Quit(), 0);
    EXPECT_EQ(host.Quit(), 0);
}

// A machine on another address holds forty connections that ask to join and never do, each
// opened again the moment it goes: the host still has room, and three honest joiners in a row
// each get in and leave.
TEST_F(NetProcess, HalfOpenConnectionsFromOneAddressLeaveRoomForJoiners) {
    Peer host, attacker;
    ASSERT_NO_FATAL_FAILURE(HostAlone(host));
    ASSERT_EQ(attacker.Ask("halfopen " + port + " 40 127.0.0.2"), "holding");
    // Past the first drops: the attacker has opened its next ones (as it says; a loaded
    // machine takes longer).
    usleep(4000000);
    ASSERT_TRUE(Reopened(attacker, 1));
    for (int i = 0; i < 3; ++i)
        JoinAndLeave(host, "joiner " + std::to_string(i));
    EXPECT_EQ(attacker.Quit(), 0);
    EXPECT_EQ(host.Quit(), 0);
}

// Attackers hold connections that ask to join and never do, each opened again the moment it
// goes: four from each of eleven addresses (the joiners' own among them), more than the host has
// room for, or forty from each of ten. Honest joiners one after another each find the session at
// their first search and get in, and leave.
TEST_F(NetProcess, AttackersOnManyAddressesKeepNoJoinerOut) {
    const struct {
        int addresses, each;
    } attacks[] = {{11, 4}, {10, 40}};
    for (const auto& attack : attacks) {
        Peer host;
        ASSERT_NO_FATAL_FAILURE(HostAlone(host));
        std::vector<std::unique_ptr<Peer>> attackers;
        for (int i = 1; i <= attack.addresses; ++i) {
            attackers.push_back(std::make_unique<Peer>());
            const std::string from = "127.0.0." + std::to_string(i);
            ASSERT_EQ(attackers.back()->Ask("halfopen " + port + " " + std::to_string(attack.each) + " " + from),
                      "holding")
                << from;
        }
        // Past the first drops: each attacker has opened its next ones (as each says).
        usleep(4000000);
        for (auto& a : attackers)
            ASSERT_TRUE(Reopened(*a, 1));
        const std::string label =
            std::to_string(attack.addresses) + " x " + std::to_string(attack.each) + ", joiner ";
        for (int i = 0; i < 12; ++i)
            JoinAndLeave(host, label + std::to_string(i));
        for (auto& a : attackers)
            EXPECT_EQ(a->Quit(), 0);
        EXPECT_EQ(host.Quit(), 0);
    }
}

// Idle connections churning from thirty addresses (the joiners' own among them), six sockets on
// each, each socket holding two connections that ask to join and never ask for a player: those of
// the odd addresses join, the others never send their join request, and each is opened again
// from its socket as soon as it goes. Past the attack's first drops, twelve joiners one after
// another each find the session and are in within 3 s of starting to look, in each of three
// sessions under the attack.
TEST_F(NetProcess, IdleConnectionsChurningFromManyAddressesKeepNoJoinerOut) {
    for (int run = 0; run < 3; ++run) {
        Peer host, churn;
        ASSERT_NO_FATAL_FAILURE(HostAlone(host));
        ASSERT_EQ(churn.Ask("churn " + port + " 30 6 2 mixed"), "churning");
        // Past the first drops, however slowly a busy machine reaches them: a third of the
        // attack's sockets (more than the host has room for) have had a connection dropped, and
        // the attack holds what it can and reopens the rest.
        auto churned = [](const std::string& l) { return l.rfind("churned ", 0) == 0 && std::stoi(l.substr(8)) >= 60; };
        const std::string past = churn.AskUntil("churned", churned, 60000);
        ASSERT_TRUE(churned(past)) << past;
        ASSERT_TRUE(Reopened(churn, 1));
        for (int i = 0; i < 12; ++i) {
            const std::string who = "session " + std::to_string(run) + ", joiner " + std::to_string(i);
            EXPECT_LT(JoinAndLeave(host, who), 3000) << who;
        }
        EXPECT_EQ(churn.Quit(), 0);
        EXPECT_EQ(host.Quit(), 0);
    }
}

// Connection requests whose answer is never acknowledged (a bare connect command from each of 39
// sockets over ten addresses, the joiners' own among them, each sent again as a new request
// every 2 s for 30 s) fill no room a joiner needs: joiners that search one after another through
// the flood each find the session and are in within 3 s of starting to look.
TEST_F(NetProcess, UnansweredConnectRequestsKeepNoJoinerOut) {
    Peer host, flood;
    ASSERT_NO_FATAL_FAILURE(HostAlone(host));
    ASSERT_EQ(flood.Ask("rawrequests " + port + " 39 10 2000 30000"), "requesting");
    const auto floodEnd = Clock::now() + std::chrono::seconds(27); // the last joiner within it
    ASSERT_TRUE(Reopened(flood, 39)); // the second round of requests is in
    usleep(500000);
    for (int i = 0; Clock::now() < floodEnd; ++i) {
        const std::string who = "joiner " + std::to_string(i);
        EXPECT_LT(JoinAndLeave(host, who), 3000) << who;
        usleep(500000);
    }
    EXPECT_EQ(flood.Quit(), 0);
    EXPECT_EQ(host.Quit(), 0);
}

// A machine that never joined asks the host to take it back as a machine of the session (the
// order before everyone's, a player id of its own): refused, and when the host is killed the
// first joiner still takes over.
TEST_F(NetProcess, ARejoinFromAStrangerEndsNoMigration) {
    Peer host, first, second, stranger;
    Meet(host, {&first, &second});
    for (const char* order : {"0", "4294967295"})
        EXPECT_EQ(stranger.Ask("rejoin " + port + " " + order + " 900"), "refused") << order;
    host.Kill();
    ExpectSuccession(first, second);
}

// While the first joiner takes over from a killed host and the second is held up (stopped), a
// stranger keeps asking to come back with the second joiner's order and player: it is never
// taken, and the second joiner, back in time, still hears the others.
TEST_F(NetProcess, AStrangerTakesNoPlayerDuringAMigration) {
    Peer host, first, second, stranger;
    Meet(host, {&first, &second});
    const Table before = Players(second);
    std::string secondPlayer;
    for (const std::string& w : Split(before.line))
        if (w.find(':') != std::string::npos && w.substr(w.find(':') + 1) == locals[1])
            secondPlayer = w.substr(0, w.find(':'));
    ASSERT_FALSE(secondPlayer.empty()) << before.line;
    // The second sends to the host just killed and is stopped with its message unanswered, so
    // that it sees the host gone as soon as it runs again (its connection's time is out), not a
    // whole timeout after: the new host holds its place for some 4 s more than a timeout, which a
    // busy machine's passes could use up.
    host.Kill();
    EXPECT_EQ(second.Ask("ping"), "pinged");
    usleep(300000); // the message goes out
    second.Signal(SIGSTOP);
    EXPECT_EQ(stranger.Ask("keeprejoining " + port + " 2 " + secondPlayer), "trying");
    // The stranger's turn while the second is away: nothing answers on the session's port until
    // the first has taken over, so a refusal there is the new host's. The second comes back at
    // once, well within the time the new host holds its place, however slowly a busy machine
    // runs the test.
    auto refused = [](const std::string& l) { return l.rfind("refused ", 0) == 0 && l != "refused 0"; };
    const std::string strangerRefused = stranger.AskUntil("refused", refused, 60000);
    second.Signal(SIGCONT);
    EXPECT_TRUE(refused(strangerRefused)) << strangerRefused;
    const std::string successor = locals[0];
    auto firstHosts = [&](const std::string& l) { return Split(l).size() > 1 && Split(l)[1] == successor; };
    auto hostedByFirst = [&](const std::string& l) { return HasCount(l, 2) && firstHosts(l); };
    EXPECT_TRUE(hostedByFirst(second.AskUntil("players", hostedByFirst))) << Players(second).line;
    EXPECT_TRUE(hostedByFirst(first.AskUntil("players", hostedByFirst))) << Players(first).line;
    EXPECT_EQ(first.Ask("ping"), "pinged");
    auto one = [](const std::string& l) { return l == "pings 1"; };
    EXPECT_EQ(second.AskUntil("pings", one), "pings 1");
    EXPECT_EQ(stranger.Ask("rejoined"), "rejoined 0");
    EXPECT_EQ(second.Quit(), 0);
    EXPECT_EQ(first.Quit(), 0);
}

} // namespace

} // namespace net_process_test
