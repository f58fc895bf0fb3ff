// A network match in real time: two real programs on 127.0.0.1, each on a screen of its own with
// a person at it. One hosts the sample's multiplayer level from its menus, the other joins it
// from its menus once the host plays, comes into play out of the host's reach, turns its back on
// the host and fires for 30 s. Then each program is asked to end and writes what it held (its
// state file's object types and its frags).
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_machine.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace realtime_match_test {

namespace {
using namespace realtime;

// How far a tool's shot reaches another player's craft (a gun's bullets fly much farther, 262
// units). Two players meet when their craft come this near.
constexpr float kShotReach = 30.0f;

// The multiplayer pickups and spawn points a program's state file lists, with their counts.
std::map<int, int> NetObjectTypes(const fs::path& file) {
    return StateFileTypes(file, 439, 460);
}

// The host's person hosts a match from its menus and the joiner's joins it, side by side: the
// joiner opens its menu, which looks for sessions, once the host plays, and joins when Join
// lights (only a found session lights it; a look that found nothing, a loaded machine's answer
// come late, leaves it dark and the person looks again). Both are then in play.
void StartMatch(Machine& host, Machine& joiner) {
    ASSERT_NO_FATAL_FAILURE(StartTwo(host, joiner));
    bool hostPlays = false;
    std::thread hostSide([&] { hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(); });
    const bool joinerReady = joiner.ToConnectionMenu(false);
    hostSide.join();
    ASSERT_TRUE(hostPlays) << "the host never played: " << ReadFile(host.run.err);
    ASSERT_TRUE(joinerReady) << "the joiner never reached its connection menu: "
                             << ReadFile(joiner.run.err);
    bool found = false;
    const bool joinerPlays = joiner.JoinFromConnectionMenu(3, &found);
    ASSERT_TRUE(found) << "the joiner's menu never found the host's session";
    ASSERT_TRUE(joinerPlays) << "the joiner never played: " << ReadFile(joiner.run.err);
}

// The joiner comes into play out of the host's reach; the host's pickups are the host's: the
// joiner holds each of them once, as the host does, and neither program shows a box, 30 s into
// play. The two come into play on the ring of spawn points nose to nose across the floor's
// middle, within a bullet's flight (175 units a second for 1.5 s): the joiner's person turns
// its back on the host before firing, so that nobody is hit and the match, whose frag limit a
// host kept in the joiner's line of fire meets in some 20 s, runs on until both are asked to end.
TEST(RealTime, AJoinerHoldsTheHostsPickupsOnceInAMatchStartedFromTheMenus) {
    Machine host, joiner;
    ASSERT_NO_FATAL_FAILURE(StartMatch(host, joiner));
    // The joiner comes into play out of reach of the host's guns: through its first 3 s on its
    // game's clock (its craft's places, logged once a second of play) its craft lies farther
    // from the host's than a shotgun's pellets or a tool's shot reach, with room to spare.
    // Neither person has touched a key in play.
    constexpr float kGunReach = 2.0f * kShotReach;
    std::vector<CraftState> early;
    // However slowly a loaded machine runs the joiner, it is looked at until its log holds those
    // seconds; only a joiner that has stopped writing ends the looking early.
    for (const Person& joining = *joiner.run.person; joining.Still() < Person::kStoppedS && !joining.Ended();) {
        early = ReadCraft(joiner.run.states);
        if (!early.empty() && early.back().ms >= early.front().ms + 3000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::vector<CraftState> hostAt = ReadCraft(host.run.states);
    ASSERT_FALSE(hostAt.empty()) << "the host's craft is not in its log";
    ASSERT_FALSE(early.empty()) << "the joiner's craft is not in its log";
    ASSERT_GE(early.back().ms, early.front().ms + 3000) << "the joiner's game never ran 3 s";
    for (const CraftState& c : early) {
        if (c.ms > early.front().ms + 3000) break;
        const float dx = c.x - hostAt.back().x, dy = c.y - hostAt.back().y, dz = c.z - hostAt.back().z;
        EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), kGunReach)
            << "the joiner at " << c.x << "," << c.y << "," << c.z << " (" << c.ms - early.front().ms
            << " ms into play), the host at " << hostAt.back().x << "," << hostAt.back().y << ","
            << hostAt.back().z;
    }
    Person& p = *joiner.run.person;
    // The joiner's person turns left a little at a time, looking after each turn (its craft's
    // log, once a second of play), until its nose points away from the host (within some 35
    // degrees of straight away across the level).
    const auto awayFromTheHost = [&](const CraftState& c) {
        const float tx = hostAt.back().x - c.x, tz = hostAt.back().z - c.z;
        const float along = std::sqrt(tx * tx + tz * tz), nose = std::sqrt(c.atX * c.atX + c.atZ * c.atZ);
        return along > 0.0f && nose > 0.0f && (c.atX * tx + c.atZ * tz) / (along * nose) < -0.82f;
    };
    CraftState turned = early.back();
    for (int taps = 0; taps < 60 && !awayFromTheHost(turned); ++taps) {
        const size_t seen = ReadCraft(joiner.run.states).size();
        p.Hold("a", 200);
        bool logged = false;
        for (Person::Since since(p); since.Seconds() < 10.0 && !logged;) {
            const std::vector<CraftState> now = ReadCraft(joiner.run.states);
            // The first place logged a while after the turn: the craft's turn has settled.
            if ((logged = now.size() > seen + 1)) turned = now.back();
            else std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(logged) << "the joiner's craft stopped being logged while it turned";
    }
    std::printf("the joiner's nose %.2f,%.2f points away from the host\n", turned.atX, turned.atZ);
    ASSERT_TRUE(awayFromTheHost(turned)) << "the joiner never turned its back on the host: its nose "
                                         << turned.atX << "," << turned.atZ << " at " << turned.x << ","
                                         << turned.z;
    // The joiner's person fires for 30 s of its game's clock, its back to the host (its shots are
    // the host's to see; none flies the host's way, so no frag is asked for).
    for (const GameWindow firing(p, 30.0); firing.Open();)
        p.Press("space", 100);
    EXPECT_EQ(joiner.End(), 0);
    EXPECT_EQ(host.End(), 0);
    // Nobody scored: the host's score table told the joiner none, and the host counted none.
    for (Machine* m : {&host, &joiner}) {
        std::ifstream in(m->state);
        std::string hash, summary;
        std::getline(in, hash);
        std::getline(in, summary);
        EXPECT_NE(summary.find(" frags 0"), std::string::npos)
            << (m == &host ? "host" : "joiner") << " ended with a frag: " << summary;
    }
    // Any host's object a machine could not make is named in a line of its own (the first of a
    // session also in a box).
    for (Machine* m : {&host, &joiner}) {
        const std::string errors = ReadFile(m->run.err);
        EXPECT_EQ(errors.find("Nothing to create"), std::string::npos)
            << (m == &host ? "host: " : "joiner: ") << errors;
    }
    const std::map<int, int> hostTypes = NetObjectTypes(host.state);
    const std::map<int, int> joinerTypes = NetObjectTypes(joiner.state);
    ASSERT_FALSE(hostTypes.empty())
        << "the host holds no pickups: " << ReadFile(host.state.string());
    EXPECT_EQ(joinerTypes, hostTypes) << "the joiner's state: " << ReadFile(joiner.state.string())
                                      << "\nthe host's: " << ReadFile(host.state.string());
}

// Two players find each other: the host and a joiner start a match from their menus, and as soon
// as both are in play, both people hold W and keep their hands off the other keys. Their craft,
// each coming into play looking at the level's middle, come within reach of each other's guns
// within 15 s of the host's game's clock (the places each program logs once a second of play,
// read side by side as they come).
TEST(RealTime, TwoPlayersWhoSwimOnMeetWithinFifteenSeconds) {
    Machine host, joiner;
    ASSERT_NO_FATAL_FAILURE(StartMatch(host, joiner));
    // Both crafts' places are in their logs before the swim.
    auto last = [](const Machine& m, size_t after) {
        const std::vector<CraftState> c = ReadCraft(m.run.states);
        return c.size() > after ? std::optional<CraftState>(c.back()) : std::nullopt;
    };
    for (Person::Since since(*joiner.run.person); since.Seconds() < 30.0 && !(last(host, 0) && last(joiner, 0));)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(last(host, 0) && last(joiner, 0)) << "a craft is not in its log";
    const size_t hostFrom = ReadCraft(host.run.states).size(), joinerFrom = ReadCraft(joiner.run.states).size();
    auto apart = [](const CraftState& a, const CraftState& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    const float atStart = apart(*last(host, 0), *last(joiner, 0));
    GameClock hostClock(host.run.states);
    const uint32_t from = hostClock.Now();
    host.Hold("w", true);
    joiner.Hold("w", true);
    // Their places once both have logged a place of the swim, until they come within reach (for
    // at most 40 s of the host's game).
    float closest = atStart;
    uint32_t metAt = 0;
    for (const GameWindow swim(*host.run.person, 40.0); swim.Open() && !metAt;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto h = last(host, hostFrom), j = last(joiner, joinerFrom);
        if (!h || !j) continue;
        closest = std::min(closest, apart(*h, *j));
        if (closest <= kShotReach) metAt = hostClock.Now();
    }
    host.Hold("w", false);
    joiner.Hold("w", false);
    std::printf("the players came into play %.0f units apart and met %.1f s into their swim\n", atStart,
                metAt ? (metAt - from) / 1000.0 : -1.0);
    EXPECT_GT(atStart, 2.0f * kShotReach) << "the players came into play within reach of each other";
    ASSERT_NE(metAt, 0u) << "the players never met; they came " << closest << " units near";
    EXPECT_LE(metAt - from, 15000u) << "the players took too long to meet";
    EXPECT_EQ(joiner.End(), 0);
    EXPECT_EQ(host.End(), 0);
}

} // namespace

} // namespace realtime_match_test
