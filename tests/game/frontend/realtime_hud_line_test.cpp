// A line on the HUD outlasts the time the game stands still under it: the real program on a
// fresh sample folder at 1024 x 768, from the title to the first row's console, its briefing and
// Launch. Once one of the race's lines shows on screen, the person leaves the game for 20 s
// of the program's clock (the log's times): by Escape, or by giving the X focus to another window
// on the same display (the program opens its game menu when it sees the focus go). Back, Escape
// closes the game menu. The line must still be drawn whole when play comes back, and the line
// queued after it must come whole too. Shots are kept under the test's working folder in
// realtime/.
#include <gtest/gtest.h>

#include "tests/game/ocr_words.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace realtime_hud_line_test {

namespace {
using namespace realtime;

// The race's lines in the order the row plays them once Launch gives way to play.
constexpr uint32_t kLines[] = {288, 723, 724};
constexpr uint32_t kAwayMs = 20000, kBackMs = 2000;
// Pixels of the text colour that differ between two looks while a line's letters still come, and
// the least a line shows before the person leaves: its first two words, by which it is known (a
// line's first four letters and the cursor that brings them hold some 330).
constexpr size_t kInkMoves = 30, kInkOfALine = 500;

enum class Away { kMenu, kFocus };

// The program's own clock as of its last line in the state log: a screen line when it changes, a
// craft line each second of a game (a menu open over it or not).
uint32_t LatestMs(const RealTimeRun& run) {
    uint32_t ms = 0;
    for (const State& s : ReadStates(run.states)) ms = std::max(ms, s.ms);
    for (const CraftState& c : ReadCraft(run.states)) ms = std::max(ms, c.ms);
    return ms;
}

// The message line as a person reads it, in the lower part of shot `name`, its HUD colour picked
// out from the scene behind it.
std::string MessageLine(RealTimeRun& run, const std::string& name) {
    if (!run.shots.count(name)) return {};
    const Screenshot& shot = run.shots[name];
    return ocr::ReadPart(shot, 0, shot.height / 2, shot.width, shot.height,
                         run.kept / ("1024-" + name + "-read.ppm"), ocr::HudTextInk);
}

// The message line's part of a shot (the lower third, but for the gauges at its sides): by
// pixel, 1 where the HUD's text colour shows.
std::vector<uint8_t> MessageInk(const Screenshot& shot) {
    std::vector<uint8_t> ink;
    for (int y = shot.height * 2 / 3; y < shot.height; ++y)
        for (int x = shot.width / 8; x < shot.width * 7 / 8; ++x)
            ink.push_back(ocr::HudTextInk(shot.At(x, y)) ? 1 : 0);
    return ink;
}

size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// The first X window id that `search` (xdotool's search arguments) finds, or "".
std::string FirstWindow(const std::string& display, const std::string& search) {
    std::string id = CommandOutput("DISPLAY=" + display + " xdotool search " + search + " 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

// Whether OCR's `read` holds the first two words of `wanted` one after the other, each allowing
// a letter misread in four: a line known while its last letters are still to come.
bool BeginsWith(const std::string& read, const std::string& wanted) {
    const std::vector<std::string> seen = ocr::Words(read), words = ocr::Words(wanted);
    auto near = [](const std::string& a, const std::string& b) {
        return ocr::EditDistance(a, b) <= std::max<size_t>(1, b.size() / 4);
    };
    if (words.size() < 2) return false;
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        if (near(seen[i], words[0]) && near(seen[i + 1], words[1])) return true;
    return false;
}

void ALineOutlastsTheTimeAway(Away away) {
    // The two ways away keep their shots (and the reads of them) under names of their own: run side
    // by side, they share the folder.
    const std::string tag = away == Away::kMenu ? "menu-" : "focus-";
    const std::string lineShot = tag + "line", awayShot = tag + "away", backShot = tag + "back",
                      nextShot = tag + "next";
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    run.ToTheConsole();
    if (::testing::Test::HasFatalFailure()) return;
    Person& p = *run.person;
    // The console offers the briefing first; once it has played, Launch.
    p.Press("Down", 400);
    p.Press("Return", 0);
    ASSERT_TRUE(p.WaitFor([](const State& s) { return s.mode == 11; }, 85)) << "no briefing";
    ASSERT_TRUE(p.WaitFor(RealTimeRun::Is(9, -1, 0), 85)) << "the briefing never ended";
    // The way away is made ready while the console waits (on a loaded machine starting a program
    // and finding its window takes longer than a line's time): for the focus, a small window of
    // another program on the same display, which a person's click would give the focus to.
    const std::string x = "DISPLAY=" + run.display + " xdotool ";
    std::string window, other;
    if (away == Away::kFocus) {
        window = FirstWindow(run.display, "--onlyvisible --name '^Marovant$'");
        std::system(("DISPLAY=" + run.display + " xlogo -geometry 64x64+0+0 >/dev/null 2>&1 &").c_str());
        for (int tries = 0; tries < 100 && other.empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            other = FirstWindow(run.display, "--onlyvisible --name '^xlogo$'");
        }
        ASSERT_FALSE(window.empty() || other.empty()) << "no window ids: '" << window << "', '" << other << "'";
    }
    p.Wait(0.8);
    p.Press("Left", 400);
    p.Press("Return", 0);
    ASSERT_TRUE(p.WaitFor([](const State& s) { return s.mode != 9; }, 30)) << "Launch left no console";

    // The person watches the message line for a fresh line: its letters come one by one (a line
    // that waited behind the opening's bars starts when the HUD shows). The person leaves at the
    // first look that shows a line's worth of them after they moved, with nearly all of the
    // line's time still to show (on a loaded machine a look takes a second or two, and waiting
    // for a look that shows no more change could spend what is left of a short line). Which line
    // it is, is read while the game waits.
    std::vector<uint8_t> before;
    bool moved = false, whole = false;
    for (const realtime::GameWindow look(p, 90.0); !whole && look.Open();) {
        run.Shoot(lineShot);
        if (!run.shots.count(lineShot)) continue;
        const std::vector<uint8_t> ink = MessageInk(run.shots[lineShot]);
        const size_t inked = size_t(std::count(ink.begin(), ink.end(), uint8_t(1)));
        if (ink.size() == before.size()) {
            if (Differing(ink, before) > kInkMoves) moved = true;
            if (moved && inked > kInkOfALine) whole = true;
        }
        before = ink;
    }
    ASSERT_TRUE(whole) << "no line came on the message line";

    // Away for 20 s of the program's clock, at once: Escape, or the focus given to the other window.
    const uint32_t leftAt = LatestMs(run);
    if (away == Away::kMenu) p.Press("Escape", 0);
    else std::system((x + "windowfocus --sync " + other).c_str());
    ASSERT_TRUE(p.WaitFor([](const State& s) { return s.menuDepth > 0; }, 20)) << "no game menu came";
    run.Shoot(awayShot);
    const std::string read = MessageLine(run, lineShot);
    int line = -1;
    // The look may catch the line's last letters still coming (its reveal waits with its time):
    // it is known by its first words, which the race's lines do not share.
    for (int i = 0; i < 2 && line < 0; ++i)
        if (BeginsWith(read, SampleWords(kLines[i]))) line = i;
    ASSERT_GE(line, 0) << "the line caught is neither of the race's first two lines: " << read;
    const std::string words = SampleWords(kLines[line]), next = SampleWords(kLines[line + 1]);
    // However slowly a loaded machine lets the program write, the person stays away until its
    // clock has gone on that long; only a program that has stopped ends the wait early.
    while (LatestMs(run) - leftAt < kAwayMs && p.Still() < Person::kStoppedS && !p.Ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GE(LatestMs(run) - leftAt, kAwayMs) << "the program's clock stood still";
    if (away == Away::kFocus) {
        std::system((x + "windowfocus --sync " + window).c_str());
        std::system((x + "windowkill " + other).c_str());
        p.Wait(1.0);
    }
    // Escape closes the menu; a person who still sees it a moment later (a press the menu missed)
    // presses again.
    bool closed = false;
    for (int tries = 0; tries < 3 && !closed; ++tries) {
        p.Press("Escape", 0);
        closed = p.WaitFor([](const State& s) { return s.menuDepth == 0; }, 10);
        p.Wait(0.3);
        const std::vector<State> now = ReadStates(run.states);
        closed = closed && !now.empty() && now.back().menuDepth == 0;
    }
    ASSERT_TRUE(closed) << "the game menu stayed";
    // The line is still drawn whole in play's first moments back (its last letters, if they were
    // still coming when the person left, come now): looks over two seconds of the game's clock.
    bool stayed = false;
    std::string back;
    for (const realtime::GameWindow backWindow(p, kBackMs / 1000.0);;) {
        run.Shoot(backShot);
        back = MessageLine(run, backShot);
        stayed = ocr::ReadsWhole(back, words);
        if (stayed || !backWindow.Open()) break;
    }
    EXPECT_TRUE(stayed) << "\"" << words << "\" not drawn whole when play came back; read: " << back;

    // The next line, whole. It comes when the row's timer, on the game's clock, queues it (later
    // on a loaded machine, whose frames step the game's clock slower), and then shows for its
    // whole time, a few seconds. The person keeps looking, and reads a look once its message line
    // holds ink other than the last one read and has stopped changing: reading every look (some
    // seconds each on a loaded machine) could miss a line that came and went between two reads.
    bool seen = false;
    std::string last;
    std::vector<uint8_t> readInk, previous;
    for (const realtime::GameWindow window(p, 120.0); !seen && window.Open();) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.Shoot(nextShot);
        if (!run.shots.count(nextShot)) continue;
        const std::vector<uint8_t> ink = MessageInk(run.shots[nextShot]);
        const size_t inked = size_t(std::count(ink.begin(), ink.end(), uint8_t(1)));
        const bool settled = ink.size() == previous.size() && Differing(ink, previous) <= kInkMoves;
        const bool fresh = ink.size() != readInk.size() || Differing(ink, readInk) > kInkMoves;
        previous = ink;
        if (!settled || !fresh || inked < kInkOfALine) continue;
        readInk = ink;
        last = MessageLine(run, nextShot);
        seen = ocr::ReadsWhole(last, next);
    }
    EXPECT_TRUE(seen) << "the next line \"" << next << "\" never read whole; the last look read: " << last;
}

TEST(RealTime, ALineOnScreenOutlastsTheGameMenu) {
    ALineOutlastsTheTimeAway(Away::kMenu);
}

TEST(RealTime, ALineOnScreenOutlastsALostFocus) {
    ALineOutlastsTheTimeAway(Away::kFocus);
}

} // namespace

} // namespace realtime_hud_line_test
