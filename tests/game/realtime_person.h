// Header-only: a person at the real program on an X display, for the real-time tests. The
// program notes the screens it shows (game mode, sequence state, menu depth) in a state log; the
// person waits on that log before each key and holds keys as a person does (xdotool).
#pragma once

#include <algorithm>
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

#include <sys/wait.h>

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
    int weapon = -1;           // the current weapon's slot
    float atX = 0, atZ = 0;    // where the nose points across the level
};

inline std::vector<CraftState> ReadCraft(const fs::path& file) {
    std::vector<CraftState> out;
    std::ifstream in(file);
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        CraftState c;
        if (fields >> c.ms >> word && word == "craft" && fields >> c.x >> c.y >> c.z >> c.tool >> c.mode) {
            if (!(fields >> c.weapon >> c.atX >> c.atZ)) c.weapon = -1;
            out.push_back(c);
        }
    }
    return out;
}

// The last lines of a log, read from its end: its last 16 KiB (the whole file when shorter).
inline std::vector<std::string> TailLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff from = size > 16384 ? size - 16384 : 0;
    in.seekg(from);
    std::vector<std::string> out;
    std::string line;
    if (from > 0) std::getline(in, line); // a line cut by the start of the read
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// The program's real clock as of its latest pass that wrote a line: the greatest time (ms) on the
// last lines of the logs given (its state log, its count of passes a second, which it writes each
// second it runs passes); 0 before it wrote any.
inline uint32_t ProgramMs(const std::vector<fs::path>& logs) {
    uint32_t latest = 0;
    for (const fs::path& log : logs) {
        const std::vector<std::string> lines = TailLines(log);
        for (auto i = lines.rbegin(); i != lines.rend(); ++i) {
            std::istringstream fields(*i);
            uint32_t ms = 0;
            if (fields >> ms) {
                latest = std::max(latest, ms);
                break;
            }
        }
    }
    return latest;
}

// The game's own clock from the state log's clock lines ("<ms> clock <game ms>"): the
// milliseconds the game's updates have stepped (play, the console, openings; the menus and the
// title stand still), which fall behind the real clock on a loaded machine; 0 before any.
inline uint32_t GameMs(const fs::path& states) {
    const auto last = [](const std::vector<std::string>& lines) -> int64_t {
        for (auto i = lines.rbegin(); i != lines.rend(); ++i) {
            std::istringstream fields(*i);
            uint32_t ms = 0, game = 0;
            std::string word;
            if (fields >> ms >> word && word == "clock" && fields >> game) return game;
        }
        return -1;
    };
    int64_t game = last(TailLines(states));
    if (game < 0) {
        // No clock line among the last: a long run of other lines, or none yet.
        std::ifstream in(states);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        game = last(all);
    }
    return game < 0 ? 0 : uint32_t(game);
}

// The game's own clock as a state log tells it (GameMs), never going back (a line read while it
// was being written reads short), and how long (s of the real clock) it has stood still. One
// reader a clock: a thread that looks beside the person's keys keeps one of its own.
class GameClock {
public:
    explicit GameClock(fs::path states) : states_(std::move(states)) {}
    uint32_t Now() {
        const uint32_t game = GameMs(states_);
        if (game > game_) game_ = game, stepped_ = Clock::now();
        return game_;
    }
    // Since the clock last went on (since the reader came, when it has not yet).
    double Still() {
        Now();
        return std::chrono::duration<double>(Clock::now() - stepped_).count();
    }

private:
    fs::path states_;
    uint32_t game_ = 0;
    Clock::time_point stepped_ = Clock::now();
};

