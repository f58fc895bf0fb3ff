// Starts the game executable headless, as a user would.
#include <gtest/gtest.h>

#include "shell/errors.h"
#include "tests/game/program_runner.h"
#include "tests/support/input_script.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace program_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;
} // namespace

TEST(Program, SecondCopyIsRefusedAndFirstEndsOnTerminate) {
    char tmpl[] = "/tmp/marovant-run-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string savedConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    std::string data = (dir / "data").string();
    ASSERT_TRUE(SampleDataCopy(data));
    // A runtime folder that cannot hold the lock moves it to the settings folder.
    struct Case {
        fs::path runtime, lock;
    } cases[] = {
        {dir, dir / "marovant-TrevaneSkelClass.lock"},
        {dir / "missing", dir / "config/marovant/marovant-TrevaneSkelClass.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.string());
        setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        std::string err1 = (dir / "first.err").string(), err2 = (dir / "second.err").string();

        pid_t first = Start(err1, data);
        ASSERT_GT(first, 0);
        // The first copy holds the single-instance lock before it handles signals.
        ASSERT_TRUE(WaitUntilCatching(first, SIGTERM, 30)) << ReadFile(err1);
        EXPECT_TRUE(fs::is_regular_file(c.lock));
        pid_t p = Start(err2, data);
        ASSERT_GT(p, 0);
        int secondCode = WaitFor(p, 20);
        std::string second = ReadFile(err2);
        EXPECT_EQ(secondCode, 1) << "the refused copy ended as if it had run";
        EXPECT_NE(second.find("Error: A copy of this program is already running"),
                  std::string::npos)
            << second;

        EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy must still run";
        kill(first, SIGTERM);
        EXPECT_EQ(WaitFor(first, 20), 0) << ReadFile(err1);
    }
    if (config)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
}

// The game started on a generated sample folder, with its settings in a temporary folder,
// runs its start-up sequence and ends with 0 on SIGTERM without any box.
TEST(Program, RunsOnTheSampleFolderAndEndsOnTerminate) {
    char tmpl[] = "/tmp/marovant-run-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    std::string err = (dir / "run.err").string();
    pid_t pid = Start(err, (dir / "data").string());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilCatching(pid, SIGTERM, 30)) << ReadFile(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << ReadFile(err);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitFor(pid, 20), 0) << ReadFile(err);
    std::string text = ReadFile(err);
    EXPECT_EQ(text.find("Marovant Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("Ohhh crikey"), std::string::npos) << text;
    fs::remove_all(dir);
}

// A test's process killed while its program runs (as CTest kills one at its time limit) leaves no
// program behind: the program ends with it.
TEST(Program, AKilledTestLeavesNoProgramBehind) {
    char tmpl[] = "/tmp/marovant-run-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    const std::string err = (dir / "run.err").string();
    // A stand-in for the test's process: it starts the program, says its number and waits.
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(said[0]);
        const pid_t program = Start(err, (dir / "data").string());
        const bool started = program > 0 && WaitUntilCatching(program, SIGTERM, 60);
        const pid_t word = started ? program : -1;
        if (write(said[1], &word, sizeof word) != sizeof word) _exit(1);
        for (;;)
            pause();
    }
    close(said[1]);
    pid_t program = -1;
    const bool heard = read(said[0], &program, sizeof program) == sizeof program;
    close(said[0]);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    ASSERT_TRUE(heard && program > 0) << ReadFile(err);
    // The program is no longer this process's child: its end shows in /proc (gone, or a zombie
    // until its new parent reaps it).
    auto running = [program] {
        std::ifstream in("/proc/" + std::to_string(program) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
               text[close + 2] != 'X';
    };
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = !running();
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) kill(program, SIGKILL);
    EXPECT_TRUE(ended) << "the program outlived the test that started it by 30 s";
    fs::remove_all(dir);
}

// A menu file cut in half: the start tells which file is damaged and what brings it back, and
// the program ends instead of waiting behind the loading picture, with a status that says the
// start failed.
TEST(Program, ADamagedMenuFileIsNamedAndTheStartEnds) {
    char tmpl[] = "/tmp/marovant-run-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    const fs::path menu = dir / "data" / "DATA" / "menu.mv2";
    ASSERT_TRUE(fs::exists(menu));
    fs::resize_file(menu, fs::file_size(menu) / 2);
    std::string err = (dir / "run.err").string();
    pid_t pid = Start(err, (dir / "data").string());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid, 120), 1) << ReadFile(err);
    const std::string text = ReadFile(err);
    EXPECT_NE(text.find("The menu file data\\menu.mv2 is damaged or missing.\n"
                        "Install the game again to restore it."),
              std::string::npos)
        << text;
    fs::remove_all(dir);
}

