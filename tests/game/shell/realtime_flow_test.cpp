// The save and load path in real time: the real program on a fresh sample folder on its own X
// display (Xvfb), keys pressed as a person presses them, the real clock. Starts after runs
// interrupted everywhere a person may leave one (start-up pictures, menus, level; by the window's
// close button and by a kill) reach the title's menus with no error box; a new profile's save
// loads back into play; row 1 lost by its clock goes on to row 2, which a quit and a load resume;
// row 1 won by the stored campaign keys (played on the replay path) is resumed at row 2 by a load.
// The program notes its game mode, sequence state and menu depth in a log the test waits on
// before each key, and a line at each change of mission. Shots are kept in realtime_flow/ under
// the working folder. Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/game/ocr_words.h"
#include "tests/game/program_runner.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_rowone.h"
#include "tests/support/input_script.h"
#include "tests/support/orphan_guard.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace realtime_flow_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;
using realtime::ReadStates;
using realtime::State;
using Clock = std::chrono::steady_clock;

// One run of the program: started on the folder with its own state log, its configuration
// dialog answered as a person answers it.

// Menus and items a person picks by what is lit: the title's main menu, its Play and its Quit;
// the new game's screen and the profile's name confirmed; the pause menu and its Quit; the quit
// box and its Yes.
constexpr int kMainMenu = 0, kMainPlay = 2, kMainQuit = 7;
constexpr int kNewGameMenu = 17, kNewGame = 2;
constexpr int kProfileMenu = 7, kProfileDone = 5;
constexpr int kInGameMenu = 4, kInGameQuit = 4;
constexpr int kQuitBox = 1, kQuitYes = 3;

