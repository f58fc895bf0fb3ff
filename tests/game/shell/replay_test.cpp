// Recorded input played back into the game executable, headless on the replay's clock: each run
// of a recording must end with the same game state, and with the hash stored beside it.
// MAROVANT_UPDATE_REPLAY_HASHES=1 writes the stored hashes instead of comparing them (for a
// change that changes the game on purpose; say why in its commit).
#include <gtest/gtest.h>

#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/game/program_runner.h"
#include "tests/support/campaign_keys.h"
#include "tests/support/input_script.h"
#include "tests/support/sample_folder.h"
#include "tools/sampledata/sampledata.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace replay_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;


// One busy loop per core for as long as it lives: every core is busy whenever the game's threads
// (the main loop, the sound device's mixing) would run, so they start late and in another order
// than on an idle machine. The loops run at the lowest priority, so that they delay the runs
// without multiplying the suite's time (the three runs of a replay load each other in full).
// The cores are those the process may run on: a run held to two cores of eight gets two loops,
// not eight that together take a tenth of those two from the runs and the tests beside them.
class CpuHogs {
public:
    // `count` loops (0: one per core the process may use) at priority `nice`.
    explicit CpuHogs(unsigned count = 0, int nice = 19) {
        const unsigned cores = count ? count : UsableCores();
        for (unsigned i = 0; i < cores; ++i)
            threads_.emplace_back([this, nice] {
                setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), nice);
                volatile uint64_t n = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~CpuHogs() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    static unsigned UsableCores() {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
        return std::max(1u, std::thread::hardware_concurrency());
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Writes `script` as a recording at `path`; the path.
fs::path WriteRecording(const fs::path& path, const InputScript& script) {
    const std::vector<uint8_t> bytes = WriteInputScript(script);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Where two runs' state logs part: the first line that differs, with the line before it.
std::string FirstDifference(const fs::path& a, const fs::path& b) {
    std::ifstream in[2] = {std::ifstream(a), std::ifstream(b)};
    std::string line[2], before;
    for (;;) {
        const bool more0 = bool(std::getline(in[0], line[0])), more1 = bool(std::getline(in[1], line[1]));
        if (!more0 && !more1) return "the state logs agree";
        if (!more0 || !more1 || line[0] != line[1])
            return "the state logs part after \"" + before + "\": \"" + (more0 ? line[0] : "(end)") +
                   "\" against \"" + (more1 ? line[1] : "(end)") + "\"";
        before = line[0];
    }
}

RunResult PlayBack(const fs::path& dir, const fs::path& recording) {
    return FinishPlayBack(dir, StartPlayBack(dir, recording));
}

// Plays a recording three times at once, each on a fresh sample folder of its own, beside a busy
// loop on every core: one run drawn whole, one with nothing drawn, one with the effect pass left
// out. Every run must end the same, with `expect` in the state's summary, and with the stored hash
// (neither the machine's load nor the drawing may reach the game). The first run's result goes to
// `first` when given.
void CheckReplay(const char* name, const InputScript& script, const std::string& expect,
                 RunResult* first = nullptr) {
    char tmpl[] = "/tmp/marovant-replay-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    const fs::path recording = WriteRecording(dir / (std::string(name) + ".rec"), script);
    constexpr int kRuns = 3;
    constexpr Drawing kDrawing[kRuns] = {Drawing::kWhole, Drawing::kNothing, Drawing::kNoEffectPass};
    fs::path dirs[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        dirs[i] = dir / ("run" + std::to_string(i));
        ASSERT_TRUE(SampleDataCopy((dirs[i] / "data").string()));
    }
    RunResult runs[kRuns];
    {
        CpuHogs hogs;
        pid_t pids[kRuns];
        for (int i = 0; i < kRuns; ++i) {
            // Each run's screens and, once a second of play, its craft's place: where two runs
            // part, should they.
            setenv("MAROVANT_STATE_LOG", (dirs[i] / "states").c_str(), 1);
            pids[i] = StartPlayBack(dirs[i], recording, kDrawing[i]);
            unsetenv("MAROVANT_STATE_LOG");
        }
        for (int i = 0; i < kRuns; ++i)
            runs[i] = FinishPlayBack(dirs[i], pids[i]);
    }
    for (const RunResult& run : runs) {
        ASSERT_EQ(run.code, 0) << run.errors;
        ASSERT_EQ(run.hash.size(), 16u) << run.errors;
        EXPECT_NE(run.summary.find(expect), std::string::npos) << run.summary << " (" << run.types << ")";
        EXPECT_EQ(run.errors.find("out of step"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("Marovant Error"), std::string::npos) << run.errors;
    }
    if (first) *first = runs[0];
    EXPECT_EQ(runs[0].hash, runs[1].hash) << "the recording ended otherwise with nothing drawn\n"
                                          << FirstDifference(dirs[0] / "states", dirs[1] / "states");
    EXPECT_EQ(runs[0].hash, runs[2].hash) << "the recording ended otherwise without the effect pass\n"
                                          << FirstDifference(dirs[0] / "states", dirs[2] / "states");
    const fs::path stored = fs::path(MAROVANT_REPLAY_DIR) / (std::string(name) + ".hash");
    if (getenv("MAROVANT_UPDATE_REPLAY_HASHES")) {
        std::ofstream(stored) << runs[0].hash << "\n";
    } else {
        std::string want;
        std::getline(std::ifstream(stored), want);
        EXPECT_EQ(runs[0].hash, want) << "the game ends this replay differently from the hash "
                                         "stored in " << stored << " (" << runs[0].summary << ")";
    }
}

// From the start-up pictures to the title, the main menu's Play, a new game and a new profile:
// the campaign's first level starts with mission row 1.
InputScript CampaignStart() {
    InputScript script;
    script.frames = 420;
    AddCampaignStartKeys(script);
    return script;
}

TEST(Replay, FromTheTitleToTheCampaignStart) {
    CheckReplay("campaign_start", CampaignStart(), "mode 13 sequence 9");
}

// The same start, then the first mission's opening runs on its own: the eruption, the two
// flights over the level and the move into the console with the mission pending.
TEST(Replay, TheFirstMissionOpensIntoTheConsole) {
    InputScript script = CampaignStart();
    script.frames = 420 + 760;
    CheckReplay("mission1_opening", script, "mode 9 sequence 9");
}

// From the console the player watches the briefing and goes back to play: the mission's race
// start launches the rivals and pilots the player's craft out of the city, then play (mode 0)
// runs with mission row 1.
TEST(Replay, TheBriefingAndBackToPlay) {
    InputScript script = CampaignStart();
    script.frames = AddLaunchKeys(script, kScriptConsoleFrame) + 30;
    CheckReplay("console_left", script, "mode 0 sequence 9 objects 15 mission 1");
}

// The same path into the race, then the player does nothing: the race's clock runs out (540 s
// of game time, the idle wait in frames of the timer's longest step) and the tally shows the
// failure banner (text row 77) before the campaign goes on with row 2.
TEST(Replay, TheFirstMissionLostByTheClock) {
    InputScript script = CampaignStart();
    const uint32_t play = AddLaunchKeys(script, kScriptConsoleFrame);
    script.spans.push_back({play, 133});
    script.frames = play + 4120; // 548 s into the race: the banner shows from about 542 s for 20 s
    CheckReplay("mission1_lost", script, "mode 0 sequence 9 objects 25 mission 1 frags 0 banner 77");
}

// Into play, then the race won: the suck-up held while the craft flies out over the line of
// collectables from the city's exit door, turns about (D) and flies back into the city through
// the door (the city takes the load and the console opens), back to play from the console, and
// the race's clock left to run out: the tally shows the success banner (text row 76) for the
// player's delivered score.
TEST(Replay, TheFirstMissionWon) {
    InputScript script = CampaignStart();
    script.frames = AddMission1Keys(script, AddLaunchKeys(script, kScriptConsoleFrame)) - kMission1AfterBanner;
    CheckReplay("mission1_won", script, "mode 0 sequence 9 objects 13 mission 1 frags 0 banner 76");
}

// The lines a run played that the HUD never drew whole after they were played, nor took off
// because they were no longer so (a step done before its line came round), as "row R: text T" in
// the order played, from the run's "<mission> played|drawn|gone <text id>" record; `played`
// counts the lines played.
std::vector<std::string> LinesNeverDrawn(const fs::path& record, size_t* played) {
    std::vector<std::string> never;
    std::map<long, std::vector<std::string>> waiting;
    std::ifstream in(record);
    int row = 0;
    std::string what;
    long id = 0;
    std::vector<std::pair<long, size_t>> order;
    while (in >> row >> what >> id) {
        if (what == "played") {
            waiting[id].push_back("row " + std::to_string(row) + ": text " + std::to_string(id));
            order.push_back({id, waiting[id].size() - 1});
        } else if (what == "drawn" || what == "gone") {
            for (std::string& line : waiting[id]) line.clear();
        }
    }
    for (const auto& [text, index] : order)
        if (!waiting[text][index].empty()) never.push_back(waiting[text][index]);
    *played = order.size();
    return never;
}

// The sample campaign's stored recording (campaign.keys: the keys a person pressed from the title
// on, as SampleCampaign's players left it) played twice with nothing drawn (the drawn runs of the
// replays above show that drawing never reaches the game). Each change of mission writes a line
// with its hash: each row must end as won (in its success banner, or with none for a row that
// shows none) with the row after it in the recording's order current, both runs alike, and the
// stored file holds one hash a line. Every line a row plays is drawn whole on screen after it is
// played (the game draws its frames whether or not the platform shows them), unless its step was
// done before it came round and it was taken off.
TEST(Replay, TheSampleCampaignMissionByMission) {
    InputScript script;
    std::map<int32_t, uint32_t> rowStarts;
    uint32_t credits = 0;
    ASSERT_TRUE(ReadCampaignKeys(ReadFile((fs::path(MAROVANT_REPLAY_DIR) / "campaign.keys").string()), script,
                                 rowStarts, &credits));
    char tmpl[] = "/tmp/marovant-campaign-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    const fs::path recording = WriteRecording(dir / "campaign.rec", script);
    constexpr int kRuns = 2;
    std::vector<std::string> lines[kRuns];
    std::vector<std::string> neverDrawn;
    size_t played = 0;
    {
        fs::path dirs[kRuns];
        pid_t pids[kRuns];
        for (int i = 0; i < kRuns; ++i) {
            dirs[i] = dir / ("run" + std::to_string(i));
            ASSERT_TRUE(SampleDataCopy((dirs[i] / "data").string()));
            fs::remove(dirs[i] / "state.txt.missions");
            pids[i] = StartPlayBack(dirs[i], recording, Drawing::kNothing);
        }
        uint64_t gameMs = 0;
        for (uint32_t f = 0; f < script.frames; ++f)
            gameMs += script.FrameMs(f);
        for (int i = 0; i < kRuns; ++i) {
            const RunResult run = FinishPlayBack(dirs[i], pids[i], 1200);
            // The speed of a playback with nothing drawn, for a person reading the log (not
            // checked: the machine's load decides it).
            std::printf("campaign playback %d: %.1f s of CPU for %.1f s of play: %.0fx real time\n", i,
                        run.cpuSeconds, double(gameMs) / 1e3,
                        run.cpuSeconds > 0 ? double(gameMs) / 1e3 / run.cpuSeconds : 0.0);
            ASSERT_EQ(run.code, 0) << run.errors;
            EXPECT_EQ(run.errors.find("out of step"), std::string::npos) << run.errors;
            EXPECT_EQ(run.errors.find("Marovant Error"), std::string::npos) << run.errors;
            std::ifstream in(dirs[i] / "state.txt.missions");
            for (std::string line; std::getline(in, line);)
                lines[i].push_back(line);
        }
        neverDrawn = LinesNeverDrawn(dirs[0] / "state.txt.lines", &played);
    }
    EXPECT_GT(played, 100u) << "the run recorded no lines its rows played";
    EXPECT_TRUE(neverDrawn.empty()) << "lines played but never drawn whole: "
                                    << ::testing::PrintToString(neverDrawn);
    // A line for row 1's start, then one as each row's successor became current.
    ASSERT_GE(rowStarts.size(), 3u) << "rows 1 and 2 at least";
    // And with the credits, one as they brought the title.
    ASSERT_EQ(lines[0].size(), rowStarts.size() + (credits != 0)) << ::testing::PrintToString(lines[0]);
    EXPECT_NE(lines[0][0].find(" mission 1 "), std::string::npos) << lines[0][0];
    if (credits) {
        EXPECT_TRUE(CampaignClosedByTheCredits(lines[0].back())) << lines[0].back();
    }
    const std::vector<int32_t> order = CampaignRowOrder(rowStarts);
    for (size_t i = 1; i < rowStarts.size(); ++i) {
        const std::string want = " mission " + std::to_string(order[i]) + " frags 0";
        EXPECT_NE(lines[0][i].find(want), std::string::npos) << lines[0][i];
        EXPECT_TRUE(CampaignRowClosedAsWon(lines[0][i], order[i - 1]))
            << "row " << order[i - 1] << " ended otherwise than won: " << lines[0][i];
    }
    EXPECT_EQ(lines[0], lines[1]) << "the two runs went otherwise";
    std::string hashes;
    for (const std::string& line : lines[0])
        hashes += line.substr(0, 16) + "\n";
    const fs::path stored = fs::path(MAROVANT_REPLAY_DIR) / "campaign.hash";
    if (getenv("MAROVANT_UPDATE_REPLAY_HASHES")) {
        std::ofstream(stored) << hashes;
    } else {
        EXPECT_EQ(hashes, ReadFile(stored.string())) << "the campaign ends a mission differently from the "
                                                        "hashes stored in " << stored;
    }
}

// The process's CPUs cut to its first two for as long as it lives (threads and processes started
// meanwhile keep the two), as a small machine runs the game.
class TwoCores {
public:
    TwoCores() {
        had_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        if (!had_) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
            if (CPU_ISSET(c, &saved_)) CPU_SET(c, &two), ++n;
        sched_setaffinity(0, sizeof two, &two);
    }
    ~TwoCores() {
        if (had_) sched_setaffinity(0, sizeof saved_, &saved_);
    }

private:
    cpu_set_t saved_;
    bool had_ = false;
};

// The campaign's recording up to row 20's start (row 19, the expedition to level 1 and back,
// included) played twice on two cores beside four busy loops of full priority on the same two, so
// that the game's threads (its main loop, the sound device's mixing) start late and in another
// order than on an idle machine: both runs must pass each change of mission on the hashes stored
// for the whole recording.
TEST(Replay, TheCampaignToRowTwentyOnTwoBusyCoresEndsOnTheStoredHashes) {
    InputScript script;
    std::map<int32_t, uint32_t> rowStarts;
    ASSERT_TRUE(ReadCampaignKeys(ReadFile((fs::path(MAROVANT_REPLAY_DIR) / "campaign.keys").string()), script,
                                 rowStarts));
    ASSERT_TRUE(rowStarts.count(20)) << "the recording never reaches row 20";
    script.frames = rowStarts[20] + 300;
    const std::vector<int32_t> order = CampaignRowOrder(rowStarts);
    const size_t rows = size_t(std::find(order.begin(), order.end(), 20) - order.begin()) + 1;
    std::vector<std::string> stored;
    {
        std::ifstream in(fs::path(MAROVANT_REPLAY_DIR) / "campaign.hash");
        for (std::string line; std::getline(in, line) && stored.size() < rows;)
            stored.push_back(line);
    }
    ASSERT_EQ(stored.size(), rows) << "the stored hashes end before row 20";
    char tmpl[] = "/tmp/marovant-busy-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    const fs::path recording = WriteRecording(dir / "campaign20.rec", script);
    constexpr int kRuns = 2;
    fs::path dirs[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        dirs[i] = dir / ("run" + std::to_string(i));
        ASSERT_TRUE(SampleDataCopy((dirs[i] / "data").string()));
        fs::remove(dirs[i] / "state.txt.missions");
    }
    RunResult runs[kRuns];
    {
        TwoCores two;
        CpuHogs hogs(4, 0);
        pid_t pids[kRuns];
        for (int i = 0; i < kRuns; ++i)
            pids[i] = StartPlayBack(dirs[i], recording, Drawing::kNothing);
        for (int i = 0; i < kRuns; ++i)
            runs[i] = FinishPlayBack(dirs[i], pids[i], 3600);
    }
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        ASSERT_EQ(runs[i].code, 0) << runs[i].errors;
        EXPECT_EQ(runs[i].errors.find("out of step"), std::string::npos) << runs[i].errors;
        std::vector<std::string> hashes;
        std::ifstream in(dirs[i] / "state.txt.missions");
        for (std::string line; std::getline(in, line);)
            hashes.push_back(line.substr(0, 16));
        EXPECT_EQ(hashes, stored) << "the campaign went otherwise beside busy processes";
    }
}

// Damaged data folders: the game shows its error or goes on without the damaged file, and
// never crashes (no signal, no sanitizer report). A start that cannot go on (no texture pack to
// read, no sounds, no level 0 to show the title in) ends after its box with a status that says it
// failed; any other run ends with 0.
struct Fault {
    const char* name;
    void (*damage)(const fs::path& data);
    bool startFails = false;
};

void Cut(const fs::path& file, double fraction) {
    fs::resize_file(file, uintmax_t(double(fs::file_size(file)) * fraction));
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

const Fault kFaults[] = {
    {"TexturePackCutInTheIndex", [](const fs::path& d) { Cut(d / "texture.pak", 0.0001); }, true},
    {"TexturePackCutInTheData", [](const fs::path& d) { Cut(d / "texture.pak", 0.6); }, true},
    {"ModelPackCutInHalf", [](const fs::path& d) { Cut(d / "clump.pak", 0.5); }},
    {"LevelPackCutShort", [](const fs::path& d) { Cut(d / "lev0.pak", 0.3); }},
    {"LevelZeroLandscapeCutShort", [](const fs::path& d) { Cut(d / "BSP" / "lev0.bsp", 0.3); }, true},
    {"NoSounds",
     [](const fs::path& d) {
         for (const auto& e : fs::directory_iterator(d / "SOUND")) fs::remove(e.path());
     },
     true},
    {"NoMovies",
     [](const fs::path& d) {
         for (const auto& e : fs::directory_iterator(d / "ANIMS")) fs::remove(e.path());
     }},
    {"CorruptSaves",
     [](const fs::path& d) {
         // Empty, cut, garbage and oversized slot files.
         WriteBytes(d / "MAROVANT.000", "");
         WriteBytes(d / "MAROVANT.001", std::string(17, '\x01'));
         WriteBytes(d / "MAROVANT.002", std::string(244, '\xFF'));
         WriteBytes(d / "MAROVANT.003", std::string(100000, '\x7F'));
     }},
};

class FaultRun : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultRun, TheGameReportsOrSkipsAndNeverCrashes) {
    char tmpl[] = "/tmp/marovant-fault-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    const fs::path recording = dir / "run.rec";
    {
        std::vector<uint8_t> bytes = WriteInputScript(CampaignStart());
        std::ofstream(recording, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    GetParam().damage(dir / "data");
    RunResult run = PlayBack(dir, recording);
    if (GetParam().startFails) {
        EXPECT_EQ(run.code, 1) << run.errors;
        EXPECT_NE(run.errors.find("Marovant Error"), std::string::npos) << "no box said why: " << run.errors;
    } else {
        EXPECT_EQ(run.code, 0) << run.errors;
    }
    for (const char* report : {"Sanitizer", "runtime error", "Tracer caught", "already free"})
        EXPECT_EQ(run.errors.find(report), std::string::npos) << run.errors;
}

// A machine without a sound device: OpenAL finds no driver it knows, so no device opens. The
// game says so once on standard error and plays silently: the same path as the briefing replay
// reaches play.
TEST(Replay, WithoutASoundDeviceTheGamePlaysSilently) {
    char tmpl[] = "/tmp/marovant-silent-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const RunsFolder runsFolder(dir);
    InputScript script = CampaignStart();
    script.frames = AddLaunchKeys(script, kScriptConsoleFrame) + 30;
    const fs::path recording = dir / "run.rec";
    {
        std::vector<uint8_t> bytes = WriteInputScript(script);
        std::ofstream(recording, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    const char* drivers = getenv("ALSOFT_DRIVERS");
    const std::string saved = drivers ? drivers : "";
    setenv("ALSOFT_DRIVERS", "nonexistent", 1);
    RunResult run = PlayBack(dir, recording);
    if (drivers)
        setenv("ALSOFT_DRIVERS", saved.c_str(), 1);
    else
        unsetenv("ALSOFT_DRIVERS");
    EXPECT_EQ(run.code, 0) << run.errors;
    EXPECT_NE(run.summary.find("mode 0 sequence 9 objects 15 mission 1"), std::string::npos)
        << run.summary << "\n" << run.errors;
    const std::string line = "No sound device could be opened: the game plays without sound\n";
    const size_t at = run.errors.find(line);
    EXPECT_NE(at, std::string::npos) << run.errors;
    if (at != std::string::npos) {
        EXPECT_EQ(run.errors.find(line, at + 1), std::string::npos) << "said more than once";
    }
    EXPECT_EQ(run.errors.find("Marovant Error"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Damaged, FaultRun, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace replay_test
