// Two people play a match, two real programs in real time on 127.0.0.1, each on a screen of its
// own. The joiner leaves it from its game menu (Escape, Quit, Yes) and joins again from its main
// menu; then the host leaves it so and hosts again from its main menu, and the joiner, whose match
// the host's leaving ended, goes back through its title and menus and joins again. After each
// return the screens show the floor of the level (the craft on a spawn point on the seabed, not
// under it in the empty blue); in the second match the level's pickups lie where the players
// meet, and a kill is counted on both score tables.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_hunt.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace realtime_rehost_test {

namespace {
using namespace realtime;
using namespace realtime::hunt;

constexpr int kFragLimit = 5;
const std::vector<std::string>& kPlayers = kMatchPlayers;
const std::vector<std::string>& kLabels = kMatchLabels;

// The water's blue, which fills a view with nothing else in it.
bool Water(int r, int g, int b) {
    return b > r + 50 && b > g + 50;
}

// The share of the lower view (below the horizon of a craft on the seabed, the HUD's edges left
// out) that is not the water: the floor a craft on the seabed sees there.
double FloorShare(const Screenshot& shot) {
    const int x0 = shot.width / 10, x1 = shot.width * 85 / 100, y0 = shot.height * 66 / 100,
              y1 = shot.height * 95 / 100;
    const int water = CountWhere(shot, x0, y0, x1, y1, Water);
    return 1.0 - double(water) / double((x1 - x0) * (y1 - y0));
}

// The warm colours of the level's pickups (the shotgun's red, the rounds' copper and brass), lit
// or in the water's haze: nothing else in play before a fight shows them (the other craft's
// energy bar is cyan while it is whole).
bool PickupColour(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r >= 60 && r > g + 40 && g >= b && g > b / 2 + 10;
}

// The pickups a look shows: patches of their colour of a pickup's size, a few units off or
// farther (not a screen's wash of colour), in the view above the HUD's lower edge.
int PickupsSeen(const Screenshot& shot) {
    const int w = shot.width, y0 = shot.height / 8, y1 = shot.height * 95 / 100;
    std::vector<uint8_t> mask(size_t(w) * size_t(shot.height), 0);
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x)
            mask[size_t(y) * size_t(w) + size_t(x)] = PickupColour(shot.At(x, y));
    int patches = 0;
    std::vector<int> stack;
    for (size_t start = 0; start < mask.size(); ++start) {
        if (!mask[start]) continue;
        int size = 0;
        stack.assign(1, int(start));
        mask[start] = 0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            ++size;
            const int x = at % w, y = at / w;
            for (const int next : {x > 0 ? at - 1 : -1, x + 1 < w ? at + 1 : -1, y > y0 ? at - w : -1, y + 1 < y1 ? at + w : -1})
                if (next >= 0 && mask[size_t(next)]) {
                    mask[size_t(next)] = 0;
                    stack.push_back(next);
                }
        }
        patches += size >= 20 && size <= 2500 ? 1 : 0;
    }
    return patches;
}

// The sample level's spawn points: where a craft starts a match, on the seabed.
struct Place {
    float x, y, z;
};
const Place kSpawnPoints[] = {{218, 6, 170}, {122, 6, 170}, {170, 6, 218}};

// How far the craft's last place in the machine's log lies from the nearest spawn point; -1 when
// the log has none since `since` (the program's ms).
double FromSpawnPoint(Machine& m, uint32_t since) {
    const std::vector<CraftState> seen = ReadCraft(m.run.states);
    if (seen.empty() || seen.back().ms < since) return -1.0;
    double nearest = 1e9;
    for (const Place& s : kSpawnPoints)
        nearest = std::min(nearest, double(std::hypot(seen.back().x - s.x, seen.back().y - s.y, seen.back().z - s.z)));
    return nearest;
}

// A moment after the machine's player came into play, a look at its screen (kept as `shot`): the
// floor before its craft, which stands on a spawn point.
void ExpectWholeLevel(Machine& m, const std::string& shot) {
    Person& p = *m.run.person;
    const uint32_t from = p.Look().ms;
    p.Wait(1.5);
    m.run.Shoot(shot);
    ASSERT_TRUE(m.run.shots.count(shot));
    const double floor = FloorShare(m.run.shots[shot]);
    std::printf("%s: %.0f%% of the lower view the floor\n", shot.c_str(), 100.0 * floor);
    EXPECT_GT(floor, 0.8) << "the view shows no floor (shot " << shot << ")";
    const double off = FromSpawnPoint(m, from);
    EXPECT_GE(off, 0.0) << shot << ": the log tells no place of the craft";
    EXPECT_LT(off, 3.0) << shot << ": the craft is not on a spawn point";
}

