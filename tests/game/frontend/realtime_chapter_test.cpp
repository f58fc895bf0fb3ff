// A new player in real time starts a row of the campaign from the chapter screens: the real
// program on a fresh sample folder and fresh settings, the title's Return, Play, the chapters,
// the chapter and the row, each by Down until the person sees it lit, then Return. Within 15 s of
// that Return the row's first words show on screen, read by tesseract in the lower third, where
// the message line runs. Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "game/missions/handover.h"
#include "tests/game/ocr_words.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace realtime;

// The menus as the front end numbers them: the main menu, the new-game menu, the chapters (whose
// items 2 to 6 open the chapter menus 11 to 15).
constexpr int kMainMenu = 0, kNewGameMenu = 17, kChaptersMenu = 10;
constexpr int kPlayItem = 2, kChaptersItem = 3;
constexpr int kFirstSeconds = 15;

// The last screen the program noted.
State Latest(const RealTimeRun& run) {
    const std::vector<State> states = ReadStates(run.states);
    return states.empty() ? State{} : states.back();
}

// Menu `menu` up, and Down pressed until its item `item` is lit, as a person looks before each
// press; then Return. False when the menu never came or the item was never lit.
bool Choose(RealTimeRun& run, int menu, int item) {
    if (!run.person->WaitFor([menu](const State& s) { return s.menu == menu; }, 60)) return false;
    for (int presses = 0; presses < 12; ++presses) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const State s = Latest(run);
        if (s.menu == menu && s.item == item) {
            run.person->Press("Return", 0);
            return true;
        }
        run.person->Press("Down", 300);
    }
    return false;
}

// Row `row`, item `item` of chapter `chapter` (1 to 5), started from the chapter screens at 1024 x
// 768; its first words `words` read on screen within 15 s of the Return that starts it.
void RowFromTheChapterScreens(int chapter, int item, int row, uint32_t words) {
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    ASSERT_TRUE(run.person->WaitFor(RealTimeRun::Is(7, 8, 0), 60))
        << "no title: " << ReadFile(run.err);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.person->Press("Return");
    ASSERT_TRUE(Choose(run, kMainMenu, kPlayItem)) << "Play never lit";
    ASSERT_TRUE(Choose(run, kNewGameMenu, kChaptersItem)) << "the chapters never lit";
    ASSERT_TRUE(Choose(run, kChaptersMenu, chapter + 1)) << "chapter " << chapter << " never lit";
    ASSERT_TRUE(Choose(run, 10 + chapter, item)) << "row " << row << " never lit";
    const auto chosen = std::chrono::steady_clock::now();
    // The person looks every second while the words can show and reads the looks afterwards, so
    // reading (slow on a loaded machine) never makes them miss the words' time.
    const std::string tag = "row" + std::to_string(row) + "-start-";
    std::vector<std::string> looks;
    while (std::chrono::steady_clock::now() - chosen < std::chrono::seconds(kFirstSeconds)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        looks.push_back(tag + std::to_string(looks.size()));
        run.Shoot(looks.back());
    }
    const std::string wanted = SampleWords(words);
    ASSERT_FALSE(wanted.empty()) << "the sample has no text " << words;
    // Every word read (a letter misread in four allowed): the line whole, not caught while the
    // HUD still reveals it.
    const auto whole = [&wanted](const std::string& read) {
        const std::vector<std::string> seen = ocr::Words(read);
        for (const std::string& w : ocr::Words(wanted))
            if (std::none_of(seen.begin(), seen.end(), [&w](const std::string& s) {
                    return ocr::EditDistance(s, w) <= std::max<size_t>(1, w.size() / 4);
                }))
                return false;
        return true;
    };
    std::string read, last;
    for (const std::string& look : looks) {
        if (!run.shots.count(look)) continue;
        const Screenshot& shot = run.shots[look];
        last = run.Read(look, 0, shot.height * 2 / 3, shot.width, shot.height);
        if (whole(last)) {
            read = look;
            break;
        }
    }
    // Only the look that was read is kept beside the shots.
    for (const std::string& look : looks)
        if (look != read) {
            fs::remove(run.kept / ("1024-" + look + ".ppm"));
            fs::remove(run.kept / ("1024-" + look + "-read.ppm"));
            fs::remove(run.kept / ("1024-" + look + "-read.ppm.ocr.txt"));
        }
    EXPECT_FALSE(read.empty()) << "row " << row << "'s words \"" << wanted
                               << "\" not read whole on screen within " << kFirstSeconds
                               << " s; the last look read: " << last;
    EXPECT_TRUE(Latest(run).mode == 0 || Latest(run).mode == 12) << "the row is not in play";
}

TEST(RealTime, RowTwentySixFromTheChapterScreensSaysWhatItAsks) {
    RowFromTheChapterScreens(3, 8, 26, kMV2RowNoteBase + 26);
}

TEST(RealTime, RowThirtyOneFromTheChapterScreensSaysWhatItAsks) {
    RowFromTheChapterScreens(4, 6, 31, kMV2RowNoteBase + 31);
}

} // namespace
