// Header-only: one machine of a network match in real time, the real program on a screen of its
// own with a person at it, its session on a port of the test's; the person hosts or joins from
// the menus.
#pragma once

#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace realtime {

inline bool InPlay(const State& s) {
    return s.mode == 0 && s.menuDepth == 0;
}

// One machine of the match: the program with its session on `port` and its state written to
// `state` as it ends.
struct Machine {
    RealTimeRun run{640, 480};
    fs::path state;

    // `label` names what a failed test keeps of this machine (its role in the match).
    bool Start(uint16_t port, std::string* why, const std::string& label = {}) {
        setenv("MAROVANT_SESSION_PORT", std::to_string(port).c_str(), 1);
        if (!label.empty()) run.label = label;
        // The state file lies in the run's folder, which a failed test keeps.
        const bool started = run.Start(why, [this](const fs::path& dir) {
            state = dir / "end.state";
            setenv("MAROVANT_STATE_HASH", state.c_str(), 1);
        });
        unsetenv("MAROVANT_SESSION_PORT");
        unsetenv("MAROVANT_STATE_HASH");
        return started;
    }

    // Down (Up for an item above the lit one) until `item` of `menu` is lit, a press at a time
    // once the light has moved (or after a while, when the press was missed); false when it
    // never lights.
    bool Light(int menu, int item) {
        for (int presses = 0; presses < 12; ++presses) {
            const std::vector<State> seen = ReadStates(run.states);
            if (seen.empty() || seen.back().menu != menu) return false;
            const int lit = seen.back().item;
            if (lit == item) return true;
            run.person->Press(lit > item && presses < 6 ? "Up" : "Down", 0);
            run.person->WaitFor([=](const State& s) { return s.menu != menu || s.item != lit; }, 2);
        }
        return false;
    }

    // From the title (or the main menu, `fromTitle` false) through the multiplayer menu (9), its
    // Host or Join, to the connection menu (8) with TCP/IP lit, the address left empty: this
    // machine.
    bool ToConnectionMenu(bool host, bool fromTitle = true) {
        Person& p = *run.person;
        if ((fromTitle && !ReachMenus(p)) || !Light(0, 4)) return false; // Multiplayer
        p.Press("Return");
        if (!p.WaitFor([](const State& s) { return s.menu == 9; }, 20) || !Light(9, host ? 2 : 3))
            return false;
        p.Press("Return");
        return p.WaitFor([](const State& s) { return s.menu == 8; }, 20) && Light(8, 2);
    }

    // Types `text` (letters and digits) into a field of `menu` once `item` is lit: Return opens
    // it, the first key replaces what it shows, a key a character, Return closes it.
    bool Fill(int menu, int item, const std::string& text, int clear = 0) {
        if (!Light(menu, item)) return false;
        Person& p = *run.person;
        p.Press("Return", 300);
        for (int i = 0; i < clear; ++i)
            p.Press("BackSpace", 100);
        for (char c : text)
            p.Press(std::string(1, c).c_str(), 200);
        p.Press("Return", 500);
        return true;
    }

    // Holds (`down`) or lets go of a key.
    void Hold(const char* key, bool down) {
        std::system(("DISPLAY=" + run.display + " xdotool " + (down ? "keydown " : "keyup ") + key).c_str());
    }

    // From the connection menu: the host menu (20) and Start, with what it offers or the player's
    // name and frag limit typed in when given; true once in play.
    // A Start the menu turns down lights the form again: the person clears the fields, types them
    // again and starts again, up to three times.
    bool HostFromConnectionMenu(const std::string& name = {}, int fragLimit = 0) {
        Person& p = *run.person;
        p.Press("Return");
        if (!p.WaitFor([](const State& s) { return s.menu == 20; }, 20)) return false;
        for (int tries = 0; tries < 3; ++tries) {
            const int clear = tries ? 16 : 0;
            if (!name.empty() && !Fill(20, 2, name, clear)) return false;
            if (fragLimit > 0 && !Fill(20, 3, std::to_string(fragLimit), clear)) return false;
            if (!Light(20, 7)) return false;
            // What the program shows after the press: a look that missed a light's move leaves
            // the person's place in the log behind it.
            const std::vector<State> before = ReadStates(run.states);
            const uint32_t pressed = before.empty() ? 0 : before.back().ms;
            p.Press("Return", 0); // Start
            bool form = false;
            const auto next = [&](const State& s) {
                if (s.ms <= pressed) return false;
                form = s.menu == 20 && s.item != 7;
                return form || InPlay(s);
            };
            if (!p.WaitFor(next, 60)) return false;
            if (!form) return true;
            std::printf("the host menu turned Start down: the form filled again\n");
        }
        return false;
    }

    // From the connection menu: the join menu (21), which looks for sessions, the player's name
    // typed in when given, and Join once it lights (only a found session lights it); true once
    // in play. A look that found nothing leaves Join dark: the person goes back and opens the
    // menu again, which looks again, up to `looks` times in all. `found`, when given, tells
    // whether a look found the session.
    bool JoinFromConnectionMenu(int looks, bool* found = nullptr, const std::string& name = {}) {
        Person& p = *run.person;
        bool lit = false;
        for (int look = 0; look < looks && !lit; ++look) {
            if (look) {
                p.Press("Escape");
                if (!p.WaitFor([](const State& s) { return s.menu == 8; }, 20) || !Light(8, 2))
                    return false;
            }
            p.Press("Return");
            if (!p.WaitFor([](const State& s) { return s.menu == 21; }, 20)) return false;
            if (!name.empty() && !Fill(21, 2, name)) return false;
            lit = Light(21, 5);
        }
        if (found) *found = lit;
        if (!lit) return false;
        p.Press("Return", 0);
        return p.WaitFor(InPlay, 60);
    }

