// Two people play a match to its end and then another, two real programs in real time on
// 127.0.0.1, each on a screen of its own. One hosts the sample's multiplayer level from its menus
// with its name and a frag limit of 5 typed in, the other joins from its menus with its name; both
// hunt each other by the name over the other's craft, and a sunk player, as it comes back, swims
// at the other again. After every kill both score tables (the names and frags at the top left)
// read the same, one frag more, and each screen's message ticker tells every death that changed
// a table, and no other; the limit ends the match on both screens with the end-of-game table; each program goes back to its title and its menus, on the network form of its person's
// role, which answer keys; and from there the two meet in a second match, whose tables start
// from nothing.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_hunt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace realtime_rematch_test {

namespace {
using namespace realtime;
using namespace realtime::hunt;

constexpr int kFragLimit = 5;
const std::vector<std::string>& kPlayers = kMatchPlayers;
const std::vector<std::string>& kLabels = kMatchLabels;

TEST(RealTime, DISABLED_TwoPlayersPlayToTheFragLimitAndAgainFromTheirMenus) {
    ASSERT_TRUE(ocr::HaveTesseract());
    Machine host, joiner;
    ASSERT_NO_FATAL_FAILURE(StartTwo(host, joiner));
    const auto started = Clock::now();
    const std::string entered = ToPlay(host, joiner, true, kPlayers, kFragLimit);
    ASSERT_EQ(entered, "") << "the first match";
    Machine* all[2] = {&host, &joiner};

    // The fight: each person hunts the other's craft; after a volley a hunter holds its fire
    // until a round begun after it has read both tables alike, so that the tables after each kill
    // are read before the next.
    std::atomic<int64_t> agreedAt{0};
    Hunters hunters(all, kPlayers, agreedAt);
    // The tables read alike on both screens, by the frags counted in all, and the host's game
    // clock (ms) when each was first read so.
    std::map<int, std::map<std::string, int>> agreed;
    std::map<int, uint32_t> agreedMs;
    std::map<std::string, int> last[2], ends[2];
    TableSeen read[2];
    // The deaths each screen's message ticker told, read in the same looks.
    TickerSeen ticker[2];
    EndWatch endWatch({&host, &joiner});
    Person& hostPerson = *host.run.person;
    GameClock roundClock(host.run.states);
    const auto hostProgram = [&] { return ProgramMs({host.run.states, host.run.rates}); };
    // Twenty minutes of the host's game's clock at most: a meeting across the level takes
    // a minute or two with the looks and turns on the way, and five kills need five.
    for (const uint32_t from = hostPerson.GameNow();
         hostPerson.GameNow() - from < 1200000 && ends[0].empty() && ends[1].empty();) {
        const int64_t began = Clock::now().time_since_epoch().count();
        const uint32_t roundGame = roundClock.Now(), roundProgram = hostProgram();
        std::map<std::string, int> now[2];
        for (int i = 0; i < 2; ++i)
            if (Screenshot look; GrabScreen(all[i]->run.display, "root", &look))
                all[i]->run.shots["table-" + kLabels[size_t(i)]] = std::move(look);
        for (int i = 0; i < 2; ++i) {
            const std::string shot = "table-" + kLabels[size_t(i)];
            now[i] = read[i].Read(*all[i], kPlayers, shot);
            ticker[i].Read(*all[i], kPlayers, shot);
            if (now[i].size() == 2) last[i] = now[i];
            else ends[i] = ReadEndTable(*all[i], kPlayers, shot);
        }
        if (now[0].size() == 2 && now[0] == now[1]) {
            agreedAt = began;
            if (Sum(now[0]) > 0 && agreed.emplace(Sum(now[0]), now[0]).second) {
                agreedMs[Sum(now[0])] = roundGame;
                std::printf("kill %d read on both tables: %s at %.0f s\n", Sum(now[0]), Show(now[0]).c_str(),
                            std::chrono::duration<double>(Clock::now() - started).count());
                std::fflush(stdout);
            }
            if (std::max(now[0].begin()->second, now[0].rbegin()->second) >= kFragLimit - 1)
                endWatch.armed = true;
        }
        while (roundClock.Now() - roundGame < 500 && hostProgram() - roundProgram < 1000 && !hostPerson.Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    hunters.Stop();
    // The last kill's line shows on each screen with its end-of-game table (the ticker stays over
    // it): two more looks of each, a second apart on the host's clock, that any screen behind the
    // other shows it too.
    for (int look = 0; look < 2; ++look) {
        for (Person::Since waited(hostPerson); waited.Seconds() < 1.0;)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < 2; ++i) {
            const std::string shot = "ticker-" + kLabels[size_t(i)];
            if (Screenshot look; !AtTitle(*all[i]) && GrabScreen(all[i]->run.display, "root", &look)) {
                all[i]->run.shots[shot] = std::move(look);
                ticker[i].Read(*all[i], kPlayers, shot);
            }
        }
    }
    ASSERT_TRUE(!ends[0].empty() || !ends[1].empty())
        << "the match never ended; the tables read: host " << Show(last[0]) << " / joiner " << Show(last[1]);
    endWatch.ReadTables(hostPerson, kPlayers, kPlayers, kLabels, ends);

    // Every kill before the last was read alike on both tables, one frag more each time (a kill
    // told on the screens but not counted leaves a number out, or the match runs past its limit);
    // the last ends the match with its killer's frags at the limit, and both end-of-game tables
    // show the frags of the tables before it with that one more.
    ASSERT_FALSE(agreed.empty()) << "no kill read alike on both tables";
    const int lastAgreed = agreed.rbegin()->first;
    // A kill just before the last one may fall in the same look of a loaded machine's reader: the
    // end-of-game table then holds one kill more than the last table read alike and the last.
    const std::map<std::string, int>& endTable = ends[0].empty() ? ends[1] : ends[0];
    const int kills = std::max(lastAgreed + 1, Sum(endTable));
    EXPECT_LE(kills, lastAgreed + 2) << "the end-of-game table " << Show(endTable) << " after the last read alike "
                                     << Show(agreed.rbegin()->second);
    // Two kills in one look of a loaded machine's reader leave the first unread: a lone table
    // between two read alike (or before the match's end) is let pass (and said), two in a row or
    // more than two are not.
    int unread = 0;
    for (int k = 1; k < kills; ++k) {
        if (agreed.count(k)) continue;
        ++unread;
        std::printf("after kill %d no look read the two tables alike\n", k);
        EXPECT_TRUE((agreed.count(k + 1) || k + 1 == kills) && (k == 1 || agreed.count(k - 1)))
            << "after kill " << k << " the two tables never read alike, nor on both sides of it";
    }
    EXPECT_LE(unread, 2) << "the two tables read alike after too few kills";
    std::map<std::string, int> final = agreed.rbegin()->second;
    if (kills == lastAgreed + 1) {
        EXPECT_EQ(std::max(final.begin()->second, final.rbegin()->second), kFragLimit - 1)
            << "the tables before the last kill: " << Show(final);
        // The last kill's killer: the player the tables left one short of the limit; when both
        // stood there, the one an end-of-game table gives the limit (the other table must then
        // agree).
        std::string killer;
        for (const auto& [name, frags] : final) {
            if (frags != kFragLimit - 1) continue;
            if (killer.empty()) killer = name;
            for (const std::map<std::string, int>& end : ends)
                if (const auto it = end.find(name); it != end.end() && it->second == kFragLimit) killer = name;
        }
        if (!killer.empty()) ++final[killer];
    } else {
        // The two kills after the last table read alike: each row at least what it was, one at
        // the limit (the screens' lines below account for each frag).
        for (const auto& [name, frags] : final) {
            const auto it = endTable.find(name);
            EXPECT_TRUE(it != endTable.end() && it->second >= frags)
                << "the end-of-game table " << Show(endTable) << " after " << Show(final);
        }
        EXPECT_EQ(std::max(endTable.begin()->second, endTable.rbegin()->second), kFragLimit)
            << "the end-of-game table " << Show(endTable);
        final = endTable;
    }
    EXPECT_GE(kills, kFragLimit);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ends[i].count(kPlayers[size_t(i)]), 1u) << kLabels[size_t(i)] << "'s end-of-game table read: "
                                                          << Show(ends[i]);
        for (const auto& [name, frags] : ends[i])
            EXPECT_EQ(frags, final[name]) << kLabels[size_t(i)] << "'s end-of-game table read: " << Show(ends[i])
                                          << "; the scores: " << Show(final);
    }
    // Every death that changed a table was told on each screen, and every death told was counted:
    // the kills each screen's ticker told, less the players' own deaths it told, are the frags of
    // its end-of-game table.
    for (int i = 0; i < 2; ++i) {
        const std::map<std::string, int> told = ticker[i].Frags();
        std::printf("the %s's screen told: %s (%d looks read no move of the last)\n", kLabels[size_t(i)].c_str(),
                    ticker[i].Show().c_str(), ticker[i].unsure);
        for (const auto& [name, frags] : ends[i])
            EXPECT_EQ(told.count(name) ? told.at(name) : 0, frags)
                << kLabels[size_t(i)] << "'s screen told " << ticker[i].Show() << " but its end-of-game table read "
                << Show(ends[i]);
    }
    // A victim that came back and swam at its killer was sunk again: the kills of a player that
    // had been sunk before, and the shortest of those lives (from the table read after its last
    // sinking to the one after this; its dead second and its coming back among it). With two
    // players, the frags of one are the losses of the other.
    int again = 0;
    double shortest = 1e9;
    std::map<std::string, uint32_t> sunkAt;
    std::map<std::string, int> before = {{kPlayers[0], 0}, {kPlayers[1], 0}};
    for (const auto& [k, table] : agreed) {
        if (before.size() != 2 || table.size() != 2) break;
        const bool firstKilled = table.at(kPlayers[0]) == before.at(kPlayers[0]);
        const std::string& victim = kPlayers[firstKilled ? 1 : 0];
        if (sunkAt.count(victim)) {
            ++again;
            shortest = std::min(shortest, (agreedMs[k] - sunkAt[victim]) / 1000.0);
        }
        sunkAt[victim] = agreedMs[k];
        before = table;
    }
    EXPECT_GE(again, 1) << "no kill of a player that had come back: " << Show(final);
    std::printf("the first match: %d kills, %d of a player that had come back, the shortest such life %.0f s\n",
                kills, again, shortest);