class GameRun {
public:
    // With `hash`, the program also writes its state summary at the end and a line at each
    // change of mission (`hash`.missions).
    GameRun(const std::string& display, const fs::path& dir, const std::string& name,
            const fs::path& hash = fs::path())
        : display_(display), x_("DISPLAY=" + display + " xdotool "), log_(dir / (name + ".states")),
          rates_(dir / (name + ".rates")), err_((dir / (name + ".err")).string()),
          person_(display, log_, Clock::now(), rates_) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("MAROVANT_STATE_LOG", log_.c_str(), 1);
        setenv("MAROVANT_PASS_RATE", rates_.c_str(), 1);
        if (!hash.empty()) setenv("MAROVANT_STATE_HASH", hash.c_str(), 1);
        pid_ = Start(err_, (dir / "data").string());
        // The program ends with the test's process, however that ends.
        if (pid_ > 0) guard_.Watch(pid_, SIGKILL);
        // The person sees the program end (the title's Quit ends it): no wait on it after that.
        person_.Follow([pid = pid_] { return realtime::ChildRuns(pid); });
        unsetenv("MAROVANT_STATE_LOG");
        unsetenv("MAROVANT_PASS_RATE");
        unsetenv("MAROVANT_STATE_HASH");
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        answered_ = !AnswerConfigurationDialog(display, pid_).empty();
    }
    ~GameRun() {
        if (pid_ > 0) Kill();
    }

    bool Answered() const { return pid_ > 0 && answered_; }
    std::string Errors() const { return ReadFile(err_); }

    void Press(const char* key, int pauseMs = 800) {
        Hold(key, 150);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    void Hold(const char* key, int ms) {
        std::system((x_ + "keydown " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::system((x_ + "keyup " + key).c_str());
    }

    // Waits for a screen after the last one waited for that satisfies `want`, for at most
    // `limitS` seconds of the program's clock.
    bool WaitFor(const std::function<bool(const State&)>& want, int limitS) { return person_.WaitFor(want, limitS); }
    // Waits while the game's clock (the program's while the game stands still) goes on `seconds`.
    void Wait(double seconds) { person_.Wait(seconds); }
    // Holds a key while the game's clock goes on `ms`.
    void HoldPlaying(const char* key, int ms) { person_.Hold(key, ms); }
    uint32_t ProgramNow() const { return person_.ProgramNow(); }
    uint32_t GameNow() const { return person_.GameNow(); }
    realtime::Person& Player() { return person_; }

    // The person looks at which item of menu `menu` is lit and presses Down until it is `item`,
    // then Return: a press the program took late, or two that came as one, is seen and answered
    // as a person answers it. True once the menu has gone (or the program has ended, as a quit
    // ends it); false when the menu never showed or lost the keys.
    bool Choose(int menu, int item) {
        State now = Look();
        if (now.menu != menu) {
            if (!WaitFor([menu](const State& s) { return s.menu == menu; }, 60)) return false;
            now = Look();
        }
        for (int presses = 0; presses < 16 && now.menu == menu; ++presses) {
            if (now.item == item) {
                // Return, and again when the menu still shows with the item lit a while later.
                for (int returns = 0; returns < 3; ++returns) {
                    Press("Return", 0);
                    if (WaitFor([menu](const State& s) { return s.menu != menu; }, 10) || !Running()) return true;
                }
                return false;
            }
            Press("Down", 0);
            WaitFor([&](const State& s) { return s.menu != menu || s.item != now.item; }, 5);
            now = Look();
        }
        return false;
    }

    // Whether the program still runs (it is not reaped: Ended and Close still read its end).
    bool Running() const { return realtime::ChildRuns(pid_); }

    // The screen showing now; what the person waits for next comes after it.
    State Look() { return person_.Look(); }

    // The last screens the program noted, for a failure's message.
    std::string Seen() const {
        const std::vector<State> states = ReadStates(log_);
        std::string out = "last screens (mode sequence depth menu item):";
        for (size_t i = states.size() > 8 ? states.size() - 8 : 0; i < states.size(); ++i)
            out += " [" + std::to_string(states[i].mode) + " " + std::to_string(states[i].sequence) + " " +
                   std::to_string(states[i].menuDepth) + " " + std::to_string(states[i].menu) + " " +
                   std::to_string(states[i].item) + "]";
        return out;
    }

    // The title, then its menus on Return.
    bool ReachMenus() { return realtime::ReachMenus(*this); }

    // The first start-up picture, then Escape a second into it as an impatient person presses.
    bool EscapeInPictures() {
        if (!WaitFor([](const State& s) { return s.sequence >= 0; }, 60)) return false;
        Wait(1.0);
        Press("Escape", 300);
        return true;
    }

    // From the main menu to the first level: Play, a new game, the profile's default name
    // confirmed.
    bool ToLevel() {
        if (!Choose(kMainMenu, kMainPlay) || !Choose(kNewGameMenu, kNewGame) || !Choose(kProfileMenu, kProfileDone))
            return false;
        return WaitFor([](const State& s) { return s.mode == 14; }, 60);
    }

    // From the main menu: Load game, its screen (shot to `shot`), the first save, Load; true once
    // the game leaves the menus for the loaded level.
    bool LoadFirstSave(const fs::path& shot) { return realtime::LoadFirstSave(*this, display_, log_, shot); }

    // Whether a box captioned as the game's errors shows on the display.
    bool ErrorBoxShows() const {
        return !CommandOutput(x_ + "search --name 'Marovant Error' 2>/dev/null").empty();
    }

    // The main window's close button, as a desktop's window manager reports it: the window is
    // asked to close (WM_DELETE_WINDOW). Returns the program's exit code.
    int CloseByButton() {
        PressCloseButton();
        const int code = program_runner::WaitFor(pid_, 60);
        pid_ = -1;
        return code;
    }
    void PressCloseButton() {
        std::string id = CommandOutput(x_ + "search --name '^Marovant$' 2>/dev/null | head -1");
        if (Display* d = id.empty() ? nullptr : XOpenDisplay(display_.c_str())) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = Window(std::stoul(id));
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
            XCloseDisplay(d);
        }
    }

    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        guard_.Release();
    }
    // The exit code once the program ends by itself (within `seconds`), else -1 (and it is killed).
    int Ended(int seconds) {
        const int code = program_runner::WaitFor(pid_, seconds);
        pid_ = -1;
        guard_.Release();
        return code;
    }
    int Close() {
        kill(pid_, SIGTERM);
        const int code = program_runner::WaitFor(pid_, 60);
        pid_ = -1;
        guard_.Release();
        return code;
    }

private:
    std::string display_;
    std::string x_;
    fs::path log_, rates_;
    std::string err_;
    realtime::Person person_;
    pid_t pid_ = -1;
    OrphanGuard guard_;
    bool answered_ = false;
};

