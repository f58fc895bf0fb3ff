// A person's path through the game in real time: the real program on a fresh sample folder on a
// real X display (Xvfb, no window manager), keys pressed as a person presses them (held 150 ms,
// with pauses) and the real clock; no recording and no manual clock. From the configuration
// dialog through the start-up pictures, the title and its menus to a new campaign, its opening,
// the console and play; the craft is climbed to the surface until the sky shows, the pause menu
// is opened, and the window is closed. The program notes the screens
// it shows (the game mode, sequence state and menu depth) in a log the test waits on before each
// key, as a person waits to see the next screen, and counts its passes a second. Shots of the
// window are kept under the test's working folder in realtime/ (build/tests/realtime under
// CTest). Skipped when Xvfb, xdotool or xwd is missing or the server does not start.
#include <gtest/gtest.h>

#include "tests/game/program_runner.h"
#include "tests/game/realtime_person.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace program_runner;
using namespace realtime;
using Clock = std::chrono::steady_clock;


// The distinct letter shapes in a rectangle of a shot: each line of text (rows holding pixels of
// the text colour), cut into runs of columns holding them, each run told apart by its columns'
// ink counts. A font of filled boxes gives one shape.
size_t DistinctGlyphs(const Screenshot& shot, int x0, int y0, int x1, int y1, const uint8_t* colour,
                      int tolerance) {
    auto ink = [&](int x, int y) {
        const uint8_t* p = shot.At(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int(colour[c])) > tolerance) return 0;
        return 1;
    };
    std::set<std::vector<int>> shapes;
    int y = y0;
    while (y < y1) {
        auto rowInk = [&](int row) {
            for (int x = x0; x < x1; ++x)
                if (ink(x, row)) return true;
            return false;
        };
        while (y < y1 && !rowInk(y))
            ++y;
        const int top = y;
        while (y < y1 && rowInk(y))
            ++y;
        std::vector<int> run;
        for (int x = x0; x <= x1 && top < y; ++x) {
            int count = 0;
            for (int row = top; x < x1 && row < y; ++row)
                count += ink(x, row);
            if (count) {
                run.push_back(count);
            } else if (!run.empty()) {
                if (run.size() >= 2) shapes.insert(run);
                run.clear();
            }
        }
    }
    return shapes.size();
}



