// The save and load path in real time: the real program on a fresh sample folder on its own X
// display (Xvfb), keys pressed as a person presses them, the real clock. A start killed while
// its start-up pictures show, then a start that makes a new profile and is killed in the
// level, then a start that loads the profile's save: every start after a killed one reaches the
// title and its menus (no error box holds it), the save carries the profile's name, and the
// loaded game leaves the loading screen for play. The program notes its game mode, sequence
// state and menu depth in a log the test waits on before each key. Shots are kept in
// realtime_flow/ under the working folder. Skipped when Xvfb, xdotool or xwd is missing.
#include <gtest/gtest.h>

#include "tests/game/program_runner.h"
#include "tests/game/realtime_person.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace program_runner;
using realtime::ReadStates;
using realtime::State;
using Clock = std::chrono::steady_clock;

// One run of the program: started on the folder with its own state log, its configuration
// dialog answered as a person answers it.
class GameRun {
public:
    GameRun(const std::string& display, const fs::path& dir, const std::string& name)
        : x_("DISPLAY=" + display + " xdotool "), log_(dir / (name + ".states")),
          err_((dir / (name + ".err")).string()) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("MAROVANT_STATE_LOG", log_.c_str(), 1);
        pid_ = Start(err_, (dir / "data").string());
        unsetenv("MAROVANT_STATE_LOG");
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const std::string dialog = WaitForConfigurationDialog(display);
        if (dialog.empty()) return;
        usleep(500000);
        std::system((x_ + "key --window " + dialog + " Return").c_str());
        answered_ = true;
    }
    ~GameRun() {
        if (pid_ > 0) Kill();
    }

    bool Answered() const { return pid_ > 0 && answered_; }
    std::string Errors() const { return ReadFile(err_); }

    void Press(const char* key, int pauseMs = 800) {
        std::system((x_ + "keydown " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::system((x_ + "keyup " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }

    // Waits for a screen after the last one waited for that satisfies `want`.
    bool WaitFor(const std::function<bool(const State&)>& want, int limitS) {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(limitS);
        while (Clock::now() < end) {
            const std::vector<State> states = ReadStates(log_);
            for (size_t i = next_; i < states.size(); ++i)
                if (want(states[i])) {
                    next_ = i + 1;
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The title, then its menus on Return.
    bool ReachMenus() {
        if (!WaitFor([](const State& s) { return s.mode == 7 && s.sequence == 8; }, 120)) return false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Press("Return");
        return WaitFor([](const State& s) { return s.menuDepth > 0; }, 90);
    }

    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int Close() {
        kill(pid_, SIGTERM);
        const int code = program_runner::WaitFor(pid_, 60);
        pid_ = -1;
        return code;
    }

private:
    std::string x_;
    fs::path log_;
    std::string err_;
    pid_t pid_ = -1;
    bool answered_ = false;
    size_t next_ = 0;
};

TEST(RealTimeFlow, StartsAfterKilledRunsAndLoadsANewProfileBackIntoPlay) {
    if (std::system("{ command -v Xvfb && command -v xdotool && command -v xwd; } >/dev/null 2>&1"))
        GTEST_SKIP() << "Xvfb, xdotool or xwd missing";
    XvfbServer server("640x480x24");
    if (!server.Running()) GTEST_SKIP() << "Xvfb did not start";
    const std::string display = server.Display();
    char tmpl[] = "/tmp/marovant-flow-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(SampleDataWrite((dir / "data").string()));
    const fs::path kept = fs::current_path() / "realtime_flow";
    fs::create_directories(kept);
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
        run.Press("Return", 900);
        run.Press("Return", 900);
        run.Press("Down", 400);
        run.Press("Down", 400);
        run.Press("Return", 0);
        ASSERT_TRUE(run.WaitFor([](const State& s) { return s.mode == 14; }, 60)) << "no campaign start";
        for (int i = 0; i < 100 && !fs::exists(save); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(fs::exists(save)) << "the profile's save was not written";
        std::this_thread::sleep_for(std::chrono::seconds(2));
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
    run.Press("Down", 900);
    run.Press("Return", 1500); // the load screen
    Screenshot list;
    if (XwdDump(display, "root", &list)) WritePpm((kept / "load.ppm").string(), list);
    // The list opens on Return unless it opened with the screen; then the save is chosen and
    // Load focused, and Return on Load loads. A Return too many reaches the loaded game.
    run.Press("Return", 900);
    run.Press("Return", 900);
    run.Press("Return", 0);
    ASSERT_TRUE(run.WaitFor([](const State& s) { return s.menuDepth == 0 && s.sequence == 9; }, 30))
        << "the load never left the menus";
    EXPECT_TRUE(run.WaitFor([](const State& s) { return s.mode == 0 || s.mode == 13 || s.mode == 9; }, 30))
        << "the loaded game stayed on its loading screen";
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Screenshot play;
    ASSERT_TRUE(XwdDump(display, "root", &play));
    WritePpm((kept / "loaded.ppm").string(), play);
    EXPECT_GT(LitShare(play), 0.2) << "nothing of the level shows after the load";
    EXPECT_EQ(run.Close(), 0) << run.Errors();
    EXPECT_EQ(run.Errors().find("Marovant Error"), std::string::npos) << run.Errors();
    fs::remove_all(dir);
}

} // namespace
