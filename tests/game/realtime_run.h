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
#include "tests/support/sample_folder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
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


// A rectangle of a shot (clipped to it), kept as a shot of its own: what a look keeps of the
// screen when it is read after the looking is over.
inline Screenshot Crop(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, shot.width), y1 = std::min(y1, shot.height);
    Screenshot out;
    if (x1 <= x0 || y1 <= y0) return out;
    out.width = x1 - x0, out.height = y1 - y0;
    out.rgb.reserve(size_t(out.width) * size_t(out.height) * 3);
    for (int y = y0; y < y1; ++y)
        out.rgb.insert(out.rgb.end(), shot.At(x0, y), shot.At(x0, y) + size_t(out.width) * 3);
    return out;
}

// Whether two looks at a line of text show the same text: of the pixels that `ink` takes in
// either, at most `most` differ, by default at most one in fifty (the scene behind moving, a
// speck, does not count; a word more does). Two looks of no ink at all show the same nothing.
inline bool SameInk(const Screenshot& a, const Screenshot& b, bool (*ink)(const uint8_t*), long most = -1) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return false;
    size_t differ = 0, inked = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const bool ia = ink(a.At(x, y)), ib = ink(b.At(x, y));
            differ += ia != ib;
            inked += ia || ib;
        }
    if (most >= 0) return differ <= size_t(most);
    return differ * 50 <= inked;
}

// The pixels of a shot that `ink` takes.
inline int InkCount(const Screenshot& shot, bool (*ink)(const uint8_t*)) {
    int n = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        n += ink(&shot.rgb[i]);
    return n;
}

// Reads the looks a person keeps on a thread of its own while they go on looking, in the order
// they were taken: `read` reads one (OCR) and answers true once it found what the person looks
// for, after which nothing more is read. A look that `same` takes for the one read before it
// (the same words over a moving scene) is not read again. A look may carry a stamp (the game's
// clock when it was taken, say): the reader tells the stamp of the look it reads and how far
// through the looks it has gone.
class LookReader {
public:
    LookReader(std::function<bool(const Screenshot&)> read,
               std::function<bool(const Screenshot&, const Screenshot&)> same)
        : read_(std::move(read)), same_(std::move(same)), thread_([this] { Run(); }) {}
    ~LookReader() { Finish(); }

    void Add(Screenshot look, uint32_t stamp = 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({std::move(look), stamp});
        }
        wake_.notify_one();
    }
    bool Found() const { return found_; }
    // Reads what is left (until found) and stops; true when found.
    bool Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        return found_;
    }
    // The look read last (the one found, when found).
    const Screenshot& Last() const { return last_; }
    int Read() const { return reads_; }
    // The stamp of the look being read (within `read`) or read last.
    uint32_t Stamp() const { return stamp_; }
    // The stamp of the latest look gone through (read, or passed over as the same); from any
    // thread.
    uint32_t Through() const { return through_; }

private:
    void Run() {
        for (;;) {
            Stamped look;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
                if (queue_.empty() || found_) {
                    if (done_ || found_) return;
                    continue;
                }
                look = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!(reads_ > 0 && same_ && same_(last_, look.shot))) {
                last_ = std::move(look.shot);
                stamp_ = look.stamp;
                ++reads_;
                if (read_(last_)) found_ = true;
            }
            through_ = look.stamp;
        }
    }

    std::function<bool(const Screenshot&)> read_;
    std::function<bool(const Screenshot&, const Screenshot&)> same_;
    std::mutex mutex_;
    std::condition_variable wake_;
    struct Stamped {
        Screenshot shot;
        uint32_t stamp = 0;
    };
    std::deque<Stamped> queue_;
    bool done_ = false;
    std::atomic<bool> found_{false};
    Screenshot last_;
    uint32_t stamp_ = 0;
    std::atomic<uint32_t> through_{0};
    int reads_ = 0;
    std::thread thread_;
};