// A display of its own and a fresh sample folder for the runs of one test; removed at its end.
class Desk {
public:
    Desk() : server_("640x480x24") {}
    ~Desk() {
        if (dir.empty()) return;
        // The runs' screen logs and error output stay beside the shots, for a look after a failure.
        std::error_code ignored;
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ignored))
            if (!kept.empty() && (e.path().extension() == ".states" || e.path().extension() == ".err"))
                fs::copy_file(e.path(), kept / e.path().filename(), fs::copy_options::overwrite_existing, ignored);
        RemoveUnlessFailed(dir, "desk");
    }
    // False, with the reason, when the runs cannot be had here.
    bool Ready(std::string* why) {
        if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
            return *why = "Xvfb or xdotool missing", false;
        if (!server_.Running()) return *why = "Xvfb did not start", false;
        // The server ends with the test's process, however that ends.
        serverGuard_.Watch(server_.Pid(), SIGTERM);
        display = server_.Display();
        char tmpl[] = "/tmp/marovant-flow-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!SampleDataCopy((dir / "data").string())) return *why = "no sample folder", false;
        kept = fs::current_path() / "realtime_flow";
        fs::create_directories(kept);
        return true;
    }
    std::string display;
    fs::path dir;
    fs::path kept; // where shots are kept

private:
    XvfbServer server_;
    OrphanGuard serverGuard_;
};

TEST(RealTimeFlow, StartsAfterKilledRunsAndLoadsANewProfileBackIntoPlay) {
    Desk desk;
    std::string why;
    if (!desk.Ready(&why)) FAIL() << why;
    const std::string& display = desk.display;
    const fs::path& dir = desk.dir;
    const fs::path& kept = desk.kept;
    const fs::path save = dir / "data" / "MAROVANT.000";

    // A start killed in its start-up pictures, a key pressed into them.
    {
        GameRun run(display, dir, "killed-start");
        ASSERT_TRUE(run.Answered()) << run.Errors();
        ASSERT_TRUE(run.WaitFor([](const State& s) { return s.sequence >= 0; }, 60)) << run.Errors();
        run.Press("Escape", 500);
        run.Kill();
    }
    // A new profile: Play, a new game, the profile's default name confirmed; the level starts
    // and its save is written under the profile's name. Killed in the level.
    {
        GameRun run(display, dir, "new-profile");
        ASSERT_TRUE(run.Answered()) << run.Errors();
        ASSERT_TRUE(run.ReachMenus()) << "no menus after a killed start: " << run.Errors();
        ASSERT_TRUE(run.ToLevel()) << "no campaign start";
        for (realtime::Person::Since started(run.Player()); !fs::exists(save) && started.Seconds() < 10.0;)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(fs::exists(save)) << "the profile's save was not written";
        run.Wait(2.0);
        run.Kill();
    }
    std::ifstream in(save, std::ios::binary);
    char head[4 + 16] = {};
    in.read(head, sizeof head);
    EXPECT_STREQ(head + 4, "marovant1") << "the save does not carry the profile's name";

    // Load game, the profile's save, Load: the game leaves the menus for its level and play
    // goes on (the mission's own modes follow play: the opening, the console).
    GameRun run(display, dir, "load");
    ASSERT_TRUE(run.Answered()) << run.Errors();
    ASSERT_TRUE(run.ReachMenus()) << "no menus after a killed level: " << run.Errors();
    ASSERT_TRUE(run.LoadFirstSave(kept / "load.ppm")) << "the load never left the menus";
    EXPECT_TRUE(run.WaitFor([](const State& s) { return s.mode == 0 || s.mode == 13 || s.mode == 9; }, 30))
        << "the loaded game stayed on its loading screen";
    run.Wait(3.0);
    Screenshot play;
    ASSERT_TRUE(GrabScreen(display, "root", &play));
    WritePpm((kept / "loaded.ppm").string(), play);
    EXPECT_GT(LitShare(play), 0.2) << "nothing of the level shows after the load";
    EXPECT_EQ(run.Close(), 0) << run.Errors();
    EXPECT_EQ(run.Errors().find("Marovant Error"), std::string::npos) << run.Errors();
}

