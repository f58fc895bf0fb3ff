// Two players fight far from the host, three real programs in real time on 127.0.0.1, each on a
// screen of its own with a person at it. The host starts a match from its menus with its name and
// a frag limit of 2 typed in, and swims off to the sample level's north-west corner; the two
// players join from their menus, each with its name, come into play at spawn points far apart
// and fight more than 100 units from the host: one hunts, turning to find the other's craft by
// the name over it, bringing it to the middle of the view, swimming to it and firing, while the
// other keeps still. After each kill the host's and both players' score tables (the names and
// frags at the top left) read the same, and the frag limit ends the match for all three: each
// shows its end-of-game table with the final frags, then its title, then its menus, which answer
// keys.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_hunt.h"

#include <algorithm>
#include <fstream>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace realtime_fight_test {

namespace {
using namespace realtime;
using namespace realtime::hunt;

constexpr int kFragLimit = 2;
const std::string kHost = "harbour", kNames[2] = {"copper", "silver"};
const std::vector<std::string> kPlayers = {kHost, kNames[0], kNames[1]};

// Where the line of fire runs: in a match the view is the craft's own, so its nose points at the
// middle of the view, and the bullet gun's line runs beside the nose within a craft's beam; the
// name over a craft stands 20 rows over its middle. The players come into play 300 units and
// more apart, out of each other's reach, and a sunk player comes back at any of the level's three
// spawn points: the hunter finds it again wherever it is and swims to it. The hunter's volleys
// wait for the tables to be read alike, so each kill takes a few seconds more.
TEST(RealTime, TwoPlayersFightFarFromTheHostAndEveryScreenShowsTheSameScores) {
    ASSERT_TRUE(ocr::HaveTesseract());
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, fighters[2];
    std::string why;
    if (!host.Start(port, &why)) FAIL() << "host: " << why;
    const auto started = Clock::now();
    // The host's person hosts with its name and the frag limit.
    const bool hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(kHost, kFragLimit);
    if (!hostPlays) host.run.Shoot("host-unplayed");
    ASSERT_TRUE(hostPlays) << "the host never played; its screens: " << ReadFile(host.run.states.string())
                           << ReadFile(host.run.err);
    // The players' programs start once the host plays, and their people reach their connection
    // menus while the host swims off: no program stands in its menus for the host's whole way.
    for (Machine& f : fighters)
        if (!f.Start(port, &why)) FAIL() << "player: " << why;
    bool ready[2] = {};
    std::thread toMenus[2];
    for (int i = 0; i < 2; ++i)
        toMenus[i] = std::thread([&, i] { ready[i] = fighters[i].ToConnectionMenu(false); });
    // Whichever way the test leaves, the people are back before the programs end.
    struct JoinAll {
        std::thread* threads;
        ~JoinAll() {
            for (int i = 0; i < 2; ++i)
                if (threads[i].joinable()) threads[i].join();
        }
    } joinMenus{toMenus};

    // The host climbs off the floor (Q) at its craft's spawn point, by the level's south-west
    // corner looking east, and swims (W) up the west edge to the north-west corner, until its
    // craft lies within 30 units of the north edge (for at most 120 s of its game's clock): far
    // from the other two spawn points and from the ways between them. Which way it heads it sees
    // from its craft's places, logged once a second of play, and it turns towards the corner with
    // taps of D (right) and A (left), each seen in the log before the next.
    constexpr float kHostCornerX = 20.0f, kHostCornerZ = 325.0f;
    Person& hostPerson = *host.run.person;
    hostPerson.Hold("q", 2000);
    host.Hold("w", true);
    float hostZ = 0.0f;
    uint32_t looked = 0;
    for (const uint32_t from = hostPerson.GameNow(); hostPerson.GameNow() - from < 120000 && hostZ < 310.0f;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<CraftState> craft = ReadCraft(host.run.states);
        if (craft.size() < 2) continue;
        const CraftState &a = craft[craft.size() - 2], &b = craft.back();
        hostZ = b.z;
        if (b.ms == looked) continue; // the last turn not seen yet
        looked = b.ms;
        // It heads for the corner itself, not merely north: a course bent east on the way up
        // would end by the north edge's spawn point, where the fight may come.
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float tx = kHostCornerX - b.x, tz = kHostCornerZ - b.z;
        const float cross = dx * tz - dz * tx, dot = dx * tx + dz * tz;
        const float lengths = std::sqrt((dx * dx + dz * dz) * (tx * tx + tz * tz));
        if (dot > 0.0f && std::fabs(cross) < 0.3f * lengths) continue;
        // A right turn (D) swings the heading from the x axis towards the z axis: the corner on
        // that side, right; else left.
        Tap(host, cross > 0.0f ? "d" : "a", 150);
    }
    host.Hold("w", false);
    host.run.Shoot("host-swim");
    for (std::thread& t : toMenus)
        t.join();
    ASSERT_GE(hostZ, 310.0f) << "the host's craft never swam up the west edge (its last place kept as host-swim)";
    ASSERT_TRUE(ready[0] && ready[1]) << "a player never reached its connection menu";

    // The players join one after the other, each with its name.
    for (int i = 0; i < 2; ++i) {
        bool found = false;
        const bool plays = fighters[i].JoinFromConnectionMenu(3, &found, kNames[i]);
        ASSERT_TRUE(found) << kNames[i] << " never found the host's session";
        ASSERT_TRUE(plays) << kNames[i] << " never played: " << ReadFile(fighters[i].run.err);
    }

    // The hunted player, a moment after it comes into play, swims on (W) a few lengths from where
    // it starts, so that what its craft leaves where it sinks lies apart from the place it comes
    // back at, and then keeps its hands off the keys.
    fighters[1].run.person->Wait(3.0);
    fighters[1].run.person->Hold("w", 500);

    // The fight, until the match ends. In each round the three screens are shot one after the
    // other and their tables read. The first player hunts the second; after each volley the hunter
    // holds its fire until a round begun after it has read the three tables alike, so that the
    // tables after each kill are read before the next.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> agreedAt{0};
    std::thread hunter([&] { Hunt(fighters[0], fighters[1], kNames[1], stop, agreedAt); });
    // The person stops before the programs end, whichever way the test leaves.
    struct StopHunt {
        std::atomic<bool>& stop;
        std::thread& hunter;
        ~StopHunt() {
            stop = true;
            if (hunter.joinable()) hunter.join();
        }
    } stopHunt{stop, hunter};
    Machine* all[3] = {&host, &fighters[0], &fighters[1]};
    const char* label[3] = {"host", "copper", "silver"};
    std::map<int, std::map<std::string, int>> agreed; // by the frags counted in all
    std::map<std::string, int> last[3], ends[3];
    auto endRead = [&](int i) { return !ends[i].empty(); };
    int unread[3] = {};
    EndWatch endWatch({all[0], all[1], all[2]});
    TableSeen read[3];
    // Twelve minutes of the hunter's game's clock (a swim across the level, with the looks and
    // turns on the way, takes about two; on two loaded cores the person's looks and taps lag the
    // view, and one run made a single kill in eight).
    Person& hunterPerson = *fighters[0].run.person;
    // The rounds' pace, on clocks of their own (the hunter's person reads its clocks on its thread).
    GameClock roundClock(fighters[0].run.states);
    const auto hunterProgram = [&] { return ProgramMs({fighters[0].run.states, fighters[0].run.rates}); };
    for (const uint32_t from = hunterPerson.GameNow();
         hunterPerson.GameNow() - from < 720000 && !endRead(0) && !endRead(1) && !endRead(2);) {
        const int64_t began = Clock::now().time_since_epoch().count();
        const uint32_t roundGame = roundClock.Now(), roundProgram = hunterProgram();
        std::map<std::string, int> now[3];
        for (int i = 0; i < 3; ++i)
            if (Screenshot look; GrabScreen(all[i]->run.display, "root", &look))
                all[i]->run.shots[std::string("table-") + label[i]] = std::move(look);
        for (int i = 0; i < 3; ++i) {
            const std::string shot = std::string("table-") + label[i];
            now[i] = read[i].Read(*all[i], kPlayers, shot);
            if (now[i].size() == 3) last[i] = now[i];
            // A screen without its table at the top left may show the end-of-game table.
            else if ((ends[i] = ReadEndTable(*all[i], kPlayers, shot)).empty() && unread[i] < 12)
                WritePpm((all[i]->run.kept / (shot + "-unread-" + std::to_string(unread[i]++) + ".ppm")).string(),
                         all[i]->run.shots[shot]);
        }
        if (now[0].size() == 3 && now[0] == now[1] && now[0] == now[2]) {
            agreedAt = began;
            if (Sum(now[0]) > 0) agreed.emplace(Sum(now[0]), now[0]);
            if (Sum(now[0]) >= kFragLimit - 1) endWatch.armed = true;
        }
        // The next round half a second of the hunter's game on (a second of its program's clock
        // while the game stands): a table changes with a kill and stays, and the end-of-game
        // table stays up for seconds, so rounds back to back would only take the programs' cores.
        while (roundClock.Now() - roundGame < 500 && hunterProgram() - roundProgram < 1000 && !hunterPerson.Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    stop = true;
    hunter.join();
    ASSERT_TRUE(endRead(0) || endRead(1) || endRead(2))
        << "the match never ended; the tables read: host " << Show(last[0]) << " / " << Show(last[1]) << " / "
        << Show(last[2]);
    // The end-of-game table, looked at on every screen while it stays up (until that machine
    // goes back to its title, for at most 20 s of the host's clock): each keeps every player's
    // row while the machines close their sessions under it; each must show at least its own
    // player's row, and every row's frags as counted. The watch's looks, kept since the tables
    // agreed on the kill before the last, are read after.
    const std::string own[3] = {kHost, kNames[0], kNames[1]};
    endWatch.ReadTables(*host.run.person, kPlayers, {own, own + 3}, {label, label + 3}, ends);
    // Every kill before the last was read alike on the three tables at the top left; the last
    // ends the match, its killer's frags at the limit, and every end-of-game table shows the
    // frags of the tables before it with that one more.
    for (int k = 1; k < kFragLimit; ++k)
        EXPECT_EQ(agreed.count(k), 1u) << "after kill " << k << " the screens never read alike";
    ASSERT_EQ(agreed.count(kFragLimit - 1), 1u);
    std::map<std::string, int> final = agreed[kFragLimit - 1];
    const auto winner = std::max_element(final.begin(), final.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    ++winner->second;
    EXPECT_EQ(winner->second, kFragLimit) << Show(final);
    // The last kill's victim may still be sinking as the match ends, its table not drawn over the
    // screen it then shows; the host's and the winner's tables always show.
    for (int i = 0; i < 3; ++i) {
        if (i < 2 || !ends[i].empty()) {
            EXPECT_EQ(ends[i].count(own[i]), 1u) << label[i] << "'s end-of-game table read: " << Show(ends[i]);
        }
        for (const auto& [name, frags] : ends[i])
            EXPECT_EQ(frags, final[name]) << label[i] << "'s end-of-game table read: " << Show(ends[i])
                                          << "; the scores: " << Show(final);
    }
    // Then each program goes back to its title, and its menus, on the form of its role, answer
    // the person's keys.
    std::string back[3];
    {
        std::thread people[3];
        for (int i = 0; i < 3; ++i)
            people[i] = std::thread([&, i] { back[i] = all[i]->BackAtTheMenus(i == 0, std::string("menus-") + label[i]); });
        for (std::thread& t : people)
            t.join();
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back[i], "") << label[i] << " after the match";
    // The fight stayed 100 units and more from the host, which kept still through it.
    const std::vector<CraftState> hostLog = ReadCraft(host.run.states);
    ASSERT_FALSE(hostLog.empty());
    const CraftState& hostAt = hostLog.back();
    for (Machine& f : fighters)
        for (const CraftState& c : ReadCraft(f.run.states)) {
            const float dx = c.x - hostAt.x, dy = c.y - hostAt.y, dz = c.z - hostAt.z;
            EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 100.0f)
                << "a player at " << c.x << "," << c.y << "," << c.z << " came near the host at " << hostAt.x
                << "," << hostAt.y << "," << hostAt.z;
        }
    std::printf("the match took %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());
    for (Machine* m : all)
        EXPECT_EQ(m->End(), 0);
}

} // namespace

} // namespace realtime_fight_test
