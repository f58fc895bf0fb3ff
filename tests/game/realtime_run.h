// Header-only: the real program on a fresh sample folder on an X display of its own (Xvfb, no
// window manager) with a person at it, for the real-time tests: shots of the window kept under
// the test's working folder in realtime/, and what OCR reads in them.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "tests/game/ocr_words.h"
#include "tests/game/program_runner.h"
#include "tests/game/realtime_person.h"
#include "tests/support/orphan_guard.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/briefings.h"
#include "tools/sampledata/sampledata.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace realtime {
using namespace program_runner;
using ocr::ReadsAs;

// The text tesseract reads in a rectangle of a shot, kept beside the shots as `name`.ppm.
inline std::string ReadText(const Screenshot& shot, int x0, int y0, int x1, int y1, const fs::path& kept,
                     const std::string& name) {
    return ocr::ReadPart(shot, x0, y0, x1, y1, kept / (name + ".ppm"));
}

// The sample's text of id `id`.
inline std::string SampleWords(uint32_t id) {
    return SampleMissionText(id);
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
        programGuard.Release();
        if (!dir.empty()) fs::remove_all(dir);
    }

    // False (with a reason) when the run cannot be had here. `before`, when given, works on the
    // fresh folder (its sample data in data/) before the program starts.
    bool Start(std::string* why, const std::function<void(const fs::path& dir)>& before = {}) {
        if (std::system("{ command -v Xvfb && command -v xdotool && command -v xwd; } >/dev/null 2>&1"))
            return *why = "Xvfb, xdotool or xwd missing", false;
        if (!server_.Running()) return *why = "Xvfb did not start", false;
        // The server and the program end with the test's process, however it ends.
        serverGuard_.Watch(server_.Pid(), SIGTERM);
        display = server_.Display();
        char tmpl[] = "/tmp/marovant-realtime-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!SampleDataWrite((dir / "data").string())) return *why = "no sample folder", false;
        kept = fs::current_path() / "realtime";
        fs::create_directories(kept);
        if (before) {
            before(dir);
            if (::testing::Test::HasFatalFailure()) return *why = "the folder was not made ready", false;
        }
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
        programGuard.Watch(pid, SIGKILL);
        if (AnswerConfigurationDialog(display).empty())
            return *why = "the dialog never showed or never took Return: " + ReadFile(err), false;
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

    // From the title through a new campaign and its opening to the console, a second after it
    // shows. `beforeConsole`, when given, runs while the opening plays (a person's hand on the
    // mouse, say).
    void ToTheConsole(const std::function<void()>& beforeConsole = {}) {
        ASSERT_TRUE(person->WaitFor(Is(7, 8, 0), 60)) << "no title: " << ReadFile(err);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Shoot("title");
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
        if (beforeConsole) beforeConsole();
        ASSERT_TRUE(person->WaitFor(Is(9, -1, 0), 80)) << "the opening never reached the console";
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    // From the title to the console; the briefing, shot while its first subtitle shows; the
    // console again; back to play, shot while the race's opening messages show; then play.
    // Shots: console, briefing, console-again, message.
    void ToTheRace() {
        ToTheConsole();
        if (::testing::Test::HasFatalFailure()) return;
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
    // Released by whoever ends the program and waits for it.
    OrphanGuard programGuard;
    std::map<std::string, Screenshot> shots;
    double briefingSeconds = 0.0;
    bool messageRead = false;

private:
    XvfbServer server_;
    OrphanGuard serverGuard_;
    std::string tag_;
};

} // namespace realtime
