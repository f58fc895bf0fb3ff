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

#include <string>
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

State Now(const RealTimeRun& run) {
    const std::vector<State> states = ReadStates(run.states);
    return states.empty() ? State{} : states.back();
}

// Menu `menu` up, and its item `item` lit as the person looks before each press; then Return.
// False when the menu never came or the item was never lit.
bool Pick(RealTimeRun& run, int menu, int item) {
    return run.person->Choose(menu, item);
}

bool InPlay(const State& s) {
    return s.mode == 0 && s.menuDepth == 0;
}

// Play (mode 0, no menu) waited for, then `ms` of the game's clock from there: a loaded machine's
// slow passes make the row's time longer on the real clock, not shorter on the game's.
bool PlayFor(RealTimeRun& run, uint32_t ms) {
    if (!InPlay(Now(run)) && !run.person->WaitFor(InPlay, 90)) return false;
    const uint32_t from = run.person->GameNow();
    run.person->Wait(ms / 1000.0, true);
    return run.person->GameNow() - from >= ms;
}

// From the main menu: Play, the chapters, the chapter and its row; the row's opening watched
// through; at the console, back to play by its Left and Return (a briefing waiting there, which
// the console offers alone, played through first). Each wait is on the program's own clock.
void StartRow(RealTimeRun& run, const Row& row) {
    ASSERT_TRUE(Pick(run, kMainMenu, kPlayItem)) << "Play never lit; " << run.person->Noted();
    ASSERT_TRUE(Pick(run, kNewGameMenu, kChaptersItem)) << "the chapters never lit; " << run.person->Noted();
    ASSERT_TRUE(Pick(run, kChaptersMenu, row.chapter + 1)) << "chapter " << row.chapter << " never lit; " << run.person->Noted();
    ASSERT_TRUE(Pick(run, 10 + row.chapter, row.item)) << "the row never lit; " << run.person->Noted();
    const auto gaveWay = [](const State& s) {
        return s.sequence == kInGame && s.menuDepth == 0 && (s.mode == 0 || s.mode == kConsoleMode);
    };
    ASSERT_TRUE(gaveWay(Now(run)) || run.person->WaitFor(gaveWay, 120))
        << "the row's opening never gave way; " << run.person->Noted();
    for (int tries = 0; tries < 6 && !InPlay(Now(run)); ++tries) {
        const State s = Now(run);
        if (s.mode == kConsoleMode && s.menuDepth == 0) {
            // The console's choices shown before the person picks one; a Return the console
            // missed is pressed again on the next round. The briefing's movie holds the game's
            // loop: its mode is noted as the movie ends.
            run.person->Wait(0.8);
            run.person->Press("Left", 400);
            run.person->Press("Return", 0);
            run.person->WaitFor([](const State& t) { return t.mode != kConsoleMode; }, 30);
        } else if (s.mode == kBriefingMode) {
            run.person->WaitFor([](const State& t) { return t.mode == kConsoleMode; }, 90);
        } else {
            run.person->Wait(0.5);
        }
    }
}

// Escape, the game menu's Quit and Yes: the title's main menu again. An Escape the game missed
// is pressed again once the person sees no menu a while later.
void Quit(RealTimeRun& run) {
    bool menu = false;
    for (int tries = 0; tries < 3 && !menu; ++tries) {
        run.person->Press("Escape", 0);
        menu = run.person->WaitFor([](const State& s) { return s.menu == kGameMenu; }, 10);
    }
    ASSERT_TRUE(menu) << "Escape brought no game menu; " << run.person->Noted();
    ASSERT_TRUE(Pick(run, kGameMenu, kQuitItem)) << "the game menu's Quit never lit; " << run.person->Noted();
    ASSERT_TRUE(Pick(run, kQuitMenu, kYesItem)) << "Yes never lit; " << run.person->Noted();
    // The title's menus come by themselves; a title that waits for its Return is given it.
    const auto mainMenu = [](const State& s) { return s.menu == kMainMenu; };
    if (!run.person->WaitFor(mainMenu, 30)) run.person->Press("Return", 0);
    ASSERT_TRUE(mainMenu(Now(run)) || run.person->WaitFor(mainMenu, 60)) << "no main menu after the quit; " << run.person->Noted();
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
        ASSERT_TRUE(PlayFor(run, play.ms)) << play.shot << ": the row never played " << play.ms
                                           << " ms of the game's clock; " << run.person->Noted();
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
