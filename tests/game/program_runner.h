// Runs the game executable as a child process, as a user would start it.
#pragma once

#include "tests/support/orphan_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace program_runner {

// The sanitizer settings of a started program.
inline void SetChildSanitizerOptions() {
    // The program keeps its two engine cameras to the end; their leak is a known one.
    setenv("LSAN_OPTIONS", "suppressions=" MAROVANT_LSAN_SUPP ":print_suppressions=0", 1);
    // No leak check at the program's exit: the checker's thread stopper now and then crashes
    // while the movie decoder's and the sound library's threads wind down, which turns a clean
    // exit into a failed one. The modules' own tests check their leaks in-process.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    if (asan.find("detect_leaks=0") == std::string::npos) {
        asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
}

// Every program started here ends with the test's process, however that ends (a crash, an
// abort, a kill at its time limit): each is watched by an orphan guard until it is reaped by
// WaitFor, or until the test's process ends in order.
inline std::map<pid_t, std::unique_ptr<OrphanGuard>>& Guards() {
    static std::map<pid_t, std::unique_ptr<OrphanGuard>> guards;
    return guards;
}
inline void Guard(pid_t pid) {
    if (pid <= 0) return;
    auto& guard = Guards()[pid];
    guard = std::make_unique<OrphanGuard>();
    guard->Watch(pid, SIGKILL);
}
inline void Unguard(pid_t pid) {
    Guards().erase(pid);
}

// Starts the program with standard error sent to `errFile`, in `folder` when one is given.
inline pid_t Start(const std::string& errFile, const std::string& folder = std::string()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(MAROVANT_EXE), nullptr};
    SetChildSanitizerOptions();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, MAROVANT_EXE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    Guard(pid);
    return pid;
}

// The exit code of a child started by StartAsUser that could not become the user or run.
inline constexpr int kStartAsUserFailed = 126;

// As Start, but the program runs as user `uid` and group `gid` with no supplementary groups
// (the caller must be allowed to switch); the error file is opened before the switch.
inline pid_t StartAsUser(const std::string& errFile, const std::string& folder, uid_t uid, gid_t gid) {
    SetChildSanitizerOptions();
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(err, 2) < 0) _exit(kStartAsUserFailed);
        char* argv[] = {const_cast<char*>(MAROVANT_EXE), nullptr};
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 ||
            (!folder.empty() && chdir(folder.c_str()) != 0)) {
            perror("StartAsUser");
            _exit(kStartAsUserFailed);
        }
        execv(MAROVANT_EXE, argv);
        perror("StartAsUser");
        _exit(kStartAsUserFailed);
    }
    close(err);
    Guard(pid);
    return pid;
}

// True once the child has ended: its exit code (-1 when it did not end normally) goes to `code`
// and the CPU time it used (user and system, all its threads) to `cpuSeconds` when given.
inline bool Reaped(pid_t pid, int* code, double* cpuSeconds) {
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, WNOHANG, &usage) != pid) return false;
    Unguard(pid);
    if (cpuSeconds)
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// Exit code of a finished child, or -1 when it did not end normally within the time; the CPU
// time it used goes to `cpuSeconds` when given.
inline int WaitFor(pid_t pid, int seconds, double* cpuSeconds = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int code = -1;
    while (std::chrono::steady_clock::now() < end) {
        if (Reaped(pid, &code, cpuSeconds)) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Unguard(pid);
    return -1;
}

// Exit code of a finished child, or -1 when it did not end normally. It is waited for as long as
// `progress` (a count that grows while the child goes on) has grown within the last `stillS`
// seconds of the real clock; a child whose count stands that long is killed.
template <class Progress>
inline int WaitWhileProgressing(pid_t pid, Progress progress, int stillS, double* cpuSeconds = nullptr) {
    auto last = progress();
    auto moved = std::chrono::steady_clock::now();
    int code = -1;
    for (;;) {
        if (Reaped(pid, &code, cpuSeconds)) return code;
        if (const auto now = progress(); now != last) last = now, moved = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - moved >= std::chrono::seconds(stillS)) return WaitFor(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Exit code of a finished child, or -1 when it did not end normally. It is waited for as long as
// it shows that it runs: one of `logs` (its state log, its standard error) has grown within the
// last `stillS` seconds of the real clock. A program slowed by a loaded machine writes on, later;
// one that has stopped writes nothing and is killed once that long has passed.
inline int WaitWhileWriting(pid_t pid, const std::vector<std::filesystem::path>& logs, int stillS = 180) {
    const auto written = [&logs] {
        uintmax_t total = 0;
        for (const std::filesystem::path& log : logs) {
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(log, error);
            if (!error) total += size;
        }
        return total;
    };
    return WaitWhileProgressing(pid, written, stillS);
}

// Exit code of a finished child, or -1 when it did not end normally. It is waited for as long as
// it works: its CPU time (user and system, all its threads) has grown within the last `stillS`
// seconds of the real clock. A playback on a loaded machine gets less of the CPU and ends later;
// one that hangs uses none and is killed once that long has passed (one that spins is left to the
// test's own time limit). The CPU time it used goes to `cpuSeconds` when given.
inline int WaitWhileWorking(pid_t pid, int stillS, double* cpuSeconds = nullptr) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const auto ticks = [&stat] {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // The fields after the command's name, which is in parentheses and may hold spaces:
        // utime and stime are the 12th and 13th of them.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) return 0ull;
        std::istringstream fields(line.substr(close + 1));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12) user = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 13) system = std::strtoull(field.c_str(), nullptr, 10);
        }
        return user + system;
    };
    return WaitWhileProgressing(pid, ticks, stillS, cpuSeconds);
}

