// A match whose host closes its program plays on: two real programs in real time on 127.0.0.1,
// each on a screen of its own with a person at it, host and join a match from their menus; the
// host's person closes its program. The joiner's screen tells its person that it hosts the match
// now (read by tesseract in its ticker); a third program joins that match from its menus, and a
// kill between the two is read alike on both score tables.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_hunt.h"

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace realtime_takeover_test {

namespace {
using namespace realtime;
using namespace realtime::hunt;

constexpr int kFragLimit = 5;
// The players by machine: the first host's, the joiner's, the newcomer's.
const std::vector<std::string> kPlayers = {"anchor", "beacon", "compass"};
// The sample's word to a player whose machine took the match over.
constexpr const char* kTakenOver = "You host the game now; others may join";

// The ticker's white words.
bool TickerInk(const uint8_t* p) {
    return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
}

// One look at a machine's ticker (kept as `shot`): what it read.
std::string ReadTicker(Machine& m, const std::string& shot) {
    m.run.Shoot(shot);
    if (!m.run.shots.count(shot)) return {};
    const Screenshot& s = m.run.shots[shot];
    const int top = 420 * s.height / 480;
    return ocr::ReadPart(s, 0, top - 2, s.width, std::min(s.height, top + 52), m.run.kept / (shot + "-read.ppm"),
                         TickerInk);
}

TEST(RealTime, DISABLED_AJoinerPlaysOnAsHostWhenTheHostClosesAndANewcomerJoinsIt) {
    ASSERT_TRUE(ocr::HaveTesseract());
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, joiner;
    std::string why;
    ASSERT_TRUE(host.Start(port, &why)) << "host: " << why;
    ASSERT_TRUE(joiner.Start(port, &why)) << "joiner: " << why;
    const auto started = Clock::now();
    ASSERT_EQ(ToPlay(host, joiner, true, {kPlayers[0], kPlayers[1]}, kFragLimit), "");

    // The host's person closes its program; the joiner's person watches the ticker, for up to
    // 40 s of its game's clock (the session's time to find its host gone and hand it on, and the
    // wait for a new host, are 20 s and 6 s at most).
    Person& joinerPerson = *joiner.run.person;
    joinerPerson.Wait(2.0);
    const uint32_t closedAt = joinerPerson.GameNow();
    EXPECT_EQ(host.End(), 0);
    std::string read;
    bool told = false;
    uint32_t toldAfter = 0;
    while (!told && joinerPerson.GameNow() - closedAt < 40000 && !joinerPerson.Ended()) {
        read = ReadTicker(joiner, "takeover-ticker");
        told = ocr::ReadsWhole(read, kTakenOver);
        toldAfter = joinerPerson.GameNow() - closedAt;
    }
    std::printf("the joiner's ticker told it hosts %u ms of its game's clock after the host closed\n", toldAfter);
    ASSERT_TRUE(told) << "\"" << kTakenOver << "\" never read on the joiner's screen; the last look read: " << read;

    // A newcomer starts its program and joins the match from its menus.
    Machine newcomer;
    ASSERT_TRUE(newcomer.Start(port, &why)) << "newcomer: " << why;
    ASSERT_TRUE(newcomer.ToConnectionMenu(false)) << newcomer.run.person->Noted();
    bool found = false;
    ASSERT_TRUE(newcomer.JoinFromConnectionMenu(3, &found, kPlayers[2]))
        << (found ? "the newcomer never played: " : "the newcomer never found the match: ") << newcomer.run.person->Noted()
        << " " << ReadFile(newcomer.run.err);
    std::printf("the newcomer played at %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());

    // The two hunt each other until a kill is read alike on both tables.
    Machine* both[2] = {&joiner, &newcomer};
    const std::vector<std::string> names = {kPlayers[1], kPlayers[2]};
    const std::vector<std::string> labels = {"joiner", "newcomer"};
    std::atomic<int64_t> agreedAt{0};
    Hunters hunters(both, names, agreedAt);
    TableSeen tables[2];
    std::map<std::string, int> killed;
    for (const uint32_t from = joinerPerson.GameNow(); joinerPerson.GameNow() - from < 480000 && killed.empty();) {
        const int64_t began = Clock::now().time_since_epoch().count();
        const uint32_t round = joinerPerson.GameNow();
        std::map<std::string, int> now[2];
        for (int i = 0; i < 2; ++i)
            if (Screenshot look; GrabScreen(both[i]->run.display, "root", &look))
                both[i]->run.shots["table-" + labels[size_t(i)]] = std::move(look);
        for (int i = 0; i < 2; ++i)
            now[i] = tables[i].Read(*both[i], names, "table-" + labels[size_t(i)]);
        if (now[0].size() == 2 && now[0] == now[1]) {
            agreedAt = began;
            if (Sum(now[0]) > 0) killed = now[0];
        }
        while (joinerPerson.GameNow() - round < 500 && !joinerPerson.Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    hunters.Stop();
    std::printf("the first kill under the new host read on both tables: %s at %.0f s\n", Show(killed).c_str(),
                std::chrono::duration<double>(Clock::now() - started).count());
    EXPECT_EQ(Sum(killed), 1) << "no kill read alike on the new host's and the newcomer's tables";
    EXPECT_EQ(newcomer.End(), 0);
    EXPECT_EQ(joiner.End(), 0);
}

// Three programs in a match from their menus; the host's machine vanishes (its program killed,
// without a word to the session). One joiner's person reads that it hosts the match now; the
// other plays on under it, its match not ended by the wait for a new host: both still play 40 s
// of the game's clock after that line.
TEST(RealTime, DISABLED_TwoJoinersPlayOnWhenTheHostVanishesAndOneOfThemTakesOver) {
    ASSERT_TRUE(ocr::HaveTesseract());
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, first, second;
    std::string why;
    ASSERT_TRUE(host.Start(port, &why)) << "host: " << why;
    ASSERT_TRUE(first.Start(port, &why)) << "first joiner: " << why;
    ASSERT_EQ(ToPlay(host, first, true, {kPlayers[0], kPlayers[1]}, kFragLimit), "");
    ASSERT_TRUE(second.Start(port, &why)) << "second joiner: " << why;
    ASSERT_TRUE(second.ToConnectionMenu(false)) << second.run.person->Noted();
    bool found = false;
    ASSERT_TRUE(second.JoinFromConnectionMenu(3, &found, kPlayers[2])) << second.run.person->Noted();
    second.run.person->Wait(2.0);

    kill(host.run.pid, SIGKILL);
    program_runner::WaitFor(host.run.pid, 60);
    host.run.pid = -1;
    host.run.programGuard.Release();
    Machine* joiners[2] = {&first, &second};
    Person& clock = *second.run.person;
    const uint32_t vanishedAt = clock.GameNow();
    int hosting = -1;
    uint32_t toldAfter = 0;
    for (int look = 0; hosting < 0 && clock.GameNow() - vanishedAt < 60000 && !clock.Ended(); ++look)
        for (int i = 0; i < 2 && hosting < 0; ++i)
            if (ocr::ReadsWhole(ReadTicker(*joiners[i], "vanished-ticker-" + std::to_string(i)), kTakenOver)) {
                hosting = i;
                toldAfter = clock.GameNow() - vanishedAt;
            }
    std::printf("joiner %d read that it hosts %u ms of the game's clock after the host vanished\n", hosting, toldAfter);
    ASSERT_GE(hosting, 0) << "\"" << kTakenOver << "\" never read on either joiner's screen";
    clock.Wait(40.0);
    for (int i = 0; i < 2; ++i) {
        const State now = joiners[i]->run.person->Look();
        EXPECT_TRUE(InPlay(now)) << "joiner " << i << " no longer plays 40 s on: mode " << now.mode << " menu depth "
                                 << now.menuDepth;
        EXPECT_FALSE(AtTitle(*joiners[i])) << "joiner " << i << "'s match ended";
    }
    EXPECT_EQ(second.End(), 0);
    EXPECT_EQ(first.End(), 0);
}

} // namespace

} // namespace realtime_takeover_test
