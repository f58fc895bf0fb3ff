// A person's path through the game in real time: the real program on a fresh sample folder on a
// real X display (Xvfb, no window manager), keys pressed as a person presses them (held 150 ms,
// with pauses) and the real clock; no recording and no manual clock. From the configuration
// dialog through the start-up pictures, the title and its menus to a new campaign, its opening,
// the console and play; the craft is climbed to the surface until the sky shows, the pause menu
// is opened, and the window is closed. The program notes the screens
// it shows (the game mode, sequence state and menu depth) in a log the test waits on before each
// key, as a person waits to see the next screen, and counts its passes a second. The words of the
// console's choices, of the briefing's first subtitle and of the race's opening messages are read
// off the shots with OCR (tesseract), at 640 x 480 and at 1024 x 768. Shots of the window are
// kept under the test's working folder in realtime/ (build/tests/realtime under CTest). Skipped
// when Xvfb or xdotool is missing or the server does not start.
#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "tests/game/program_runner.h"
#include "tests/game/ocr_words.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/briefings.h"
#include "tools/sampledata/sampledata.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace realtime_path_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;
using namespace realtime;
using ocr::ReadsAs;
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
    RealTimeRun run(640, 480);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    const std::string& display = run.display;
    const fs::path& states = run.states;
    const fs::path& rates = run.rates;
    const std::string& err = run.err;
    const pid_t pid = run.pid;
    Person& person = *run.person;
    std::map<std::string, Screenshot>& shots = run.shots;
    auto shoot = [&run](const std::string& name) { run.Shoot(name); };
    auto is = RealTimeRun::Is;
    run.ToTheRace();
    if (HasFatalFailure()) return;
    person.Wait(3.0);
    shoot("play");
    // The craft starts deep under the surface: the person holds the climb key, looking at the
    // screen each second, until the sky shows over the top of the view (the clouds, seen from
    // the surface); the shot of that is kept.
    const Clock::time_point climb = Clock::now();
    const bool skyShown = ClimbUntilTheSkyShows(person, display, 40, [&](Screenshot& seen) {
        shoot("sky");
        if (!shots.count("sky")) return false;
        seen = shots["sky"];
        return true;
    });
    std::printf("climbed %.1f s to the sky\n", std::chrono::duration<double>(Clock::now() - climb).count());
    person.Press("Escape", 1500); // the pause menu
    ASSERT_TRUE(person.WaitFor(is(-1, -1, 1), 120)) << "no pause menu";
    shoot("pause");
    // The person reads the pause menu for five seconds: whole seconds that the program spends in
    // a menu are what the check of its passes below measures, and the quicker menus before it may
    // hold none on a loaded machine.
    person.Wait(5.0);
    // The window closed as a desktop closes it: the game ends in order.
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitFor(pid, 60), 0) << ReadFile(err);
    run.pid = -1;
    run.programGuard.Release();

    // The menus' texts are letters: many distinct shapes in the main menu's items.
    for (const char* name : {"menu", "profile", "console", "briefing", "briefing-line", "console-again", "message",
                             "play", "sky", "pause"})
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
    run.ChecksTheWords();
}

// The same path at 1024 x 768 as far as play: the console's choices, the briefing's first
// subtitle and the race's opening messages read as the sample's texts.
TEST(RealTime, APersonReadsTheConsoleBriefingAndFirstMessageAt1024) {
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    run.ToTheRace();
    if (HasFatalFailure()) return;
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    run.programGuard.Release();
    for (const char* name : {"console", "briefing", "briefing-line", "console-again", "message"})
        ASSERT_TRUE(run.shots.count(name)) << name << " was not shot";
    EXPECT_EQ(run.shots["console"].width, 1024);
    run.ChecksTheWords();
}

} // namespace

} // namespace realtime_path_test
