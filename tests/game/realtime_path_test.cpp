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
// when Xvfb, xdotool or xwd is missing or the server does not start.
#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "tests/game/program_runner.h"
#include "tests/game/ocr_words.h"
#include "tests/game/realtime_person.h"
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


// The text tesseract reads in a rectangle of a shot, kept beside the shots as `name`.ppm.
std::string ReadText(const Screenshot& shot, int x0, int y0, int x1, int y1, const fs::path& kept,
                     const std::string& name) {
    return ocr::ReadPart(shot, x0, y0, x1, y1, kept / (name + ".ppm"));
}

// The sample's text of id `id`.
std::string SampleWords(uint32_t id) {
    size_t count = 0;
    const SampleText* texts = SampleMissionTexts(&count);
    for (size_t i = 0; i < count; ++i)
        if (texts[i].id == id) return texts[i].text;
    return {};
}


// The real program on a screen of its own of `width` x `height`, the display mode stored as the
// player's last choice in the configuration dialog, which the person confirms.
class RealTimeRun {
public:
    RealTimeRun(int width, int height)
        : server_((std::to_string(width) + "x" + std::to_string(height) + "x24").c_str()),
          tag_(width == 640 ? std::string() : std::to_string(width) + "-") {}
    ~RealTimeRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            WaitFor(pid, 10);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }

    // False (with a reason) when the run cannot be had here.
    bool Start(std::string* why) {
        if (std::system("{ command -v Xvfb && command -v xdotool && command -v xwd; } >/dev/null 2>&1"))
            return *why = "Xvfb, xdotool or xwd missing", false;
        if (!server_.Running()) return *why = "Xvfb did not start", false;
        display = server_.Display();
        char tmpl[] = "/tmp/marovant-realtime-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!SampleDataWrite((dir / "data").string())) return *why = "no sample folder", false;
        kept = fs::current_path() / "realtime";
        fs::create_directories(kept);
        states = dir / "states", rates = dir / "rates";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        if (!tag_.empty()) {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Halvern Studios\\Marovant", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
                return *why = "no settings", false;
            const std::string mode = "1024 x 768 x 16";
            RegSetValueExA(key, "VideoResolution", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(mode.c_str()), DWORD(mode.size() + 1));
            RegCloseKey(key);
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("MAROVANT_STATE_LOG", states.c_str(), 1);
        setenv("MAROVANT_PASS_RATE", rates.c_str(), 1);
        err = (dir / "run.err").string();
        pid = program_runner::Start(err, (dir / "data").string());
        for (const char* name : {"MAROVANT_STATE_LOG", "MAROVANT_PASS_RATE", "DISPLAY"})
            unsetenv(name);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (pid <= 0) return *why = "the program did not start", false;
        const std::string dialog = WaitForConfigurationDialog(display);
        if (dialog.empty()) return *why = "the dialog never showed: " + ReadFile(err), false;
        usleep(500000);
        std::system(("DISPLAY=" + display + " xdotool key --window " + dialog + " Return").c_str());
        person = std::make_unique<Person>(display, states, Clock::now());
        return true;
    }

    void Shoot(const std::string& name) {
        Screenshot shot;
        if (!XwdDump(display, "root", &shot)) return;
        WritePpm((kept / (tag_ + name + ".ppm")).string(), shot);
        shots[name] = shot;
    }

    // What OCR reads in a part of shot `name` (nothing when it was not shot).
    std::string Read(const std::string& name, int x0, int y0, int x1, int y1) {
        if (!shots.count(name)) return {};
        return ReadText(shots[name], x0, y0, x1, y1, kept, tag_ + name + "-read");
    }

    // From the title through a new campaign and its opening to the console; the briefing,
    // shot while its first subtitle shows; the console again; back to play, shot while the
    // race's opening messages show; then play. Shots: console, briefing, console-again, message.
    void ToTheRace() {
        ASSERT_TRUE(person->WaitFor(Is(7, 8, 0), 60)) << "no title: " << ReadFile(err);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        person->Press("Return");
        ASSERT_TRUE(person->WaitFor(Is(-1, -1, 1), 70)) << "no main menu";
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Shoot("menu");
        person->Press("Return", 900); // Play: the new-game menu
        person->Press("Return", 900); // a new game: the profile menu
        Shoot("profile");
        person->Press("Down", 400);
        person->Press("Down", 400);
        person->Press("Return", 0); // confirm the profile: the campaign starts
        // The level loads, the opening plays and ends in the console.
        ASSERT_TRUE(person->WaitFor(Is(14, -1, -1), 80)) << "the campaign did not start";
        ASSERT_TRUE(person->WaitFor(Is(9, -1, 0), 80)) << "the opening never reached the console";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Shoot("console");
        person->Press("Down", 400); // the briefing, whose movie plays through
        person->Press("Return", 0);
        const Clock::time_point briefing = Clock::now();
        // Its first subtitle shows for its first three seconds. The movie holds the game's loop,
        // so the log notes the briefing's mode only as the movie ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        Shoot("briefing");
        ASSERT_TRUE(person->WaitFor([](const State& s) { return s.mode == 11; }, 85)) << "no briefing";
        ASSERT_TRUE(person->WaitFor(Is(9, -1, 0), 85)) << "the briefing never ended";
        briefingSeconds = std::chrono::duration<double>(Clock::now() - briefing).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Shoot("console-again");
        person->Press("Left", 400); // back to play
        person->Press("Return", 0);
        // The race's opening view and its opening messages (288, then 723 and 724, each some
        // five seconds): the first falls in the letterboxed view, which has no HUD. The person
        // looks every second while they can show and reads the looks afterwards, so reading
        // (slow on a loaded machine) never makes them miss the messages' time.
        ASSERT_TRUE(person->WaitFor([](const State& s) { return s.mode != 9; }, 90)) << "the console stayed";
        const Clock::time_point left = Clock::now();
        std::vector<std::string> looks;
        while (Clock::now() - left < std::chrono::seconds(22)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            looks.push_back("message-" + std::to_string(looks.size()));
            Shoot(looks.back());
        }
        for (const std::string& look : looks) {
            if (!shots.count(look)) continue;
            const int h = shots[look].height;
            const std::string read = Read(look, 0, h / 2, shots[look].width, h);
            for (uint32_t id : {288u, 723u, 724u})
                messageRead = messageRead || ReadsAs(read, SampleWords(id));
            shots["message"] = shots[look];
            if (messageRead) break;
        }
        // Only the look that was read (or the last) is kept beside the shots.
        if (shots.count("message")) WritePpm((kept / (tag_ + "message.ppm")).string(), shots["message"]);
        for (const std::string& look : looks) {
            fs::remove(kept / (tag_ + look + ".ppm"));
            fs::remove(kept / (tag_ + look + "-read.ppm"));
            shots.erase(look);
        }
        ASSERT_TRUE(person->WaitFor(Is(0, -1, 0), 90))
            << "play was not reached after the race's opening";
    }

    // The words a person reads on the console, the briefing and the race's opening messages.
    void ChecksTheWords() {
        const Screenshot& console = shots["console-again"];
        const int w = console.width, h = console.height;
        // Each choice where the console places it (top centre, bottom right, bottom left), read
        // apart from the scene's shapes as a person's eye picks out the words.
        const std::string choices = Read("console-again", w / 4, h / 8, w * 3 / 4, h * 3 / 8) + " " +
                                    Read("console-again", w / 2, h * 5 / 8, w, h * 7 / 8) + " " +
                                    Read("console-again", 0, h * 5 / 8, w / 2, h * 7 / 8);
        for (uint32_t id : {786u, 787u, 788u})
            EXPECT_TRUE(ReadsAs(choices, SampleWords(id)))
                << "the console's choice " << id << " (" << SampleWords(id) << ") not read in: " << choices;
        // The first subtitle in its box across the bottom of the movie.
        const std::string subtitle = Read("briefing", 0, h - 130, w, h - 50);
        EXPECT_TRUE(ReadsAs(subtitle, SampleBriefingLines(1)[0]))
            << "the briefing's first subtitle not read in: " << subtitle;
        EXPECT_GE(briefingSeconds, double(kSampleBriefingLines) * kSampleBriefingLine - 1.0)
            << "the briefing did not play for its length";
        EXPECT_TRUE(messageRead) << "none of the race's opening messages read in: "
                                 << Read("message", 0, h / 2, w, h);
    }

    static std::function<bool(const State&)> Is(int mode, int sequence, int menus) {
        return [=](const State& s) {
            return (mode < 0 || s.mode == mode) && (sequence < 0 || s.sequence == sequence) &&
                   (menus < 0 || (menus ? s.menuDepth > 0 : s.menuDepth == 0));
        };
    }

    std::string display, err;
    fs::path dir, kept, states, rates;
    pid_t pid = -1;
    std::unique_ptr<Person> person;
    std::map<std::string, Screenshot> shots;
    double briefingSeconds = 0.0;
    bool messageRead = false;

private:
    XvfbServer server_;
    std::string tag_;
};