// True once the process handles `signal` itself (it has started far enough to end in order),
// false when it does not within the time or has ended.
inline bool WaitUntilCatching(pid_t pid, int signal, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string status = "/proc/" + std::to_string(pid) + "/status";
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught >> (signal - 1) & 1) return true;
        }
        if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What a shell command writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p))
            out += line;
        pclose(p);
    }
    return out;
}

// The id of the configuration dialog's window on X display `display` once it shows, or an empty
// text. A loaded machine starts the program slowly: the dialog is waited for while the program
// `pid` (when given) runs, up to two minutes of looks; a program that ended shows none.
inline std::string WaitForConfigurationDialog(const std::string& display, pid_t pid = -1) {
    std::string window;
    for (int i = 0; i < 1200 && window.empty(); ++i) {
        siginfo_t info{};
        if (pid > 0 && !(waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0))
            break;
        usleep(100000);
        window = CommandOutput("DISPLAY=" + display +
                               " xdotool search --onlyvisible --name 'Marovant\\(TM\\)  Configuration'"
                               " 2>/dev/null | head -1");
        if (!window.empty()) window.pop_back();
    }
    return window;
}

// The configuration dialog answered as a person answers it: Return once it shows, and Return
// again while it stays (a loaded machine may show the window before it takes keys). Empty when
// the dialog never showed or never went; otherwise the window it was.
inline std::string AnswerConfigurationDialog(const std::string& display, pid_t pid = -1) {
    const std::string window = WaitForConfigurationDialog(display, pid);
    if (window.empty()) return window;
    const std::string x = "DISPLAY=" + display + " xdotool ";
    for (int tries = 0; tries < 12; ++tries) {
        usleep(500000);
        std::system((x + "key --window " + window + " Return 2>/dev/null").c_str());
        for (int i = 0; i < 50; ++i) {
            usleep(100000);
            if (CommandOutput(x + "search --onlyvisible --name 'Marovant\\(TM\\)  Configuration' 2>/dev/null")
                    .empty())
                return window;
        }
    }
    return {};
}

// Where a failed test keeps what explains it: kept/<suite.case> in the test's working folder,
// the build tree's (a parameter's slash made a dash).
inline std::filesystem::path KeptFolder() {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "outside-a-test";
    std::replace(name.begin(), name.end(), '/', '-');
    return std::filesystem::current_path() / "kept" / name;
}

// Whether `file`, found at `relative` within a data folder, holds what the sample data folder
// the build wrote holds there (false where the build names none).
inline bool AsTheSampleHasIt(const std::filesystem::path& file, const std::filesystem::path& relative) {
#ifdef MAROVANT_SAMPLE_WRITTEN
    namespace fs = std::filesystem;
    const fs::path sample = fs::path(MAROVANT_SAMPLE_WRITTEN) / relative;
    std::error_code error;
    if (fs::file_size(sample, error) != fs::file_size(file, error) || error) return false;
    std::ifstream a(file, std::ios::binary), b(sample, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
#else
    (void)file, (void)relative;
    return false;
#endif
}

// Once the test has failed, copies a run's folder `dir` (its programs' logs, state files, shots)
// to KeptFolder()/`label` and names the copy in a failure line of its own; of a data folder in
// it, only what differs from the sample data it was given (the player's files the program wrote).
// Nothing when the test has not failed. The copy's path, or an empty one.
inline std::filesystem::path KeepIfFailed(const std::filesystem::path& dir, const std::string& label) {
    namespace fs = std::filesystem;
    if (!::testing::Test::HasFailure() || dir.empty()) return {};
    const fs::path to = KeptFolder() / label;
    std::error_code walk, ignored;
    fs::remove_all(to, ignored);
    fs::create_directories(to, ignored);
    for (fs::recursive_directory_iterator it(dir, walk), end; !walk && it != end; it.increment(walk)) {
        if (!it->is_regular_file(ignored)) continue;
        const fs::path relative = fs::relative(it->path(), dir, ignored);
        fs::path inData;
        bool data = false;
        for (const fs::path& part : relative) {
            if (data) inData /= part;
            data = data || part == "data";
        }
        if (data && AsTheSampleHasIt(it->path(), inData)) continue;
        fs::create_directories((to / relative).parent_path(), ignored);
        fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing, ignored);
    }
    ADD_FAILURE() << "what explains the failure is kept in " << to.string();
    return to;
}

