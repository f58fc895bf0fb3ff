// Header-only: a person at the real program on an X display, for the real-time tests. The
// program notes the screens it shows (game mode, sequence state, menu depth) in a state log; the
// person waits on that log before each key and holds keys as a person does (xdotool).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/screenshot.h"

namespace realtime {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One line of the state log: the screen, and the menu and its lit item while a menu takes keys
// (menu -1, item -2 otherwise).
struct State {
    uint32_t ms;
    int mode, sequence, menuDepth;
    int menu = -1, item = -2;
};

// The screens of the state log (its craft lines left out).
inline std::vector<State> ReadStates(const fs::path& file) {
    std::vector<State> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        State s;
        if (!(fields >> s.ms >> s.mode >> s.sequence >> s.menuDepth)) continue;
        fields >> s.menu >> s.item;
        out.push_back(s);
    }
    return out;
}

// One craft line of the state log, written once a second of play: where the controlled craft
// is, its current tool's kind, and the wheeled craft's mode (0 swimming, 1 folding, 2 on land,
// 3 unfolding; -1 any other craft).
struct CraftState {
    uint32_t ms;
    float x, y, z;
    int tool, mode;
};

inline std::vector<CraftState> ReadCraft(const fs::path& file) {
    std::vector<CraftState> out;
    std::ifstream in(file);
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        CraftState c;
        if (fields >> c.ms >> word && word == "craft" && fields >> c.x >> c.y >> c.z >> c.tool >> c.mode)
            out.push_back(c);
    }
    return out;
}

class Person {
public:
    Person(std::string display, fs::path log, Clock::time_point start)
        : x_("DISPLAY=" + display + " xdotool "), log_(std::move(log)), start_(start) {}

    // Holds a key for 150 ms, then pauses as a person does before the next.
    void Press(const char* key, int pauseMs = 700) {
        std::system((x_ + "keydown " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::system((x_ + "keyup " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }

    // Waits until a screen the program shows after the last one waited for satisfies `want`
    // (a screen that comes and goes between two looks counts), for at most `limitS` seconds from
    // now: each step has its own allowance, so a slow start on a loaded machine does not eat the
    // later steps' time.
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

    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    std::string x_;
    fs::path log_;
    Clock::time_point start_;
    size_t next_ = 0;
};

// The share of pixels that differ between two shots of one size (1 for shots of other sizes).
inline double ShareChanged(const Screenshot& a, const Screenshot& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++changed;
    return double(changed) / double(a.rgb.size() / 3);
}

// The fill of the energy gauge's bars as the window shows them at 640 x 480 (bottom left): the
// pixels of their colour, fewer as the craft loses energy.
inline int EnergyGaugeFill(const Screenshot& shot) {
    static constexpr uint8_t kFill[3] = {16, 66, 165};
    return CountColour(shot, 0, 300, 40, 412, kFill, 10);
}

// Whether the sample sky's clouds show over the top third of a shot, as they do over a craft at
// the surface.
inline bool SkyShows(const Screenshot& shot) {
    return CountWhere(shot, 0, 0, shot.width, shot.height / 3, SampleClouds) > shot.width * shot.height / 30;
}

// Holds the climb key (Q) on `display` until the sky shows over the craft, looking each second at
// the shot `look` takes (false when it took none), for at most `limitS` seconds; true once the
// sky showed.
template <class Look>
bool ClimbUntilTheSkyShows(const std::string& display, int limitS, Look look) {
    const std::string x = "DISPLAY=" + display + " xdotool ";
    std::system((x + "keydown q").c_str());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(limitS);
    bool shows = false;
    Screenshot seen;
    while (!shows && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        shows = look(seen) && SkyShows(seen);
    }
    std::system((x + "keyup q").c_str());
    return shows;
}

// The title, then Return; a person whose Return the title missed (a loaded machine still drawing
// its first frames) presses it again after a while. `Run` presses keys (Press) and waits on the
// screens the program notes (WaitFor), as Person does.
template <class Run>
bool ReachMenus(Run& run) {
    if (!run.WaitFor([](const State& s) { return s.mode == 7 && s.sequence == 8; }, 120)) return false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int tries = 0; tries < 9; ++tries) {
        run.Press("Return", 800);
        if (run.WaitFor([](const State& s) { return s.menuDepth > 0; }, 10)) return true;
    }
    return false;
}

// From the main menu: Load game, its screen (shot to `shot`), the first save, Load; true once the
// game leaves the menus for the loaded level. `log` is the program's screen log.
template <class Run>
bool LoadFirstSave(Run& run, const std::string& display, const fs::path& log, const fs::path& shot) {
    run.Press("Down", 900);
    // The load screen, waited for as a person waits for it to show (a loaded machine draws it
    // late); a Return the menus missed is pressed again.
    Screenshot menu;
    if (!XwdDump(display, "root", &menu)) return false;
    bool opened = false;
    for (int tries = 0; tries < 3 && !opened; ++tries) {
        run.Press("Return", 300);
        for (int polls = 0; polls < 20 && !opened; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Screenshot now;
            opened = XwdDump(display, "root", &now) && ShareChanged(menu, now) > 0.02;
        }
    }
    if (!opened) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Screenshot list;
    if (XwdDump(display, "root", &list)) WritePpm(shot.string(), list);
    // The list opens on Return unless it opened with the screen; then the save is chosen and Load
    // focused, and Return on Load loads. A Return too many reaches the loaded game.
    run.Press("Return", 900);
    run.Press("Return", 900);
    run.Press("Return", 0);
    // On a loaded machine a Return can come while the menus are still busy; a person who sees the
    // menus still up after a while presses it again. Once they are gone the load runs, which a
    // loaded machine makes slow.
    const auto loaded = [](const State& s) { return s.menuDepth == 0 && s.sequence == 9; };
    for (int again = 0; again < 2; ++again) {
        if (run.WaitFor(loaded, 20)) return true;
        const std::vector<State> states = ReadStates(log);
        if (states.empty() || states.back().menuDepth == 0) break;
        run.Press("Return", 0);
    }
    return run.WaitFor(loaded, 60);
}

} // namespace realtime