    // After a match's end, as a person meets it: the title comes back, Return gives the menus,
    // which open on the network form of the role the person chose (the host form, 20, for a host;
    // the join form, 21, for a joiner), its words read on the screen (kept as `shot`); Escape
    // takes the person from it to the connection menu (8). Empty when all showed, else what did
    // not.
    std::string BackAtTheMenus(bool host, const std::string& shot) {
        Person& p = *run.person;
        if (!ReachMenus(p)) return "no title, or no menus after Return on it: " + p.Noted();
        const int form = host ? 20 : 21;
        // (The screen that ended the wait for the menus may be the form itself.)
        if (p.Look().menu != form && !p.WaitFor([form](const State& s) { return s.menu == form; }, 30))
            return "the menus did not open on the " + std::string(host ? "host" : "join") + " form: " + p.Noted();
        // The form as it stands a moment on (a loaded machine draws its first frame late).
        p.Wait(1.0);
        run.Shoot(shot);
        if (!run.shots.count(shot)) return "no look at the form";
        const Screenshot& look = run.shots[shot];
        const std::string read = run.Read(shot, 0, 0, look.width, look.height);
        const bool own = host ? ocr::ReadsWhole(read, "Host") && ocr::ReadsWhole(read, "Start")
                              : ocr::ReadsWhole(read, "Join") && ocr::ReadsWhole(read, "Refresh");
        const bool other = ocr::ReadsWhole(read, host ? "Refresh" : "Start");
        if (!own || other)
            return std::string("the ") + (host ? "host" : "join") + " form's words not read on the screen: " + read;
        p.Press("Escape");
        if (!p.WaitFor([](const State& s) { return s.menu == 8; }, 20))
            return "Escape on the form did not give the connection menu: " + p.Noted();
        return {};
    }

    // In play: Escape opens the game menu (4), Quit on it the box that asks (1), Yes there leaves
    // the game for the main menu (0); true once the main menu shows.
    bool QuitFromGameMenu() {
        Person& p = *run.person;
        p.Press("Escape");
        if (!p.WaitFor([](const State& s) { return s.menu == 4; }, 20) || !Light(4, 4)) return false;
        p.Press("Return");
        if (!p.WaitFor([](const State& s) { return s.menu == 1; }, 20) || !Light(1, 3)) return false;
        p.Press("Return");
        return p.WaitFor([](const State& s) { return s.menu == 0; }, 60);
    }

    // Asks the program to end, as the desktop does; its exit code.
    int End() {
        kill(run.pid, SIGTERM);
        const int code = WaitFor(run.pid, 60);
        run.pid = -1;
        run.programGuard.Release();
        return code;
    }
};

// The host and a second machine, each started on its screen with its session on one free port of
// the test's; a failure here ends the test (callers wrap it in ASSERT_NO_FATAL_FAILURE).
inline void StartTwo(Machine& host, Machine& second, const char* secondName = "joiner") {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    std::string why;
    if (!host.Start(port, &why, "host")) FAIL() << "host: " << why;
    if (!second.Start(port, &why, secondName)) FAIL() << secondName << ": " << why;
}

// The players of a two-program match, by machine (the host's, the joiner's), and the machines' labels
// in what a test keeps and says.
inline const std::vector<std::string> kMatchPlayers = {"anchor", "beacon"};
inline const std::vector<std::string> kMatchLabels = {"host", "joiner"};

// Both people to play: the host hosts from its connection menu (from its title when `first`,
// with its name and the frag limit typed in), and the joiner, once the host plays, joins with
// its name (typed in when `first`). `hostReady` and `joinerReady` take each to its connection
// menu (the title's way when empty). Empty when both play, else why not.
inline std::string ToPlay(Machine& host, Machine& joiner, bool first, const std::vector<std::string>& players,
                          int fragLimit, const std::function<bool()>& hostReady = {},
                          const std::function<bool()>& joinerReady = {}) {
    bool hostPlays = false;
    std::thread hostSide([&] {
        const bool ready = hostReady ? hostReady() : first ? host.ToConnectionMenu(true) : host.Light(8, 2);
        hostPlays = ready && (first ? host.HostFromConnectionMenu(players[0], fragLimit) : host.HostFromConnectionMenu());
    });
    const bool joinerThere = joinerReady ? joinerReady() : first ? joiner.ToConnectionMenu(false) : joiner.Light(8, 2);
    hostSide.join();
    if (!hostPlays) return "the host never played: " + host.run.person->Noted() + " " + ReadFile(host.run.err);
    if (!joinerThere) return "the joiner never reached its connection menu: " + joiner.run.person->Noted();
    bool found = false;
    const bool joinerPlays = joiner.JoinFromConnectionMenu(3, &found, first ? players[1] : std::string());
    if (!found) return "the joiner's menu never found the host's session";
    if (!joinerPlays) return "the joiner never played: " + joiner.run.person->Noted() + " " + ReadFile(joiner.run.err);
    return {};
}

} // namespace realtime