// Runs interrupted at each stage a person may leave the program in, by the window's close
// button and by a kill, one after the other on one folder; each next start has Escape pressed a
// second into its start-up pictures and must reach the main menu with no error box. Some three
// minutes of starts: CTest runs it on its own with a longer limit (the suite lists it disabled).
TEST(RealTimeFlow, DISABLED_EveryStartAfterAnInterruptedRunReachesTheMenus) {
    Desk desk;
    std::string why;
    if (!desk.Ready(&why)) FAIL() << why;
    const std::string& display = desk.display;
    const fs::path& dir = desk.dir;
    const Clock::time_point begun = Clock::now();

    enum Where { kPictures, kMenus, kLevel };
    // The window's close button, then the next start at once as the window goes (while the
    // closed run may still be ending), or after the closed run has ended; or a kill.
    enum How { kCloseButtonAndStartAtOnce, kCloseButton, kKill };
    struct Stop {
        const char* name;
        Where where;
        How how;
    };
    constexpr Stop kStops[] = {
        {"pictures-closed", kPictures, kCloseButton}, {"menus-closed", kMenus, kCloseButton},
        {"menus-closed-started-again", kMenus, kCloseButtonAndStartAtOnce},
        {"pictures-closed-started-again", kPictures, kCloseButtonAndStartAtOnce},
        {"menus-killed", kMenus, kKill},              {"level-closed", kLevel, kCloseButton},
        {"level-killed", kLevel, kKill},              {"pictures-killed", kPictures, kKill},
    };
    std::string after = "a fresh folder";
    std::unique_ptr<GameRun> closing;
    for (const Stop& stop : kStops) {
        SCOPED_TRACE(stop.name);
        auto run = std::make_unique<GameRun>(display, dir, stop.name);
        ASSERT_TRUE(run->Answered()) << run->Errors();
        if (closing) {
            EXPECT_EQ(closing->Ended(60), 0) << closing->Errors();
            closing.reset();
        }
        ASSERT_TRUE(run->EscapeInPictures()) << "no start-up pictures after " << after;
        if (stop.where == kPictures) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else {
            ASSERT_TRUE(run->ReachMenus()) << "no menus after " << after << ": " << run->Errors();
            if (stop.where == kLevel) {
                ASSERT_TRUE(run->ToLevel()) << "no level: " << run->Errors();
            }
            run->Wait(2.0);
        }
        EXPECT_FALSE(run->ErrorBoxShows()) << "an error box after " << after << ": " << run->Errors();
        if (stop.how == kKill) {
            run->Kill();
        } else if (stop.how == kCloseButton) {
            EXPECT_EQ(run->CloseByButton(), 0) << run->Errors();
        } else {
            run->PressCloseButton();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            closing = std::move(run);
        }
        after = stop.name;
    }
    GameRun last(display, dir, "last");
    ASSERT_TRUE(last.Answered()) << last.Errors();
    ASSERT_TRUE(last.EscapeInPictures()) << "no start-up pictures after " << after;
    ASSERT_TRUE(last.ReachMenus()) << "no menus after " << after << ": " << last.Errors();
    EXPECT_FALSE(last.ErrorBoxShows()) << "an error box after " << after;
    EXPECT_EQ(last.CloseByButton(), 0) << last.Errors();
    std::printf("interrupted starts: %.0f s\n",
                std::chrono::duration<double>(Clock::now() - begun).count());
}

// The lines the program writes at each change of mission ("... mission R ... after P banner B").
std::vector<std::string> MissionLines(const fs::path& hash) {
    std::vector<std::string> lines;
    std::ifstream in(hash.string() + ".missions");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits (at most `limitS` seconds of the program's clock) for the line of mission `row` becoming
// current; empty when it does not.
std::string WaitForMission(GameRun& run, const fs::path& hash, int row, int limitS) {
    const std::string want = " mission " + std::to_string(row) + " ";
    for (realtime::Person::Since from(run.Player()); from.Seconds() < limitS;) {
        for (const std::string& line : MissionLines(hash))
            if (line.find(want) != std::string::npos) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return {};
}

// The HUD text's colour as the window shows it, and a pixel within 20 of it on every channel.
constexpr uint8_t kHudText[3] = {94, 183, 206};
bool HudText(const uint8_t* p) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(kHudText[c])) > 20) return false;
    return true;
}

// The pixels of the HUD text's colour where the result banner's text shows (the top middle,
// under the heading mark), at 640 x 480.
int BannerInk(const Screenshot& shot) {
    return CountColour(shot, 150, 26, 490, 42, kHudText, 20);
}

