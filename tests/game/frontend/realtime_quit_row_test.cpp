// A person plays a row of the city's level, quits it from the game menu and starts a row of the
// deep from its chapter screen in the same program: nothing the first row drew stays on the
// second's picture. The real program on a fresh sample folder at 1024 x 768: row 31 from its
// chapter screen (the picture a fresh start gives), quit; row 5 from its chapter screen, launched
// from the console and played 20 s of the game's clock, where the cracks creep in over the glass
// at the city's depth, quit; row 31 again. The screen's edges, where the cracks start, are compared
// between the two row-31 pictures taken at the same time of play. Shots are kept under the test's
// working folder in realtime/.
#include <gtest/gtest.h>

#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace realtime_quit_row_test {

namespace {
using namespace realtime;

// The menus as the front end numbers them and the items a person takes in them.
constexpr int kMainMenu = 0, kNewGameMenu = 17, kChaptersMenu = 10, kGameMenu = 4, kQuitMenu = 1;
constexpr int kPlayItem = 2, kChaptersItem = 3, kQuitItem = 4, kYesItem = 3;
constexpr int kConsoleMode = 9, kBriefingMode = 11, kInGame = 9;
// The time of play (game clock) at which each row-31 picture is taken, and row 5's play.
constexpr uint32_t kShotAfterMs = 8000, kRowFiveMs = 20000;
// The band along the screen's edges where the cracks start (at 1024 x 768).
constexpr int kEdge = 72;

struct Row {
    int chapter, item;
};
constexpr Row kRow5{1, 6}, kRow31{4, 6};

// The time of the program's last note (its screens and, once a second of play, its craft).
uint32_t LogMs(const RealTimeRun& run) {
    uint32_t ms = 0;
    const std::vector<State> states = ReadStates(run.states);
    const std::vector<CraftState> craft = ReadCraft(run.states);
    if (!states.empty()) ms = std::max(ms, states.back().ms);
    if (!craft.empty()) ms = std::max(ms, craft.back().ms);
    return ms;
}

State Now(const RealTimeRun& run) {
    const std::vector<State> states = ReadStates(run.states);
    return states.empty() ? State{} : states.back();
}

// Looks at the screen until `want` holds of the last one noted; false after `limitS` s.
bool Until(const RealTimeRun& run, const std::function<bool(const State&)>& want, int limitS) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(limitS);
    while (Clock::now() < end) {
        if (want(Now(run))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
}

// Menu `menu` up, Down pressed until item `item` is lit (each press looked at before the next),
// then Return. False when the menu never came or the item was never lit.
bool Pick(RealTimeRun& run, int menu, int item) {
    if (!Until(run, [menu](const State& s) { return s.menu == menu && s.item >= 0; }, 60)) return false;
    for (int presses = 0; presses < 12; ++presses) {
        const State s = Now(run);
        if (s.menu == menu && s.item == item) {
            run.person->Press("Return", 0);
            return true;
        }
        run.person->Press("Down", 0);
        Until(run, [&s](const State& t) { return t.item != s.item || t.menu != s.menu; }, 3);
    }
    return false;
}

// Play (mode 0, no menu) waited for, then `ms` of the game's clock from there.
bool PlayFor(RealTimeRun& run, uint32_t ms) {
    if (!Until(run, [](const State& s) { return s.mode == 0 && s.menuDepth == 0; }, 90)) return false;
    const uint32_t from = LogMs(run);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(ms / 1000 * 6 + 30);
    while (LogMs(run) - from < ms) {
        if (Clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// From the main menu: Play, the chapters, the chapter and its row; the row's opening watched
// through; at the console, back to play by its Left and Return (a briefing waiting there first
// played through).
void StartRow(RealTimeRun& run, const Row& row) {
    ASSERT_TRUE(Pick(run, kMainMenu, kPlayItem)) << "Play never lit";
    ASSERT_TRUE(Pick(run, kNewGameMenu, kChaptersItem)) << "the chapters never lit";
    ASSERT_TRUE(Pick(run, kChaptersMenu, row.chapter + 1)) << "chapter " << row.chapter << " never lit";
    ASSERT_TRUE(Pick(run, 10 + row.chapter, row.item)) << "the row never lit";
    ASSERT_TRUE(Until(run, [](const State& s) {
        return s.sequence == kInGame && s.menuDepth == 0 && (s.mode == 0 || s.mode == kConsoleMode);
    }, 120)) << "the row's opening never gave way";
    for (int tries = 0; tries < 6 && Now(run).mode != 0; ++tries) {
        const State s = Now(run);
        if (s.mode == kConsoleMode && s.menuDepth == 0) {
            run.person->Press("Left", 400);
            run.person->Press("Return", 0);
            Until(run, [](const State& t) { return t.mode != kConsoleMode; }, 20);
        } else if (s.mode == kBriefingMode) {
            Until(run, [](const State& t) { return t.mode == kConsoleMode; }, 90);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
}

// Escape, the game menu's Quit and Yes: the title's main menu again.
void Quit(RealTimeRun& run) {
    run.person->Press("Escape", 0);
    ASSERT_TRUE(Pick(run, kGameMenu, kQuitItem)) << "the game menu's Quit never lit";
    ASSERT_TRUE(Pick(run, kQuitMenu, kYesItem)) << "Yes never lit";
    // The title's menus come by themselves; a title that waits for its Return is given it.
    const auto mainMenu = [](const State& s) { return s.menu == kMainMenu; };
    if (!Until(run, mainMenu, 30)) run.person->Press("Return", 0);
    ASSERT_TRUE(Until(run, mainMenu, 60)) << "no main menu after the quit";
}

// The pale lines of cracked glass over the view: the white glass picture blended half over the
// scene leaves every channel bright, blue the most; the sand and rock of the seabed are warmer, and
// the fog and water darker.
bool GlassLine(int r, int g, int b) {
    return r >= 120 && b >= r && b - r <= 70 && g >= 120;
}

// The pixels of cracked glass along the screen's four edges.
int EdgeGlass(const Screenshot& shot) {
    const int w = shot.width, h = shot.height;
    return CountWhere(shot, 0, 0, w, kEdge, GlassLine) + CountWhere(shot, 0, h - kEdge, w, h, GlassLine) +
           CountWhere(shot, 0, kEdge, kEdge, h - kEdge, GlassLine) +
           CountWhere(shot, w - kEdge, kEdge, w, h - kEdge, GlassLine);
}

TEST(RealTime, ARowStartedAfterQuittingACityRowShowsNothingOfIt) {
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    ASSERT_TRUE(ReachMenus(*run.person)) << "no menus: " << ReadFile(run.err);

    // Each row from its chapter, played for its time and shot; the first two quit afterwards.
    const struct {
        Row row;
        uint32_t ms;
        const char* shot;
    } kPlays[] = {{kRow31, kShotAfterMs, "quit-row31-fresh"}, {kRow5, kRowFiveMs, "quit-row5"},
                  {kRow31, kShotAfterMs, "quit-row31-after"}};
    for (const auto& play : kPlays) {
        StartRow(run, play.row);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PlayFor(run, play.ms)) << play.shot << ": the row never played " << play.ms << " ms";
        run.Shoot(play.shot);
        if (&play == &kPlays[2]) break;
        Quit(run);
        if (HasFatalFailure()) return;
    }

    for (const char* name : {"quit-row31-fresh", "quit-row5", "quit-row31-after"})
        ASSERT_TRUE(run.shots.count(name)) << "no shot " << name;
    const int fresh = EdgeGlass(run.shots["quit-row31-fresh"]);
    const int city = EdgeGlass(run.shots["quit-row5"]);
    const int after = EdgeGlass(run.shots["quit-row31-after"]);
    // Row 5's glass is cracked at the city's depth: the shot shows what is to be looked for.
    ASSERT_GT(city, fresh + 300) << "row 5 shows no cracks at the screen's edges (" << city << " pixels of glass, "
                                 << fresh << " on a fresh row 31)";
    EXPECT_LE(after, fresh + 150) << "row 31 after row 5 shows " << after << " pixels of cracked glass at the edges, a "
                                  << "fresh row 31 " << fresh << " (row 5: " << city << ")";
}

} // namespace

} // namespace realtime_quit_row_test