TEST(Program, CrashedHolderDoesNotBlockTheNextStart) {
    char tmpl[] = "/tmp/marovant-run-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    std::string err = (dir / "run.err").string();
    std::string data = (dir / "data").string();
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ASSERT_TRUE(SampleDataCopy(data));
    // Each copy holds the lock before it starts handling signals, so waiting for that tells
    // when it runs, however slow the start.
    pid_t first = Start(err, data);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(WaitUntilCatching(first, SIGINT, 30)) << ReadFile(err);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);

    pid_t next = Start(err, data);
    ASSERT_GT(next, 0);
    ASSERT_TRUE(WaitUntilCatching(next, SIGINT, 30)) << ReadFile(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(waitpid(next, nullptr, WNOHANG), 0) << ReadFile(err);
    kill(next, SIGINT);
    EXPECT_EQ(WaitFor(next, 20), 0) << ReadFile(err);
    fs::remove_all(dir);
}

namespace {

// The screen lines of a state log (MAROVANT_STATE_LOG): "<ms> <mode> <sequence> <depth> <menu>
// <item>".
struct StateLine {
    int mode, sequence, depth, menu, item;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A run of the program on a sample folder that `damage` has changed, with a person's keys from
// the title through Play, the new-game menu and the chapters to row 32 (level 9), then three
// Down presses from frame 650 on; 770 frames in all.
struct ChosenRowRun {
    int code = -1;
    std::string errors, stateLog, summary;
    std::vector<StateLine> states;
    // The last state line of the mission's start (sequence 9); states.size() when none.
    size_t started = 0;
};

ChosenRowRun RunRowThirtyTwo(const std::function<void(const fs::path& data)>& damage) {
    ChosenRowRun run;
    char tmpl[] = "/tmp/marovant-run-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const fs::path data = dir / "data";
    if (!SampleDataCopy(data.string())) {
        run.errors = "no sample folder";
        fs::remove_all(dir);
        return run;
    }
    damage(data);
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    InputScript script;
    AddChapterKeys(script, 3); // chapter 4: rows 31 to 38
    script.Press(430, kDown, kVkDown, 3, true);
    script.Press(450, kReturn, kVkReturn); // row 32
    for (uint32_t i = 0; i < 3; ++i)
        script.Press(650 + 20 * i, kDown, kVkDown, 3, true);
    script.frames = 770;
    {
        const std::vector<uint8_t> bytes = WriteInputScript(script);
        std::ofstream(dir / "run.rec", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    setenv("MAROVANT_REPLAY_INPUT", (dir / "run.rec").c_str(), 1);
    setenv("MAROVANT_STATE_LOG", (dir / "state.log").c_str(), 1);
    setenv("MAROVANT_STATE_HASH", (dir / "state.txt").c_str(), 1);
    const std::string err = (dir / "run.err").string();
    const pid_t pid = Start(err, data.string());
    unsetenv("MAROVANT_REPLAY_INPUT");
    unsetenv("MAROVANT_STATE_LOG");
    unsetenv("MAROVANT_STATE_HASH");
    if (pid > 0) run.code = WaitFor(pid, 240);
    run.errors = ReadFile(err);
    run.stateLog = ReadFile((dir / "state.log").string());
    {
        // The craft lines written once a second of play are left out.
        std::istringstream in(run.stateLog);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            unsigned ms = 0;
            StateLine l{};
            if (fields >> ms >> l.mode >> l.sequence >> l.depth >> l.menu >> l.item) run.states.push_back(l);
        }
    }
    run.started = run.states.size();
    for (size_t i = 0; i < run.states.size(); ++i)
        if (run.states[i].sequence == 9) run.started = i;
    {
        std::ifstream in(dir / "state.txt");
        std::getline(in, run.summary);
        std::getline(in, run.summary);
    }
    fs::remove_all(dir);
    return run;
}

// The run reached row 32 of chapter 4 in the menus before the mission's start.
void ExpectRowThirtyTwoChosen(const ChosenRowRun& run) {
    ASSERT_LT(run.started, run.states.size()) << "the mission's start never left the menus:\n"
                                              << run.stateLog;
    EXPECT_TRUE(std::any_of(run.states.begin(), run.states.begin() + run.started,
                            [](const StateLine& s) { return s.menu == 14 && s.item == 7; }))
        << "row 32 was not the one chosen:\n"
        << run.stateLog;
}

} // namespace

// Row 32 chosen from its chapter on a sample folder whose level-9 world is cut in half: one box
// names the file, and the player is back in the title's menus, which answer the keys (Down moves
// the lit item) instead of being left in play with no level.
TEST(Program, AMissionWhoseLevelCannotBeReadGoesBackToTheMenus) {
    const ChosenRowRun run = RunRowThirtyTwo([](const fs::path& data) {
        const fs::path world = data / "BSP" / "lev9.bsp";
        ASSERT_TRUE(fs::exists(world));
        fs::resize_file(world, fs::file_size(world) / 2);
    });
    EXPECT_EQ(run.code, 0) << run.errors;
    ASSERT_NO_FATAL_FAILURE(ExpectRowThirtyTwoChosen(run));
    EXPECT_EQ(Count(run.errors, "Marovant Error !:"), 1u) << run.errors;
    // Its text, then the file on a line of its own.
    EXPECT_NE(run.errors.find("\n.\\BSP\\lev9.bsp\n"), std::string::npos) << run.errors;
    // After the start a menu takes keys again, and its lit item follows the Down presses.
    int moves = 0, lastItem = -2, lastMenu = -1;
    for (size_t i = run.started + 1; i < run.states.size(); ++i) {
        const StateLine& s = run.states[i];
        EXPECT_NE(s.mode, 0) << "in play after the failed start:\n" << run.stateLog;
        if (s.menu >= 0 && s.menu == lastMenu && s.item != lastItem) ++moves;
        if (s.menu >= 0) lastMenu = s.menu, lastItem = s.item;
    }
    EXPECT_GE(moves, 3) << "the menus did not answer Down after the failed start:\n"
                        << run.stateLog;
    EXPECT_EQ(run.summary.find("mode 0 "), std::string::npos) << run.summary;
}

// The same row with the mirrors' model cut in half in the model pack: the level load and each of
// the level's objects of the mirrors' type read it, and one box names it; the mission goes on in
// play.
TEST(Program, ADamagedModelOfALevelIsToldInOneBox) {
    const ChosenRowRun run = RunRowThirtyTwo([](const fs::path& data) {
        // The pack's directory entry of the model (name 56 bytes, offset, size) gets half its size.
        std::fstream pack(data / "clump.pak", std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(pack)), std::istreambuf_iterator<char>());
        const size_t entry = bytes.find(std::string("MIRROR.DFF\0", 11));
        ASSERT_NE(entry, std::string::npos);
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= uint32_t(uint8_t(bytes[entry + 60 + i])) << (8 * i);
        size /= 2;
        for (int i = 0; i < 4; ++i)
            bytes[entry + 60 + i] = char(uint8_t(size >> (8 * i)));
        pack.seekp(0);
        pack.write(bytes.data(), std::streamsize(bytes.size()));
    });
    EXPECT_EQ(run.code, 0) << run.errors;
    ASSERT_NO_FATAL_FAILURE(ExpectRowThirtyTwoChosen(run));
    EXPECT_EQ(Count(run.errors, "Marovant Error !:"), 1u) << run.errors;
    const size_t box = run.errors.find("Marovant Error !: ");
    const size_t end = run.errors.find('\n', box);
    EXPECT_TRUE(box != std::string::npos && end != std::string::npos &&
                run.errors.substr(box, end - box).ends_with(" .\\CLUMP\\MIRROR.DFF"))
        << "the box does not name the model:\n"
        << run.errors;
    EXPECT_NE(run.summary.find("mode 0 sequence 9"), std::string::npos) << run.summary << "\n"
                                                                        << run.stateLog;
    EXPECT_NE(run.summary.find("mission 32"), std::string::npos) << run.summary;
    // The game's own clock in the state log, which the real-time tests measure their windows on:
    // in play its lines come a tenth of a second of game time and more apart, rising, and it
    // keeps within a second of the program's clock.
    std::vector<std::pair<uint32_t, uint32_t>> clock; // the program's ms, the game's
    std::istringstream in(run.stateLog);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        uint32_t ms = 0, game = 0;
        std::string word;
        if (fields >> ms >> word && word == "clock" && fields >> game) clock.push_back({ms, game});
    }
    ASSERT_GE(clock.size(), 10u) << "the game's clock was not noted:\n" << run.stateLog;
    for (size_t i = 1; i < clock.size(); ++i) {
        const uint32_t step = clock[i].second - clock[i - 1].second;
        const uint32_t game = clock[i].second - clock[0].second, real = clock[i].first - clock[0].first;
        ASSERT_TRUE(step >= 100 && step < 1000 && game <= real + 1000)
            << "clock line " << i << ": the game's clock went on " << step << " ms, " << game << " ms against the program's "
            << real << "\n" << run.stateLog;
    }
}