// A test's folder of runs removed once it is done with, unless the test has failed: then it is
// kept as `label` (KeepIfFailed) before it goes.
inline void RemoveUnlessFailed(const std::filesystem::path& dir, const std::string& label = "runs") {
    KeepIfFailed(dir, label);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// A test's folder of runs, removed as the test leaves it however it leaves (an assertion's early
// return too), and kept first (RemoveUnlessFailed) when the test has failed.
class RunsFolder {
public:
    explicit RunsFolder(std::filesystem::path dir, std::string label = "runs")
        : dir_(std::move(dir)), label_(std::move(label)) {}
    RunsFolder(const RunsFolder&) = delete;
    RunsFolder& operator=(const RunsFolder&) = delete;
    ~RunsFolder() { RemoveUnlessFailed(dir_, label_); }

private:
    std::filesystem::path dir_;
    std::string label_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The object types from `first` to `last` that a state file (MAROVANT_STATE_HASH) lists on its
// third line ("types T:N ..."), with their counts.
inline std::map<int, int> StateFileTypes(const std::filesystem::path& file, int first, int last) {
    std::ifstream in(file);
    std::string line;
    for (int i = 0; i < 3; ++i)
        std::getline(in, line);
    std::map<int, int> types;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        const int type = std::atoi(word.substr(0, colon).c_str());
        if (type >= first && type <= last) types[type] = std::atoi(word.c_str() + colon + 1);
    }
    return types;
}

// How a run of a recording ended: its exit code, its state summary and its standard error.
struct RunResult {
    int code = -1;
    std::string hash, summary, types, errors;
    double cpuSeconds = 0; // user and system time of the run
};

// How a run of a recording draws: whole, with nothing drawn at all, or without the effect pass.
enum class Drawing { kWhole, kNothing, kNoEffectPass };

// Starts the program on `dir`/data with the recording, drawing as `drawing` says. Its process
// id, or -1.
inline pid_t StartPlayBack(const std::filesystem::path& dir, const std::filesystem::path& recording,
                           Drawing drawing = Drawing::kWhole) {
    std::filesystem::remove(dir / "state.txt");
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("MAROVANT_REPLAY_INPUT", recording.c_str(), 1);
    setenv("MAROVANT_STATE_HASH", (dir / "state.txt").c_str(), 1);
    if (drawing == Drawing::kNoEffectPass) setenv("MAROVANT_NO_EFFECT_PASS", "1", 1);
    if (drawing == Drawing::kNothing) setenv("MAROVANT_NO_DRAWING", "1", 1);
    pid_t pid = Start((dir / "run.err").string(), (dir / "data").string());
    unsetenv("MAROVANT_REPLAY_INPUT");
    unsetenv("MAROVANT_STATE_HASH");
    unsetenv("MAROVANT_NO_EFFECT_PASS");
    unsetenv("MAROVANT_NO_DRAWING");
    return pid;
}

// Waits for a run started by StartPlayBack while it works (killed once it has used no CPU for
// `stillSeconds`) and reads the state it ended in.
inline RunResult FinishPlayBack(const std::filesystem::path& dir, pid_t pid, int stillSeconds = 240) {
    RunResult run;
    if (pid <= 0) return run;
    run.code = WaitWhileWorking(pid, stillSeconds, &run.cpuSeconds);
    run.errors = ReadFile((dir / "run.err").string());
    std::ifstream in(dir / "state.txt");
    std::getline(in, run.hash);
    std::getline(in, run.summary);
    std::getline(in, run.types);
    return run;
}
} // namespace program_runner