TEST(RealTime, APersonStartsTheCampaignWithLiveKeysAndReachesPlay) {
    RealTimeRun run(640, 480);
    std::string why;
    if (!run.Start(&why)) GTEST_SKIP() << why;
    const std::string& display = run.display;
    const fs::path& states = run.states;
    const fs::path& rates = run.rates;
    const std::string& err = run.err;
    const pid_t pid = run.pid;
    Person& person = *run.person;
    std::map<std::string, Screenshot>& shots = run.shots;
    auto shoot = [&run](const std::string& name) { run.Shoot(name); };
    auto is = RealTimeRun::Is;
    const std::string x = "DISPLAY=" + display + " xdotool ";
    run.ToTheRace();
    if (HasFatalFailure()) return;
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
    run.pid = -1;

    // The menus' texts are letters: many distinct shapes in the main menu's items.
    for (const char* name : {"menu", "profile", "console", "briefing", "console-again", "message",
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
    EXPECT_LT(person.Seconds(), 200.0);
    run.ChecksTheWords();
}

// The same path at 1024 x 768 as far as play: the console's choices, the briefing's first
// subtitle and the race's opening messages read as the sample's texts.
TEST(RealTime, APersonReadsTheConsoleBriefingAndFirstMessageAt1024) {
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) GTEST_SKIP() << why;
    run.ToTheRace();
    if (HasFatalFailure()) return;
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    for (const char* name : {"console", "briefing", "console-again", "message"})
        ASSERT_TRUE(run.shots.count(name)) << name << " was not shot";
    EXPECT_EQ(run.shots["console"].width, 1024);
    run.ChecksTheWords();
}

} // namespace
