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

inline std::vector<State> ReadStates(const fs::path& file) {
    std::vector<State> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        State s;
        if (!(fields >> s.ms >> s.mode >> s.sequence >> s.menuDepth)) break;
        fields >> s.menu >> s.item;
        out.push_back(s);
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

} // namespace realtime
