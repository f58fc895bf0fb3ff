// Matches over loopback, each program driven through the menus by a key script while its session
// answers are recorded. Two players: the joiner comes into play out of the host's reach, swims to
// it and fires until the host sinks (frag limit 1), and both go back through their titles to their
// menus; the host's script is ended by a signal once the joiner has gone and its menus show. Each recording then replays alone, without a network, and must end as its
// live run ended, the same in two runs; the joiner's also as stored beside the replays
// (tests/replays/match_joiner.hash, rewritten with MAROVANT_UPDATE_REPLAY_HASHES=1). Three
// players: a late joiner, a joiner killed outright and the host quitting from its menu.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/ocr_words.h"
#include "tests/game/program_runner.h"
#include "tests/support/input_script.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace net_replay_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;

constexpr uint8_t kReturn = 0x1C, kDown = 0x50, kSpace = 0x39, kEscape = 0x01, kW = 0x11;
constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkSpace = 0x20, kVkEscape = 0x1B, kVkW = 0x57;

struct Machine {
    const char* name;
    fs::path dir;
    pid_t pid = -1;
};

// The game's settings file with the player's name and frag limit.
// A settings file's number: its four bytes, lowest first, in hexadecimal.
std::string Dword(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%02X%02X%02X%02X", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF,
                  v >> 24);
    return b;
}

void WriteSettings(const fs::path& config, const std::string& name, int fragLimit) {
    fs::create_directories(config / "marovant");
    std::string hex;
    for (unsigned char c : name + '\0') {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", c);
        hex += b;
    }
    std::ofstream(config / "marovant" / "settings.reg")
        << "[HKCU\\Software\\Halvern Studios\\Marovant]\n"
        << "FragLimit=4:" << Dword(uint32_t(fragLimit)) << "\n"
        << "NetworkName=1:" << hex << "\n";
}

