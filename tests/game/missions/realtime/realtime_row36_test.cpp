// Row 36 as a new player meets it in real time from its chapter: the real program on a fresh
// sample folder at 1024 x 768, the title's Return, Play, the chapters, chapter 4 and the raid,
// each by Down until the person sees it lit, then Return. At the console the person reads its
// Briefing, plays it through, reads Launch and takes it. In play the person reads the row's order
// on the message line, then goes by the HUD's marker alone: W held (the controls screen's
// Forward), and a tap of A or D (Turn left, Turn right) towards the marker whenever a look finds
// it off the middle of the view; no climbing or diving, which no word asks. The gate takes the
// craft into level 1 without the city taking it back in on the way, and there the person reads
// the raiders' border named. The game's seconds from the launch to the passage are printed.
// Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "tests/game/ocr_words.h"
#include "tests/game/realtime_marker.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace realtime_row36_test {

namespace {
using namespace realtime;

// The menus as the front end numbers them, the raid's place in chapter 4's menu, and the
// console's choices.
constexpr int kMainMenu = 0, kNewGameMenu = 17, kChaptersMenu = 10, kChapterFour = 14;
constexpr int kPlayItem = 2, kChaptersItem = 3, kChapterFourItem = 5, kRaidItem = 3;
constexpr uint32_t kBriefing = 786, kLaunch = 788;
// The game's modes: play, a cut-scene (the passage is one), the console, a briefing's movie.
constexpr int kPlay = 0, kCutScene = 12, kConsole = 9, kMovie = 11;
// The row's order as the console is left, and its first words in level 1.
constexpr uint32_t kOrder = 1313;
const std::vector<uint32_t> kBorder = {1317, 1318, 1320};
// A marker further off the middle than this (pixels at 1024 wide, some 3 degrees) is turned to.
constexpr float kOffMiddle = 36.0f;

// The first screen in mode `mode` the log noted at or after `from` (program ms); -1 for none.
int64_t FirstIn(const RealTimeRun& run, int mode, uint32_t from) {
    for (const State& s : ReadStates(run.states))
        if (s.mode == mode && s.ms >= from) return s.ms;
    return -1;
}

// The sample's words of `ids`, as the screen should show them.
std::vector<std::string> Texts(const std::vector<uint32_t>& ids) {
    std::vector<std::string> texts;
    for (uint32_t id : ids)
        texts.push_back(SampleWords(id));
    return texts;
}

// The message line: the lower third, where the HUD draws its lines.
Screenshot MessageLine(const Screenshot& shot) {
    return Crop(shot, 0, shot.height * 2 / 3, shot.width, shot.height);
}

// The marker as a person finds it above the message line (a line's letters are of the HUD's
// colour too).
Marker MarkerAboveTheLine(const Screenshot& shot) {
    return FindMarker(shot, HudInk, 30.0f, shot.height * 4 / 5);
}

TEST(RealTime, RowThirtySixFromItsChapterByItsMarkerReachesLevelOne) {
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    Person& person = *run.person;
    const std::string x = "DISPLAY=" + run.display + " xdotool ";
    ASSERT_TRUE(ReachMenus(person)) << "the title never gave way to the menus; " << person.Noted() << "; "
                                    << ReadFile(run.err);
    ASSERT_TRUE(person.Choose(kMainMenu, kPlayItem)) << "Play never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kNewGameMenu, kChaptersItem))
        << "the chapters never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kChaptersMenu, kChapterFourItem))
        << "chapter 4 never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kChapterFour, kRaidItem)) << "the raid never lit; " << person.Noted();

    // The console: its Briefing (top centre) read and played, then its Launch (lower left).
    ASSERT_TRUE(person.WaitFor(RealTimeRun::Is(kConsole, -1, 0), 60))
        << "the row did not wait at the console";
    std::string read;
    const auto top = [](const Screenshot& s) {
        return Crop(s, s.width / 4, s.height / 8, s.width * 3 / 4, s.height * 3 / 8);
    };
    EXPECT_TRUE(ReadOnScreen(run, Texts({kBriefing}), 15, top, nullptr, "row36-briefing", &read))
        << "the console's Briefing not read; last read: " << read;
    person.Press("Down", 400);
    person.Press("Return", 0);
    ASSERT_TRUE(person.WaitFor([](const State& s) { return s.mode == kMovie; }, 30))
        << "no briefing";
    ASSERT_TRUE(person.WaitFor(RealTimeRun::Is(kConsole, -1, 0), 90)) << "the briefing never ended";
    person.Wait(0.8);
    const auto lowerLeft = [](const Screenshot& s) {
        return Crop(s, 0, s.height * 5 / 8, s.width / 2, s.height * 7 / 8);
    };
    EXPECT_TRUE(ReadOnScreen(run, Texts({kLaunch}), 10, lowerLeft, nullptr, "row36-launch", &read))
        << "the console's Launch not read; last read: " << read;
    person.Press("Left", 400);
    person.Press("Return", 0);
    ASSERT_TRUE(
        person.WaitFor([](const State& s) { return s.mode == kPlay && s.menuDepth == 0; }, 60))
        << "Launch never led to play";
    const uint32_t launched = ReadStates(run.states).back().ms, launchedGame = person.GameNow();

    // The order, read on the message line.
    EXPECT_TRUE(ReadOnScreen(run, Texts({kOrder}), 15, MessageLine, ocr::HudTextInk, "row36-order", &read))
        << "\"" << SampleWords(kOrder) << "\" not read; last read: " << read;
    run.Shoot("row36-order-whole");

    // By the marker: W held, a turn key tapped towards the marker while it stands off the middle,
    // until the passage's cut-scene comes (or the console, the city having taken the craft in).
    std::system((x + "keydown w").c_str());
    int looks = 0, taps = 0;
    bool passage = false, backIn = false;
    uint32_t passageGame = 0;
    for (const GameWindow window(person, 90.0); window.Open() && !passage && !backIn;) {
        passage = FirstIn(run, kCutScene, launched) >= 0;
        backIn = FirstIn(run, kConsole, launched) >= 0;
        if (passage || backIn) {
            passageGame = person.GameNow();
            break;
        }
        Screenshot shot;
        if (!GrabScreen(run.display, "root", &shot)) continue;
        if (looks++ % 20 == 0)
            WritePpm(
                (run.kept / ("1024-row36-marker-" + std::to_string(looks / 20) + ".ppm")).string(),
                shot);
        const Marker m = MarkerAboveTheLine(shot);
        const float off = std::isnan(m.x) ? 0.0f : m.x - shot.width / 2.0f;
        if (std::fabs(off) > kOffMiddle) {
            // A short tap when the marker stands in the view, a longer one for its arrow on the
            // circle's edge.
            person.Hold(off < 0.0f ? "a" : "d", m.inside ? 80 : 250);
            ++taps;
        }
        person.Wait(0.3);
    }
    std::system((x + "keyup w").c_str());
    run.Shoot("row36-after-marker");
    EXPECT_FALSE(backIn) << "the city took the craft back in on the way to the marker";
    ASSERT_TRUE(passage) << "no passage within 90 s of the game's clock by the marker (" << looks
                         << " looks, " << taps << " taps); the last craft place: "
                         << (ReadCraft(run.states).empty()
                                 ? std::string("none")
                                 : std::to_string(ReadCraft(run.states).back().x) + " " +
                                       std::to_string(ReadCraft(run.states).back().y) + " " +
                                       std::to_string(ReadCraft(run.states).back().z));
    // On the game's clock, as the person saw the passage come (within a look of it).
    std::printf("row 36: the gate's passage %.1f s of the game's clock after the launch (%d looks, "
                "%d taps)\n",
                (passageGame - launchedGame) / 1000.0, looks, taps);

    // Level 1: the raiders' border named on the message line (one of the row's three lines there).
    EXPECT_TRUE(ReadOnScreen(run, Texts(kBorder), 40, MessageLine, ocr::HudTextInk, "row36-border", &read))
        << "none of the row's words at the border read in level 1; last read: " << read;
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    run.programGuard.Release();
}

} // namespace

} // namespace realtime_row36_test
