// A network match in real time: two real programs on 127.0.0.1, each on a screen of its own with
// a person at it. One hosts the sample's multiplayer level from its menus, the other joins it from
// its menus once the host plays and fires at the host for 30 s. Then each program is asked to end
// and writes what it held (its state file's object types).
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {
using namespace realtime;

// The multiplayer pickups and spawn points a program's state file lists, with their counts.
std::map<int, int> NetObjectTypes(const fs::path& file) {
    return StateFileTypes(file, 439, 460);
}

// One machine of the match: the program with its session on `port` and its state written to
// `state` as it ends.
struct Machine {
    RealTimeRun run{640, 480};
    fs::path state;

    bool Start(uint16_t port, std::string* why) {
        char tmpl[] = "/tmp/marovant-match-state-XXXXXX";
        state = fs::path(mkdtemp(tmpl)) / "end.state";
        setenv("MAROVANT_SESSION_PORT", std::to_string(port).c_str(), 1);
        setenv("MAROVANT_STATE_HASH", state.c_str(), 1);
        const bool started = run.Start(why);
        unsetenv("MAROVANT_SESSION_PORT");
        unsetenv("MAROVANT_STATE_HASH");
        return started;
    }
    ~Machine() { fs::remove_all(state.parent_path()); }

    // Down until `item` of `menu` is lit, a press at a time once the light has moved (or after a
    // while, when the press was missed); false when it never lights.
    bool Light(int menu, int item) {
        for (int presses = 0; presses < 12; ++presses) {
            const std::vector<State> seen = ReadStates(run.states);
            if (seen.empty() || seen.back().menu != menu) return false;
            const int lit = seen.back().item;
            if (lit == item) return true;
            run.person->Press("Down", 0);
            run.person->WaitFor([=](const State& s) { return s.menu != menu || s.item != lit; }, 2);
        }
        return false;
    }

    // From the title through the multiplayer menu (9), its Host or Join, to the connection menu
    // (8) with TCP/IP lit, the address left empty: this machine.
    bool ToConnectionMenu(bool host) {
        Person& p = *run.person;
        if (!ReachMenus(p) || !Light(0, 4)) return false; // Multiplayer
        p.Press("Return");
        if (!p.WaitFor([](const State& s) { return s.menu == 9; }, 20) || !Light(9, host ? 2 : 3))
            return false;
        p.Press("Return");
        return p.WaitFor([](const State& s) { return s.menu == 8; }, 20) && Light(8, 2);
    }

    // Asks the program to end, as the desktop does; its exit code.
    int End() {
        kill(run.pid, SIGTERM);
        const int code = WaitFor(run.pid, 60);
        run.pid = -1;
        return code;
    }
};

// The host's pickups are the host's: the joiner holds each of them once, as the host does, and
// neither program shows a box, 30 s into play.
TEST(RealTime, AJoinerHoldsTheHostsPickupsOnceInAMatchStartedFromTheMenus) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, joiner;
    std::string why;
    if (!host.Start(port, &why)) FAIL() << "host: " << why;
    if (!joiner.Start(port, &why)) FAIL() << "joiner: " << why;
    const auto inPlay = [](const State& s) { return s.mode == 0 && s.menuDepth == 0; };
    // Both people go through the menus side by side; the joiner opens its menu, which looks for
    // sessions, once the host plays, and joins when Join lights (only a found session lights it).
    bool hostPlays = false;
    std::thread hostSide([&] {
        Person& p = *host.run.person;
        if (!host.ToConnectionMenu(true)) return;
        p.Press("Return");
        if (!p.WaitFor([](const State& s) { return s.menu == 20; }, 20) || !host.Light(20, 7))
            return;
        p.Press("Return", 0); // Start
        hostPlays = p.WaitFor(inPlay, 60);
    });
    const bool joinerReady = joiner.ToConnectionMenu(false);
    hostSide.join();
    ASSERT_TRUE(hostPlays) << "the host never played: " << ReadFile(host.run.err);
    ASSERT_TRUE(joinerReady) << "the joiner never reached its connection menu: "
                             << ReadFile(joiner.run.err);
    // A look that found nothing (a loaded machine's answer came late) leaves Join dark: the
    // person goes back and opens the menu again, which looks again.
    Person& p = *joiner.run.person;
    bool found = false;
    for (int looks = 0; looks < 3 && !found; ++looks) {
        if (looks) {
            p.Press("Escape");
            ASSERT_TRUE(p.WaitFor([](const State& s) { return s.menu == 8; }, 20) &&
                        joiner.Light(8, 2));
        }
        p.Press("Return");
        ASSERT_TRUE(p.WaitFor([](const State& s) { return s.menu == 21; }, 20));
        found = joiner.Light(21, 5);
    }
    ASSERT_TRUE(found) << "the joiner's menu never found the host's session";
    p.Press("Return", 0);
    ASSERT_TRUE(p.WaitFor(inPlay, 60)) << "the joiner never played: " << ReadFile(joiner.run.err);
    // The joiner's person fires for 30 s wherever it spawned (its shots are the host's to see;
    // whether they meet the host depends on the spawn points drawn, so no frag is asked for).
    for (const Clock::time_point play = Clock::now();
         Clock::now() - play < std::chrono::seconds(30);)
        p.Press("space", 100);
    EXPECT_EQ(joiner.End(), 0);
    EXPECT_EQ(host.End(), 0);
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

} // namespace
