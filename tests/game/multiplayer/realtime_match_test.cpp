// A network match in real time: two real programs on 127.0.0.1, each on a screen of its own with
// a person at it. One hosts the sample's multiplayer level from its menus, the other joins it from
// its menus once the host plays and fires at the host for 30 s. Then each program is asked to end
// and writes what it held (its state file's object types).
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_machine.h"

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

// The host's pickups are the host's: the joiner holds each of them once, as the host does, and
// neither program shows a box, 30 s into play.
TEST(RealTime, AJoinerHoldsTheHostsPickupsOnceInAMatchStartedFromTheMenus) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, joiner;
    std::string why;
    if (!host.Start(port, &why)) FAIL() << "host: " << why;
    if (!joiner.Start(port, &why)) FAIL() << "joiner: " << why;
    // Both people go through the menus side by side; the joiner opens its menu, which looks for
    // sessions, once the host plays, and joins when Join lights (only a found session lights it).
    bool hostPlays = false;
    std::thread hostSide([&] { hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(); });
    const bool joinerReady = joiner.ToConnectionMenu(false);
    hostSide.join();
    ASSERT_TRUE(hostPlays) << "the host never played: " << ReadFile(host.run.err);
    ASSERT_TRUE(joinerReady) << "the joiner never reached its connection menu: "
                             << ReadFile(joiner.run.err);
    // A look that found nothing (a loaded machine's answer came late) leaves Join dark: the
    // person looks again.
    bool found = false;
    const bool joinerPlays = joiner.JoinFromConnectionMenu(3, &found);
    ASSERT_TRUE(found) << "the joiner's menu never found the host's session";
    ASSERT_TRUE(joinerPlays) << "the joiner never played: " << ReadFile(joiner.run.err);
    Person& p = *joiner.run.person;
    // The joiner's person fires for 30 s of its game's clock wherever it spawned (its shots are
    // the host's to see; whether they meet the host depends on the spawn points drawn, so no frag
    // is asked for).
    for (const uint32_t play = p.GameNow(); p.GameNow() - play < 30000;)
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