// Whether the result banner reads `words` there, as a person reads its text apart from what lies
// behind it (over the sky seen from the surface, as the craft rocks, a band of the sky's blue
// can take the text's colour); the part read is kept as `ppm`.
bool BannerReads(const Screenshot& shot, const fs::path& ppm, const char* words) {
    return ocr::ReadsAs(ocr::ReadPart(shot, 150, 22, 490, 46, ppm, HudText), words);
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The console showing (mode 9, no menu over it).
bool InConsole(const State& s) {
    return s.mode == 9 && s.menuDepth == 0;
}

// The console's Launch (bottom left) taken as a person takes it once the console shows: Left,
// then Return. A Left the console missed leaves nothing lit, and Return then takes the waiting
// briefing (mode 11): the person sees it, waits for the console again and launches again. True
// once a screen that `launched` takes follows.
bool Launch(GameRun& run, const std::function<bool(const State&)>& launched, int limitS) {
    for (int tries = 0; tries < 3; ++tries) {
        run.Wait(0.8);
        run.Press("Left", 330);
        run.Press("Return", 0);
        bool briefing = false;
        const auto next = [&](const State& s) {
            briefing = s.mode == 11;
            return briefing || launched(s);
        };
        if (!run.WaitFor(next, limitS)) return false;
        if (!briefing) return true;
        std::printf("the console's Return took the briefing: launched again\n");
        if (!run.WaitFor(InConsole, 120)) return false;
    }
    return false;
}

// Row 1 as a person reaches its race on the real clock: a new campaign from the title, the
// opening, the briefing from the console, back to play; true once the race runs (play, mode 0,
// after the launches and the pilot out of the city).
bool ReachRowOneRace(GameRun& run) {
    if (!run.ReachMenus() || !run.ToLevel()) return false;
    if (!run.WaitFor(InConsole, 120)) return false;
    run.Wait(1.0);
    run.Press("Down", 400);
    run.Press("Return", 0);
    if (!run.WaitFor([](const State& s) { return s.mode == 11; }, 120)) return false;
    if (!run.WaitFor(InConsole, 120)) return false;
    if (!Launch(run, [](const State& s) { return s.mode == 13; }, 60)) return false;
    return run.WaitFor([](const State& s) { return s.mode == 0 && s.menuDepth == 0; }, 90);
}

// Row 1 left to its clock (nine minutes of the real clock; CTest runs this on its own and first,
// the suite lists it disabled), its craft kept out of the jellyfish's way at the surface: one
// race, nothing delivered, the failure banner shows and the person plays on: the pause menu
// answers Escape within 30 s of the banner; row 2 follows and is saved. The person quits through the pause menu's Quit and the title's Quit, starts again and loads the
// profile: row 2 is current again, its console launches and play shows with its HUD.
TEST(RealTimeFlow, DISABLED_RowOneLostThenQuitAndLoadedGoesOnWithRowTwo) {
    Desk desk;
    std::string why;
    if (!desk.Ready(&why)) FAIL() << why;
    if (!ocr::HaveTesseract()) FAIL() << "tesseract missing";
    const std::string& display = desk.display;
    const fs::path& dir = desk.dir;
    const fs::path& kept = desk.kept;
    const fs::path hash = dir / "run.hash";
    const Clock::time_point begun = Clock::now();
    {
        GameRun run(display, dir, "lost", hash);
        ASSERT_TRUE(run.Answered()) << run.Errors();
        ASSERT_TRUE(ReachRowOneRace(run)) << "row 1's race was not reached: " << run.Errors();
        const Clock::time_point race = Clock::now();
        // The person keeps out of the jellyfish's way: they drift by the race's start, and left
        // idle there the craft is stung (5 of its 200 a sting) until it is lost. They see a craft
        // from 16 units off and keep 10 below the surface while they drift: the person climbs to
        // the surface, where the sky shows, and waits there. A jellyfish that comes up to the
        // craft all the same stings it (as the flies about the level do), and the person sees a
        // bar of the energy gauge go: the craft is flown ahead (W) for six seconds, some 20 units
        // and out of that jellyfish's sight, and waits again. So kept, the craft outlives the
        // race: its loss is a fault, not a draw, and the test fails on it.
        ASSERT_TRUE(realtime::ClimbUntilTheSkyShows(run.Player(), display, 60,
                                                    [&](Screenshot& s) { return GrabScreen(display, "root", &s); }))
            << "the sky never showed over the climbing craft; " << run.Seen();
        std::printf("at the surface %.0f s into the race\n", Since(race));
        run.Wait(1.0);
        Screenshot banner;
        ASSERT_TRUE(GrabScreen(display, "root", &banner));
        int gauge = realtime::EnergyGaugeFill(banner);
        // The race's clock: 540 s of game time, which runs behind the real clock on a loaded
        // machine; the tally and its banner follow within a few seconds. The person looks at the
        // screen each second of the game's clock, for 720 s of it. The game over of a lost craft
        // goes back to the title (game mode 7 or 8), which the person sees as it comes.
        constexpr int kBarGone = 20; // of the gauge's pixels; a bar holds some 250 at 640 x 480
        bool seen = false, lost = false;
        int flights = 0;
        for (const realtime::GameWindow clock(run.Player(), 720.0); !seen && !lost && clock.Open();) {
            run.Wait(1.0);
            const int mode = run.Look().mode;
            lost = mode == 7 || mode == 8;
            if (lost || !GrabScreen(display, "root", &banner)) continue;
            // The sample's failure banner: "Mission failed" (its text takes some 400 pixels).
            seen = BannerInk(banner) > 150 &&
                   BannerReads(banner, kept / "row1-lost-banner-read.ppm", "Mission failed");
            const int fill = realtime::EnergyGaugeFill(banner);
            if (seen || fill > gauge - kBarGone) {
                gauge = std::max(gauge, fill);
                continue;
            }
            std::printf("stung %.0f s into the race (gauge %d of %d): flown ahead\n", Since(race), fill, gauge);
            run.HoldPlaying("w", 6000);
            ++flights;
            Screenshot after;
            if (GrabScreen(display, "root", &after)) gauge = realtime::EnergyGaugeFill(after);
        }
        WritePpm((kept / "row1-lost-banner.ppm").string(), banner);
        ASSERT_FALSE(lost) << "the craft kept out of the jellyfish's way was lost " << Since(race)
                           << " s into the race (the game over went back to the title; flown ahead " << flights
                           << " times); " << run.Seen();
        ASSERT_TRUE(seen) << "no result banner " << Since(race) << " s into the race; " << run.Seen();
        // When the banner showed and when the pause menu answered, on the program's clock.
        const uint32_t shown = run.ProgramNow();
        std::printf("banner %.0f s into the race\n", Since(race));
        run.Wait(5.0);
        run.Press("Escape", 0);
        EXPECT_TRUE(run.WaitFor([](const State& s) { return s.menuDepth > 0; }, 20))
            << "no pause menu after the failure";
        const double answered = (run.Look().ms - shown) / 1000.0;
        std::printf("pause menu %.1f s after the banner\n", answered);
        EXPECT_LT(answered, 30.0);
        run.Press("Escape", 0);
        EXPECT_TRUE(run.WaitFor([](const State& s) { return s.menuDepth == 0; }, 20)) << "the pause menu stayed";
        const std::string line = WaitForMission(run, hash, 2, 120);
        ASSERT_FALSE(line.empty()) << "row 2 never came after the lost race";
        EXPECT_NE(line.find("after 1 banner 77"), std::string::npos) << "row 1 did not end lost: " << line;
        std::printf("row 1 race to row 2: %.0f s\n", Since(race));
        run.Wait(3.0);
        // Quit: the pause menu's Quit, Yes; the title's menus; their Quit, Yes; the closing
        // picture passed with a key.
        run.Press("Escape", 0);
        ASSERT_TRUE(run.Choose(kInGameMenu, kInGameQuit)) << "no pause menu's Quit; " << run.Seen();
        ASSERT_TRUE(run.Choose(kQuitBox, kQuitYes)) << "no quit box; " << run.Seen();
        ASSERT_TRUE(run.Choose(kMainMenu, kMainQuit)) << "the quit never reached the title's menus; " << run.Seen();
        ASSERT_TRUE(run.Choose(kQuitBox, kQuitYes)) << "no title's quit box; " << run.Seen();
        run.Wait(2.0);
        run.Press("Return", 0);
        EXPECT_EQ(run.Ended(30), 0) << "the title's Quit did not end the game: " << run.Errors() << run.Seen();
    }
    GameRun run(display, dir, "loaded", hash);
    ASSERT_TRUE(run.Answered()) << run.Errors();
    ASSERT_TRUE(run.ReachMenus()) << run.Errors();
    ASSERT_TRUE(run.LoadFirstSave(kept / "row2-load.ppm")) << "the load never left the menus";
    // Row 2 starts in the city's console: its launch (bottom left), then play with the HUD.
    ASSERT_TRUE(run.WaitFor(InConsole, 60)) << "the loaded game never reached row 2's console";
    ASSERT_TRUE(Launch(run, [](const State& s) { return s.mode == 0 && s.menuDepth == 0; }, 90))
        << "no play after row 2's launch; " << run.Seen();
    run.Wait(3.0);
    Screenshot play;
    ASSERT_TRUE(GrabScreen(display, "root", &play));
    WritePpm((kept / "row2-loaded.ppm").string(), play);
    EXPECT_GT(LitShare(play), 0.2) << "nothing of the level shows after the load";
    constexpr uint8_t kHudGaugeFill[3] = {16, 66, 165};
    EXPECT_GT(CountColour(play, 0, 320, 107, 480, kHudGaugeFill, 10), 200) << "no energy gauge in row 2's play";
    EXPECT_EQ(run.Close(), 0) << run.Errors();
    // The loaded game's own line: row 2 current after the load (the run before wrote rows 1, 2).
    const std::vector<std::string> lines = MissionLines(hash);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines.back().find(" mission 2 "), std::string::npos) << "the load did not resume row 2: " << lines.back();
    std::printf("row 1 lost, quit and loaded: %.0f s\n", Since(begun));
}