TEST(RealTime, APersonStartsTheCampaignWithLiveKeysAndReachesPlay) {
    if (std::system("{ command -v Xvfb && command -v xdotool && command -v xwd; } >/dev/null 2>&1"))
        GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    XvfbServer server("640x480x24");
    if (!server.Running()) GTEST_SKIP() << "Xvfb did not start";
    const std::string display = server.Display();

    char tmpl[] = "/tmp/marovant-realtime-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(SampleDataWrite((dir / "data").string()));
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
    for (const char* name : {"MAROVANT_STATE_LOG", "MAROVANT_PASS_RATE", "DISPLAY"})
        unsetenv(name);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_GT(pid, 0);

    const std::string x = "DISPLAY=" + display + " xdotool ";
    const std::string dialog = WaitForConfigurationDialog(display);
    ASSERT_FALSE(dialog.empty()) << "the dialog never showed: " << ReadFile(err);
    usleep(500000);
    std::system((x + "key --window " + dialog + " Return").c_str());
    Person person(display, states, Clock::now());

    std::map<std::string, Screenshot> shots;
    auto shoot = [&](const std::string& name) {
        Screenshot shot;
        if (!XwdDump(display, "root", &shot)) return;
        WritePpm((kept / (name + ".ppm")).string(), shot);
        shots[name] = shot;
    };
    auto is = [](int mode, int sequence, int menus) {
        return [=](const State& s) {
            return (mode < 0 || s.mode == mode) && (sequence < 0 || s.sequence == sequence) &&
                   (menus < 0 || (menus ? s.menuDepth > 0 : s.menuDepth == 0));
        };
    };
    // The start-up pictures, then the title; the title's menus open on Return.
    ASSERT_TRUE(person.WaitFor(is(7, 8, 0), 60)) << "no title: " << ReadFile(err);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    person.Press("Return");
    ASSERT_TRUE(person.WaitFor(is(-1, -1, 1), 70)) << "no main menu";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    shoot("menu");
    person.Press("Return", 900); // Play: the new-game menu
    person.Press("Return", 900); // a new game: the profile menu
    shoot("profile");
    person.Press("Down", 400);
    person.Press("Down", 400);
    person.Press("Return", 0); // confirm the profile: the campaign starts
    // The level loads, the opening plays and ends in the console.
    ASSERT_TRUE(person.WaitFor(is(14, -1, -1), 80)) << "the campaign did not start";
    ASSERT_TRUE(person.WaitFor(is(9, -1, 0), 80)) << "the opening never reached the console";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    shoot("console");
    person.Press("Down", 400); // the briefing, whose movie plays through
    person.Press("Return", 0);
    ASSERT_TRUE(person.WaitFor([](const State& s) { return s.mode != 9; }, 85)) << "no briefing";
    ASSERT_TRUE(person.WaitFor(is(9, -1, 0), 85)) << "the briefing never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    person.Press("Left", 400); // back to play
    person.Press("Return", 0);
    ASSERT_TRUE(person.WaitFor(is(0, -1, 0), 90))
        << "play was not reached within 90 seconds of the dialog";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    shoot("play");
    // The craft starts deep under the surface: the person holds the climb key, looking at the
    // screen each second, until the sky shows over the top of the view (the clouds, seen from
    // the surface); the shot of that is kept.
    std::system((x + "keydown q").c_str());
    const Clock::time_point climb = Clock::now();
    bool skyShown = false;
    while (!skyShown && Clock::now() - climb < std::chrono::seconds(40)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        shoot("sky");
        const Screenshot& seen = shots["sky"];
        skyShown = CountWhere(seen, 0, 0, seen.width, seen.height / 3, SampleClouds) >
                   seen.width * seen.height / 30;
    }
    std::system((x + "keyup q").c_str());
    std::printf("climbed %.1f s to the sky\n", std::chrono::duration<double>(Clock::now() - climb).count());
    person.Press("Escape", 1500); // the pause menu
    ASSERT_TRUE(person.WaitFor(is(-1, -1, 1), 120)) << "no pause menu";
    shoot("pause");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The window closed as a desktop closes it: the game ends in order.
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitFor(pid, 60), 0) << ReadFile(err);

    // The menus' texts are letters: many distinct shapes in the main menu's items.
    for (const char* name : {"menu", "profile", "console", "play", "sky", "pause"})
        ASSERT_TRUE(shots.count(name)) << name << " was not shot";
    const Screenshot& menu = shots["menu"];
    const int w = menu.width, h = menu.height;
    constexpr uint8_t kMenuText[3] = {217, 217, 217};
    EXPECT_GE(DistinctGlyphs(menu, w / 3, h * 2 / 5, w * 2 / 3, h * 4 / 5, kMenuText, 40), 6u)
        << "the menu's text has no letters";
    // Play shows the world and the HUD's gauges over it.
    EXPECT_GT(LitShare(shots["play"]), 0.3) << "play is dark";
    constexpr uint8_t kHudGaugeFill[3] = {16, 66, 165};
    EXPECT_GT(CountColour(shots["play"], 0, h * 2 / 3, w / 6, h, kHudGaugeFill, 10), 200)
        << "no energy gauge in play";
    // Climbed to the surface, play shows the sky's clouds over the top of the view, and the HUD
    // over them: the energy gauge bottom left and the radar's scope top left.
    ASSERT_TRUE(shots.count("sky")) << "nothing was shot while climbing";
    const Screenshot& sky = shots["sky"];
    EXPECT_TRUE(skyShown) << "the sky never showed while the craft climbed";
    EXPECT_GT(CountWhere(sky, 0, 0, w, h / 3, SampleClouds), w * h / 30) << "no sky in play";
    constexpr uint8_t kHudStroke[3] = {94, 180, 247};
    EXPECT_GT(CountColour(sky, 0, h * 2 / 3, w / 6, h, kHudGaugeFill, 10), 200)
        << "no energy gauge over the sky";
    EXPECT_GT(CountColour(sky, 0, 0, w / 4, h / 3, kHudStroke, 10), 150)
        << "no radar scope over the sky";

    // Menus and the pause never spin: whole seconds spent in them take at most a refresh's
    // passes (60 a second, with a few more for keys taken at once).
    const std::vector<State> seen = ReadStates(states);
    std::ifstream in(rates);
    uint32_t at, passes, previous = 0;
    int measured = 0;
    while (in >> at >> passes) {
        const uint32_t from = previous;
        previous = at;
        if (!from) continue;
        // The state over the whole second: the last change before it, and none during it.
        const State* during = nullptr;
        bool changed = false;
        for (const State& s : seen) {
            if (s.ms <= from) during = &s;
            else if (s.ms < at) changed = true;
        }
        if (!during || changed || during->menuDepth == 0) continue;
        ++measured;
        EXPECT_LE(passes * 1000.0 / double(at - from), 66.0)
            << "passes a second in a menu (mode " << during->mode << ") at " << at;
    }
    EXPECT_GT(measured, 2) << "no whole second in a menu was measured";
    EXPECT_LT(person.Seconds(), 200.0);
    fs::remove_all(dir);
}

} // namespace