namespace {

// The boxes of a headless run's standard error, each the first line of its text with its caption.
std::vector<std::string> BoxLines(const std::string& errors) {
    std::vector<std::string> boxes;
    std::istringstream in(errors);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("Marovant Error !: ") || line.starts_with("Ohhh crikey !!!: "))
            boxes.push_back(line);
    return boxes;
}

// The directory entries of a pack file (name 56 bytes, offset, size): name, and the place of its
// size field in the file.
struct PackEntry {
    std::string name;
    uint32_t offset, size;
    size_t sizeField;
};
uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
    return v;
}
std::vector<PackEntry> PackEntries(const std::string& bytes) {
    std::vector<PackEntry> entries;
    if (bytes.size() < 12) return entries;
    const size_t directory = U32At(bytes, 4), count = U32At(bytes, 8) / 64;
    for (size_t i = 0; i < count && directory + (i + 1) * 64 <= bytes.size(); ++i) {
        const size_t at = directory + i * 64;
        entries.push_back({std::string(bytes.c_str() + at), U32At(bytes, at + 56),
                           U32At(bytes, at + 60), at + 60});
    }
    return entries;
}
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

// Every model of the model pack but the player's craft cut in half, and row 32 chosen from its
// chapter: the title's group, the level's and each object read them again and again, yet each
// model is named in one box at most, and once the table of damaged files is full one last box
// says that more files cannot be read; after it there are no more boxes about files, and the run
// ends normally.
TEST(Program, ManyDamagedFilesAreToldInOneBoxEachAndOneLastBox) {
    std::vector<std::string> models;
    const ChosenRowRun run = RunRowThirtyTwo([&](const fs::path& data) {
        std::string pack = ReadBytes(data / "clump.pak");
        for (const PackEntry& e : PackEntries(pack)) {
            if (!e.name.ends_with(".DFF") || e.name == "PLAYSUB.DFF") continue;
            models.push_back(e.name);
            const uint32_t half = e.size / 2;
            for (int i = 0; i < 4; ++i)
                pack[e.sizeField + size_t(i)] = char(uint8_t(half >> (8 * i)));
        }
        WriteBytes(data / "clump.pak", pack);
    });
    ASSERT_GE(models.size(), 40u);
    EXPECT_EQ(run.code, 0) << run.errors;
    const std::vector<std::string> boxes = BoxLines(run.errors);
    size_t lastModelBox = 0, modelBoxes = 0;
    for (const std::string& model : models) {
        const std::string named = "\\CLUMP\\" + model;
        size_t count = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].ends_with(named)) ++count, lastModelBox = std::max(lastModelBox, i);
        EXPECT_LE(count, 1u) << model << " was named in more than one box:\n" << run.errors;
        modelBoxes += count;
    }
    EXPECT_GE(modelBoxes, 20u) << run.errors;
    const std::string more = std::string("Marovant Error !: ") + kMV2MoreFilesText;
    const std::string moreFirstLine = more.substr(0, more.find('\n'));
    const auto last = std::find(boxes.begin(), boxes.end(), moreFirstLine);
    ASSERT_NE(last, boxes.end()) << "no box said that more files cannot be read:\n" << run.errors;
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), moreFirstLine), 1) << run.errors;
    EXPECT_LT(lastModelBox, size_t(last - boxes.begin())) << run.errors;
}

