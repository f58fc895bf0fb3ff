// A kill by the shotgun and one by the machine gun between two real programs in real time on
// 127.0.0.1, each on a screen of its own with a person at it. One hosts the sample's multiplayer
// level from its menus and keeps still; the other joins, swims to the shotgun lying south of the
// middle and takes it, hunts the host's craft by the name over it, brings it to the middle of the
// view and fires there until the host's craft sinks; then takes the machine gun lying beside it
// and does the same. Each kill is told on both screens' message tickers and counted alike on both
// score tables, and each was the weapon's: the hunter held it, not the bullet gun its craft falls
// back on once a weapon runs dry.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_hunt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace realtime_arms_test {

namespace {
using namespace realtime;
using namespace realtime::hunt;

const std::vector<std::string> kPlayers = {"anchor", "beacon"}; // the host's, the hunter's
const std::vector<std::string> kLabels = {"host", "hunter"};
constexpr int kShotgun = 9, kMachineGun = 10;
// Where the sample level's two guns lie (its middle is at 170, 170; they lie 20 units south of
// it, at the height of the spawn points on the seabed).
constexpr float kShotgunAt[2] = {174.0f, 150.0f}, kMachineGunAt[2] = {166.0f, 150.0f}, kPickupY = 6.0f;
// Where the hunter goes once it holds a gun: north of the guns, from where the way to any spawn
// point passes none of them.
constexpr float kClearZ = 162.0f;

// The newest place of a machine's craft logged after `after` (ms of its log), waiting for it at
// most 5 s of the real clock.
bool NextPlace(Machine& m, uint32_t after, CraftState* out) {
    for (int i = 0; i < 100; ++i) {
        const std::vector<CraftState> c = ReadCraft(m.run.states);
        if (!c.empty() && c.back().ms > after) {
            *out = c.back();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The craft's place once it has settled: two logged places a second apart that differ by less
// than a tenth of a unit and a degree of heading (for at most 6 of them).
CraftState Settled(Machine& m, CraftState last) {
    for (int i = 0; i < 6; ++i) {
        CraftState now;
        if (!NextPlace(m, last.ms, &now)) return last;
        const float moved = std::hypot(now.x - last.x, now.y - last.y, now.z - last.z);
        const float turned = std::fabs(now.atX * last.atZ - now.atZ * last.atX);
        last = now;
        if (moved < 0.1f && turned < 0.02f) break;
    }
    return last;
}

// The person swims its craft to (x, kPickupY, z): each look, a tap of A or D turns the nose
// towards the place (the craft turns on a while after the key is let go, so it looks again once
// the craft has settled, learning how far a tap turns it), Q or Z brings the craft to its height,
// and once the nose points at it a stretch of W as long as the way left (learnt the same way).
// Until `there` says so of the craft's place, for at most `limitS` seconds of its game's clock.
template <typename There>
bool SwimTo(Machine& m, float x, float z, There there, double limitS, std::ostream& notes) {
    Person& p = *m.run.person;
    double msPerDegree = 4.0, msPerUnit = 400.0;
    float leastTurn = 0.0f; // the least a tap has turned the craft (degrees)
    CraftState c;
    if (!NextPlace(m, 0, &c)) return false;
    for (const GameWindow window(p, limitS); window.Open() && !p.Ended();) {
        c = Settled(m, c);
        if (there(c)) return true;
        const float dx = x - c.x, dz = z - c.z, way = std::hypot(dx, dz);
        const float cross = c.atX * dz - c.atZ * dx, dot = c.atX * dx + c.atZ * dz;
        const float off = float(std::atan2(cross, dot) * 180.0 / M_PI);
        notes << p.Seconds() << " at " << c.x << "," << c.y << "," << c.z << " weapon " << c.weapon << " way " << way
              << " off " << off;
        if (std::fabs(c.y - kPickupY) > 0.5f) {
            const char* key = c.y < kPickupY ? "q" : "z";
            const int ms = int(std::clamp(std::fabs(c.y - kPickupY) * 40.0f, 20.0f, 300.0f));
            notes << " " << key << " " << ms << std::endl;
            Tap(m, key, ms);
            continue;
        }
        // Farther off than a unit the nose must point within half a unit of the place, or as
        // near as the shortest tap turns it; short of that it swims half the way and looks again.
        const float fine = std::max(1.0f, float(std::atan2(0.5f, std::max(way, 0.5f)) * 180.0 / M_PI));
        const float within = std::max(fine, 0.6f * leastTurn);
        if (std::fabs(off) > within && way > 0.8f) {
            const int ms = int(std::clamp(std::fabs(off) * msPerDegree, 20.0, 400.0));
            const char* key = off > 0.0f ? "d" : "a";
            notes << " " << key << " " << ms;
            Tap(m, key, ms);
            const CraftState then = Settled(m, c);
            const float turned =
                float(std::fabs(std::atan2(c.atX * then.atZ - c.atZ * then.atX, c.atX * then.atX + c.atZ * then.atZ)) *
                      180.0 / M_PI);
            if (turned > 1.0f) msPerDegree = std::clamp(0.5 * msPerDegree + 0.5 * ms / turned, 0.5, 40.0);
            if (turned > 0.5f && ms <= 20) leastTurn = leastTurn > 0.0f ? std::min(leastTurn, turned) : turned;
            notes << " turned " << turned << std::endl;
            c = then;
            continue;
        }
        const double stretch = std::fabs(off) > fine && way > 3.0f ? 0.5 * way : way;
        const int ms = int(std::clamp(stretch * msPerUnit, 60.0, 2500.0));
        notes << " w " << ms;
        p.Hold("w", ms);
        const CraftState then = Settled(m, c);
        const float moved = std::hypot(then.x - c.x, then.z - c.z);
        if (moved > 0.2f) msPerUnit = std::clamp(0.5 * msPerUnit + 0.5 * ms / moved, 20.0, 2000.0);
        notes << " moved " << moved << std::endl;
        c = then;
    }
    return there(c);
}

// Whether the craft of a machine held `weapon` at every place logged from `fromMs` to `toMs`.
bool HeldThrough(Machine& m, int weapon, uint32_t fromMs, uint32_t toMs) {
    for (const CraftState& c : ReadCraft(m.run.states))
        if (c.ms >= fromMs && c.ms <= toMs && c.weapon != weapon) return false;
    return true;
}

uint32_t LastLogged(Machine& m) {
    const std::vector<CraftState> c = ReadCraft(m.run.states);
    return c.empty() ? 0 : c.back().ms;
}

TEST(RealTime, DISABLED_AShotgunKillAndAMachineGunKillAreToldAndCountedOnBothScreens) {
    ASSERT_TRUE(ocr::HaveTesseract());
    Machine host, hunter;
    ASSERT_NO_FATAL_FAILURE(StartTwo(host, hunter, "hunter"));
    const auto started = Clock::now();
    bool hostPlays = false;
    std::thread hostSide([&] {
        hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(kPlayers[0], 5);
    });
    const bool hunterReady = hunter.ToConnectionMenu(false);
    hostSide.join();
    ASSERT_TRUE(hostPlays) << "the host never played: " << host.run.person->Noted() << " " << ReadFile(host.run.err);
    ASSERT_TRUE(hunterReady) << "the hunter never reached its connection menu";
    bool found = false;
    const bool hunterPlays = hunter.JoinFromConnectionMenu(3, &found, kPlayers[1]);
    ASSERT_TRUE(found) << "the hunter's menu never found the host's session";
    ASSERT_TRUE(hunterPlays) << "the hunter never played: " << ReadFile(hunter.run.err);
    Machine* all[2] = {&host, &hunter};
    std::ofstream notes(hunter.run.kept / "arms.txt");

    // The tables read alike on both screens, by the frags counted in all; the deaths each ticker
    // told.
    std::map<int, std::map<std::string, int>> agreed;
    TableSeen read[2];
    TickerSeen ticker[2];
    std::atomic<int64_t> agreedAt{0};
    // Rounds of looks at both screens until the tables agree on `kills` in all, for at most
    // `limitS` seconds of the hunter's game; the hunter hunts meanwhile (its volleys wait for a
    // round begun after each to read the tables alike).
    const auto hunt = [&](int kills, double limitS, const HuntStyle& style) {
        std::atomic<bool> stop{false};
        std::thread person([&] { Hunt(hunter, host, kPlayers[0], stop, agreedAt, style); });
        struct StopHunt {
            std::atomic<bool>& stop;
            std::thread& person;
            ~StopHunt() {
                stop = true;
                if (person.joinable()) person.join();
            }
        } stopHunt{stop, person};
        GameClock roundClock(hunter.run.states);
        for (const GameWindow window(*hunter.run.person, limitS); window.Open() && !agreed.count(kills);) {
            const int64_t began = Clock::now().time_since_epoch().count();
            const uint32_t roundGame = roundClock.Now();
            std::map<std::string, int> now[2];
            for (int i = 0; i < 2; ++i)
                if (Screenshot look; GrabScreen(all[i]->run.display, "root", &look))
                    all[i]->run.shots["table-" + kLabels[size_t(i)]] = std::move(look);
            for (int i = 0; i < 2; ++i) {
                const std::string shot = "table-" + kLabels[size_t(i)];
                now[i] = read[i].Read(*all[i], kPlayers, shot);
                ticker[i].Read(*all[i], kPlayers, shot);
            }
            if (now[0].size() == 2 && now[0] == now[1]) {
                agreedAt = began;
                if (Sum(now[0]) > 0 && agreed.emplace(Sum(now[0]), now[0]).second)
                {
                    std::printf("kill %d read on both tables: %s at %.0f s\n", Sum(now[0]), Show(now[0]).c_str(),
                                std::chrono::duration<double>(Clock::now() - started).count());
                    std::fflush(stdout);
                }
            }
            while (roundClock.Now() - roundGame < 500 && !hunter.run.person->Ended())
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    };

    // The shotgun's ten shells are spent a shell a volley, from a few lengths off, where its
    // pellets' spread falls on the craft; the machine gun's rounds a second's burst at a time.
    const struct {
        const char* name;
        int slot;
        const float* at;
        HuntStyle style;
    } guns[] = {{"shotgun", kShotgun, kShotgunAt, {520, 450, 400}}, {"machine gun", kMachineGun, kMachineGunAt, {}}};
    for (int kill = 1; kill <= 2; ++kill) {
        const auto& gun = guns[kill - 1];
        SCOPED_TRACE(gun.name);
        notes << "to the " << gun.name << std::endl;
        const int slot = gun.slot;
        ASSERT_TRUE(SwimTo(hunter, gun.at[0], gun.at[1], [slot](const CraftState& c) { return c.weapon == slot; },
                           180.0, notes))
            << "the hunter never took the " << gun.name << " (its way kept as arms.txt)";
        const uint32_t took = LastLogged(hunter);
        // A few lengths north, out of the other guns' way: a gun lying between the crafts stops
        // the shots (and hides the other craft).
        const float clearX = gun.at[0], clearZ = kClearZ;
        notes << "out of the guns' way" << std::endl;
        SwimTo(hunter, clearX, clearZ,
               [=](const CraftState& c) { return std::hypot(c.x - clearX, c.z - clearZ) < 2.0f; }, 60.0, notes);
        hunt(kill, 300.0, gun.style);
        const uint32_t killed = LastLogged(hunter);
        ASSERT_EQ(agreed.count(kill), 1u) << "no kill by the " << gun.name << " read alike on both tables; the last read: "
                                          << Show(read[0].table) << " / " << Show(read[1].table);
        EXPECT_EQ(agreed[kill].at(kPlayers[1]), kill) << Show(agreed[kill]);
        EXPECT_EQ(agreed[kill].at(kPlayers[0]), 0) << Show(agreed[kill]);
        EXPECT_TRUE(HeldThrough(hunter, gun.slot, took, killed))
            << "the " << gun.name << " ran dry before the kill: it was the bullet gun's";
    }
    // Each screen's ticker told both kills, the hunter's of the host, and no other death (a
    // line told may still stand on the ticker: a look or two more).
    for (int look = 0; look < 4; ++look) {
        for (int i = 0; i < 2; ++i) {
            const std::string shot = "table-" + kLabels[size_t(i)];
            if (Screenshot s; GrabScreen(all[i]->run.display, "root", &s)) all[i]->run.shots[shot] = std::move(s);
            ticker[i].Read(*all[i], kPlayers, shot);
        }
        hunter.run.person->Wait(0.5);
    }
    const std::vector<Told> both = {{kPlayers[1], kPlayers[0]}, {kPlayers[1], kPlayers[0]}};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ticker[i].told, both) << kLabels[size_t(i)] << "'s ticker told: " << ticker[i].Show();
    std::printf("the two kills took %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());
    for (Machine* m : all)
        EXPECT_EQ(m->End(), 0);
}

} // namespace

} // namespace realtime_arms_test