// Row 1 won by the project's row-1 keys: the stored campaign recording, cut a few hundred frames
// after row 2 became current, played by the program on the platform's replay path (on the real
// clock the game's clock lags under load and keys pressed against it miss); the game's own save
// at row 2's start is written to the folder. Then the program is started again on that folder on
// the real clock, and the person loads the slot: row 2 is current again and its console shows.
TEST(RealTimeFlow, RowOneWonThenStartedAgainAndLoadedGoesOnWithRowTwo) {
    Desk desk;
    std::string why;
    if (!desk.Ready(&why)) FAIL() << why;
    const fs::path& dir = desk.dir;
    const Clock::time_point begun = Clock::now();
    std::vector<std::string> played;
    PlayRowOneWon(dir, &played);
    if (HasFatalFailure()) return;
    ASSERT_EQ(played.size(), 2u) << ::testing::PrintToString(played);
    EXPECT_NE(played[1].find(" mission 2 "), std::string::npos) << played[1];
    EXPECT_NE(played[1].find("after 1 banner 76"), std::string::npos) << "row 1 was not won: " << played[1];
    ASSERT_TRUE(fs::exists(dir / "data" / "MAROVANT.000")) << "no save written after row 1 was won";
    std::printf("row 1 won on the replay path: %.0f s\n", Since(begun));

    const fs::path hash = dir / "loaded.hash";
    GameRun run(desk.display, dir, "loaded", hash);
    ASSERT_TRUE(run.Answered()) << run.Errors();
    ASSERT_TRUE(run.ReachMenus()) << run.Errors();
    ASSERT_TRUE(run.LoadFirstSave(desk.kept / "won-load.ppm")) << "the load never left the menus";
    ASSERT_TRUE(run.WaitFor([](const State& s) { return (s.mode == 9 || s.mode == 0) && s.menuDepth == 0; }, 60))
        << "the loaded game reached neither row 2's console nor play";
    run.Wait(2.0);
    Screenshot shot;
    ASSERT_TRUE(GrabScreen(desk.display, "root", &shot));
    WritePpm((desk.kept / "won-loaded.ppm").string(), shot);
    EXPECT_GT(LitShare(shot), 0.2) << "nothing of row 2 shows after the load";
    EXPECT_EQ(run.Close(), 0) << run.Errors();
    const std::vector<std::string> lines = MissionLines(hash);
    ASSERT_FALSE(lines.empty()) << "the loaded game noted no mission";
    EXPECT_NE(lines.back().find(" mission 2 "), std::string::npos) << "the load did not resume row 2: " << lines.back();
    std::printf("row 1 won, started again and loaded: %.0f s\n", Since(begun));
}

} // namespace

} // namespace realtime_flow_test