// Files the title cannot be shown without: a texture pack cut in half, the title level's world
// cut in half, a texture of the title's world zeroed. Each gives one box that names what cannot be
// read, and the program ends within 5 s of it (no hang behind the start-up picture, no title or
// play with nothing to show), with status 1: the program could not start.
TEST(Program, AFileTheTitleNeedsGivesOneBoxAndTheProgramEnds) {
    const struct {
        const char* what;
        std::function<void(const fs::path& data)> damage;
        const char* named; // in the box's text
    } cases[] = {
        {"texture.pak cut in half",
         [](const fs::path& data) {
             fs::resize_file(data / "texture.pak", fs::file_size(data / "texture.pak") / 2);
         },
         "texture.pak"},
        {"the title level's world cut in half",
         [](const fs::path& data) {
             fs::resize_file(data / "BSP" / "lev0.bsp", fs::file_size(data / "BSP" / "lev0.bsp") / 2);
         },
         "lev0.bsp"},
        {"a texture of the title's world zeroed",
         [](const fs::path& data) {
             std::string pack = ReadBytes(data / "texture.pak");
             for (const PackEntry& e : PackEntries(pack))
                 if (e.name == "SAND.bmp" && size_t(e.offset) + e.size <= pack.size())
                     std::fill_n(pack.begin() + e.offset, e.size, '\0');
             WriteBytes(data / "texture.pak", pack);
         },
         "SAND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char tmpl[] = "/tmp/marovant-run-XXXXXX";
        const fs::path dir = mkdtemp(tmpl);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
        c.damage(dir / "data");
        const std::string err = (dir / "run.err").string();
        const pid_t pid = Start(err, (dir / "data").string());
        ASSERT_GT(pid, 0);
        // The box, then the end: at most 5 s after the box was answered (headless, at once).
        int code = -1;
        auto boxed = std::chrono::steady_clock::time_point::max();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < giveUp) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (boxed == std::chrono::steady_clock::time_point::max() &&
                !BoxLines(ReadFile(err)).empty())
                boxed = now;
            if (now - boxed > std::chrono::seconds(5)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (code == -1 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "the program did not end within 5 s of its box";
        }
        const std::string errors = ReadFile(err);
        EXPECT_EQ(code, 1) << errors;
        const std::vector<std::string> boxes = BoxLines(errors);
        EXPECT_EQ(boxes.size(), 1u) << errors;
        const size_t box = errors.find(boxes.empty() ? std::string("-") : boxes[0]);
        EXPECT_NE(errors.find(c.named, box == std::string::npos ? 0 : box), std::string::npos)
            << errors;
        fs::remove_all(dir);
    }
}

} // namespace program_test