// The real program on a screen of its own of `width` x `height`, the display mode stored as the
// player's last choice in the configuration dialog, which the person confirms.
class RealTimeRun {
public:
    RealTimeRun(int width, int height)
        : server_((std::to_string(width) + "x" + std::to_string(height) + "x24").c_str()),
          tag_(width == 640 ? std::string() : std::to_string(width) + "-") {}
    ~RealTimeRun() {
        const bool failed = ::testing::Test::HasFailure() && !dir.empty();
        if (failed) {
            // The screen as the test left it, and the last look of each name the test took.
            Screenshot last;
            if (pid > 0 && GrabScreen(display, "root", &last)) WritePpm((dir / "shots" / "last.ppm").string(), last);
            for (const auto& [name, shot] : shots)
                WritePpm((dir / "shots" / (tag_ + name + ".ppm")).string(), shot);
            std::error_code ignored;
            for (const fs::path& file : keepAlso)
                fs::copy_file(file, dir / file.filename(), fs::copy_options::overwrite_existing, ignored);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            WaitFor(pid, 10);
        }
        programGuard.Release();
        if (failed) KeepIfFailed(dir, label);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // False (with a reason) when the run cannot be had here. `before`, when given, works on the
    // fresh folder (its sample data in data/) before the program starts.
    bool Start(std::string* why, const std::function<void(const fs::path& dir)>& before = {}) {
        if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
            return *why = "Xvfb or xdotool missing", false;
        if (!server_.Running()) return *why = "Xvfb did not start", false;
        // The server and the program end with the test's process, however it ends.
        serverGuard_.Watch(server_.Pid(), SIGTERM);
        display = server_.Display();
        char tmpl[] = "/tmp/marovant-realtime-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!SampleDataCopy((dir / "data").string())) return *why = "no sample folder", false;
        fs::create_directories(dir / "shots");
        if (label.empty()) label = "program-" + std::to_string(++Runs());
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
        if (AnswerConfigurationDialog(display, pid).empty())
            return *why = "the dialog never showed or never took Return: " + ReadFile(err), false;
        person = std::make_unique<Person>(display, states, Clock::now(), rates);
        // The person sees the program end: no wait on it after that.
        person->Follow([started = pid] { return ChildRuns(started); });
        return true;
    }

    void Shoot(const std::string& name) {
        // A look at most every tenth of a second of the real clock: a look costs little, and a
        // person waiting on the screen with looks taken flat out would take a core from the
        // program looked at.
        std::this_thread::sleep_until(lastShot_ + std::chrono::milliseconds(100));
        lastShot_ = Clock::now();
        Screenshot shot;
        if (!GrabScreen(display, "root", &shot)) return;
        WritePpm((kept / (tag_ + name + ".ppm")).string(), shot);
        shots[name] = shot;
    }

    // What OCR reads in a part of shot `name` (nothing when it was not shot).
    std::string Read(const std::string& name, int x0, int y0, int x1, int y1) {
        if (!shots.count(name)) return {};
        return ReadText(shots[name], x0, y0, x1, y1, kept, tag_ + name + "-read");
    }

    // Looks at the screen while the game's clock goes on `seconds` from now (the program's own
    // clock while the game stands still), a look at most every `everyMs` of the real clock, as
    // often as they can be had; each look is given to `look`, which keeps what it needs of it (a
    // crop, read after the looking is over, so that reading never makes the person miss the
    // screen's time) and answers true to end the looking early. With `gameOnly`, only the game's
    // clock counts (a level's load, during which it stands, does not eat the window). A program
    // that has stopped (Person::kStoppedS of the real clock without a sign) ends the looking. The
    // looks taken.
    int Watch(double seconds, int everyMs, const std::function<bool(const Screenshot&)>& look,
              bool gameOnly = false) {
        const uint32_t game0 = person->GameNow();
        Person::Since program(*person);
        int looks = 0;
        for (;;) {
            const Clock::time_point at = Clock::now();
            Screenshot shot;
            if (GrabScreen(display, "root", &shot)) {
                ++looks;
                if (look(shot)) return looks;
            }
            const uint32_t game = person->GameNow();
            const double ran = game != game0 ? (game - game0) / 1000.0
                               : gameOnly ? 0.0
                                          : std::min(program.Seconds(), program.Wall());
            // However slow the program, the looking goes on while it moves (its game's clock, when
            // only that counts); one that has stopped ends it.
            const double still = std::min(gameOnly ? person->GameStill() : person->Still(), program.Wall());
            if (ran >= seconds || still >= Person::kStoppedS || person->Ended()) return looks;
            std::this_thread::sleep_until(at + std::chrono::milliseconds(everyMs));
        }
    }

    // From the title through a new campaign and its opening to the console, a second after it
    // shows. `beforeConsole`, when given, runs while the opening plays (a person's hand on the
    // mouse, say).
    void ToTheConsole(const std::function<void()>& beforeConsole = {}) {
        // A start with a new machine's empty shader cache readies its draws behind the start-up
        // pictures, longer on a loaded machine: the person gives the title as long as the menus'
        // way to it (ReachMenus) does.
        // The title is shot a second on, before the Return.
        ASSERT_TRUE(ReachMenus(*person, 1.0, [this] { Shoot("title"); }))
            << "no title, or no main menu within seconds of Return on it: " << person->Noted() << "; " << ReadFile(err);
        person->Wait(0.8);
        Shoot("menu");
        ASSERT_TRUE(person->Choose(0, 2)) << "Play never lit";       // the new-game menu
        ASSERT_TRUE(person->Choose(17, 2)) << "a new game never lit"; // the profile menu
        ASSERT_TRUE(person->Look().menu == 7 || person->WaitFor([](const State& s) { return s.menu == 7; }, 30))
            << "no profile menu";
        person->Wait(0.5);
        Shoot("profile");
        ASSERT_TRUE(person->Choose(7, 5)) << "the profile's Done never lit"; // the campaign starts
        // The level loads, the opening plays and ends in the console.
        ASSERT_TRUE(person->WaitFor(Is(14, -1, -1), 80)) << "the campaign did not start";
        if (beforeConsole) beforeConsole();
        ASSERT_TRUE(person->WaitFor(Is(9, -1, 0), 80)) << "the opening never reached the console";
        person->Wait(1.0);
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
        const uint32_t briefing = person->ProgramNow();
        // Its first subtitle shows for the movie's first three seconds. The movie holds the
        // game's loop, so the log notes the briefing's mode only as the movie ends: the person
        // looks at the subtitle's box across the bottom until then, keeps what each look shows
        // there and reads the looks afterwards.
        const Clock::time_point wall0 = Clock::now();
        std::vector<Screenshot> lines;
        bool ended = false;
        while (!ended && Clock::now() - wall0 < std::chrono::seconds(300)) {
            const Clock::time_point at = Clock::now();
            Screenshot shot;
            if (GrabScreen(display, "root", &shot)) {
                if (lines.empty()) shots["briefing"] = shot;
                lines.push_back(Crop(shot, 0, shot.height - 130, shot.width, shot.height - 50));
            }
            for (const State& s : ReadStates(states))
                ended = ended || (s.mode == 11 && s.ms >= briefing);
            std::this_thread::sleep_until(at + std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(person->WaitFor([](const State& s) { return s.mode == 11; }, 85)) << "no briefing";
        ASSERT_TRUE(person->WaitFor(Is(9, -1, 0), 85)) << "the briefing never ended";
        // How long the movie held the game, on the program's clock: from the Return to its end.
        for (const State& s : ReadStates(states))
            if (s.mode == 11 && s.ms >= briefing && briefingSeconds == 0.0) briefingSeconds = (s.ms - briefing) / 1000.0;
        // The looks read in turn until one reads the first subtitle (one that shows what the
        // last read showed is not read again); the one read, or the last, is kept.
        const Screenshot* lastRead = nullptr;
        for (const Screenshot& line : lines) {
            if (lastRead && ShareChanged(*lastRead, line) < 0.001) continue;
            lastRead = &line;
            shots["briefing-line"] = line;
            subtitleRead = ReadText(line, 0, 0, line.width, line.height, kept, tag_ + "briefing-line-read");
            if (ReadsAs(subtitleRead, SampleBriefingLines(1)[0])) break;
        }
        if (shots.count("briefing-line"))
            WritePpm((kept / (tag_ + "briefing-line.ppm")).string(), shots["briefing-line"]);
        if (shots.count("briefing")) WritePpm((kept / (tag_ + "briefing.ppm")).string(), shots["briefing"]);
        person->Wait(0.8);
        Shoot("console-again");
        person->Press("Left", 400); // back to play
        person->Press("Return", 0);
        // The race's opening view and its opening messages (288, then 723 and 724, each some
        // five seconds): the first falls in the letterboxed view, which has no HUD. The person
        // looks twice a second for up to 22 s of the game's clock and keeps the bottom half of
        // each look, which is read beside the looking, so reading (slow on a loaded machine)
        // never makes them miss the messages' time.
        ASSERT_TRUE(person->WaitFor([](const State& s) { return s.mode != 9; }, 90)) << "the console stayed";
        LookReader reader(
            [&](const Screenshot& look) {
                messageText = ReadText(look, 0, 0, look.width, look.height, kept, tag_ + "message-read");
                for (uint32_t id : {288u, 723u, 724u})
                    if (ReadsAs(messageText, SampleWords(id))) return true;
                return false;
            },
            [](const Screenshot& a, const Screenshot& b) { return ShareChanged(a, b) < 0.001; });
        Watch(22.0, 500, [&](const Screenshot& shot) {
            reader.Add(Crop(shot, 0, shot.height / 2, shot.width, shot.height));
            return reader.Found();
        });
        messageRead = reader.Finish();
        if (reader.Read() > 0) shots["message"] = reader.Last();
        // Only the look that was read (or the last) is kept beside the shots.
        if (shots.count("message")) WritePpm((kept / (tag_ + "message.ppm")).string(), shots["message"]);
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
        EXPECT_TRUE(ReadsAs(subtitleRead, SampleBriefingLines(1)[0]))
            << "the briefing's first subtitle not read in: " << subtitleRead;
        EXPECT_GE(briefingSeconds, double(kSampleBriefingLines) * kSampleBriefingLine - 1.0)
            << "the briefing did not play for its length";
        EXPECT_TRUE(messageRead) << "none of the race's opening messages read in: " << messageText;
    }

    static std::function<bool(const State&)> Is(int mode, int sequence, int menus) {
        return [=](const State& s) {
            return (mode < 0 || s.mode == mode) && (sequence < 0 || s.sequence == sequence) &&
                   (menus < 0 || (menus ? s.menuDepth > 0 : s.menuDepth == 0));
        };
    }

    std::string display, err;
    // The name a failed test keeps this run's folder by (its role in a match, say), and the
    // test's own records of the run kept with it.
    std::string label;
    std::vector<fs::path> keepAlso;
    fs::path dir, kept, states, rates;
    pid_t pid = -1;
    std::unique_ptr<Person> person;
    // Released by whoever ends the program and waits for it.
    OrphanGuard programGuard;
    std::map<std::string, Screenshot> shots;
    double briefingSeconds = 0.0;
    bool messageRead = false;
    // What was read of the briefing's subtitle box and of the race's opening messages.
    std::string subtitleRead, messageText;

private:
    static int& Runs() {
        static int runs = 0;
        return runs;
    }

    XvfbServer server_;
    OrphanGuard serverGuard_;
    std::string tag_;
    Clock::time_point lastShot_{};
};

// Fewer pixels of ink than a letter has: two looks of a line that differ by more show more of it.
inline constexpr long kLetterInk = 10;

// Reads one of `texts` whole in the part of the screen `crop` keeps, looking twice a second for
// up to `seconds` of the game's clock (the looks read beside the looking; a look is read again
// once a letter's ink more shows, as the HUD reveals a line a letter at a time; with no `ink`,
// once the part changes at all); the last read in `*last`. The look read last is kept as
// realtime/1024-`name`.ppm. False at once when a text is empty (words the sample lacks).
inline bool ReadOnScreen(RealTimeRun& run, const std::vector<std::string>& texts, double seconds,
                         const std::function<Screenshot(const Screenshot&)>& crop,
                         bool (*ink)(const uint8_t*), const std::string& name, std::string* last) {
    if (texts.empty() || std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); }))
        return false;
    const fs::path kept = run.kept / ("1024-" + name + "-read.ppm");
    LookReader reader(
        [&](const Screenshot& part) {
            *last = ink ? ocr::ReadPart(part, 0, 0, part.width, part.height, kept, ink)
                        : ocr::ReadPart(part, 0, 0, part.width, part.height, kept);
            return std::any_of(texts.begin(), texts.end(),
                               [&](const std::string& w) { return ocr::ReadsWhole(*last, w); });
        },
        [ink](const Screenshot& a, const Screenshot& b) {
            return ink ? SameInk(a, b, ink, kLetterInk) : ShareChanged(a, b) < 0.001;
        });
    run.Watch(
        seconds, 500,
        [&](const Screenshot& shot) {
            reader.Add(crop(shot));
            return reader.Found();
        },
        true);
    const bool found = reader.Finish();
    if (reader.Read() > 0) WritePpm((run.kept / ("1024-" + name + ".ppm")).string(), reader.Last());
    return found;
}

} // namespace realtime
