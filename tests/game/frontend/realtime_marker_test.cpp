// The objective marker as a person sees it in the real program on a real X display (Xvfb), in
// real time: from the dialog to play in the first mission, whose objective the HUD marks. The
// person turns the craft towards the marker's off-screen arrow until the marker stands in the
// view, then turns away from it with the A or D key and with the mouse: the marker moves outwards
// as the scene does. A mouse held still, and a pointer resting at the window's edge, turn
// nothing. Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "tests/game/program_runner.h"
#include "tests/game/realtime_marker.h"
#include "tests/game/realtime_person.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <cmath>
#include <string>

namespace realtime_marker_test {

namespace {
using namespace program_runner;
using namespace realtime;

constexpr int kWidth = 640;

TEST(RealTime, TheObjectiveMarkerMovesWithTheSceneUnderKeysAndMouse) {
    if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
        FAIL() << "Xvfb or xdotool missing";
    XvfbServer server("640x480x24");
    if (!server.Running()) FAIL() << "Xvfb did not start";
    const std::string display = server.Display();
    char tmpl[] = "/tmp/marovant-marker-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    const fs::path kept = fs::current_path() / "realtime";
    fs::create_directories(kept);
    const fs::path states = dir / "states", rates = dir / "rates";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("MAROVANT_STATE_LOG", states.c_str(), 1);
    setenv("MAROVANT_PASS_RATE", rates.c_str(), 1);
    const std::string err = (dir / "run.err").string();
    const pid_t pid = Start(err, (dir / "data").string());
    for (const char* name : {"MAROVANT_STATE_LOG", "MAROVANT_PASS_RATE", "DISPLAY"}) unsetenv(name);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_GT(pid, 0);
    const std::string x = "DISPLAY=" + display + " xdotool ";
    ASSERT_FALSE(AnswerConfigurationDialog(display).empty())
        << "the dialog never showed or never took Return: " << ReadFile(err);
    Person person(display, states, Clock::now(), rates);
    auto is = [](int mode, int menus) {
        return [=](const State& s) {
            return (mode < 0 || s.mode == mode) && (menus < 0 || (menus ? s.menuDepth > 0 : s.menuDepth == 0));
        };
    };
    int shots = 0;
    auto shoot = [&](const std::string& name) {
        Screenshot shot;
        EXPECT_TRUE(GrabScreen(display, "root", &shot));
        WritePpm((kept / ("marker_" + std::to_string(shots++) + "_" + name + ".ppm")).string(), shot);
        return shot;
    };
    // A key held for `ms` of the game's clock, and the turn let run out; a loaded machine's slow
    // passes lengthen both as they slow the game.
    auto hold = [&](const char* key, int ms) {
        person.Hold(key, ms);
        person.Wait(1.5);
    };

    // To play: the title, its menus, a new profile, the opening to the console, and launch.
    ASSERT_TRUE(ReachMenus(person)) << "no main menu: " << ReadFile(err);
    ASSERT_TRUE(person.Choose(0, 2)) << "Play never lit";
    ASSERT_TRUE(person.Choose(17, 2)) << "a new game never lit";
    ASSERT_TRUE(person.Choose(7, 5)) << "the profile's Done never lit";
    ASSERT_TRUE(person.WaitFor(is(14, -1), 80)) << "the campaign did not start";
    ASSERT_TRUE(person.WaitFor(is(9, 0), 120)) << "the opening never reached the console";
    // The console's choices come in one by one; the person picks the launch once they show.
    bool launched = false;
    for (int i = 0; i < 12 && !launched; ++i) {
        person.Wait(3.0);
        person.Press("Left", 600);
        person.Press("Return", 0);
        launched = person.WaitFor(is(0, 0), 6);
    }
    ASSERT_TRUE(launched) << "play was not reached";
    // The race opens in a letterboxed view without the HUD; the person looks until the HUD and
    // its marker show (longer on a loaded machine).
    for (int i = 0; i < 30 && std::isnan(FindMarker(shoot("opening")).x); ++i)
        person.Wait(1.0);

    // A look, and a few more if a shot misses the marker (a message over it, or a frame late on a
    // loaded machine).
    auto look = [&](const char* name) {
        Marker m = FindMarker(shoot(name));
        for (int i = 0; i < 4 && std::isnan(m.x); ++i) {
            person.Wait(0.3);
            m = FindMarker(shoot(name));
        }
        return m;
    };
    // The person turns towards the arrow until the marker stands in the view.
    // A turn that carries the marker past the middle to the other side is followed by shorter ones.
    auto intoView = [&] {
        Marker m = look("play");
        int ms = 250;
        bool wasLeft = m.x < kWidth / 2.0f;
        for (int i = 0; i < 16 && !m.inside; ++i) {
            if (std::isnan(m.x)) {
                // Right in the middle the marker is left out with the middle's signs: a nudge
                // brings it out (and a marker that is not there stays missing).
                hold("a", 60);
                m = look("towards");
                continue;
            }
            const bool left = m.x < kWidth / 2.0f;
            if (i > 0 && left != wasLeft) ms = std::max(40, ms / 2);
            wasLeft = left;
            hold(left ? "a" : "d", ms);
            m = look("towards");
        }
        return m;
    };
    Marker m = intoView();
    ASSERT_FALSE(std::isnan(m.x)) << "no objective marker in play";
    ASSERT_TRUE(m.inside) << "turning towards the arrow never brought the marker into view";

    // A short turn away from the marker with the key: the scene moves the other way, and the
    // marker with it, outwards (a turn towards it would carry it into the middle's signs, where
    // it is left out). Which side it stands on depends on the turns that brought it in.
    Marker m0 = look("before_key");
    ASSERT_FALSE(std::isnan(m0.x)) << "the marker is gone before the turn";
    bool right = m0.x > kWidth / 2.0f;
    hold(right ? "a" : "d", 100);
    Marker m1 = look("after_key");
    ASSERT_FALSE(std::isnan(m1.x)) << "the marker is gone";
    EXPECT_GT(right ? m1.x - m0.x : m0.x - m1.x, 8.0f)
        << "turning " << (right ? "left" : "right") << " does not move the marker "
        << (right ? "right" : "left");

    // After a jump of the pointer the person waits until the view stops turning (the jump itself
    // turns the craft, longer on a loaded machine): a look every half second until two agree, for
    // 8 s of the game's clock at most. A craft that keeps turning never agrees, and the look after it tells.
    auto settled = [&](const char* name) {
        Marker last = look(name);
        for (int i = 0; i < 16; ++i) {
            person.Wait(0.5);
            const Marker now = look(name);
            const bool still = std::fabs(now.x - last.x) < 3.0f && std::fabs(now.y - last.y) < 3.0f;
            last = now;
            if (still) break;
        }
        return last;
    };

    // The mouse: held still it turns nothing; moved it turns the craft as the key does.
    std::system((x + "mousemove 320 240").c_str());
    m0 = settled("mouse_still");
    person.Wait(1.5);
    m1 = FindMarker(shoot("mouse_still_later"));
    ASSERT_FALSE(std::isnan(m0.x) || std::isnan(m1.x)) << "the marker is gone";
    EXPECT_LT(std::fabs(m1.x - m0.x), 12.0f) << "a still mouse turns the craft";
    m0 = intoView();
    ASSERT_TRUE(m0.inside) << "the marker did not come back into view";
    right = m0.x > kWidth / 2.0f;
    for (int i = 0; i < 4; ++i) {
        std::system((x + (right ? "mousemove_relative -- -20 0" : "mousemove_relative -- 20 0")).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    person.Wait(1.5);
    m1 = look("after_mouse");
    ASSERT_FALSE(std::isnan(m1.x)) << "the marker is gone";
    EXPECT_GT(right ? m1.x - m0.x : m0.x - m1.x, 8.0f)
        << "the mouse moved " << (right ? "left" : "right") << " does not move the marker "
        << (right ? "right" : "left");

    // A pointer resting at the window's left edge turns nothing once it rests.
    std::system((x + "mousemove 0 240").c_str());
    m0 = settled("edge");
    person.Wait(1.5);
    m1 = FindMarker(shoot("edge_later"));
    ASSERT_FALSE(std::isnan(m0.x) || std::isnan(m1.x)) << "the marker is gone";
    EXPECT_LT(std::fabs(m1.x - m0.x), 12.0f) << "a pointer resting at the edge turns the craft";

    kill(pid, SIGTERM);
    WaitFor(pid, 20);
    fs::remove_all(dir);
}

} // namespace

} // namespace realtime_marker_test
