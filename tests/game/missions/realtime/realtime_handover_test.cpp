// Row 2 as a person meets it in real time once row 1 is over: row 1 won by the project's row-1
// keys, played by the program on the replay path up to a little after row 2 became current (the
// game's own save at row 2's start stays in the folder), then the real program on its own X
// display, the person at the title, Load game and the save. Row 2 goes on from its start: the
// person reads its first words on the screen (tesseract) and finds where the HUD's marker points.
// Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "tests/game/realtime_marker.h"
#include "tests/game/realtime_rowone.h"
#include "tests/game/realtime_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace realtime_handover_test {

namespace {
using namespace realtime;

// Row 1 won, and the program's lines at each change of mission say so: row 2 after row 1 won.
void WinRowOne(const fs::path& dir) {
    std::vector<std::string> lines;
    PlayRowOneWon(dir, &lines);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    ASSERT_NE(lines[1].find(" mission 2 "), std::string::npos) << lines[1];
    ASSERT_NE(lines[1].find("after 1 banner 76"), std::string::npos) << "row 1 was not won: " << lines[1];
    ASSERT_TRUE(fs::exists(dir / "data" / "MAROVANT.000")) << "no save written at row 2's start";
}

TEST(RealTime, RowTwoLoadedAfterRowOneWonSaysWhatToDoAndMarksWhere) {
    RealTimeRun run(640, 480);
    std::string why;
    const auto begun = Clock::now();
    if (!run.Start(&why, WinRowOne)) GTEST_SKIP() << why;
    if (HasFatalFailure()) return;
    Person& person = *run.person;
    ASSERT_TRUE(ReachMenus(person)) << "no title's menus: " << ReadFile(run.err);
    ASSERT_TRUE(LoadFirstSave(person, run.display, run.states, run.kept / "handover-load.ppm"))
        << "the load never left the menus";
    // Row 2 starts in play (its craft sent out of the city) or, on a save that stood there, in
    // the console, whose launch the person takes.
    ASSERT_TRUE(person.WaitFor([](const State& s) { return (s.mode == 9 || s.mode == 0) && s.menuDepth == 0; }, 60))
        << "the loaded game reached neither row 2's console nor play";
    if (ReadStates(run.states).back().mode == 9) {
        person.Wait(1.0);
        person.Press("Left", 400);
        person.Press("Return", 0);
        ASSERT_TRUE(person.WaitFor([](const State& s) { return s.mode == 0 && s.menuDepth == 0; }, 90))
            << "no play after row 2's launch";
    }
    // The person looks twice a second through a minute of the game's clock in play and keeps the
    // message line of each look (its HUD ink), which is read beside the looking: their messages
    // show five seconds and more each, so reading, slow on a loaded machine, never makes them
    // miss one. Row 2's opening words (its hunt's first three, or the word home when it says
    // nothing).
    std::string firstWords, read;
    int lineReads = 0;
    LookReader reader(
        [&](const Screenshot& line) {
            read = ocr::ReadPart(line, 0, 0, line.width, line.height,
                                 run.kept / ("handover-line-" + std::to_string(lineReads++ % 4) + ".ppm"),
                                 ocr::HudTextInk);
            for (uint32_t id : {96u, 126u, 910u, 283u})
                if (ReadsAs(read, SampleWords(id))) {
                    firstWords = SampleWords(id);
                    return true;
                }
            return false;
        },
        [](const Screenshot& a, const Screenshot& b) { return SameInk(a, b, ocr::HudTextInk); });
    Screenshot last;
    const int looks = run.Watch(60.0, 500, [&](const Screenshot& s) {
        Screenshot line = Crop(s, s.width / 8, s.height * 80 / 100, s.width * 7 / 8, s.height * 96 / 100);
        // A line with no more of the HUD's ink than a few specks holds no words.
        if (InkCount(line, ocr::HudTextInk) > 40) reader.Add(std::move(line));
        last = s;
        return reader.Found();
    });
    reader.Finish();
    EXPECT_FALSE(firstWords.empty()) << "none of row 2's first words read in a minute of play (" << looks
                                     << " looks, " << reader.Read() << " read); last read: " << read;
    // The marker: the HUD's bracket about the hunt's site, which lies straight out from the city's
    // exit door where row 2 sends the craft: ahead in the view, in its middle (where the marker
    // finder leaves the middle's signs out) or off it, with its distance under the bracket.
    const int cx = last.width / 2, cy = last.height / 2, r = last.width / 16;
    const std::string distance = ocr::ReadPart(last, cx - 2 * r, cy - r, cx + 2 * r, cy + 2 * r,
                                               run.kept / "handover-marker-distance.ppm", ocr::HudTextInk);
    const Marker marker = FindMarker(last);
    // The distance in tenths of a unit: the longest run of digits read there.
    std::string digits, run_;
    for (char c : distance + " ") {
        if (c >= '0' && c <= '9') {
            run_ += c;
        } else {
            if (run_.size() > digits.size()) digits = run_;
            run_.clear();
        }
    }
    const int tenths = digits.empty() || digits.size() > 6 ? 0 : std::stoi(digits);
    const bool ahead = tenths > 0 || marker.inside;
    EXPECT_TRUE(ahead) << "no marker ahead at row 2's start: read \"" << distance << "\" in the middle, marker at ("
                       << marker.x << ", " << marker.y << ")";
    std::printf("row 2's first words \"%s\"; the marker %.1f units ahead; %.0f s\n", firstWords.c_str(),
                tenths / 10.0, std::chrono::duration<double>(Clock::now() - begun).count());
    if (!firstWords.empty()) WritePpm((run.kept / "handover-words.ppm").string(), reader.Last());
    if (looks > 0) WritePpm((run.kept / "handover-marker.ppm").string(), last);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    run.programGuard.Release();
}

} // namespace

} // namespace realtime_handover_test