void WriteScript(const fs::path& file, const InputScript& script) {
    std::vector<uint8_t> bytes = WriteInputScript(script);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Starts the program on a fresh sample folder in `dir`: replaying `input`, and when `record` is
// given, live on the session port with everything it got recorded there.
pid_t Launch(const fs::path& dir, const std::string& name, const fs::path& input,
             const fs::path& record, uint16_t port, const char* run, int fragLimit = 1,
             const std::string& display = std::string(), const std::string& shotTimes = std::string()) {
    fs::remove_all(dir / "data");
    fs::remove_all(dir / "config");
    if (!SampleDataCopy((dir / "data").string())) return -1;
    WriteSettings(dir / "config", name, fragLimit);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("MAROVANT_REPLAY_INPUT", input.c_str(), 1);
    if (!record.empty()) setenv("MAROVANT_RECORD_INPUT", record.c_str(), 1);
    if (port) setenv("MAROVANT_SESSION_PORT", std::to_string(port).c_str(), 1);
    setenv("MAROVANT_STATE_HASH", (dir / (std::string(run) + ".state")).c_str(), 1);
    setenv("MAROVANT_STATE_LOG", (dir / (std::string(run) + ".modes")).c_str(), 1);
    // In a real window on an X display, its picture shot at the given clock times.
    if (!display.empty()) {
        fs::create_directories(dir / "shots");
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("MAROVANT_WINDOW_SHOTS", (dir / "shots").c_str(), 1);
        setenv("MAROVANT_WINDOW_SHOT_TIMES", shotTimes.c_str(), 1);
    }
    pid_t pid = Start((dir / (std::string(run) + ".err")).string(), (dir / "data").string());
    for (const char* v : {"MAROVANT_REPLAY_INPUT", "MAROVANT_RECORD_INPUT", "MAROVANT_SESSION_PORT",
                          "MAROVANT_STATE_HASH", "MAROVANT_STATE_LOG", "MAROVANT_WINDOW_SHOTS",
                          "MAROVANT_WINDOW_SHOT_TIMES", "DISPLAY"})
        unsetenv(v);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return pid;
}

// The modes a program's mode log ("<ms> <mode> <sequence> <menu depth>" a line) went through.
std::vector<int> ModesLogged(const fs::path& log) {
    std::ifstream in(log);
    std::vector<int> modes;
    std::string line;
    // A last line still being written (no newline yet) is left for the next read.
    while (std::getline(in, line) && !in.eof()) {
        std::istringstream fields(line);
        unsigned ms = 0;
        int mode = -1;
        if (fields >> ms >> mode) modes.push_back(mode);
    }
    return modes;
}

// One screen a program's mode log noted: "<ms> <mode> <sequence> <menu depth> <menu> <item>".
struct Screen {
    int mode = -1, sequence = -1, menu = -1;
};

std::vector<Screen> ScreensLogged(const fs::path& log) {
    std::ifstream in(log);
    std::vector<Screen> out;
    for (std::string line; std::getline(in, line) && !in.eof();) {
        unsigned ms = 0;
        int depth = 0;
        Screen s;
        if (std::sscanf(line.c_str(), "%u %d %d %d %d", &ms, &s.mode, &s.sequence, &depth, &s.menu) >= 4)
            out.push_back(s);
    }
    return out;
}

// Whether a program went from play (mode 0) through its title (mode 7, sequence 8) to its menus
// open on `form`, and then, when `then` is given, on to menu `then`: the way back from a match.
bool BackThroughTheTitle(const std::vector<Screen>& seen, int form, int then = -1) {
    const int want[4][3] = {{0, -1, -1}, {7, 8, -1}, {8, 7, form}, {8, 7, then}};
    const int steps = then < 0 ? 3 : 4;
    int at = 0;
    for (const Screen& s : seen)
        if (at < steps && s.mode == want[at][0] && (want[at][1] < 0 || s.sequence == want[at][1]) &&
            (want[at][2] < 0 || s.menu == want[at][2]))
            ++at;
    return at == steps;
}

// The clock (ms) of a program's latest line in its mode log: its play writes one each second at
// least (the craft's line, the game's clock), so it is no more than a second behind the program.
uint32_t LastLoggedMs(const fs::path& log) {
    std::ifstream in(log);
    uint32_t last = 0;
    // A last line still being written would read short.
    for (std::string line; std::getline(in, line) && !in.eof();) {
        unsigned ms = 0;
        if (std::sscanf(line.c_str(), "%u", &ms) == 1) last = ms;
    }
    return last;
}

// Seconds of the real clock after which a program that writes nothing more has stopped: a
// program slowed by a loaded machine still writes within that (a level's load the longest).
constexpr int kStoppedS = 180;

// The bytes written so far to a program's logs.
uintmax_t Written(const std::vector<fs::path>& logs) {
    uintmax_t total = 0;
    for (const fs::path& log : logs) {
        std::error_code error;
        const uintmax_t size = fs::file_size(log, error);
        if (!error) total += size;
    }
    return total;
}

// Waits until the modes a program's mode log went through satisfy `want`: the program's own word
// of where it is, not a guess at its speed. `limitS` is measured on the program's own clock, the
// times of its lines (a scripted run's clock, which goes on frame by frame, slower on a loaded
// machine); a program that has stopped writing (kStoppedS) ends the wait too. False when either
// runs out.
bool WaitForModes(const fs::path& log, const std::function<bool(const std::vector<int>&)>& want, int limitS) {
    uint32_t from = LastLoggedMs(log);
    uintmax_t size = Written({log});
    auto wrote = std::chrono::steady_clock::now();
    while (!want(ModesLogged(log))) {
        const uint32_t at = LastLoggedMs(log);
        if (!from) from = at;
        if (from && at > from && at - from >= uint32_t(limitS) * 1000u) return false;
        if (const uintmax_t now = Written({log}); now != size) size = now, wrote = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - wrote >= std::chrono::seconds(kStoppedS)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Whether process `pid`, a child of this one, still runs (it is not reaped).
bool Runs(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Waits until the host's mode log shows it has left its menus for its level (sequence 9): its
// session is open, and a joiner started now finds it. A host that cannot open it says why on its
// standard error and keeps its form; that, a host that ended, or one that has stopped writing
// fails with what it said.
::testing::AssertionResult HostOpened(pid_t host, const fs::path& dir, const char* run = "live") {
    const fs::path modes = dir / (std::string(run) + ".modes"), err = dir / (std::string(run) + ".err");
    uintmax_t size = Written({modes, err});
    auto wrote = std::chrono::steady_clock::now();
    for (;;) {
        std::ifstream in(modes);
        for (std::string line; std::getline(in, line) && !in.eof();) {
            unsigned ms = 0;
            int mode = -1, sequence = -1, depth = -1;
            if (std::sscanf(line.c_str(), "%u %d %d %d", &ms, &mode, &sequence, &depth) == 4 && sequence == 9)
                return ::testing::AssertionSuccess();
        }
        const std::string said = ReadFile(err.string());
        if (said.find("cannot host") != std::string::npos || !Runs(host))
            return ::testing::AssertionFailure() << "the host did not open its session: " << said;
        if (const uintmax_t now = Written({modes, err}); now != size) size = now, wrote = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - wrote >= std::chrono::seconds(kStoppedS))
            return ::testing::AssertionFailure() << "the host stopped before it opened its session: " << said;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool Reached(const std::vector<int>& modes, int mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}
bool Now(const std::vector<int>& modes, int mode) {
    return !modes.empty() && modes.back() == mode;
}

struct State {
    std::string hash, summary;
};

State ReadState(const fs::path& file) {
    State s;
    std::ifstream in(file);
    std::getline(in, s.hash);
    std::getline(in, s.summary);
    return s;
}

// From the title to the multiplayer menu's Host or Join, over TCP/IP (the address left empty:
// this machine). The host starts the sample level with its settings' name and frag limit; the
// joiner joins the first session it finds.
// Returns the first frame of play.
uint32_t ToSession(InputScript& s, bool host) {
    s.Press(200, kReturn, kVkReturn);       // the title gives the main menu
    s.Press(230, kDown, kVkDown, 3, true);  // Load game
    s.Press(245, kDown, kVkDown, 3, true);  // Multiplayer
    s.Press(270, kReturn, kVkReturn);
    if (!host) s.Press(285, kDown, kVkDown, 3, true); // Join
    s.Press(300, kReturn, kVkReturn);
    s.Press(330, kReturn, kVkReturn);       // TCP/IP
    if (host) {
        // Name, frag limit, session, level, game type: to Start.
        for (int i = 0; i < 5; ++i) s.Press(360 + 15 * uint32_t(i), kDown, kVkDown, 3, true);
        s.Press(450, kReturn, kVkReturn);
        return 480;
    }
    // Name, the session list, game type: to Join once the look for sessions has answered.
    for (int i = 0; i < 3; ++i) s.Press(380 + 15 * uint32_t(i), kDown, kVkDown, 3, true);
    s.Press(440, kReturn, kVkReturn);
    return 480;
}

// The frames after the start of play at which the joiner's script presses Return on the title
// and Escape on the join form, the match over.
constexpr uint32_t kTitleReturn = 1210, kFormEscape = 1310;

InputScript MatchScript(bool host) {
    InputScript s;
    const uint32_t play = ToSession(s, host);
    if (host) {
        s.frames = 6000; // longer than the match and the way back to the menus: the test's signal ends it first
        return s;
    }
    // In play, looking across the level's middle at the host 96 units off, out of reach: swim
    // toward it for 14 s (about 5.5 units a second) to some 20 units from it, within the
    // 30 units a shot at a remote craft counts over, and fire until it sinks.
    s.Press(play, kW, kVkW, 420);
    for (uint32_t f = play + 360; f < play + 820; f += 8) s.Press(f, kSpace, kVkSpace, 4);
    // The end-of-game table stands 8 s (240 frames) after the sinking, then the title comes back,
    // its cut-scene running far longer than the sinking's spread: Return on it gives the menus,
    // on the join form, and Escape there the connection menu.
    s.Press(play + kTitleReturn, kReturn, kVkReturn);
    s.Press(play + kFormEscape, kEscape, kVkEscape);
    s.frames = play + kFormEscape + 70;
    return s;
}

TEST(NetReplay, TwoPlayersToTheFragLimitReplayAlone) {
    char tmpl[] = "/tmp/marovant-match-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    WriteScript(dir / "host.script", MatchScript(true));
    WriteScript(dir / "joiner.script", MatchScript(false));
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    fs::create_directories(dir / "host");
    fs::create_directories(dir / "joiner");
    pid_t host = Launch(dir / "host", "HOST", dir / "host.script", dir / "host.rec", port, "live");
    ASSERT_GT(host, 0);
    ASSERT_TRUE(HostOpened(host, dir / "host"));
    pid_t joiner = Launch(dir / "joiner", "JOINER", dir / "joiner.script", dir / "joiner.rec", port, "live");
    EXPECT_EQ(WaitWhileWriting(joiner, {dir / "joiner" / "live.modes"}), 0);
    // The host plays on until the joiner has gone and the game over has taken it back through
    // its title, which it lets run out, to its menus on the host form (its mode log says so); a
    // signal ends its script there (its recording holds where, so its replay ends there too).
    const fs::path hostModes = dir / "host" / "live.modes";
    WaitForModes(hostModes, [&](const std::vector<int>&) { return BackThroughTheTitle(ScreensLogged(hostModes), 20); }, 240);
    kill(host, SIGTERM);
    EXPECT_EQ(WaitFor(host, 60), 0);
    // The frag limit ends the game for both: each goes back through its title to its menus, on
    // the form of its role, and the joiner's take its keys (Return on the title, Escape on the
    // form).
    EXPECT_TRUE(BackThroughTheTitle(ScreensLogged(hostModes), 20)) << ReadFile(hostModes.string());
    const fs::path joinerModes = dir / "joiner" / "live.modes";
    EXPECT_TRUE(BackThroughTheTitle(ScreensLogged(joinerModes), 21, 8)) << ReadFile(joinerModes.string());
    for (const char* m : {"host", "joiner"})
        EXPECT_EQ(ReadState(dir / m / "live.state").summary.rfind("mode 8 ", 0), 0u)
            << m << ": " << ReadState(dir / m / "live.state").summary;
    // Both end in the menus after the game over, whenever the frag came. The joiner's script ends
    // it: its live state is the one stored beside the replays (MAROVANT_UPDATE_REPLAY_HASHES=1
    // writes it instead). The host's ends where the test's signal finds it, after the joiner has
    // gone and what reached it over the network by then, which a loaded machine changes; its
    // replays below must still end where its live run ended.
    for (const char* m : {"joiner"}) {
        const State live = ReadState(dir / m / "live.state");
        const fs::path stored = fs::path(MAROVANT_REPLAY_DIR) / (std::string("match_") + m + ".hash");
        if (getenv("MAROVANT_UPDATE_REPLAY_HASHES")) {
            std::ofstream(stored) << live.hash << "\n";
        } else {
            std::string want;
            std::getline(std::ifstream(stored), want);
            EXPECT_EQ(live.hash, want) << m << " ends the match differently from " << stored << " ("
                                       << live.summary << ")";
        }
    }
    // Each recording replays alone, with no network, to the state its live run ended in, twice;
    // the host's and the joiner's replays run side by side.
    const char* const machines[2] = {"host", "joiner"};
    for (const char* m : machines)
        ASSERT_EQ(ReadState(dir / m / "live.state").hash.size(), 16u) << m;
    for (const char* run : {"replay1", "replay2"}) {
        pid_t pids[2];
        for (int i = 0; i < 2; ++i) {
            const std::string m = machines[i];
            pids[i] = Launch(dir / m, i == 0 ? "HOST" : "JOINER", dir / (m + ".rec"), fs::path(), 0, run);
            ASSERT_GT(pids[i], 0);
        }
        for (int i = 0; i < 2; ++i) {
            const char* m = machines[i];
            EXPECT_EQ(WaitWhileWriting(pids[i], {dir / m / (std::string(run) + ".modes")}), 0) << m;
            const std::string errors = ReadFile((dir / m / (std::string(run) + ".err")).string());
            EXPECT_EQ(errors.find("out of step"), std::string::npos) << errors;
            const State live = ReadState(dir / m / "live.state");
            const State replay = ReadState(dir / m / (std::string(run) + ".state"));
            EXPECT_EQ(replay.hash, live.hash) << m << "\n" << replay.summary << "\n" << live.summary;
        }
    }
}

// Programs still running when a test stops early are killed and reaped.
struct Children {
    pid_t pids[3] = {-1, -1, -1};
    ~Children() {
        for (pid_t p : pids)
            if (p > 0) WaitFor(p, 0);
    }
};

// The multiplayer pickups and spawn points a program's state file lists, with their counts.
std::map<int, int> NetObjectTypes(const fs::path& file) {
    return StateFileTypes(file, 439, 460);
}

// An honest match in the sample's multiplayer level (frag limit 9: nothing ends it): the joiner
// plays 30 s and leaves. The joiner holds the host's pickups and spawn points, each as often as
// the host does, and neither program showed a box.
TEST(NetReplay, AJoinerMakesTheHostsPickupsAndSpawnPoints) {
    char tmpl[] = "/tmp/marovant-pickups-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    InputScript host, joiner;
    ToSession(host, true);
    host.frames = 6000; // ended by a signal once the joiner has gone
    const uint32_t play = ToSession(joiner, false);
    joiner.frames = play + 900;
    for (const auto& [name, script] : {std::pair{"host", &host}, {"joiner", &joiner}}) {
        WriteScript(dir / (std::string(name) + ".script"), *script);
        fs::create_directories(dir / name);
    }
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Children children;
    children.pids[0] = Launch(dir / "host", "HOST", dir / "host.script", dir / "host.rec", port, "live", 9);
    ASSERT_GT(children.pids[0], 0);
    ASSERT_TRUE(HostOpened(children.pids[0], dir / "host"));
    children.pids[1] = Launch(dir / "joiner", "JOINER", dir / "joiner.script", dir / "joiner.rec", port, "live", 9);
    ASSERT_GT(children.pids[1], 0);
    EXPECT_EQ(WaitWhileWriting(children.pids[1], {dir / "joiner" / "live.modes"}), 0);
    children.pids[1] = -1;
    kill(children.pids[0], SIGTERM);
    EXPECT_EQ(WaitFor(children.pids[0], 60), 0);
    children.pids[0] = -1;
    for (const char* m : {"host", "joiner"}) {
        const std::string errors = ReadFile((dir / m / "live.err").string());
        EXPECT_EQ(errors.find("Nothing to create"), std::string::npos) << m << ": " << errors;
    }
    const std::map<int, int> hostTypes = NetObjectTypes(dir / "host" / "live.state");
    const std::map<int, int> joinerTypes = NetObjectTypes(dir / "joiner" / "live.state");
    ASSERT_FALSE(hostTypes.empty()) << "the host holds no pickups";
    EXPECT_EQ(joinerTypes, hostTypes)
        << "the joiner ended in " << ReadState(dir / "joiner" / "live.state").summary;
}

// Three programs, frag limit 9 so that no frag ends the game: the host and a first joiner
// play; a late joiner joins the running match and fires; the first joiner is killed outright
// (SIGKILL) and the others play on; then the host quits from its in-game menu (Escape, Quit,
// Yes) and the late joiner is told the session closed and goes back through its title to its
// menus.
TEST(NetReplay, ALateJoinerPlaysOnPastAKilledOneUntilTheHostQuits) {
    char tmpl[] = "/tmp/marovant-three-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    // The host's frame (33 ms each) of Escape: about 145 s on, which leaves the joiners, one
    // after the other, time to reach play first (each about 16 s through its menus on an idle
    // machine; on two loaded cores the second played 76 s after the host started). The wait costs
    // little: the programs then idle in play.
    constexpr uint32_t kQuit = 4400;
    InputScript host, first, late;
    ToSession(host, true);
    host.Press(kQuit, kEscape, kVkEscape);
    host.Press(kQuit + 20, kDown, kVkDown, 3, true);
    host.Press(kQuit + 35, kDown, kVkDown, 3, true);
    host.Press(kQuit + 50, kReturn, kVkReturn); // Quit
    host.Press(kQuit + 70, kDown, kVkDown, 3, true);
    host.Press(kQuit + 85, kReturn, kVkReturn); // Yes
    host.frames = kQuit + 200;
    ToSession(first, false);
    first.frames = kQuit + 600; // killed long before
    const uint32_t play = ToSession(late, false);
    for (uint32_t f = play + 30; f < play + 240; f += 10) late.Press(f, kSpace, kVkSpace, 4);
    late.frames = kQuit + 2400; // ended by a signal once its menus show after the host has gone
    for (const auto& [name, script] :
         {std::pair{"host", &host}, {"first", &first}, {"late", &late}}) {
        WriteScript(dir / (std::string(name) + ".script"), *script);
        fs::create_directories(dir / name);
    }
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    auto start = [&](const char* m, const char* player) {
        return Launch(dir / m, player, dir / (std::string(m) + ".script"),
                      dir / (std::string(m) + ".rec"), port, "live", 9);
    };
    Children children;
    pid_t& hostPid = children.pids[0];
    pid_t& firstPid = children.pids[1];
    pid_t& latePid = children.pids[2];
    hostPid = start("host", "HOST");
    ASSERT_GT(hostPid, 0);
    ASSERT_TRUE(HostOpened(hostPid, dir / "host"));
    firstPid = start("first", "FIRST");
    ASSERT_GT(firstPid, 0);
    // The late joiner starts once the first plays (its mode log shows play, mode 0).
    const auto plays = [](const std::vector<int>& m) { return Reached(m, 0); };
    ASSERT_TRUE(WaitForModes(dir / "first" / "live.modes", plays, 240)) << "the first joiner never played";
    latePid = start("late", "LATE");
    ASSERT_GT(latePid, 0);
    // The first is killed once the late joiner plays, more than the session's 5 s peer time-out
    // before the host quits on its own clock (which never runs ahead of the real clock).
    ASSERT_TRUE(WaitForModes(dir / "late" / "live.modes", plays, 240)) << "the late joiner never played";
    EXPECT_EQ(waitpid(firstPid, nullptr, WNOHANG), 0) << "the first joiner ended before its kill";
    kill(firstPid, SIGKILL);
    waitpid(std::exchange(firstPid, -1), nullptr, 0);
    uint32_t quitMs = host.startMs;
    for (uint32_t f = 0; f < kQuit; ++f)
        quitMs += host.FrameMs(f);
    const uint32_t hostMs = LastLoggedMs(dir / "host" / "live.modes");
    EXPECT_GT(int64_t(quitMs) - int64_t(hostMs), 6000)
        << "the first joiner was killed " << (int64_t(quitMs) - int64_t(hostMs)) / 1000.0
        << " s of the host's clock before its quit: the peer time-out may not have passed in play";
    EXPECT_EQ(WaitWhileWriting(std::exchange(hostPid, -1), {dir / "host" / "live.modes"}), 0);
    // The late joiner's script is ended by a signal once its mode log shows it back through its
    // title, which it lets run out, in its menus on the join form, or after two minutes (its
    // state is written as it closes, and tells which).
    const fs::path lateModes = dir / "late" / "live.modes";
    WaitForModes(lateModes, [&](const std::vector<int>&) { return BackThroughTheTitle(ScreensLogged(lateModes), 21); }, 120);
    kill(latePid, SIGTERM);
    const std::vector<int> lateModesSeen = ModesLogged(lateModes);
    EXPECT_NE(std::find(lateModesSeen.begin(), lateModesSeen.end(), 0), lateModesSeen.end())
        << "the late joiner never played";
    EXPECT_EQ(WaitFor(std::exchange(latePid, -1), 60), 0);
    for (const char* m : {"host", "late"}) {
        const std::string errors = ReadFile((dir / m / "live.err").string());
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << m << ": " << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << m << ": " << errors;
    }
    // The host is back at the front end (mode 8). The late joiner, in the match since it joined
    // it, is told the session closed and goes back through its title to its menus, on the join
    // form (mode 8): no frag limit was reached, and without the host's word it would still be in
    // play.
    const State hostEnd = ReadState(dir / "host" / "live.state");
    EXPECT_EQ(hostEnd.summary.rfind("mode 8 ", 0), 0u) << hostEnd.summary;
    EXPECT_TRUE(BackThroughTheTitle(ScreensLogged(lateModes), 21)) << ReadFile(lateModes.string());
    const State lateEnd = ReadState(dir / "late" / "live.state");
    EXPECT_EQ(lateEnd.summary.rfind("mode 8 ", 0), 0u) << lateEnd.summary;
}

// The mean of each pixel's brightest channel over the sand both views show: the lower middle
// of the picture, below the HUD's text and beside its gauges.
double SandBrightness(const Screenshot& shot) {
    double sum = 0.0;
    int n = 0;
    for (int y = shot.height * 80 / 100; y < shot.height * 95 / 100; ++y)
        for (int x = shot.width * 20 / 100; x < shot.width * 80 / 100; ++x, ++n) {
            const uint8_t* p = shot.At(x, y);
            sum += std::max({p[0], p[1], p[2]});
        }
    return n ? sum / n : 0.0;
}

// The match above in real windows, each program on an X display of its own: a moment into play
// the host, down by the sand, sees it about as brightly lit as the joiner at its own spawn point
// across the level does, and after the match the joiner's window shows its join form. The views
// are kept under screenshots/.
TEST(NetReplay, BothViewsOfAMatchAreLitAlike) {
    if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
        FAIL() << "Xvfb or xdotool missing";
    XvfbServer hostScreen("1024x768x24"), joinerScreen("1024x768x24");
    if (!hostScreen.Running() || !joinerScreen.Running()) FAIL() << "Xvfb did not start";
    char tmpl[] = "/tmp/marovant-views-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    const InputScript scripts[2] = {MatchScript(true), MatchScript(false)};
    const char* const machines[2] = {"host", "joiner"};
    const std::string displays[2] = {hostScreen.Display(), joinerScreen.Display()};
    // Shots every 20 frames from the start of play on; each machine's view is taken a second
    // into its play, as its mode log tells.
    std::vector<uint32_t> times[2];
    size_t formShot = 0; // the joiner's shot of its menus after the match
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Children children;
    for (int i = 0; i < 2; ++i) {
        const std::string m = machines[i];
        WriteScript(dir / (m + ".script"), scripts[i]);
        fs::create_directories(dir / m);
        uint32_t ms = scripts[i].startMs;
        std::string list;
        for (uint32_t f = 0; f < scripts[i].frames; ++f) {
            const bool form = i == 1 && f == 480 + kFormEscape - 30; // the join form, before Escape
            if ((f >= 480 && f <= 1000 && f % 20 == 0) || form) {
                if (form) formShot = times[i].size();
                times[i].push_back(ms);
                if (!list.empty()) list += ',';
                list += std::to_string(ms);
            }
            ms += scripts[i].FrameMs(f);
        }
        children.pids[i] = Launch(dir / m, i == 0 ? "HOST" : "JOINER", dir / (m + ".script"),
                                  dir / (m + ".rec"), port, "live", 1, displays[i], list);
        ASSERT_GT(children.pids[i], 0);
        ASSERT_FALSE(AnswerConfigurationDialog(displays[i], children.pids[i]).empty())
            << m << ": no dialog, or it never took Return";
        if (i == 0) {
            ASSERT_TRUE(HostOpened(children.pids[0], dir / "host"));
        }
    }
    EXPECT_EQ(WaitWhileWriting(std::exchange(children.pids[1], -1), {dir / "joiner" / "live.modes"}), 0);
    // The host's play ends with the game over (back in the menus, mode 7), all its shots taken.
    WaitForModes(dir / "host" / "live.modes", [](const std::vector<int>& m) { return Now(m, 7); }, 120);
    kill(children.pids[0], SIGTERM);
    EXPECT_EQ(WaitFor(std::exchange(children.pids[0], -1), 60), 0);

    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    Screenshot views[2];
    for (int i = 0; i < 2; ++i) {
        const std::string m = machines[i];
        // "<ms> <mode> ..." lines: play (mode 0) from its first line to the next change.
        std::ifstream log(dir / m / "live.modes");
        uint32_t playFrom = 0, playTo = UINT32_MAX;
        for (std::string line; std::getline(log, line);) {
            unsigned at = 0;
            int mode = -1;
            if (std::sscanf(line.c_str(), "%u %d", &at, &mode) != 2) continue;
            if (mode == 0 && !playFrom) playFrom = at;
            else if (mode != 0 && playFrom && playTo == UINT32_MAX) playTo = at;
        }
        ASSERT_NE(playFrom, 0u) << m << " never played";
        size_t shot = 0;
        while (shot < times[i].size() && times[i][shot] < playFrom + 1000)
            ++shot;
        ASSERT_TRUE(shot < times[i].size() && times[i][shot] < playTo) << m << " played too briefly";
        ASSERT_TRUE(ReadPpm((dir / m / "shots" / ("shot-" + std::to_string(shot) + ".ppm")).string(),
                            &views[i]))
            << m << " not shot";
        WritePpm((kept / ("match_" + m + "_view.ppm")).string(), views[i]);
    }
    const double host = SandBrightness(views[0]), joiner = SandBrightness(views[1]);
    EXPECT_GT(joiner, 40.0);
    EXPECT_GT(host, 0.85 * joiner) << "host " << host << ", joiner " << joiner;
    // After the match the joiner's window shows its menus again, on the join form.
    Screenshot menus;
    ASSERT_TRUE(ReadPpm((dir / "joiner" / "shots" / ("shot-" + std::to_string(formShot) + ".ppm")).string(), &menus))
        << "the joiner's menus not shot";
    const std::string read = ocr::ReadPart(menus, 0, 0, menus.width, menus.height, kept / "match_joiner_menus.ppm");
    EXPECT_TRUE(ocr::ReadsWhole(read, "Join") && ocr::ReadsWhole(read, "Refresh"))
        << "the join form not read in the joiner's window after the match: " << read;
}

} // namespace

} // namespace net_replay_test
