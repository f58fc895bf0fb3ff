// A new player in real time: the real program on a fresh sample folder and fresh settings, a
// person who has touched the mouse once while the opening played and from then on presses only
// Return, the arrows and the keys the README names. They reach the briefing from the console,
// the equipment screen and back, and play in row 1, reading each screen's words with OCR
// (tesseract). Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "tests/game/ocr_words.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace realtime_newplayer_test {

namespace {
using namespace realtime;
using ocr::ReadsAs;

// Pixels of the console's highlighted choice (white, tinted by the water) in a rectangle of a
// shot; the other choices are drawn in pale blue, far less red.
int WhiteIn(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = shot.At(x, y);
            n += p[0] > 230 && p[1] > 230;
        }
    return n;
}

void NewPlayerPath(int width, int height) {
    RealTimeRun run(width, height);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    Person& person = *run.person;
    const std::string x = "DISPLAY=" + run.display + " xdotool ";
    auto is = RealTimeRun::Is;
    // The hand rests on the mouse once while the opening plays; the pointer comes to rest in
    // the middle of the window, away from the console's choices.
    run.ToTheConsole([&] {
        std::system((x + "mousemove " + std::to_string(width / 2 - 40) + " " + std::to_string(height / 2)).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::system((x + "mousemove " + std::to_string(width / 2) + " " + std::to_string(height / 2 + 20)).c_str());
    });
    if (::testing::Test::HasFatalFailure()) return;
    const int w = width, h = height;
    // The title's board in the middle of the view.
    const std::string title = run.Read("title", w / 5, h / 4, w * 4 / 5, h * 3 / 4);
    for (const char* words : {"Marovant", "Press Return to start"})
        EXPECT_TRUE(ReadsAs(title, words)) << "the title does not read \"" << words << "\": " << title;
    run.Shoot("new-console");
    const std::string first = run.Read("new-console", w / 4, h / 8, w * 3 / 4, h * 3 / 8);
    EXPECT_TRUE(ReadsAs(first, SampleWords(786))) << "the console's first screen reads: " << first;
    // Return takes the console's one choice although nothing is lit.
    person.Press("Return", 300);
    ASSERT_TRUE(person.WaitFor([](const State& s) { return s.mode == 11; }, 60))
        << "Return at the console with nothing lit did not start the briefing";
    ASSERT_TRUE(person.WaitFor(is(9, -1, 0), 85)) << "the briefing never ended";
    person.Wait(0.8);
    // The equipment choice, bottom right: the person presses Down until it is lit.
    const int ex0 = w / 2, ey0 = h * 5 / 8, ex1 = w, ey1 = h * 7 / 8;
    bool lit = false;
    for (int tries = 0; tries < 4 && !lit; ++tries) {
        person.Press("Down", 0);
        person.Wait(0.6);
        run.Shoot("console-equipment");
        const Screenshot& s = run.shots["console-equipment"];
        lit = WhiteIn(s, ex0, ey0, ex1, ey1) > 20;
    }
    ASSERT_TRUE(lit) << "Down never lit the equipment choice";
    const std::string equipmentChoice = run.Read("console-equipment", ex0, ey0, ex1, ey1);
    EXPECT_TRUE(ReadsAs(equipmentChoice, SampleWords(787))) << "the lit choice reads: " << equipmentChoice;
    person.Press("Return", 0);
    ASSERT_TRUE(person.WaitFor(is(10, -1, 0), 30)) << "Return on the lit equipment choice did nothing";
    // The submarine's face plays first; its name and ratings stay in the text panel below it,
    // read apart from the screen's pictures as a person's eye picks out the words.
    person.Wait(3.0);
    run.Shoot("equipment");
    run.shots["equipment-scaled"] = run.shots["equipment"];
    // The screen's 640 x 480 picture lies in the middle of a larger mode's frame, or fills the
    // window scaled when the game runs at 640 x 480 in it: the panel is read where either puts it.
    const int mx = (w - 640) / 2, my = (h - 480) / 2;
    const std::string words = run.Read("equipment", mx + 56, my + 315, mx + 400, my + 440) + " " +
                              run.Read("equipment-scaled", 56 * w / 640, 315 * h / 480, 400 * w / 640, 440 * h / 480);
    for (uint32_t id : {798u, 829u, 830u, 831u})
        EXPECT_TRUE(ReadsAs(words, SampleWords(id)))
            << "the equipment screen does not show " << id << " (" << SampleWords(id) << "): " << words;
    // Backspace, the README's back key, leaves it for the console.
    person.Press("BackSpace", 600);
    person.Press("BackSpace", 0);
    ASSERT_TRUE(person.WaitFor(is(9, -1, 0), 20)) << "Backspace did not leave the equipment screen";
    // Launch, bottom left: Left until it is lit, then Return, into play.
    const int lx0 = 0, ly0 = h * 5 / 8, lx1 = w / 2, ly1 = h * 7 / 8;
    lit = false;
    for (int tries = 0; tries < 4 && !lit; ++tries) {
        person.Press("Left", 0);
        person.Wait(0.6);
        run.Shoot("console-launch");
        lit = WhiteIn(run.shots["console-launch"], lx0, ly0, lx1, ly1) > 20;
    }
    ASSERT_TRUE(lit) << "Left never lit the launch choice";
    person.Press("Return", 0);
    ASSERT_TRUE(person.WaitFor(is(0, -1, 0), 90)) << "play was not reached";
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    run.programGuard.Release();
}

TEST(RealTime, ANewPlayerTakesTheConsoleAndEquipmentScreenWithReturnArrowsAndBackspace) {
    NewPlayerPath(640, 480);
}

TEST(RealTime, ANewPlayerTakesTheConsoleAndEquipmentScreenAt1024) {
    NewPlayerPath(1024, 768);
}

} // namespace

} // namespace realtime_newplayer_test