// A person who knows where the level's pickups lie (south of its middle, a little off the way
// each spawn point of the two faces: A turns the host's craft toward them, D the joiner's) turns
// that way a little (`turn`) and swims on in stretches, looking after each, until a look shows
// them (kept as `shot`), sixteen stretches at most; the most pickups a look showed.
int LookForPickups(Machine& m, const char* turn, const std::string& shot) {
    Person& p = *m.run.person;
    Tap(m, turn, 150);
    p.Wait(1.0);
    int most = 0;
    for (int stretch = 0; stretch < 16 && most == 0; ++stretch) {
        if (stretch) {
            p.Hold("w", 800);
            p.Wait(0.5);
        }
        Screenshot look;
        if (!GrabScreen(m.run.display, "root", &look)) continue;
        most = PickupsSeen(look);
        if (most) WritePpm((m.run.kept / (shot + ".ppm")).string(), look);
    }
    return most;
}

TEST(RealTime, DISABLED_AMatchItsHostQuitIsHostedAgainOnTheWholeLevel) {
    ASSERT_TRUE(ocr::HaveTesseract());
    Machine host, joiner;
    ASSERT_NO_FATAL_FAILURE(StartTwo(host, joiner));
    const auto started = Clock::now();
    Machine* all[2] = {&host, &joiner};
    ASSERT_EQ(ToPlay(host, joiner, true, kPlayers, kFragLimit), "") << "the first match";

    // The joiner leaves from its game menu and joins again from its main menu.
    Person& joinerPerson = *joiner.run.person;
    joinerPerson.Wait(2.0);
    ASSERT_TRUE(joiner.QuitFromGameMenu()) << "the joiner's game menu did not take it to the main menu: "
                                           << joinerPerson.Noted();
    ASSERT_TRUE(joiner.ToConnectionMenu(false, false)) << joinerPerson.Noted();
    bool found = false;
    ASSERT_TRUE(joiner.JoinFromConnectionMenu(3, &found)) << "the joiner never joined again: " << joinerPerson.Noted();
    ExpectWholeLevel(joiner, "rejoined-joiner");

    // The host leaves from its game menu; the joiner's match ends with it and its menus come back
    // on the join form, from which Escape gives the connection menu.
    Person& hostPerson = *host.run.person;
    hostPerson.Wait(2.0);
    ASSERT_TRUE(host.QuitFromGameMenu()) << "the host's game menu did not take it to the main menu: "
                                         << hostPerson.Noted();
    ASSERT_EQ(joiner.BackAtTheMenus(false, "menus-joiner"), "") << "the joiner after the host left";

    // The host hosts again from its main menu; the joiner joins again.
    const auto again = [&] { return host.ToConnectionMenu(true, false); };
    ASSERT_EQ(ToPlay(host, joiner, false, kPlayers, kFragLimit, again), "") << "the second match";
    std::printf("the second match began at %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());

    // Each screen a moment on: the floor before the craft, which stands on a spawn point.
    for (int i = 0; i < 2; ++i)
        ExpectWholeLevel(*all[i], "second-" + kLabels[size_t(i)]);

    // Each person swims toward where the pickups lie, until they show.
    int pickups[2] = {0, 0};
    {
        std::thread people[2];
        for (int i = 0; i < 2; ++i)
            people[i] = std::thread(
                [&, i] { pickups[i] = LookForPickups(*all[i], i == 0 ? "a" : "d", "pickups-" + kLabels[size_t(i)]); });
        for (std::thread& t : people)
            t.join();
    }
    std::printf("the pickups a look showed: host %d, joiner %d\n", pickups[0], pickups[1]);
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(pickups[i], 1) << "the " << kLabels[size_t(i)] << "'s screen never showed the level's pickups";

    // The fight until a kill is read alike on both tables: each person hunts the other's craft;
    // after a volley a hunter holds its fire until the tables have been read alike since.
    std::atomic<int64_t> agreedAt{0};
    Hunters hunters(all, kPlayers, agreedAt);
    TableSeen read[2];
    std::map<std::string, int> killed;
    // Eight minutes of the host's game's clock at most: the two meet in the middle in a minute
    // or two with the looks and turns on the way.
    for (const uint32_t from = hostPerson.GameNow(); hostPerson.GameNow() - from < 480000 && killed.empty();) {
        const int64_t began = Clock::now().time_since_epoch().count();
        const uint32_t roundGame = hostPerson.GameNow();
        std::map<std::string, int> now[2];
        for (int i = 0; i < 2; ++i)
            if (Screenshot look; GrabScreen(all[i]->run.display, "root", &look))
                all[i]->run.shots["table-" + kLabels[size_t(i)]] = std::move(look);
        for (int i = 0; i < 2; ++i)
            now[i] = read[i].Read(*all[i], kPlayers, "table-" + kLabels[size_t(i)]);
        if (now[0].size() == 2 && now[0] == now[1]) {
            agreedAt = began;
            if (Sum(now[0]) > 0) killed = now[0];
        }
        while (hostPerson.GameNow() - roundGame < 500 && !hostPerson.Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    hunters.Stop();
    std::printf("the first kill of the second match read on both tables: %s at %.0f s\n", Show(killed).c_str(),
                std::chrono::duration<double>(Clock::now() - started).count());
    EXPECT_EQ(Sum(killed), 1) << "no kill read alike on both tables of the second match";
    EXPECT_EQ(joiner.End(), 0);
    EXPECT_EQ(host.End(), 0);
}

} // namespace

} // namespace realtime_rehost_test