// Whether process `pid`, a child of this one, still runs. It is not reaped: the test's own wait
// for it still reads how it ended.
inline bool ChildRuns(pid_t pid) {
    siginfo_t info{};
    return pid > 0 && waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class Person {
public:
    // `rates`, when given, is the program's count of passes a second, which it writes each second
    // it runs: the person's waits are then measured on the program's own clock.
    Person(std::string display, fs::path log, Clock::time_point start, fs::path rates = {})
        : x_("DISPLAY=" + display + " xdotool "), log_(std::move(log)), rates_(std::move(rates)),
          start_(start) {}

    // Holds a key for 150 ms, then pauses as a person does before the next.
    void Press(const char* key, int pauseMs = 700) {
        std::system((x_ + "keydown " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::system((x_ + "keyup " + key).c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }

    // Holds a key while the game's clock goes on `ms` (and at least one of its steps comes with
    // the key down): a loaded machine's slow passes lengthen the hold as they slow the game.
    void Hold(const char* key, int ms) {
        std::system((x_ + "keydown " + key).c_str());
        Wait(ms / 1000.0, true);
        std::system((x_ + "keyup " + key).c_str());
    }

    // Seconds of the program's own clock since it was made (of the real clock until the program
    // first writes a line).
    class Since {
    public:
        explicit Since(const Person& p) : p_(p), from_(p.ProgramNow()), wall0_(Clock::now()) {}
        double Seconds() {
            const uint32_t now = p_.ProgramNow();
            if (!from_ && now) from_ = now, before_ = Wall();
            return from_ ? before_ + (now - from_) / 1000.0 : Wall();
        }
        double Wall() const { return std::chrono::duration<double>(Clock::now() - wall0_).count(); }

    private:
        const Person& p_;
        uint32_t from_;
        Clock::time_point wall0_;
        double before_ = 0.0;
    };

    // Waits while the game's clock goes on `seconds`; while the game stands still (the title,
    // the menus) the program's own clock counts instead, and no less than the real clock: a game
    // that went on and then stood (play left for the menus) ends the wait once it has stood that
    // long. With `step` only the game's clock counts, and it has gone on at least once (a clock
    // line came) before the wait ends. However slow the program runs, the wait goes on while it
    // shows that it moves; one that has stopped (it writes nothing, or with `step` its game's
    // clock stands) for kStoppedS of the real clock ends it, and what the test checks next tells.
    void Wait(double seconds, bool step = false) {
        const uint32_t game0 = GameNow();
        Since program(*this);
        uint32_t last = game0;
        double stoodFrom = 0.0; // the program's clock when the game's last went on
        // (Stillness counts from the wait's start at the most: a game's clock that stood still
        // in the menus before it is no sign of a stop.)
        while (!Ended() && std::min(Still(), program.Wall()) < kStoppedS &&
               (!step || std::min(GameStill(), program.Wall()) < kStoppedS)) {
            const uint32_t game = GameNow();
            const double now = program.Seconds();
            if (game != last) last = game, stoodFrom = now;
            if ((!step || game != game0) && (game - game0) / 1000.0 >= seconds) return;
            if (!step && game == game0 && now >= seconds && program.Wall() >= seconds) return;
            if (!step && game != game0 && now - stoodFrom >= seconds && GameStill() >= seconds) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    // Seconds of the real clock for which a program that shows nothing more is taken for stopped:
    // a slow one, held off its cores by other work, still writes its logs (a second's count of
    // passes, its game's clock) within a minute; a level's load, during which the game's clock
    // stands, ends within this on a loaded machine.
    static constexpr double kStoppedS = 180.0;

    // Seconds of the real clock since the program last wrote to its logs (a screen, a step of its
    // game's clock, a second's count of passes).
    double Still() const {
        std::error_code e1, e2;
        const uintmax_t size = fs::file_size(log_, e1);
        const uintmax_t rates = rates_.empty() ? 0 : fs::file_size(rates_, e2);
        const uintmax_t written = (e1 ? 0 : size) + (rates_.empty() || e2 ? 0 : rates);
        if (written != written_) written_ = written, wrote_ = Clock::now();
        return std::chrono::duration<double>(Clock::now() - wrote_).count();
    }
    // Seconds of the real clock since the game's own clock last went on (since the person came,
    // when it has not yet).
    double GameStill() const { return game_.Still(); }

    // Waits until a screen the program shows after the last one waited for satisfies `want`
    // (a screen that comes and goes between two looks counts), for at most `limitS` seconds of
    // the program's own clock from now (the real clock when it writes no count of passes): each
    // step has its own allowance, so a slow start on a loaded machine does not eat the later
    // steps' time, and a program held off the cores does not see its allowance run. A program
    // that writes nothing more for kStoppedS of the real clock has stopped: the wait ends then.
    bool WaitFor(const std::function<bool(const State&)>& want, int limitS) {
        Since program(*this);
        for (;;) {
            // Known before the look, so that a last screen noted as the program ended is seen.
            const bool ended = Ended();
            const std::vector<State> states = ReadStates(log_);
            for (size_t i = next_; i < states.size(); ++i)
                if (want(states[i])) {
                    next_ = i + 1;
                    return true;
                }
            if (ended || program.Seconds() >= limitS || (program.Wall() >= limitS && Still() >= kStoppedS))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // The person looks at which item of menu `menu` is lit and presses Down (or Up) until it is
    // `item`, then Return, again when the menu still shows a while later: true once the menu has
    // gone; false when it never showed or the item never lit.
    bool Choose(int menu, int item) {
        why_.clear();
        if (Look().menu != menu && !WaitFor([menu](const State& s) { return s.menu == menu; }, 60))
            return Failed("menu " + std::to_string(menu) + " never came");
        std::string seen;
        for (int presses = 0; presses < 16; ++presses) {
            const State now = Look();
            if (now.menu != menu) return Failed("menu " + std::to_string(menu) + " went while its items were stepped");
            const int lit = now.item;
            seen += (seen.empty() ? "" : " ") + std::to_string(lit);
            if (lit == item) {
                for (int returns = 0; returns < 3; ++returns) {
                    Press("Return", 0);
                    if (WaitFor([menu](const State& s) { return s.menu != menu; }, 10)) return true;
                }
                return Failed("menu " + std::to_string(menu) + " stayed through three Returns on its item " +
                              std::to_string(item));
            }
            Press(lit > item && presses < 8 ? "Up" : "Down", 0);
            // A press the screen has not answered yet is given longer before the next, as a
            // person gives a slow machine: pressing again at once overshoots the item.
            const auto moved = [=](const State& s) { return s.menu != menu || s.item != lit; };
            if (!WaitFor(moved, 3)) WaitFor(moved, 10);
        }
        return Failed("menu " + std::to_string(menu) + "'s item " + std::to_string(item) +
                      " never lit in 16 presses; lit before each: " + seen);
    }

    // For a failure's message: why the last choice failed, and the screen noted last.
    std::string Noted() const {
        const std::vector<State> states = ReadStates(log_);
        const State s = states.empty() ? State{0, -1, -1, -1} : states.back();
        return why_ + (why_.empty() ? "" : "; ") + "the last screen noted: mode " + std::to_string(s.mode) +
               ", sequence " + std::to_string(s.sequence) + ", menu depth " + std::to_string(s.menuDepth) +
               ", menu " + std::to_string(s.menu) + " item " + std::to_string(s.item) +
               "; the game's clock at " + std::to_string(GameNow()) + " ms";
    }

    // How the person sees that the program still runs: once it has ended, a wait ends at once
    // (its clock stands still, and nothing more will show).
    void Follow(std::function<bool()> running) { running_ = std::move(running); }
    bool Ended() const { return running_ && !running_(); }

    // The screen showing now; what the person waits for next comes after it.
    State Look() {
        const std::vector<State> states = ReadStates(log_);
        next_ = states.size();
        return states.empty() ? State{0, -1, -1, -1} : states.back();
    }

    // The program's clock (ms) as of its latest pass that wrote; with no count of passes to read,
    // the real clock.
    uint32_t ProgramNow() const {
        if (rates_.empty())
            return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
        // Never back: a line read while it was being written reads short.
        return program_ = std::max(program_, ProgramMs({log_, rates_}));
    }
    // The game's own clock (ms).
    uint32_t GameNow() const { return game_.Now(); }

    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

private:
    std::string x_;
    fs::path log_, rates_;
    Clock::time_point start_;
    size_t next_ = 0;
    mutable uint32_t program_ = 0;
    mutable GameClock game_{log_};
    mutable uintmax_t written_ = 0;
    mutable Clock::time_point wrote_ = Clock::now();
    std::function<bool()> running_;
    std::string why_;

    bool Failed(std::string why) {
        why_ = std::move(why);
        return false;
    }
};

// A window of `seconds` of the game's clock from its making, in which a person looks for what
// the game brings on its own clock (later on a loaded machine, whose slow passes step the game's
// clock slower). It stays open however slowly the game's clock goes; only a game's clock that has
// stood still for Person::kStoppedS of the real clock (a program that has stopped, or a game
// that never came back to play) ends it early.
class GameWindow {
public:
    GameWindow(const Person& p, double seconds)
        : p_(p), from_(p.GameNow()), ms_(uint32_t(seconds * 1000.0)), made_(Clock::now()) {}
    bool Open() const {
        const double still = std::min(p_.GameStill(), std::chrono::duration<double>(Clock::now() - made_).count());
        return p_.GameNow() - from_ < ms_ && still < Person::kStoppedS && !p_.Ended();
    }

private:
    const Person& p_;
    uint32_t from_, ms_;
    Clock::time_point made_;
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

// Holds the climb key (Q) on `display` until the sky shows over the craft, looking each second
// of the game's clock at the shot `look` takes (false when it took none), for at most `limitS`
// seconds of it; true once the sky showed.
template <class Look>
bool ClimbUntilTheSkyShows(Person& person, const std::string& display, int limitS, Look look) {
    const std::string x = "DISPLAY=" + display + " xdotool ";
    std::system((x + "keydown q").c_str());
    bool shows = false;
    Screenshot seen;
    for (const GameWindow climb(person, limitS); !shows && climb.Open();) {
        person.Wait(1.0);
        shows = look(seen) && SkyShows(seen);
    }
    std::system((x + "keyup q").c_str());
    return shows;
}

// The title's menus must come within this much of the game's clock from the person's first
// Return on it: the title's own flight opens them by itself only after some 30 s of it, so menus
// that came only so (a title that ignores Return) fail the way to them. A person whose Return the
// title missed (a loaded machine still drawing its first frames) presses it again each
// kReturnAgainMs of the game's clock while the title stays.
inline constexpr uint32_t kMenusAfterReturnMs = 6000, kReturnAgainMs = 2000;

// The title, `titleS` seconds of it, a look at it (`atTitle`, when given), then Return: true once
// the menus come within
// kMenusAfterReturnMs of the game's clock (the title's cut-scene steps it) from that Return. A
// program busy with the change, its clock standing (the menus' first frames on a loaded machine),
// is waited for on its own clock, up to two minutes. `Run` presses keys (Press), waits on the
// screens the program notes (WaitFor, Wait) and reads the game's clock (GameNow), as Person does.
template <class Run>
bool ReachMenus(Run& run, double titleS = 1.0, const std::function<void()>& atTitle = {}) {
    if (!run.WaitFor([](const State& s) { return s.mode == 7 && s.sequence == 8; }, 120)) return false;
    run.Wait(titleS);
    if (atTitle) atTitle();
    const auto menus = [](const State& s) { return s.menuDepth > 0; };
    const uint32_t first = run.GameNow();
    uint32_t pressed = first;
    run.Press("Return", 0);
    for (int looks = 0; looks < 120; ++looks) {
        if (run.WaitFor(menus, 1)) return true;
        const uint32_t now = run.GameNow();
        if (now - first >= kMenusAfterReturnMs) return false;
        if (now - pressed >= kReturnAgainMs) {
            run.Press("Return", 0);
            pressed = run.GameNow();
        }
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
    if (!GrabScreen(display, "root", &menu)) return false;
    bool opened = false;
    for (int tries = 0; tries < 3 && !opened; ++tries) {
        run.Press("Return", 300);
        // Ten seconds of the program's clock for the screen to change.
        for (const uint32_t from = run.ProgramNow(); !opened && run.ProgramNow() - from < 10000;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Screenshot now;
            opened = GrabScreen(display, "root", &now) && ShareChanged(menu, now) > 0.02;
        }
    }
    if (!opened) return false;
    run.Wait(1.0);
    Screenshot list;
    if (GrabScreen(display, "root", &list)) WritePpm(shot.string(), list);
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