    // Both programs go back to their titles and their menus, on the form of each person's role;
    // Escape on it gives the connection menu.
    std::string back[2];
    {
        std::thread people[2];
        for (int i = 0; i < 2; ++i)
            people[i] = std::thread([&, i] { back[i] = all[i]->BackAtTheMenus(i == 0, "menus-" + kLabels[size_t(i)]); });
        for (std::thread& t : people)
            t.join();
    }
    ASSERT_EQ(back[0], "") << "the host after the match";
    ASSERT_EQ(back[1], "") << "the joiner after the match";

    // A second match from there: the host starts its form again, the joiner finds it and joins,
    // and both tables show the two players with no frags.
    const std::string rematch = ToPlay(host, joiner, false, kPlayers, kFragLimit);
    ASSERT_EQ(rematch, "") << "the second match";
    std::map<std::string, int> second[2];
    for (Person::Since looking(hostPerson); looking.Seconds() < 30.0;) {
        for (int i = 0; i < 2; ++i) {
            const std::string shot = "second-" + kLabels[size_t(i)];
            all[i]->run.Shoot(shot);
            second[i] = ReadTable(*all[i], kPlayers, shot);
        }
        if (second[0].size() == 2 && second[1].size() == 2) break;
    }
    const std::map<std::string, int> fresh = {{kPlayers[0], 0}, {kPlayers[1], 0}};
    EXPECT_EQ(second[0], fresh) << "the host's table in the second match: " << Show(second[0]);
    EXPECT_EQ(second[1], fresh) << "the joiner's table in the second match: " << Show(second[1]);
    std::printf("both matches took %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());
    EXPECT_EQ(joiner.End(), 0);
    EXPECT_EQ(host.End(), 0);
}

} // namespace

} // namespace realtime_rematch_test
